/*
 * Reads player and settings anew on each call, so the screens show the state of the moment. Ranks
 * count from 1 but arenas and table entries from 0, hence the rank - 1 in both texts.
 */
#include "progression/ranks/RankTexts.h"

#include <algorithm>

#include "engine/gfx/Utf8.h"
#include "framework/config/RemoteConfigModels.h"
#include "framework/remote/RemoteConfigManager.h"
#include "menus/Match3Manager.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "player/user/VelmorUser.h"

namespace ranks {

Profile* CurrentProfile() { return ProfileServices::Get().Profile_(); }

const std::vector<int>& RankTable() {
    if (auto& f = ProfileServices::Get().Experience)
        if (const Experience_RCSettings* s = f()) return s->EXP_TO_NEXT_LEVEL;
    return RemoteConfigManager::ExperienceSettings().EXP_TO_NEXT_LEVEL;
}

// With five entries, index 7 reads entry 4 and index -1 reads entry 0. The empty test must come
// first: std::clamp with an upper bound of -1 under 0 is undefined.
int TableEntry(int index) {
    const std::vector<int>& t = RankTable();
    if (t.empty()) return 0;
    return t[static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(t.size()) - 1))];
}

std::string ArenaTitle(int rank) {
    std::string name;
    if (Match3Manager* m = Match3Manager::i()) name = m->GetArenaName(rank - 1).GetString();
    return std::to_string(rank) + ". " + engine::ToUpperUtf8(name);
}

std::string Threshold(int rank) { return std::to_string(TableEntry(rank - 1)) + "+"; }

std::string AvatarName() {
    Profile* p = CurrentProfile();
    return p && p->User ? p->User->AvatarName() : std::string(VelmorUser::DEFAULT_AVATAR);
}

}  // namespace ranks
