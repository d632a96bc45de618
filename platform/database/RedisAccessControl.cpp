/*
 * Keeps each player's Redis ACL user in step with two sets mirrored in Redis: password digests and
 * granted records. A change edits the mirror first; Apply then turns the whole mirrored state into
 * one ACL SETUSER command for the nodes and repeats it until a re-read shows the mirror unchanged.
 * mutex_ serialises changes and covers the cached connections, while saveMutex_ covers the dirty
 * and stop flags shared with the saver thread, which later runs ACL SAVE. Where both locks are
 * needed, mutex_ is taken first.
 */
#include "platform/database/RedisAccessControl.h"

#include "engine/Log.h"
#include "platform/database/RedisBackendInternal.h"
#include "platform/database/Secrets.h"


#include <algorithm>
#include <sstream>
#include "engine/ThreadName.h"

namespace platform {

namespace {


// The commands a player's login runs: the game's server functions, the
// commands they run, listening, and what a cluster client needs to route.
// Raw commands reach only the keys the rules name, where the seal catches
// what was not written by game_commit; the writing ones (HSET, HDEL, XADD,
// PEXPIRE, PERSIST) reach only the player's own records.
const char* const kPlayerCommands[] = {
    "-@all",   "+ping",          "+auth",         "+hello",       "+fcall",     "+fcall_ro",
    "+hget",   "+hmget",         "+hset",         "+hdel",        "+xadd",      "+xrange",
    "+xrevrange", "+pexpire",    "+persist",      "+smembers",    "+sadd",      "+ssubscribe",
    "+sunsubscribe", "+spublish", "+asking",      "+cluster|slots", "+cluster|shards",
};

}  // namespace

// Lets the header hold connections through a forward declaration. In nodes_, an empty conn means
// not yet opened or dropped, and the next SetUserEverywhere opens it again.
struct RedisAccessControl::Link {
    std::unique_ptr<RedisBackend::Conn> conn;
};

// The saver thread starts in the body, after every member is built, because SaverLoop uses the
// save mutex, the condition variable and the flags at once.
RedisAccessControl::RedisAccessControl(RedisSettings settings, std::string environment,
                                       std::chrono::milliseconds saveInterval)
    : settings_(std::move(settings)),
      environment_(std::move(environment)),
      saveInterval_(saveInterval) {
    // RecordKey joins environment_ and the record path directly, so "production" has to become
    // "production/" here. An empty environment stays empty.
    if (!environment_.empty() && environment_.back() != '/') environment_ += '/';
    saver_ = engine::StartNamedThread("db-acl-save", [this] { SaverLoop(); });
}

// Setting stop_ also cuts short the saver's interval wait. The join can take as long as one last
// save, because SaverLoop leaves only once dirty_ is false.
RedisAccessControl::~RedisAccessControl() {
    {
        std::lock_guard lock(saveMutex_);
        stop_ = true;
    }
    saveCv_.notify_all();
    if (saver_.joinable()) saver_.join();
}

// Ids become part of key names and ACL patterns, so 1 to 128 ASCII letters, digits, '-' and '_'
// are allowed. This also keeps out '/', ':' and braces, which would move the boundaries of the key
// around the id.
bool RedisAccessControl::ValidId(const std::string& id) {
    if (id.empty() || id.size() > 128) return false;
    for (char ch : id) {
        const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                        (ch >= '0' && ch <= '9') || ch == '-' || ch == '_';
        if (!ok) return false;  // nothing a key pattern reads as a wildcard
    }
    return true;
}

namespace {

// "<collection>/<id>", both plain ids.
bool ValidRecord(const std::string& record) {
    // Splits at the first slash; a second one lands in the id half and fails ValidId. "games/g7"
    // passes, while "games", "games/" and "games/a/b" do not.
    auto slash = record.find('/');
    return slash != std::string::npos &&
           RedisAccessControl::ValidId(record.substr(0, slash)) &&
           RedisAccessControl::ValidId(record.substr(slash + 1));
}

}  // namespace

// The braces are a cluster hash tag, so the record and its ":h" key fall in one slot. "users/u1"
// under "production/" gives the prefix followed by "{production/users/u1}".
std::string RedisAccessControl::RecordKey(const std::string& record) const {
    return settings_.keyPrefix + "{" + environment_ + record + "}";
}
// The uid is the hash tag here, so a player's digests and grants share a slot.
std::string RedisAccessControl::HashesKey(const std::string& uid) const {
    return settings_.keyPrefix + "svc:access:{" + uid + "}:hashes";
}
std::string RedisAccessControl::GrantsKey(const std::string& uid) const {
    return settings_.keyPrefix + "svc:access:{" + uid + "}:grants";
}
std::string RedisAccessControl::LoginsKey() const {
    return settings_.keyPrefix + "svc:access:logins";
}

// Builds a complete definition, not a difference. Redis applies the rules from left to right, so
// "reset" must stay in front: it wipes the user, and a digest or grant missing from the sets is
// gone afterwards.
std::vector<std::string> RedisAccessControl::PlayerRules(const std::string& uid,
                                                         const std::set<std::string>& hashes,
                                                         const std::set<std::string>& grants) const {
    const std::string& p = settings_.keyPrefix;
    std::vector<std::string> rules{"reset", "on"};
    // "#" takes a SHA-256 digest in hex, so the password itself is not needed to rebuild the user.
    for (const auto& h : hashes) rules.push_back("#" + h);
    rules.insert(rules.end(), std::begin(kPlayerCommands), std::end(kPlayerCommands));
    // "~" opens a key for reading and writing, and "&" opens the pub/sub channel of the same name.
    auto record = [&](const std::string& key) {
        rules.push_back("~" + key);
        rules.push_back("~" + key + ":h");
        rules.push_back("&" + key);
    };
    // Read and listen only: the shared records' writes go to their writer.
    auto shared = [&](const std::string& key) {
        // "%R~" is a read-only key pattern: HSET on such a key is refused although "+hset" is in
        // the command list.
        rules.push_back("%R~" + key);
        rules.push_back("%R~" + key + ":h");
        rules.push_back("&" + key);
    };
    // Exact keys: nothing after the id matches another player's records.
    record(RecordKey("users/" + uid));
    record(RecordKey("analytics/" + uid));
    shared(RecordKey("queue/*"));
    for (const auto& g : grants) shared(RecordKey(g));
    // Collection sets: additions only (a listed id opens nothing by itself).
    rules.push_back("(~" + p + "m:* -@all +sadd)");
    // The analytics stream, through the server function that appends to it.
    rules.push_back("(~" + p + "analytics:stream -@all +fcall +xadd)");
    // The account service's requests, and the one-time key its answer comes in.
    rules.push_back("(~" + p + "svc:accounts:requests -@all +xadd)");
    // A rule in parentheses is an ACL selector, a permission set of its own: a command must pass
    // the root rules or one whole selector. BLPOP and LPOP therefore work on these answer keys
    // without spreading to the player's records.
    rules.push_back("(~" + p + "svc:accounts:answer:* -@all +blpop +lpop)");
    rules.push_back("(~" + p + "svc:" + settings_.recordService + ":requests -@all +xadd)");
    rules.push_back("(~" + p + "svc:" + settings_.recordService + ":answer:* -@all +blpop +lpop)");
    return rules;
}

// Runs one command on the mirror connection, which is opened on first use and kept. The connection
// is shared, so mutex_ must be held.
DbStatus RedisAccessControl::Mirror(std::vector<std::string> command, std::string* reply,
                                    std::vector<std::string>* members) {
    // The second pass is for a kept connection that has gone stale; a failed connect returns at
    // once. A command whose reply was lost can run twice, and a repeated SADD or SREM leaves the
    // same set.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!mirror_) {
            mirror_ = std::make_unique<Link>();
            DbStatus st = redis_internal::Connect(settings_, &mirror_->conn);
            if (!st.ok()) {
                mirror_.reset();
                return st;
            }
        }
        Reply r = mirror_->conn->Command(command);
        DbStatus st = ReplyStatus(r, *mirror_->conn);
        // Unavailable also covers replies such as LOADING and CLUSTERDOWN, so those cost a
        // reconnect too.
        if (st.code == DbErrorCode::Unavailable) {
            mirror_.reset();
            continue;
        }
        if (!st.ok()) return st;
        // Integer replies arrive as decimal text, which is why callers compare counts with "0".
        if (reply) *reply = ReplyString(r.get());
        if (members) {
            members->clear();
            // The type test comes first in the condition, so a reply that is not an array gives an
            // empty list.
            for (std::size_t i = 0; r->type == REDIS_REPLY_ARRAY && i < r->elements; ++i)
                members->push_back(ReplyString(r->element[i]));
        }
        return st;
    }
    return DbStatus::Error(DbErrorCode::Unavailable, "redis unreachable at " + settings_.Describe());
}

