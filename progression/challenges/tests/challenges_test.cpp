// The challenges manager on a headless engine, a hand-set clock and a profile: which challenge
// runs when, the reward track's counts, the points' cap, the records left out, the settings'
// images and the module's start with and without its settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "engine/Application.h"
#include "engine/MainThread.h"
#include "framework/DebugEvent.h"
#include "framework/remote/RemoteConfigManager.h"
#include "framework/remote/RemoteConfig_Profile.h"
#include "framework/time/TimeSystem.h"
#include "menus/tests/TracedEngineTest.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "progression/challenges/ChallengesManager.h"

namespace {

using Json = nlohmann::ordered_json;

// One reward step in the JSON form the track is stored in. The amount is fixed because the tests
// look at the points and the keys.
Json Step(int points, const std::string& currency = "Money") {
    return {{"Currency_Key", currency}, {"Amount", 100}, {"UnlockPoints", points}};
}

// Builds a record as the remote list would hold it. The dates stay unchecked text, so a test can
// also build records that Initialize has to refuse.
ChallengeData Challenge(const std::string& id, const std::string& start, const std::string& end,
                        std::vector<int> steps = {10, 50, 100}) {
    ChallengeData c;
    c.id = id;
    c.initDate = start;
    c.endDate = end;
    for (int p : steps) c.rewards.push_back(Step(p));
    return c;
}

// A mistyped date in a test is reported as a failure with its text, and a default date is returned
// so that the caller can go on.
DateTime Parsed(const std::string& text) {
    auto d = DateTime::ParseDayMonthYear(text);
    EXPECT_TRUE(d) << text;
    return d.value_or(DateTime());
}

// All three times are the same instant; GetChallengeData looks at GMT alone.
DateTime_Online Online(const std::string& gmt) {
    const DateTime t = Parsed(gmt);
    return DateTime_Online(t, t, t);
}

// The lists differ on purpose. CHEESE_RUN has every entry, BONE_RUSH has a title and a trophy but
// no token image or tint, and OLD_CUP appears in the trophy list alone, which is enough to make it
// a known id. The ordered JSON type keeps the keys in the order written here.
const Json kSettings = Json::parse(R"({
  "defaultTitleImage": "Title_Default",
  "TitleImagesDictionary": {"_keys": ["CHEESE_RUN", "BONE_RUSH"], "_values": ["Title_Cheese", "Title_Bone"]},
  "defaultBoneImage": "Bone_Default",
  "BoneImagesDictionary": {"_keys": ["CHEESE_RUN"], "_values": ["Bone_Cheese"]},
  "defaultTrophyImage": "Trophy_Default",
  "TrophyImagesDictionary": {"_keys": ["CHEESE_RUN", "BONE_RUSH", "OLD_CUP"],
                             "_values": ["Trophy_Cheese", "Trophy_Bone", "Trophy_Old"]},
  "defaultLightbackColor": "#FFFFFFFF",
  "LigbackColorsDictionary": {"_keys": ["CHEESE_RUN"], "_values": ["#FF8000"]}
})");

