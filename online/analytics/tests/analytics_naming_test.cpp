// Event names built from the configurations (tests/WorkedExamples.json), the game's events,
// the bus listeners, the ad hooks and the screen reports.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

#include "framework/GEvents.h"
#include "online/analytics/tests/AnalyticsFixture.h"
#include "platform/database/RedisBackend.h"
#include "platform/database/TestRedisServer.h"

using platform::AnalyticsParameter;
using NameList = std::vector<std::string>;

namespace {

// One call and what it must leave in the file: all names in order, and the parameters of the last
// record only.
struct Example {
    const char* what;
    std::function<void(Analytics&)> fire;
    NameList names;
    std::vector<AnalyticsParameter> lastParameters;
};

// Padding sets a minimum width: 7 becomes 007 while 1234 and 12345 stay whole. The match cases
// divide integers, so 95 / 30 passes 3 and 20 / 30 passes 0. Legacy cases expect no parameters
// because the amount is in the name; new-form cases expect the amount as a parameter instead.
std::vector<Example> WorkedExampleCases() {
    return {
        {"games played, 7 games",
         [](Analytics& a) { a.FireGamesPlayedAnalityc(7); },
         {"GamesPlayed_Game_007_EN"},
         {}},
        {"games played, 1234 games",
         [](Analytics& a) { a.FireGamesPlayedAnalityc(1234); },
         {"GamesPlayed_Game_1234_EN"},
         {}},
        {"level 10 won with 250 coins: counted, then grouped and swapped",
         [](Analytics& a) { a.PlayerFinishesSession_Listener(true, 10, 250); },
         {"Level_x010_EN", "Coins_10_Mid"},
         {}},
        {"level 7 is no multiple of the group size: only the coins",
         [](Analytics& a) { a.PlayerFinishesSession_Listener(true, 7, 250); },
         {"Coins_07_Mid"},
         {}},
        {"a lost level sends nothing",
         [](Analytics& a) { a.PlayerFinishesSession_Listener(false, 10, 250); },
         {},
         {}},
        {"booster of a rank-4 player",
         [](Analytics& a) { a.FireBoosterAnalitycs(4, "Lata de Comida"); },
         {"Booster_LatadeComida"},
         {{"level", std::int64_t{4}}}},
        {"single-player level 12",
         [](Analytics& a) { a.FireSinglePlayerAnalityc(12); },
         {"SinglePlayer_0012"},
         {}},
        {"won against the computer by 95 points",
         [](Analytics& a) { a.FireMatchBotAnalityc("W", 3, 2, 95 / 30); },
         {"W_3_2_3"},
         {}},
        {"lost against the computer by 20 points",
         [](Analytics& a) { a.FireMatchBotAnalityc("L", 3, 2, 20 / 30); },
         {"L_3_2_0"},
         {}},
        {"booster offer shown from the booster selection",
         [](Analytics& a) { a.FireShowBoosterByIAPAnalitycs(2, "King Dog", "BOOSTERS"); },
         {"ShowBoosterByIAP_BOOSTERS_KingDog"},
         {{"level", std::int64_t{2}}}},
        {"a legacy amount wider than its digits is written in full",
         [](Analytics& a) { a.RewardedViewed_listener("Chest", 12345, std::nullopt); },
         {"Viewed_Chest_12345"},
         {}},
        {"a rewarded option of a roulette slice",
         [](Analytics& a) { a.RewardedTotal_listener("Roulette", 3, 7); },
         {"Total_Roulette_id007_003"},
         {}},
        {"blanks go in a legacy name",
         [](Analytics& a) { a.FireJustExtraAnalityc("Run Out Of Time"); },
         {"RunOutOfTime"},
         {}},
        {"blanks stay in a new-form name",
         [](Analytics& a) { a.FireScreenAnalitycs(5, "My Home"); },
         {"Screen_My Home"},
         {{"games", std::int64_t{5}}}},
        {"the home screen",
         [](Analytics& a) { a.FireScreenAnalitycs(0, Analytics::ScreenTags::HOME); },
         {"Screen_Home"},
         {{"games", std::int64_t{0}}}},
    };
}

// The parameters are checked only when something was recorded, since back() needs a non-empty
// list; a missing event already fails the comparison of names.
void ExpectExample(const Example& c, const std::vector<platform::AnalyticsRecord>& records) {
    NameList names;
    for (const auto& r : records) names.push_back(r.name);
    EXPECT_EQ(names, c.names) << c.what;
    if (!records.empty()) {
        EXPECT_EQ(records.back().parameters, c.lastParameters) << c.what;
    }
}

}  // namespace

