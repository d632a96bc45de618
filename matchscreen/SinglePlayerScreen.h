#pragma once

// The single-player side of the match screen: the level's goal counters with
// the flights of counted tiles, and the offer of ten more moves for a video.

#include <functional>
#include <string>

#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/Curve.h"
#include "engine/gfx/Graphic.h"
#include "ui/effects/Effects.h"

class InGameUIController;
class TButton;

// The rewarded video of the ads service; each has a working default.
namespace RewardedServices {
// Shows a video: exactly one of `closed` (ended early) and `completed` runs.
// None: no video can be shown and `closed` runs.
inline std::function<void(std::function<void()> closed, std::function<void()> completed)> launchRewarded;
// Whether a video is ready. None: never.
inline std::function<bool()> isLoaded;
inline void Reset() {
    launchRewarded = nullptr;
    isLoaded = nullptr;
}
}  // namespace RewardedServices

// Flies a counted tile from the board to its goal counter.
class FichaNecesariaAnimation : public engine::ComponentT<FichaNecesariaAnimation> {
  public:
    float sqrVelocity = 1800;  // world units per second
    engine::GameObject* parent = nullptr;
    engine::AnimationCurve xCurve, yCurve, sCurve;
    InGameUIController* ui = nullptr;
    static inline FichaNecesariaAnimation* instance = nullptr;
    int flying = 0;

    static void TileRemoved(int index, int x, int y);
    engine::Routine AnimateTile(engine::GameObject* copy, int index, engine::GameObject* target);

    void Awake() override { instance = this; }
    void OnDestroy() override {
        if (instance == this) instance = nullptr;
    }
};

// The out-of-moves offer.
class RewardedPanel : public engine::ComponentT<RewardedPanel> {
  public:
    static constexpr int EXTRA_MOVES = 10;
    engine::GameObject* panel = nullptr;
    engine::SimpleAnimation* animation = nullptr;
    engine::Label *text = nullptr, *level = nullptr, *moves = nullptr, *buttonText = nullptr;
    TButton* button = nullptr;
    TButton* cancelButton = nullptr;
    Shaders::UIDefault* buttonImage = nullptr;
    Shaders::UIDefault* adIcon = nullptr;
    engine::GameObject* adLoading = nullptr;
    engine::GameObject* overlay = nullptr;
    std::function<void()> OnAccept, OnCancel;
    static inline RewardedPanel* instance = nullptr;
    int levelPosition = 0;  // the profile's current level's position

    void Show(std::function<void()> onAccept, std::function<void()> onCancel);
    void Accept();
    void Cancel();
    bool Loading() const { return loading_; }

    void Awake() override { instance = this; }
    void OnDestroy() override {
        if (instance == this) instance = nullptr;
    }

  private:
    engine::Routine LoadRewarded();
    void Hide();
    bool loading_ = false;
};

// Builds the single-player panel, the goal layouts, the flight layer and the offer.
void BuildSinglePlayerViews(InGameUIController& ui, engine::GameObject* column);
