// The rank screens and the x2 bar in the real game, headless: a returning player's home screen
// shows the arenas bar (with its experience bar) under the player card and the x2 bar above
// the play buttons; the home's ranks button, tapped, opens the ranks list scrolled to the
// player's rank and Escape closes it; after a rank-up the arenas bar plays its presentation and
// the rank-up pop-up opens, and its button lets the start-up go on to the play buttons. Portrait
// and landscape; dumps and pixels of the screenshots.
#include <gtest/gtest.h>

#include "app/tests/HomeFixture.h"
#include "engine/tests/TempDir.h"
#include "engine/DumpState.h"
#include "engine/Input.h"
#include "engine/gfx/RectTransform.h"
#include "menus/VelmorCommands.h"
#include "progression/ranks/NewLevelPopUp.h"
#include "player/profile/Profile.h"
#include "ui/localization/Localization.h"
#include "ui/widgets/TButton.h"

namespace {

using gametest::Pixel;
using hometest::One;

std::string Str(Pixel p) { return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b); }
bool Pink(Pixel p) { return p.r > 200 && p.b > 120 && p.g < p.r - 50; }
bool Gold(Pixel p) { return p.r > 200 && p.g > 150 && p.b < p.g - 60; }
bool Dark(Pixel p) { return p.r + p.g + p.b < 330; }

// The centre of a live object's rect on the screen (input pixels, origin bottom left).
std::pair<int, int> CentreOf(engine::GameObject* go) {
    if (!go) return {-1, -1};
    engine::Vector3 c[4];
    engine::RectTransform::Of(go)->GetWorldCorners(c);
    return {static_cast<int>((c[0].x + c[2].x) / 2), static_cast<int>((c[0].y + c[2].y) / 2)};
}

// Taps the point on the next frames through the scripted input, as a finger would.
void TapAt(std::pair<int, int> at) {
    const long f = static_cast<long>(engine::Time::FrameCount());
    using K = engine::ScriptedEvent::Kind;
    const engine::Vector2 p{static_cast<float>(at.first), static_cast<float>(at.second)};
    engine::ScriptedInput::Set({{f + 1, K::PointerDown, p, engine::KeyCode::None, 0},
                                {f + 2, K::PointerUp, p, engine::KeyCode::None, 0}});
}

void Escape() {
    const long f = static_cast<long>(engine::Time::FrameCount());
    using K = engine::ScriptedEvent::Kind;
    engine::ScriptedInput::Set({{f + 1, K::KeyDown, {}, engine::KeyCode::Escape, 0},
                                {f + 2, K::KeyUp, {}, engine::KeyCode::Escape, 0}});
}

struct Screen {
    const char* name;
    int w, h;
};

class RankScreensRun : public hometest::HomeScripted, public ::testing::WithParamInterface<Screen> {
  protected:
    void SetUp() override {
        // A player at rank 3 with 300 experience; two wins counted towards the x2 mode, the
        // second one the last change.
        Returning(3, 6, [](Profile& p) {
            p.CurrentExp(300);
            p.CurrentRank(3);
            p.lastSugarTimeState = SugarTimeState{false, 1, 0};
            p.currentSugarTimeState = SugarTimeState{false, 2, 0};
            p.Animate = true;
        });
    }
    std::vector<std::string> Args(int frames) const {
        const Screen s = GetParam();
        return {"--frames", std::to_string(frames), "--screen", std::to_string(s.w) + "x" + std::to_string(s.h),
                "--screenshot", Shot()};
    }
    // A canvas point (from the screen's centre, y up, 1080×1920 units) on the screen.
    std::pair<int, int> At(float x, float y) const {
        const Screen s = GetParam();
        const float k = std::min(s.w / 1080.0f, s.h / 1920.0f);
        return {static_cast<int>(s.w / 2 + x * k), static_cast<int>(s.h / 2 + y * k)};
    }
};

