// The notifications module on a headless engine, a hand-set clock (UTC), a profile and the
// package's recording delivery: the set scheduled when the player leaves (its order, times and
// the day-of-the-month rule), the setting, coming back, quitting, past times, clicks, payloads,
// and the module's start with and without settings or a delivery.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/tests/TempDir.h"
#include "framework/GEvents.h"
#include "menus/tests/TracedEngineTest.h"
#include "platform/notifications/LocalNotifications.h"
#include "player/profile/Profile.h"
#include "progression/notifications/NotificationController.h"

namespace {

using namespace VelmorNotifications;
using platform::notifications::LocalNotifications;
using platform::notifications::RecordingDelivery;
using platform::notifications::ScheduledNotification;
using Json = nlohmann::ordered_json;

// Makes a template without an image, buttons or a badge number, so those stay at their defaults.
// The body is derived from the title: "Boosters" comes with "Boosters body".
Json Template(const std::string& title, int hours = 2) {
    return {{"title", title}, {"body", title + " body"}, {"HoursToWait", hours}};
}

// Each template gets a title of its own, which is how the expectations tell them apart. The new
// spin's delay is a parameter because the day it lands on decides which reminders are left out.
// Only the booster and X2 templates carry an image, one as a packed file (1) and one as a web
// address (2).
Json Settings(int newSpinHours = 20) {
    Json s = {{"Notification_Boosters", Template("Boosters")},
              {"Notification_SugarTimeAvailable", Template("X2")},
              {"Notification_CurrentChallengeEnd", Template("ChallengeEnd")},
              {"Notification_NextChallengeStarts", Template("NextChallenge")},
              {"Notification_SpinsAvailable", Template("Spins", 6)},
              {"Notification_NewSpin", Template("NewSpin", newSpinHours)},
              {"Notification_Generic", Template("Generic")},
              {"Notification_Generic_2", Template("Generic2")}};
    s["Notification_Boosters"]["BigImageType"] = 1;
    s["Notification_Boosters"]["BigImageURL"] = "Banner_Boosters.png";
    s["Notification_Boosters"]["Buttons"] = Json::array({{{"buttonText", "Play"}, {"buttonKey", "play"}}});
    s["Notification_SugarTimeAvailable"]["BigImageType"] = 2;
    s["Notification_SugarTimeAvailable"]["BigImageURL"] = "https://img.example/x2.png";
    return s;
}

// "day hh:mm" of a UTC instant, as the expectations read.
std::string When(int64_t unixMs) {
    const std::time_t t = static_cast<std::time_t>(unixMs / 1000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%m-%d %H:%M", &tm);
    return buf;
}

// Runs the notification code against a clock, a profile and a delivery that the test owns. The
// hooks capture the fixture and read its fields when called, so a test can change challengeEnd,
// freeSpins or gmtOffset after SetUp and the next call sees the new value. `clock` is in DateTime
// ticks, starts at 2021-03-10 09:00 and moves only when a test adds to it.
class Notifications : public TracedEngineTest {
  protected:
    void SetUp() override {
        TracedEngineTest::SetUp();
        // Local time is made equal to UTC, so the expected hours do not depend on the zone of the
        // machine that runs the test.
        setenv("TZ", "UTC", 1);
        tzset();
        clock = DateTime(2021, 3, 10, 9, 0, 0).Ticks();
        DateTime::SetUtcClock([this] { return clock; });
        before = engine::Application::PersistentDataPath();
        engine::Application::SetPersistentDataPath(dir.Path());
        NewRun();
        host = engine::GameObject::Create("VelmorHost");
    }
    void TearDown() override {
        // The host goes first, while the clock, the hooks and the delivery are still in place for
        // its controller. The clock callback captures this fixture, so it has to be taken away
        // before the fixture dies.
        if (host) engine::DestroyImmediate(host);
        NotificationController_Template::ResetStaticState();
        NotificationsServices::Reset();
        LocalNotifications::ResetStaticState();
        engine::Application::SetPersistentDataPath(before);
        DateTime::SetUtcClock(nullptr);
        TracedEngineTest::TearDown();
    }
    // A fresh run of the game on the same data folder.
    void NewRun() {
        NotificationController_Template::ResetStaticState();
        LocalNotifications::ResetStaticState();
        // With a new recorder, the calls, clicks and shown notifications of a run are counted from
        // nothing. The profile, the fields behind the hooks and the data folder are kept, and they
        // are what one run passes on to the next.
        recorder = std::make_shared<RecordingDelivery>();
        LocalNotifications::UseDelivery(recorder);
        NotificationsServices::Reset();
        auto& s = NotificationsServices::Get();
        s.CurrentProfile = [this] { return &profile; };
        s.CurrentChallengeEnd = [this] { return challengeEnd; };
        s.FreeSpins = [this] { return freeSpins; };
        s.GMTOffset = [this] { return gmtOffset; };
        // A fixed pick gives every reminder the same text, so the expected lists hold "Generic"
        // and never "Generic2".
        s.PickGeneric = [] { return 0; };
    }
    // Adds a controller to the host and requires its ready callback to have run by the time
    // Initialize returns. With std::nullopt the controller is initialized without settings.
    NotificationController* Start(std::optional<Json> settings = Settings()) {
        auto* c = host->AddComponent<NotificationController>();
        std::optional<NotificationSettings> read;
        if (settings) {
            NotificationSettings s;
            EXPECT_TRUE(NotificationSettings::Read(*settings, s));
            read = s;
        }
        bool ready = false;
        c->Initialize(read, [&] { ready = true; });
        EXPECT_TRUE(ready);
        return c;
    }
    // "title@MM-dd hh:mm" of each pending notification, in order.
    static std::vector<std::string> Set() {
        // Entries come in the order they were scheduled, not by time: a new spin on the 11th can
        // follow a challenge notice on the 14th.
        std::vector<std::string> out;
        for (const auto& n : LocalNotifications::Pending()) out.push_back(n.title + "@" + When(n.deliverAtUnixMs));
        return out;
    }
    static DateTime At(int month, int day, int hour) { return DateTime(2021, month, day, hour, 0, 0); }

    TempDir dir;
    std::filesystem::path before;
    std::shared_ptr<RecordingDelivery> recorder;
    Profile profile;
    std::optional<DateTime> challengeEnd;
    int freeSpins = 0;
    TimeSpan gmtOffset;
    int64_t clock = 0;
    engine::GameObject* host = nullptr;
};

// Reminders are expected at 09:00, the hour of leaving, 2 to 7 days ahead and then 12, 17, 22 and
// 27 days ahead. March has 31 days, so day 22 lands on April 1st (10 + 22 - 31) and day 27 on
// April 6th.
TEST_F(Notifications, LeavingWithNothingRunningGivesTheNewSpinAndRemindersOnOtherDays) {
    Start();
    eng->SendApplicationFocus(false);
    // Now is 03-10 09:00; the new spin (20 h) falls on the 11th, so day 1's reminder is left out.
    EXPECT_EQ(Set(), (std::vector<std::string>{"NewSpin@03-11 05:00", "Generic@03-12 09:00", "Generic@03-13 09:00",
                                               "Generic@03-14 09:00", "Generic@03-15 09:00", "Generic@03-16 09:00",
                                               "Generic@03-17 09:00", "Generic@03-22 09:00", "Generic@03-27 09:00",
                                               "Generic@04-01 09:00", "Generic@04-06 09:00"}));
    // Ten reminders and the new spin are numbered from 1 in scheduling order. Their templates have
    // no image type, so image_url must be absent rather than empty.
    std::vector<int> ids;
    for (const auto& n : LocalNotifications::Pending()) {
        ids.push_back(n.id);
        EXPECT_EQ(n.userData.at("payload"), "asdf");
        EXPECT_EQ(n.userData.count("image_url"), 0u);
    }
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

// The end notice comes 12 hours before the end (the 13th 10:00 gives the 12th 22:00) and the
// next-challenge notice 24 hours after it (the 14th 10:00). Both days are then closed to
// reminders. Forty hours from the 10th 09:00 is the 12th 01:00, which is why the second case has
// no new spin.
TEST_F(Notifications, AChallengeEndingInThreeDaysTakesItsTwoDays) {
    challengeEnd = At(3, 13, 10);
    struct Case {
        int newSpinHours;
        std::vector<std::string> set;
    } cases[] = {
        // The new spin on the 11th: reminders of days 1 (11th), 2 (12th) and 4 (14th) go.
        {20, {"ChallengeEnd@03-12 22:00", "NextChallenge@03-14 10:00", "NewSpin@03-11 05:00", "Generic@03-13 09:00",
              "Generic@03-15 09:00", "Generic@03-16 09:00", "Generic@03-17 09:00", "Generic@03-22 09:00",
              "Generic@03-27 09:00", "Generic@04-01 09:00", "Generic@04-06 09:00"}},
        // The new spin would fall on the 12th, the challenge's day: it goes, day 1's reminder stays.
        {40, {"ChallengeEnd@03-12 22:00", "NextChallenge@03-14 10:00", "Generic@03-11 09:00", "Generic@03-13 09:00",
              "Generic@03-15 09:00", "Generic@03-16 09:00", "Generic@03-17 09:00", "Generic@03-22 09:00",
              "Generic@03-27 09:00", "Generic@04-01 09:00", "Generic@04-06 09:00"}},
    };
    for (const auto& c : cases) {
        NewRun();
        Start(Settings(c.newSpinHours));
        eng->SendApplicationFocus(false);
        EXPECT_EQ(Set(), c.set) << "new spin after " << c.newSpinHours << " h";
        // Without this the next case would add a second controller beside the first on the same
        // host.
        engine::DestroyImmediate(host->GetComponent<NotificationController>());
    }
}

TEST_F(Notifications, OnlyTheDayOfTheMonthIsCompared) {
    // The day after the challenge is May 6th; day 27's reminder (April 6th) is left out for it.
    challengeEnd = At(5, 5, 10);
    // Free spins add the Spins notice, 6 hours after 09:00. It falls on the 10th, a day without a
    // reminder, so it displaces none.
    freeSpins = 3;
    Start();
    eng->SendApplicationFocus(false);
    EXPECT_EQ(Set(), (std::vector<std::string>{"ChallengeEnd@05-04 22:00", "NextChallenge@05-06 10:00",
                                               "NewSpin@03-11 05:00", "Spins@03-10 15:00", "Generic@03-12 09:00",
                                               "Generic@03-13 09:00", "Generic@03-14 09:00", "Generic@03-15 09:00",
                                               "Generic@03-16 09:00", "Generic@03-17 09:00", "Generic@03-22 09:00",
                                               "Generic@03-27 09:00", "Generic@04-01 09:00"}));
}

// A time on the online clock is brought to the device's by subtracting the offset: Bomb's 12:00
// becomes 11:30. With two boosters the notice takes the time of Bomb, the last one added, not
// Hammer's 14:30. The 09:00 booster becomes 08:30, which is before the current 09:00, so nothing
// is scheduled for it.
TEST_F(Notifications, BoosterAndX2TimesComeOnTheDeviceClockAndPastOnesAreSkipped) {
    gmtOffset = TimeSpan::FromMinutes(30);  // the online clock runs half an hour ahead
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, DateTime>> boosters;
        std::optional<DateTime> x2;
        std::vector<std::string> expected;
    } cases[] = {
        {"the last booster in the dictionary's order", {{"Hammer", At(3, 10, 15)}, {"Bomb", At(3, 10, 12)}}, std::nullopt,
         {"Boosters@03-10 11:30"}},
        {"a booster already back", {{"Hammer", At(3, 10, 9)}}, std::nullopt, {}},
        {"x2 locked until noon", {}, At(3, 10, 12), {"X2@03-10 11:30"}},
        {"x2 lock already over", {}, At(3, 10, 8), {}},
    };
    for (const auto& c : cases) {
        NewRun();
        // The profile outlives NewRun, so the boosters of the case before are dropped first. The
        // lock flag and its timer are likewise written in every case, even when there is no lock.
        profile.BoosterTimeUnlockDictionary() = StringDateTime_OnlineSerializedDictionary();
        for (const auto& [name, gmt] : c.boosters) profile.BoosterTimeUnlockDictionary().Add(name, DateTime_Online(gmt, gmt, gmt));
        profile.isSugarTimeLocked = c.x2.has_value();
        profile.sugarTimeLockedTimer = c.x2 ? std::optional(DateTime_Online(*c.x2, *c.x2, *c.x2)) : std::nullopt;
        auto* controller = Start();
        eng->SendApplicationFocus(false);
        // The new spin and the reminders are scheduled in these cases too, so only the two kinds
        // under test are picked out for the comparison.
        std::vector<std::string> front;
        for (const auto& e : Set())
            if (e.rfind("Boosters", 0) == 0 || e.rfind("X2", 0) == 0) front.push_back(e);
        EXPECT_EQ(front, c.expected) << c.what;
        engine::DestroyImmediate(controller);
    }
}

TEST_F(Notifications, TheBoosterNotificationCarriesItsImageAndButtons) {
    profile.BoosterTimeUnlockDictionary().Add("Hammer", DateTime_Online(At(3, 10, 15), At(3, 10, 15), At(3, 10, 15)));
    profile.isSugarTimeLocked = true;
    profile.sugarTimeLockedTimer = DateTime_Online(At(3, 10, 16), At(3, 10, 16), At(3, 10, 16));
    Start();
    eng->SendApplicationFocus(false);
    // Ends the test before the indexing below if fewer than two were scheduled. The booster is
    // expected first and X2 second.
    ASSERT_GE(LocalNotifications::Pending().size(), 2u);
    const ScheduledNotification& b = LocalNotifications::Pending()[0];
    EXPECT_EQ(b.title, "Boosters");
    EXPECT_EQ(b.body, "Boosters body");
    const std::string image = b.userData.at("image_url");
    EXPECT_EQ(image.rfind("file://", 0), 0u) << image;
    EXPECT_NE(image.find("/NotificationBanners/Banner_Boosters.png"), std::string::npos) << image;
    ASSERT_EQ(b.buttons.size(), 1u);
    EXPECT_EQ(b.buttons[0].text, "Play");
    EXPECT_EQ(b.buttons[0].userData.at("button_key"), "play");
    EXPECT_EQ(b.buttons[0].userData.at("payload"), "asdf");
    EXPECT_EQ(LocalNotifications::Pending()[1].userData.at("image_url"), "https://img.example/x2.png");
}

TEST_F(Notifications, WithTheSettingOffLeavingCancelsAndSchedulesNothing) {
    Start();
    eng->SendApplicationFocus(false);
    ASSERT_FALSE(LocalNotifications::Pending().empty());
    // Turned off while a set is still pending, so the checks cover the cancelling of that set as
    // well as the later leave and quit, which must add nothing.
    profile.Settings.UseNotifications(false);
    eng->SendApplicationFocus(true);
    eng->SendApplicationFocus(false);
    EXPECT_TRUE(LocalNotifications::Pending().empty());
    eng->SendApplicationQuit();
    EXPECT_TRUE(LocalNotifications::Pending().empty());
}

TEST_F(Notifications, ComingBackCancelsAllAndIdsCountOn) {
    Start();
    eng->SendApplicationFocus(false);
    const std::size_t first = LocalNotifications::Pending().size();
    ASSERT_GT(first, 0u);
    eng->SendApplicationFocus(true);
    EXPECT_TRUE(LocalNotifications::Pending().empty());
    eng->SendApplicationFocus(false);
    ASSERT_EQ(LocalNotifications::Pending().size(), first);
    // Ids are not reused within a run: eleven notifications take 1 to 11 the first time, so the
    // second set begins at 12.
    EXPECT_EQ(LocalNotifications::Pending().front().id, static_cast<int>(first) + 1);
}

TEST_F(Notifications, QuitHandsTheSetOverAndTheNextStartWithdrawsIt) {
    Start();
    eng->SendApplicationQuit();
    const std::size_t set = LocalNotifications::Pending().size();
    ASSERT_GT(set, 0u);
    std::size_t handed = 0;
    // The comparison yields 1 for a handover call and 0 for another kind, so the sum is a count.
    for (const auto& c : recorder->calls) handed += c.what == "handover";
    EXPECT_EQ(handed, set);

    // The next run: the start is the first focus, and it withdraws every timer the last run left.
    engine::DestroyImmediate(host->GetComponent<NotificationController>());
    // The second run gets a new recorder, so the withdraw calls counted below come from its start
    // alone, yet they must equal the number the first run handed over.
    NewRun();
    Start();
    EXPECT_TRUE(LocalNotifications::Pending().empty());
    std::size_t withdrawn = 0;
    for (const auto& c : recorder->calls) withdrawn += c.what == "withdraw";
    EXPECT_EQ(withdrawn, set);
}

TEST_F(Notifications, DueNotificationsAreShownWhileTheGameRunsOutOfFocus) {
    // One hour puts the new spin at 10:00, so 61 minutes take the clock just past it while the
    // earliest reminder is still on the next day.
    auto* c = Start(Settings(1));
    eng->SendApplicationFocus(false);
    c->Update();
    EXPECT_TRUE(recorder->shown.empty());
    clock += TimeSpan::FromMinutes(61).Ticks;
    c->Update();
    ASSERT_EQ(recorder->shown.size(), 1u);
    EXPECT_EQ(recorder->shown[0].title, "NewSpin");
}

TEST_F(Notifications, ClicksOnlyLog) {
    int fired = 0;
    auto token = GEVent_Not_NotificationClicked::RegisterListener([&](GEVent_Not_NotificationClicked&) { ++fired; }, this);
    profile.BoosterTimeUnlockDictionary().Add("Hammer", DateTime_Online(At(3, 10, 15), At(3, 10, 15), At(3, 10, 15)));
    auto* c = Start();
    eng->SendApplicationFocus(false);
    // A copy, so the three clicks do not depend on the pending list staying as it is.
    const ScheduledNotification booster = LocalNotifications::Pending().at(0);
    // First a click on button 0, then a click with no button (-1), then an entry that is not
    // marked as clicked.
    recorder->clicks.push_back({booster, true, 0});
    recorder->clicks.push_back({booster, true, -1});
    recorder->clicks.push_back({booster, false, -1});
    c->Update();
    EXPECT_TRUE(Logged("payload is: asdf"));
    EXPECT_TRUE(Logged("ButtonIndex is: 0"));
    EXPECT_TRUE(Logged("button clicked key is: play"));
    EXPECT_TRUE(Logged("no button clicked, main not clicked"));
    EXPECT_TRUE(Logged("not is not clicked type"));
    EXPECT_EQ(fired, 0);
    // The listener refers to the local `fired`, so it has to be gone before the test returns.
    GEVent_Not_NotificationClicked::UnregisterListener(this);
    (void)token;
}

TEST_F(Notifications, PayloadsThatAreNotTheRecordAreLoggedAndIgnored) {
    int fired = 0;
    GEVent_Not_NotificationClicked::RegisterListener([&](GEVent_Not_NotificationClicked&) { ++fired; }, this);
    auto* c = Start();
    // The text that scheduled notifications carry as their payload is not JSON, so it cannot be
    // read as a record: an error is logged and no event is raised.
    c->NotificationClicked("asdf");
    EXPECT_TRUE(Logged("NotificationHash: Transform from Json was ERROR"));
    EXPECT_EQ(fired, 0);
    const NotificationPayload_primary p("Not2h", "two hours");
    // Exact equality holds because the clock stands still between building the payload and this
    // check.
    EXPECT_EQ(p.DateTime_(), DateTime::Now());
    c->SpecialActionWhenClicked = true;
    c->NotificationClicked(NotificationController::HashClassToJson(p));
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(Logged("User Clicked on 2 hours notification"));
    GEVent_Not_NotificationClicked::UnregisterListener(this);
    EXPECT_EQ(NotificationPayload_primary().DateTime_(), DateTime::MinValue());
}

TEST_F(Notifications, WithoutSettingsTheModuleIsReadyOffAndSaysSo) {
    NotificationInitializer init;
    bool ready = false;
    VelmorInitParameters p(host, [&] { ready = true; },
                           [](const std::string& name, SettingsCallback done) {
                               EXPECT_EQ(name, "NotificatonSettings");
                               // Even with null for an answer the module has to report ready, or
                               // whoever waits for it would never go on. The controller exists but
                               // stays uninitialized, so leaving and quitting must not reach the
                               // recorder at all.
                               done(nullptr);
                           });
    init.Initialize(p);
    EXPECT_TRUE(ready);
    EXPECT_TRUE(Logged("Notification Controller has NO SETTINGS"));
    ASSERT_NE(NotificationController::i(), nullptr);
    EXPECT_FALSE(NotificationController::Initialized());
    eng->SendApplicationFocus(false);
    eng->SendApplicationQuit();
    EXPECT_TRUE(LocalNotifications::Pending().empty());
    EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(Notifications, WhereNothingCanBeDeliveredThereIsNoController) {
    // Availability has to be decided before the settings are requested: `asked` must stay false
    // while ready still comes.
    recorder->available = false;
    NotificationInitializer init;
    bool ready = false, asked = false;
    init.Initialize(VelmorInitParameters(host, [&] { ready = true; },
                                         [&](const std::string&, SettingsCallback) { asked = true; }));
    EXPECT_TRUE(ready);
    EXPECT_FALSE(asked);
    EXPECT_EQ(NotificationController::i(), nullptr);
    const VelmorLinker link = init.Link();
    EXPECT_EQ(link.VelmorName(), "Notifications");
    EXPECT_FALSE(link.Required());
    EXPECT_EQ(link.Dependencies(), (std::vector<std::string>{"Localization", "GameFlow: Data Load"}));
    ASSERT_EQ(link.ScriptingSymbols().size(), 2u);
    EXPECT_FALSE(link.ScriptingSymbols()[1].StartEnabled());
}

TEST_F(Notifications, AFailingPackageMakesFocusChangesDoNothing) {
    auto* c = Start();
    (void)c;
    ASSERT_TRUE(NotificationController::Initialized());
    NewRun();
    // Set after NewRun, which swaps in a new recorder; set earlier, it would change the one being
    // dropped. Start still demands the ready callback, so a delivery that fails must not hold up
    // the start.
    recorder->available = false;
    Start();
    EXPECT_FALSE(NotificationController::Initialized());
    eng->SendApplicationFocus(false);
    EXPECT_TRUE(LocalNotifications::Pending().empty());
}

}  // namespace
