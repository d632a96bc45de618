/*
 * Turns the first touch into touch, hold, drag and swipe events, one detection step per call. Each
 * step first updates the touch state from the touch's phase, with moves handled by the rule of the
 * current mode, and then sends the event that fits the resulting type. The state is static, so the
 * direction queries and the frame update work on the same touch. Flags set when a touch begins say
 * which gestures are still possible and are cleared as it moves on.
 */
#include "ui/gestures/TouchManager.h"

#include <cmath>

#include "engine/Input.h"
#include "engine/Screen.h"
#include "engine/Time.h"

// The names follow the enum's values, so both must change together; a value outside 0 to 8 gives
// "None".
const char* SwipeName(Swipe s) {
    static const char* const names[] = {"None",  "Up",     "Down",    "Left",     "Right",
                                        "UpLeft", "UpRight", "DownLeft", "DownRight"};
    const int i = static_cast<int>(s);
    return i >= 0 && i < 9 ? names[i] : "None";
}

namespace {
double Now() {
    return engine::Time::SinceStart();
}
float Length(engine::Vector2 v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}
}  // namespace

TouchManager* TouchManager::i() {
    if (TouchManager* t = _instance.Get()) return t;
    _instance = engine::FindObjectOfType<TouchManager>();
    return _instance.Get();
}

void TouchManager::Awake() {
    if (TouchManager* stored = _instance.Get(); stored && stored != this) {
        engine::Destroy(this);
        return;
    }
    _instance = this;
    const float dpi = engine::Screen::Dpi();
    // Pixels per centimetre: 72 / 2.54 is about 28.3, so the default 3 cm swipe needs about 85
    // pixels.
    dpcm = (dpi == 0 ? defaultDPI : dpi) / dpcmFactor;
}

void TouchManager::OnDestroy() {
    // A duplicate removed in Awake must not clear the stored detector.
    if (_instance.Get() == this) _instance = nullptr;
}

bool TouchManager::AnyListener() {
    return OnSwipeDetected.Count() + OnDrag.Count() + OnHold.Count() + OnTouch.Count() > 0;
}

void TouchManager::Update() {
    if (AnyListener()) Detect();
}

void TouchManager::Detect() {
    switch (GetTouchInput()) {
        case TouchType::None:
            swipeDirection = Swipe::None;
            break;
        case TouchType::DragBegin:
            OnDrag.Invoke(secondPressPos, firstPressPos, DragType::DragBegin);
            break;
        case TouchType::Drag:
            OnDrag.Invoke(secondPressPos, firstPressPos, DragType::Drag);
            break;
        case TouchType::DragEnds:
            OnDrag.Invoke(secondPressPos, firstPressPos, DragType::DragEnds);
            break;
        case TouchType::Swipe:
            if (OnSwipeDetected.Count() > 0 && !swipeEventFired)
                OnSwipeDetected.Invoke(swipeDirection, swipeVelocity);
            // Keeps a swipe to one event per touch; the flag is reset when a touch begins and is
            // shared with AnnounceSwipeNow.
            swipeEventFired = true;
            break;
        case TouchType::Hold:
            OnHold.Invoke(secondPressPos);
            break;
    }
}

