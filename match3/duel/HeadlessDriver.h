#pragma once

// A match without a window: the match screen's entries run their model steps
// at once, through the same cascade loop the screen uses. Tests, the computer
// opponent's simulations and a replaying device without a window use it.
//
//   LocalDuelHost host;                 // in-memory profile, session, settings
//   HeadlessMatchScreen screen;
//   GameController gc(host, screen, &sink);
//   screen.Attach(gc);
//   gc.Initialize(game);
//   screen.Move(3, 4, Board::Directions::Right);
//   screen.Frame(1.f / 60);             // pending action, then the turn timer

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "match3/duel/DuelHost.h"
#include "match3/duel/GameController.h"
#include "match3/duel/SugarTime.h"

class HeadlessMatchScreen : public IMatchScreen {
  public:
    void Attach(GameController& controller) { gc_ = &controller; }

    // Answers of the panels (the player's choices).
    bool acceptExtraMoves = false;
    bool confirmOwnSurrender = true;
    bool confirmOpponentSurrender = true;
    // The cell picked when a booster asks for a target.
    std::pair<int, int> boosterTarget{3, 3};

    // One frame: the pending action (when it still fits), then the turn timer.
    void Frame(float deltaSeconds);

    // IMatchScreen
    void Initialize() override;
    void TurnFinished(int player, int lastPlayer, bool newRound) override;
    void ShowRewardedPanel(std::function<void()> onAccept, std::function<void()> onCancel) override;
    void ActivateBooster(std::function<void(int, int)> pick) override;
    void ResolveBooster(Board::MatchList matches) override;
    void ShowSurrenderPanel(bool isPlayerSurrender,
                            std::function<void()> onPlayerSurrender) override;
    void EndGame(std::function<void()> done) override { done(); }
    void ShowGameResultPanel(const GameResultData& data) override { result = data; }
    void ShowToast(const std::string& text) override { lastToast = text; }
    int Move(int x, int y, Board::Directions direction) override;
    bool UseHelper(int player, DuelHelper helper, int x, int y) override;
    PendingActionSlot& ActionSlot() override { return slot_; }

    std::optional<GameResultData> result;
    std::string lastToast;
    int droppedActions = 0;
    int turnBanners = 0;

  private:
    GameController* gc_ = nullptr;
    PendingActionSlot slot_;
};

// An in-memory profile, session and settings for headless matches.
class LocalDuelHost : public IDuelHost {
  public:
    LocalDuelHost();

    std::string userId = "local";
    std::string boosterId = VelmorUser::DEFAULT_BOOSTER;
    int rank = 3;
    int exp = 0;
    bool singleplayer = false;
    std::map<std::string, int> currencies{{"Tutorial", 4}, {"Games", 0}, {"Money", 0}};
    std::pair<int, int> currentLevel{-1, -1};
    std::pair<int, int> lastLevel{-1, -1};
    int levelWonThreshold = 1;
    int clockSeed = 12345;
    // x2 mode and the counted results; the online clock answers `onlineNow`.
    SugarTimeLedger sugar;
    SugarTimeSettings sugarSettings{3, 2, 24};
    std::optional<std::int64_t> onlineNow = std::int64_t{638'000'000'000'000'000};
    int sugarVictories = 0;
    int sugarDefeats = 0;
    int merges = 0;
    // What a merge books here (the experience system's part); none: nothing.
    std::function<void(LocalDuelHost&)> onMerge;
    std::vector<std::string> analytics;
    // The texts the duel shows; without it the key itself.
    std::function<std::string(const std::string&)> translate;

    // Session.
    std::shared_ptr<std::array<int, 2>> points = std::make_shared<std::array<int, 2>>();
    int maxMoves = 1;
    int leftMoves = -1;
    bool isTechnical = false;
    MatchConnection::ConnectionIssuesResult technicalResult =
        MatchConnection::ConnectionIssuesResult::TECHNICAL_WIN;
    bool sessionSugar = false;

    InGame_RCSettings inGame;
    Experience_RCSettings experience;
    Bot_RCSettings bot;
    Tutorials_RCSettings tutorials;

    std::string LocalUserId() const override { return userId; }
    std::string LocalBoosterId() const override { return boosterId; }
    int CurrentRank() const override { return rank; }
    int CurrentExp() const override { return exp; }
    bool IsSinglePlayerMode() const override { return singleplayer; }
    void SetGameMode(bool single) override { singleplayer = single; }
    int GetCurrency(const std::string& key) const override;
    void SetCurrency(const std::string& key, int value) override { currencies[key] = value; }
    void AddCurrencyInstant(const std::string& key, int amount) override {
        currencies[key] += amount;
    }
    std::pair<int, int> CurrentSinglePlayerLevel() const override { return currentLevel; }
    void SetLastSinglePlayerLevel(std::pair<int, int> p) override { lastLevel = p; }
    bool SugarTimeActive() const override { return sugar.current.active; }
    void AddSugarTimeVictory() override {
        ++sugarVictories;
        SugarTime::AddVictory(sugar, sugarSettings, OnlineClock());
    }
    void AddSugarTimeDefeat() override {
        ++sugarDefeats;
        SugarTime::AddDefeat(sugar, sugarSettings, OnlineClock());
    }
    OnlineTimeRequest OnlineClock() {
        return [this](std::function<void(std::optional<std::int64_t>)> done) { done(onlineNow); };
    }
    std::shared_ptr<std::array<int, 2>> SessionPoints() override { return points; }
    void ResetSessionPoints() override { *points = {0, 0}; }
    void SetSessionMaxMoves(int moves) override { maxMoves = moves; }
    int SessionMaxMoves() const override { return maxMoves; }
    void SetSessionLeftMoves(int moves) override { leftMoves = moves; }
    void SetSessionTechnical(bool t, MatchConnection::ConnectionIssuesResult r) override {
        isTechnical = t, technicalResult = r;
    }
    void SetSessionSugarTime(bool active) override { sessionSugar = active; }
    int ResolveBeated() const;
    bool SessionPlayerWon() const override { return ResolveBeated() >= levelWonThreshold; }
    int SessionBeated() const override { return ResolveBeated(); }
    void MergeSessionResults() override {
        ++merges;
        if (onMerge) onMerge(*this);
    }
    std::string Translate(const std::string& key) const override { return translate ? translate(key) : key; }
    const InGame_RCSettings& InGameSettings() const override { return inGame; }
    const Experience_RCSettings& ExperienceSettings() const override { return experience; }
    const Bot_RCSettings& BotSettings() const override { return bot; }
    const Tutorials_RCSettings& TutorialSettings() const override { return tutorials; }
    void AnalyticsExtra(const std::string& name) override { analytics.push_back(name); }
    void AnalyticsMatchBot(const std::string& wl, int playerLevel, int botLevel,
                           int diff) override {
        analytics.push_back("bot:" + wl + ":" + std::to_string(playerLevel) + ":" +
                            std::to_string(botLevel) + ":" + std::to_string(diff));
    }
    int PlatformRandom(int min, int max) override;
    void SeedPlatformRandom(int seed) override { platform_.Reseed(seed); }
    int ClockSeed() const override { return clockSeed; }

  private:
    MatchGenerator platform_{777};
};

// Collects the records the controller hands to the online layer.
class RecordingSink : public IMatchRecordSink {
  public:
    void SendMatchDataToDB(const GameData& game) override {
        last = game;
        ++writes;
    }
    std::optional<GameData> last;
    int writes = 0;
};
