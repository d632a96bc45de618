/*
 * Runs the countdown of an online match paused over a lost connection and ends the match with a
 * technical result when the time is used up. Pause events store the latest pause data and show or
 * play out the overlay; Step, run once per frame, takes the frame time off the budget and fires
 * either a resume or the finish. A new pause does not refill the budget: pauses after one
 * Initialize share it. Initialize has to run first, since it registers the listeners.
 */
#include "online/presence/ConnectionIssues.h"

#include <charconv>
#include <cmath>

#include "engine/Time.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/Graphic.h"
#include "framework/Trace.h"
#include "match3/duel/DuelEvents.h"
#include "match3/duel/GameController.h"
#include "match3/records/OnlineEvents.h"
#include "online/presence/AliveManager.h"

namespace {

// Empty means no hooks are set; a set of hooks may also be partial, as each query below falls back
// on its own to the duel controller.
std::optional<ConnectionIssues::Hooks>& StoredHooks() {
    static std::optional<ConnectionIssues::Hooks> hooks;
    return hooks;
}

constexpr float kPlayOutSeconds = 0.3f;

// Replaces the first "{0}" and the first "{1}" only; a pattern without a marker keeps its text.
std::string Fill(const std::string& pattern, const std::string& a, const std::string& b) {
    std::string out = pattern;
    if (auto at = out.find("{0}"); at != std::string::npos) out.replace(at, 3, a);
    if (auto at = out.find("{1}"); at != std::string::npos) out.replace(at, 3, b);
    return out;
}

}  // namespace

void ConnectionIssues::SetHooks(Hooks hooks) { StoredHooks() = std::move(hooks); }
void ConnectionIssues::ResetHooks() { StoredHooks().reset(); }

// Without a controller the match counts as single player, so Initialize registers nothing.
bool ConnectionIssues::SinglePlayer() const {
    if (StoredHooks() && StoredHooks()->singlePlayer) return StoredHooks()->singlePlayer();
    GameController* gc = GameController::i();
    return !gc || gc->IsSinglePlayer();
}

bool ConnectionIssues::RecordFinished() const {
    if (StoredHooks() && StoredHooks()->recordFinished) return StoredHooks()->recordFinished();
    GameController* gc = GameController::i();
    return gc && gc->FinishedRecordReceived();
}

bool ConnectionIssues::UnplayedEvents() const {
    if (StoredHooks() && StoredHooks()->unplayedEvents) return StoredHooks()->unplayedEvents();
    GameController* gc = GameController::i();
    return gc && gc->HasUnplayedEvents();
}

std::string ConnectionIssues::ReportLine(bool opponentGone, float t) {
    char buf[32];
    // to_chars writes the shortest exact form (12.5 gives "12.5", 30 gives "30") and no
    // terminator, hence the end taken from r.ptr.
    auto r = std::to_chars(buf, buf + sizeof buf, t);
    return Fill(TECHNICAL_LOST_WIN, opponentGone ? "WIN" : "LOST", std::string(buf, r.ptr));
}

std::string ConnectionIssues::FrameLine(bool opponentGone, float t) {
    // nearbyint rounds halves to the even number in the default rounding mode.
    const long whole = std::lrint(static_cast<double>(t));
    // 2.5 shows as 2 and 3.5 as 4; a last step to -0.01 shows as 0, without a minus sign.
    return Fill(TECHNICAL_LOST_WIN, opponentGone ? "WIN" : "LOSS", std::to_string(whole));
}

// The token checks keep a repeated call from registering twice, yet such a call does refill the
// budget.
void ConnectionIssues::Initialize() {
    if (SinglePlayer()) return;
    if (!pauseToken_)
        pauseToken_ = GEvent_ShowConnectionIssues::RegisterListener(
            [this](GEvent_ShowConnectionIssues& e) { OnGamePauseListener(e.gamePausedData); }, this);
    if (!finishToken_)
        finishToken_ = GEvent_OnGameFinished::RegisterListener(
            [this](GEvent_OnGameFinished&) { OnGameFinishedListener(); }, this);
    timeLeft = BUDGET_SECONDS;
}