TouchType TouchManager::GetTouchInput() {
    if (engine::Input::TouchCount() == 0) {
        currTouchType = TouchType::None;
        return currTouchType;
    }
    const engine::Touch t = engine::Input::GetTouch(0);
    const engine::Vector2 pos = t.position;
    switch (t.phase) {
        case engine::TouchPhase::Began:
            skipMoveCheck = 0;
            swipeEventFired = false;
            canBeSwipe = canBeHold = canBeDrag = true;
            firstPressPos = pos;
            touchStartTime = Now();
            currTouchType = TouchType::None;
            OnTouch.Invoke(pos, SimpleTouchType::TouchBegin);
            break;
        case engine::TouchPhase::Moved:
            switch (Mode) {
                case TouchManagerMode::SwipeNDrag:
                    MovedSwipeNDrag(pos);
                    break;
                case TouchManagerMode::OnlySwipe:
                    MovedOnlySwipe(pos);
                    break;
                case TouchManagerMode::OnlyDrag:
                    MovedOnlyDrag(pos);
                    break;
            }
            break;
        case engine::TouchPhase::Stationary:
            // The hold set in the previous step is dropped first, so a finger kept still reports
            // it in a single step. A handled move clears canBeHold, so a touch that has moved
            // cannot become a hold.
            if (!canBeHold && currTouchType == TouchType::Hold) currTouchType = TouchType::None;
            if (currTouchType == TouchType::None && canBeHold &&
                Now() - touchStartTime > minHoldTime) {
                canBeHold = false;
                secondPressPos = pos;
                touchEndTime = Now();
                currTouchType = TouchType::Hold;
            }
            break;
        case engine::TouchPhase::Ended:
            if (currTouchType == TouchType::DragBegin || currTouchType == TouchType::Drag) {
                currTouchType = TouchType::DragEnds;
                secondPressPos = pos;
                touchEndTime = Now();
            }
            // A drag has just become DragEnds, so its release is not measured as a swipe too.
            if (currTouchType == TouchType::None && canBeSwipe &&
                Mode != TouchManagerMode::OnlyDrag)
                MeasureSwipe(pos);
            OnTouch.Invoke(pos, SimpleTouchType::TouchEnd);
            break;
        case engine::TouchPhase::Canceled:
            // A cancelled touch ends a running drag but gives neither a swipe nor a TouchEnd
            // event.
            if (currTouchType == TouchType::DragBegin || currTouchType == TouchType::Drag) {
                currTouchType = TouchType::DragEnds;
                secondPressPos = pos;
                touchEndTime = Now();
            }
            break;
    }
    return currTouchType;
}

bool TouchManager::MeasureSwipe(engine::Vector2 position) {
    secondPressPos = position;
    const engine::Vector2 offset = secondPressPos - firstPressPos;
    // At 28.3 pixels per cm, 80 pixels are 2.8 cm and fall short of 3, while 100 are 3.5 and pass.
    // A short offset changes secondPressPos only.
    if (Length(offset) / dpcm < minSwipeLength) return false;
    currTouchType = TouchType::Swipe;
    touchEndTime = Now();
    swipeVelocity = offset * static_cast<float>(touchEndTime - touchStartTime);
    swipeDirection = GetSwipeDirByTouch(offset, touchDirectionsForSwipe);
    return true;
}

// Sends a swipe while the finger is still down, which Detect itself would not report: the move
// handlers change the Swipe type before Detect sees it.
void TouchManager::AnnounceSwipeNow() {
    if (!ContinuousSwipeCheck) return;
    if (!swipeEventFired) OnSwipeDetected.Invoke(swipeDirection, swipeVelocity);
    swipeEventFired = true;
}

void TouchManager::MovedSwipeNDrag(engine::Vector2 pos) {
    canBeHold = false;
    ++skipMoveCheck;
    // With the default 10, the first nine moves are only counted, and a release within them can
    // still be measured as a swipe.
    if (skipMoveCheck < CheckSwipeAfterFrames) return;
    if (currTouchType == TouchType::Drag && canBeDrag) secondPressPos = pos;
    if (currTouchType == TouchType::DragBegin && canBeDrag) {
        secondPressPos = pos;
        currTouchType = TouchType::Drag;
        canBeSwipe = false;
    }
    // This comes after the DragBegin check, so a drag begun here stays DragBegin for this step and
    // becomes Drag on a later move.
    if (currTouchType == TouchType::None) {
        if (canBeSwipe && MeasureSwipe(pos)) {
            canBeSwipe = false;
            AnnounceSwipeNow();
        } else {
            // An offset too short for a swipe starts a drag instead and rules a swipe out for the
            // rest of the touch.
            secondPressPos = pos;
            if (canBeDrag) currTouchType = TouchType::DragBegin;
            canBeSwipe = false;
        }
    }
    if (currTouchType == TouchType::Swipe && !canBeSwipe) {
        secondPressPos = pos;
        // Either the touch is spent and no drag can follow, or it goes on as a drag.
        if (CancelDragAfterSwipe) {
            canBeDrag = false;
            currTouchType = TouchType::None;
        } else {
            currTouchType = TouchType::DragBegin;
        }
    }
    if (!ContinuousSwipeCheck) canBeSwipe = false;
}

