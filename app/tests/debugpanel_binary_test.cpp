// The debug panel on the game binary of a development build, scripted input only, portrait and
// landscape: a returning player opens the developer menu with the home's "Dev" button and picks
// "DebugPanel". Typing into its fields (taps, "text" lines, Backspace) and its buttons: "abc" is
// refused in each field, ranks 0 and 11 and points -5 are refused, points 0 taken, a history of
// three won levels made, one beyond the level table refused, the theme "Halloween" chosen and rank
// 10 set. Back home through the menu, the challenge button shows the themed challenge's images
// and the rank is 10. The state dumps at snapshots and known pixels of the screenshots.
// A second fixture: a remote experience table of five entries refuses rank 7 and takes rank 5;
// and a release run (GAME_DEVELOPMENT=0) has none of the developer tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/tests/BinaryRuns.h"
#include "app/tests/ScreenRuns.h"
#include "app/tests/GameRun.h"
#include "app/tests/HomeFixture.h"
#include "engine/tests/TempDir.h"
#include "gameflow/flow/GameFlow.h"

namespace {

using gametest::Pixel;

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// Runs to the open panel and then on through a script built step by step, a frame apart.
class PanelRuns : protected gametest::BinaryRuns {
  protected:
    static constexpr const char* kBody = "DebugPanel/Body";

    // The home screen, the menu, then the panel open: `input` ends with the panel's opening
    // and `panelDump` holds the open panel's positions.
    void OpenPanel() {
        const nlohmann::json home = Play("home", 420);
        ASSERT_EQ(home["activeScene"], "Menu");
        const nlohmann::json closed = gametest::RequireComponent(home, "DebugPanel");
        ASSERT_FALSE(closed.is_null()) << "the panel is made hidden once the splash is over";
        EXPECT_FALSE(closed.value("shown", true));
        input += Tap(420, Where(home, "DebugButtons/DevButton"));
        const nlohmann::json menu = Play("menu", 450);
        ASSERT_TRUE(gametest::RequireComponent(menu, "DevMenu").value("open", false));
        const auto entries = gametest::RequireComponent(menu, "DevMenu")["entries"].get<std::vector<std::string>>();
        const auto it = std::find(entries.begin(), entries.end(), "DebugPanel");
        ASSERT_NE(it, entries.end());
        entryPath = "DevMenu/View/Panel/Entry" + std::to_string(it - entries.begin());
        menuDump = menu;
        input += Tap(450, Where(menu, entryPath));
        panelDump = Play("panel", 480);
        ASSERT_TRUE(Panel(panelDump).value("shown", false)) << Log("panel");
        EXPECT_FALSE(gametest::RequireComponent(panelDump, "DevMenu").value("open", true));
        frame = 485;
    }
    nlohmann::json Play(const std::string& name, long frames, std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--frames", std::to_string(frames)};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(Game(name, args, input), 0) << Log(name);
        return gametest::LoadDump(Dump(name));
    }
    static nlohmann::json Panel(const nlohmann::json& dump) { return gametest::RequireComponent(dump, "DebugPanel"); }

    // Script steps from `frame` on.
    void TapOn(const std::string& path) {
        input += Tap(static_cast<int>(frame), Where(panelDump, std::string(kBody) + "/Card/" + path));
        frame += 6;
    }
    void Type(const std::string& text) {
        input += std::to_string(frame) + " text " + text + "\n";
        frame += 3;
    }
    void Backspaces(int n) {
        for (int i = 0; i < n; ++i, frame += 3) input += std::to_string(frame) + " key Backspace\n";
    }
    // The field tapped, its old text taken away, the new one typed, then the button.
    void Enter(const std::string& field, int erase, const std::string& text, const std::string& button) {
        TapOn(field);
        Backspaces(erase);
        Type(text);
        TapOn(button);
    }
    long Mark() {
        frame += 4;
        marks.push_back(frame);
        return frame++;
    }
    std::vector<std::string> Snapshots() const {
        std::vector<std::string> out;
        for (long m : marks) out.insert(out.end(), {"--snapshot-at", std::to_string(m)});
        return out;
    }

