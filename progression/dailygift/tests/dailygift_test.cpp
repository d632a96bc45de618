// The daily-gift manager on a headless engine, a hand-set device clock and a scripted online
// clock: when a gift is due under both rules, the schedule's end, a give while the last one is
// still being recorded, the time to the next gift, the record's move to online time, the
// loading-screen check and the module's start with and without its settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <optional>

#include "framework/SettingsResources.h"
#include "framework/time/TimeSystem.h"
#include "menus/tests/TracedEngineTest.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "progression/dailygift/DailyGiftManager.h"

namespace {

// A manager with a schedule and a reset rule of the test's choosing.
class TestGiftManager : public engine::ComponentT<TestGiftManager, DailyGiftManager_Template> {
  public:
    std::string serialized = "50,150,300,500,1000";
    int resetOnFail = 0;
    std::string DailyGifts_Serialized() const override { return serialized; }
    int ResetOnFail() const override { return resetOnFail; }
};

// The fixture drives both clocks from one number: `clock` holds the device's UTC ticks, and the
// scripted online clock answers with the device time plus `onlineOffset`. Readiness answers arrive
// inside the call unless `hold` is set.
class DailyGiftTest : public TracedEngineTest {
  protected:
    void SetUp() override {
        TracedEngineTest::SetUp();
        // With the zone set to UTC, local midnight and UTC midnight coincide, so the calendar-day
        // cases give the same result on any machine.
        setenv("TZ", "UTC", 1);
        tzset();
        clock = DateTime(2026, 3, 10, 12, 0, 0).Ticks();
        DateTime::SetUtcClock([this] { return clock; });
        // The manager's singleton, its blocked flag and the service hooks are static and outlive a
        // test. They are reset first, because a reset after the hooks below were filled would drop
        // them again.
        TimeSystem::ResetStaticState();
        DailyGiftManager_Template::ResetStaticState();
        DailyGiftServices::Reset();
        ProfileServices::Reset();
        ProfileServices::Get().CurrentProfile = [this] { return &profile; };
        // The online clock as the test scripts it.
        DailyGiftServices::Get().OnlineTime = [this](DailyGiftServices::OnlineAnswer answer) {
            ++asked;
            // A held answer stays unanswered until ReleaseHeld, which lets a test look at the
            // state between a gift being given and its time being recorded.
            if (hold) {
                held.push_back(std::move(answer));
                return;
            }
            Answer(answer);
        };
        DailyGiftServices::Get().ShowChest = [this](std::vector<RewardData>& rewards, const std::string& title,
                                                    const std::string& image) {
            // An entry of -1 stands for a chest opened without rewards, so such a chest still
            // shows up in the comparison.
            chests.push_back(rewards.empty() ? -1 : rewards.front().Amount);
            EXPECT_EQ(title, "<DAILYGIFT>");
            EXPECT_EQ(image, "Normal_Chest");
        };
        host = engine::GameObject::Create("VelmorHost");
    }
    void TearDown() override {
        // The host and its managers go while the hooks and the clock still work. The hooks and the
        // clock capture this fixture, so they are replaced before it is gone.
        if (host) engine::DestroyImmediate(host);
        DailyGiftManager_Template::ResetStaticState();
        DailyGiftServices::Reset();
        ProfileServices::Reset();
        TimeSystem::ResetStaticState();
        DateTime::SetUtcClock(nullptr);
        SettingsResources::ClearOverrides();
        TracedEngineTest::TearDown();
    }
    // The online clock's answer now: online with its offset, or the device clock offline.
    void Answer(const DailyGiftServices::OnlineAnswer& answer) const {
        const DateTime device = DateTime::Now();
        if (!online) {
            answer(DateTime_Online(device, device, device), TimeType::Offline);
            return;
        }
        answer(DateTime_Online(device + onlineOffset, device + onlineOffset, device), TimeType::GMT);
    }
    void ReleaseHeld() {
        // The queue is moved out before the answers run, because an answer may ask the clock
        // again. With `hold` still set that adds to `held`, which must not change under the loop.
        auto pending = std::move(held);
        held.clear();
        for (auto& a : pending) Answer(a);
    }
    TestGiftManager* Start(DailyGiftSettings s) {
        auto* m = host->AddComponent<TestGiftManager>();
        m->Initialize(s);
        return m;
    }
    // The defaults describe one gift per 86400 s. Calendar-day tests pass a period of 0, since
    // that rule looks only at dates.
    static DailyGiftSettings Rule(DailyGiftType type, double period = 86400, bool reclaimable = true,
                                  bool restart = true) {
        DailyGiftSettings s;
        s.Type = type;
        s.DailyGiftPeriod = period;
        s.StartsReclaimable = reclaimable;
        s.RestartListOnFinish = restart;
        return s;
    }
    // The result stays empty when no answer came during the call. An empty optional equals neither
    // true nor false, so a late answer fails the comparison instead of passing as "not ready".
    std::optional<bool> Check(DailyGiftManager_Template* m) {
        std::optional<bool> got;
        m->IsGiftReady([&](bool r) { got = r; });
        return got;
    }
    // Moves the online clock by the same amount, as its answers are computed from the device time.
    // Negative spans set both back.
    void Advance(TimeSpan s) { clock += s.Ticks; }