// The suite's name becomes part of each test's folder name.
class AnalyticsNaming : public AnalyticsFixture {};

TEST_F(AnalyticsNaming, TheWorkedExamplesGiveTheirNames) {
    for (const Example& c : WorkedExampleCases()) {
        // The client appends to one file, so it is removed to leave only this case's records.
        std::filesystem::remove(platform::AnalyticsClient::FilePath());
        // Counted events depend on the stored counter, which would otherwise carry over from the
        // case before.
        profile.AnalyticsCount().Clear();
        // Digits grown by one case would stay for the next: after 1234 games, a later 7 would read
        // GamesPlayed_Game_0007_EN instead of 007.
        analytics->Initialize(WorkedExamples());  // fresh digits
        c.fire(*analytics);
        ExpectExample(c, Records());
    }
}

TEST_F(AnalyticsNaming, TheWorkedExamplesReachTheServersStreamToo) {
    // A machine without the server skips this test and does not fail it.
    if (!platform::TestRedisServer::Available()) GTEST_SKIP() << "redis-server is not installed";
    platform::TestRedisServer server;
    ASSERT_TRUE(server.Start());
    platform::RedisSettings s = *platform::RedisSettings::FromUrl(server.Url(), nullptr);
    // The prefix is part of the key that the redis-cli command reads below,
    // "game:analytics:stream"; the two must change together.
    s.keyPrefix = "game:";
    auto db = std::make_shared<platform::RedisBackend>(s);
    platform::AnalyticsClient::SetStreamBackend(db);
    Start();
    NameList expected;
    // Unlike the test above, the file is kept between cases, so the order of events across all
    // cases is compared too.
    for (const Example& c : WorkedExampleCases()) {
        profile.AnalyticsCount().Clear();
        analytics->Initialize(WorkedExamples());
        c.fire(*analytics);
        expected.insert(expected.end(), c.names.begin(), c.names.end());
    }
    // The flush comes before both reads, so that the stream is complete when redis-cli is asked
    // for it.
    ASSERT_TRUE(platform::AnalyticsClient::FlushStream(std::chrono::seconds(60)));
    EXPECT_EQ(Names(), expected);
    // The stream holds the file's lines: read back through redis-cli as an operator would.
    const std::string cmd = "redis-cli -p " + std::to_string(server.Port()) +
                            " --raw XRANGE game:analytics:stream - + 2>&1";
    std::string out;
    // If the command cannot be started, the output stays empty and the last comparison fails. The
    // buffer has no terminator, so each block is appended with its length.
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    NameList streamed;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        platform::AnalyticsRecord r;
        // The raw reply puts entry ids, field names and values on lines of their own; only the
        // values that are JSON records start with a brace.
        if (line.starts_with("{") && platform::AnalyticsClient::FromLine(line, &r))
            streamed.push_back(r.name);
    }
    EXPECT_EQ(streamed, expected);
}

// The group is the one with the highest threshold that the coins reach, whatever the order of the
// table: with Low 0, Mid 100 and High 1000, 250 coins give Mid and 5000 give High.
TEST_F(AnalyticsNaming, GroupsFollowTheirThresholds) {
    Start();
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, int>> table;
        int coins;
        bool legacy;
        std::string name;
    } cases[] = {
        {"below every threshold: an empty group keeps its separators",
         {{"Mid", 100}, {"High", 1000}},
         50,
         true,
         "Coins_07_"},
        {"equal thresholds: the later entry wins",
         {{"A", 100}, {"B", 100}, {"Low", 0}},
         100,
         true,
         "Coins_07_B"},
        {"unsorted table", {{"High", 1000}, {"Low", 0}, {"Mid", 100}}, 5000, true, "Coins_07_High"},
        {"new form", {{"Low", 0}, {"Mid", 100}, {"High", 1000}}, 250, false, "Coins_Mid"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(platform::AnalyticsClient::FilePath());
        analytics->Initialize(WorkedExamples());
        auto& coins = Settings().Coins;
        // Drops the groups of the worked examples first; entries are then added in the case's
        // order, which decides between equal thresholds.
        coins.SpecialGroupingDic = {};
        for (const auto& [k, v] : c.table) coins.SpecialGroupingDic.Add(k, v);
        coins.LegacyAnalytic = c.legacy;
        // Matters to the new form only, as the legacy form sends no parameter.
        coins.ParameterName = "level";
        // 7 is the amount and c.coins picks the group. Swapping puts the amount first, as in
        // Coins_07_Mid; the new form moves the 7 into the parameter.
        analytics->LaunchEvent(coins, 7, c.coins, true);
        // An assertion rather than an expectation, because back() below needs a record.
        ASSERT_EQ(Names(), NameList{c.name}) << c.what;
        if (!c.legacy) {
            EXPECT_EQ(Records().back().parameters,
                      (std::vector<AnalyticsParameter>{{"level", std::int64_t{7}}}));
        }
    }
}

