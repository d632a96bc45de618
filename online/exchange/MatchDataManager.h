#pragma once

// Carries the match record between the two devices of an online match and
// holds the current match for the rest of the app.
//
//   MatchDataManager m(client, hooks);   // client: the database client
//   m.Initialize();                      // hears GEvent_OnMatchGameFound
//   m.SendMatchData(game);               // the duel controller's write
//   const auto& current = m.CurrentMatch();
//
// An announced game is read once from "games/{id}" and checked (its id, the
// two players, "player"); then "games/{id}/data" is listened to, every value
// replacing the current match's state and firing GEvent_OnMatchDataUpdated.
// A game that cannot be read or is bad is dropped: after "BOT_WAIT_TIME" the
// assignment is removed and an empty announcement releases whoever waits.
// Writes of the state are merges into the stored node (MergeMatchData). Each
// callback names the match it belongs to and does nothing for another one.
// Everything runs on the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/GEvent.h"
#include "match3/records/GameData.h"
#include "platform/database/DatabaseClient.h"

struct MatchDataManagerHooks {
    std::function<VelmorUser()> localUser;
    std::function<int()> currentRank;
    std::function<VelmorUser()> coachBot;   // rank 1
    std::function<VelmorUser()> createBot;  // a generated opponent
    std::function<float()> turnMaxTime;     // "TURN_MAX_TIME", whole seconds
    std::function<float()> botWaitTime;     // "BOT_WAIT_TIME", seconds
    std::function<int(int, int)> randomRange;  // inclusive, the engine's generator
    std::function<std::int64_t()> localTicks;  // the device clock's local time
    // Runs fn after `seconds` on the main thread.
    std::function<void(float seconds, std::function<void()> fn)> after;
};

class MatchDataManager {
  public:
    static inline const std::string GAMES_PATH = "games/{0}";
    static inline const std::string GAMES_DATA_PATH = "games/{0}/data";
    static inline const std::string GAMES_DATA_TURN_TIME_PATH = "games/{0}/data/turnTime";

    MatchDataManager(platform::DatabaseClient* client, MatchDataManagerHooks hooks,
                     std::string environment = "production/");
    ~MatchDataManager();
    MatchDataManager(const MatchDataManager&) = delete;
    MatchDataManager& operator=(const MatchDataManager&) = delete;

    void Initialize();

    const std::optional<GameData>& CurrentMatch() const { return currentMatch_; }
    void SendMatchData(const GameData& match);
    // A write of the state as the writer holds its turn: its events merged as SendMatchData
    // merges them, "player" and "turnTime" the writer's even with no new event (a state
    // changed by its turn alone, as the developer turn test changes it).
    void SendMatchTurn(const GameData& match);
    void UpdateMatchTime(const GameData& match);
    // Regained focus: the turn-holder re-publishes its turn time.
    void OnApplicationFocus(bool focused);

    GameData CreateGameAgaintsBot();
    void CreateSinglePlayerMatchData();
    void SendMatchDataUpdatedEvent();

    // Reads "games/{id}" once; nullopt (and why) when it fails, is absent or bad.
    void GetMatchData(const std::string& gameID,
                      std::function<void(std::optional<GameData>, std::string why)> done);
    void SuscribeGameDataUpdate();
    void UnsuscribeGameDataUpdate();

    // Lower-case hexadecimal of the local clock in ticks.
    static std::string TicksId(std::int64_t ticks);
    static std::string Path(const std::string& tmpl, const std::string& id);

    std::size_t WritesSent() const { return writesSent_; }
    // A state written while the server could not be reached, sent again every
    // kResendSeconds until it is stored.
    bool HasUnsentState() const { return unsent_.has_value(); }
    static constexpr float kResendSeconds = 1.f;

  private:
    void OnMatchGameFound(const std::string& gameID, bool isAgainstBot);
    void OnMatchDataChanged(const std::string& gameID, const platform::DataSnapshot& snap);
    void OnGameFinished(const std::string& gameID);
    void DropBadGame(const std::string& gameID, const std::string& why);
    void StopListeningToFinish();
    std::string OwnId() const;

    platform::DatabaseClient* client_;
    MatchDataManagerHooks hooks_;
    std::string env_;
    std::optional<GameData> currentMatch_;
    platform::DatabaseClient::ListenerId dataListener_ = 0;
    std::string listenedGame_;
    GEventListenerToken foundToken_{};
    GEventListenerToken finishedToken_{};
    std::string finishedGame_;  // the match whose end is awaited
    std::string finishWritten_;  // the match whose end was written
    std::uint64_t announcement_ = 0;
    void Write(const GameData& match);
    void ScheduleResend();
    std::size_t writesSent_ = 0;
    std::uint64_t writeSerial_ = 0;
    std::optional<GameData> unsent_;
    std::uint64_t unsentSerial_ = 0;
    bool resendPending_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
