// The duel controller: rounds, points, single-player goals and the game end with its payouts.
#include "match3/duel/GameController.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "framework/GEvents.h"
#include "framework/Trace.h"
#include "player/boosters/BoosterBase.h"
#include "match3/duel/MatchSeed.h"
#include "match3/levels/SinglePlayerController.h"
#include "match3/records/OnlineEvents.h"

// TurnFinished calls this after switching player, so a round is over when the turn comes back to
// initialPlayer. If the local player starts, the switch 0 to 1 returns false and the switch 1 to 0
// raises round. Returns true only when a further round begins; past ROUNDS the game ends instead.
bool GameController::CheckRoundFinished() {
    const std::string local = host_.LocalUserId();
    const std::string uid = player == 0 ? local : currentGame.Opponent(local).UserId();
    if (uid != initialPlayer) return false;
    ++round;
    if (round <= ROUNDS) {
        GEvent_ChangeRound change;
        change.newRound = round;
        change.FireEvent();
        return true;
    }
    // With isTechnical false the TECHNICAL_WIN argument does not decide the winner: the coin and
    // sugar time code then asks SessionPlayerWon.
    FinishGame(false, MatchConnection::ConnectionIssuesResult::TECHNICAL_WIN);
    return false;
}

std::array<int, 2> GameController::Points() const {
    auto p = host_.SessionPoints();
    return p ? *p : std::array<int, 2>{0, 0};
}

// Credits the player on turn with the board's empty cells plus the points of its action tiles.
// With 4 empty cells, 2 action points and a multiplier of 3 the session gains 18, while the score
// event carries just the 4.
void GameController::IncrementPoints(Board& board) {
    const int empty = board.EmptyCount();
    const int n = empty + board.GetPointsForActionTiles();
    int multiplier = 1;
    if (IsTutorialMatch() && player == 0) {
        const int step = host_.GetCurrency("Tutorial");
        const auto& m = host_.InGameSettings().TUTORIAL_POINTS_MULTIPLIER;
        // Tutorial steps 0, 1 and 3 take entries 0, 1 and 2 of the settings list. Any other step,
        // or a list too short for the index, keeps the multiplier at 1.
        const int index = step == 0 ? 0 : step == 1 ? 1 : step == 3 ? 2 : -1;
        if (index >= 0 && static_cast<std::size_t>(index) < m.size())
            multiplier = m[static_cast<std::size_t>(index)];
    }
    if (auto p = host_.SessionPoints()) (*p)[static_cast<std::size_t>(player)] += multiplier * n;
    screen_.ComboSet();
    GEvent_AddScore score;
    score.quantity = empty;
    score.FireEvent();
}

// Charges the booster of the player on turn and stops at its maximum: a charge of 8 plus 5 with a
// maximum of 10 gives 10. In the first two tutorial steps nothing is charged.
void GameController::IncrementBoosterPoints(int quantity) {
    if (IsTutorialMatch() && host_.GetCurrency("Tutorial") <= 1) return;
    auto& charge = boostersPoints[static_cast<std::size_t>(player)];
    charge = std::min(charge + quantity, boostersPointsMax[static_cast<std::size_t>(player)]);
}

void GameController::TileRemoved(int color, Board::Transforms transform, Board::Espciales especial,
                                 int x, int y) {
    // A cell that was already empty is no tile: it must not count twice.
    if (color < 0 && transform == Board::Transforms::None && especial == Board::Espciales::None)
        return;
    auto& goals = singleLevel.fichasNecesarias;
    for (std::size_t i = 0; i < goals.size(); ++i) {
        // Goals already at zero are skipped, so the screen is not told about them again. The loop
        // does not stop at a match: one removed tile lowers each open goal it fits.
        if (goals[i].cantidadNecesaria <= 0) continue;
        if (!Haldo::CompareWithTileRemoved(goals[i], color, transform, especial)) continue;
        goals[i].cantidadNecesaria = std::max(0, goals[i].cantidadNecesaria - 1);
        screen_.GoalTileRemoved(static_cast<int>(i), x, y);
    }
}

// A level whose goal list is empty counts as completed, since no goal is left above zero.
bool GameController::IsSinglePlayerCompleted() const {
    if (!IsSinglePlayerMatch()) return false;
    for (const auto& g : singleLevel.fichasNecesarias)
        if (g.cantidadNecesaria > 0) return false;
    return true;
}
// ---------------------------------------------------------------- game end

void GameController::FinishGame(bool isTechnical, MatchConnection::ConnectionIssuesResult result) {
    GEvent_OnGameFinished finished;
    finished.isTechnicalResult = isTechnical;
    finished.result = result;
    // While listeners are active the end travels as an event, so others can react to it too.
    // Without them the handler is called directly, or the match would stay open.
    if (listenersActive_)
        finished.FireEvent();
    else
        OnGameFinishedListener(isTechnical, result);
}

