#pragma once

// A returning player's quests for the quest list's tests, put in the loaded profile through the
// quest manager: quests 7 and 2 completed with their rewards waiting, quest 5 active, quest 1
// collected.
namespace questtest {

inline constexpr int kReward2 = 120;

void SeedQuests();

}  // namespace questtest
