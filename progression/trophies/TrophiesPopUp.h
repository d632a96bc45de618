#pragma once

// The trophies: the pop-up "TrophiesPopUp" (opened by the home screen's trophy button) shows one
// trophy per challenge id the challenges' settings know, in their order, lit when the player's
// user record holds it; the home screen's counter (TrophyUIButton) shows the running challenge's
// trophy and "won/known".
//
//   PopUp_Template::ShowAdvancedPopUp(TrophiesPopUp::ALIAS);
//   TrophiesPopUp::DoOnClose = [] { ... };   // run once the pop-up has closed
//
// Rows are pooled: six are made with the pop-up and reused at every opening; a row is added only
// when there are more ids than rows. Rows left over stay shown with the template's look. The
// back key closes the pop-up.

#include <functional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/gfx/Graphic.h"
#include "framework/GEvent.h"
#include "ui/localization/LocalizableString.h"
#include "ui/popups/PopUps.h"

class TButton;
class Template_Animation_UIPanel;

// One trophy of the pop-up.
class TrophyUI : public engine::ComponentT<TrophyUI> {
  public:
    engine::Weak<engine::Image> iconImage, titleImage;
    engine::Weak<engine::Label> nameText;
    engine::Color disabledColor{0.12f, 0.1f, 0.22f, 0.7f};
    bool InUse = false;

    // The sprite, white when lit, else in `disabledColor`.
    void SetIcon(const std::string& icon, bool active);
    void SetTitleImage(const std::string& title, bool active);
    void Initialize(const std::string& icon, const std::string& title, bool active);
    // The challenge's name under the trophy (a localization key).
    void SetName(const std::string& key, bool active);

    bool Lit() const { return lit_; }
    const std::string& Icon() const { return icon_; }

    void RemapReferences(const engine::CloneMap& map) override;
    void DumpState(nlohmann::json& out) const override;

  private:
    bool lit_ = false;
    std::string icon_;
};

class TrophiesPopUp : public engine::ComponentT<TrophiesPopUp, AdvancedPopUp> {
  public:
    static constexpr const char* ALIAS = "TrophiesPopUp";
    static constexpr const char* TEMPLATE = "PopUpPrefabs/TrophiesPopUp";
    static constexpr int POOL_SIZE = 6;
    static inline std::function<void()> DoOnClose;

    engine::Weak<TrophyUI> trophyTemplate;
    engine::Weak<engine::GameObject> trophiesParent;
    std::vector<engine::Weak<TrophyUI>> trophiesPool;
    engine::Weak<Template_Animation_UIPanel> animator;
    engine::Weak<TButton> closeBtn;
    engine::Weak<engine::Label> titleText;
    LocalizableString titleKey{"<TROPHIES_TITLE>", true};

    bool Interactable() const { return interactable; }

    void InitializePopUp() override;
    void ClosePopUp() override;
    void InitializeTrophiesPool(int count);
    void InitializeTrophies();
    void SetTitle();
    TrophyUI* GetTrophyUI();
    void ClearPool();

    // The ids shown at the last opening and which of them were lit.
    const std::vector<std::string>& ShownIds() const { return shownIds_; }

    TrophiesPopUp() = default;
    TrophiesPopUp(const TrophiesPopUp& o);
    void Awake() override;
    void RemapReferences(const engine::CloneMap& map) override;
    void DumpState(nlohmann::json& out) const override;

  private:
    TrophyUI* NewRow();
    void FitRows(int rows);

    bool interactable = false;
    bool closing_ = false;
    bool bound_ = false;
    int opening_ = 0;
    std::vector<std::string> shownIds_;
};

// Registers the pop-up's template (built in code, in the project's art).
void RegisterTrophiesPopUp();
