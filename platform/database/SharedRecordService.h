#pragma once

// The trusted writer of the records players share on a Redis server or
// cluster: the games ("games/<id>"), their presence records ("alives/<id>")
// and the queues ("queue/<rank>"). A player's login only reads and listens
// there (RedisAccessControl); its client's commits of those records come here
// as requests ("<prefix>svc:records:requests", RedisBackend::CommitText),
// each signed with an HMAC-SHA256 keyed with the digest of the player's
// password over the record, the version and text it writes and the request's
// one-time answer key. The writer checks the proof against the digests the
// access rules keep service-side, then the grant and the change:
//   - "games/<id>", "alives/<id>": the record is granted to the player; a
//     game's "id" and "players" (set by the matcher) never change;
//   - "queue/<rank>": any rank, and only the player's own entry (the child
//     named by its uid) changes; "~claims" and every other entry stay as
//     they are (claims are the matcher's, written with its own login).
// Then it commits with its own login through game_commit, with the history
// length and expiry of its own settings, and keeps the collection's
// membership. Requests that fail a check are refused and logged (never with
// a proof or a password).
//
//   auto writer = std::make_shared<SharedRecordService>(backend, access);
//   writer->Start();                        // serves on a thread of its own
//   ... writer->Stop();
//
// It runs in the `accounts` executable beside the account service.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/database/ServiceLoop.h"
#include "platform/database/RedisAccessControl.h"
#include "platform/database/RedisBackend.h"

namespace platform {

class SharedRecordService {
  public:
    // backend: a login that writes every "game:" key (the account
    // service's); access: the same database's access rules.
    SharedRecordService(std::shared_ptr<RedisBackend> backend,
                        std::shared_ptr<RedisAccessControl> access,
                        std::string environment = "production/");
    ~SharedRecordService();
    SharedRecordService(const SharedRecordService&) = delete;
    SharedRecordService& operator=(const SharedRecordService&) = delete;

    // One request, with the answer key its stream entry named.
    DbStatus Handle(const DbValue& request, const std::string& answerKey, DbValue* answer);
    // Answers the requests that wait or come within `wait`.
    DbStatus ServeOnce(std::chrono::milliseconds wait, std::size_t* handled = nullptr);
    // Serves on a thread of its own until Stop (or destruction).
    void Start();
    void Stop();
    std::size_t Answered() const { return answered_.load(); }

    // Whether the player `uid` may change a shared record of `collection`
    // from `before` to `after` (the grant checked apart).
    static DbStatus ChangeAllowed(const std::string& uid, const std::string& collection,
                                  const DbValue& before, const DbValue& after);

    // Where refusals are told; set before Start.
    std::function<void(const std::string&)> log;

  private:
    DbStatus Refuse(const std::string& uid, const std::string& record, const std::string& why);

    std::shared_ptr<RedisBackend> backend_;
    std::shared_ptr<RedisAccessControl> access_;
    std::string environment_;
    std::atomic<std::size_t> answered_{0};
    ServiceLoop loop_;  // last: stopped before the members it uses go
};

}  // namespace platform