TEST_P(RankScreensRun, TheHomeShowsTheArenasBarAndTheX2BarAndItsRanksButtonOpensTheList) {
    const Screen s = GetParam();
    nlohmann::json home;
    bool opened = false, closedByEscape = false;
    std::pair<int, int> button{-1, -1};
    OnHome([&](MenuController* m) -> engine::Routine {
        while (!m->QueueDone()) co_await engine::NextFrame();
        co_await hometest::Frames(10);
        button = CentreOf(engine::GameObject::FindActive("MenuCanvas/PopUpButtons/RanksButton"));
        TapAt(button);
        co_await hometest::Frames(40);
        opened = PopUp_Template::IsAdvancedPopUpActive(PopUp::RANKS_POPUP);
        // Looked at (the screenshot at 400), then closed with the back key.
        while (hometest::Frame() < 405) co_await engine::NextFrame();
        Escape();
        co_await hometest::Frames(60);
        closedByEscape = !PopUp_Template::IsAdvancedPopUpActive(PopUp::RANKS_POPUP);
    });
    std::vector<std::string> args = Args(520);
    args.insert(args.end(), {"--snapshot-at", "400"});
    ASSERT_EQ(Run(args), 0);
    ASSERT_TRUE(opened) << button.first << "," << button.second;
    EXPECT_TRUE(closedByEscape);
    EXPECT_EQ(One(Dump(), "RanksPopUp")["rows"].size(), 0u);
    const nlohmann::json dump = nlohmann::json::parse(std::ifstream(dir.Path() / "state-400.json"));
    const nlohmann::json bar = One(dump, "ArenasUIController");
    EXPECT_EQ(bar["rank"], 3);
    EXPECT_EQ(bar["nextLevelAmount"], "450");
    EXPECT_EQ(bar["arena"], "Arena_03");
    const nlohmann::json exp = One(dump, "UIProgressionSystem");
    EXPECT_NEAR(exp["fill"].get<double>(), 430.0 * 300 / 450, 0.1);
    EXPECT_EQ(exp["level"], "3");
    EXPECT_EQ(exp["nextLevel"], "4");
    const nlohmann::json x2 = One(dump, "SugarTimeUIController");
    EXPECT_FLOAT_EQ(x2["width"].get<float>(), 280);
    EXPECT_EQ(x2["gamesLeft"], "1 games left");
    EXPECT_EQ(x2["shown"], "counted");
    // The list: ranks 21 down to 1, the content placed for rank 3 (ranks 1 and 2 below it).
    const nlohmann::json list = One(dump, "RanksPopUp");
    ASSERT_EQ(list["rows"].size(), 21u);
    EXPECT_EQ(list["rows"][0], 21);
    EXPECT_EQ(list["rows"][20], 1);
    EXPECT_FLOAT_EQ(list["contentY"].get<float>(), -(920 + 2 * 210));
    EXPECT_TRUE(list["interactable"]);
    const gametest::Shot shot((dir.Path() / "shot-400.png").string());
    ASSERT_TRUE(shot.Loaded());
    if (const char* keep = std::getenv("GAME_TEST_SHOTS"))
        std::filesystem::copy_file(dir.Path() / "shot-400.png",
                                   std::filesystem::path(keep) / (std::string("ranks-list-") + s.name + ".png"),
                                   std::filesystem::copy_options::overwrite_existing);
    // The player's row (rank 3, an unlock row) stands near the bottom of the view: its
    // reached tag is gold, the locked tag of rank 4 above it dark.
    const auto reached = At(92, -521), locked = At(92, -521 + 165 + 105);
    EXPECT_TRUE(Gold(shot.AtUp(reached.first, reached.second))) << Str(shot.AtUp(reached.first, reached.second));
    EXPECT_TRUE(Dark(shot.AtUp(locked.first, locked.second))) << Str(shot.AtUp(locked.first, locked.second));
}

TEST_P(RankScreensRun, TheBarsStandOnTheHomeScreenWhereThePlayerSeesThem) {
    const Screen s = GetParam();
    ASSERT_EQ(Run(Args(400)), 0);
    Keep(std::string("ranks-home-") + s.name);
    const gametest::Shot shot(Shot());
    ASSERT_TRUE(shot.Loaded());
    // The x2 fill (two thirds of the bar, from its left end) is pink; its last third is the frame's dark.
    // The fill starts 20 units into the frame (whose left edge is 270 left of the centre);
    // points left and right of the games-left text.
    const auto fill = At(-235, -(960 - 585));
    const auto empty = At(125, -(960 - 585));
    EXPECT_TRUE(Pink(shot.AtUp(fill.first, fill.second))) << Str(shot.AtUp(fill.first, fill.second));
    EXPECT_TRUE(Dark(shot.AtUp(empty.first, empty.second))) << Str(shot.AtUp(empty.first, empty.second));
}

