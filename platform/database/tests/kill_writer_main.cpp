// A writer that dies (SIGKILL: nothing is flushed or cleaned up) at one step of
// its write, for the tests of what a crash there leaves in the store.
//   platform_db_kill_writer URL PREFIX PATH VALUE STEP
// The login comes from GAME_REDIS_USER / GAME_REDIS_PASSWORD. Exits 0 when the
// write completed without reaching STEP, 2 on bad arguments, 3 when the write
// failed.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/database/RedisBackend.h"

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s URL PREFIX PATH VALUE STEP\n", argv[0]);
        return 2;
    }
    std::string error;
    auto settings = platform::RedisSettings::FromUrl(argv[1], &error);
    auto path = platform::DbPath::Parse(argv[3], false, &error);
    if (!settings || !path) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    settings->ApplyEnvironment();
    settings->keyPrefix = argv[2];
    const std::string step = argv[5];
    settings->writeStepHook = [step](std::string_view at) {
        if (at == step) raise(SIGKILL);
    };
    platform::RedisBackend db(*settings);
    const platform::DbValue value(static_cast<long long>(std::atoll(argv[4])));
    platform::DbValue out;
    platform::DbStatus st = db.Transact(
        *path, [&](const platform::DbValue&) { return std::optional<platform::DbValue>(value); },
        &out);
    if (!st.ok()) {
        std::fprintf(stderr, "write failed: %s\n", st.message.c_str());
        return 3;
    }
    return 0;
}
