#include "platform/database/RedisBackend.h"

#include "engine/Log.h"
#include "platform/database/RedisBackendInternal.h"

#include <cstdlib>

namespace platform {

// ---- the login this client acts as ----

RedisSettings RedisBackend::ConnectSettings(std::uint64_t* generation) const {
    std::lock_guard lock(loginMutex_);
    RedisSettings s = settings_;
    if (login_) {
        s.user = login_->user;
        s.password = login_->password;
    }
    if (generation) *generation = loginGeneration_;
    return s;
}

DbStatus RedisBackend::SetLogin(const DbLogin& login) {
    DbLogin next = login;
    if (next.user.empty()) {
        next.user = "newcomer";
        if (next.password.empty())
            if (const char* p = std::getenv("GAME_REDIS_NEWCOMER_PASSWORD")) next.password = p;
    }
    if (next.password.empty())
        return DbStatus::Error(DbErrorCode::Invalid, "no password for the database login " + next.user);
    // The server checks the login before anything acts as it.
    RedisSettings s = ConnectSettings();
    s.user = next.user;
    s.password = next.password;
    std::unique_ptr<Conn> probe;
    DbStatus st = redis_internal::Connect(s, &probe);
    if (st.ok()) {
        Reply r = probe->Command({"PING"});
        st = ReplyStatus(r, *probe);
    }
    if (!st.ok()) {
        // The status names the user only; a refused password is a setting to fix.
        if (st.code == DbErrorCode::Internal)
            st = DbStatus::Error(DbErrorCode::Invalid,
                                 "the database refused the login " + next.user);
        engine::LogWarning("Database: login " + next.user + " not taken: " + st.message);
        return st;
    }
    {
        std::lock_guard lock(loginMutex_);
        login_ = std::move(next);
        ++loginGeneration_;
    }
    {
        std::lock_guard lock(poolMutex_);
        pool_.clear();
    }
    {
        // What was read under the old login may not be this login's to know.
        std::lock_guard lock(cacheMutex_);
        cache_.clear();
    }
    watchRelogin_ = true;
    Wake();
    return DbStatus::Ok();
}

}  // namespace platform
