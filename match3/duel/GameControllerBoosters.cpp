// The duel controller: booster charge and use, helper stocks and their match events.
#include "match3/duel/GameController.h"

#include <algorithm>
#include <climits>
#include <limits>
#include <cstdio>
#include <cstdlib>

#include "framework/GEvents.h"
#include "framework/Trace.h"
#include "player/boosters/BoosterBase.h"
#include "match3/duel/MatchSeed.h"
#include "match3/levels/SinglePlayerController.h"
#include "match3/records/OnlineEvents.h"

// ---------------------------------------------------------------- boosters

bool GameController::CanUseBooster(int side) const {
    // A negative side wraps to a huge index here, which is harmless because the range test below
    // short-circuits before either array is read.
    const std::size_t s = static_cast<std::size_t>(side);
    return side >= 0 && side < 2 && boosters[s] != nullptr &&
           boostersPoints[s] >= boostersPointsMax[s];
}

void GameController::ActivateBooster() {
    if (IsTutorialMatch() && gameState.load() == GameStates::Tutorial &&
        !screen_.IsTutorialBoosterEnabled()) {
        gameState.store(GameStates::Play);
        screen_.HideHint();
    }
    // This path serves the local side only. A replayed opponent booster skips it and enters
    // UseBooster directly, after ValidateEvent has made the matching checks.
    if (gameState.load() != GameStates::Play || actionsLeft <= 0 || player != 0 ||
        !CanUseBooster(0))
        return;
    // The flag is stored before the booster starts, so EndBooster can find and clear it even if
    // the booster calls back at once.
    blackTableroBooster = screen_.BlackTablero();
    if (boosters[0]->PickPosition())
        screen_.ActivateBooster([this](int x, int y) { UseBooster(x, y); });
    else
        UseBooster(-1, -1);
}

// Charge, turn and actions are not checked here, so callers must have done so.
bool GameController::UseBooster(int x, int y) {
    // Counted by the per-player statistics, written with the match's closing event.
    GEvent_OnLaunchAnalytic used;
    used.Description = "GE: Booster used";
    used.type = DBAnalyticsTypes::BOOSTER_USED;
    used.sendToDB = false;
    used.FireEvent();
    host_.AnalyticsBoosterUsed();
    const std::size_t side = static_cast<std::size_t>(player);
    // The charge is spent before the effect runs, because EndBooster credits hit tiles of the
    // side's colour towards the next charge and a later reset would wipe them.
    boostersPoints[side] = 0;
    // While the state is not Play, CheckEvents holds back further received actions.
    gameState.store(GameStates::Special);
    specialAction_ = true;
    screen_.HideHint();
    if (IsLocalOnlineTurn()) WriteEvent(std::make_shared<MatchBooster>(x, y));
    BoosterBase* booster = boosters[side];
    // EndBooster reads the current player again, so the turn must not change before this callback
    // arrives.
    booster->Use(x, y,
                 [this](const std::vector<std::pair<int, int>>& tiles) { EndBooster(tiles); });
    return true;
}

void GameController::EndBooster(const std::vector<std::pair<int, int>>& tiles) {
    screen_.HideHint();
    Board::MatchList queued;
    const int color = boostersColors[static_cast<std::size_t>(player)];
    int skipped = 0;
    for (const auto& [x, y] : tiles) {
        if (!board_->InBoard(x, y)) {
            ++skipped;
            continue;
        }
        // The value is read first because the cell may be emptied further down, and both the
        // colour test and the queued match need it.
        const int value = board_->CellValue(x, y);
        if (value == color) IncrementBoosterPoints(1);
        // A tile with a transform stays on the board and is queued as a one-cell match, so the
        // cascade sets it off. With hits on one such tile and two plain ones, the queue holds one
        // match and two cells become empty.
        if (board_->HasTransform(x, y)) {
            queued.emplace_back(value, Board::CellList{{x, y}});
        } else if (board_->ResolveBoosterHit({x, y})) {
            // An obstacle took the hit.
        } else {
            TileRemoved(value, Board::Transforms::None, Board::Espciales::None, x, y);
            board_->SetCell(x, y, Board::EMPTY);
        }
    }
    if (skipped > 0)
        Trace::LogError("GC: EndBooster skipped " + std::to_string(skipped) +
                        " cells outside the board");
    IncrementPoints(*board_);
    // The action completes even when nothing was hit.
    screen_.ResolveBooster(std::move(queued));
    // The flag is null if no local booster has been activated yet, as when the opponent plays the
    // first one.
    if (blackTableroBooster) blackTableroBooster->value = false;
}

void GameController::BoosterMatchAnimationEnded() {
    if (IsSinglePlayerMatch() && IsSinglePlayerCompleted())
        FinishGame(false, MatchConnection::ConnectionIssuesResult::TECHNICAL_WIN);
}

// ---------------------------------------------------------------- helpers

std::array<GameController::HelpersCount, 2> GameController::DefaultHelpers(
    bool shuffleActive, bool tennisBallActive) const {
    const auto& s = host_.InGameSettings();
    // An inactive helper keeps its entry with a count of 0, so CanUseHelper refuses it while
    // AddHelpers can still stock it.
    return {HelpersCount{Helpers::Shuffle, shuffleActive ? s.SHUFFLE_NUMBER : 0},
            HelpersCount{Helpers::TennisBall, tennisBallActive ? s.TENNIS_BALL_NUMBER : 0}};
}

std::optional<GameController::HelpersCount> GameController::GetHelperCountFor(Helpers helper,
                                                                              int side) const {
    const auto& list = side == 0 ? leftHelpers : rightHelpers;
    for (const auto& h : list)
        if (h.helper == helper) return h;
    return std::nullopt;
}

bool GameController::CanUseHelper(Helpers helper, int side, bool checkPlayer) const {
    if (helper == Helpers::None) return false;
    if (checkPlayer && side != player) return false;
    // Even the shuffle, which costs no action, needs one left.
    if (actionsLeft <= 0) return false;
    const auto h = GetHelperCountFor(helper, side);
    return h && h->count > 0;
}

void GameController::UseHelper(Helpers helper, int, int) {
    // A refused helper leaves state and stock untouched.
    if (!CanUseHelper(helper, player, true)) return;
    gameState.store(GameStates::Special);
    specialAction_ = true;
    AddHelpers(helper, player, -1);
}

int GameController::SaturatingAdd(int count, int amount) {
    int sum = 0;
    // Overflow can only go in the direction of the amount, so its sign picks the limit: the
    // largest int plus 1 stays the largest int.
    if (__builtin_add_overflow(count, amount, &sum))
        return amount > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
    return sum;
}

bool GameController::AddHelpers(Helpers helper, int side, int amount) {
    auto& list = side == 0 ? leftHelpers : rightHelpers;
    for (auto& h : list)
        if (h.helper == helper) {
            h.count = SaturatingAdd(h.count, amount);
            return true;
        }
    return false;
}

void GameController::EndShuffleHelper() {
    specialAction_ = false;
    Play();
}

void GameController::HelperMultiplayerEvent(Helpers helper, int x, int y) {
    // A replayed helper belongs to side 1 and is already in the record, so writing it again would
    // use up another event id.
    if (player != 0 || helper == Helpers::None || IsSinglePlayerMatch()) return;
    if (helper == Helpers::Shuffle)
        WriteEvent(std::make_shared<MatchShuffle>());
    else
        WriteEvent(std::make_shared<MatchTennisBall>(x, y));
}

