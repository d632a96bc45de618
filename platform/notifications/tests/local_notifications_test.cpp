// The local-notifications package on a recording delivery and a temporary data folder: the
// pending set on disk across runs, cancelling what an earlier run left with the system, showing
// only what is due, handing the rest over at quit; and the desktop delivery's call as data (its
// quoting, its calendar time, its answers parsed). Nothing here starts a program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "engine/Application.h"
#include "engine/tests/TempDir.h"
#include "platform/notifications/DesktopDelivery.h"
#include "platform/notifications/LocalNotifications.h"

namespace {

using namespace platform::notifications;

// Fills the nested parts too, a user-data map and a button with its own map, so that the round
// trip through the file covers them.
ScheduledNotification Entry(int id, int64_t at) {
    ScheduledNotification n;
    n.id = id;
    n.title = "Title " + std::to_string(id);
    n.body = "Body";
    n.deliverAtUnixMs = at;
    n.userData = {{"payload", "asdf"}};
    n.buttons.push_back({"play", "Play", {{"payload", "asdf"}, {"button_key", "play"}}});
    return n;
}

// Reads the file itself rather than Pending(), to prove what a later run would find. A missing or
// broken file gives a discarded value, not an exception.
nlohmann::json PendingOnDisk() {
    std::ifstream in(LocalNotifications::PendingFile());
    return nlohmann::json::parse(in, nullptr, false);
}

// Gives each test its own data folder and recorder. Both the data path and the package's state are
// process-wide, so TearDown puts the path back and clears the state for the tests that follow.
class Package : public ::testing::Test {
  protected:
    void SetUp() override {
        before = engine::Application::PersistentDataPath();
        engine::Application::SetPersistentDataPath(dir.Path());
        Fresh();
    }
    void TearDown() override {
        LocalNotifications::ResetStaticState();
        engine::Application::SetPersistentDataPath(before);
    }
    // A new run of the game: the package forgets everything but the data folder.
    void Fresh() {
        // Must come before UseDelivery, because the reset also drops the delivery.
        LocalNotifications::ResetStaticState();
        recorder = std::make_shared<RecordingDelivery>();
        // Shared with the package, so a test can set up the recorder and read its calls while the
        // package uses it.
        LocalNotifications::UseDelivery(recorder);
    }
    TempDir dir;
    std::filesystem::path before;
    std::shared_ptr<RecordingDelivery> recorder;
};

// Covers both ways of not being initialized: before the first call, and after a call that answered
// false. Schedule returns before saving in each, hence no file at the end.
TEST_F(Package, NothingIsKeptBeforeInitializeOrWhenTheDeliveryCannotDeliver) {
    LocalNotifications::Schedule(Entry(1, 5000));
    EXPECT_TRUE(LocalNotifications::Pending().empty());
    recorder->available = false;
    std::string why;
    EXPECT_FALSE(LocalNotifications::CanDeliver(&why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(LocalNotifications::Initialize(false, 0, false));
    LocalNotifications::Schedule(Entry(1, 5000));
    EXPECT_TRUE(LocalNotifications::Pending().empty());
    EXPECT_FALSE(std::filesystem::exists(LocalNotifications::PendingFile()));
}

TEST_F(Package, ThePendingSetIsWrittenAtOnceAndReadByTheNextRun) {
    ASSERT_TRUE(LocalNotifications::Initialize(false, 0, false));
    LocalNotifications::Schedule(Entry(1, 5000));
    LocalNotifications::Schedule(Entry(2, 9000));
    const nlohmann::json disk = PendingOnDisk();
    ASSERT_EQ(disk["pending"].size(), 2u);
    EXPECT_EQ(disk["pending"][1]["id"], 2);
    EXPECT_EQ(disk["pending"][1]["buttons"][0]["userData"]["button_key"], "play");

    // No quit step is called in between: what the second run sees can only come from the file
    // Schedule wrote.
    Fresh();
    ASSERT_TRUE(LocalNotifications::Initialize(false, 0, false));
    ASSERT_EQ(LocalNotifications::Pending().size(), 2u);
    EXPECT_EQ(LocalNotifications::Pending()[0].title, "Title 1");
    EXPECT_EQ(LocalNotifications::Pending()[1].deliverAtUnixMs, 9000);
}

TEST_F(Package, OnlyDueNotificationsAreShownAndLeaveTheSet) {
    ASSERT_TRUE(LocalNotifications::Initialize(false, 0, false));
    LocalNotifications::Schedule(Entry(1, 5000));
    LocalNotifications::Schedule(Entry(2, 9000));
    // One millisecond early shows nothing; the exact time in the next call shows entry 1 and
    // leaves entry 2, due at 9000.
    LocalNotifications::DeliverDue(4999);
    EXPECT_TRUE(recorder->shown.empty());
    LocalNotifications::DeliverDue(5000);
    ASSERT_EQ(recorder->shown.size(), 1u);
    EXPECT_EQ(recorder->shown[0].id, 1);
    ASSERT_EQ(LocalNotifications::Pending().size(), 1u);
    EXPECT_EQ(PendingOnDisk()["pending"].size(), 1u);
    // The same time again: entry 1 has left the set, so the count stays at one.
    LocalNotifications::DeliverDue(5000);
    EXPECT_EQ(recorder->shown.size(), 1u) << "shown once";
}

TEST_F(Package, QuitHandsEachEntryOverOnceAndTheNextRunWithdrawsThem) {
    ASSERT_TRUE(LocalNotifications::Initialize(false, 0, false));
    LocalNotifications::Schedule(Entry(1, 5000));
    LocalNotifications::Schedule(Entry(2, 9000));
    LocalNotifications::HandOver();
    // The second call finds handles on both entries and passes nothing on, so the count below is 2
    // and not 4.
    LocalNotifications::HandOver();
    int handed = 0;
    for (const auto& c : recorder->calls) handed += c.what == "handover";
    EXPECT_EQ(handed, 2);
    EXPECT_EQ(PendingOnDisk()["pending"][0]["handle"], "recorded-1");

    // The fresh recorder has no calls, so whatever it holds later was made by this second run from
    // handles read off the disk.
    Fresh();
    ASSERT_TRUE(LocalNotifications::Initialize(false, 0, false));
    // The system shows what it holds; the game does not show it a second time.
    LocalNotifications::DeliverDue(6000);
    // At 6000 entry 1 (5000) is due but has a handle, so it is dropped without a Show call.
    EXPECT_TRUE(recorder->shown.empty());
    LocalNotifications::CancelAll();
    // Entry 1 has already left the set, so only entry 2 is withdrawn.
    ASSERT_EQ(recorder->calls.size(), 1u);
    EXPECT_EQ(recorder->calls[0].what, "withdraw");
    EXPECT_EQ(recorder->calls[0].handle, "recorded-2");
    EXPECT_TRUE(LocalNotifications::Pending().empty());
    EXPECT_TRUE(PendingOnDisk()["pending"].empty());
}

TEST_F(Package, ABrokenPendingFileIsKeptAsideNotTrusted) {
    {
        // The block closes the stream, so the text is on disk before Initialize reads it.
        std::ofstream out(LocalNotifications::PendingFile());
        out << "{ not json";
    }
    // A broken file does not stop the package; it starts with an empty set.
    ASSERT_TRUE(LocalNotifications::Initialize(false, 0, false));
    EXPECT_TRUE(LocalNotifications::Pending().empty());
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "LocalNotifications.json.broken"));
}

TEST_F(Package, ClicksReachTheCallbackOnTheFrame) {
    ASSERT_TRUE(LocalNotifications::Initialize(false, 0, false));
    std::vector<int> got;
    LocalNotifications::SetReceivedCallback([&](const ReceivedNotification& r) { got.push_back(r.buttonIndex); });
    // Placed straight into the recorder, as if the player had pressed the first button (index 0).
    recorder->clicks.push_back({Entry(1, 0), true, 0});
    // Nothing is pending, which shows that clicks are collected even when no notification is due.
    LocalNotifications::DeliverDue(0);
    EXPECT_EQ(got, std::vector<int>{0});
    LocalNotifications::ClearReceivedCallback();
    recorder->clicks.push_back({Entry(1, 0), true, -1});
    // With the callback cleared the click is still taken from the recorder, but reaches nobody, so
    // `got` keeps its one element.
    LocalNotifications::DeliverDue(0);
    EXPECT_EQ(got.size(), 1u);
}

TEST(DesktopCall, TextsAreQuotedSoTheyCannotChangeTheCall) {
    EXPECT_EQ(DesktopDelivery::Quoted("plain"), "'plain'");
    EXPECT_EQ(DesktopDelivery::Quoted("it's \\ here"), "'it\\'s \\\\ here'");
    EXPECT_EQ(DesktopDelivery::Quoted("a\nb"), "'a\\u000ab'");

    ScheduledNotification n = Entry(3, 0);
    // This title tries to close its literal and start another argument. The count of 16 and the
    // escaped quotes at index 11 show that it stays one.
    n.title = "Boost', 'x";
    n.userData["image_url"] = "file:///res/NotificationBanners/Banner.png";
    const std::vector<std::string> args = DesktopDelivery::NotifyArguments(n);
    ASSERT_EQ(args.size(), 16u);
    EXPECT_EQ(args[0], "call");
    // The method name is at index 7; Notify's eight parameters follow in the order of its
    // signature, with the title at 11, the actions at 13 and the hints at 14.
    EXPECT_EQ(args[7], "org.freedesktop.Notifications.Notify");
    EXPECT_EQ(args[11], "'Boost\\', \\'x'");
    // Actions are a flat list of key and label pairs: 'default' stands for clicking the
    // notification itself, then comes one pair per button.
    EXPECT_EQ(args[13], "['default', '', 'play', 'Play']");
    EXPECT_NE(args[14].find("'image-path': <'file:///res/NotificationBanners/Banner.png'>"), std::string::npos);
    EXPECT_EQ(args[15], "-1");
}

TEST(DesktopCall, CalendarTimesAndAnswers) {
    EXPECT_EQ(DesktopDelivery::CalendarTime(0), "1970-01-01 00:00:00 UTC");
    // 1,609,502,400 seconds are 18,628 days and 43,200 seconds, which is noon on the first day of
    // 2021.
    EXPECT_EQ(DesktopDelivery::CalendarTime(1'609'502'400'000), "2021-01-01 12:00:00 UTC");
    EXPECT_EQ(DesktopDelivery::ParseNotifyAnswer("(uint32 42,)\n"), 42u);
    // An error text holds no id and gives 0, the value for "none".
    EXPECT_EQ(DesktopDelivery::ParseNotifyAnswer("Error: GDBus.Error"), 0u);
    uint32_t id = 0;
    std::string key;
    ASSERT_TRUE(DesktopDelivery::ParseActionInvoked(
        "/org/freedesktop/Notifications: org.freedesktop.Notifications.ActionInvoked (uint32 7, 'play')", id, key));
    EXPECT_EQ(id, 7u);
    EXPECT_EQ(key, "play");
    // Same object path and same leading id 7, but another signal: the signal's name must match,
    // not just the shape of the line.
    EXPECT_FALSE(DesktopDelivery::ParseActionInvoked(
        "/org/freedesktop/Notifications: org.freedesktop.Notifications.NotificationClosed (uint32 7, uint32 2)", id, key));
}

TEST(Choice, TheEnvironmentChoosesAndHeadlessRunsOnlyRecord) {
    const char* was = std::getenv("GAME_NOTIFICATIONS_BACKEND");
    // Copied into a string, because the pointer from getenv may no longer be valid once the
    // variable is changed below.
    const std::string saved = was ? was : "";
    ::unsetenv("GAME_NOTIFICATIONS_BACKEND");
    // The factory returns the base type, so the casts reveal which class was made.
    EXPECT_NE(dynamic_cast<RecordingDelivery*>(ChooseDelivery(false).get()), nullptr);
    EXPECT_NE(dynamic_cast<DesktopDelivery*>(ChooseDelivery(true).get()), nullptr);
    ::setenv("GAME_NOTIFICATIONS_BACKEND", "record", 1);
    EXPECT_NE(dynamic_cast<RecordingDelivery*>(ChooseDelivery(true).get()), nullptr);
    ::setenv("GAME_NOTIFICATIONS_BACKEND", "nonsense", 1);
    // An unknown name gives the recorder even for a windowed game, not the windowed default.
    EXPECT_NE(dynamic_cast<RecordingDelivery*>(ChooseDelivery(true).get()), nullptr);
    // The environment is shared by the whole process, so the old value is put back, or the
    // variable removed if it was not set.
    if (was) ::setenv("GAME_NOTIFICATIONS_BACKEND", saved.c_str(), 1);
    else ::unsetenv("GAME_NOTIFICATIONS_BACKEND");
}

}  // namespace
