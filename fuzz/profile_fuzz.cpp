// A decrypted profile file: the profile reader, its migration check and its
// history queries, then the writer and a second read of what it wrote.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileMigration.h"
#include "player/profile/ProfileServices.h"
#include "framework/save/CipherSettings.h"
#include "platform/credentials/CredentialStore.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietEnvironment();
    CipherSettings::UseThrowAwayPair();
    static CredentialStore store(fuzz::DataFolder() / "credentials");
    ProfileServices::Get().Credentials = &store;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        Profile profile = Profile::FromJsonText(text);
        (void)profile.GetLevelsAvalaible();
        (void)profile.GetHistory_GreaterLevelEverBeated(1.0f);
        (void)profile.GetHistory_MostRecentBeated(1.0f);
        const std::string written = profile.ToJsonText();
        Profile::FromJsonText(written);  // what we write must read back
    } catch (const std::exception&) {
        // not a profile: the load keeps the file aside and uses defaults
    }
    return 0;
}