// Each test gets a fresh host object, profile and remote list. Time comes from the clock field,
// which At rewrites; Start fills the list and initialises a manager on the host.
class Challenges : public TracedEngineTest {
  protected:
    void SetUp() override {
        TracedEngineTest::SetUp();
        // A fixed time zone keeps the device's local time equal to UTC on whatever machine runs
        // the tests.
        setenv("TZ", "UTC", 1);
        tzset();
        clock = DateTime(2021, 3, 1).Ticks();
        // The function reads the field at each call, so a later At takes effect without installing
        // it again.
        DateTime::SetUtcClock([this] { return clock; });
        TimeSystem::ResetStaticState();
        engine::Application::SetReachabilityOverride(0);  // offline: the device clock
        // The fixture keeps its own pointer to the settings it installs, which lets Start fill the
        // list afterwards.
        rc = std::make_shared<RemoteConfig_Profile>();
        rc->RC_ChallengesSettings = std::make_shared<Challenges_RCSettings>();
        RemoteConfigManager_Template::Profile_RCSettings = rc;
        ProfileServices::Reset();
        ProfileServices::Get().CurrentProfile = [this] { return &profile; };
        // Lets the profile side reach the running challenge through the singleton;
        // ResetClearsTheProgressForTheNextChallenge depends on it.
        ProfileServices::Get().CurrentChallenge = [] {
            ChallengesManager* m = ChallengesManager::i();
            return m ? m->CurrentChallenge() : std::nullopt;
        };
        ChallengesManager::ResetStaticState();
        host = engine::GameObject::Create("VelmorHost");
    }
    void TearDown() override {
        // The host goes first, while the services and the config its manager may use are still in
        // place. It is null when a test has destroyed it itself.
        if (host) engine::DestroyImmediate(host);
        ChallengesManager::ResetStaticState();
        ProfileServices::Reset();
        RemoteConfigManager_Template::Profile_RCSettings.reset();
        engine::Application::SetReachabilityOverride(-1);
        TimeSystem::ResetStaticState();
        // The clock function and the profile hooks capture this fixture, so they must be removed
        // before it is gone.
        DateTime::SetUtcClock(nullptr);
        // One test sets this. Clearing it here also covers the case where that test stops early at
        // a failed assertion.
        unsetenv("GAME_ONLINE_TIME_URL");
        TracedEngineTest::TearDown();
    }
    // A manager over the list, with the test's settings unless told otherwise.
    ChallengesManager* Start(std::vector<ChallengeData> list, bool withSettings = true) {
        // The list must be in place before Initialize, which copies it once; a later change to it
        // would not reach the manager.
        rc->RC_ChallengesSettings->CHALLENGES = std::move(list);
        auto* m = host->AddComponent<ChallengesManager>();
        m->Initialize(withSettings ? std::make_shared<const Json>(kSettings) : nullptr);
        return m;
    }
    // The device clock (offline, so the device time stands for GMT).
    void At(const std::string& text) { clock = Parsed(text).Ticks(); }

    std::shared_ptr<RemoteConfig_Profile> rc;
    Profile profile;
    engine::GameObject* host = nullptr;
    // The current device time in ticks.
    int64_t clock = 0;
};

TEST_F(Challenges, TheStartIsIncludedAndTheEndIsNot) {
    ChallengesManager* m = Start({Challenge("CHEESE_RUN", "01/03/2021 00:00:00", "08/03/2021 00:00:00")});
    const struct {
        const char* gmt;
        bool runs;
    } cases[] = {
        {"28/02/2021 23:59:59", false},
        {"01/03/2021 00:00:00", true},
        {"07/03/2021 23:59:59", true},
        {"08/03/2021 00:00:00", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m->GetChallengeData(Online(c.gmt)).has_value(), c.runs) << c.gmt;
        At(c.gmt);
        // This refresh must come before CurrentChallenge below. At 08/03 the cache still holds the
        // challenge found on 07/03, and CurrentChallenge alone would answer it.
        const auto active = m->GetActiveChallenge();
        EXPECT_EQ(active.has_value(), c.runs) << c.gmt;
        EXPECT_EQ(m->CurrentChallenge().has_value(), c.runs) << c.gmt;
    }
}

