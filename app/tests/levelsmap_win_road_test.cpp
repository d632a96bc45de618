// A won level on the levels map's real road: a newcomer from a fresh data folder plays the
// tutorial with a finger (the map off, as the game ships); the next run, with the map on and its
// clock pinned, goes from the home screen's map button to the first tile, its level pop-up and
// Play, and wins that single-player level by swipes alone (each turn the swap that matches the
// most tiles on the board the screen shows; the board is seeded from the pinned clock). The
// tile's levels go on, so its next level starts; it is given up, and its end leads back to the
// map, where the first tile now shows one level beaten. Both finger scripts, replayed by the
// game binary from a fresh data folder, show the same in the dumps and at known pixels.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/tests/GameRun.h"
#include "app/tests/LevelsMapFinger.h"
#include "app/tests/RoadStops.h"
#include "app/tests/TutorialWalk.h"
#include "engine/Engine.h"
#include "engine/Screen.h"
#include "engine/tests/TempDir.h"
#include "gameflow/flow/GameFlow.h"
#include "match3/board/StandaloneBoardController.h"
#include "matchscreen/GameEndScreen.h"
#include "menus/MenuController.h"
#include "menus/levelsmap/LevelPopUp.h"
#include "menus/levelsmap/LevelsMenuManager.h"
#include "menus/levelsmap/TileButtons.h"
#include "monetization/ads/HouseAdCard.h"
#include "tutorial/screen/AvatarTip.h"
#include "ui/popups/PopUps.h"

namespace fs = std::filesystem;

namespace {

using namespace tutorialwalk;

// The second run's clock (UTC seconds): the level's board is seeded from it.
constexpr const char* kClockStart = "1798000000";

using namespace levelsmapfinger;

int SessionLevel() {
    const GameFlow_Template* flow = GameFlow_Template::i();
    const LevelSession* s = flow ? flow->CurrentSession.get() : nullptr;
    return s ? s->Parameters().ID : 0;
}

bool ResultShown() {
    const InGameUIController* ui = Screen();
    return ui && ui->resultPanel && ui->resultPanel->closeButton && ui->resultPanel->closeButton->ActiveInHierarchy();
}

// The valid swap whose first matches hold the most tiles, probed on a copy with a generator of
// its own; the first such in x, y, direction order among equals.
bool BestSwap(const Board& board, Board::Cell* cell, Dir* dir) {
    StandaloneBoardController probeController(1);
    Board probe(board);
    probe.SetController(probeController);
    int best = -1;
    for (int x = 0; x < board.width; ++x)
        for (int y = 0; y < board.height; ++y)
            for (Dir d : {Dir::Top, Dir::Bottom, Dir::Left, Dir::Right}) {
                int score = -1;
                if (probe.Move(x, y, d) == Board::VALID) {
                    score = 0;
                    for (const auto& m : probe.FindMatches()) score += m.Count();
                }
                probe.CopyStateFrom(board);
                if (score > best) {
                    best = score;
                    *cell = {x, y};
                    *dir = d;
                }
            }
    return best > 0;
}

class LevelsMapWinRoad : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(road.Plan()); }
    void TearDown() override {
        ::unsetenv("GAME_MENU_LEVELS");
        engine::Screen::Reset();
    }
    fs::path At(const std::string& what, long frame) const {
        return dir.Path() / "replay" / (what + "-" + std::to_string(frame) + (what == "state" ? ".json" : ".png"));
    }

    TempDir dir;
    Road road;
};