    Profile profile;
    engine::GameObject* host = nullptr;
    int64_t clock = 0;
    bool online = false;
    // How far the online clock runs ahead of the device; a negative span puts it behind.
    TimeSpan onlineOffset;
    bool hold = false;
    int asked = 0;
    std::deque<DailyGiftServices::OnlineAnswer> held;
    std::vector<int> chests;
};

// The two-day row is ready and the three-day row is not. Together they pin the age that a
// reclaimable newcomer's record starts with: at least two days and less than three.
TEST_F(DailyGiftTest, ANewProfileIsReadyAtOnceOnlyWhenReclaimableAndTheRuleAllowsTwoDays) {
    const struct {
        const char* what;
        DailyGiftType type;
        double period;
        bool reclaimable;
        bool ready;
    } cases[] = {
        {"calendar day, reclaimable", DailyGiftType::CalendarDay, 0, true, true},
        {"calendar day, not reclaimable", DailyGiftType::CalendarDay, 0, false, false},
        {"one-day period, reclaimable", DailyGiftType::CountPeriod, 86400, true, true},
        {"two-day period, reclaimable", DailyGiftType::CountPeriod, 2 * 86400, true, true},
        {"three-day period, reclaimable", DailyGiftType::CountPeriod, 3 * 86400, true, false},
        {"one-day period, not reclaimable", DailyGiftType::CountPeriod, 86400, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting a manager on a new profile writes its first gift record, so each row needs a
        // fresh profile and a forgotten singleton.
        profile = Profile();
        profile.NewProfile = true;
        DailyGiftManager_Template::ResetStaticState();
        auto* m = Start(Rule(c.type, c.period, c.reclaimable));
        EXPECT_EQ(Check(m), c.ready);
        // Check has just stored an answer, so this returns the remembered one instead of starting
        // a check and reporting false for now.
        EXPECT_EQ(m->Instant_Gift_Rdy(), c.ready);
        engine::DestroyImmediate(m);
    }
}

TEST_F(DailyGiftTest, ANotReclaimableNewcomerWaitsAPeriodOrTheNextDay) {
    profile.NewProfile = true;
    auto* m = Start(Rule(DailyGiftType::CountPeriod, 3600, false));
    // The period's end is inclusive: 3599 s after the start the gift is not due, at exactly 3600 s
    // it is.
    Advance(TimeSpan(0, 59, 59));
    EXPECT_EQ(Check(m), false);
    Advance(TimeSpan(0, 0, 1));
    EXPECT_EQ(Check(m), true);

    // The second half uses its own newcomer, so the record written by the first half plays no
    // part.
    Profile other;
    other.NewProfile = true;
    ProfileServices::Get().CurrentProfile = [&] { return &other; };
    DailyGiftManager_Template::ResetStaticState();
    // The first half moved the clock on by an hour. It returns to noon before Start, because Start
    // records the time from which the wait is counted.
    clock = DateTime(2026, 3, 10, 12, 0, 0).Ticks();
    auto* day = Start(Rule(DailyGiftType::CalendarDay, 0, false));
    Advance(TimeSpan(11, 59, 59));  // 23:59:59 of the same day
    EXPECT_EQ(Check(day), false);
    // Midnight is enough for the calendar rule, although only 12 hours have passed since the
    // record.
    Advance(TimeSpan(0, 0, 1));
    EXPECT_EQ(Check(day), true);
}

// The index is read after each gift: four gifts move it from 0 to 4, and the fifth either wraps to
// 0 or stays at 4. The direct path wraps although its row has the restart setting off.
TEST_F(DailyGiftTest, AfterTheFifthGiftTheListRestartsOrTheLastRepeatsAndTheDirectPathRestarts) {
    const struct {
        const char* what;
        bool restart;
        bool direct;
        int after;
    } cases[] = {
        {"restart at the end", true, false, 0},
        {"keep the last", false, false, 4},
        {"the direct path", false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        profile = Profile();
        chests.clear();
        DailyGiftManager_Template::ResetStaticState();
        auto* m = Start(Rule(DailyGiftType::CalendarDay, 0, true, c.restart));
        std::vector<int> indexes;
        // The clock stands still through all five gifts. Giving does not test whether a gift is
        // due; that is left to the caller.
        for (int day = 0; day < 5; ++day) {
            auto gift = c.direct ? m->GivePlayerDailyGift_fromMarket() : m->GivePlayerDailyGift(true);
            ASSERT_TRUE(gift);
            indexes.push_back(m->NextGiftIndex());
        }
        EXPECT_EQ(indexes, (std::vector<int>{1, 2, 3, 4, c.after}));
        if (!c.direct) EXPECT_EQ(chests, (std::vector<int>{50, 150, 300, 500, 1000}));
        else EXPECT_TRUE(chests.empty()) << "the direct path opens no chest";
        // The gift after the last one.
        auto again = m->GivePlayerDailyGift(true);
        ASSERT_TRUE(again);
        // Index 0 pays the first day's 50 again, while an index kept at 4 pays the last day's 1000
        // again.
        EXPECT_EQ(again->Rewards.front().Amount, c.after == 0 ? 50 : 1000);
        engine::DestroyImmediate(m);
    }
}

// The first gift is paid at once, but its time waits for the online clock. Until the answer
// arrives both ways of giving return null, the index has moved once and one chest has opened.
TEST_F(DailyGiftTest, ASecondGiveBeforeTheClockAnswersGivesNothing) {
    auto* m = Start(Rule(DailyGiftType::CalendarDay));
    online = true;
    onlineOffset = TimeSpan::FromMinutes(7);
    hold = true;
    ASSERT_TRUE(m->GivePlayerDailyGift(true));
    EXPECT_TRUE(DailyGiftManager_Template::DailyBlocked);
    EXPECT_EQ(m->GivePlayerDailyGift(true), nullptr);
    EXPECT_EQ(m->GivePlayerDailyGift_fromMarket(), nullptr);
    EXPECT_EQ(m->NextGiftIndex(), 1);
    EXPECT_EQ(chests, std::vector<int>{50});

    ReleaseHeld();
    EXPECT_FALSE(DailyGiftManager_Template::DailyBlocked);
    // Recorded in online time.
    EXPECT_TRUE(profile.DailyGiftOnlineTime());
    // The gift was given at 12:00 on the device with the online clock 7 minutes ahead, so the
    // record reads 12:07.
    EXPECT_EQ(profile.LastGivenGiftTime().GMTTime, DateTime::Now() + onlineOffset);
    ASSERT_TRUE(m->GivePlayerDailyGift(true));
    EXPECT_EQ(m->NextGiftIndex(), 2);
}

// The old record was made 30 hours ago, at 06:00 device time on 9 March, with 07:00 local and
// 08:00 GMT. Offline, all three times move on by those 30 hours, giving 12:00, 13:00 and 14:00 on
// 10 March, so the known offsets survive. The online flag stays off because no online clock
// confirmed them.
TEST_F(DailyGiftTest, AGiftRecordedOfflineCarriesTheOldOnlineTimesForward) {
    auto* m = Start(Rule(DailyGiftType::CalendarDay));
    const DateTime device = DateTime::Now() - TimeSpan::FromHours(30);
    profile.LastGivenGiftTime(TimeState(device + TimeSpan::FromHours(1), device + TimeSpan::FromHours(2), device));
    ASSERT_TRUE(m->GivePlayerDailyGift(true));
    const TimeState& r = profile.LastGivenGiftTime();
    EXPECT_EQ(r.OfflineTime, DateTime::Now());
    EXPECT_EQ(r.LocalTime, DateTime::Now() + TimeSpan::FromHours(1));
    EXPECT_EQ(r.GMTTime, DateTime::Now() + TimeSpan::FromHours(2));
    EXPECT_FALSE(profile.DailyGiftOnlineTime());
}

TEST_F(DailyGiftTest, CalendarDaysDifferingEitherWayAreDueAndOnlyAResettingGameRestartsAMissedSeries) {
    auto* m = Start(Rule(DailyGiftType::CalendarDay));
    ASSERT_TRUE(m->GivePlayerDailyGift(true));
    ASSERT_TRUE(m->GivePlayerDailyGift(true));
    EXPECT_EQ(Check(m), false) << "same day";
    // The gifts were given on 10 March and the device now says 9 March. The rule asks for a
    // different date, not a later one.
    Advance(-TimeSpan::FromDays(1));
    EXPECT_EQ(Check(m), true) << "the device clock set back a day";
    Advance(TimeSpan::FromDays(4));  // three days after the last gift: two missed
    EXPECT_EQ(Check(m), true);
    EXPECT_EQ(m->NextGiftIndex(), 2) << "this game never restarts the series";

    // The reset rule is read at each check, so changing it on a running manager takes effect. The
    // check itself puts the index back to 0 while still reporting the gift as due.
    m->resetOnFail = 1;
    EXPECT_EQ(Check(m), true);
    EXPECT_EQ(m->NextGiftIndex(), 0);
}

TEST_F(DailyGiftTest, ThePeriodRuleFollowsTheDeviceClockBackAndForth) {
    auto* m = Start(Rule(DailyGiftType::CountPeriod, 3600));
    ASSERT_TRUE(m->GivePlayerDailyGift(true));
    // The elapsed time is now minus five hours, which is less than a period and so not due.
    // Setting the clock forward again resumes the count from the original record: 59 minutes, then
    // the full 60.
    Advance(-TimeSpan::FromHours(5));
    EXPECT_EQ(Check(m), false);
    Advance(TimeSpan::FromHours(5) + TimeSpan(0, 59, 0));
    EXPECT_EQ(Check(m), false);
    Advance(TimeSpan(0, 1, 0));
    EXPECT_EQ(Check(m), true);
}

TEST_F(DailyGiftTest, AnOnlineRecordIsJudgedOnTheOnlineClock) {
    auto* m = Start(Rule(DailyGiftType::CalendarDay));
    online = true;
    onlineOffset = TimeSpan::FromHours(13);  // the device is 13 h behind: online it is 01:00 tomorrow
    ASSERT_TRUE(m->GivePlayerDailyGift(true));
    ASSERT_TRUE(profile.DailyGiftOnlineTime());
    // The device reads 08:00 on 11 March and the online clock 21:00 on the same date. The gift was
    // recorded online at 01:00 on 11 March, so no new online day has begun. Three hours later it
    // is midnight online.
    Advance(TimeSpan::FromHours(20));  // the device's next day, online still the same day
    EXPECT_EQ(Check(m), false);
    Advance(TimeSpan::FromHours(3));
    EXPECT_EQ(Check(m), true);
    // Without online time the device times decide.
    online = false;
    // The device is back at noon on 10 March, the device date of the gift. Set against the
    // record's GMT date, 11 March, the answer would be true.
    Advance(-TimeSpan::FromHours(23));
    EXPECT_EQ(Check(m), false);
}

TEST_F(DailyGiftTest, ADeviceTimeRecordMovesToOnlineTimeAtTheNextCheck) {
    auto* m = Start(Rule(DailyGiftType::CalendarDay));
    const DateTime device = DateTime::Now() - TimeSpan::FromHours(3);
    profile.LastGivenGiftTime(TimeState(device, device, device));
    EXPECT_EQ(Check(m), false) << "offline: nothing changes";
    EXPECT_FALSE(profile.DailyGiftOnlineTime());

    online = true;
    // The record of 09:00 device time becomes 07:30 online while the online clock says 10:30. The
    // date is the same, so the move alone does not make the gift due.
    onlineOffset = TimeSpan::FromMinutes(-90);
    EXPECT_EQ(Check(m), false);
    EXPECT_TRUE(profile.DailyGiftOnlineTime());
    EXPECT_EQ(profile.LastGivenGiftTime().OfflineTime, device);
    EXPECT_EQ(profile.LastGivenGiftTime().GMTTime, device + onlineOffset);

    // An unset device time counts as 55 hours ago.
    profile.DailyGiftOnlineTime(false);
    // With the flag off again, the next check repeats the move. Noon on 10 March minus 55 hours is
    // 05:00 on 8 March, two dates back, so the check after it finds the gift due.
    profile.LastGivenGiftTime(TimeState(DateTime(), DateTime(), DateTime()));
    Check(m);
    EXPECT_EQ(profile.LastGivenGiftTime().OfflineTime, DateTime::Now() - TimeSpan::FromHours(55));
    EXPECT_EQ(Check(m), true);
}

TEST_F(DailyGiftTest, TheTimeToTheNextGift) {
    auto* m = Start(Rule(DailyGiftType::CountPeriod, 7200));
    ASSERT_TRUE(m->GivePlayerDailyGift(true));
    // A 7200 s period less 30 minutes leaves 1:30:00. Two more hours overshoot the end by 30
    // minutes, and the result keeps its sign instead of stopping at zero.
    Advance(TimeSpan(0, 30, 0));
    EXPECT_EQ(m->TimeToNextGift(), TimeSpan(1, 30, 0));
    Advance(TimeSpan(2, 0, 0));
    EXPECT_EQ(m->TimeToNextGift(), -TimeSpan(0, 30, 0)) << "negative once due";

    DailyGiftManager_Template::ResetStaticState();
    auto* day = Start(Rule(DailyGiftType::CalendarDay));
    // From 21:56:56 to midnight is 2:03:04. With the flag off, the device clock alone sets the end
    // of the day.
    clock = DateTime(2026, 3, 10, 21, 56, 56).Ticks();
    profile.DailyGiftOnlineTime(false);
    EXPECT_EQ(day->TimeToNextGift(), TimeSpan(2, 3, 4));
    // An online record: the estimate of the online clock decides the day's end.
    profile.DailyGiftOnlineTime(true);
    const DateTime device = DateTime::Now();
    // The record says the online clock ran one hour ahead, so it is taken to be 22:56:56 now, and
    // 1:03:04 is left.
    profile.LastGivenGiftTime(TimeState(device, device + TimeSpan::FromHours(1), device));
    EXPECT_EQ(day->TimeToNextGift(), TimeSpan(1, 3, 4));
}

TEST_F(DailyGiftTest, TheScheduleSplitsAtEveryCommaAndKeepsEmptyDays) {
    auto* m = host->AddComponent<TestGiftManager>();
    // Text that is not a number gives a day without rewards instead of shortening the list, so
    // later days keep their positions. The string is set before the manager first reads its
    // schedule.
    m->serialized = "50,,x, 20";
    m->Initialize(Rule(DailyGiftType::CalendarDay));
    const auto& list = m->DailyGiftScheduleList();
    ASSERT_EQ(list.size(), 4u);
    ASSERT_EQ(list[0]->Rewards.size(), 1u);
    EXPECT_EQ(list[0]->Rewards[0].Amount, 50);
    EXPECT_TRUE(list[1]->Rewards.empty());
    EXPECT_TRUE(list[2]->Rewards.empty());
    profile.NextGiftIndex(9);
    EXPECT_EQ(m->NextGift(), list[0]) << "an index outside the list shows the first day";
    // ... and gives it, going on from there.
    auto gift = m->GivePlayerDailyGift(true);
    ASSERT_TRUE(gift);
    EXPECT_EQ(gift, list[0]);
    EXPECT_EQ(chests, std::vector<int>{50});
    // The index goes on from the day that was given, 0 to 1, and not from the stored 9.
    EXPECT_EQ(profile.NextGiftIndex(), 1);
}

TEST_F(DailyGiftTest, TheLoadingScreenCheckRunsAtMostOnceAMinute) {
    std::vector<std::function<void()>> starters;
    int finished = 0;
    DailyGiftServices::Get().AddLoadingStarter = [&](std::function<void()> s) { starters.push_back(std::move(s)); };
    DailyGiftServices::Get().FinishLoadingWait = [&] { ++finished; };
    auto* m = Start(Rule(DailyGiftType::CalendarDay));
    ASSERT_EQ(starters.size(), 1u);
    starters[0]();
    EXPECT_EQ(m->ChecksRun(), 1);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(Logged("DailyGift is ready"));
    // A starter that skips its check must still report back, or the loading screen would go on
    // waiting.
    Advance(TimeSpan(0, 1, 0));
    starters[0]();
    EXPECT_EQ(m->ChecksRun(), 1) << "60 s or less: no new check";
    EXPECT_EQ(finished, 2);
    // The minute counts from the last check that ran, 61 s ago. Had the skipped call restarted it,
    // only one second would have passed and no check would run.
    Advance(TimeSpan(0, 0, 1));
    starters[0]();
    EXPECT_EQ(m->ChecksRun(), 2);
    EXPECT_EQ(finished, 3);
}

TEST_F(DailyGiftTest, TheModuleIsReadyAfterItsFirstCheckWithOrWithoutSettings) {
    const struct {
        const char* what;
        std::optional<nlohmann::ordered_json> asset;
        DailyGiftType type;
        bool error;
    } cases[] = {
        {"period settings", nlohmann::ordered_json{{"Type", 0}, {"DailyGiftPeriod", 60.0}}, DailyGiftType::CountPeriod,
         false},
        {"no asset", std::nullopt, DailyGiftType::CalendarDay, true},
        {"a type out of range", nlohmann::ordered_json{{"Type", 7}}, DailyGiftType::CalendarDay, true},
        {"a period of text", nlohmann::ordered_json{{"DailyGiftPeriod", "day"}}, DailyGiftType::CalendarDay, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Old log lines would satisfy the search for an error below, so each row starts with an
        // empty log.
        logs.clear();
        DailyGiftManager_Template::ResetStaticState();
        engine::GameObject* loader = engine::GameObject::Create("Loader");
        online = true;
        hold = false;
        profile = Profile();
        profile.DailyGiftOnlineTime(true);  // the first check asks the online clock
        // Holding the answer separates the two moments under test: Initialize returning, and the
        // module reporting ready once its first check is answered.
        hold = true;
        int ready = 0;
        DailyGiftInitialize init;
        SettingsAsset asset = c.asset ? std::make_shared<const nlohmann::ordered_json>(*c.asset) : nullptr;
        init.Initialize(VelmorInitParameters(loader, [&] { ++ready; },
                                             [&](const std::string& name, std::function<void(SettingsAsset)> cb) {
                                                 EXPECT_EQ(name, "DailyGiftSettings");
                                                 cb(asset);
                                             }));
        EXPECT_EQ(ready, 0) << "waits for the first check's answer";
        ReleaseHeld();
        EXPECT_EQ(ready, 1);
        DailyGiftManager_Template* m = DailyGiftManager_Template::i();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->Type(), c.type);
        // The colon matters: the settings error starts with "DailyGift: ", while the normal
        // message "DailyGift is ready" does not contain that text. The rows with an error still
        // end up ready, on the default calendar-day rule.
        EXPECT_EQ(Logged("DailyGift: "), c.error);
        engine::DestroyImmediate(loader);
    }
}

TEST_F(DailyGiftTest, TheShippedSettingsGiveOneGiftACalendarDayFromTheStart) {
    const SettingsAsset asset = SettingsResources::Load("DailyGiftSettings");
    ASSERT_TRUE(asset);
    DailyGiftSettings s;
    std::string error;
    ASSERT_TRUE(DailyGiftSettings::Read(*asset, s, &error)) << error;
    EXPECT_EQ(s.Type, DailyGiftType::CalendarDay);
    EXPECT_TRUE(s.StartsReclaimable);
    EXPECT_TRUE(s.RestartListOnFinish);
    // The game's manager is added without Initialize, since only its fixed answers are read here.
    auto* game = host->AddComponent<DailyGiftManager>();
    EXPECT_EQ(game->DailyGifts_Serialized(), "50,150,300,500,1000");
    EXPECT_EQ(game->ResetOnFail(), 0);
}

}  // namespace
