#pragma once

// The game's analytics facade: one operation per happening of the game. Each builds its extra
// text and amount, sends the plain event of the configuration of the same name and, for eight
// of them, then raises a statistics event (GEvent_OnLaunchAnalytic) for the per-player
// statistics. The statistics event is raised even when the configuration is switched off or
// the settings are missing.
//
//   if (auto* a = Analytics::i()) a->FireGamesPlayedAnalityc(7);     // "GamesPlayed_Game_007_EN"
//   a->FireBoosterAnalitycs(4, "Lata de Comida");                     // Booster_LatadeComida,
//   level=4
//
// Module "Analytics" (RegisterAnalyticsModules): adds the component to the loader's host and
// loads "AnalyticsSettings"; the module reports ready also without the asset.

#include <string>
#include <vector>

#include "framework/GEvents.h"
#include "online/analytics/Analytics_Template.h"

class Analytics : public engine::ComponentT<Analytics, Analytics_Template> {
  public:
    // The screen tags sent with the screen event.
    struct ScreenTags {
        static constexpr const char* GDPR = "GDPR";
        static constexpr const char* LOGIN = "Login";
        static constexpr const char* HOME = "Home";
        static constexpr const char* BOOSTER_SELECTION = "BoosterSelection";
        static constexpr const char* MATCHMAKING = "Matchmaking";
        static constexpr const char* GAME_FINISH_SCREEN = "GameFinishScreen";
    };

    static Analytics* i();

    // The profile's counters (Profile_Template::AnalyticsCount); none without a profile.
    SerializedAmountOfAnalyticDictionary* CountDictionary() override;

    void FireMatchBotAnalityc(const std::string& WinOrLose, int playerLevel, int botLevel,
                              int pointsDifference);
    void FireJustExtraAnalityc(const std::string& extra);
    void FireGamesPlayedAnalityc(int gamesPlayed);
    void FireSinglePlayerAnalityc(int levelIndex);
    void FireBoosterAnalitycs(int playerLevel, const std::string& boosterID);
    void FireBuyBoosterByCoinsAnalitycs(int playerLevel, const std::string& boosterID);
    void FireBuyBoosterByIAPAnalitycs(int playerLevel, const std::string& boosterID,
                                      const std::string& origin);
    void FireShowBoosterByIAPAnalitycs(int playerLevel, const std::string& boosterID,
                                       const std::string& origin);
    void FireClickBoosterByIAPAnalitycs(int playerLevel, const std::string& boosterID,
                                        const std::string& origin);
    void FireBuySpecialOfferAnalitycs(int playerLevel, const std::string& specialOfferID,
                                      const std::string& origin);
    void FireShowSpecialOfferAnalitycs(int playerLevel, const std::string& specialOfferID,
                                       const std::string& origin);
    void FireClickSpecialOfferAnalitycs(int playerLevel, const std::string& specialOfferID,
                                        const std::string& origin);
    void FireBuySpin(int playerLevel);
    void FireChallengeRewardClaimed(int rewardID);
    void FireScreenAnalitycs(int gamesPlayed, const std::string& screenID);
    void FireConnectedWithFacebookAnalitycs();
    void FireRunOutOfBoostersAnalitycs(int playerLevel);

    // The id with every blank removed.
    static std::string WithoutBlanks(std::string id);

  private:
    // Sends through a configuration of the settings (none: nothing), plain.
    template <typename Config>
    void Send(Config AnalyticsSettings::*config, std::optional<int> amount,
              const std::string& extra);
    static void Statistics(DBAnalyticsTypes type, const std::string& eventID = "");
};

class AnalyticsInitialize : public VelmorInitializerT<AnalyticsInitialize> {
  public:
    static constexpr const char* Name = "Analytics";
    static constexpr bool isRequiredVelmor = false;
    static constexpr const char* ScriptingSymbol = "VM_ANA";
    static std::vector<std::string> Dependencies() { return {"Localization", "Firebase"}; }
    void Initialize(VelmorInitParameters parameters) override;
};

void RegisterAnalyticsModules();
