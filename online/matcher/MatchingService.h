#pragma once

// The matching service: pairs queued players of the same rank and creates their
// game. The same logic runs in the `matcher` executable (against Redis) and in
// a thread beside the embedded database (MatcherThread), so one process can
// match two game instances.
//
// A pass over "queue/{rank}" is one transaction per rank: entries get their
// "queuedAt" stamp (ms) when first seen, entries older than the bot wait plus
// a margin are dropped, and the two oldest entries are claimed by removing
// them. A claim is atomic, so several matchers never take the same entry, and
// an entry its owner has removed is never taken. Then "games/{id}" is created
// and only after that each player's "users/{uid}/currentGame" is written.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/database/DatabaseBackend.h"

struct MatcherSettings {
    std::string environment = "production/";
    double TURN_MAX_TIME = 20;  // first turn time written in the game
    double BOT_WAIT_TIME = 12;  // how long a player waits before the computer
    double staleMargin = 10;    // seconds past BOT_WAIT_TIME before an entry is dropped
    std::chrono::milliseconds interval{200};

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

    MatchingService(std::shared_ptr<platform::IDatabaseBackend> db, MatcherSettings settings,
                    Clock clock = {});

    // One pass over every rank's queue; the games it created.
    std::vector<MatchedGame> RunOnce();
    // 32 hexadecimal digits from the system's cryptographic generator.
    static std::string NewGameId();

    std::function<void(const std::string&)> log;

  private:
    std::vector<MatchedGame> MatchRank(const std::string& rank);
    bool CreateGame(const std::string& rank, const platform::DbValue& a, const platform::DbValue& b,
                    MatchedGame* out);
    void PutBack(const std::string& rank, const std::vector<platform::DbValue>& entries);
    platform::DbPath Path(const std::string& relative) const;
    void Log(const std::string& text) const;

    std::shared_ptr<platform::IDatabaseBackend> db_;
    MatcherSettings settings_;
    Clock clock_;
};

// Runs a MatchingService pass every interval until destroyed.
class MatcherThread {
  public:
    MatcherThread(std::shared_ptr<platform::IDatabaseBackend> db, MatcherSettings settings,
                  std::function<void(const std::string&)> log = {});
    ~MatcherThread();
    std::size_t GamesCreated() const { return games_.load(); }

  private:
    MatchingService service_;
    std::chrono::milliseconds interval_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::atomic<std::size_t> games_{0};
    std::thread thread_;
};
