#pragma once

// Puts the player into the online queue of their rank, waits for the matching
// service's assignment and falls back to the computer when none comes in time.
//
//   MatchmakingManager mm(client, hooks);
//   mm.Initialize();               // removes an assignment left from an earlier run
//   mm.AddPlayerToQueue();         // rank 1: the coach after "COACH_WAIT_TIME"
//   mm.RemovePlayerFromQueue([](bool left) { ... });
//
// The outcome is GEvent_OnMatchGameFound: a game id, the computer, or empty
// (the search was dropped). States: idle; waiting for the coach (rank 1,
// timer); queued (entry written, "users/{id}/currentGame" listened, timer);
// assigned (no listener, no timer, the user id kept until the next leave).
// Main thread only; the queue transaction's function takes its entry from
// the moment the search starts.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "player/user/VelmorUser.h"
#include "platform/database/DatabaseClient.h"

struct MatchmakingHooks {
    std::function<VelmorUser()> localUser;
    std::function<int()> currentRank;
    std::function<float()> botWaitTime;    // "BOT_WAIT_TIME"
    std::function<float()> coachWaitTime;  // "COACH_WAIT_TIME"
    // Runs fn after `seconds` on the main thread.
    std::function<void(float seconds, std::function<void()> fn)> after;
    // Runs before the player's entry goes into a queue (starts what pairs the queue's players).
    std::function<void()> beforeQueue;
};

class MatchmakingManager {
  public:
    static inline const std::string QUEUE_PATH = "queue/{0}";
    static inline const std::string CURRENT_GAME_PATH = "users/{0}/currentGame";
    static inline const std::string PLAYER_QUEUE_PATH = "queue/{0}/{1}";
    // How long the fallback waits for its removal before playing the computer
    // (offline, the removal stays queued).
    static constexpr float kRemovalWait = 3.f;

    MatchmakingManager(platform::DatabaseClient* client, MatchmakingHooks hooks,
                       std::string environment = "production/");
    ~MatchmakingManager();
    MatchmakingManager(const MatchmakingManager&) = delete;
    MatchmakingManager& operator=(const MatchmakingManager&) = delete;

    void Initialize();
    void AddPlayerToQueue();
    // done(true) when the player is no longer queued.
    void RemovePlayerFromQueue(std::function<void(bool)> done = nullptr);
    // The engine's pause callback.
    void OnApplicationPause(bool paused);

    // "uid", "username", "photoURL", "level", "exp", "boosterID", "avatarName", "countryCode".
    static platform::DbValue GetUserData(const VelmorUser& user);
    // Adds `entry` under `uid` unless the key is there; a node that is not a
    // map of entries is left alone (aborts).
    static platform::TransactionResult AddPlayerToQueueTransaction(platform::MutableData& data,
                                                                   const std::string& uid,
                                                                   const platform::DbValue& entry);

    const std::string& UserID() const { return userID_; }
    bool Listening() const { return listener_ != 0; }
    std::uint32_t TimerID() const { return timerID_; }

  private:
    void LeaveQueue(std::function<void(bool)> done);
    void StartTimer(float seconds);
    void StopGameFoundTimeOut() { timerID_ = 0; }
    void SuscribeGameFoundEvent();
    void UnsuscribeGameFoundEvent();
    void RemoveCurrentGame(const std::string& uid);
    void OnCurrentGame(std::uint64_t search, const platform::DataSnapshot& snap);
    void PlayAgainstBot();
    void SendMatchGameFoundEvent(const std::string& gameID, bool isAgainstBot);
    static std::string Fill(std::string tmpl, const std::string& a, const std::string& b = {});

    platform::DatabaseClient* client_;
    MatchmakingHooks hooks_;
    std::string env_;
    std::string userID_;
    int rank_ = 0;
    std::uint32_t timerID_ = 0;
    std::uint32_t nextTimer_ = 0;
    std::uint64_t search_ = 0;
    platform::DatabaseClient::ListenerId listener_ = 0;
    bool secondWait_ = false;
    bool leaving_ = false;  // cancelled: a pending first subscription is dropped
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
