// The ads test console and the testers on the game binary of a development build, headless,
// with scripted input only, on a portrait and a landscape screen: a returning player taps the
// home screen's "Dev" button and the developer menu's entry; then the console's buttons print
// their stamped answers (the clock fixed by --clock-start), the level list starts the tapped
// level (the session's level id) and a second opening leaves no old buttons, the daily-gift
// widget gives its gift and counts down, the gesture logger logs a tap and a drag, and the
// frame rate shows once started. Each checked in the state dump and at known pixels; Escape
// closes the list or leaves the scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "app/tests/BinaryRuns.h"
#include "app/tests/ScreenRuns.h"
#include "app/tests/GameRun.h"
#include "app/tests/HomeFixture.h"

namespace {

using gametest::Pixel;

bool Purple(Pixel p) { return p.b > 120 && p.b > p.g + 40 && p.r > p.g; }
bool Blue(Pixel p) { return p.b > 170 && p.b > p.r + 60; }
bool Red(Pixel p) { return p.r > 170 && p.r > p.g + 60; }
bool Green(Pixel p) { return p.g > 140 && p.g > p.r + 40 && p.g > p.b + 40; }

// 09:05:03 UTC on a day of 2026.
constexpr long kClockStart = 1798016703;

class TestersBinary : public gametest::ScreenRuns {
  protected:
    void SetUp() override {
        env = {"TZ=UTC"};
        runArgs = {"--clock-start", std::to_string(kClockStart)};
        ASSERT_NO_FATAL_FAILURE(ScreenRuns::SetUp());
    }
    // Home, the "Dev" button, then the menu's entry of that label (found in the menu's dump).
    nlohmann::json ThroughMenu(const std::string& entry, long frames) {
        const nlohmann::json home = Run("home", 420);
        EXPECT_EQ(home["activeScene"], "Menu");
        input += Tap(420, Where(home, "DebugButtons/DevButton"));
        const nlohmann::json open = Run("menu", 470);
        const nlohmann::json entries = gametest::RequireComponent(open, "DevMenu")["entries"];
        const auto at = std::find(entries.begin(), entries.end(), entry);
        EXPECT_NE(at, entries.end()) << entry << " in " << entries.dump();
        input += Tap(470, Where(open, "DevMenu/View/Panel/Entry" + std::to_string(at - entries.begin())));
        return Run("entry", frames);
    }
    // The pixel `dx`, `dy` reference units (of the 1080 x 1920 layout) from the object's centre.
    Pixel PixelOf(const std::string& shot, const nlohmann::json& dump, const std::string& pathEnd, int dx = 0,
                  int dy = 0) {
        const auto [x, y] = Where(dump, pathEnd);
        const float k = std::min(GetParam().w / 1080.f, GetParam().h / 1920.f);
        return gametest::Shot(Shot(shot)).AtUp(x + static_cast<int>(dx * k), y + static_cast<int>(dy * k));
    }
    static std::vector<std::string> Lines(const nlohmann::json& dump) {
        return gametest::RequireComponent(dump, "TestAdmob")["lines"].get<std::vector<std::string>>();
    }
    // The stamp of a line written at frame `frame` of a run whose clock starts at 09:05:03.
    static bool StampNear(const std::string& line, int frame) {
        const std::regex form(R"(^09:(\d\d):(\d\d) )");
        std::smatch m;
        if (!std::regex_search(line, m, form)) return false;
        const int at = std::stoi(m[1]) * 60 + std::stoi(m[2]) - (5 * 60 + 3);
        return at >= frame / 60 - 1 && at <= frame / 60 + 1;
    }
};

TEST_P(TestersBinary, TheAdsConsoleShowsTheAdsStatesAndPrintsStampedAnswers) {
    const nlohmann::json console = ThroughMenu("AdmobTestScene", 640);
    ASSERT_EQ(console["activeScene"], "AdmobTestScene");
    nlohmann::json c = gametest::RequireComponent(console, "TestAdmob");
    EXPECT_EQ(c["subscribed"], 19);
    EXPECT_EQ(c["bannerStatus"], "No Instance") << "the game has no banner unit";
    EXPECT_EQ(c["interstitialStatus"], "Ready");
    EXPECT_EQ(c["rewardedStatus"], "Ready");
    EXPECT_TRUE(Purple(PixelOf("entry", console, "Frame/Banner", -300, 0))) << Str(PixelOf("entry", console, "Frame/Banner", -300));
    EXPECT_TRUE(Blue(PixelOf("entry", console, "Banner/LoadButton", -120))) << "the banner's load button";
    EXPECT_TRUE(Red(PixelOf("entry", console, "Frame/HomeButton", -120)));
    Keep(Shot("entry"), "adsconsole-" + std::string(GetParam().name));

    // The banner's load answers the missing unit; the checks print the rules' answers.
    input += Tap(650, Where(console, "Banner/LoadButton"));
    input += Tap(670, Where(console, "Interstitial/CheckButton"));
    const nlohmann::json pressed = Run("pressed", 700);
    const std::vector<std::string> lines = Lines(pressed);
    ASSERT_GE(lines.size(), 2u);
    const std::string load = lines[lines.size() - 2], check = lines.back();
    EXPECT_EQ(load.substr(9), "Error inesperado \xC2\xBFLa instancia es null?");
    EXPECT_TRUE(StampNear(load, 650)) << load;
    EXPECT_EQ(check.substr(9, 29), "Interstitial Behaviour said: ");
    EXPECT_TRUE(StampNear(check, 670)) << check;
    // On screen the newest line stands on top.
    const auto labels = gametest::Components(pressed, "engine::Label");
    const auto text = std::find_if(labels.begin(), labels.end(),
                                   [](const auto& l) { return l.first.ends_with("Console/Lines"); });
    ASSERT_NE(text, labels.end());
    EXPECT_EQ(text->second["text"].get<std::string>().substr(0, check.size() + load.size() + 1), check + "\n" + load)
        << text->second["text"];

    input += "705 key Escape\n";
    const nlohmann::json back = Run("back", 860);
    EXPECT_EQ(back["activeScene"], "Menu");
    EXPECT_TRUE(gametest::Components(back, "TestAdmob").empty());
}

TEST_P(TestersBinary, TheLevelListStartsTheTappedLevelAndASecondOpeningLeavesNoOldButtons) {
    const nlohmann::json list = ThroughMenu("NivelesTest", 520);
    ASSERT_EQ(list["activeScene"], "Menu");
    nlohmann::json n = gametest::RequireComponent(list, "NivelesTest");
    ASSERT_TRUE(n["open"]);
    const std::size_t levels = n["labels"].size();
    ASSERT_GE(levels, 3u);
    EXPECT_EQ(n["labels"][2], "ID: 3\nPage: 1, Position: 3");
    EXPECT_EQ(n["contentHeight"], 200.0 * static_cast<double>(levels) + 450);
    EXPECT_TRUE(Blue(PixelOf("entry", list, "Content/Level1", -300))) << Str(PixelOf("entry", list, "Content/Level1", -300));
    EXPECT_TRUE(Green(PixelOf("entry", list, "Panel/GoNextButton", -300)));
    EXPECT_TRUE(Purple(PixelOf("entry", list, "NivelesTest/Panel", -470)));
    Keep(Shot("entry"), "levels-" + std::string(GetParam().name));

    // Escape closes it; the developer menu opens it again, with one button per level.
    input += "525 key Escape\n";
    const nlohmann::json closed = Run("closed", 560);
    EXPECT_FALSE(gametest::RequireComponent(closed, "NivelesTest")["open"]);
    EXPECT_EQ(closed["activeScene"], "Menu") << "Escape closed the list, not the home screen";
    input += "565 key F10\n";
    const nlohmann::json menu = Run("menu2", 600);
    const nlohmann::json entries = gametest::RequireComponent(menu, "DevMenu")["entries"];
    const auto at = std::find(entries.begin(), entries.end(), "NivelesTest");
    input += Tap(600, Where(menu, "DevMenu/View/Panel/Entry" + std::to_string(at - entries.begin())));
    const nlohmann::json again = Run("again", 640);
    ASSERT_TRUE(gametest::RequireComponent(again, "NivelesTest")["open"]);
    int rows = 0;
    for (const auto& s : again["scenes"])
        for (const auto& o : s["objects"])
            if (o["path"].get<std::string>().find("/Content/Level") != std::string::npos &&
                o["path"].get<std::string>().find("/Text") == std::string::npos)
                ++rows;
    EXPECT_EQ(rows, static_cast<int>(levels));

    input += Tap(645, Where(again, "Content/Level3"));
    const nlohmann::json game = Run("game", 900);
    EXPECT_EQ(game["activeScene"], "Game");
    // Level 3 is the first with 22 moves on a 6 x 6 board.
    const nlohmann::json match = gametest::RequireComponent(game, "InGameUIController");
    EXPECT_EQ(match["actionsLeft"], 22) << match["board"];
}

TEST_P(TestersBinary, TheDailyGiftWidgetGivesTheGiftAndCountsDown) {
    const nlohmann::json widget = ThroughMenu("DailyGiftTest", 560);
    ASSERT_EQ(widget["activeScene"], "DailyGiftTest");
    nlohmann::json w = gametest::RequireComponent(widget, "Test_DailyGiftWG");
    EXPECT_NE(w["ready"], w["waiting"]);
    EXPECT_TRUE(Purple(PixelOf("entry", widget, "Frame/Widget", -400)));
    Keep(Shot("entry"), "dailygift-" + std::string(GetParam().name));
    if (w["ready"]) {
        EXPECT_TRUE(Green(PixelOf("entry", widget, "Ready/GetGiftButton", -200)));
        input += Tap(565, Where(widget, "Ready/GetGiftButton"));
        const nlohmann::json given = Run("given", 640);
        w = gametest::RequireComponent(given, "Test_DailyGiftWG");
        EXPECT_TRUE(gametest::FindObject(given, "ChestPopUp") || !gametest::Components(given, "ChestPopUp").empty());
        input += "900 key Escape\n";   // the chest answers the key; the widget stays
    }
    const nlohmann::json later = Run("later", 1000);
    w = gametest::RequireComponent(later, "Test_DailyGiftWG");
    ASSERT_TRUE(w["waiting"]);
    EXPECT_TRUE(std::regex_match(w["clock"].get<std::string>(), std::regex(R"(\d\dh \d\dm \d\ds)"))) << w["clock"];
    input += "1300 key Escape\n";
    const nlohmann::json back = Run("back", 1450);
    EXPECT_EQ(back["activeScene"], "Menu");
}

TEST_P(TestersBinary, TheGestureLoggerLogsATapAndADrag) {
    const nlohmann::json scene = ThroughMenu("TouchTest", 540);
    ASSERT_EQ(scene["activeScene"], "TouchTest");
    EXPECT_TRUE(gametest::RequireComponent(scene, "TouchManager_tester")["listening"]);
    const auto [x, y] = Where(scene, "Frame/Log");
    input += std::to_string(545) + " tap " + std::to_string(x) + " " + std::to_string(y) + "\n";
    input += "560 down " + std::to_string(x - 200) + " " + std::to_string(y) + "\n";
    for (int i = 1; i <= 8; ++i)
        input += std::to_string(560 + 2 * i) + " move " + std::to_string(x - 200 + 50 * i) + " " + std::to_string(y) + "\n";
    input += "580 up " + std::to_string(x + 200) + " " + std::to_string(y) + "\n";
    const nlohmann::json logged = Run("logged", 620);
    const std::string log = Log("logged");
    const std::string at = "(" + std::to_string(x) + ".0, " + std::to_string(y) + ".0)";
    EXPECT_NE(log.find("Touch Begin at " + at), std::string::npos) << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    EXPECT_NE(log.find("Touch ended at " + at), std::string::npos);
    EXPECT_TRUE(log.find("Drag BEGINS: ") != std::string::npos || log.find("SWIPE: Right") != std::string::npos);
    const nlohmann::json recent = gametest::RequireComponent(logged, "TouchManager_tester")["recent"];
    ASSERT_FALSE(recent.empty());
    EXPECT_TRUE(gametest::ShowsText(logged, [&] {
        std::string all;
        for (const auto& r : recent) all += (all.empty() ? "" : "\n") + r.get<std::string>();
        return all;
    }()));
    EXPECT_TRUE(Red(PixelOf("logged", logged, "Frame/HomeButton", -120)));
    Keep(Shot("logged"), "touch-" + std::string(GetParam().name));
    input += "625 key Escape\n";
    EXPECT_EQ(Run("back", 760)["activeScene"], "Menu");
}

TEST_P(TestersBinary, TheFrameRateShowsOnceStarted) {
    const nlohmann::json scene = ThroughMenu("FpsTest", 540);
    ASSERT_EQ(scene["activeScene"], "FpsTest");
    EXPECT_FALSE(gametest::FindObject(scene, "FpsTestCanvas/Frame/Counter")->value("activeSelf", true));
    input += Tap(545, Where(scene, "Frame/StartButton"));
    const nlohmann::json shown = Run("shown", 700);
    EXPECT_EQ(gametest::RequireComponent(shown, "fps")["text"], "60.00");
    EXPECT_TRUE(gametest::ShowsText(shown, "60.00"));
    EXPECT_TRUE(Purple(PixelOf("shown", shown, "Frame/Counter", -320)));
    Keep(Shot("shown"), "fps-" + std::string(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(Screens, TestersBinary, gametest::BothScreens(), gametest::ScreenName);

}  // namespace
