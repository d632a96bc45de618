#pragma once
// The gesture logger: while enabled, every touch, drag, hold and swipe the gesture detector
// reports goes to the log as one line ("Touch Begin at (540.0, 960.0)", "SWIPE: Left vel:
// (-12.5, 0.0)"). The last lines are also kept for the screen that shows them.
//
// Without a gesture detector when it is enabled it listens to nothing.

#include <cstddef>
#include <deque>
#include <string>

#include "engine/Math.h"
#include "engine/Object.h"
#include "framework/GEvent.h"
#include "ui/gestures/TouchManager.h"

namespace engine {
class Label;
}

class TouchManager_tester : public engine::ComponentT<TouchManager_tester> {
  public:
    // Where the last lines show, newest on top (may be unset).
    engine::Weak<engine::Label> view;
    static constexpr std::size_t kShown = 14;

    // A two-component vector's text: "(x.x, y.y)".
    static std::string Text(engine::Vector2 v);
    // The line of a report; "" for a kind that logs nothing.
    static std::string DragLine(engine::Vector2 current, engine::Vector2 start, DragType kind);
    static std::string SwipeLine(Swipe direction, engine::Vector2 velocity);
    static std::string HoldLine(engine::Vector2 position);
    static std::string TouchLine(engine::Vector2 position, SimpleTouchType kind);

    const std::deque<std::string>& Recent() const { return recent_; }
    bool Listening() const { return listening_; }

    void OnEnable() override;
    // A detector made in the same scene load may wake after the logger: it looks again.
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override { OnDisable(); }
    void DumpState(nlohmann::json& out) const override;

  private:
    void Report(const std::string& line);
    std::deque<std::string> recent_;
    GEventListenerToken touch_, drag_, hold_, swipe_;
    bool listening_ = false;
};