TEST_F(AnalyticsNaming, LocalizeBothSendsTwoEventsTheOneWithoutLanguageFirst) {
    Start();
    // Fired on the bus, so the listener registered by Start is tested along with the naming.
    GEvent_GF_NewUser e;
    e.FireEvent();
    EXPECT_EQ(Names(), (NameList{"NewUser", "NewUser_EN"}));
}

TEST_F(AnalyticsNaming, ALocalizeValueOutsideTheThreeSendsNothing) {
    Start();
    // The cast makes a value that matches none of the three modes; the event is then dropped, with
    // no fallback to the name without language.
    Settings().JustExtra.Localize = static_cast<AnalyticsLocalizeType>(3);
    analytics->FireJustExtraAnalityc("x");
    EXPECT_TRUE(Names().empty());
}

TEST_F(AnalyticsNaming, AGroupedEventGoesOutWithUseOffAndAPlainOneDoesNot) {
    Start();
    Settings().Coins.Use = false;
    Settings().JustExtra.Use = false;
    // Level 7 is no multiple of the level event's group size, so the coins event is the only one
    // this call can send.
    analytics->PlayerFinishesSession_Listener(true, 7, 250);
    analytics->FireJustExtraAnalityc("hidden");
    EXPECT_EQ(Names(), NameList{"Coins_07_Mid"});
}

TEST_F(AnalyticsNaming, ACountedEventGoesOutOnEveryGroupSizeThCount) {
    Start();
    // The group size is 3, so counts 3, 6 and 9 send an event; the tenth raises the counter to 10
    // and sends nothing.
    for (int i = 0; i < 10; ++i)
        analytics->LaunchEvent(Settings().Interstitial_X, std::nullopt, true);
    EXPECT_EQ(Names(), (NameList{"Interstitial_x3", "Interstitial_x6", "Interstitial_x9"}));
    // The counter lives in the profile.
    EXPECT_EQ(profile.AnalyticsCount().At("inter"), 10);
}

TEST_F(AnalyticsNaming, ACountedEventWithoutAProfileSendsNothing) {
    Start();
    // The counters live in the profile, so without one there is no dictionary to count in. Level
    // 10 would go out otherwise, as the worked examples show.
    ProfileServices::Get().CurrentProfile = [] { return static_cast<Profile*>(nullptr); };
    analytics->LaunchEvent(Settings().Level_X, 10, false);
    EXPECT_TRUE(Names().empty());
}

TEST_F(AnalyticsNaming, TheBusListenersSendTheirEvents) {
    Start();
    // The same event type gives two names, chosen by HasScreenshot; the untouched second one shows
    // that it is false by default.
    GEvent_Share share;
    share.HasScreenshot = true;
    share.FireEvent();
    GEvent_Share plainShare;
    plainShare.FireEvent();
    GEVent_Not_NotificationClicked notification;
    notification.FireEvent();
    GEvent_Day_DailyGiftRecieved gift;
    gift.index = 3;
    gift.FireEvent();
    GEvent_GF_PlayerGoesIntoNewSession session;
    session.level_id = 12;
    session.FireEvent();
    GEvent_PlayerWatchedRewarded watched;
    watched.origin = "Chest";
    watched.levelID = 4;
    watched.FireEvent();
    // Finished sessions arrive through a signal of the services, not through the bus. Level 7
    // leaves just the coins event.
    AnalyticsServices::OnPlayerFinishSession.Invoke(true, 7, 250);
    EXPECT_EQ(Names(), (NameList{"ShareScreenshot", "Share", "NotificationClicked", "DailyGift",
                                 "Game", "Viewed_Chest_004", "Coins_07_Mid"}));
    // Eight bus registrations and the one for finished sessions.
    EXPECT_EQ(analytics->ListenerCount(), 9u);
    // Disabled: nothing more is heard.
    analytics->SetEnabled(false);
    // Disabling must remove both kinds of registration, or a disabled component would go on
    // sending.
    EXPECT_EQ(analytics->ListenerCount(), 0u);
    GEvent_Share later;
    later.FireEvent();
    // Still the seven names listed above.
    EXPECT_EQ(Names().size(), 7u);
}

