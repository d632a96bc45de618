#pragma once

// The heartbeat of one match on the match scene.
//
//   scene object->AddComponent<AliveManager>();   // waits for GEvent_OnGameInitialized
//
// Online: each device writes its flag at the agreed moment and watches the
// other's; a flag that stands alone for NO_CONNECTION_TIMEOUT seconds pauses
// the game (OPPONENT_DISCONNECTED), and so does a device that cannot reach the
// network (NO_INTERNET). Against the computer the network is checked every
// ALIVE_TIME seconds, and a focus loss of more than 60 s ends the match as a
// technical loss. Pauses and resumes go out as GEvent_OnGamePausedChanged.
//
// A link that breaks after the device's last write is only found out by its
// next one; so before a lone flag is put down to the opponent, the device
// sends its flag again, and a send that cannot reach the server makes the
// pause NO_INTERNET: the device never waits for an opponent (and a technical
// win) while it is its own link that is gone.

#include <cstdint>
#include <functional>
#include <string>

#include "engine/Object.h"
#include "framework/GEvent.h"
#include "framework/time/DateTime.h"
#include "match3/records/GameData.h"
#include "platform/database/DatabaseClient.h"

class AliveDBManager;

class AliveManager : public engine::ComponentT<AliveManager> {
  public:
    using ConnectionIssuesResult = MatchConnection::ConnectionIssuesResult;
    using NoConnectionType = MatchConnection::NoConnectionType;

    static constexpr int NO_CONNECTION_TIMEOUT = 3;
    static constexpr double FOCUS_LOSS_LIMIT_SECONDS = 60;

    // Where presence reads the world; the defaults are the game's services.
    struct Hooks {
        std::function<bool()> networkReachable;  // default: device network and database link
        std::function<bool()> singlePlayer;      // default: the duel controller's mode
        std::function<std::string()> userId;     // default: the profile's user
        std::function<AliveDBManager*()> database;  // default: AliveDBManager::i()
    };
    static void SetHooks(Hooks hooks);
    static void ResetHooks();

    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    void OnApplicationFocus(bool focused) override;
    void DumpState(nlohmann::json& out) const override;

    bool Watching() const { return watching_; }
    bool TimerPending() const { return timerID != 0; }
    // A lone flag's time is up and the own link is being tried before the pause.
    bool CheckingOwnLink() const { return linkCheck_; }
    const DateTime& AliveTime() const { return aliveTime; }

    // The steps below are run by events, ticks and database changes.
    void OnGameInitialized(const GameData& game);
    void OnTick();
    void OnAliveListener(const platform::DataSnapshot& snapshot);
    void OnAliveTimeListener(const platform::DataSnapshot& snapshot);
    void OnGameFinished();

  private:
    bool NetworkReachable() const;
    bool SinglePlayer() const;
    std::string UserId() const;
    AliveDBManager* Database() const;
    bool AgainstBot() const { return currentMatch.data.isAgainstBot; }
    void SendAlive(const DateTime& utcNow);
    void SetGamePaused();
    void CheckOwnLinkThenPause();
    void PauseForOwnLink();
    void StartTimeout(NoConnectionType type);
    void StopTimeout();
    void FireGamePausedChanged(bool gamePaused, NoConnectionType type);
    void Unsubscribe();

    GameData currentMatch;
    uint32_t timerID = 0;
    DateTime aliveTime = DateTime::MinValue();
    bool aliveTimeSent = false;
    DateTime focusLostTime;
    bool focusLost_ = false;
    bool watching_ = false;
    bool ended_ = false;
    bool networkLost_ = false;  // against the computer: the last check found no network
    bool ownLinkPaused_ = false;  // online: paused for this device's own link
    bool linkCheck_ = false;      // online: the flag sent again to try the own link
    std::uint64_t linkCheckId_ = 0;
    int tickId_ = 0;
    GEventListenerToken initToken_;
    GEventListenerToken finishToken_;
};
