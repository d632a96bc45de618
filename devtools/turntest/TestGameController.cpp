/*
 * Runs a two-player turn loop over a shared match record: it counts the turn down, passes the turn
 * and writes the record. Start takes the current match and subscribes to the game events; each
 * match update replaces the record and goes through PrepareTurn, which restarts the countdown and
 * refreshes the button and labels. OnTimerUpdate takes a second off per tick and, on the local
 * player's turn, ends it by changing the player and sending. The services are reached through
 * Hooks, which tests can replace. The end of the match stops the listening and starts the way
 * home.
 */
#include "devtools/turntest/TestGameController.h"

#include <cmath>

#include "engine/Log.h"
#include "framework/FrameworkRandom.h"
#include "framework/time/TimeSystem.h"
#include "gameflow/flow/GameFlow.h"
#include "match3/records/OnlineEvents.h"
#include "online/multiplayer/VelmorMultiplayer.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "ui/widgets/TButton.h"

namespace {

// Each default looks up its service when called, not when the hooks are built, so a module created
// later is still found.
TestGameController::Services Defaults() {
    TestGameController::Services s;
    s.currentMatch = [] { return VelmorMultiplayer::CurrentMatch(); };
    s.send = [](const GameData& game) {
        // The record changes by its turn alone (no events): the write that takes the turn's
        // player and time as they stand, not the duel's merge that keeps the stored ones.
        if (VelmorMultiplayer* m = VelmorMultiplayer::i())
            m->SendMatchTurnToDB(game);
        else
            engine::LogError("TestGame: no multiplayer module; the record stays here");
    };
    s.localUserId = []() -> std::string {
        Profile* p = ProfileServices::Get().Profile_();
        // No profile or no user gives an empty ID, which LocalTurn takes as "not my turn".
        return p && p->User ? p->User->UserId() : std::string();
    };
    s.backToMenu = [] {
        if (GameFlow_Template* flow = GameFlow_Template::i()) flow->BackToMenu(false);
    };
    return s;
}

std::string Seconds(float t) { return std::to_string(static_cast<int>(std::lround(t))); }

}  // namespace

TestGameController::Services& TestGameController::Hooks() {
    static Services hooks = Defaults();
    return hooks;
}

void TestGameController::ResetHooks() { Hooks() = Defaults(); }

// ---------------------------------------------------------------- start and events

void TestGameController::Start() {
    pausedToken_ = GEvent_OnGamePausedChanged::RegisterListener(
        [this](GEvent_OnGamePausedChanged& e) {
            gamePaused = e.gamePaused;
            // On the local turn a pause is only remembered and the timer runs on; PrepareTurn
            // applies it once the turn is the opponent's.
            if (!LocalTurn()) PauseGame(gamePaused);
        },
        this);
    if (auto match = Hooks().currentMatch ? Hooks().currentMatch() : std::nullopt)
        currentMatch = *match;
    else
        engine::LogError("TestGame: no current match");
    updatedToken_ = GEvent_OnMatchDataUpdated::RegisterListener(
        [this](GEvent_OnMatchDataUpdated& e) {
            // The whole record is replaced, the seconds left included, so the countdown goes on
            // from the value that arrived.
            currentMatch = e.currentGame;
            PrepareTurn();
        },
        this);
    finishedToken_ = GEvent_OnGameFinished::RegisterListener([this](GEvent_OnGameFinished&) { OnGameFinished(); },
                                                             this);
    listening_ = true;
    const std::string own = Hooks().localUserId ? Hooks().localUserId() : std::string();
    if (engine::Label* l = userNameText.Get()) {
        const bool firstIsLocal = currentMatch.players[0].UserId() == own;
        l->SetText(currentMatch.players[firstIsLocal ? 0 : 1].Username());
    }
    if (engine::Label* l = opponentNameText.Get()) l->SetText(currentMatch.Opponent(own).Username());
    engine::LogInfo("TestGame: match " + currentMatch.id + ", turn of " + currentMatch.data.player + ", " +
                    Seconds(currentMatch.data.turnTime) + " s");
    GEvent_OnGameInitialized initialized;
    initialized.Description = "GE: Initialize game";
    initialized.currentGame = currentMatch;
    initialized.FireEvent();
    // Comes after the initialized event, so its listeners have run before the first turn starts.
    PrepareTurn();
}

void TestGameController::PrepareTurn() {
    Subscribe();
    const bool local = LocalTurn();
    if (TButton* b = button.Get()) {
        b->Interactable(local);
        if (auto* img = b->gameObject()->GetComponent<engine::Image>()) img->color = local ? activeColor : disableColor;
    }
    ShowTurn();
    engine::LogInfo(std::string("TestGame: ") + (local ? "my" : "the opponent's") + " turn, " +
                    Seconds(currentMatch.data.turnTime) + " s, roll button " + (local ? "on" : "off"));
    CheckEndGame();
    // Must stay after Subscribe above, which starts the timer regardless of a pause; here it is
    // held again if the opponent's turn began during one.
    if (!local && gamePaused) PauseGame(true);
}

void TestGameController::ShowTurn() {
    if (engine::Label* l = roundText.Get()) l->SetText(LocalTurn() ? "Your turn" : "Opponent's turn");
    if (engine::Label* l = timerText.Get()) l->SetText(Seconds(currentMatch.data.turnTime));
}