TEST_F(Challenges, OverlappingChallengesGiveTheFirstInTheListAndAGapGivesNone) {
    ChallengesManager* m = Start({Challenge("CHEESE_RUN", "01/03/2021 00:00:00", "10/03/2021 00:00:00"),
                                  Challenge("BONE_RUSH", "05/03/2021 00:00:00", "20/03/2021 00:00:00"),
                                  Challenge("OLD_CUP", "01/04/2021 00:00:00", "10/04/2021 00:00:00")});
    // On 06/03 both of the first two records run and the earlier in the list wins. On 15/03 only
    // BONE_RUSH is left, and 25/03 falls between its end on 20/03 and the start of OLD_CUP on
    // 01/04.
    EXPECT_EQ(m->GetChallengeData(Online("06/03/2021 12:00:00"))->ID(), "CHEESE_RUN");
    EXPECT_EQ(m->GetChallengeData(Online("15/03/2021 12:00:00"))->ID(), "BONE_RUSH");
    EXPECT_FALSE(m->GetChallengeData(Online("25/03/2021 12:00:00")));
    EXPECT_EQ(m->GetChallengeData(Online("01/04/2021 00:00:00"))->ID(), "OLD_CUP");
}

// The counts come from the record itself, so no manager is started. With steps 10, 50, 100, a
// total of 95 has reached two steps and lies between 50 and 100. A step counts as reached at
// exactly its points, and from the last step on both neighbours are 100. Below the first step the
// previous threshold is 0, for negative points too.
TEST_F(Challenges, TheTrackCountsStepsAndNamesTheNearestThresholds) {
    const ChallengeData c = Challenge("CHEESE_RUN", "01/03/2021 00:00:00", "08/03/2021 00:00:00");
    const ChallengeData empty = Challenge("X", "01/03/2021 00:00:00", "08/03/2021 00:00:00", {});
    const struct {
        const ChallengeData* challenge;
        int points, reached, previous, next;
    } cases[] = {
        {&c, 95, 2, 50, 100}, {&c, 100, 3, 100, 100}, {&c, 130, 3, 100, 100},
        {&c, 5, 0, 0, 10},    {&c, 10, 1, 10, 50},    {&c, -1, 0, 0, 10},
        {&empty, 40, 0, 0, 0},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(k.challenge->GetNumRewards(k.points), k.reached) << k.points;
        EXPECT_EQ(k.challenge->GetNearestRewards(k.points), std::make_pair(k.previous, k.next)) << k.points;
    }
}

TEST_F(Challenges, PointsStopAtTheLastStepWithAChallengeAndHaveNoFloor) {
    At("02/03/2021 10:00:00");
    ChallengesManager* m = Start({Challenge("CHEESE_RUN", "01/03/2021 00:00:00", "08/03/2021 00:00:00")});
    // This call also fills the cache. AddChallengePoints makes no lookup of its own, so without it
    // the cap would not apply.
    ASSERT_TRUE(m->CurrentChallenge());
    profile.ChallengePoints(90);
    m->AddChallengePoints(30, true);
    EXPECT_EQ(profile.ChallengePoints(), 100);
    // The value from before the addition, not the capped result.
    EXPECT_EQ(m->LastChallengePoints(), 90);
    EXPECT_TRUE(m->AnimateChallenge());

    profile.ChallengePoints(0);
    // The cap is an upper limit only, so 0 - 1 passes through as -1.
    m->AddChallengePoints(-1, false);
    EXPECT_EQ(profile.ChallengePoints(), -1);
    EXPECT_EQ(m->LastChallengePoints(), 0);
    EXPECT_FALSE(m->AnimateChallenge());

    // Between challenges nothing is cached: the points are added as they are and the
    // animation flag keeps its value.
    m->AddChallengePoints(5, true);
    At("09/03/2021 10:00:00");
    // The refresh empties the cache; CurrentChallenge would go on answering the ended challenge,
    // and the cap at 100 would still hold. With the cache empty, 90 + 30 stays 120.
    EXPECT_FALSE(m->GetActiveChallenge());
    profile.ChallengePoints(90);
    m->AddChallengePoints(30, true);
    EXPECT_EQ(profile.ChallengePoints(), 120);
    EXPECT_TRUE(m->AnimateChallenge()) << "kept from the capped addition before";
}

