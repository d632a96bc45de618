#pragma once

// Payloads of the event bus whose fields need nothing beyond the standard library.
// Payloads that carry a type of another module are declared beside that module:
//   gameflow:     GEvent_GF_PlayerFinishSession, GEvent_MergeSessionResults
//   match3:       GEvent_SwipeTile, GEvent_UseHelper, GEvent_ShowConnectionIssues
//   online:       GEvent_OnMatchDataUpdated, GEvent_OnGameInitialized, GEvent_OnGamePausedChanged,
//                 GEvent_OnGameFinished
//   ui:           GEvent_Resolution_OrientationChanged, GEvent_Resolution_OrientationChanged_After
//   monetization: GEvent_Ad_WaitFor, GEvent_Ad_TimeOutStart, GEvent_Ad_TimeOutEnd,
//                 GEvent_IAPS_SaleStarted, GEvent_IAPS_SaleIsOver
//   progression:  GEvent_ChestPopUp_Closed (progression/chest/ChestEvents.h), notification payloads
// All payloads live in the global namespace (the class template GEvent takes the name
// a namespace would need).
//
// Usage: see framework/GEvent.h.

#include <functional>
#include <optional>
#include <string>

#include "framework/GEvent.h"

// --- Ads
struct GEvent_Ads_AfterSplash : GEvent<GEvent_Ads_AfterSplash> {};
struct GEvent_Ads_SceneChanged : GEvent<GEvent_Ads_SceneChanged> {
    std::string sceneName;
};
struct GEvent_Ad_CoroutineLoader : GEvent<GEvent_Ad_CoroutineLoader> {};

// --- Controller
struct GEvent_LevelFinished : GEvent<GEvent_LevelFinished> {
    bool PlayerWon = false;
};

// --- Daily
struct GEvent_IAPS_DailyGift : GEvent<GEvent_IAPS_DailyGift> {
    bool active = false;
};

// --- Experience
struct GEvent_Data_Exp : GEvent<GEvent_Data_Exp> {
    int exp = 0;
    int level = 0;
    bool newLevel = false;
};

// --- GameFlow
struct GEvent_GF_SceneChange : GEvent<GEvent_GF_SceneChange> {
    std::string sceneName;
};
struct GEvent_GF_PlayerGoesIntoNewSession : GEvent<GEvent_GF_PlayerGoesIntoNewSession> {
    int level_id = 0;
};
struct GEvent_GF_AfterSplash : GEvent<GEvent_GF_AfterSplash> {};
struct GEvent_GF_AppPause : GEvent<GEvent_GF_AppPause> {
    bool pause = false;
};
struct GEvent_GF_NewUser : GEvent<GEvent_GF_NewUser> {
    std::string lang;
};

// --- Analytics
// The kinds of the per-player statistics (stored as these numbers).
enum class DBAnalyticsTypes : int {
    NONE = 0,
    WIN_GAME = 1,
    LOSE_GAME = 2,
    RUN_OUT_OF_BOOSTERS = 3,
    BOOSTER_USED = 4,
    SHOW_BOOSTER = 5,
    BUY_BOOSTER_BY_IAP = 6,
    BUY_BOOSTER_BY_COINS = 7,
    SHOW_SPECIAL_OFFER = 8,
    BUY_SPECIAL_OFFER = 9,
};
// One statistics event: counted by the per-player statistics, which then refresh their
// snapshot and, with sendToDB, write the record online. eventID: the booster or offer key.
struct GEvent_OnLaunchAnalytic : GEvent<GEvent_OnLaunchAnalytic> {
    DBAnalyticsTypes type = DBAnalyticsTypes::NONE;
    std::string eventID;
    bool sendToDB = true;
};

// --- Daily
// A daily gift was handed out (index: the gift's place in the week). The gift record itself
// belongs to the daily-gift module.
struct GEvent_Day_DailyGiftRecieved : GEvent<GEvent_Day_DailyGiftRecieved> {
    int index = 0;
};

