#pragma once

// The command line of a service program beside a Redis database:
//   <program> [--url redis://host:port] [options of its own] [--once]
// The address defaults to GAME_DATABASE_URL, else the local server. The
// service logs in under its own name (GAME_REDIS_USER replaces it) with the
// password of its own variable (or GAME_REDIS_PASSWORD).
//
//   platform::ServiceCommandLine line("matcher", "[--settings file]");
//   line.options["--settings"] = [&](const std::string& v) { settingsFile = v; };
//   if (!line.Parse(argc, argv)) return 2;
//   auto redis = line.Login("GAME_REDIS_MATCHER_PASSWORD");
//   if (!redis) return 2;

#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include "platform/database/RedisBackend.h"

namespace platform {

class ServiceCommandLine {
  public:
    ServiceCommandLine(std::string program, std::string ownOptions)
        : program_(std::move(program)), ownOptions_(std::move(ownOptions)) {
        const char* env = std::getenv("GAME_DATABASE_URL");
        url = env && *env ? env : "redis://127.0.0.1:6379";
    }

    std::string url;
    bool once = false;
    // The options of the program's own that take a value.
    std::map<std::string, std::function<void(const std::string&)>> options;

    // False, with the reason and the usage told, for an unknown option or a
    // missing value.
    bool Parse(int argc, char** argv) {
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            if (a == "--once") {
                once = true;
                continue;
            }
            const bool isUrl = a == "--url";
            auto own = options.find(a);
            if (!isUrl && own == options.end()) {
                std::cerr << "usage: " << program_ << " [--url redis://host:port] " << ownOptions_
                          << (ownOptions_.empty() ? "" : " ") << "[--once]\n";
                return false;
            }
            if (i + 1 >= argc) {
                std::cerr << program_ << ": " << a << " needs a value\n";
                return false;
            }
            const std::string value = argv[++i];
            if (isUrl)
                url = value;
            else
                own->second(value);
        }
        return true;
    }

    // The settings of `url`, logged in as the program (its name) with the
    // password in `passwordVariable`; none, with the reason told, for an
    // address that cannot be read.
    std::optional<RedisSettings> Login(const char* passwordVariable) const {
        std::string error;
        auto redis = RedisSettings::FromUrl(url, &error);
        if (!redis) {
            std::cerr << program_ << ": " << error << "\n";
            return std::nullopt;
        }
        if (redis->password.empty())
            if (const char* p = std::getenv(passwordVariable)) redis->password = p;
        redis->ApplyEnvironment();
        if (redis->user.empty()) redis->user = program_;
        return redis;
    }

  private:
    std::string program_;
    std::string ownOptions_;
};

}  // namespace platform
