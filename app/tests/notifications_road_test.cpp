// Local notifications on the real road: a newcomer from a fresh data folder plays the tutorial
// with a finger up to the home screen; the finger's script replayed by the game binary, which
// then quits, leaves the pending set in the data folder: the new-spin reminder and the general
// reminders (translated, with the payload, ids counting from 1, each handed over at quit, none in
// the past, none on a day another one took). Started again on that folder, the game withdraws the
// whole set as it comes to the front. The runs only ever record (GAME_NOTIFICATIONS_BACKEND).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/tests/GameRun.h"
#include "app/tests/TutorialWalk.h"
#include "engine/Screen.h"
#include "engine/tests/TempDir.h"

namespace fs = std::filesystem;

namespace {

using namespace tutorialwalk;

int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

nlohmann::json Pending(const fs::path& data) {
    std::ifstream in(data / "LocalNotifications.json");
    const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    return j.is_object() && j.contains("pending") ? j["pending"] : nlohmann::json();
}

// The notification controller's part of a state dump; null without one.
nlohmann::json Controller(const nlohmann::json& dump) {
    for (const auto& s : dump["scenes"])
        for (const auto& o : s["objects"])
            for (const auto& c : o["components"]) {
                const std::string type = c.value("type", "");
                if (type.size() >= 22 && type.compare(type.size() - 22, 22, "NotificationController") == 0) return c;
            }
    return nullptr;
}

// Whether the challenges manager of a state dump has a running challenge.
bool RunningChallenge(const nlohmann::json& dump) {
    for (const auto& s : dump["scenes"])
        for (const auto& o : s["objects"])
            for (const auto& c : o["components"]) {
                const std::string type = c.value("type", "");
                if (type.find("ChallengesManager") != std::string::npos)
                    return c.contains("currentChallenge") && !c["currentChallenge"].is_null();
            }
    ADD_FAILURE() << "no challenges manager in the dump";
    return false;
}

// Day of the month (UTC) of a UTC instant in milliseconds.
int DayOf(int64_t unixMs) {
    const std::time_t t = static_cast<std::time_t>(unixMs / 1000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm.tm_mday;
}

class NotificationsRoad : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        ASSERT_NO_FATAL_FAILURE(road.Plan());
    }
    void TearDown() override { engine::Screen::Reset(); }
    TempDir dir;
    Road road;
};