// --- Notifications
struct GEVent_Not_NotificationClicked : GEvent<GEVent_Not_NotificationClicked> {};

// --- Match3
struct GEvent_InitialFall : GEvent<GEvent_InitialFall> {};
struct GEvent_ChangeTurn : GEvent<GEvent_ChangeTurn> {
    int lastPlayer = 0;
    int newPlayer = 0;
};
struct GEvent_ChangeRound : GEvent<GEvent_ChangeRound> {
    int newRound = 0;
};
struct GEvent_ClickTile : GEvent<GEvent_ClickTile> {
    int x = 0;
    int y = 0;
};
struct GEvent_AddScore : GEvent<GEvent_AddScore> {
    int quantity = 0;
};
struct GEvent_UseBooster : GEvent<GEvent_UseBooster> {};
struct GEvent_OnMatchGameFoundSuccess : GEvent<GEvent_OnMatchGameFoundSuccess> {
    std::string gameID;
};
struct GEvent_OnExecutionEventCompleted : GEvent<GEvent_OnExecutionEventCompleted> {};
struct GEvent_OnSelectBooster : GEvent<GEvent_OnSelectBooster> {
    std::string boosterID;
};
struct GEvent_OnSearchGameInitialized : GEvent<GEvent_OnSearchGameInitialized> {};
struct GEvent_OnAvatarSelected : GEvent<GEvent_OnAvatarSelected> {
    std::string avatarName;
};
struct GEvent_OnUserDataUpdated : GEvent<GEvent_OnUserDataUpdated> {};
struct GEvent_OnRouletteAmountUpdated : GEvent<GEvent_OnRouletteAmountUpdated> {};
struct GEvent_OnBoosterAmountUpdated : GEvent<GEvent_OnBoosterAmountUpdated> {};
struct GEvent_ActiveSpecialOffer : GEvent<GEvent_ActiveSpecialOffer> {
    bool active = false;
};
struct GEvent_ShowNoConnectionAdvice : GEvent<GEvent_ShowNoConnectionAdvice> {
    std::function<void()> callback;
    std::string descriptionText;
    bool showButton = true;
};
struct GEvent_ShowChallengePopUp : GEvent<GEvent_ShowChallengePopUp> {
    std::function<void()> callback;
};
struct GEvent_AnimateChallengeUI : GEvent<GEvent_AnimateChallengeUI> {
    std::function<void()> callback;
};
struct GEvent_AnimateSugarTime : GEvent<GEvent_AnimateSugarTime> {
    std::function<void()> callback;
};
struct GEvent_InitializeBackground : GEvent<GEvent_InitializeBackground> {};

// --- Resolution
struct GEvent_Resolution_ScreenResolutionChanged
    : GEvent<GEvent_Resolution_ScreenResolutionChanged> {};

// --- Roulette
struct GEvent_RoulettePopUp_HintSales : GEvent<GEvent_RoulettePopUp_HintSales> {
    int amount = 0;
    bool animated = false;
};
struct GEvent_PopUpRoulette_Closed : GEvent<GEvent_PopUpRoulette_Closed> {};

// --- Rewarded panel
struct GEvent_PlayerWatchedRewarded : GEvent<GEvent_PlayerWatchedRewarded> {
    bool ThrowAnalytics = false;
    std::string origin;
    int levelID = 0;
    std::optional<int> RouletteID;
};
struct GEvent_RewardedOptionGaveToPlayer : GEvent<GEvent_RewardedOptionGaveToPlayer> {
    bool ThrowAnalytics = false;
    std::string origin;
    int levelID = 0;
    std::optional<int> RouletteID;
};

// --- Online match
struct GEvent_OnMatchGameFound : GEvent<GEvent_OnMatchGameFound> {
    std::string gameID;
    bool isAgainstBot = false;
};

// --- Share
struct GEvent_Share : GEvent<GEvent_Share> {
    bool HasScreenshot = false;
    std::string Description;
};
