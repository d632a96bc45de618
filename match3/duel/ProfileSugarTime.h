#pragma once

// The x2-mode bookkeeping on the saved profile (the same rules as SugarTime.h,
// on the profile's two states, its lock flag and its lock end). The online
// time may answer later; the profile must outlive the request (the game flow
// keeps it for the whole run).

#include <functional>
#include <optional>

#include "framework/config/RemoteConfigModels.h"
#include "framework/time/TimeRecords.h"
#include "player/profile/Profile.h"

using OnlineDateRequest = std::function<void(std::function<void(std::optional<DateTime_Online>)>)>;

namespace ProfileSugarTime {

void AddSugarTimeVictory(Profile& profile, const GamePlay_RCSettings& settings,
                         const OnlineDateRequest& now);
void AddSugarTimeDefeat(Profile& profile, const GamePlay_RCSettings& settings,
                        const OnlineDateRequest& now);
// Current state {false, 0, 0}.
void ResetSugarTimeState(Profile& profile);
// Clears the lock and the lock end.
void UnlockSugarTimeMode(Profile& profile);

}  // namespace ProfileSugarTime
