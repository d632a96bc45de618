#pragma once
// The online turn test of a development build (scene "TurnTest"): two devices take turns over a
// real match record with a 30-second turn timer and a die instead of a board. The scene looks
// for an opponent first; once the match is found the controller starts on it. Each tick of the
// time service takes a second off the turn; when the local player's time is up the turn passes
// to the other player (30 s again) and the record is written. The die (only on the local turn)
// shows a roll and writes the record as it is: it neither ends the turn nor changes the record.
// While it is the opponent's turn, a pause of the match (presence) holds the timer.
//
//   TestGameController::Hooks().send = [](const GameData& g) { ... };   // tests
//   controller object->SetActive(true);   // starts on the facade's current match
//
// After the match's end the game goes home 3 seconds later.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/gfx/Color.h"
#include "engine/gfx/Graphic.h"
#include "framework/GEvent.h"
#include "match3/records/GameData.h"

class TButton;

class TestGameController : public engine::ComponentT<TestGameController> {
  public:
    // What the controller reaches; the defaults are the game's services.
    struct Services {
        std::function<std::optional<GameData>()> currentMatch;   // the multiplayer facade's
        std::function<void(const GameData&)> send;               // the facade's record write
        std::function<std::string()> localUserId;                // the profile's user
        std::function<void()> backToMenu;                        // the game flow's way home
    };
    static Services& Hooks();
    static void ResetHooks();

    static constexpr float kTurnSeconds = 30;
    static constexpr float kHomeDelay = 3;

    GameData currentMatch;
    engine::Weak<engine::Label> timerText, roundText;
    engine::Weak<TButton> button;
    engine::Color activeColor{0.3f, 0.8f, 0.35f, 1}, disableColor{0.45f, 0.45f, 0.5f, 1};
    engine::Weak<engine::GameObject> gameFinishedText;
    engine::Weak<engine::Label> userNameText, opponentNameText;
    engine::Weak<engine::Label> resultText;
    bool gamePaused = false;

    // The roll button: a die from 1 to 6 shown, then the record written.
    void SimulatePlayer1();
    void SendDataToDB();
    // With no turns left the turn passes to the other player with a full turn time.
    bool CheckChangePlayer(int turns);
    void EndTurnTimeFinished();
    void CheckEndGame();
    // Holds (true) or restarts (false) the turn timer.
    void PauseGame(bool pause);
    static int CalculateResult();

    bool LocalTurn() const;
    bool TimerRunning() const { return tickId_ != 0; }
    int Sends() const { return sends_; }
    const std::vector<int>& ShownTimes() const { return shown_; }
    std::optional<int> LastRoll() const { return lastRoll_; }

    void Start() override;
    void OnDestroy() override;
    void OnApplicationQuit() override;
    void DumpState(nlohmann::json& out) const override;

    // One tick of the time service (also what the subscription runs).
    void OnTimerUpdate();

  private:
    void PrepareTurn();
    void Subscribe();
    void Unsubscribe();
    void StopListening();
    void OnGameFinished();
    void ShowTurn();

    int tickId_ = 0;
    GEventListenerToken pausedToken_{}, updatedToken_{}, finishedToken_{};
    bool listening_ = false;
    int sends_ = 0;
    std::vector<int> shown_;
    std::optional<int> lastRoll_;
    bool finished_ = false;
};

// Registers the scene "TurnTest" (call only in a development build).
void RegisterTurnTestScene();
inline constexpr const char* TURN_TEST_SCENE = "TurnTest";
