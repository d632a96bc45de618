#pragma once

// The connection-lost overlay of the match screen.
//
//   overlay->Initialize();   // by the match screen's set-up; off in single player
//
// Hears GEvent_ShowConnectionIssues. While the duel stands paused it shows the
// reason and counts down the match's budget of BUDGET_SECONDS, shared by every
// pause of the match and never refilled; when it is spent the match ends with
// a technical result: a win when the opponent went quiet, a loss when this
// device lost its connection. A record from the opponent that says the match
// is finished ends it at once as a loss, once nothing of it is left to replay
// (its unplayed last move or surrender is played first).

#include <functional>
#include <optional>
#include <string>

#include "engine/Object.h"
#include "framework/GEvent.h"
#include "match3/duel/DuelRecords.h"

namespace engine {
class Label;
class Animator;
}  // namespace engine

class ConnectionIssues : public engine::ComponentT<ConnectionIssues> {
  public:
    static inline const std::string NO_INTERNET =
        "<size=75>CONNECTION LOST</size>\n<size=60>TRYING TO RECONNECT</size>";
    static inline const std::string OPPONENT_DISCONNECTED =
        "<size=75>CONNECTION LOST</size>\n<size=60>WAITING OPPONENT</size>";
    static inline const std::string TECHNICAL_LOST_WIN = "TECHNICAL {0} IN {1}s";
    static constexpr float BUDGET_SECONDS = 45;

    // Where the overlay reads the duel; the defaults ask the duel controller.
    struct Hooks {
        std::function<bool()> singlePlayer;
        std::function<bool()> recordFinished;   // the opponent's record says finished
        std::function<bool()> unplayedEvents;   // events of it are still to be replayed
    };
    static void SetHooks(Hooks hooks);
    static void ResetHooks();

    engine::GameObject* connectionIssues = nullptr;  // the overlay shown on a pause
    engine::Label* connectionIssuesInfoTop = nullptr;
    engine::Label* connectionIssuesInfoBot = nullptr;
    engine::Animator* animator = nullptr;  // states "Show" and "ConnectionGained"
    float timeLeft = 0;
    std::optional<GamePausedData> gamePausedData;

    void Initialize();
    void OnGamePauseListener(const GamePausedData& data);
    void OnGameFinishedListener();
    // One frame of the countdown.
    void Step(float deltaTime);

    void Update() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;

    bool Registered() const { return static_cast<bool>(pauseToken_); }
    const std::string& TopText() const { return topText_; }
    const std::string& BottomText() const { return bottomText_; }
    // "TECHNICAL_LOST_WIN" filled in: the unrounded float at a report, the
    // whole number (halves to even) per frame.
    static std::string ReportLine(bool opponentGone, float timeLeft);
    static std::string FrameLine(bool opponentGone, float timeLeft);

  private:
    bool SinglePlayer() const;
    bool RecordFinished() const;
    bool UnplayedEvents() const;
    void SetTop(const std::string& text);
    void SetBottom(const std::string& text);
    void PlayOut();

    GEventListenerToken pauseToken_;
    GEventListenerToken finishToken_;
    std::string topText_;
    std::string bottomText_;
    float hideIn_ = -1;  // seconds until the played-out overlay is hidden
    bool replayAsked_ = false;
};