TEST_F(AnalyticsNaming, WithoutSettingsNothingIsHeardNorSent) {
    // Without an asset no listener is registered, but the operations can still be called and must
    // raise their statistics event.
    analytics->Initialize(nullptr);
    EXPECT_EQ(analytics->ListenerCount(), 0u);
    int statistics = 0;
    auto token = GEvent_OnLaunchAnalytic::RegisterListener([&](GEvent_OnLaunchAnalytic& e) {
        ++statistics;
        EXPECT_EQ(e.type, DBAnalyticsTypes::BUY_BOOSTER_BY_COINS);
        // The ID arrives without its blank, in the form the statistics maps use as keys.
        EXPECT_EQ(e.eventID, "AgujeroNegro");
    });
    analytics->FireBuyBoosterByCoinsAnalitycs(3, "Agujero Negro");
    // The lambda refers to a local variable, so it is removed before the test ends.
    GEvent_OnLaunchAnalytic::UnregisterListener(token);
    EXPECT_EQ(statistics, 1);
    EXPECT_TRUE(Names().empty());
}

TEST_F(AnalyticsNaming, EveryOperationRaisesItsStatisticsEventAfterItsAnalyticsEvent) {
    Start();
    // An empty type means that the operation raises no statistics event at all. That differs from
    // NONE, which is raised and heard but adds to no counter.
    struct Case {
        std::function<void(Analytics&)> fire;
        std::optional<DBAnalyticsTypes> type;
        std::string eventID;
    } cases[] = {
        {[](Analytics& a) { a.FireGamesPlayedAnalityc(3); }, DBAnalyticsTypes::NONE, ""},
        {[](Analytics& a) { a.FireChallengeRewardClaimed(1); }, DBAnalyticsTypes::NONE, ""},
        {[](Analytics& a) { a.FireRunOutOfBoostersAnalitycs(2); },
         DBAnalyticsTypes::RUN_OUT_OF_BOOSTERS, ""},
        {[](Analytics& a) { a.FireBuyBoosterByCoinsAnalitycs(2, "King Dog"); },
         DBAnalyticsTypes::BUY_BOOSTER_BY_COINS, "KingDog"},
        {[](Analytics& a) { a.FireBuyBoosterByIAPAnalitycs(2, "King Dog", "MENU"); },
         DBAnalyticsTypes::BUY_BOOSTER_BY_IAP, "KingDog"},
        {[](Analytics& a) { a.FireShowBoosterByIAPAnalitycs(2, "King Dog", "MENU"); },
         DBAnalyticsTypes::SHOW_BOOSTER, "KingDog"},
        {[](Analytics& a) { a.FireBuySpecialOfferAnalitycs(2, "Big Pack", "MENU"); },
         DBAnalyticsTypes::BUY_SPECIAL_OFFER, "BigPack"},
        {[](Analytics& a) { a.FireShowSpecialOfferAnalitycs(2, "Big Pack", "MENU"); },
         DBAnalyticsTypes::SHOW_SPECIAL_OFFER, "BigPack"},
        {[](Analytics& a) { a.FireClickBoosterByIAPAnalitycs(2, "King Dog", "MENU"); },
         std::nullopt, ""},
        {[](Analytics& a) { a.FireClickSpecialOfferAnalitycs(2, "Big Pack", "MENU"); },
         std::nullopt, ""},
        {[](Analytics& a) { a.FireBuySpin(2); }, std::nullopt, ""},
        {[](Analytics& a) { a.FireConnectedWithFacebookAnalitycs(); }, std::nullopt, ""},
        {[](Analytics& a) { a.FireBoosterAnalitycs(2, "Ovni"); }, std::nullopt, ""},
    };
    // Each operation runs with its configuration on and off: Use silences the analytics event but
    // must not silence the statistics.
    for (bool use : {true, false}) {
        for (const Case& c : cases) {
            std::filesystem::remove(platform::AnalyticsClient::FilePath());
            // Loading the settings again also undoes the Use flags and grown digits left by the
            // round before.
            analytics->Initialize(WorkedExamples());
            if (!use) {
                // Every plain configuration off: the statistics still go out.
                for (auto* cfg : {&Settings().GamesPlayed, &Settings().ChallengeRewardClaimed,
                                  &Settings().RunOutOfBoosters, &Settings().BuySpin,
                                  &Settings().ConnectedWithFacebook})
                    cfg->Use = false;
                for (auto* cfg : {&Settings().BuyBoosterByCoins, &Settings().BuyBoosterByIAP,
                                  &Settings().ShowBoosterByIAP, &Settings().ClickBoosterByIAP,
                                  &Settings().BuySpecialOffer, &Settings().ShowSpecialOffer,
                                  &Settings().ClickSpecialOffer, &Settings().Booster})
                    cfg->Use = false;
            }
            std::vector<std::pair<DBAnalyticsTypes, std::string>> heard;
            std::size_t eventsBefore = 0;
            auto token = GEvent_OnLaunchAnalytic::RegisterListener([&](GEvent_OnLaunchAnalytic& e) {
                heard.emplace_back(e.type, e.eventID);
                // Reads the file while the statistics event is being delivered: 1 here proves that
                // the analytics event was already written, 0 that there was none to write.
                eventsBefore = Names().size();
                EXPECT_TRUE(e.sendToDB);
            });
            c.fire(*analytics);
            // The listener refers to this round's heard and eventsBefore, so it must go before
            // they do; left registered, it would also be called in later rounds.
            GEvent_OnLaunchAnalytic::UnregisterListener(token);
            EXPECT_EQ(Names().size(), use ? 1u : 0u);
            if (c.type) {
                ASSERT_EQ(heard.size(), 1u);
                EXPECT_EQ(heard[0], std::make_pair(*c.type, c.eventID));
                EXPECT_EQ(eventsBefore, use ? 1u : 0u) << "the analytics event goes first";
            } else {
                EXPECT_TRUE(heard.empty());
            }
        }
    }
}

