#pragma once

// Migration of a loaded profile to the build's data version, as the game flow
// runs it at start-up.
//
//   if (buildVersion != -1 && profile.VersionCode != buildVersion)
//       ProfileMigration::CheckVersion(profile, buildVersion, &session);

class LevelSession;
class Profile;

namespace ProfileMigration {

// One version step: only 3 changes anything (the avatar rule on the user record).
void AdaptGame(Profile& profile, int v);

// Sets UpdateBD, runs AdaptGame for every version above the profile's up to
// `buildVersion` in ascending order (stamping VersionCode after each), then
// saves the profile and, when given, the session. A stored version outside
// 0..buildVersion runs no step (a negative one is stamped with the build's).
void CheckVersion(Profile& profile, int buildVersion, LevelSession* session = nullptr);

}  // namespace ProfileMigration
