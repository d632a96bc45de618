#pragma once

// The matching service: pairs queued players of the same rank and creates their
// game. The same logic runs in the `matcher` executable (against Redis) and in
// a thread beside the embedded database (MatcherThread), so one process can
// match two game instances.
//
// A pass over "queue/{rank}" claims one pair per transaction: entries get
// their "queuedAt" stamp (ms) when first seen, entries older than the bot wait
// plus a margin are dropped, and the two oldest entries that may play are moved
// into a claim under the queue's "~claims" child with the new game's id. A claim
// is atomic, so several matchers never take the same entry, and an entry its
// owner has removed is never taken. Then "games/{id}" is created, each player's
// "users/{uid}/currentGame" is written, and only then is the claim removed.
// Every step can be run again, so a matcher that starts finishes every claim a
// stopped one left open: no player leaves the queue without a whole game.
// With per-player logins (an access control given), both players are granted
// "games/{id}" and "alives/{id}" after the game exists and before either
// "currentGame" is written; a claim rolled back revokes them, so a grant
// never outlives the claim without a game.
// A player who already has an assignment waiting ("currentGame" is set), or
// whose newer entry is in another rank's queue, is not paired.
// Every claim carries a seal: an HMAC-SHA256, under a secret only the matchers
// hold, of its rank, game id, first player and both entries. Queue records are
// written by clients too, so a claim is finished only when its id has the form
// NewGameId makes, both entries are in the form the claim write leaves them
// (CheckedEntry's keys and the matcher's stamp) and the seal matches; any other
// claim is logged, dropped and creates nothing. A sealed claim whose game has
// already finished (an old claim written back) assigns nobody.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/database/AccessControl.h"
#include "platform/database/DatabaseBackend.h"

struct MatcherSettings {
    std::string environment = "production/";
    double TURN_MAX_TIME = 20;  // first turn time written in the game
    double BOT_WAIT_TIME = 12;  // how long a player waits before the computer
    double staleMargin = 10;    // seconds past BOT_WAIT_TIME before an entry is dropped
    std::chrono::milliseconds interval{200};
    // The secret claims are sealed under; every matcher of one database holds the
    // same one, so a matcher that starts can finish the claims another left open.
    // Empty: one made at random for this process (a database that lives in the
    // process, whose claims no other process finishes).
    std::string claimSecret;

    // The secret kept in `file` (64 hexadecimal digits); a fresh random one is
    // written there (mode 0600) when the file is missing or empty.
    bool LoadClaimSecret(const std::string& file, std::string* error);

    // TURN_MAX_TIME ("INGAME_DATA") and BOT_WAIT_TIME ("GAME_PLAY") from the
    // remote-settings defaults file; unknown or missing values stay as they are.
    bool LoadRemoteDefaults(const std::string& file, std::string* error);
};

struct MatchedGame {
    std::string gameId;
    std::string rank;
    std::string firstPlayer;
    std::string secondPlayer;
};

class MatchingService {
  public:
    using Clock = std::function<std::int64_t()>;  // ms since the epoch

    // access: where the players' grants go (null: a database without logins).
    MatchingService(std::shared_ptr<platform::IDatabaseBackend> db, MatcherSettings settings,
                    Clock clock = {}, platform::IAccessControl* access = nullptr);

    // One pass over every rank's queue; the games it created. The first pass
    // finishes the claims found open.
    std::vector<MatchedGame> RunOnce();
    // Finishes every open claim; the games it created doing so.
    std::vector<MatchedGame> FinishOpenClaims();
    // 32 hexadecimal digits from the system's cryptographic generator.
    static std::string NewGameId();
    // The queue entry under `key` reduced to the app's eight keys ("uid" equal to
    // the key; texts "uid", "username", "photoURL", "boosterID", "avatarName",
    // "countryCode"; 32-bit integers "level", "exp") and the matcher's stamp;
    // nullopt when one is missing or of another type. A "photoURL" that is not
    // an http(s) address without spaces or control characters becomes "".
    static std::optional<platform::DbValue> CheckedEntry(const platform::DbValue& entry,
                                                         const std::string& key);

    std::function<void(const std::string&)> log;
    // Called before every write of a pass (tests stop the process here).
    std::function<void()> beforeWrite;

    static constexpr const char* CLAIMS = "~claims";
    // The seal of a claim of game `id` in queue `rank` (64 hexadecimal digits).
    static std::string ClaimSeal(const std::string& secret, const std::string& rank,
                                 const std::string& id, const platform::DbValue& a,
                                 const platform::DbValue& b, const std::string& first);
    // The claim as this matcher writes it (entries as CheckedEntry leaves them).
    platform::DbValue SealedClaim(const std::string& rank, const std::string& id,
                                  const platform::DbValue& a, const platform::DbValue& b,
                                  const std::string& first) const;

  private:
    std::vector<MatchedGame> MatchRank(const std::string& rank,
                                       const std::set<std::string>& elsewhere);
    // Why the claim of game `id` in queue `rank` is not one a matcher wrote
    // (empty: it is).
    std::string ForgedClaim(const std::string& rank, const std::string& id,
                            const platform::DbValue& claim) const;
    // Removes one claim from the queue (its entries are not put back).
    platform::DbStatus DropClaim(const std::string& rank, const std::string& id);
    // Creates the claimed game (unless it exists: `created` tells) and its
    // assignments, then drops the claim. A claim that is not a matcher's is
    // refused, logged and dropped (false, nothing created).
    bool FinishClaim(const std::string& rank, const std::string& id, const platform::DbValue& claim,
                     MatchedGame* out, bool* created);
    // Whether the player has an assignment waiting.
    bool HasAssignment(const std::string& uid, bool* known);
    platform::DbStatus Write(const platform::DbPath& path,
                             const platform::IDatabaseBackend::TxFunction& fn);
    platform::DbPath Path(const std::string& relative) const;
    void Log(const std::string& text) const;
    // Both players reach the game and its presence record; false when a
    // grant could not be written (the claim stays open for the next pass).
    bool GrantGame(const std::string& id, const std::vector<std::string>& uids);
    void RevokeGame(const std::string& id, const std::vector<std::string>& uids);

    std::shared_ptr<platform::IDatabaseBackend> db_;
    platform::IAccessControl* access_ = nullptr;
    MatcherSettings settings_;
    Clock clock_;
    bool recovered_ = false;
    std::string secret_;  // claims are sealed under it
};

// Runs a MatchingService pass every interval until destroyed.
class MatcherThread {
  public:
    MatcherThread(std::shared_ptr<platform::IDatabaseBackend> db, MatcherSettings settings,
                  std::function<void(const std::string&)> log = {},
                  std::shared_ptr<platform::IAccessControl> access = nullptr);
    ~MatcherThread();
    std::size_t GamesCreated() const { return games_.load(); }

  private:
    std::shared_ptr<platform::IAccessControl> access_;
    MatchingService service_;
    std::chrono::milliseconds interval_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::atomic<std::size_t> games_{0};
    std::thread thread_;
};