TEST_F(Challenges, UnusableRecordsAreLeftOutAndLogged) {
    At("02/03/2021 10:00:00");
    // Each faulty record breaks one rule and is otherwise usable, so a missing log line points to
    // the rule that was not applied. Here the steps run downwards, 50 and then 10.
    ChallengeData unsorted = Challenge("UNSORTED", "01/03/2021 00:00:00", "08/03/2021 00:00:00", {50, 10});
    ChallengeData noKey = Challenge("NO_KEY", "01/03/2021 00:00:00", "08/03/2021 00:00:00");
    // Only the second step loses its key: one bad step is enough to drop the whole record.
    noKey.rewards[1].erase("Currency_Key");
    ChallengeData halfPoints = Challenge("HALF", "01/03/2021 00:00:00", "08/03/2021 00:00:00");
    // Step points must be whole numbers.
    halfPoints.rewards[0]["UnlockPoints"] = 2.5;
    // The usable record stands last, so finding it shows that loading went on past all the refused
    // ones.
    ChallengesManager* m = Start({
        Challenge("ISO_DATE", "2021-03-01", "2021-03-08"),
        Challenge("SHORT_DATE", "1/3/2021 00:00:00", "08/03/2021 00:00:00"),
        Challenge("NO_FEB_30", "30/02/2021 00:00:00", "08/03/2021 00:00:00"),
        Challenge("BACKWARDS", "08/03/2021 00:00:00", "01/03/2021 00:00:00"),
        Challenge("", "01/03/2021 00:00:00", "08/03/2021 00:00:00"),
        unsorted, noKey, halfPoints,
        Challenge("CHEESE_RUN", "01/03/2021 00:00:00", "08/03/2021 00:00:00"),
    });
    ASSERT_EQ(m->Challenges().size(), 1u);
    const auto current = m->CurrentChallenge();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->ID(), "CHEESE_RUN");
    for (const char* id : {"ISO_DATE", "SHORT_DATE", "NO_FEB_30", "BACKWARDS", "UNSORTED", "NO_KEY", "HALF"})
        EXPECT_TRUE(Logged(std::string("Challenges: the challenge \"") + id + "\" is left out")) << id;
    // The message quotes the offending text, so that whoever edits the remote list can find it.
    EXPECT_TRUE(Logged("its start \"2021-03-01\" is not of the form dd/MM/yyyy HH:mm:ss"));
    EXPECT_TRUE(Logged("Challenges: the challenge \"\" is left out: it has no id"));
}

TEST_F(Challenges, TheFoundChallengeCarriesItsImagesAndAMissingIdTheDefaults) {
    At("02/03/2021 10:00:00");
    ChallengesManager* m = Start({Challenge("CHEESE_RUN", "01/03/2021 00:00:00", "08/03/2021 00:00:00"),
                                  Challenge("NEW_ONE", "08/03/2021 00:00:00", "15/03/2021 00:00:00")});
    // On 02/03 the first record runs and is listed in all four dictionaries, so none of its values
    // is a default.
    auto c = m->CurrentChallenge();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->ChallengeImage(), "Title_Cheese");
    EXPECT_EQ(c->BoneImage(), "Bone_Cheese");
    EXPECT_EQ(c->TrophyImage(), "Trophy_Cheese");
    // "#FF8000" gives red 255/255, green 128/255 and blue 0; with no alpha digits the alpha is 1.
    EXPECT_EQ(c->LightbackColor(), (ChallengeColor{1, 128 / 255.f, 0, 1}));

    At("09/03/2021 10:00:00");
    // A refresh is needed because the cache still holds CHEESE_RUN. NEW_ONE is in none of the
    // dictionaries, so each value falls back to its own default.
    c = m->GetActiveChallenge();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->ChallengeImage(), "Title_Default");
    EXPECT_EQ(c->BoneImage(), "Bone_Default");
    EXPECT_EQ(c->TrophyImage(), "Trophy_Default");
    EXPECT_EQ(c->LightbackColor(), (ChallengeColor{1, 1, 1, 1}));
    EXPECT_EQ(m->GetTitleImage(""), "Title_Default");
    // The settings answer for ids that the remote list of this test does not contain.
    EXPECT_EQ(m->GetTrophyImage("BONE_RUSH"), "Trophy_Bone");
    // Every id of the trophy list, in its order (not the remote list).
    EXPECT_EQ(m->GetAllChallengesIDs(), (std::vector<std::string>{"CHEESE_RUN", "BONE_RUSH", "OLD_CUP"}));
}