// ---- ads ----

namespace {

// An ad wrapper with its three events.
class FakeAdWrapper : public IAdAnalyticsEvents {
  public:
    // Tokens start at 1 and are not reused, so an old token cannot remove a newer hook.
    std::uint64_t AddAnalyticsHook(Hook hook, std::function<void()> handler) override {
        hooks[next] = {hook, std::move(handler)};
        return next++;
    }
    void RemoveAnalyticsHook(Hook hook, std::uint64_t token) override {
        auto it = hooks.find(token);
        // Token and kind must both match; a wrong pair removes nothing, and the hook counts in the
        // tests would show it.
        if (it != hooks.end() && it->second.first == hook) hooks.erase(it);
    }
    void Raise(Hook hook) {
        // Runs over a copy, so a handler may add or remove hooks without breaking the loop.
        auto copy = hooks;
        for (auto& [token, h] : copy)
            if (h.first == hook) h.second();
    }
    // Ordered by token, so handlers run in the order they were added.
    std::map<std::uint64_t, std::pair<Hook, std::function<void()>>> hooks;
    std::uint64_t next = 1;
};

}  // namespace

TEST_F(AnalyticsNaming, AdWrapperEventsCountUntilTheyAreUnregistered) {
    using H = IAdAnalyticsEvents::Hook;
    auto inter = std::make_shared<FakeAdWrapper>();
    auto rewarded = std::make_shared<FakeAdWrapper>();
    auto banner = std::make_shared<FakeAdWrapper>();
    // Registered before the settings arrive: counted once they are there.
    Analytics_Template::RegisterMediationAd_Interstitial(inter);
    Analytics_Template::RegisterMediationAd_Rewarded(rewarded);
    Analytics_Template::RegisterMediationAd_Banner(banner);
    // The hook is in place, but the component has no settings yet, so nothing can be sent.
    inter->Raise(H::Opening);
    EXPECT_TRUE(Names().empty());
    Start();
    for (int i = 0; i < 3; ++i) inter->Raise(H::Opening);  // counted from here: the third goes out
    inter->Raise(H::LeavingApp);
    rewarded->Raise(H::Completed);
    rewarded->Raise(H::LeavingApp);
    banner->Raise(H::LeavingApp);
    EXPECT_EQ(Names(), (NameList{"Interstitial_x3", "AdClickedInterstitial", "Rewarded",
                                 "AdClickedRewarded", "AdClickedBanner"}));
    // The third record is "Rewarded", a new-form event: its amount of 1 is in the parameter and
    // not in the name.
    EXPECT_EQ(Records()[2].parameters,
              (std::vector<AnalyticsParameter>{{"count", std::int64_t{1}}}));

    // A wrapper that went away is skipped; the others lose exactly their hooks.
    auto gone = std::make_shared<FakeAdWrapper>();
    Analytics_Template::RegisterMediationAd_Banner(gone);
    // Registrations hold weak pointers, so this destroys the wrapper and leaves an expired entry
    // for UnRegisterFromAds to step over.
    gone.reset();
    // Added directly on the wrapper and for the same kind of event, so it survives only if removal
    // goes by token and not by kind.
    auto foreign = inter->AddAnalyticsHook(H::Opening, [] {});
    Analytics_Template::UnRegisterFromAds();
    EXPECT_EQ(inter->hooks.size(), 1u);
    EXPECT_TRUE(inter->hooks.count(foreign));
    EXPECT_TRUE(rewarded->hooks.empty());
    EXPECT_TRUE(banner->hooks.empty());
    // With the hook still there, six more openings would pass two multiples of 3 and send two
    // events.
    for (int i = 0; i < 6; ++i) inter->Raise(H::Opening);
    banner->Raise(H::LeavingApp);
    // The five names from before the unregistration.
    EXPECT_EQ(Names().size(), 5u);
    // A second unregistration does nothing.
    Analytics_Template::UnRegisterFromAds();
    EXPECT_EQ(inter->hooks.size(), 1u);
}