// A failed read leaves *out empty as well, so the status must be checked before an empty set is
// taken to mean there is nothing.
DbStatus RedisAccessControl::Members(const std::string& key, std::set<std::string>* out) {
    std::vector<std::string> list;
    DbStatus st = Mirror({"SMEMBERS", key}, nullptr, &list);
    out->clear();
    out->insert(list.begin(), list.end());
    return st;
}

// For a cluster the node list comes from the cluster itself, so replicas and nodes absent from the
// settings are included. An empty result means the query failed or named no usable address.
std::vector<std::pair<std::string, int>> RedisAccessControl::Nodes() {
    std::vector<std::pair<std::string, int>> nodes;
    if (settings_.clusterNodes.empty()) {
        nodes.emplace_back(settings_.host, settings_.port);
        return nodes;
    }
    std::string text;
    if (!Mirror({"CLUSTER", "NODES"}, &text).ok()) return nodes;
    // "<id> <ip:port@bus[,hostname]> <flags> ...": every node that has an address.
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string id, addr, flags;
        if (!(fields >> id >> addr >> flags)) continue;
        // A node flagged as failed is kept in the list, so SetUserEverywhere counts it as missed
        // if it cannot be reached.
        if (flags.find("noaddr") != std::string::npos || flags.find("handshake") != std::string::npos)
            continue;
        // Cuts the bus port and host name: "h1:7000@17000,name" becomes "h1:7000". The split below
        // uses the last colon, so an IPv6 address keeps its own.
        addr = addr.substr(0, addr.find('@'));
        auto colon = addr.rfind(':');
        if (colon == std::string::npos) continue;
        std::string host = addr.substr(0, colon);
        int port = std::atoi(addr.c_str() + colon + 1);
        if (host.empty() || port <= 0) continue;
        nodes.emplace_back(host, port);
    }
    return nodes;
}

