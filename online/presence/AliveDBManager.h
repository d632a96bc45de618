#pragma once

// The presence nodes of a match in the online database.
//
//   AliveDBManager db(root, [] { return userId; });   // root: the environment's node
//   db.SendAlive(matchId);                            // "alives/{match}/alives/{user}" = true
//   db.SuscribeAliveGamePaused(matchId, [](const platform::DataSnapshot& s) { ... });
//
// "alives/{0}/time" holds the next heartbeat moment as the 64-bit date form of
// a UTC-kind date, so devices in different time zones compare the same instant.
// Writes carry no completion; a failed one is logged (the opponent then sees
// the flag missing and pauses).

#include <functional>
#include <string>

#include "framework/time/DateTime.h"
#include "platform/database/DatabaseReference.h"

class AliveDBManager {
  public:
    static inline const std::string ALIVES_GAME_PATH = "alives/{0}/alives";
    static inline const std::string USER_ALIVES_PATH = "alives/{0}/alives/{1}";
    static inline const std::string ALIVE_TIME_PATH = "alives/{0}/time";
    static constexpr int ALIVE_TIME = 5;  // seconds between heartbeats

    using Listener = platform::DatabaseClient::ValueListener;

    AliveDBManager(platform::DatabaseReference root, std::function<std::string()> userId);
    ~AliveDBManager();
    AliveDBManager(const AliveDBManager&) = delete;
    AliveDBManager& operator=(const AliveDBManager&) = delete;

    // The one the match scene's presence uses: the one set, else one made on
    // the online database wrapper's environment node for the profile's user
    // (null while the wrapper has no database).
    static AliveDBManager* i();
    static void SetCurrent(AliveDBManager* manager);

    void SuscribeAliveGamePaused(const std::string& matchID, Listener listener);
    void UnsuscribeAliveGamePaused();
    void SendAlive(const std::string& matchID);
    // The same write, with `sent` run once the server has taken it (never while it cannot
    // be reached; later when a queued write goes out). False when nothing could be written
    // (no client or no user).
    bool SendAlive(const std::string& matchID, std::function<void()> sent);
    void RemoveAlive(const std::string& matchID);
    // Writes the online time plus ALIVE_TIME seconds.
    void SetAliveTime(const std::string& matchID);
    void SetOnlineAliveTime(const std::string& matchID, DateTime utcNow);
    void SuscribeAliveTime(const std::string& matchID, Listener listener);
    void UnsuscribeAliveTime();

    // False while the database client cannot reach its server.
    bool Connected() const;
    const platform::DatabaseReference& Root() const { return root_; }

    // The true UTC instant of an online-time answer: the served GMT when the
    // online time was reached, else the device's UTC clock (the device record's
    // "GMT" is its local wall time).
    static DateTime UtcInstant(const DateTime& gmt, bool fromOnlineTime);
    // The stored moment as a UTC-kind date; the older local-kind form reads as
    // the same instant.
    static DateTime MomentFromStored(std::int64_t binary);

    static std::string Path(const std::string& pattern, const std::string& match,
                            const std::string& user = {});

  private:
    platform::DatabaseReference root_;
    std::function<std::string()> userId_;
    platform::DatabaseReference dbReference_;
    platform::DatabaseClient::ListenerId dbListener_ = 0;
    platform::DatabaseReference dbReferenceAliveTime_;
    platform::DatabaseClient::ListenerId timeListener_ = 0;
};