INSTANTIATE_TEST_SUITE_P(Screens, RankScreensRun,
                         ::testing::Values(Screen{"portrait", 1080, 1920}, Screen{"landscape", 1920, 1080}),
                         [](const auto& info) { return std::string(info.param.name); });

class RankUpRun : public hometest::HomeScripted {};

TEST_F(RankUpRun, AfterARankUpTheArenasBarPresentsItAndTheRankUpPopUpLetsTheStartUpGoOn) {
    Returning(3, 6, [](Profile& p) {
        p.CurrentExp(260);
        p.CurrentRank(3);
    });
    // The experience system's flag, as the last merged match left it.
    Listen<GEvent_GF_AfterSplash>([](GEvent_GF_AfterSplash&) { MenuServices::Get().NewLevel = [] { return true; }; });
    nlohmann::json during, popUp;
    bool playBefore = true, playAfter = false;
    int openedAt = -1;
    OnHome([&](MenuController* m) -> engine::Routine {
        co_await hometest::Frames(20);
        during = engine::DumpState();
        while (!PopUp_Template::IsAdvancedPopUpActive(PopUp::NEW_LEVEL_POPUP)) co_await engine::NextFrame();
        openedAt = hometest::Frame();
        co_await hometest::Frames(40);
        popUp = engine::DumpState();
        // Open for the snapshot at frame 420.
        while (hometest::Frame() < 425) co_await engine::NextFrame();
        playBefore = m->playButton->Interactable();
        if (auto* p = engine::FindObjectOfType<ranks::NewLevelPopUp>()) TapAt(CentreOf(p->closeBtn->gameObject()));
        co_await hometest::Frames(60);
        playAfter = m->playButton->Interactable();
    });
    ASSERT_EQ(Run({"--frames", "600", "--screenshot", Shot(), "--snapshot-at", "420"}), 0);
    ASSERT_GT(openedAt, 0);
    EXPECT_LT(openedAt, 400);
    if (const char* keep = std::getenv("GAME_TEST_SHOTS"))
        std::filesystem::copy_file(dir.Path() / "shot-420.png", std::filesystem::path(keep) / "ranks-new-level.png",
                                   std::filesystem::copy_options::overwrite_existing);
    {
        // The pop-up's ribbon (blue) and its green button.
        const gametest::Shot shot((dir.Path() / "shot-420.png").string());
        ASSERT_TRUE(shot.Loaded());
        const Pixel ribbon = shot.AtUp(540, 960 + 630 - 40 - 40), button = shot.AtUp(540 - 200, 960 - 630 + 120);
        EXPECT_TRUE(ribbon.b > ribbon.r + 60) << Str(ribbon);
        EXPECT_TRUE(button.g > button.r + 40 && button.g > button.b + 40) << Str(button);
    }
    const nlohmann::json bar = One(during, "ArenasUIController");
    EXPECT_EQ(bar["rank"], 2);
    EXPECT_TRUE(bar["animating"]);
    const nlohmann::json shown = One(popUp, "ranks::NewLevelPopUp");
    EXPECT_EQ(shown["arena"], "Arena_03");
    EXPECT_TRUE(shown["unlockShown"]);
    EXPECT_NE(shown["unlockName"], "");
    EXPECT_FALSE(playBefore);
    EXPECT_TRUE(playAfter);
    const nlohmann::json after = Dump();
    EXPECT_EQ(One(after, "ArenasUIController")["rank"], 3);
    EXPECT_TRUE(One(after, "MenuController")["queueDone"]);
}

}  // namespace