// ACL users are local to each node, so the command is sent to every one. With three nodes, two
// accepting and one down gives Ok and a warning; a refusal by any reached node is returned even if
// others accepted. Needs mutex_ held.
DbStatus RedisAccessControl::SetUserEverywhere(const std::string& uid,
                                               const std::vector<std::string>& rules) {
    std::vector<std::string> command{"ACL", "SETUSER", PlayerUser(uid)};
    command.insert(command.end(), rules.begin(), rules.end());
    const auto nodes = Nodes();
    if (nodes.empty())
        return DbStatus::Error(DbErrorCode::Unavailable, "redis unreachable at " + settings_.Describe());
    std::size_t reached = 0;
    DbStatus refused;
    for (const auto& node : nodes) {
        auto it = std::find_if(nodes_.begin(), nodes_.end(), [&](auto& n) { return n.first == node; });
        if (it == nodes_.end()) {
            nodes_.emplace_back(node, std::make_unique<Link>());
            // emplace_back may move the vector's storage, so the iterator is taken afresh.
            it = std::prev(nodes_.end());
        }
        for (int attempt = 0; attempt < 2; ++attempt) {
            Link& link = *it->second;
            if (!link.conn && !redis_internal::ConnectNode(settings_, node.first, node.second,
                                                          &link.conn).ok()) {
                // A failed connect ends this node's turn; the second attempt is for a link that
                // was open but had gone stale.
                link.conn.reset();
                break;
            }
            Reply r = link.conn->Command(command);
            DbStatus st = ReplyStatus(r, *link.conn);
            if (st.code == DbErrorCode::Unavailable) {
                link.conn.reset();
                continue;
            }
            if (st.ok()) ++reached;
            else refused = st;
            break;
        }
    }
    if (!refused.ok()) return refused;
    if (reached == 0)
        return DbStatus::Error(DbErrorCode::Unavailable, "redis unreachable at " + settings_.Describe());
    // A node that is down now gets the change from the next Reconcile.
    if (reached < nodes.size())
        engine::LogWarning("Database access: " + std::to_string(nodes.size() - reached) +
                           " node(s) missed a login change; the next reconcile brings them in line");
    MarkDirty();
    return DbStatus::Ok();
}

