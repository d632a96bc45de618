#pragma once

// The per-player access rules on a Redis server or cluster, as ACL users:
// "p:<uid>" reaches its own records ("users/<uid>", "analytics/<uid>", each
// with its history and notice channel), the collection sets (SADD only), the
// analytics stream and the request streams of the account service and of the
// shared records' writer, and reads and listens to the shared queue records
// and the records granted to it (a game and its presence record). Redis
// checks every command a server function runs against the caller's rules, so
// a player's raw commands and its game_commit calls write only its own
// records: the shared ones are written by SharedRecordService.
//
//   RedisAccessControl access(settings);       // a login with +acl ("accounts", "matcher")
//   access.Reconcile();                         // at start: every node in line with the mirror
//   DbLogin login;
//   access.CreatePlayerLogin(uid, &login);      // login.user "p:<uid>", a fresh password
//   access.Grant(uid, {"games/" + id, "alives/" + id});
//
// Every change goes to every node of a cluster, replicas too (a replica
// promoted in a failover has the same users), and the nodes save their ACL
// files in batches (SaveNow, or at most one save per saveInterval). The
// logins (password hashes only) and the grants are mirrored in service-only
// keys ("<prefix>svc:access:..."), which no player login reaches: Reconcile
// writes them to every node again (a node that missed a change, a restarted
// server whose ACL file is older) and revokes the grants of games that are
// gone. Passwords are never logged and never stored: Redis and the mirror get
// their SHA-256.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/database/AccessControl.h"
#include "platform/database/RedisBackend.h"

namespace platform {

class RedisAccessControl : public IAccessControl {
  public:
    // settings: the server or cluster and a login allowed ACL changes;
    // environment: what record paths are relative to.
    explicit RedisAccessControl(RedisSettings settings, std::string environment = "production/",
                                std::chrono::milliseconds saveInterval = std::chrono::milliseconds(500));
    ~RedisAccessControl() override;  // saves what is pending

    DbStatus CreatePlayerLogin(const std::string& uid, DbLogin* login) override;
    bool HasPlayerLogin(const std::string& uid) override;
    DbStatus Grant(const std::string& uid, const std::vector<std::string>& records) override;
    DbStatus Revoke(const std::string& uid, const std::vector<std::string>& records) override;
    std::vector<std::string> Grants(const std::string& uid) override;
    // Whether `proof` is the HMAC-SHA256 of `text` keyed with the digest of
    // one of the player's passwords (a request the player's client signed).
    bool ProvenBy(const std::string& uid, const std::string& text, const std::string& proof);

    // Writes every mirrored login to every node (missing users made, rules
    // replaced) and revokes grants of records that no longer exist. The
    // number of logins put in line goes to *logins.
    DbStatus Reconcile(std::size_t* logins = nullptr);
    // ACL SAVE on every node now.
    DbStatus SaveNow();
    // The nodes changes go to (every node of a cluster, replicas too).
    std::vector<std::pair<std::string, int>> Nodes();

    static std::string PlayerUser(const std::string& uid) { return "p:" + uid; }
    // Whether a uid (or a granted record's id) is safe to put in a key pattern.
    static bool ValidId(const std::string& id);
    // The ACL SETUSER arguments after the user name: its whole definition.
    std::vector<std::string> PlayerRules(const std::string& uid, const std::set<std::string>& hashes,
                                         const std::set<std::string>& grants) const;

  private:
    struct Link;
    DbStatus Mirror(std::vector<std::string> command, std::string* reply = nullptr,
                    std::vector<std::string>* members = nullptr);
    DbStatus Members(const std::string& key, std::set<std::string>* out);
    // Writes the player's whole definition (from the mirror) to every node,
    // again until the mirror holds what was written.
    DbStatus Apply(const std::string& uid);
    DbStatus SetUserEverywhere(const std::string& uid, const std::vector<std::string>& rules);
    bool RecordExists(const std::string& record);
    std::string RecordKey(const std::string& record) const;
    std::string HashesKey(const std::string& uid) const;
    std::string GrantsKey(const std::string& uid) const;
    std::string LoginsKey() const;
    void MarkDirty();
    void SaverLoop();

    RedisSettings settings_;
    std::string environment_;
    std::chrono::milliseconds saveInterval_;

    std::mutex mutex_;  // one change at a time per process; guards the links
    std::unique_ptr<Link> mirror_;
    std::vector<std::pair<std::pair<std::string, int>, std::unique_ptr<Link>>> nodes_;

    std::mutex saveMutex_;
    std::condition_variable saveCv_;
    bool dirty_ = false;
    bool stop_ = false;
    std::thread saver_;
};

}  // namespace platform
