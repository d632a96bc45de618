/*
 * Plays a duel synchronously, with no drawing and no waiting. Panel requests are answered at once
 * from preset fields, and an accepted move, booster or helper runs its whole cascade before the
 * call returns. Screen and controller call each other, so Attach has to come before the entries
 * that drive the controller. The host half keeps settings, currencies and session score in memory
 * and derives win or loss from them.
 */
#include "match3/duel/HeadlessDriver.h"

#include "framework/GEvents.h"
#include "match3/duel/CascadeLoop.h"
#include "match3/records/OnlineEvents.h"

// The slot is given the current side and turn serial so that it can tell whether the waiting
// action still fits; one that does not is counted, not run. The action runs before UpdateTime, so
// it acts before this frame's time is counted.
void HeadlessMatchScreen::Frame(float dt) {
    if (gc_ == nullptr) return;
    bool dropped = false;
    auto action = slot_.Take(gc_->PlayerSide(), gc_->TurnSerial(), &dropped);
    if (dropped) ++droppedActions;
    if (action) action();
    gc_->UpdateTime(dt);
}

void HeadlessMatchScreen::Initialize() {
    gc_->Play();
}

void HeadlessMatchScreen::TurnFinished(int, int, bool) {
    ++turnBanners;
    // Once Round() has passed ROUNDS no further turn is started from here, though the banner is
    // still counted.
    if (gc_->Round() <= GameController::ROUNDS) gc_->Play();
}

void HeadlessMatchScreen::ShowRewardedPanel(std::function<void()> onAccept,
                                            std::function<void()> onCancel) {
    if (acceptExtraMoves)
        onAccept();
    else
        onCancel();
}

void HeadlessMatchScreen::ActivateBooster(std::function<void(int, int)> pick) {
    pick(boosterTarget.first, boosterTarget.second);
}

// The matches are moved into the loop, which is run to its end, so the cascade is over when the
// controller gets control back.
void HeadlessMatchScreen::ResolveBooster(Board::MatchList matches) {
    CascadeLoop loop(*gc_);
    loop.BeginBooster(std::move(matches));
    loop.RunToEnd();
}

void HeadlessMatchScreen::ShowSurrenderPanel(bool isPlayerSurrender,
                                             std::function<void()> onPlayerSurrender) {
    if (isPlayerSurrender) {
        if (confirmOwnSurrender && onPlayerSurrender) onPlayerSurrender();
        return;
    }
    // An opponent's surrender does not use the callback: it is announced as a technical win
    // through the game-finished event.
    if (!confirmOpponentSurrender) return;
    GEvent_OnGameFinished finished;
    finished.isTechnicalResult = true;
    finished.result = MatchConnection::ConnectionIssuesResult::TECHNICAL_WIN;
    finished.FireEvent();
}

// Returns -2 when no actions are left or the state takes no input, before the controller sees the
// move; otherwise the controller's own result.
int HeadlessMatchScreen::Move(int x, int y, Board::Directions direction) {
    if (gc_->ActionsLeft() <= 0) return -2;
    const auto state = gc_->GameState();
    if (state != GameController::GameStates::Play && state != GameController::GameStates::Tutorial)
        return -2;
    const int r = gc_->Move(x, y, direction);
    if (r == Board::ERROR) return r;
    if (r == Board::VALID) {
        // Fired after the controller accepts the move and before the cascade, so listeners hear of
        // the swipe ahead of its effects.
        GEvent_SwipeTile swipe;
        swipe.x = x;
        swipe.y = y;
        swipe.direction = direction;
        swipe.FireEvent();
        CascadeLoop loop(*gc_);
        loop.BeginSwap();
        loop.RunToEnd();
    } else {
        // The swap slides there and back; no action is spent.
        GEvent_OnExecutionEventCompleted completed;
        completed.FireEvent();
    }
    return r;
}

bool HeadlessMatchScreen::UseHelper(int player, DuelHelper helper, int x, int y) {
    if (helper == DuelHelper::TennisBall) {
        if (!gc_->CanUseHelper(DuelHelper::TennisBall, player, true)) return false;
        // The bounds test comes first, so JailAt is not asked about a cell outside the board. A
        // jailed cell is refused before the helper is spent.
        if (!gc_->GetBoard().InBoard(x, y) || gc_->GetBoard().JailAt(x, y)) return false;
        GEvent_UseHelper used;
        used.helper = DuelHelper::TennisBall;
        used.x = x;
        used.y = y;
        used.FireEvent();
        gc_->UseHelper(DuelHelper::TennisBall, x, y);
        CascadeLoop loop(*gc_);
        loop.BeginTennisBall(x, y);
        loop.RunToEnd();
        return true;
    }
    if (helper == DuelHelper::Shuffle) {
        if (!gc_->CanUseHelper(DuelHelper::Shuffle, player, true)) return false;
        gc_->UseHelper(DuelHelper::Shuffle, 0, 0);
        // The in-action flag spans the shuffle, the event and EndShuffleHelper, and is cleared
        // last.
        gc_->SetInAction(true);
        gc_->ShuffleBoard(false);
        GEvent_UseHelper used;
        used.helper = DuelHelper::Shuffle;
        used.FireEvent();
        gc_->EndShuffleHelper();
        gc_->SetInAction(false);
        return true;
    }
    return false;
}

LocalDuelHost::LocalDuelHost() {
    inGame.TURN_MAX_TIME = 20;
    inGame.CHANGE_TURN_INFO_TIME = 2;
    inGame.SHUFFLE_NUMBER = 1;
    inGame.TENNIS_BALL_NUMBER = 1;
    inGame.BOMBA_NORMAL_RADIO = 2;
    inGame.BOMBA_DOBLE_RADIO = 8;
    inGame.TUTORIAL_POINTS_MULTIPLIER = {1, 1, 1};
    inGame.CANTIDAD_MOVIMIENTOS.NORMAL = {3, 3};
    experience.COINS_NORMAL_BOOSTER = 10;
    experience.COINS_PREMIUM_BOOSTER = 25;
    bot.DELAY_SECONDS = {1, 2};
    bot.LEVEL_RANGE = {-1, 1};
    bot.DELAY_SECONDS_TUTORIAL = 1;
}

int LocalDuelHost::GetCurrency(const std::string& key) const {
    // Looks up with find because operator[] would insert the key and cannot be used in a const
    // method; an unknown currency reads as 0.
    auto it = currencies.find(key);
    return it == currencies.end() ? 0 : it->second;
}

// Points 5 to 3 give 2, which wins with the default threshold of 1, while a draw gives 0 and does
// not. In single-player a negative leftMoves gives -1 whatever the points are.
int LocalDuelHost::ResolveBeated() const {
    if (singleplayer && leftMoves < 0) return -1;
    return (*points)[0] - (*points)[1];
}

int LocalDuelHost::PlatformRandom(int min, int max) {
    return platform_.NextInt(min, max);
}
