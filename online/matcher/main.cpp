// The matching service for a Redis-backed game:
//   matcher [--url redis://host:port] [--settings RemoteConfigSettings.json]
//           [--interval-ms 200] [--secret-file matcher.secret] [--once]
// It logs in as "matcher" (GAME_REDIS_USER replaces the name) with the password
// in GAME_REDIS_MATCHER_PASSWORD (or GAME_REDIS_PASSWORD), grants the players
// of each game it makes their game, and at start and every minute brings the
// players' logins on every node in line with their mirror (revoking the
// grants of games that expired).
// Its claims are sealed under the secret in the secret file (GAME_MATCHER_SECRET_FILE
// replaces the default "matcher.secret"; a random one is made there, mode 0600,
// when it does not exist): every matcher of one database takes the same file.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "online/matcher/MatchingService.h"
#include "platform/database/RedisAccessControl.h"
#include "platform/database/RedisBackend.h"
#include "platform/database/ServiceCommandLine.h"

namespace {
volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) {
    gStop = 1;
}
}  // namespace

int main(int argc, char** argv) {
    std::string settingsFile =
        std::string(GAME_RESOURCES_DIR) + "/RemoteConfig/RemoteConfigSettings.json";
    MatcherSettings settings;
    std::string secretFile =
        std::getenv("GAME_MATCHER_SECRET_FILE") ? std::getenv("GAME_MATCHER_SECRET_FILE") : "matcher.secret";
    platform::ServiceCommandLine line("matcher", "[--settings file] [--interval-ms N] [--secret-file file]");
    line.options["--settings"] = [&](const std::string& v) { settingsFile = v; };
    line.options["--interval-ms"] = [&](const std::string& v) {
        settings.interval = std::chrono::milliseconds(std::atoi(v.c_str()));
    };
    line.options["--secret-file"] = [&](const std::string& v) { secretFile = v; };
    if (!line.Parse(argc, argv)) return 2;
    const bool once = line.once;
    std::string error;
    if (!settings.LoadRemoteDefaults(settingsFile, &error))
        std::cerr << "matcher: " << error << "; using built-in wait times\n";
    if (!settings.LoadClaimSecret(secretFile, &error)) {
        std::cerr << "matcher: " << error << "\n";
        return 2;
    }
    auto redis = line.Login("GAME_REDIS_MATCHER_PASSWORD");
    if (!redis) return 2;
    auto backend = std::make_shared<platform::RedisBackend>(*redis);
    if (auto st = backend->Ping(); !st.ok())
        std::cerr << "matcher: " << redis->Describe() << ": " << st.message << " (retrying)\n";
    platform::RedisAccessControl access(*redis, settings.environment);
    MatchingService service(backend, settings, {}, &access);
    service.log = [](const std::string& text) { std::cerr << text << "\n"; };
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::cerr << "matcher: serving " << redis->Describe() << "\n";
    std::size_t total = 0;
    auto nextReconcile = std::chrono::steady_clock::now();
    do {
        if (std::chrono::steady_clock::now() >= nextReconcile) {
            nextReconcile = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            std::size_t logins = 0;
            if (auto st = access.Reconcile(&logins); !st.ok())
                std::cerr << "matcher: player logins not reconciled: " << st.message << "\n";
            else if (logins)
                std::cerr << "matcher: " << logins << " player login(s) in line on every node\n";
        }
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