void TouchManager::MovedOnlySwipe(engine::Vector2 pos) {
    canBeHold = false;
    ++skipMoveCheck;
    if (skipMoveCheck < CheckSwipeAfterFrames) return;
    // Unlike the mode with drags, a short offset leaves canBeSwipe set, so with
    // ContinuousSwipeCheck each further move measures again.
    if (currTouchType == TouchType::None && canBeSwipe && MeasureSwipe(pos)) {
        canBeSwipe = false;
        AnnounceSwipeNow();
    }
    if (currTouchType == TouchType::Swipe && !canBeSwipe) {
        secondPressPos = pos;
        currTouchType = TouchType::None;
    }
    if (!ContinuousSwipeCheck) canBeSwipe = false;
}

void TouchManager::MovedOnlyDrag(engine::Vector2 pos) {
    canBeHold = false;
    ++skipMoveCheck;
    if (currTouchType == TouchType::Drag && canBeDrag) {
        secondPressPos = pos;
    } else if (currTouchType == TouchType::DragBegin && canBeDrag) {
        secondPressPos = pos;
        currTouchType = TouchType::Drag;
    } else if (currTouchType == TouchType::None) {
        secondPressPos = pos;
        if (canBeDrag) currTouchType = TouchType::DragBegin;
    }
}

Swipe TouchManager::GetSwipeDirByTouch(engine::Vector2 offset, TouchDirectionsForSwipe rule) {
    const float len = Length(offset);
    const engine::Vector2 d = len > 0 ? offset * (1.0f / len) : engine::Vector2{0, 0};
    if (rule == TouchDirectionsForSwipe::horizontalDirections)
        return d.x < 0 ? Swipe::Left : d.x > 0 ? Swipe::Right : Swipe::None;
    if (rule == TouchDirectionsForSwipe::verticalDirections)
        return d.y < 0 ? Swipe::Down : d.y > 0 ? Swipe::Up : Swipe::None;
    const float threshold =
        rule == TouchDirectionsForSwipe::eightDirections ? eightDirAngle : fourDirAngle;
    // Must keep the order of kTable, as both are read with the same index.
    static constexpr Swipe kNames[8] = {Swipe::Up,      Swipe::Down,     Swipe::Right,
                                        Swipe::Left,    Swipe::UpRight,  Swipe::UpLeft,
                                        Swipe::DownRight, Swipe::DownLeft};
    // The first entry above the threshold wins. An offset of (30, 40) becomes (0.6, 0.8): with
    // four directions Up scores 0.8 over 0.5; with eight, 0.8 is under 0.906 and UpRight wins with
    // 1.4, as the diagonals are not unit length.
    for (std::size_t k = 0; k < kTable.size(); ++k)
        if (kTable[k].x * d.x + kTable[k].y * d.y > threshold) return kNames[k];
    return Swipe::None;
}

void TouchManager::DumpState(nlohmann::json& out) const {
    out["Mode"] = static_cast<int>(Mode);
    out["touchType"] = static_cast<int>(currTouchType);
    out["swipeDirection"] = SwipeName(swipeDirection);
    out["dpcm"] = dpcm;
}

// Listeners and touch state are static and outlive the component, so they are cleared by hand;
// dpcm goes back to the default until the next Awake.
void TouchManager::ResetStaticState() {
    OnSwipeDetected.Clear();
    OnDrag.Clear();
    OnHold.Clear();
    OnTouch.Clear();
    swipeVelocity = {0, 0};
    _instance = nullptr;
    dpcm = defaultDPI / dpcmFactor;
    touchStartTime = touchEndTime = 0;
    canBeHold = canBeDrag = canBeSwipe = false;
    skipMoveCheck = 0;
    swipeEventFired = false;
    swipeDirection = Swipe::None;
    firstPressPos = secondPressPos = {0, 0};
    currTouchType = TouchType::None;
}