TEST_F(AnalyticsNaming, AdHooksWithoutTheComponentSendNothing) {
    auto inter = std::make_shared<FakeAdWrapper>();
    Analytics_Template::RegisterMediationAd_Interstitial(inter);
    // The ad hooks are static and outlive the component, so they must cope with its absence. The
    // fixture's analytics pointer must not be used from here on.
    engine::DestroyImmediate(host_);
    host_ = nullptr;
    inter->Raise(IAdAnalyticsEvents::Hook::LeavingApp);
    EXPECT_TRUE(Names().empty());
    // Gives TearDown a live object to destroy in place of the one already gone.
    host_ = engine::GameObject::Create("Other");
}

// ---- screens ----

TEST_F(AnalyticsNaming, ScreensGoToTheClientAGameSceneWithItsLevel) {
    Start();
    // These two decide the form of the report: a game scene gets the language and the level padded
    // to four digits, so level 12 gives EN_Game_0012, while any other scene goes out under its
    // bare name.
    AnalyticsServices::Get().IsGameScene = [](const std::string& s) { return s == "Game"; };
    AnalyticsServices::Get().CurrentLevelId = [] { return 12; };
    Firebase_Template::DependenciesValid = false;  // screens do not wait for the services
    for (const char* scene : {"Menu", "Game"}) {
        GEvent_GF_SceneChange e;
        e.sceneName = scene;
        e.FireEvent();
    }
    const auto records = Records();
    // Stops the test here if a record is missing, as the lines below index both.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].kind, "screen");
    EXPECT_EQ(records[0].name, "Menu");
    EXPECT_EQ(records[0].screenClass, "GameFlow");
    EXPECT_EQ(records[1].name, "EN_Game_0012");
}

TEST_F(AnalyticsNaming, EventsWaitForTheServicesGate) {
    Start();
    Firebase_Template::DependenciesValid = false;
    // Sits on the host so that the engine's frames drive it; the waiting event is released through
    // those frames.
    auto* gate = host_->AddComponent<Firebase_Template>();
    ASSERT_NE(gate, nullptr);
    analytics->FireJustExtraAnalityc("waiting");
    EXPECT_TRUE(Names().empty());
    Firebase_Template::DependenciesValid = true;
    // Several frames give the gate time to see the flag; the single name expected afterwards also
    // shows that the event is not sent again on later frames.
    for (int i = 0; i < 3; ++i) engine_->RunFrame();
    EXPECT_EQ(Names(), NameList{"waiting"});
}