TEST_F(NotificationsRoad, QuittingLeavesTheSetInTheDataFolderAndTheNextStartWithdrawsIt) {
    ScriptFinger finger;
    Walk walk(finger, {.frameBudget = 3000});
    road.AddMatch(walk, 0);
    road.AddMatch(walk, 1);
    road.AddBoosterLesson(walk);
    road.AddMatch(walk, 2);
    road.AddHomeAfterTheTutorial(walk);
    ASSERT_EQ(tutorialwalk::RunWalk(walk, (dir.Path() / "walk").string()), 0);
    ASSERT_EQ(walk.failure, "") << "reached: " << (walk.reached.empty() ? "nothing" : walk.reached.back());
    const long home = walk.reachedFrame.back();

    // The binary on a fresh folder with the finger's script; it quits a second after the home screen.
    dir.Write("road.txt", finger.Script());
    const fs::path data = dir.Path() / "data";
    const long frames = home + 60;
    const int64_t started = NowSeconds();
    ASSERT_EQ(gametest::ExecGame(GAME_BINARY,
                                 {"--headless", "--frames", std::to_string(frames), "--data-dir", data.string(),
                                  "--input", (dir.Path() / "road.txt").string(), "--dump-state",
                                  (dir.Path() / "quit.json").string()},
                                 {.log = dir.Path() / "quit.log"}),
              0)
        << gametest::ReadText(dir.Path() / "quit.log");
    const int64_t ended = NowSeconds();
    const nlohmann::json quitDump = gametest::LoadDump(dir.Path() / "quit.json");
    ASSERT_EQ(quitDump["activeScene"], "Menu");
    const nlohmann::json set = Pending(data);
    ASSERT_TRUE(set.is_array()) << gametest::ReadText(data / "LocalNotifications.json");
    SCOPED_TRACE(set.dump(1));

    // The headless clock starts at the whole second the run started and runs at 60 frames a second.
    const int64_t quitFrom = (started - 1) * 1000 + frames * 1000 / 60;
    const int64_t quitTo = (ended + 1) * 1000 + frames * 1000 / 60;
    const std::set<std::string> reminders{"Your rivals are waiting", "The board misses you"};
    int id = 0, spins = 0, general = 0, freeSpins = 0, challenge = 0;
    std::set<int> takenDays;
    for (const auto& n : set) {
        EXPECT_EQ(n["id"], ++id) << "ids count 1, 2, 3 ...";
        EXPECT_EQ(n["userData"]["payload"], "asdf");
        EXPECT_EQ(n["handle"], "recorded-" + std::to_string(id)) << "left to the system at quit";
        EXPECT_GT(n["deliverAtUnixMs"].get<int64_t>(), quitTo - 1000) << "nothing in the past";
        const std::string title = n["title"];
        if (title == "A new spin is ready") {
            ++spins;
            EXPECT_EQ(n["body"], "Try your luck on the wheel today.");
            const int64_t at = n["deliverAtUnixMs"];
            EXPECT_GE(at, quitFrom + 20LL * 3600 * 1000);
            EXPECT_LE(at, quitTo + 20LL * 3600 * 1000);
            const std::string image = n["userData"]["image_url"];
            ASSERT_EQ(image.rfind("file://", 0), 0u) << image;
            EXPECT_TRUE(fs::exists(image.substr(7))) << image;
            EXPECT_EQ(n["buttons"][0]["text"], "Spin");
            EXPECT_EQ(n["buttons"][0]["userData"]["button_key"], "spin");
            takenDays.insert(DayOf(at));
        } else if (reminders.count(title)) {
            ++general;
            EXPECT_EQ(takenDays.count(DayOf(n["deliverAtUnixMs"])), 0u) << "a reminder on a taken day";
        } else if (title == "You have free spins!") {
            // The tutorial's rewards leave free spins: their reminder 6 hours out.
            ++freeSpins;
            const int64_t at = n["deliverAtUnixMs"];
            EXPECT_GE(at, quitFrom + 6LL * 3600 * 1000);
            EXPECT_LE(at, quitTo + 6LL * 3600 * 1000);
            takenDays.insert(DayOf(at));
        } else {
            // A challenge running at quit brings its two dates; they come before the spin.
            EXPECT_TRUE(title == "The challenge ends soon!" || title == "A new challenge awaits") << title;
            EXPECT_EQ(spins, 0) << title << " after the spin";
            ++challenge;
            takenDays.insert(DayOf(n["deliverAtUnixMs"]));
        }
    }
    EXPECT_EQ(spins, 1);
    EXPECT_LE(freeSpins, 1);
    EXPECT_EQ(challenge, RunningChallenge(quitDump) ? 2 : 0);
    EXPECT_GE(general, 7);
    EXPECT_LE(general, 11);

    // Started again on that folder: once the module is up the set has been withdrawn.
    const fs::path again = dir.Path() / "again";
    fs::create_directories(again);
    ASSERT_EQ(gametest::ExecGame(GAME_BINARY,
                                 {"--headless", "--frames", "420", "--data-dir", data.string(), "--dump-state",
                                  (again / "state.json").string(), "--snapshot-at", "400"},
                                 {.log = dir.Path() / "again.log"}),
              0)
        << gametest::ReadText(dir.Path() / "again.log");
    const nlohmann::json front = Controller(gametest::LoadDump(again / "state-400.json"));
    ASSERT_FALSE(front.is_null()) << "no notification controller in the game";
    EXPECT_EQ(front.value("Initialized", false), true);
    EXPECT_EQ(front.value("pending", -1), 0) << front.dump();
    // Its own quit schedules a fresh set: the old one is not under it.
    const nlohmann::json after = Pending(data);
    ASSERT_TRUE(after.is_array());
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after[0]["id"], 1);
    EXPECT_LE(after.size(), set.size() + 2);
}

}  // namespace
