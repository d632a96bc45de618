#pragma once
// The arenas bar of the home screen: the title of the player's rank ("2. BONE BEACH"), its
// arena's picture, the experience at which the rank ends and the player's avatar; after a
// rank-up it first shows the rank below and plays its "NewLevel" animation.
//
//   co_await bar->Initialize(newLevel);   // at once; 1.5 s after the animation's start after a rank-up
//
// One second into the rank-up animation `onAnimationCompleted` runs (the home screen binds
// SetNewLevelData there, so the bar turns to the new rank). The bar listens to the avatar
// choice, the player record's changes and the language from its start until it is disabled.

#include <functional>
#include <optional>
#include <vector>

#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/Task.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/Graphic.h"
#include "framework/GEvent.h"

class ArenasUIController : public engine::ComponentT<ArenasUIController> {
  public:
    engine::Weak<engine::Label> arenaName;
    engine::Weak<engine::Image> ArenaBackground;
    engine::Weak<engine::Image> avatar;
    engine::Weak<engine::Animator> anim;
    engine::Weak<engine::Label> nextLevelAmount;
    std::vector<std::function<void()>> onAnimationCompleted;

    // The bar of the home screen shown now, if any.
    static ArenasUIController* Current() { return current_.Get(); }

    engine::Task<void> Initialize(bool isNewLevel);
    void SetNewLevelData();
    void SetLastLevelData();
    void SetArenaName(int playerLevel);
    void SetArenaBackground(int playerLevel);
    void SetNextLevelText(int playerLevel);
    void SetPlayerAvatar(const std::string& avatarName);
    // The rank whose data the bar shows.
    int ShownRank() const { return shownRank_; }

    void Awake() override;
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;
    ArenasUIController() = default;
    ArenasUIController(const ArenasUIController& o);
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    void ShowRank(int rank);
    void Unlisten();
    void FinishWait();
    static inline engine::Weak<ArenasUIController> current_;
    GEventListenerToken avatarToken_{}, userToken_{}, languageToken_{};
    bool listening_ = false;
    int shownRank_ = 0;
    bool animating_ = false;
    engine::Coroutine wait_;
    std::optional<engine::TaskCompletionSource<>> waiting_;
};