TEST_F(Challenges, ResetClearsTheProgressForTheNextChallenge) {
    At("07/03/2021 23:00:00");
    ChallengesManager* m = Start({Challenge("CHEESE_RUN", "01/03/2021 00:00:00", "08/03/2021 00:00:00"),
                                  Challenge("BONE_RUSH", "08/03/2021 00:00:00", "15/03/2021 00:00:00")});
    // The profile takes the running challenge through the hook set in SetUp. Points and rewards
    // are added after this, since a reset clears them.
    profile.ResetChallenge();
    ASSERT_EQ(profile.currentChallenge->ID(), "CHEESE_RUN");
    profile.ChallengePoints(60);
    profile.AddRewardClaimed(RewardData::GetCoinsRewards(100, 200));

    // The challenge ended: it stays current until someone resets.
    At("08/03/2021 00:00:01");
    // One second past the end the cached challenge is still answered, which leaves time to show
    // its result before the reset.
    EXPECT_EQ(m->CurrentChallenge()->ID(), "CHEESE_RUN");
    m->ResetChallenge();
    EXPECT_EQ(m->CurrentChallenge()->ID(), "BONE_RUSH");
    // The profile has moved on too: ResetChallenge refreshed the manager before it reset the
    // profile.
    EXPECT_EQ(profile.currentChallenge->ID(), "BONE_RUSH");
    EXPECT_EQ(profile.ChallengePoints(), 0);
    EXPECT_TRUE(profile.RewardsClaimed().empty());
}

TEST_F(Challenges, WhileTheClockIsFetchedTheLastFoundStandsAndTheAnswerReplacesIt) {
    // The clock's offsets known: 05/03 GMT.
    const DateTime known = Parsed("05/03/2021 12:00:00");
    ChallengesManager* m = Start({Challenge("CHEESE_RUN", "01/03/2021 00:00:00", "08/03/2021 00:00:00"),
                                  Challenge("BONE_RUSH", "08/03/2021 00:00:00", "15/03/2021 00:00:00")});
    // With the offsets known the time is there at once, so this lookup finishes without waiting
    // and leaves CHEESE_RUN in the cache.
    TimeSystem::UpdateTimeSpanOffsets(known, known);
    EXPECT_EQ(m->GetActiveChallenge()->ID(), "CHEESE_RUN");

    // The offsets forgotten, a network and a time server that refuses: the lookup must fetch.
    TimeSystem::ResetStaticState();
    engine::Application::SetReachabilityOverride(2);
    setenv("GAME_ONLINE_TIME_URL", "http://127.0.0.1:9/", 1);
    // The device date lies in the second challenge, so the switch to BONE_RUSH shows that the
    // fallback time was used.
    At("10/03/2021 12:00:00");
    const auto during = m->GetActiveChallenge();
    ASSERT_TRUE(during);
    EXPECT_EQ(during->ID(), "CHEESE_RUN") << "answered at once with the one found last";
    // The refused fetch falls back to the device time, which then decides.
    for (int i = 0; i < 2000 && m->CurrentChallenge()->ID() == "CHEESE_RUN"; ++i) {
        // No engine loop runs in the test, so frames and the main-thread queue are driven by hand
        // to let the fetch and its continuation finish.
        eng->RunFrame();
        engine::MainThreadQueue::Get().Drain();
    }
    EXPECT_EQ(m->CurrentChallenge()->ID(), "BONE_RUSH");
}

