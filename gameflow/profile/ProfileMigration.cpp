/*
 * Steps a profile through each version between its stored one and the build, then saves it and, if
 * given, the session.
 */
#include "gameflow/profile/ProfileMigration.h"

#include "framework/Trace.h"
#include "gameflow/profile/Profile.h"

namespace ProfileMigration {

void AdaptGame(Profile& profile, int v) {
    if (v != 3 || !profile.User) return;
    VelmorUser& user = *profile.User;
    auto& avatars = user.UnlockedAvatars();
    if (avatars.size() == 2)
        avatars = {"Dog001", "Dog002"};
    else if (avatars.size() == 1)
        avatars = {"Dog001"};
    // A name other than Dog1 becomes Dog002.
    user.SetAvatar(user.AvatarName() == "Dog1" ? "Dog001" : "Dog002");
}

void CheckVersion(Profile& profile, int buildVersion, LevelSession* session) {
    profile.UpdateBD = true;
    Trace::Log("GF: Se encontró discordancia de versiones");
    // From version 1 to build 4, steps 2, 3 and 4 run; a profile already at the build runs none.
    for (int v = profile.VersionCode + 1; v <= buildVersion; ++v) {
        Trace::Log("GF: Adaptando Perfil: " + std::to_string(v - 1) + " -> " + std::to_string(v));
        AdaptGame(profile, v);
        profile.VersionCode = v;
    }
    profile.Save();
    if (session) session->Save();
}

}  // namespace ProfileMigration