void GameController::OnGameFinishedListener(bool isTechnical,
                                            MatchConnection::ConnectionIssuesResult result) {
    // The end can be reported more than once, for instance by a surrender and then by the
    // connection. The first report wins; a second one would pay out again.
    if (finished_) return;
    const bool single = IsSinglePlayerMatch();
    const bool tutorial = IsTutorialMatch();
    const auto points = Points();
    // A match with no result (its record could not be followed) counts for nobody.
    const bool counts = !noResult_;
    if (counts && opponent_ != nullptr && opponent_->IsRunning()) {
        const bool won = isTechnical ? result == MatchConnection::ConnectionIssuesResult::TECHNICAL_WIN
                                     : host_.SessionPlayerWon();
        // The score gap is sent in whole steps of 30 points: 250 against 155 is a gap of 95 and is
        // reported as 3.
        host_.AnalyticsMatchBot(won ? "W" : "L", host_.CurrentRank(), opponent_->Level(),
                                std::abs(points[0] - points[1]) / 30);
    }
    // Progress is kept only when all goals are met; running out of moves also ends a single-player
    // match but saves nothing here.
    if (single && IsSinglePlayerCompleted()) {
        host_.SetSessionLeftMoves(actionsLeft);
        host_.SetLastSinglePlayerLevel(host_.CurrentSinglePlayerLevel());
        if (tutorial) {
            const int step = host_.GetCurrency("Tutorial");
            // A completed tutorial level moves step 0 to 1, 1 to 2 and 2 to 4, so 3 is not reached
            // from here. Other steps stay as they are.
            const int next = step == 0 ? 1 : step == 1 ? 2 : step == 2 ? 4 : step;
            host_.SetCurrency("Tutorial", next);
        }
    }
    screen_.HideHint();
    OnDestroyed();
    // From here on the replay methods return early, so events still queued or parked no longer
    // touch the board.
    finished_ = true;
    gameState.store(GameStates::End);
    waitingForPlay_ = false;
    screen_.ActionSlot().Clear();

    GameResultData data;
    data.hasDoubleExp = host_.SugarTimeActive();
    data.hasPremiumBooster =
        boosters[1] != nullptr && boosters[1]->Type() == Boosters::Types::Premium;
    data.playerLevel = host_.CurrentRank();
    data.boosterID = host_.LocalBoosterId();
    if (counts) {
        host_.SetSessionTechnical(isTechnical, result);
        host_.SetSessionSugarTime(data.hasDoubleExp);
        CalculateCoins(data.hasPremiumBooster, data.hasDoubleExp, isTechnical, result);
        // Experience and booster stock are read on both sides of the merge, so the panel shows
        // what was really booked: 120 before and 150 after gives 30. Without a booster id no loss
        // is reported.
        const int expBefore = host_.CurrentExp();
        const int stockBefore = data.boosterID.empty() ? 0 : host_.GetCurrency(data.boosterID);
        host_.MergeSessionResults();
        data.bookedExp = host_.CurrentExp() - expBefore;
        data.boosterLost =
            !data.boosterID.empty() && host_.GetCurrency(data.boosterID) < stockBefore;
        // hasDoubleExp was read before this call, so the panel keeps the value the coins were
        // worked out with, whatever sugar time is added now.
        CalculateSugarTime(isTechnical, result);
    } else {
        Trace::Log("GC: match '" + currentGame.id +
                   "' ended with no result: no coins, no victory or defeat, nothing booked");
    }
    data.points = host_.SessionPoints();
    // A match without result is shown as technical even if the caller did not say so.
    data.isTechnicalResult = isTechnical || noResult_;
    data.result = result;
    data.noResult = noResult_;
    if (single) {
        data.maxMoves = host_.SessionMaxMoves();
        data.leftMoves = actionsLeft;
    }
    // Kept in a member because the callback below captures only this and may run after the local
    // data is gone. LevelFinished comes after the panel, as it can lead out of the scene.
    resultData_ = data;
    screen_.EndGame([this] {
        screen_.ShowGameResultPanel(*resultData_);
        LevelFinished();
    });
}

// Pays the full base for a win, half of it when the match was not won and SessionBeated() is 0,
// and nothing for a technical loss. With a base of 25, double experience gives 50 for a win and 25
// for the half; without it the half is 12, as the division drops the rest.
int GameController::CalculateCoins(bool hasPremiumBooster, bool hasDoubleExp, bool isTechnical,
                                   MatchConnection::ConnectionIssuesResult result) {
    const auto& e = host_.ExperienceSettings();
    int base = hasPremiumBooster ? e.COINS_PREMIUM_BOOSTER : e.COINS_NORMAL_BOOSTER;
    if (hasDoubleExp) base *= 2;
    int coins = 0;
    if (!isTechnical) {
        if (host_.SessionPlayerWon())
            coins = base;
        else if (host_.SessionBeated() == 0)
            coins = base / 2;
    } else if (result == MatchConnection::ConnectionIssuesResult::TECHNICAL_WIN) {
        coins = base;
    }
    if (coins > 0) host_.AddCurrencyInstant("Money", coins);
    return coins;
}

// There is no middle case: whatever is not a victory, an even result included, is booked as a
// defeat.
void GameController::CalculateSugarTime(bool isTechnical,
                                        MatchConnection::ConnectionIssuesResult result) {
    const bool victory = isTechnical ? result == MatchConnection::ConnectionIssuesResult::TECHNICAL_WIN
                                     : host_.SessionPlayerWon();
    if (victory)
        host_.AddSugarTimeVictory();
    else
        host_.AddSugarTimeDefeat();
}