TEST_F(Challenges, TheModuleStartsWithoutSettingsOrLoaderWithTheDefaultImages) {
    // The list is filled directly and not through Start, because here the initializer creates the
    // manager.
    rc->RC_ChallengesSettings->CHALLENGES = {Challenge("CHEESE_RUN", "01/03/2021 00:00:00", "08/03/2021 00:00:00")};
    At("02/03/2021 10:00:00");
    ChallengesInitializer init;
    EXPECT_EQ(init.Link().velmorName, "Challenges");

    // A loader that finds no asset.
    int ready = 0;
    init.Initialize(VelmorInitParameters(host, [&] { ++ready; },
                                         [](const std::string& name, SettingsCallback done) {
                                             EXPECT_EQ(name, "ChallengesSettings");
                                             // The loader answers within the call, so the ready
                                             // count can be checked right after it.
                                             done(nullptr);
                                         }));
    EXPECT_EQ(ready, 1);
    // Initialize made this manager the singleton even though it got no asset.
    ChallengesManager* m = ChallengesManager::i();
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->HasSettings());
    EXPECT_TRUE(Logged("Challenges: no settings \"ChallengesSettings\""));
    const auto c = m->CurrentChallenge();
    ASSERT_TRUE(c) << "the challenge runs without its images";
    EXPECT_EQ(c->TrophyImage(), ChallengesSettings::BUILTIN_TROPHY);
    EXPECT_EQ(c->BoneImage(), ChallengesSettings::BUILTIN_BONE);
    // Known ids come from the trophy list of the settings, not from the remote records, so there
    // are none although a challenge runs.
    EXPECT_TRUE(m->GetAllChallengesIDs().empty());

    // No loader at all: still ready.
    logs.clear();
    engine::GameObject* other = engine::GameObject::Create("Other");
    init.Initialize(VelmorInitParameters(other, [&] { ++ready; }, nullptr));
    EXPECT_EQ(ready, 2);
    EXPECT_TRUE(Logged("Challenges: no settings loader"));
    // TearDown destroys only the host, so this object is removed here.
    engine::DestroyImmediate(other);

    // An asset that is not a settings object counts as none.
    logs.clear();
    auto* third = host->AddComponent<ChallengesManager>();
    // Valid JSON but an array: Read refuses it and the manager goes on with the defaults, as with
    // no asset.
    third->Initialize(std::make_shared<const Json>(Json::array({1, 2})));
    EXPECT_FALSE(third->HasSettings());
    EXPECT_TRUE(Logged("not a JSON object"));
}

TEST(ChallengeDates, OnlyTheExactFormParses) {
    // 2024 is a leap year, so 29/02 is accepted, while the same day in 2023 is not. The other
    // texts each miss the form or a range: month 13, hour 24, a one-digit day, a trailing space, a
    // "T" between date and time.
    EXPECT_EQ(DateTime::ParseDayMonthYear("29/02/2024 23:59:58"), DateTime(2024, 2, 29, 23, 59, 58));
    for (const char* bad : {"29/02/2023 00:00:00", "2026-12-01", "01/13/2021 00:00:00", "1/03/2021 00:00:00",
                            "01/03/2021 24:00:00", "01/03/2021 00:00:00 ", "01/03/2021T00:00:00", ""})
        EXPECT_FALSE(DateTime::ParseDayMonthYear(bad)) << bad;
}

}  // namespace

