#pragma once

// The developer panel's announcement of a change it made to the saved profile: the player's rank
// (`newLevel`: the rank it set differs from the one before) or a challenge theme chosen for the
// running challenge (`challengeTheme`, e.g. "Halloween"; none for the other changes). The
// challenges manager, the home screen's challenge button and the experience system hear it.
//
//   DebugEvent e;
//   e.challengeTheme = "Halloween";
//   e.FireEvent();

#include <optional>
#include <string>

#include "framework/GEvent.h"

struct DebugEvent : GEvent<DebugEvent> {
    bool newLevel = false;
    std::optional<std::string> challengeTheme;
};
