#include "player/profile/ProfileMigration.h"

#include <cstdint>

#include "framework/Trace.h"
#include "player/profile/Profile.h"

namespace ProfileMigration {

void AdaptGame(Profile& profile, int v) {
    if (v != 3 || !profile.User) return;
    VelmorUser& user = *profile.User;
    auto& avatars = user.UnlockedAvatars();
    if (avatars.size() == 2)
        avatars = {"Dog001", "Dog002"};
    else if (avatars.size() == 1)
        avatars = {"Dog001"};
    user.SetAvatar(user.AvatarName() == "Dog1" ? "Dog001" : "Dog002");
}

void CheckVersion(Profile& profile, int buildVersion, LevelSession* session) {
    profile.UpdateBD = true;
    Trace::Log("GF: Se encontró discordancia de versiones");
    // A stored version outside 0..build (damaged, or from a newer build) runs no
    // step: a negative one would otherwise run billions of them. A damaged
    // (negative) one takes the build's version.
    if (profile.VersionCode < 0 || profile.VersionCode > buildVersion) {
        Trace::LogWarning("GF: the stored profile version " + std::to_string(profile.VersionCode) +
                          " is outside 0.." + std::to_string(buildVersion) +
                          "; no migration step runs");
        if (profile.VersionCode < 0) profile.VersionCode = buildVersion;
    } else {
        for (int64_t v = int64_t{profile.VersionCode} + 1; v <= buildVersion; ++v) {
            const int step = static_cast<int>(v);
            Trace::Log("GF: Adaptando Perfil: " + std::to_string(v - 1) + " -> " +
                       std::to_string(step));
            AdaptGame(profile, step);
            profile.VersionCode = step;
        }
    }
    profile.Save();
    if (session) session->Save();
}

}  // namespace ProfileMigration
