// The matching service for a Redis-backed game:
//   matcher [--url redis://host:port] [--settings RemoteConfigSettings.json]
//           [--interval-ms 200] [--once]
// The login comes from GAME_REDIS_USER / GAME_REDIS_PASSWORD.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "online/matcher/MatchingService.h"
#include "platform/database/RedisBackend.h"

namespace {
volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) {
    gStop = 1;
}
}  // namespace

int main(int argc, char** argv) {
    std::string url = std::getenv("GAME_DATABASE_URL") ? std::getenv("GAME_DATABASE_URL")
                                                       : "redis://127.0.0.1:6379";
    std::string settingsFile =
        std::string(GAME_RESOURCES_DIR) + "/RemoteConfig/RemoteConfigSettings.json";
    MatcherSettings settings;
    bool once = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "matcher: " << a << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--url")
            url = next();
        else if (a == "--settings")
            settingsFile = next();
        else if (a == "--interval-ms")
            settings.interval = std::chrono::milliseconds(std::atoi(next().c_str()));
        else if (a == "--once")
            once = true;
        else {
            std::cerr << "usage: matcher [--url redis://host:port] [--settings file] "
                         "[--interval-ms N] [--once]\n";
            return 2;
        }
    }
    std::string error;
    if (!settings.LoadRemoteDefaults(settingsFile, &error))
        std::cerr << "matcher: " << error << "; using built-in wait times\n";
    auto redis = platform::RedisSettings::FromUrl(url, &error);
    if (!redis) {
        std::cerr << "matcher: " << error << "\n";
        return 2;
    }
    redis->ApplyEnvironment();
    auto backend = std::make_shared<platform::RedisBackend>(*redis);
    if (auto st = backend->Ping(); !st.ok())
        std::cerr << "matcher: " << redis->Describe() << ": " << st.message << " (retrying)\n";
    MatchingService service(backend, settings);
    service.log = [](const std::string& text) { std::cerr << text << "\n"; };
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::cerr << "matcher: serving " << redis->Describe() << "\n";
    std::size_t total = 0;
    do {
        auto games = service.RunOnce();
        total += games.size();
        if (!games.empty())
            std::cerr << "matcher: " << games.size() << " game(s), " << total << " in all\n";
        if (once) break;
        auto until = std::chrono::steady_clock::now() + settings.interval;
        while (!gStop && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (!gStop);
    return 0;
}
