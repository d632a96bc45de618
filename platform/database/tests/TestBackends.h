#pragma once

// Backends for suites typed over where the data lives: the embedded database, and a private
// redis-server whose backends each open their own connection and key below a prefix.
//   struct RedisEnv : dbtest::RedisServerEnv {
//       RedisEnv() : RedisServerEnv("race:") {}
//   };
#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "platform/database/DatabaseBackend.h"
#include "platform/database/EmbeddedDatabase.h"
#include "platform/database/RedisBackend.h"
#include "platform/database/TestRedisServer.h"

namespace dbtest {

struct EmbeddedEnv {
    std::shared_ptr<platform::EmbeddedDatabase> db = std::make_shared<platform::EmbeddedDatabase>();
    bool Ready() { return true; }
    std::shared_ptr<platform::IDatabaseBackend> Backend() { return db; }
};

struct RedisServerEnv {
    explicit RedisServerEnv(std::string keyPrefix) : prefix(std::move(keyPrefix)) {}
    platform::TestRedisServer server;
    bool started = server.Start();
    std::string prefix;
    bool Ready() { return started; }
    std::shared_ptr<platform::IDatabaseBackend> Backend() {
        platform::RedisSettings s = *platform::RedisSettings::FromUrl(server.Url(), nullptr);
        s.keyPrefix = prefix;
        s.connectTimeout = std::chrono::milliseconds(300);
        return std::make_shared<platform::RedisBackend>(s);
    }
};

}  // namespace dbtest
