/*
 * Writes the current frame rate to a label from an endless coroutine that wakes once per real
 * second, using Rate to format the last frame's time.
 */
#include "devtools/testers/fps.h"

#include <cstdio>

#include "engine/Time.h"
#include "engine/gfx/Graphic.h"

std::string fps::Rate(float delta, float unscaledDelta) {
    const float d = delta > 0 ? delta : unscaledDelta;
    if (d <= 0) return "";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", 1.0 / static_cast<double>(d));
    return buffer;
}

engine::Routine fps::FPSCOUNTER() {
    for (;;) {
        co_await engine::WaitForSecondsRealtime(1);
        const std::string rate = Rate(engine::Time::DeltaTime(), engine::Time::UnscaledDeltaTime());
        // The label is looked up again on each wake, and an empty rate leaves the previous text
        // standing.
        if (engine::Label* l = texto.Get(); l && !rate.empty()) l->SetText(rate);
    }
}

void fps::Awake() { gameObject()->SetActive(false); }

void fps::DumpState(nlohmann::json& out) const { out["text"] = texto.Get() ? texto->text() : ""; }
