#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "framework/FrameworkRandom.h"
#include "framework/config/RemoteConfigModels.h"
#include "match3/board/Board.h"
#include "match3/duel/DuelRecords.h"
#include "match3/duel/HaldoUtils.h"
#include "match3/duel/PendingAction.h"

enum class DuelHelper;

// What the duel controller reads and changes outside the match: the profile,
// its balances and x2-mode state, the level session, analytics and the remote
// settings. The game flow provides the real one; headless runs use LocalDuelHost.
class IDuelHost {
  public:
    virtual ~IDuelHost() = default;

    // Profile.
    virtual std::string LocalUserId() const = 0;
    virtual std::string LocalBoosterId() const = 0;  // the profile user's BoosterID
    virtual int CurrentRank() const = 0;
    virtual int CurrentExp() const = 0;
    virtual bool IsSinglePlayerMode() const = 0;      // Profile.GameMode == Singleplayer
    virtual void SetGameMode(bool singleplayer) = 0;  // profile and session
    virtual int GetCurrency(const std::string& key) const = 0;
    virtual void SetCurrency(const std::string& key, int value) = 0;
    // Adds coins with an immediate counter update.
    virtual void AddCurrencyInstant(const std::string& key, int amount) = 0;
    virtual std::pair<int, int> CurrentSinglePlayerLevel() const = 0;  // page, position
    virtual void SetLastSinglePlayerLevel(std::pair<int, int> pagePosition) = 0;
    virtual bool SugarTimeActive() const = 0;
    virtual void AddSugarTimeVictory() = 0;
    virtual void AddSugarTimeDefeat() = 0;

    // Level session.
    virtual std::shared_ptr<std::array<int, 2>> SessionPoints() = 0;
    virtual void ResetSessionPoints() = 0;
    virtual void SetSessionMaxMoves(int moves) = 0;
    virtual int SessionMaxMoves() const = 0;
    virtual void SetSessionLeftMoves(int moves) = 0;
    virtual void SetSessionTechnical(bool isTechnical,
                                     MatchConnection::ConnectionIssuesResult result) = 0;
    virtual void SetSessionSugarTime(bool active) = 0;
    virtual bool SessionPlayerWon() const = 0;
    virtual int SessionBeated() const = 0;
    // Fires the session merge (experience, challenge points, booster loss).
    virtual void MergeSessionResults() = 0;

    // Remote settings.
    virtual const InGame_RCSettings& InGameSettings() const = 0;
    virtual const Experience_RCSettings& ExperienceSettings() const = 0;
    virtual const Bot_RCSettings& BotSettings() const = 0;
    virtual const Tutorials_RCSettings& TutorialSettings() const = 0;

    // Analytics and the platform generator.
    virtual void AnalyticsGamesPlayed(int games) { (void)games; }
    virtual void AnalyticsSinglePlayer(int levelId) { (void)levelId; }
    virtual void AnalyticsExtra(const std::string& name) { (void)name; }
    virtual void AnalyticsBoosterUsed() {}
    virtual void AnalyticsMatchBot(const std::string& winOrLose, int playerLevel, int botLevel,
                                   int pointsDifference) {
        (void)winOrLose, (void)playerLevel, (void)botLevel, (void)pointsDifference;
    }
    virtual int PlatformRandom(int min, int max) = 0;
    // Seeds the generator PlatformRandom draws from (the match seed, at set-up).
    // By default the general-purpose generator, and through it the engine's.
    virtual void SeedPlatformRandom(int seed) {
        FrameworkRandom::Seed(static_cast<std::uint32_t>(seed));
    }
    // Low 32 bits of the local clock in 100-ns ticks (single-player seed).
    virtual int ClockSeed() const = 0;
    virtual std::string Translate(const std::string& key) const { return key; }
};

// What the duel controller asks of the match screen. The headless driver
// implements it without waits; the match screen animates each step.
class IMatchScreen {
  public:
    virtual ~IMatchScreen() = default;
    // Set-up; the screen ends its opening fall with GameController::Play.
    virtual void Initialize() = 0;
    // The turn change: the banner, then Play (in round 6 nothing more).
    virtual void TurnFinished(int player, int lastPlayer, bool newRound) = 0;
    virtual void UpdateActionsLeft() {}
    // The out-of-moves offer of 10 more moves.
    virtual void ShowRewardedPanel(std::function<void()> onAccept,
                                   std::function<void()> onCancel) = 0;
    // Target picking for a booster; `pick` receives the tapped cell.
    virtual void ActivateBooster(std::function<void(int, int)> pick) = 0;
    virtual void PickTileOut() {}
    virtual void TennisBallHelperStop() {}
    // Darkens the board until the returned flag is cleared.
    virtual Haldo::RefBoolPtr BlackTablero() { return std::make_shared<Haldo::Utils::RefBool>(); }
    // The cascade after a booster, ending with BoosterMatchAnimationEnded.
    virtual void ResolveBooster(Board::MatchList matches) = 0;
    virtual void ShowSurrenderPanel(bool isPlayerSurrender,
                                    std::function<void()> onPlayerSurrender) = 0;
    // The end-of-match routine; `done` when it has played.
    virtual void EndGame(std::function<void()> done) = 0;
    virtual void ShowGameResultPanel(const GameResultData& data) = 0;
    virtual void HideHint() {}
    virtual void ComboInit() {}
    virtual void ComboSet() {}
    virtual void GoalTileRemoved(int goalIndex, int x, int y) { (void)goalIndex, (void)x, (void)y; }
    virtual void ShowToast(const std::string& text) { (void)text; }
    // Entries the replay and the computer opponent use.
    // A swap: the controller's Move result, or -2 when the screen ignored it
    // (no action left, wrong state, or the last action's show still ending). A
    // replayed swap the screen ignored is offered again on a later frame.
    virtual int Move(int x, int y, Board::Directions direction) = 0;
    // A helper for a side; false when it was not played. A replayed helper that
    // passed the controller's checks and was not played is offered again later.
    virtual bool UseHelper(int player, DuelHelper helper, int x, int y) = 0;
    virtual bool IsTutorialBoosterEnabled() const { return false; }
    // The single pending action (computer opponent); run once on the next frame.
    virtual PendingActionSlot& ActionSlot() = 0;
};

// Hands the match record to the online layer (SendMatchDataToDB).
class IMatchRecordSink {
  public:
    virtual ~IMatchRecordSink() = default;
    virtual void SendMatchDataToDB(const GameData& game) = 0;
};