    std::string input;
    std::string entryPath;
    nlohmann::json menuDump, panelDump;
    long frame = 0;
    std::vector<long> marks;
};

class DebugPanelBinary : public ::testing::TestWithParam<gametest::ScreenShape>, protected PanelRuns {
  protected:
    void SetUp() override {
        screen = {"--screen", std::to_string(GetParam().w) + "x" + std::to_string(GetParam().h)};
        ASSERT_NO_FATAL_FAILURE(hometest::MakeReturningPlayer(Prepared(), 5));
    }
    // A reference-screen point of the panel's card (centre 0,0, y up) on this screen.
    Pixel CardAt(const gametest::Shot& shot, float x, float y) const {
        const gametest::ScreenShape s = GetParam();
        const float k = std::min(s.w / 1080.f, s.h / 1920.f);
        return shot.AtUp(s.w / 2 + int(x * k), s.h / 2 + int(y * k));
    }
};

TEST_P(DebugPanelBinary, TypedValuesAreCheckedAndAppliedAndTheThemeShowsAtTheNextHomeArrival) {
    ASSERT_NO_FATAL_FAILURE(OpenPanel());
    {
        // The open panel: the purple card, its green buttons, the blue theme list, the red Close
        // and the dimmed home beside it, whole on the screen.
        for (const char* text : {"Debug panel", "Fake levels", "Set rank", "Set points", "Theme", "Cheese",
                                 "Reset x2 mode", "Remove boosters", "Close"})
            EXPECT_TRUE(gametest::ShowsText(panelDump, text)) << text;
        EXPECT_EQ(Panel(panelDump)["themes"], (nlohmann::json{"Cheese", "GoldenRun", "Halloween", "Jelly",
                                                                 "VelmorRun", "Watermelon"}));
        const gametest::Shot shot(Shot("panel"));
        ASSERT_TRUE(shot.Loaded());
        Keep(Shot("panel"), "debugpanel-" + std::string(GetParam().name));
        const Pixel card = CardAt(shot, -480, 0);
        EXPECT_TRUE(card.b > 120 && card.b > card.g + 40) << "card " << Str(card);
        const Pixel green = CardAt(shot, 305 - 140, 740 - 305);   // "Fake levels", its left part
        EXPECT_TRUE(green.g > 150 && green.g > green.r + 40 && green.g > green.b + 30) << "button " << Str(green);
        const Pixel theme = CardAt(shot, 135 + 270, 740 - 695);   // the list's button, right of its text
        EXPECT_TRUE(theme.b > 170 && theme.b > theme.r + 60) << "theme " << Str(theme);
        const Pixel close = CardAt(shot, -170, -740 + 95);
        EXPECT_TRUE(close.r > 170 && close.r > close.g + 60) << "close " << Str(close);
        const gametest::ScreenShape s = GetParam();
        const Pixel dim = shot.AtUp(s.w < s.h ? 10 : s.w / 2 - int(600 * std::min(s.w / 1080.f, s.h / 1920.f)), s.h / 2);
        EXPECT_LT(dim.r + dim.g + dim.b, 300) << "the home screen dimmed " << Str(dim);
    }
    const nlohmann::json start = Panel(panelDump)["profile"];
    ASSERT_FALSE(start.is_null());
    const int startPoints = start["challengePoints"];
    const nlohmann::json startHistory = start["levelHistory"];

    // "abc" in each field.
    Enter("FakeInput", 0, "abc", "FakeLevelsButton");
    Enter("FakeInputChallengePoints", 0, "abc", "SetPointsButton");
    Enter("FakeInputLevel", 0, "abc", "SetRankButton");
    const long abc = Mark();
    // Points: -5 refused, 0 taken.
    Enter("FakeInputChallengePoints", 3, "-5", "SetPointsButton");
    const long minus = Mark();
    Enter("FakeInputChallengePoints", 2, "0", "SetPointsButton");
    const long zero = Mark();
    // History: one past the table refused, then three.
    Enter("FakeInput", 3, "51", "FakeLevelsButton");
    const long beyond = Mark();
    Enter("FakeInput", 2, "3", "FakeLevelsButton");
    const long three = Mark();
    // The theme list: its third option.
    TapOn("ThemeDropDown");
    const long listOpen = Mark();
    {
        const gametest::ScreenShape s = GetParam();
        const float k = std::min(s.w / 1080.f, s.h / 1920.f);
        const auto [x, y] = Where(panelDump, std::string(kBody) + "/Card/ThemeDropDown");
        input += Tap(static_cast<int>(frame), {x, y - int((55 + 8 + 100 * 2.5f) * k)});
        frame += 6;
    }
    const long theme = Mark();
    // Ranks 0 and 11 refused, 10 taken: the panel puts itself away.
    Enter("FakeInputLevel", 3, "0", "SetRankButton");
    Enter("FakeInputLevel", 1, "11", "SetRankButton");
    const long ranks = Mark();
    Enter("FakeInputLevel", 2, "10", "SetRankButton");
    const long ten = Mark();
    // Home again through the developer menu.
    frame += 80;
    input += std::to_string(frame) + " key F10\n";
    frame += 20;
    input += Tap(static_cast<int>(frame), Where(menuDump, "DevMenu/View/Panel/Entry0"));
    const long home = frame + 300;
    const nlohmann::json end = Play("full", home, Snapshots());
    const std::string log = Log("full");
    auto at = [&](long f) { return gametest::LoadDump(Dump("full", static_cast<int>(f))); };

    {
        SCOPED_TRACE("abc");
        const nlohmann::json p = Panel(at(abc));
        EXPECT_EQ(p["status"], "DEBUG_PANEL: NO ES UN NUMERO");
        EXPECT_EQ(p["fakeInput"], "abc");
        EXPECT_EQ(p["fakeInputLevel"], "abc");
        EXPECT_EQ(p["fakeInputChallengePoints"], "abc");
        EXPECT_EQ(p["profile"]["challengePoints"], startPoints);
        EXPECT_EQ(p["profile"]["levelHistory"], startHistory);
        EXPECT_EQ(p["profile"]["rank"], start["rank"]);
        EXPECT_EQ(p["profile"]["exp"], start["exp"]);
        EXPECT_EQ(Count(log, "DEBUG_PANEL: NO ES UN NUMERO"), 3u) << log;
    }
    {
        SCOPED_TRACE("points");
        const nlohmann::json m = Panel(at(minus));
        EXPECT_EQ(m["status"], "DEBUG_PANEL: NO PUEDER SER MENOR QUE 0");
        EXPECT_EQ(m["profile"]["challengePoints"], startPoints);
        const nlohmann::json z = Panel(at(zero));
        EXPECT_FALSE(z["failed"]) << z["status"];
        EXPECT_EQ(z["profile"]["challengePoints"], 0);
    }
    {
        SCOPED_TRACE("history");
        const nlohmann::json b = Panel(at(beyond));
        EXPECT_EQ(b["status"], "DEBUG_PANEL: Nivel no encontrado");
        EXPECT_EQ(b["profile"]["levelHistory"], startHistory);
        const nlohmann::json t = Panel(at(three));
        const nlohmann::json h = t["profile"]["levelHistory"];
        ASSERT_EQ(h.size(), 3u) << t;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(h[i]["id"], i + 1);
            EXPECT_EQ(h[i]["beated"], 1.0);
            EXPECT_EQ(h[i]["aborted"], false);
        }
    }
    {
        SCOPED_TRACE("list");
        const nlohmann::json dump = at(listOpen);
        EXPECT_TRUE(gametest::RequireComponent(dump, "TDropDown").value("open", false)) << gametest::RequireComponent(dump, "TDropDown");
        Keep(Shot("full", static_cast<int>(listOpen)), "debugpanel-list-" + std::string(GetParam().name));
    }
    {
        SCOPED_TRACE("theme");
        const nlohmann::json dump = at(theme);
        EXPECT_EQ(Panel(dump)["theme"], "Halloween");
        EXPECT_EQ(gametest::RequireComponent(dump, "ChallengesManager")["currentChallenge"]["id"], "HALLOWEEN_RUN");
    }
    {
        SCOPED_TRACE("ranks");
        const nlohmann::json r = Panel(at(ranks));
        EXPECT_EQ(r["status"], "DEBUG_PANEL: EL NIVEL NO PUEDE SER MAYOR QUE 10");
        EXPECT_EQ(r["profile"]["rank"], start["rank"]);
        EXPECT_EQ(Count(log, "DEBUG_PANEL: EL NIVEL NO PUEDE SER MAYOR QUE 10"), 2u);
        const nlohmann::json t = Panel(at(ten));
        EXPECT_FALSE(t["shown"]) << "the panel put itself away";
        EXPECT_EQ(t["profile"]["rank"], 10);
        EXPECT_EQ(t["profile"]["exp"], 3200);
    }
    {
        SCOPED_TRACE("home");
        EXPECT_EQ(end["activeScene"], "Menu");
        const nlohmann::json manager = gametest::RequireComponent(end, "ChallengesManager")["currentChallenge"];
        EXPECT_EQ(manager["id"], "HALLOWEEN_RUN");
        EXPECT_EQ(manager["titleImage"], "Challenge_Title_HALLOWEEN_RUN");
        EXPECT_EQ(manager["boneImage"], "Challenge_Bone_HALLOWEEN_RUN");
        bool title = false, bone = false;
        for (const auto& [path, image] : gametest::Components(end, "engine::Image")) {
            title = title || (path.find("Challenge") != std::string::npos &&
                              image.value("sprite", "") == "Challenge_Title_HALLOWEEN_RUN");
            bone = bone || image.value("sprite", "") == "Challenge_Bone_HALLOWEEN_RUN";
        }
        EXPECT_TRUE(title && bone) << "the challenge button shows the theme's title and token";
        EXPECT_EQ(Panel(end)["profile"]["rank"], 10);
        Keep(Shot("full"), "debugpanel-home-" + std::string(GetParam().name));
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, DebugPanelBinary, gametest::BothScreens(), gametest::ScreenName);

// A remote experience table of five entries: rank 7 has no entry and is refused; rank 5 is the
// last one it holds.
class DebugPanelShortTable : public ::testing::Test, protected PanelRuns {
  protected:
    void SetUp() override {
        nlohmann::json experience = gametest::ShippedRemoteValue("EXPERIENCE");
        ASSERT_FALSE(experience.is_null());
        experience["EXP_TO_NEXT_LEVEL"] = {0, 100, 250, 450, 700};
        const std::filesystem::path remote = dir.Path() / "remote.json";
        std::ofstream(remote) << nlohmann::json{{"EXPERIENCE", experience}}.dump();
        env = {"GAME_REMOTE_CONFIG_URL=file://" + remote.string()};
        setenv("GAME_REMOTE_CONFIG_URL", ("file://" + remote.string()).c_str(), 1);
        ASSERT_NO_FATAL_FAILURE(hometest::MakeReturningPlayer(Prepared(), 3));
        unsetenv("GAME_REMOTE_CONFIG_URL");
    }
};

TEST_F(DebugPanelShortTable, ARankPastTheTableIsRefusedAndTheLastItHoldsIsTaken) {
    ASSERT_NO_FATAL_FAILURE(OpenPanel());
    const nlohmann::json start = Panel(panelDump)["profile"];
    Enter("FakeInputLevel", 0, "7", "SetRankButton");
    const long seven = Mark();
    Enter("FakeInputLevel", 1, "5", "SetRankButton");
    const long five = Mark();
    Play("short", five + 5, Snapshots());
    const std::string log = Log("short");
    const nlohmann::json s = Panel(gametest::LoadDump(Dump("short", static_cast<int>(seven))));
    EXPECT_EQ(s["status"], "DEBUG_PANEL: EL NIVEL 7 NO ESTA EN EXP_TO_NEXT_LEVEL (5 entradas)") << log;
    EXPECT_EQ(s["profile"]["rank"], start["rank"]);
    EXPECT_EQ(s["profile"]["exp"], start["exp"]);
    EXPECT_TRUE(s["shown"]);
    const nlohmann::json f = Panel(gametest::LoadDump(Dump("short", static_cast<int>(five))));
    EXPECT_EQ(f["profile"]["exp"], 700);
    EXPECT_FALSE(f["shown"]);
}

// A release run: no developer menu, no "Dev" button, no panel, and --scene refuses each developer
// scene with a clear error; a development run registers them all.
class DeveloperBuildSwitch : public ::testing::Test, protected gametest::BinaryRuns {
  protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(hometest::MakeReturningPlayer(Prepared(), 5)); }
};

