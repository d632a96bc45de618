/*
 * Turns happenings of the game into analytics events. The Fire methods assemble an extra text and
 * an optional amount and pass them to Send with a pointer to one member of AnalyticsSettings; Send
 * hands that configuration to the inherited LaunchEvent, which builds the name and sends it. Some
 * of them then call Statistics, which raises an event on the bus and does not depend on the
 * settings. AnalyticsInitialize adds the component and loads the settings asset; until that has
 * arrived, Send does nothing.
 */
#include "online/analytics/Analytics.h"

#include "engine/Object.h"
#include "online/analytics/DatabaseAnalytics.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"

Analytics* Analytics::i() {
    // The cast gives null both when there is no instance and when the instance is not an
    // Analytics, so callers have to test the result.
    return dynamic_cast<Analytics*>(Analytics_Template::i());
}

// Points into the profile itself, so the counts LaunchEvent raises change there in place. On null,
// counted events are not sent.
SerializedAmountOfAnalyticDictionary* Analytics::CountDictionary() {
    Profile* p = ProfileServices::Get().Profile_();
    return p ? &p->AnalyticsCount() : nullptr;
}

// Works on its own copy and removes only the space character, not tabs. The id becomes part of the
// event name, and LaunchEvent_New, unlike LaunchEvent_Legacy, strips no spaces itself.
std::string Analytics::WithoutBlanks(std::string id) {
    std::erase(id, ' ');
    return id;
}

// The member pointer lets one body serve plain and grouped configurations. The base reference
// leads to the plain LaunchEvent, so Use is honoured and SpecialGroupingDic is not read. It refers
// to the stored configuration, not to a copy.
template <typename Config>
void Analytics::Send(Config AnalyticsSettings::*config, std::optional<int> amount,
                     const std::string& extra) {
    if (!AnalyticsSettings_) return;
    // Grouped configurations go out as plain events here: no group is chosen.
    LaunchEvent(static_cast<SingleAnalyticConfig&>((*AnalyticsSettings_).*config), amount, extra);
}

void Analytics::Statistics(DBAnalyticsTypes type, const std::string& eventID) {
    GEvent_OnLaunchAnalytic e;
    e.Description = "Analytics: statistics event";
    e.type = type;
    e.eventID = eventID;
    e.FireEvent();
}

void Analytics::FireMatchBotAnalityc(const std::string& WinOrLose, int playerLevel, int botLevel,
                                     int pointsDifference) {
    // "Win", 4, 7 and -20 give the extra text "Win_4_7_-20". Every value travels in the name, so
    // no amount is passed.
    Send(&AnalyticsSettings::MatchBotPoints, std::nullopt,
         WinOrLose + "_" + std::to_string(playerLevel) + "_" + std::to_string(botLevel) + "_" +
             std::to_string(pointsDifference));
}

void Analytics::FireJustExtraAnalityc(const std::string& extra) {
    Send(&AnalyticsSettings::JustExtra, std::nullopt, extra);
}

void Analytics::FireGamesPlayedAnalityc(int gamesPlayed) {
    // Three digits at least: 7 gives "Game_007", while 1234 stays "Game_1234".
    Send(&AnalyticsSettings::GamesPlayed, std::nullopt, "Game_" + Padded(gamesPlayed, 3));
    Statistics(DBAnalyticsTypes::NONE);
}

void Analytics::FireSinglePlayerAnalityc(int levelIndex) {
    Send(&AnalyticsSettings::SinglePlayer, std::nullopt, "SinglePlayer_" + Padded(levelIndex, 4));
}

void Analytics::FireBoosterAnalitycs(int playerLevel, const std::string& boosterID) {
    // The level is the amount, which LaunchEvent_New sends as a parameter; the id lands in the
    // name.
    Send(&AnalyticsSettings::Booster, playerLevel, WithoutBlanks(boosterID));
}

void Analytics::FireBuyBoosterByCoinsAnalitycs(int playerLevel, const std::string& boosterID) {
    const std::string id = WithoutBlanks(boosterID);
    Send(&AnalyticsSettings::BuyBoosterByCoins, playerLevel, id);
    Statistics(DBAnalyticsTypes::BUY_BOOSTER_BY_COINS, id);
}

