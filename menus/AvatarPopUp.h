#pragma once
// The avatar chooser, one-instance pop-up "AvatarPopUp": one pooled cell per avatar of the
// match module, locked avatars grey and not clickable, the current one raised and tagged.
// A choice sets the profile user's avatar in memory (the profile's next save keeps it) and
// fires GEvent_OnAvatarSelected.

#include <memory>
#include <optional>
#include <string>

#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/gfx/Graphic.h"
#include "framework/GEvent.h"
#include "framework/Pool.h"
#include "ui/popups/PopUps.h"

class TButton;
class Template_Animation_UIPanel;
namespace Shaders {
class UIDefault;
}

class AvatarUI : public engine::ComponentT<AvatarUI, PoolObject> {
  public:
    engine::Weak<TButton> button;
    engine::Weak<engine::Image> avatar, background, outline;
    engine::Weak<engine::GameObject> selectedTag;
    engine::Weak<engine::GameObject> lockedGO;
    engine::Weak<Shaders::UIDefault> outlineShader, backgroundShader;
    engine::Color lockedColor{0.45f, 0.45f, 0.5f, 1};
    int avatarSibling = 0;
    std::string avatarName;

    void GetPoolObject() override;
    void ReleasePoolObject() override {}
    void Initialize(const std::string& name, engine::SpritePtr avatarImage);
    void SelectAvatar();
    void SetAvatarImage(engine::SpritePtr image, bool unlockedAvatar);
    void SetLocked(bool locked);
    void OnAvatarSelectedListener(const std::string& selectedName);
    void DoSelectAvatarAnim();
    void DoDeselectAvatarAnim();
    bool Locked() const { return locked_; }

    void Awake() override;
    void OnDisable() override;
    void DumpState(nlohmann::json& out) const override;
    AvatarUI() = default;
    AvatarUI(const AvatarUI& o);
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    engine::Routine ScaleAvatarAnim(float scale);
    engine::Routine AvatarAnim(float scale);
    engine::Routine SelectedTagAnim(float scale);
    void StartAnims(float bg, float pic, float tag);
    GEventListenerToken listener_;
    bool locked_ = true;
    bool wired_ = false;
    engine::Coroutine anims_[3];
};

class AvatarPopUp : public engine::ComponentT<AvatarPopUp, AdvancedPopUp> {
  public:
    static constexpr int kPoolSize = 15;
    // The grid's top below the window's top, and the window's margin below the last row.
    static constexpr float kGridTop = 220, kBottomMargin = 70;
    engine::Weak<AvatarUI> cellTemplate;
    engine::Weak<engine::GameObject> avatarsParent;
    engine::Weak<Template_Animation_UIPanel> animator;
    engine::Weak<TButton> closeBtn;
    engine::Weak<engine::Label> titleText;
    std::unique_ptr<Pool<AvatarUI>> avatarsUIPool;

    void InitializePopUp() override;
    void ClosePopUp() override;
    void InitializeAvatarUIPool(int numElements);
    void InitializeAvatars();
    void SetTitle();
    // Sizes the window to the rows of cells.
    void FitWindow();
    AvatarUI* GetAvatarUI();
    void ClearPool();
    int Cells() const { return avatarsUIPool ? avatarsUIPool->Count() : 0; }

    void Awake() override;
    void DumpState(nlohmann::json& out) const override;
    AvatarPopUp() = default;
    AvatarPopUp(const AvatarPopUp& o);
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    bool closing_ = false;
};

// Template "Menus/AvatarPopUp".
void RegisterAvatarPopUpTemplate();
