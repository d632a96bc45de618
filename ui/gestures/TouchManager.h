#pragma once

// The gesture detector: looks at the first touch once per frame and reports touch begin and
// end, holds, drags and swipes through static events. It works only while at least one
// listener is subscribed.
//
//   scene->AddComponent<TouchManager>();                     // one per scene that needs it
//   auto token = TouchManager::OnSwipeDetected.Add([](Swipe dir, engine::Vector2 velocity) {
//       if (dir == Swipe::Left) NextPage();
//   }, this);
//   TouchManager::OnSwipeDetected.Remove(this);              // when disabled
//
// Distances are centimetres of screen (from Screen::Dpi, 72 when unreported); positions are
// screen pixels, origin bottom left. swipeVelocity is the swipe's offset multiplied by its
// duration in seconds.

#include <array>
#include <cstdint>

#include "engine/Math.h"
#include "engine/Object.h"
#include "framework/Signal.h"

enum class Swipe : std::int32_t {
    None = 0,
    Up = 1,
    Down = 2,
    Left = 3,
    Right = 4,
    UpLeft = 5,
    UpRight = 6,
    DownLeft = 7,
    DownRight = 8
};
enum class TouchType : std::int32_t { None = 0, DragBegin = 1, Drag = 2, DragEnds = 3, Swipe = 4, Hold = 5 };
enum class DragType : std::int32_t { Drag = 0, DragBegin = 1, DragEnds = 2 };
enum class SimpleTouchType : std::int32_t { TouchBegin = 0, TouchEnd = 1 };
enum class TouchManagerMode : std::int32_t { SwipeNDrag = 0, OnlySwipe = 1, OnlyDrag = 2 };
enum class TouchDirectionsForSwipe : std::int32_t {
    fourDirections = 0,
    eightDirections = 1,
    horizontalDirections = 2,
    verticalDirections = 3
};
const char* SwipeName(Swipe s);

struct CardinalDirection {
    static constexpr engine::Vector2 Up{0, 1}, Down{0, -1}, Right{1, 0}, Left{-1, 0},
        UpRight{1, 1}, UpLeft{-1, 1}, DownRight{1, -1}, DownLeft{-1, -1};
};

class TouchManager : public engine::ComponentT<TouchManager> {
  public:
    TouchManagerMode Mode = TouchManagerMode::SwipeNDrag;
    float minSwipeLength = 3;  // cm
    float minHoldTime = 1;     // s
    TouchDirectionsForSwipe touchDirectionsForSwipe = TouchDirectionsForSwipe::fourDirections;
    bool CancelDragAfterSwipe = true;
    std::int32_t CheckSwipeAfterFrames = 10;
    bool ContinuousSwipeCheck = false;

    static constexpr float eightDirAngle = 0.906f;
    static constexpr float fourDirAngle = 0.5f;
    static constexpr float defaultDPI = 72.0f;
    static constexpr float dpcmFactor = 2.54f;

    static inline Signal<Swipe, engine::Vector2> OnSwipeDetected;
    static inline Signal<engine::Vector2, engine::Vector2, DragType> OnDrag;
    static inline Signal<engine::Vector2> OnHold;
    static inline Signal<engine::Vector2, SimpleTouchType> OnTouch;
    static inline engine::Vector2 swipeVelocity{0, 0};

    // The stored detector, else the first one among the loaded objects (then stored).
    static TouchManager* i();
    static TouchManager* instance() { return i(); }

    static bool IsSwiping() { return swipeDirection != Swipe::None; }
    // Each runs one detection step (events included) and compares the direction.
    bool IsSwipingRight() { return DetectAndCompare(Swipe::Right); }
    bool IsSwipingLeft() { return DetectAndCompare(Swipe::Left); }
    bool IsSwipingUp() { return DetectAndCompare(Swipe::Up); }
    bool IsSwipingDown() { return DetectAndCompare(Swipe::Down); }
    bool IsSwipingUpLeft() { return DetectAndCompare(Swipe::UpLeft); }
    bool IsSwipingUpRight() { return DetectAndCompare(Swipe::UpRight); }
    bool IsSwipingDownLeft() { return DetectAndCompare(Swipe::DownLeft); }
    bool IsSwipingDownRight() { return DetectAndCompare(Swipe::DownRight); }

    // The direction of an offset by a direction rule.
    static Swipe GetSwipeDirByTouch(engine::Vector2 offset, TouchDirectionsForSwipe rule);
    static float dpcmValue() { return dpcm; }
    static Swipe CurrentSwipeDirection() { return swipeDirection; }
    static TouchType CurrentTouchType() { return currTouchType; }

    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;

    static void ResetStaticState();

  private:
    static constexpr std::array<engine::Vector2, 8> kTable = {
        CardinalDirection::Up,      CardinalDirection::Down,     CardinalDirection::Right,
        CardinalDirection::Left,    CardinalDirection::UpRight,  CardinalDirection::UpLeft,
        CardinalDirection::DownRight, CardinalDirection::DownLeft};
    static bool AnyListener();
    void Detect();
    bool DetectAndCompare(Swipe s) {
        Detect();
        return swipeDirection == s;
    }
    TouchType GetTouchInput();
    bool MeasureSwipe(engine::Vector2 position);
    void AnnounceSwipeNow();
    void MovedSwipeNDrag(engine::Vector2 position);
    void MovedOnlySwipe(engine::Vector2 position);
    void MovedOnlyDrag(engine::Vector2 position);

    static inline engine::Weak<TouchManager> _instance;
    static inline float dpcm = defaultDPI / dpcmFactor;
    static inline double touchStartTime = 0, touchEndTime = 0;
    static inline bool canBeHold = false, canBeDrag = false, canBeSwipe = false;
    static inline std::int32_t skipMoveCheck = 0;
    static inline bool swipeEventFired = false;
    static inline Swipe swipeDirection = Swipe::None;
    static inline engine::Vector2 firstPressPos{0, 0}, secondPressPos{0, 0};
    static inline TouchType currTouchType = TouchType::None;
};
