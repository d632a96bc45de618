#pragma once
// The ranks list, one-instance pop-up "RanksPopUp": one row per rank of the rank table, the
// highest at the top, each with its arena's title and picture and the experience that reaches
// it; ranks that unlock something (Match3Manager::GetUnlockData) get the taller unlock row.
// The list opens scrolled so that the player's row stands near the bottom of the view: the
// content's bottom is placed `OFFSET` plus the rows below the player's under the view's centre.
//
// Rows come from two pools (7 plain, 3 unlock, made when the pop-up is created and grown from
// the templates when a table is longer); they are rebuilt on every opening and released on
// closing.

#include <functional>
#include <memory>
#include <optional>

#include "engine/Object.h"
#include "engine/gfx/EventSystem.h"
#include "engine/gfx/Graphic.h"
#include "framework/Pool.h"
#include "menus/Match3Manager.h"
#include "ui/popups/PopUps.h"

class TButton;
class Template_Animation_UIPanel;

class RankUI : public engine::ComponentT<RankUI, PoolObject> {
  public:
    engine::Weak<engine::Label> levelText;
    engine::Weak<engine::Image> backgroundImage, avatarImage;
    engine::Weak<engine::GameObject> unlockedPointsGO, lockedPointsGO;
    engine::Weak<engine::Label> unlockedPoints, lockedPoints;

    void GetPoolObject() override;
    void ReleasePoolObject() override;
    virtual void Initialize(int level, bool unlock, bool playerInLevel);
    void SetBackgroundImage(int index);
    void SetLevelText(int level);
    void SetRankUnlock(bool unlock, bool playerInLevel, int points);
    void SetAvatarImage();
    int Level() const { return level_; }

    void DumpState(nlohmann::json& out) const override;
    RankUI() = default;
    RankUI(const RankUI& o);
    void RemapReferences(const engine::CloneMap& map) override;

  protected:
    int level_ = 0;
    bool unlock_ = false;
};

class RankWithUnlockUI : public engine::ComponentT<RankWithUnlockUI, RankUI> {
  public:
    engine::Weak<engine::Image> unlockImage;
    engine::Weak<engine::Label> unlockTitle, unlockDescription;

    using RankUI::Initialize;
    void Initialize(int level, bool unlock, bool playerInLevel, const UnlockData& unlockData);
    void SetUnlockData(const UnlockData& data);

    void DumpState(nlohmann::json& out) const override;
    RankWithUnlockUI() = default;
    RankWithUnlockUI(const RankWithUnlockUI& o);
    void RemapReferences(const engine::CloneMap& map) override;
};

class RanksPopUp : public engine::ComponentT<RanksPopUp, AdvancedPopUp> {
  public:
    static constexpr const char* ALIAS = "RanksPopUp";
    static constexpr int kPlainRows = 7, kUnlockRows = 3;
    static inline float OFFSET = 920;
    static inline std::function<void()> DoOnClose;

    engine::Weak<RankUI> rankTemplate;
    engine::Weak<RankWithUnlockUI> rankUnlockTemplate;
    engine::Weak<engine::RectTransform> ranksContent;
    std::unique_ptr<Pool<RankUI>> ranksUIPool;
    std::unique_ptr<Pool<RankWithUnlockUI>> ranksUnlockUIPool;
    engine::Weak<Template_Animation_UIPanel> animator;
    engine::Weak<TButton> closeBtn;
    engine::Weak<engine::ScrollRect> scrollRect;
    engine::Weak<engine::RectTransform> emptySpaces[2];

    bool Interactable() const { return interactable_; }
    void Interactable(bool value);

    void InitializePopUp() override;
    void ClosePopUp() override;
    void InitializeRanks();
    void SetContentPosition(float contentPosition);
    void SetEmptySpaces();
    // Rows made so far (in use or not).
    int PlainRows() const { return ranksUIPool ? ranksUIPool->Count() : 0; }
    int UnlockRows() const { return ranksUnlockUIPool ? ranksUnlockUIPool->Count() : 0; }

    void Awake() override;
    void DumpState(nlohmann::json& out) const override;
    RanksPopUp() = default;
    RanksPopUp(const RanksPopUp& o);
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    bool interactable_ = false;
    bool closing_ = false;
    float contentPosition_ = 0;
};