namespace {

TEST(ChallengeThemes, EachDeveloperThemeNamesItsChallengeAndAnyOtherTextIsItsOwnId) {
    // The last rows are not in the theme table and come back as they are: the match is
    // case-sensitive, and a real id such as "BONE_RUSH" can be given directly.
    const std::pair<const char*, const char*> table[] = {
        {"Cheese", "CHEESE_RUN"},  {"GoldenRun", "GOLDEN_RUN"},  {"Halloween", "HALLOWEEN_RUN"},
        {"Jelly", "JELLY_RUN"},    {"VelmorRun", "TENTACLE_RUN"}, {"Watermelon", "WATERMELON_RUN"},
        {"halloween", "halloween"}, {"BONE_RUSH", "BONE_RUSH"},    {"", ""},
    };
    for (const auto& [theme, id] : table) EXPECT_EQ(ChallengesManager::ThemeChallengeId(theme), id) << theme;
}

TEST_F(Challenges, ADeveloperThemeRenamesTheRunningChallengeAndLooksItsImagesUpAgain) {
    At("02/03/2021 10:00:00");
    // Counted before the start because other listeners may exist already; the checks compare with
    // this number and not with zero.
    const size_t listeners = DebugEvent::ListenerCount();
    ChallengesManager* m = Start({Challenge("BONE_RUSH", "01/03/2021 00:00:00", "08/03/2021 00:00:00")});
    EXPECT_EQ(DebugEvent::ListenerCount(), listeners + 1);
    // BONE_RUSH has its own title, so the change to "Title_Cheese" below can only come from a new
    // lookup by the new id.
    ASSERT_EQ(m->CurrentChallenge()->ChallengeImage(), "Title_Bone");

    DebugEvent rank;
    // An event without a theme still reaches the manager, which must ignore it.
    rank.newLevel = true;
    rank.FireEvent();
    EXPECT_EQ(m->CurrentChallenge()->ID(), "BONE_RUSH") << "no theme: nothing changes";

    DebugEvent cheese;
    cheese.challengeTheme = "Cheese";
    cheese.FireEvent();
    auto c = m->CurrentChallenge();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->ID(), "CHEESE_RUN");
    EXPECT_EQ(c->ChallengeImage(), "Title_Cheese");
    EXPECT_EQ(c->BoneImage(), "Bone_Cheese");
    EXPECT_EQ(c->TrophyImage(), "Trophy_Cheese");
    EXPECT_EQ(c->LightbackColor(), (ChallengeColor{1, 128 / 255.f, 0, 1}));
    // Only the id and what is looked up by it change; the dates are still those of the BONE_RUSH
    // record.
    EXPECT_EQ(c->initDate, "01/03/2021 00:00:00") << "its dates and track stay";
    EXPECT_EQ(c->StepPoints(), (std::vector<int>{10, 50, 100}));

    // A theme without images of its own shows the defaults.
    DebugEvent jelly;
    // A second theme replaces the first: the token image returns to the default and does not keep
    // "Bone_Cheese".
    jelly.challengeTheme = "Jelly";
    jelly.FireEvent();
    c = m->CurrentChallenge();
    EXPECT_EQ(c->ID(), "JELLY_RUN");
    EXPECT_EQ(c->ChallengeImage(), "Title_Default");
    EXPECT_EQ(c->BoneImage(), "Bone_Default");

    // Destroyed at once and not at the end of a frame, so the listener count can be checked on the
    // next lines.
    engine::DestroyImmediate(host);
    // Keeps TearDown from destroying the host a second time.
    host = nullptr;
    EXPECT_EQ(DebugEvent::ListenerCount(), listeners) << "a gone manager hears nothing";
}

TEST_F(Challenges, ADeveloperThemeBetweenChallengesChangesNothing) {
    At("20/03/2021 10:00:00");
    // The only record ended on 08/03 and the clock stands at 20/03. Nothing has been looked up
    // before the event, so the manager makes the lookup itself, finds none and logs a warning.
    ChallengesManager* m = Start({Challenge("BONE_RUSH", "01/03/2021 00:00:00", "08/03/2021 00:00:00")});
    DebugEvent e;
    e.challengeTheme = "Halloween";
    e.FireEvent();
    EXPECT_FALSE(m->CurrentChallenge());
    EXPECT_TRUE(Logged("Challenges: no challenge runs to take the theme Halloween"));
}

}  // namespace