TEST_F(LevelsMapWinRoad, ALevelWonFromTheMapLeadsOnAndBackToTheMapWithItsTileAdvanced) {
    // The tutorial as shipped (the map off): a newcomer's first run, ended at the home screen.
    ScriptFinger tutorialFinger;
    long homeFrame = 0;
    {
        Walk first(tutorialFinger, {.frameBudget = 3000});
        AddTutorialToHome(road, first);
        first.Add({"the home screen after the tutorial",
                   [] {
                       const MenuController* menu = MenuController::i();
                       return ActiveScene() == "Menu" && menu && menu->QueueDone();
                   },
                   [](Walk&) {}});
        ASSERT_EQ(tutorialwalk::RunWalk(first, (dir.Path() / "data").string()), 0);
        ASSERT_EQ(first.failure, "") << "reached: " << (first.reached.empty() ? "nothing" : first.reached.back());
        homeFrame = first.reachedFrame.back();
    }

    // The next run of the game with the map on.
    ::setenv("GAME_MENU_LEVELS", "1", 1);
    ScriptFinger finger;
    Walk walk(finger, {.frameBudget = 20000});
    Settled buttonSettled, playSettled;
    bool pastMenu = false;
    walk.Add({"the home screen's map button",
              [&] {
                  const auto* tip = engine::FindObjectOfType<AvatarTipController>();
                  const MenuController* menu = MenuController::i();
                  engine::GameObject* b = MapButton();
                  return ActiveScene() == "Menu" && menu && menu->QueueDone() && !(tip && tip->Showing()) &&
                         !PopUp_Template::IsAnyPopUpActive() && TapReady(b) && buttonSettled(b);
              },
              [&](Walk& w) {
                  pastMenu = true;
                  if (auto p = CentreOf(MapButton())) w.Tap(*p);
              }});
    long mapFrame = 0, wonFrame = 0, backFrame = 0;
    walk.Add({"the levels map, its first tile open",
              [] {
                  const TileButtonSlate* t = MapTile(1);
                  return ActiveScene() == "LevelsMenu" && t && t->myState && Ready(t->myButton.Get());
              },
              [&](Walk& w) {
                  mapFrame = static_cast<long>(engine::Time::FrameCount());
                  w.Tap(ScreenOf(MapTile(1)->gameObject()));
              }});
    int chosen = 0;
    walk.Add({"the level pop-up of tile 1",
              [&] {
                  engine::GameObject* play = PlayButton();
                  return OpenPopUp() && OpenPopUp()->Selected_Index >= 0 && TapReady(play) && playSettled(play);
              },
              [&](Walk& w) {
                  const PopUpPanel_MenuLevel_Template* p = OpenPopUp();
                  chosen = p->Levels_Current[p->Selected_Index];
                  if (auto at = CentreOf(PlayButton())) w.Tap(*at);
              }});
    walk.Add({"the chosen level at its first move",
              [] {
                  const InGameUIController* ui = Screen();
                  return ActiveScene() == "Game" && ui && ui->Controller() && !ui->Controller()->IsTutorialMatch() &&
                         BoardOpen();
              },
              [&](Walk&) { EXPECT_EQ(SessionLevel(), chosen); }});
    std::array<int, 2> points{};
    walk.Add({"the won level's result", [] { return ResultShown(); },
              [&](Walk& w) {
                  wonFrame = static_cast<long>(engine::Time::FrameCount());
                  points = Screen()->Controller()->Points();
                  if (auto p = CentreOf(Screen()->resultPanel->closeButton)) w.Tap(*p);
              }});
    walk.Add(AdClosed("an ad after it"));
    walk.Add({"the tile's next level",
              [&] { return ActiveScene() == "Game" && SessionLevel() == chosen + 1 && BoardOpen(); },
              [](Walk& w) { w.Escape(); }});
    walk.Add({"the question to give up", [] { return Screen() && Screen()->SurrenderPanelOpen(); },
              [](Walk& w) { w.Tap({350, 790}); }});  // Yes, at (-190, -170) from the centre
    walk.Add({"the given-up level's result", [] { return ResultShown(); },
              [](Walk& w) {
                  if (auto p = CentreOf(Screen()->resultPanel->closeButton)) w.Tap(*p);
              }});
    walk.Add(AdClosed("an ad after that"));
    std::string look;
    walk.Add({"the levels map again",
              [] {
                  const TileButtonSlate* t = MapTile(1);
                  return ActiveScene() == "LevelsMenu" && t && t->myState && Ready(t->myButton.Get());
              },
              [&](Walk&) {
                  backFrame = static_cast<long>(engine::Time::FrameCount());
                  const TileButtonSlate* t = MapTile(1);
                  look = t->TileImage && t->TileImage->sprite ? t->TileImage->sprite->name : "";
              }});

    // Between the stops: what the home screen's start-up shows is closed with the back key, one
    // a second; on the chosen level's own turns the finger swipes the best swap on the board.
    long lastBack = -1000, lastSwipe = -1000;
    const auto between = [&] {
        const long now = static_cast<long>(engine::Time::FrameCount());
        if (!pastMenu && ActiveScene() == "Menu") {
            const auto* tip = engine::FindObjectOfType<AvatarTipController>();
            if ((PopUp_Template::IsAnyPopUpActive() || (tip && tip->Showing())) && now - lastBack >= 60) {
                lastBack = now;
                walk.Escape();
            }
            return;
        }
        if (chosen == 0 || ActiveScene() != "Game" || SessionLevel() != chosen || ResultShown()) return;
        const GameController* gc = Screen() ? Screen()->Controller() : nullptr;
        if (!gc || gc->PlayerSide() != 0 || gc->GameState() != GS::Play || !BoardTakesSwipes() || now - lastSwipe < 10)
            return;
        Board::Cell cell{};
        Dir d{};
        if (!BestSwap(gc->GetBoard(), &cell, &d)) return;
        lastSwipe = now;
        walk.Swipe(cell, d);
    };
    const int rc = tutorialwalk::RunWalk(walk, (dir.Path() / "data").string(), {"--clock-start", kClockStart}, between);
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(walk.failure, "") << "reached: " << (walk.reached.empty() ? "nothing" : walk.reached.back());
    EXPECT_EQ(chosen, 1);
    EXPECT_GT(points[0], points[1]) << "the level was not won";
    EXPECT_EQ(look, "Map_Tile_Open_1");

    // Both scripts on the binary: the tutorial's from a fresh data folder, then, on what it left,
    // the map's with the map on and the same clock.
    ::unsetenv("GAME_MENU_LEVELS");  // the binary's runs take it from their own environment
    const fs::path data = dir.Path() / "replay" / "data";
    fs::create_directories(data);
    dir.Write("tutorial.txt", tutorialFinger.Script());
    ASSERT_EQ(gametest::ExecGame(GAME_BINARY,
                                 {"--headless", "--frames", std::to_string(homeFrame), "--data-dir", data.string(),
                                  "--input", (dir.Path() / "tutorial.txt").string()},
                                 {.log = dir.Path() / "tutorial.log"}),
              0)
        << gametest::ReadText(dir.Path() / "tutorial.log");
    dir.Write("map.txt", finger.Script());
    const std::vector<std::string> args{"--headless", "--frames", std::to_string(backFrame + 30), "--clock-start",
                                        kClockStart, "--data-dir", data.string(), "--input",
                                        (dir.Path() / "map.txt").string(), "--dump-state",
                                        (dir.Path() / "replay" / "state.json").string(), "--screenshot",
                                        (dir.Path() / "replay" / "shot.png").string(), "--snapshot-at",
                                        std::to_string(mapFrame), "--snapshot-at", std::to_string(wonFrame),
                                        "--snapshot-at", std::to_string(backFrame)};
    ASSERT_EQ(gametest::ExecGame(GAME_BINARY, args, {.log = dir.Path() / "map.log", .env = {"GAME_MENU_LEVELS=1"}}), 0)
        << gametest::ReadText(dir.Path() / "map.log");

    EXPECT_EQ(TileIn(gametest::LoadDump(At("state", mapFrame)), 1).value("look", ""), "Map_Tile_Open_0");
    const nlohmann::json won = gametest::LoadDump(At("state", wonFrame));
    EXPECT_TRUE(gametest::ShowsText(won, "You win!"));
    const nlohmann::json again = gametest::LoadDump(At("state", backFrame));
    const nlohmann::json one = TileIn(again, 1), two = TileIn(again, 2);
    ASSERT_FALSE(one.is_null());
    ASSERT_FALSE(two.is_null());
    EXPECT_EQ(one.value("look", ""), "Map_Tile_Open_1");  // one of its five levels beaten
    EXPECT_EQ(two.value("look", ""), "Map_Tile_Locked");
    {
        const gametest::Shot shot(At("shot", backFrame).string());
        ASSERT_TRUE(shot.Loaded());
        const int x1 = static_cast<int>(one["screen"][0].get<double>()), y1 = static_cast<int>(one["screen"][1].get<double>());
        const gametest::Pixel blue = shot.AtUp(x1 - 55, y1 - 15);
        EXPECT_TRUE(blue.b > blue.r + 80 && blue.b > 150) << blue.r << "," << blue.g << "," << blue.b;
        if (const char* keep = std::getenv("GAME_TEST_SHOTS"))
        {
            fs::copy_file(At("shot", wonFrame), fs::path(keep) / "levelsmap-won-result.png",
                          fs::copy_options::overwrite_existing);
            fs::copy_file(At("shot", backFrame), fs::path(keep) / "levelsmap-won.png", fs::copy_options::overwrite_existing);
        }
    }
}

}  // namespace
