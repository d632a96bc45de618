#pragma once

// The highlighted move: the match screen darkened but for a rectangular opening over a group
// of board cells (and, on request, a second opening over the local player's booster bar), with
// the lesson's text beside the opening. One lives on an overlay canvas above each tutorial
// match; the tutorial's steps drive it through the static entry points.
//
//   HighlightMove::Build(ui);                                        // once per match scene
//   HighlightMove::Show(next, {1, 5}, {3, 6}, text, false, false, false);  // timed, "HIGHLIGHT"
//   HighlightMove::Hide();                                           // runs `next` at once
//
// A timed highlight hides itself "HIGHLIGHT" WaitTime seconds (game time) after Show; a
// permanent one stays until Hide. One at a time: a Show while one is shown is dropped, with its
// end action. The end action runs at Hide, while the closing animation still plays.

#include <functional>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "framework/config/RemoteConfigModels.h"
#include "match3/board/Board.h"

class InGameUIController;
class MatchAnimatorEvents;
namespace engine {
class Animator;
class Image;
class Label;
class RectTransform;
}  // namespace engine

class HighlightMove : public engine::ComponentT<HighlightMove> {
  public:
    // The fifteen pieces of the darkening, laid out around the two openings each frame.
    struct Mask {
        engine::GameObject* gameObject = nullptr;     // the mask root
        engine::RectTransform* container = nullptr;  // the pieces' parent, the whole canvas
        engine::Image *center = nullptr, *TL = nullptr, *TC = nullptr, *TR = nullptr, *L = nullptr,
                      *R = nullptr, *BL = nullptr, *BC = nullptr, *BR = nullptr;
        engine::Image *centerTop = nullptr, *TLTop = nullptr, *TRTop = nullptr, *LTop = nullptr,
                      *RTop = nullptr, *TCTop = nullptr;
        // center, TL, TC, TR, L, R, BL, BC, BR, centerTop, TLTop, TRTop, LTop, RTop, TCTop.
        std::vector<engine::Image*> images;
        void CollectImages();
    };

    Mask mask;
    engine::Vector2 maskSize{137, 137};     // the main opening, before maskScale
    engine::Vector2 maskTopSize{400, 150};  // the opening over the booster bar
    float maskScale = 1;
    engine::RectTransform* maskPivot = nullptr;     // its position is the main opening's centre
    engine::RectTransform* maskTopPivot = nullptr;  // its position is the top opening's centre
    engine::Color maskColor{0, 0, 0, 0.72f};
    engine::Label* textMesh = nullptr;
    engine::Animator* animator = nullptr;
    MatchAnimatorEvents* events = nullptr;
    engine::Weak<InGameUIController> ui;  // the match screen the cells belong to

    static HighlightMove* instance;
    static inline bool Shown = false;
    // "HIGHLIGHT" of the in-game remote settings, taken when the highlight is created.
    static inline HighlightMoveData data;
    // A record without a positive wait (the settings not yet applied) holds this much.
    static constexpr float DEFAULT_WAIT_TIME = 5;
    // From a booster button to where the hint's hand points, in world units of the canvas.
    static constexpr engine::Vector2 HAND_OFFSET{0.3541668f, -0.335417f};

    // The highlight's objects on an overlay canvas above the match screen `ui`; once per match
    // scene (a second call returns the live one).
    static HighlightMove* Build(InGameUIController& ui);
    static void Show(std::function<void()> endAction, Board::Cell from, Board::Cell to,
                     const std::string& text, bool permanent, bool blockInput, bool highlightBoosterBar);
    static void Hide();

    // Seconds a shown highlight has counted towards its timed end.
    float WaitedTime() const { return waitedTime_; }
    // Lays out the fifteen pieces around the openings (every frame while the mask is shown).
    void LayoutMask();

    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    void RemapReferences(const engine::CloneMap& map) override;
    void DumpState(nlohmann::json& out) const override;

  private:
    void ShowHighlight(std::function<void()> endAction, Board::Cell from, Board::Cell to,
                       const std::string& text, bool permanent, bool blockInput, bool highlightBoosterBar);
    void HideHighlight();
    void PlaceText();

    float waitedTime_ = 0;
    std::function<void()> endAction_;
};