DbStatus RedisAccessControl::Apply(const std::string& uid) {
    std::set<std::string> hashes, grants;
    DbStatus st = Members(HashesKey(uid), &hashes);
    if (st.ok()) st = Members(GrantsKey(uid), &grants);
    // If another service adds a grant during the write, the re-read differs and becomes the input
    // of the next round. The limit of 20 rounds keeps constant changes from holding mutex_
    // forever.
    for (int round = 0; st.ok() && round < 20; ++round) {
        // Stops before any node is written, so no user is defined without a password.
        if (hashes.empty()) return DbStatus::Error(DbErrorCode::Invalid, "no login for " + uid);
        st = SetUserEverywhere(uid, PlayerRules(uid, hashes, grants));
        if (!st.ok()) return st;
        // Another service may have changed the mirror meanwhile: the
        // definition on the nodes is the mirror's when a re-read shows no
        // change after it was written.
        std::set<std::string> h2, g2;
        st = Members(HashesKey(uid), &h2);
        if (st.ok()) st = Members(GrantsKey(uid), &g2);
        if (st.ok() && h2 == hashes && g2 == grants) return st;
        hashes = std::move(h2);
        grants = std::move(g2);
    }
    return st.ok() ? DbStatus::Error(DbErrorCode::Conflict, "access rules of " + uid + " kept changing")
                   : st;
}

// The digest must reach the mirror before Apply, which builds the user from there. It joins the
// digests already present, so earlier passwords keep working. *login is filled in only once
// everything has succeeded.
DbStatus RedisAccessControl::CreatePlayerLogin(const std::string& uid, DbLogin* login) {
    if (!ValidId(uid)) return DbStatus::Error(DbErrorCode::Invalid, "not a player id");
    std::string password;
    if (!RandomHex(48, &password)) return DbStatus::Error(DbErrorCode::Internal, "no random password");
    std::lock_guard lock(mutex_);
    DbStatus st = Mirror({"SADD", HashesKey(uid), Sha256Hex(password)});
    if (st.ok()) st = Mirror({"SADD", LoginsKey(), uid});
    if (st.ok()) st = Apply(uid);
    if (!st.ok()) return st;
    login->user = PlayerUser(uid);
    login->password = password;
    return st;
}

// Asks the mirror, not the nodes. False can also mean that the mirror did not answer.
bool RedisAccessControl::HasPlayerLogin(const std::string& uid) {
    if (!ValidId(uid)) return false;
    std::lock_guard lock(mutex_);
    std::string n;
    return Mirror({"SCARD", HashesKey(uid)}, &n).ok() && n != "0" && !n.empty();
}

// All records are checked before the mirror is touched, so one bad name rejects the whole list.
// With an empty list the call still reports whether the player has a login.
DbStatus RedisAccessControl::Grant(const std::string& uid, const std::vector<std::string>& records) {
    if (!ValidId(uid)) return DbStatus::Error(DbErrorCode::Invalid, "not a player id");
    for (const auto& r : records)
        if (!ValidRecord(r)) return DbStatus::Error(DbErrorCode::Invalid, "not a record: " + r);
    std::lock_guard lock(mutex_);
    std::string n;
    DbStatus st = Mirror({"SCARD", HashesKey(uid)}, &n);
    if (!st.ok()) return st;
    if (n == "0") return DbStatus::Error(DbErrorCode::Invalid, "no login for " + uid);
    if (records.empty()) return st;
    std::vector<std::string> add{"SADD", GrantsKey(uid)};
    add.insert(add.end(), records.begin(), records.end());
    st = Mirror(add);
    return st.ok() ? Apply(uid) : st;
}

// The names are only SREM arguments, not parts of a key or pattern, so ValidRecord is not applied.
// The "reset" in the rewritten definition is what takes the old patterns from the user.
DbStatus RedisAccessControl::Revoke(const std::string& uid, const std::vector<std::string>& records) {
    if (!ValidId(uid)) return DbStatus::Error(DbErrorCode::Invalid, "not a player id");
    if (records.empty()) return DbStatus::Ok();
    std::lock_guard lock(mutex_);
    std::vector<std::string> remove{"SREM", GrantsKey(uid)};
    remove.insert(remove.end(), records.begin(), records.end());
    std::string removed;
    DbStatus st = Mirror(remove, &removed);
    if (!st.ok() || removed == "0") return st;
    return Apply(uid);
}

// An empty list stands for no grants, an invalid uid or a failed read alike.
std::vector<std::string> RedisAccessControl::Grants(const std::string& uid) {
    std::set<std::string> grants;
    if (!ValidId(uid)) return {};
    std::lock_guard lock(mutex_);
    if (!Members(GrantsKey(uid), &grants).ok()) return {};
    return {grants.begin(), grants.end()};
}

