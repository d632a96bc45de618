#pragma once

// The reward chest's closing on the event bus: fired once per closing, after the opener's
// close action. The roulette and the daily-gift panel hear it.
//
//   GEvent_ChestPopUp_Closed::RegisterListener([](GEvent_ChestPopUp_Closed& e) {
//       if (e.RewardWatched) ...;          // a video chest whose video was watched
//   }, this);

#include <optional>

#include "framework/GEvent.h"
#include "player/profile/RewardData.h"

struct GEvent_ChestPopUp_Closed : GEvent<GEvent_ChestPopUp_Closed> {
    bool RewardWatched = false;
    // The reward of a video chest; none for a multi-reward chest.
    std::optional<RewardData> RewardedData;
};