void ConnectionIssues::OnGamePauseListener(const GamePausedData& data) {
    gamePausedData = data;
    if (!data.gamePaused) {
        PlayOut();
        return;
    }
    replayAsked_ = false;
    // Cancels a hide still pending from the last resume; otherwise a pause within 0.3 s of it
    // would lose its overlay.
    hideIn_ = -1;
    if (connectionIssues) connectionIssues->SetActive(true);
    if (animator) animator->Play("Show");
    const bool gone = data.type == AliveManager::NoConnectionType::OPPONENT_DISCONNECTED;
    SetTop(gone ? OPPONENT_DISCONNECTED : NO_INTERNET);
    SetBottom(ReportLine(gone, timeLeft));
}

void ConnectionIssues::Step(float dt) {
    // Runs ahead of the return below because the overlay is hidden after the pause has ended or
    // the time is up.
    if (hideIn_ >= 0) {
        hideIn_ -= dt;
        if (hideIn_ < 0 && connectionIssues) {
            connectionIssues->SetActive(false);
            Trace::Log("ConnectionIssues: overlay hidden");
        }
    }
    // Once the time is used up this also stops a second finish from being fired.
    if (!(timeLeft > 0) || !gamePausedData || !gamePausedData->gamePaused) return;
    timeLeft -= dt;
    bool gone = gamePausedData->type == AliveManager::NoConnectionType::OPPONENT_DISCONNECTED;
    SetBottom(FrameLine(gone, timeLeft));
    if (RecordFinished()) {
        if (UnplayedEvents()) {
            // The opponent's last move or surrender is played before the match
            // is taken as finished: the duel goes on to replay it.
            if (!replayAsked_) {
                // One resume per pause: later frames may still find the pause in place, and
                // OnGamePauseListener clears the flag.
                replayAsked_ = true;
                GEvent_OnGamePausedChanged resume;
                resume.gamePaused = false;
                resume.type = gamePausedData->type;
                resume.Description = "GE: Game paused: False";
                resume.FireEvent();
            }
            return;
        }
        // Zero lets the check below finish the match in this same frame, as a loss even if the
        // pause was for a disconnected opponent.
        timeLeft = 0;
        gamePausedData->type = AliveManager::NoConnectionType::NO_INTERNET;
        gone = false;
    }
    if (timeLeft <= 0) {
        GEvent_OnGameFinished finished;
        finished.isTechnicalResult = true;
        finished.result = gone ? AliveManager::ConnectionIssuesResult::TECHNICAL_WIN
                               : AliveManager::ConnectionIssuesResult::TECHNICAL_LOSS;
        finished.FireEvent();
        // Called directly, since the finish drops the pause listener and no resume would come to
        // hide the overlay.
        PlayOut();
    }
}

void ConnectionIssues::PlayOut() {
    if (animator) animator->Play("ConnectionGained");
    // Step counts this down and hides once it is below zero: at 0.125 s a frame, 0.3 goes to
    // 0.175, 0.05, -0.075, so on the third.
    hideIn_ = kPlayOutSeconds;
}

void ConnectionIssues::Update() { Step(engine::Time::DeltaTime()); }

// Also the clean-up of OnDestroy: the listeners capture this and must not outlive it. Cleared
// tokens make a second call harmless.
void ConnectionIssues::OnGameFinishedListener() {
    if (pauseToken_) GEvent_ShowConnectionIssues::UnregisterListener(pauseToken_);
    if (finishToken_) GEvent_OnGameFinished::UnregisterListener(finishToken_);
    pauseToken_ = {};
    finishToken_ = {};
}

void ConnectionIssues::OnDestroy() { OnGameFinishedListener(); }

void ConnectionIssues::SetTop(const std::string& text) {
    // Kept apart from the label so DumpState can report it when no label is set.
    topText_ = text;
    if (connectionIssuesInfoTop) connectionIssuesInfoTop->SetText(text);
}

void ConnectionIssues::SetBottom(const std::string& text) {
    bottomText_ = text;
    if (connectionIssuesInfoBot) connectionIssuesInfoBot->SetText(text);
}

void ConnectionIssues::DumpState(nlohmann::json& out) const {
    out["registered"] = Registered();
    out["timeLeft"] = timeLeft;
    out["paused"] = gamePausedData && gamePausedData->gamePaused;
    out["shown"] = connectionIssues && connectionIssues->ActiveSelf();
    out["top"] = topText_;
    out["bottom"] = bottomText_;
}