bool RedisAccessControl::ProvenBy(const std::string& uid, const std::string& text,
                                  const std::string& proof) {
    if (!ValidId(uid) || proof.empty()) return false;
    std::set<std::string> hashes;
    {
        std::lock_guard lock(mutex_);
        if (!Members(HashesKey(uid), &hashes).ok()) return false;
    }
    bool proven = false;
    // SameSecret stands left of ||, so every digest is still compared after a match; swapping the
    // operands would stop at the first one.
    for (const auto& h : hashes) proven = SameSecret(HmacSha256Hex(h, text), proof) || proven;
    return proven;
}

bool RedisAccessControl::RecordExists(const std::string& record) {
    std::string n;
    // Unknown (an error) counts as existing: nothing is revoked on a guess.
    if (!Mirror({"EXISTS", RecordKey(record)}, &n).ok()) return true;
    return n != "0";
}

// Holds mutex_ for the whole walk, so other changes in this process wait. A failed Apply does not
// end the walk: the last such error is returned, and *logins counts the players that succeeded.
DbStatus RedisAccessControl::Reconcile(std::size_t* logins) {
    std::lock_guard lock(mutex_);
    std::set<std::string> uids;
    DbStatus st = Members(LoginsKey(), &uids);
    if (!st.ok()) return st;
    std::size_t done = 0;
    for (const auto& uid : uids) {
        if (!ValidId(uid)) continue;
        // A game that expired takes its grants (and its presence record's) along.
        std::set<std::string> grants;
        if (!Members(GrantsKey(uid), &grants).ok()) continue;
        std::vector<std::string> gone{"SREM", GrantsKey(uid)};
        for (const auto& g : grants) {
            if (g.rfind("games/", 0) != 0 || RecordExists(g)) continue;
            gone.push_back(g);
            // substr(6) drops "games/", so a missing "games/g7" also removes "alives/g7". SREM
            // ignores names that are not in the set.
            gone.push_back("alives/" + g.substr(6));
        }
        // The command and its key are two entries, so a larger size means there is something to
        // remove. Apply below re-reads the mirror and so sees the removal.
        if (gone.size() > 2 && !Mirror(gone).ok()) continue;
        DbStatus one = Apply(uid);
        if (one.ok()) ++done;
        else st = one;
    }
    if (logins) *logins = done;
    return st;
}

void RedisAccessControl::MarkDirty() {
    {
        std::lock_guard lock(saveMutex_);
        dirty_ = true;
    }
    saveCv_.notify_all();
}

// Changes call MarkDirty with mutex_ held, so none can slip in between clearing dirty_ and saving.
// Every node is tried, and the last failure is returned.
DbStatus RedisAccessControl::SaveNow() {
    std::lock_guard lock(mutex_);
    {
        std::lock_guard s(saveMutex_);
        dirty_ = false;
    }
    const auto nodes = Nodes();
    DbStatus result;
    for (const auto& node : nodes) {
        std::unique_ptr<RedisBackend::Conn> conn;
        DbStatus st = redis_internal::ConnectNode(settings_, node.first, node.second, &conn);
        if (st.ok()) {
            Reply r = conn->Command({"ACL", "SAVE"});
            st = ReplyStatus(r, *conn);
        }
        if (!st.ok()) {
            engine::LogWarning("Database access: ACL SAVE failed on " + node.first + ":" +
                               std::to_string(node.second) + ": " + st.message);
            result = st;
        }
    }
    return result;
}

void RedisAccessControl::SaverLoop() {
    std::unique_lock lock(saveMutex_);
    while (true) {
        saveCv_.wait(lock, [this] { return dirty_ || stop_; });
        // Tests dirty_ and not stop_, so a change still pending at shutdown is saved before the
        // thread ends. With a 500 ms interval, ten changes in quick succession lead to one save.
        if (!dirty_) break;
        // Changes made within one interval share one save.
        saveCv_.wait_for(lock, saveInterval_, [this] { return stop_; });
        // SaveNow takes mutex_ and then saveMutex_. Keeping the lock here would deadlock, both
        // with SaveNow itself and with a change that calls MarkDirty.
        lock.unlock();
        SaveNow();
        lock.lock();
    }
}

}  // namespace platform
