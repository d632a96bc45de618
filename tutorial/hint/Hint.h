#pragma once

// The hand that shows a swap on the match screen, with an optional text and a
// dark mask whose opening frames the two cells. Tutorial scripts show it on
// demand (often obligatory: the shown swap is then the only one permitted);
// once switched to automatic it comes up by itself after an idle while with
// the move the computer opponent's strategy would choose, searched by a brain
// of its own on a copy of the match, so the match and its opponent never see it.
//
//   Hint::Build(ui);                                 // once per match scene
//   Hint::Show({3, 6}, {3, 5}, "", true, false);     // "AppearV", then "HandLoopBT"
//   Hint::EnableAutomatic(true);                     // idle hints from now on
//   Hint::Hide(true);                                // any accepted swipe
//
// TutorialBoostersHint is the booster pop-up's hand: the same mask, no timers.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/RectTransform.h"
#include "framework/config/RemoteConfigModels.h"
#include "match3/board/Board.h"
#include "match3/board/MatchGenerator.h"
#include "matchscreen/InGameUIController.h"

class BotBrain;
class MatchAnimatorEvents;

// The dark mask: nine pieces around an opening, in a container that covers the screen.
// The pieces hang from their own side of the container: `center` from its middle, `L`/`R`
// from the middle of the left/right edge, `TC`/`BC` from the middle of the top/bottom edge,
// the corners from their corners.
struct HintMask {
    engine::GameObject* gameObject = nullptr;  // shown or hidden as a whole
    engine::RectTransform* container = nullptr;
    engine::RectTransform *center = nullptr, *TL = nullptr, *TC = nullptr, *TR = nullptr,
                          *L = nullptr, *R = nullptr, *BL = nullptr, *BC = nullptr,
                          *BR = nullptr;
    std::vector<engine::Image*> images;  // center, TL, TC, TR, L, R, BL, BC, BR

    void BuildImages();
    // The nine-piece layout around `pivot`'s anchored position (container units, y up).
    // The bands follow where `center` was before this call, so a moved opening settles
    // on the next layout.
    void Layout(engine::Vector2 maskSize, const engine::RectTransform& pivot);
    void SetColor(const engine::Color& color);
    // The opening (`center`) in world terms: centre and size.
    engine::Rect OpeningWorld() const;
};

// The objects and the behaviour both hands share: the mask, the pivot the hand and the opening
// follow, the hand, its text and its animator with the clips' events (scene-set).
struct HintHand {
    HintMask mask;
    engine::RectTransform* maskPivot = nullptr;
    engine::Color maskColor{0, 0, 0, 0.7f};
    engine::Label* textMesh = nullptr;
    engine::Animator* animator = nullptr;
    MatchAnimatorEvents* events = nullptr;
    engine::RectTransform* hand = nullptr;  // the pointing hand, a child of maskPivot

    bool Shown() const;

  protected:
    // At Awake: the mask, the hand and the text hidden; the mask's images collected.
    void HideParts();
    void RemapParts(const engine::CloneMap& map);
    // Each frame: a shown mask laid out around the pivot, every piece in the mask's colour.
    void FollowPivot(engine::Vector2 maskSize);
};

class Hint : public engine::ComponentT<Hint>, public HintHand {
  public:
    enum class Rotations { Horizontal = 0, Vertical = 1 };
    enum class Ways { None = 0, LeftToRight = 1, RightToLeft = 2, TopToBottom = 3, BottomToTop = 4 };

    // The dark mask, laid out in nine pieces around its opening.
    using Mask = HintMask;

    static const char* RotationToAnimation(Rotations r);
    static const char* WayToAnimation(Ways w);
    static Board::Directions CounterDirections(Board::Directions d);
    // The direction of the swipe at `from` that a way stands for (None for None).
    static Board::Directions WayDirection(Ways w);
    // The hand offset: from a tile's pivot to where the hand points, in world units.
    static engine::Vector2 HandOffset(float canvasScale) {
        return {0.3541668f * canvasScale, -0.335417f * canvasScale};
    }