TEST_F(DeveloperBuildSwitch, AReleaseRunHasNoDeveloperToolsAndADevelopmentRunHasThemAll) {
    const std::vector<std::string> scenes = {"MoveLogs",   "DemoWidgets",         "DemoTextsSounds", "DemoScreen",
                                             "RewardSlates", "SettingsManagerTest", "RewardChest",     "AdBanners"};
    env = {"GAME_DEVELOPMENT=0"};
    ASSERT_EQ(Game("release", {"--frames", "440"}, "420 key F10\n"), 0) << Log("release");
    const nlohmann::json release = gametest::LoadDump(Dump("release"));
    ASSERT_EQ(release["activeScene"], "Menu");
    EXPECT_TRUE(gametest::FirstComponent(release, "DevMenu").is_null());
    EXPECT_TRUE(gametest::FirstComponent(release, "DebugPanel").is_null());
    const nlohmann::json* dev = gametest::FindObject(release, "MenuCanvas/DebugButtons/DevButton");
    EXPECT_TRUE(!dev || !(*dev).value("activeInHierarchy", true)) << "no Dev button";
    for (const std::string& scene : scenes) {
        SCOPED_TRACE(scene);
        EXPECT_EQ(Game("refused-" + scene, {"--frames", "5", "--scene", scene}, ""), 2);
        EXPECT_NE(Log("refused-" + scene).find("scene '" + scene +
                                               "' is a developer scene and this is not a development build"),
                  std::string::npos)
            << Log("refused-" + scene);
    }
    EXPECT_NE(Log("refused-MoveLogs").find("game: "), std::string::npos);
    EXPECT_EQ(Game("unknown", {"--frames", "5", "--scene", "NoSuchScene"}, ""), 2);
    EXPECT_NE(Log("unknown").find("unknown scene 'NoSuchScene'"), std::string::npos);

    env.clear();
    for (const std::string& scene : scenes) {
        SCOPED_TRACE(scene);
        ASSERT_EQ(Game("dev-" + scene, {"--frames", "260", "--scene", scene}, ""), 0) << Log("dev-" + scene);
        EXPECT_EQ(gametest::LoadDump(Dump("dev-" + scene))["activeScene"], scene);
    }
}

}  // namespace

namespace {

// The switch a test sets before an in-process run holds for that run: the run's fresh start keeps
// it, so the developer scenes are registered or refused by it.
TEST(DeveloperBuildSwitchInProcess, WhatIsSetBeforeTheRunHoldsForTheRun) {
    TempDir dir;
    const std::string data = (dir.Path() / "data").string();
    GameFlow_Template::SetDevelopmentBuild(false);
    EXPECT_EQ(gametest::RunAndReset({"--headless", "--frames", "5", "--data-dir", data, "--scene", "DemoWidgets"}), 2);
    GameFlow_Template::SetDevelopmentBuild(true);
    EXPECT_EQ(gametest::RunAndReset({"--headless", "--frames", "5", "--data-dir", data, "--scene", "DemoWidgets"}), 0);
    GameFlow_Template::ResetStaticState();
}

}  // namespace
