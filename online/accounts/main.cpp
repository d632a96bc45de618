// The account service for a Redis-backed game:
//   accounts [--url redis://host:port] [--data-dir folder] [--once]
// It logs in as "accounts" (GAME_REDIS_USER replaces the name) with the password in
// GAME_REDIS_ACCOUNTS_PASSWORD (or GAME_REDIS_PASSWORD).
// --data-dir holds the social network's account store; --once answers what
// waits and stops. Beside the account service it runs the writer of the
// records players share (games, presence records, queues: SharedRecordService),
// on a connection of its own.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "online/accounts/AccountServiceHost.h"
#include "platform/database/RedisAccessControl.h"
#include "platform/database/RedisBackend.h"
#include "platform/database/ServiceCommandLine.h"
#include "platform/database/SharedRecordService.h"
#include "platform/social/SocialAccountStore.h"

namespace {
volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) {
    gStop = 1;
}
}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path dataDir = "accounts-data";
    platform::ServiceCommandLine line("accounts", "[--data-dir folder]");
    line.options["--data-dir"] = [&](const std::string& v) { dataDir = v; };
    if (!line.Parse(argc, argv)) return 2;
    const bool once = line.once;
    auto redis = line.Login("GAME_REDIS_ACCOUNTS_PASSWORD");
    if (!redis) return 2;
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    if (ec) {
        std::cerr << "accounts: cannot make " << dataDir << ": " << ec.message() << "\n";
        return 2;
    }
    auto backend = std::make_shared<platform::RedisBackend>(*redis);
    if (auto st = backend->Ping(); !st.ok())
        std::cerr << "accounts: " << redis->Describe() << ": " << st.message << " (retrying)\n";
    // The players' logins are ACL users on every node (this login may change them); the
    // social network's accounts are the shipped test accounts, its tokens kept in dataDir.
    AccountServiceParts::access = [settings = *redis](std::shared_ptr<platform::IDatabaseBackend>) {
        return std::make_shared<platform::RedisAccessControl>(settings);
    };
    AccountServiceParts::social = [](const std::filesystem::path& dir) {
        std::vector<platform::social::SocialAccount> listed;
        std::ifstream in(std::string(GAME_RESOURCES_DIR) + "/" +
                         platform::social::SocialAccountStore::RESOURCE + ".json");
        std::stringstream text;
        text << in.rdbuf();
        std::string why;
        if (!in || !platform::social::SocialAccountStore::ParseAccounts(text.str(), &listed, &why))
            std::cerr << "accounts: the test accounts were not read (" << (in ? why : "missing")
                      << ")\n";
        return std::make_shared<platform::social::SocialAccountStore>(
            std::move(listed), dir / platform::social::SocialAccountStore::FILE_NAME);
    };
    auto service = std::make_shared<AccountService>(backend, MakeAccountAccess(backend),
                                                    MakeAccountSocialServer(dataDir));
    service->log = [](const std::string& text) { std::cerr << text << "\n"; };
    RedisAccountService loop(backend, service);
    platform::SharedRecordService writer(std::make_shared<platform::RedisBackend>(*redis),
                                         std::make_shared<platform::RedisAccessControl>(*redis));
    writer.log = [](const std::string& text) { std::cerr << text << "\n"; };
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::cerr << "accounts: serving " << redis->Describe() << "\n";
    if (!once) writer.Start();
    do {
        std::size_t handled = 0;
        auto st = loop.ServeOnce(std::chrono::milliseconds(once ? 1 : 1000), &handled);
        if (once && st.ok()) {
            std::size_t written = 0;
            st = writer.ServeOnce(std::chrono::milliseconds(1), &written);
            handled += written;
        }
        if (!st.ok()) {
            std::cerr << "accounts: " << st.message << "\n";
            if (once) return 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        if (once && handled == 0) break;
    } while (!gStop);
    return 0;
}
