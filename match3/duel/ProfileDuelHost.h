#pragma once

// The duel's host over the real profile, level session, balances and remote
// settings; the game flow creates one per match scene.
//
//   ProfileDuelHost host(profile, session, currencies, onlineTime);
//   GameController gc(host, screen, &multiplayer);

#include <functional>

#include "player/profile/CurrencyManager.h"
#include "player/profile/LevelSession.h"
#include "player/profile/Profile.h"
#include "match3/duel/DuelHost.h"
#include "match3/duel/ProfileSugarTime.h"

class ProfileDuelHost : public IDuelHost {
  public:
    ProfileDuelHost(Profile& profile, LevelSession& session, CurrencyManager_Template& currencies,
                    OnlineDateRequest onlineTime);

    // Session merge (experience, challenge points, booster loss) and analytics
    // hooks of later subsystems; the merge event is fired in any case.
    std::function<void(const std::string&)> analyticsExtra;
    // The games played at a match's start, a single-player level's id at its start, and a
    // match against the computer at its end (won "W" or "L", rank, opponent level, points
    // difference / 30). Each is left out when unset.
    std::function<void(int games)> analyticsGamesPlayed;
    std::function<void(int levelId)> analyticsSinglePlayer;
    std::function<void(const std::string& winOrLose, int playerLevel, int botLevel,
                       int pointsDifference)>
        analyticsMatchBot;
    // The texts the duel shows (the back key's toast on the opponent's turn): the match screen
    // hands in its translation; without it the key itself is shown.
    std::function<std::string(const std::string&)> translate;

    std::string LocalUserId() const override;
    std::string LocalBoosterId() const override;
    int CurrentRank() const override { return profile_.CurrentRank(); }
    int CurrentExp() const override { return profile_.CurrentExp(); }
    bool IsSinglePlayerMode() const override {
        return profile_.GameMode == GameTypes::Singleplayer;
    }
    void SetGameMode(bool singleplayer) override;
    int GetCurrency(const std::string& key) const override { return currencies_.GetCurrency(key); }
    void SetCurrency(const std::string& key, int value) override {
        currencies_.SetCurrency(key, value);
    }
    void AddCurrencyInstant(const std::string& key, int amount) override {
        currencies_.AddCurrency_UpdateUIInstant(key, amount);
    }
    std::pair<int, int> CurrentSinglePlayerLevel() const override {
        return {profile_.CurrentSinglePlayerLevel.page, profile_.CurrentSinglePlayerLevel.position};
    }
    void SetLastSinglePlayerLevel(std::pair<int, int> p) override {
        profile_.LastSinglePlayerLevel = {p.first, p.second};
    }
    bool SugarTimeActive() const override { return profile_.currentSugarTimeState.active; }
    void AddSugarTimeVictory() override;
    void AddSugarTimeDefeat() override;

    std::shared_ptr<std::array<int, 2>> SessionPoints() override;
    void ResetSessionPoints() override { session_.points = {0, 0}; }
    void SetSessionMaxMoves(int moves) override { session_.maxMoves = moves; }
    int SessionMaxMoves() const override { return session_.maxMoves; }
    void SetSessionLeftMoves(int moves) override { session_.leftMoves = moves; }
    void SetSessionTechnical(bool isTechnical,
                             MatchConnection::ConnectionIssuesResult result) override;
    void SetSessionSugarTime(bool active) override { session_.SugarTimeModeActive = active; }
    bool SessionPlayerWon() const override { return session_.PlayerWon(); }
    int SessionBeated() const override { return static_cast<int>(session_.Beated()); }
    void MergeSessionResults() override;

    const InGame_RCSettings& InGameSettings() const override;
    const Experience_RCSettings& ExperienceSettings() const override;
    const Bot_RCSettings& BotSettings() const override;
    const Tutorials_RCSettings& TutorialSettings() const override;

    void AnalyticsExtra(const std::string& name) override {
        if (analyticsExtra) analyticsExtra(name);
    }
    void AnalyticsGamesPlayed(int games) override {
        if (analyticsGamesPlayed) analyticsGamesPlayed(games);
    }
    void AnalyticsSinglePlayer(int levelId) override {
        if (analyticsSinglePlayer) analyticsSinglePlayer(levelId);
    }
    void AnalyticsMatchBot(const std::string& winOrLose, int playerLevel, int botLevel,
                           int pointsDifference) override {
        if (analyticsMatchBot) analyticsMatchBot(winOrLose, playerLevel, botLevel, pointsDifference);
    }
    // The general-purpose generator, which the match seed seeds (SeedPlatformRandom).
    int PlatformRandom(int min, int max) override;
    int ClockSeed() const override;
    std::string Translate(const std::string& key) const override {
        return translate ? translate(key) : key;
    }

  private:
    Profile& profile_;
    LevelSession& session_;
    CurrencyManager_Template& currencies_;
    OnlineDateRequest onlineTime_;
};