void Analytics::FireBuyBoosterByIAPAnalitycs(int playerLevel, const std::string& boosterID,
                                             const std::string& origin) {
    const std::string id = WithoutBlanks(boosterID);
    // Origin "Shop" with "Lata de Comida" gives "Shop_LatadeComida". The statistics event below
    // gets the id without the origin, and the origin keeps its own spaces.
    Send(&AnalyticsSettings::BuyBoosterByIAP, playerLevel, origin + "_" + id);
    Statistics(DBAnalyticsTypes::BUY_BOOSTER_BY_IAP, id);
}

void Analytics::FireShowBoosterByIAPAnalitycs(int playerLevel, const std::string& boosterID,
                                              const std::string& origin) {
    const std::string id = WithoutBlanks(boosterID);
    Send(&AnalyticsSettings::ShowBoosterByIAP, playerLevel, origin + "_" + id);
    Statistics(DBAnalyticsTypes::SHOW_BOOSTER, id);
}

void Analytics::FireClickBoosterByIAPAnalitycs(int playerLevel, const std::string& boosterID,
                                               const std::string& origin) {
    // A click raises no statistics event, unlike the matching show and buy operations.
    Send(&AnalyticsSettings::ClickBoosterByIAP, playerLevel,
         origin + "_" + WithoutBlanks(boosterID));
}

void Analytics::FireBuySpecialOfferAnalitycs(int playerLevel, const std::string& specialOfferID,
                                             const std::string& origin) {
    const std::string id = WithoutBlanks(specialOfferID);
    Send(&AnalyticsSettings::BuySpecialOffer, playerLevel, origin + "_" + id);
    Statistics(DBAnalyticsTypes::BUY_SPECIAL_OFFER, id);
}

void Analytics::FireShowSpecialOfferAnalitycs(int playerLevel, const std::string& specialOfferID,
                                              const std::string& origin) {
    const std::string id = WithoutBlanks(specialOfferID);
    Send(&AnalyticsSettings::ShowSpecialOffer, playerLevel, origin + "_" + id);
    Statistics(DBAnalyticsTypes::SHOW_SPECIAL_OFFER, id);
}

void Analytics::FireClickSpecialOfferAnalitycs(int playerLevel, const std::string& specialOfferID,
                                               const std::string& origin) {
    Send(&AnalyticsSettings::ClickSpecialOffer, playerLevel,
         origin + "_" + WithoutBlanks(specialOfferID));
}

void Analytics::FireBuySpin(int playerLevel) {
    Send(&AnalyticsSettings::BuySpin, playerLevel, "");
}

void Analytics::FireChallengeRewardClaimed(int rewardID) {
    // Here the amount is the reward's id, not a player level.
    Send(&AnalyticsSettings::ChallengeRewardClaimed, rewardID, "");
    Statistics(DBAnalyticsTypes::NONE);
}

void Analytics::FireScreenAnalitycs(int gamesPlayed, const std::string& screenID) {
    Send(&AnalyticsSettings::Screen, gamesPlayed, screenID);
}

void Analytics::FireConnectedWithFacebookAnalitycs() {
    Send(&AnalyticsSettings::ConnectedWithFacebook, std::nullopt, "");
}

void Analytics::FireRunOutOfBoostersAnalitycs(int playerLevel) {
    Send(&AnalyticsSettings::RunOutOfBoosters, playerLevel, "");
    Statistics(DBAnalyticsTypes::RUN_OUT_OF_BOOSTERS);
}

void AnalyticsInitialize::Initialize(VelmorInitParameters parameters) {
    Analytics* a =
        parameters.gameObject ? parameters.gameObject->AddComponent<Analytics>() : nullptr;
    auto ready = parameters.Callback;
    // Without a host or a loader no settings can arrive, but the callback still has to run so that
    // whoever waits for this module goes on.
    if (!a || !parameters.ScriptableObjectLoaderHelper) {
        if (ready) ready();
        return;
    }
    // The component may be destroyed before the asset arrives, so the callback holds a weak handle
    // and calls Initialize only on a live one. The ready call does not depend on that.
    engine::Weak<Analytics> weak(a);
    parameters.ScriptableObjectLoaderHelper(Analytics_Template::prefsPathFromResources,
                                            [weak, ready](SettingsAsset asset) {
                                                if (Analytics* live = weak.Get())
                                                    live->Initialize(asset);
                                                if (ready) ready();
                                            });
}

void RegisterAnalyticsModules() {
    AnalyticsInitialize::AttachToInitialization();
    DatabaseAnalyticsInitializer::AttachToInitialization();
}