namespace {

class RankLanguages : public hometest::HomeScripted {};

TEST_F(RankLanguages, EveryShippedLanguageFitsTheRanksListAndTheRankUpPopUp) {
    const Language languages[] = {Language::German,     Language::Russian, Language::French,
                                  Language::Portuguese, Language::Spanish, Language::English};
    std::vector<std::string> overflow;
    int checked = 0;
    Returning(5, 6, [](Profile& p) {
        p.CurrentExp(800);
        p.CurrentRank(5);
        p.isSugarTimeLocked = true;  // the countdown text too
    });
    OnHome([&](MenuController* m) -> engine::Routine {
        while (!m->QueueDone()) co_await engine::NextFrame();
        for (Language lang : languages) {
            Localization::ChangeLanguage(lang);
            const std::string tag = std::to_string(static_cast<int>(lang)) + " ";
            co_await hometest::Frames(2);
            for (const auto& o : hometest::Overflowing()) overflow.push_back(tag + "home " + o);
            for (const char* alias : {PopUp::RANKS_POPUP, PopUp::NEW_LEVEL_POPUP}) {
                PopUp_Template::ShowAdvancedPopUp(alias);
                co_await hometest::Frames(40);
                for (const auto& o : hometest::Overflowing()) overflow.push_back(tag + alias + " " + o);
                Escape();
                co_await hometest::Frames(40);
                ++checked;
            }
        }
        Localization::ChangeLanguage(Language::English);
    });
    ASSERT_EQ(Run({"--frames", "1400"}), 0);
    EXPECT_EQ(checked, 12);
    EXPECT_TRUE(overflow.empty()) << ::testing::PrintToString(overflow);
}

}  // namespace

namespace {

// The game binary from a returning player's folder, played by an --input file only: the tap on
// the home screen's ranks button (where a first run of the same folder showed it) opens the
// list, the back key closes it.
TEST(RankScreensBinary, TheRanksButtonOpensTheListAndTheBackKeyClosesItByScriptedInput) {
    TempDir dir;
    const std::filesystem::path data = dir.Path() / "data", probe = dir.Path() / "probe";
    ASSERT_NO_FATAL_FAILURE(hometest::MakeReturningPlayer(data, 3));
    std::filesystem::copy(data, probe, std::filesystem::copy_options::recursive);
    auto game = [&](const std::filesystem::path& folder, std::vector<std::string> args) {
        args.insert(args.begin(), {"--headless", "--data-dir", folder.string()});
        return gametest::ExecGame(GAME_BINARY, args, {.log = dir.Path() / "log.txt", .logOutput = true});
    };
    ASSERT_EQ(game(probe, {"--frames", "2000", "--stop-at-menu", "--dump-state", (dir.Path() / "probe.json").string()}), 0)
        << gametest::ReadText(dir.Path() / "log.txt");
    const nlohmann::json home = gametest::LoadDump(dir.Path() / "probe.json");
    const nlohmann::json* button = gametest::FindObject(home, "MenuCanvas/PopUpButtons/RanksButton");
    ASSERT_TRUE(button);
    nlohmann::json at;
    for (const auto& c : (*button)["components"])
        if (c.contains("worldPosition")) at = c["worldPosition"];
    ASSERT_TRUE(at.is_array());
    const int x = static_cast<int>(at[0].get<double>()), y = static_cast<int>(at[1].get<double>());
    dir.Write("input.txt", "420 tap " + std::to_string(x) + " " + std::to_string(y) + "\n500 key Escape\n");
    ASSERT_EQ(game(data, {"--frames", "560", "--input", (dir.Path() / "input.txt").string(), "--dump-state",
                          (dir.Path() / "state.json").string(), "--screenshot", (dir.Path() / "shot.png").string(),
                          "--snapshot-at", "480"}),
              0)
        << gametest::ReadText(dir.Path() / "log.txt");
    const nlohmann::json open = gametest::LoadDump(dir.Path() / "state-480.json");
    const nlohmann::json list = hometest::One(open, "RanksPopUp");
    EXPECT_EQ(list["rows"].size(), 21u);
    EXPECT_FLOAT_EQ(list["contentY"].get<float>(), -(920 + 2 * 210));
    EXPECT_TRUE(gametest::ShowsText(open, "3. GREEN MEADOW"));
    const gametest::Shot shot((dir.Path() / "shot-480.png").string());
    ASSERT_TRUE(shot.Loaded());
    // The list's window (cream) where the home screen's arena card would be.
    const Pixel window = shot.AtUp(100, 1500);
    EXPECT_GT(window.r + window.g + window.b, 600) << Str(window);
    const nlohmann::json closed = gametest::LoadDump(dir.Path() / "state.json");
    EXPECT_EQ(hometest::One(closed, "RanksPopUp")["rows"].size(), 0u);
    EXPECT_EQ(closed["activeScene"], "Menu");
}

}  // namespace
