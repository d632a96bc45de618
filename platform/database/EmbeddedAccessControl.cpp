/*
 * Decides which player a database login belongs to and which records that player may reach. A
 * table maps each player id to password hashes and granted records; it is loaded from a JSON file,
 * if one is given, and written back whole after a change. A login must exist before Grant can add
 * records to it. Check turns a login into a player id, or an empty string when refused, and Allows
 * then judges a path for that id. The mutex guards the table once it is built, and SaveLocked
 * relies on its caller holding it.
 */
#include "platform/database/EmbeddedAccessControl.h"

#include "engine/Log.h"
#include "platform/database/PrivateFile.h"
#include "platform/database/RedisAccessControl.h"
#include "platform/database/Secrets.h"

#include <openssl/crypto.h>

#include <fstream>
#include <sstream>

namespace platform {

namespace {


// Splits at the first slash, as in "games/g1"; both halves must pass the id check, so neither a
// bare collection nor a bare id gets through.
bool ValidRecord(const std::string& record) {
    auto slash = record.find('/');
    return slash != std::string::npos && RedisAccessControl::ValidId(record.substr(0, slash)) &&
           RedisAccessControl::ValidId(record.substr(slash + 1));
}

}  // namespace

EmbeddedAccessControl::EmbeddedAccessControl() = default;

EmbeddedAccessControl::EmbeddedAccessControl(std::filesystem::path file, std::string environment)
    : file_(std::move(file)), environment_(std::move(environment)) {
    // Stored with its closing slash, so "test" and "test/" mean the same; empty stays empty and
    // means the root.
    if (!environment_.empty() && environment_.back() != '/') environment_ += '/';
    std::ifstream in(file_, std::ios::binary);
    // A file that cannot be opened, such as one not yet written, gives an empty table.
    if (!in) return;
    std::stringstream ss;
    ss << in.rdbuf();
    std::string error;
    auto doc = DbValue::Parse(ss.str(), &error);
    if (!doc) {
        // Logins that cannot be read are not given away: every player signs
        // in again through the account service.
        engine::LogError("Database access: " + file_.string() + " is unreadable (" + error +
                         "); no player login is known");
        return;
    }
    for (const auto& [uid, entry] : doc->At({"players"}).AsMap()) {
        if (!RedisAccessControl::ValidId(uid)) continue;
        Player p;
        for (const auto& h : entry.At({"hashes"}).AsList())
            if (h.IsString()) p.hashes.insert(h.AsString());
        for (const auto& g : entry.At({"grants"}).AsList())
            if (g.IsString() && ValidRecord(g.AsString())) p.grants.insert(g.AsString());
        // A player without a readable hash is dropped along with the grants, which keeps the rule
        // HasPlayerLogin counts on: being in the table means having a login.
        if (!p.hashes.empty()) players_[uid] = std::move(p);
    }
}

std::filesystem::path EmbeddedAccessControl::FileBeside(const std::filesystem::path& databaseFile) {
    std::filesystem::path p = databaseFile;
    // Appends to the name itself, so "game.db" gives "game.db.access" in the same directory; the /
    // operator would make a path below the file.
    p += ".access";
    return p;
}

std::shared_ptr<EmbeddedAccessControl> EmbeddedAccessControl::Shared() {
    static std::shared_ptr<EmbeddedAccessControl> table = [] {
        auto t = std::make_shared<EmbeddedAccessControl>();
        t->SetAdoptsUnknownLogins(true);  // EmbeddedDatabase::Shared() lives in memory only
        return t;
    }();
    return table;
}

std::shared_ptr<EmbeddedAccessControl> EmbeddedAccessControl::ForDatabase(
    const std::filesystem::path& databaseFile) {
    if (databaseFile.empty()) return Shared();
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::shared_ptr<EmbeddedAccessControl>> tables;
    // The lock covers both lookup and creation, so callers naming the same path get one table. Two
    // tables over one file would each overwrite what the other saved.
    std::lock_guard lock(mutex);
    auto& table = tables[databaseFile];
    if (!table) table = std::make_shared<EmbeddedAccessControl>(FileBeside(databaseFile));
    return table;
}

// The caller must hold mutex_. Writes {"players":{id:{"hashes":[..],"grants":[..]}}}, the shape
// the constructor reads, so the two must change together. A table without a file has nothing to
// save.
void EmbeddedAccessControl::SaveLocked() {
    if (file_.empty()) return;
    DbValue::Map players;
    for (const auto& [uid, p] : players_) {
        DbValue::List hashes, grants;
        for (const auto& h : p.hashes) hashes.emplace_back(h);
        for (const auto& g : p.grants) grants.emplace_back(g);
        players[uid] = DbValue(DbValue::Map{{"hashes", DbValue(std::move(hashes))},
                                            {"grants", DbValue(std::move(grants))}});
    }
    DbValue doc(DbValue::Map{{"players", DbValue(std::move(players))}});
    if (!WritePrivateFile(file_, doc.Dump()))
        engine::LogError("Database access: cannot write " + file_.string());
}

DbStatus EmbeddedAccessControl::CreatePlayerLogin(const std::string& uid, DbLogin* login) {
    if (!RedisAccessControl::ValidId(uid)) return DbStatus::Error(DbErrorCode::Invalid, "not a player id");
    std::string password;
    if (!RandomHex(48, &password)) return DbStatus::Error(DbErrorCode::Internal, "no random password");
    std::lock_guard lock(mutex_);
    // The hash is added to those already there, so earlier logins of the same player keep working.
    // Only the hash is kept; the password itself leaves through login and cannot be recovered from
    // the table later.
    players_[uid].hashes.insert(Sha256Hex(password));
    SaveLocked();
    login->user = RedisAccessControl::PlayerUser(uid);
    login->password = password;
    return DbStatus::Ok();
}

bool EmbeddedAccessControl::HasPlayerLogin(const std::string& uid) {
    std::lock_guard lock(mutex_);
    return players_.count(uid) > 0;
}

DbStatus EmbeddedAccessControl::Grant(const std::string& uid, const std::vector<std::string>& records) {
    // Every record is checked before the table is touched, so one bad entry means none of them is
    // granted.
    for (const auto& r : records)
        if (!ValidRecord(r)) return DbStatus::Error(DbErrorCode::Invalid, "not a record: " + r);
    std::lock_guard lock(mutex_);
    auto it = players_.find(uid);
    if (it == players_.end()) return DbStatus::Error(DbErrorCode::Invalid, "no login for " + uid);
    std::size_t before = it->second.grants.size();
    it->second.grants.insert(records.begin(), records.end());
    // Granting what is already held leaves the size as it was and spares a rewrite of the file.
    if (it->second.grants.size() != before) SaveLocked();
    return DbStatus::Ok();
}

DbStatus EmbeddedAccessControl::Revoke(const std::string& uid, const std::vector<std::string>& records) {
    std::lock_guard lock(mutex_);
    auto it = players_.find(uid);
    // An unknown player holds no grants, so there is nothing to take away and the call succeeds;
    // records that were not granted are likewise passed over.
    if (it == players_.end()) return DbStatus::Ok();
    std::size_t removed = 0;
    for (const auto& r : records) removed += it->second.grants.erase(r);
    if (removed) SaveLocked();
    return DbStatus::Ok();
}

std::vector<std::string> EmbeddedAccessControl::Grants(const std::string& uid) {
    std::lock_guard lock(mutex_);
    auto it = players_.find(uid);
    if (it == players_.end()) return {};
    return {it->second.grants.begin(), it->second.grants.end()};
}

std::string EmbeddedAccessControl::Check(const DbLogin& login) {
    // The user name must start with "p:", so "p:u1" stands for player "u1". The hash is worked out
    // before the lock is taken, which keeps the locked part short.
    if (login.user.rfind("p:", 0) != 0 || login.password.empty()) return {};
    const std::string uid = login.user.substr(2);
    const std::string hash = Sha256Hex(login.password);
    std::lock_guard lock(mutex_);
    auto it = players_.find(uid);
    if (it == players_.end()) return {};
    // Any one of the player's hashes will do. CRYPTO_memcmp takes the same time wherever the bytes
    // differ, and it needs equal lengths, hence the size test before it.
    for (const auto& h : it->second.hashes)
        if (h.size() == hash.size() && CRYPTO_memcmp(h.data(), hash.data(), h.size()) == 0) return uid;
    return {};
}

void EmbeddedAccessControl::SetAdoptsUnknownLogins(bool adopts) {
    std::lock_guard lock(mutex_);
    adopts_ = adopts;
}

bool EmbeddedAccessControl::AdoptsUnknownLogins() const {
    std::lock_guard lock(mutex_);
    // The flag counts only for a table held in memory; setting it on one with a file has no
    // effect.
    return adopts_ && file_.empty();
}

// Binds an unknown player id to the password it first arrives with. From then on the id is in the
// table, so a second call is refused and Check decides by the stored hash.
std::string EmbeddedAccessControl::Adopt(const DbLogin& login) {
    if (login.user.rfind("p:", 0) != 0 || login.password.empty()) return {};
    const std::string uid = login.user.substr(2);
    // "users/count" is the account service's guest counter, never a player's record.
    if (!RedisAccessControl::ValidId(uid) || uid == "count") return {};
    {
        // Test and insert share one lock, so of two logins arriving together for the same new id
        // only one is taken. The block ends before the log call, which needs no lock.
        std::lock_guard lock(mutex_);
        // A table kept in a file knows its players: it never takes one on trust.
        if (!adopts_ || !file_.empty() || players_.count(uid)) return {};
        players_[uid].hashes.insert(Sha256Hex(login.password));
        SaveLocked();
    }
    engine::LogInfo("Database access: the login of " + uid + " was taken into a new world");
    return uid;
}

bool EmbeddedAccessControl::Allows(const std::string& uid, const DbPath& path) {
    // "<environment><collection>/<id>" and below.
    auto env = DbPath::Parse(environment_, true, nullptr);
    const std::size_t envDepth = env ? env->keys.size() : 0;
    // With environment "production/" the depth is 1, so "production/games" is too short, while
    // "production/games/g1/data" gives collection "games" and id "g1". A whole collection is
    // therefore never allowed.
    if (path.keys.size() < envDepth + 2) return false;
    for (std::size_t i = 0; i < envDepth; ++i)
        if (path.keys[i] != env->keys[i]) return false;
    const std::string& collection = path.keys[envDepth];
    const std::string& id = path.keys[envDepth + 1];
    // Any record under "queue" is open to every player id, and a player's own "users" and
    // "analytics" records need no grant; everything else, "games/g1" for instance, must be in the
    // grants.
    if (collection == "queue") return true;
    if ((collection == "users" || collection == "analytics") && id == uid) return true;
    std::lock_guard lock(mutex_);
    auto it = players_.find(uid);
    return it != players_.end() && it->second.grants.count(collection + "/" + id) > 0;
}

}  // namespace platform