void TestGameController::Subscribe() {
    // Dropping the old subscription first keeps at most one alive; two would take two seconds off
    // per tick.
    Unsubscribe();
    tickId_ = TimeSystem::OnTimerUpdate.Add([this](DateTime) { OnTimerUpdate(); });
}

void TestGameController::Unsubscribe() {
    if (tickId_) TimeSystem::OnTimerUpdate.Remove(tickId_);
    // Zero means no subscription, which is what TimerRunning reads.
    tickId_ = 0;
}

// A turn of 30 s shows 29 after the first tick and 0 after the thirtieth. On the local turn the
// record then names the other player with 30 s and is sent. On the opponent's turn the countdown
// just stops, and this device waits for the updated record.
void TestGameController::OnTimerUpdate() {
    float& time = currentMatch.data.turnTime;
    if (time <= 0) {
        Unsubscribe();
        return;
    }
    time -= 1;
    shown_.push_back(static_cast<int>(std::lround(time)));
    if (engine::Label* l = timerText.Get()) l->SetText(Seconds(time));
    engine::LogInfo("TestGame: turn time " + Seconds(time));
    if (time > 0) return;
    Unsubscribe();
    if (!LocalTurn()) return;
    EndTurnTimeFinished();
    SendDataToDB();
}

void TestGameController::OnGameFinished() {
    // A repeated end event must not start a second timer for the way home.
    if (finished_) return;
    finished_ = true;
    StopListening();
    if (engine::GameObject* go = gameFinishedText.Get()) go->SetActive(true);
    engine::LogInfo("TestGame: the match is over; home in 3 s");
    auto home = [] {
        if (Hooks().backToMenu) Hooks().backToMenu();
    };
    TimeSystem* ts = TimeSystem::i();
    if (!ts) {
        engine::LogError("TestGame: no time service; home at once");
        home();
        return;
    }
    // Stopping the timers has to come before the next line, or the timer for the way home would be
    // stopped as well.
    ts->StopAllTimers();
    ts->StartTimerWithID(kHomeDelay, {}, [home](Timer&) { home(); });
}

// Reached from the match's end, destruction and quitting, often more than one of them; the flag
// and the zero ID make later calls do nothing.
void TestGameController::StopListening() {
    if (listening_) {
        GEvent_OnGamePausedChanged::UnregisterListener(pausedToken_);
        GEvent_OnMatchDataUpdated::UnregisterListener(updatedToken_);
        GEvent_OnGameFinished::UnregisterListener(finishedToken_);
        listening_ = false;
    }
    Unsubscribe();
}

void TestGameController::OnDestroy() { StopListening(); }

void TestGameController::OnApplicationQuit() { StopListening(); }

// ---------------------------------------------------------------- operations

bool TestGameController::LocalTurn() const {
    const std::string own = Hooks().localUserId ? Hooks().localUserId() : std::string();
    // Without the check for an empty ID, a missing user would match a record whose player is
    // empty, and this device would count as being on turn.
    return !own.empty() && currentMatch.data.player == own;
}

// The upper bound is left out, so the roll is 1 to 6.
int TestGameController::CalculateResult() { return FrameworkRandom::Range(1, 7); }

void TestGameController::SimulatePlayer1() {
    lastRoll_ = CalculateResult();
    if (engine::Label* l = resultText.Get()) l->SetText(std::to_string(*lastRoll_));
    engine::LogInfo("TestGame: rolled " + std::to_string(*lastRoll_));
    SendDataToDB();
}

void TestGameController::SendDataToDB() {
    ++sends_;
    engine::LogInfo("TestGame: match record sent, turn of " + currentMatch.data.player + ", " +
                    Seconds(currentMatch.data.turnTime) + " s");
    if (Hooks().send) Hooks().send(currentMatch);
}

// Only zero turns left changes anything. If the first player is on turn, the second follows; any
// other value gives the turn to the first.
bool TestGameController::CheckChangePlayer(int turns) {
    if (turns != 0) return false;
    const std::string& first = currentMatch.players[0].UserId();
    const std::string& second = currentMatch.players[1].UserId();
    currentMatch.data.player = currentMatch.data.player == first ? second : first;
    currentMatch.data.turnTime = kTurnSeconds;
    return true;
}

void TestGameController::EndTurnTimeFinished() { CheckChangePlayer(0); }

void TestGameController::CheckEndGame() {
    if (currentMatch.data.gameFinished) SendDataToDB();
}

// The seconds left are not touched, so a turn held at 17 goes on from 17.
void TestGameController::PauseGame(bool pause) {
    Unsubscribe();
    if (!pause) Subscribe();
    engine::LogInfo(std::string("TestGame: turn timer ") + (pause ? "held" : "running"));
}

void TestGameController::DumpState(nlohmann::json& out) const {
    out["match"] = currentMatch.id;
    out["player"] = currentMatch.data.player;
    out["turnTime"] = currentMatch.data.turnTime;
    out["localTurn"] = LocalTurn();
    out["timerRunning"] = TimerRunning();
    out["gamePaused"] = gamePaused;
    out["sends"] = sends_;
    out["shown"] = shown_;
    // Null until the first roll, so "not rolled yet" differs from any number.
    out["roll"] = lastRoll_ ? nlohmann::json(*lastRoll_) : nlohmann::json();
    const TButton* b = button.Get();
    out["rollInteractable"] = b && b->Interactable();
    out["finished"] = finished_;
}
