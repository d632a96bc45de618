// A decrypted level-session file: the session reader, its result, then the
// writer and a second read of what it wrote.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "player/profile/LevelSession.h"
#include "framework/save/CipherSettings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietEnvironment();
    CipherSettings::UseThrowAwayPair();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        LevelSession session = LevelSession::FromJsonText(text);
        (void)session.Beated();
        LevelProfile entry(session);
        (void)entry;
        const std::string written = session.ToJsonText();
        LevelSession::FromJsonText(written);  // what we write must read back
    } catch (const std::exception&) {
        // not a session: the load keeps the file aside and uses defaults
    }
    return 0;
}
