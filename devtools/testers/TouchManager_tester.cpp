/*
 * Turns the gesture detector's four events into text lines, logs them and shows the latest ones.
 * OnEnable subscribes one lambda per event; each formats its arguments with the matching static
 * function and hands the result to Report, which feeds the log, the kept lines and the label. The
 * listening_ flag pairs subscribing with removing, so the enable, start, disable and destroy
 * callbacks can overlap without a double subscription or a double removal.
 */
#include "devtools/testers/TouchManager_tester.h"

#include <cstdio>

#include "engine/Log.h"
#include "engine/gfx/Graphic.h"

std::string TouchManager_tester::Text(engine::Vector2 v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "(%.1f, %.1f)", static_cast<double>(v.x), static_cast<double>(v.y));
    return buffer;
}

std::string TouchManager_tester::DragLine(engine::Vector2 current, engine::Vector2 start, DragType kind) {
    const std::string where = Text(current) + " started at: " + Text(start);
    switch (kind) {
        case DragType::DragBegin: return "Drag BEGINS: " + where;
        case DragType::Drag: return "Drag: " + where;
        case DragType::DragEnds: return "Drag ENDED: " + where;
    }
    return "";
}

std::string TouchManager_tester::SwipeLine(Swipe direction, engine::Vector2 velocity) {
    return std::string("SWIPE: ") + SwipeName(direction) + " vel: " + Text(velocity);
}

std::string TouchManager_tester::HoldLine(engine::Vector2 position) { return "Hold Click: " + Text(position); }

std::string TouchManager_tester::TouchLine(engine::Vector2 position, SimpleTouchType kind) {
    switch (kind) {
        case SimpleTouchType::TouchBegin: return "Touch Begin at " + Text(position);
        case SimpleTouchType::TouchEnd: return "Touch ended at " + Text(position);
    }
    return "";
}

// An empty line marks a kind the formatters don't know and is dropped here, so it reaches neither
// the log nor the kept lines.
void TouchManager_tester::Report(const std::string& line) {
    if (line.empty()) return;
    engine::LogInfo(line);
    recent_.push_front(line);
    while (recent_.size() > kShown) recent_.pop_back();
    if (engine::Label* l = view.Get()) {
        std::string text;
        // The newest line is at the front, so joining from the front puts it on top; the newline
        // goes before every line but the first.
        for (const std::string& r : recent_) text += (text.empty() ? "" : "\n") + r;
        l->SetText(std::move(text));
    }
}

void TouchManager_tester::OnEnable() {
    // Start calls this a second time when the first call found no detector; the flag stops a
    // logger that already listens from subscribing twice.
    if (listening_ || !TouchManager::i()) return;
    touch_ = TouchManager::OnTouch.Add([this](engine::Vector2 p, SimpleTouchType k) { Report(TouchLine(p, k)); }, this);
    drag_ = TouchManager::OnDrag.Add(
        [this](engine::Vector2 c, engine::Vector2 s, DragType k) { Report(DragLine(c, s, k)); }, this);
    hold_ = TouchManager::OnHold.Add([this](engine::Vector2 p) { Report(HoldLine(p)); }, this);
    swipe_ = TouchManager::OnSwipeDetected.Add([this](Swipe d, engine::Vector2 v) { Report(SwipeLine(d, v)); }, this);
    listening_ = true;
}

void TouchManager_tester::Start() {
    if (!listening_) OnEnable();
}

void TouchManager_tester::OnDisable() {
    // OnDestroy runs this too, so after an ordinary disable the second call finds the flag down
    // and leaves the old tokens alone.
    if (!listening_) return;
    TouchManager::OnTouch.Remove(touch_);
    TouchManager::OnDrag.Remove(drag_);
    TouchManager::OnHold.Remove(hold_);
    TouchManager::OnSwipeDetected.Remove(swipe_);
    listening_ = false;
}

void TouchManager_tester::DumpState(nlohmann::json& out) const {
    out["listening"] = listening_;
    out["recent"] = recent_;
}