    static Hint* instance;
    // The hint's objects (hand with its text, the nine-piece mask) on an overlay canvas above
    // the match screen `ui`; once per match scene, by the tutorial for tutorial matches.
    static Hint* Build(InGameUIController& ui);
    static void Show(Board::Cell from, Board::Cell to, const std::string& text, bool obligatory, bool mask);
    static void Hide(bool reset);
    static void EnableAutomatic(bool enabled);

    // Scene-set (with the shared parts).
    engine::Vector2 maskSize{300, 164};
    bool automatic = false;

    // The remote "HINT" values in force (the tutorial's wait already chosen, at least 0.2 s).
    const HintData& Data() const { return data_; }
    bool DataRead() const { return dataRead_; }
    Board::Cell From() const { return from_; }
    Board::Cell To() const { return to_; }
    Ways Way() const { return way_; }
    // Searches that the automatic mode ran (each on a copy of the match).
    int Searches() const { return searches_; }

    Hint();
    Hint(const Hint& other);
    ~Hint() override;

    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    void RemapReferences(const engine::CloneMap& map) override;
    void DumpState(nlohmann::json& out) const override;

  private:
    void ReadData();
    void DoShow(Board::Cell from, Board::Cell to, const std::string& text, bool obligatory, bool showMask);
    void DoHide();
    void DoEnableAutomatic(bool enabled);
    void ShowAutomatic();
    void ArmCallback(std::function<void()> action);

    engine::Weak<InGameUIController> ui_;
    HintData data_;
    bool dataRead_ = false;
    float ActualTime = 0, AnimatedTimes = 0, RepeatActualTime = 0;
    Board::Cell FromAutomatic{-1, -1}, ToAutomatic{-1, -1};
    Board::Cell from_{-1, -1}, to_{-1, -1};
    Ways way_ = Ways::None;
    bool obligatory_ = false;
    std::unique_ptr<BotBrain> brain_;
    std::optional<MatchGenerator> rng_;
    int searches_ = 0;
};

class TutorialBoostersHint : public engine::ComponentT<TutorialBoostersHint>, public HintHand {
  public:
    static TutorialBoostersHint* instance;
    static TutorialBoostersHint* Build(engine::GameObject* popUpRoot);  // inside "BoostersPopUp"
    // Where the pop-up's scene puts the hand and the mask opening (world position).
    static void PlaceAt(engine::Vector3 world);
    static engine::Vector2 ShowHintBooster(engine::Vector2 position, const std::string& text, bool obligatory);
    static void Hide(bool reset);

    // Scene-set (with the shared parts).
    engine::Vector2 maskSize{272, 112};  // over one card's play button (250 x 96)

    TutorialBoostersHint() = default;
    TutorialBoostersHint(const TutorialBoostersHint&) = default;
    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    void RemapReferences(const engine::CloneMap& map) override;
    void DumpState(nlohmann::json& out) const override;

  private:
    void DoShow(const std::string& text, bool obligatory);
    void DoHide();
};

// The objects both hands share: the mask pieces under `container` and the hand under `pivot`.
namespace hintview {
// Builds the nine pieces (hidden) filling `parent`; returns the mask with its images.
HintMask BuildMask(engine::GameObject* parent);
// The hand (pointing finger) under a new pivot object in `parent`; returns the pivot.
engine::RectTransform* BuildHand(engine::GameObject* parent, engine::RectTransform** hand);
// Everything of a hand in `root`: the mask, the hand under its pivot, the text and the
// animator with its events on `root`.
HintHand BuildParts(engine::GameObject* root);
// The centre of a rect in world terms.
engine::Vector2 WorldCentre(const engine::RectTransform& rt);
// The mask and hand fields of a dump.
void DumpCommon(nlohmann::json& out, const HintMask& mask, const engine::RectTransform* pivot,
                const engine::RectTransform* hand, const engine::Label* text,
                const engine::Animator* animator);
}  // namespace hintview
