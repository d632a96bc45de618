// The levels map on the real road: a newcomer from a fresh data folder plays the tutorial with a
// finger as the game ships (the map off: no map button); the next run, with the map switched on,
// closes what the home screen's start-up shows and taps its map button. The map shows
// the first tile open and the rest locked; a tap on the first tile opens the level pop-up with a
// level chosen; its play button starts that level of the tile as a duel, given up at once; the
// level's end leads back to the map, and Escape there goes home. The finger's script, replayed by
// the game binary, shows the same in its dumps and at known pixels, in portrait and, turned at
// the map, in landscape (each replay on a copy of the data folder the tutorial's run left).
#include <gtest/gtest.h>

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

using namespace levelsmapfinger;

class LevelsMapRoad : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(road.Plan()); }
    void TearDown() override {
        ::unsetenv("GAME_MENU_LEVELS");
        engine::Screen::Reset();
    }
    int RunWalk(Walk& walk) { return tutorialwalk::RunWalk(walk, (dir.Path() / "data").string()); }
    // The binary on a copy of the data folder the tutorial's replay left, with the map on.
    int Replay(const std::string& name, const std::string& script, long frames, std::vector<std::string> extra) {
        dir.Write(name + ".txt", script);
        fs::create_directories(dir.Path() / name);
        fs::copy(dir.Path() / "tutorial" / "data", dir.Path() / name / "data", fs::copy_options::recursive);
        std::vector<std::string> args{"--headless", "--frames", std::to_string(frames), "--data-dir",
                                      (dir.Path() / name / "data").string(), "--input",
                                      (dir.Path() / (name + ".txt")).string(), "--dump-state",
                                      (dir.Path() / name / "state.json").string(), "--screenshot",
                                      (dir.Path() / name / "shot.png").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return gametest::ExecGame(GAME_BINARY, args,
                                  {.log = dir.Path() / (name + ".log"), .env = {"GAME_MENU_LEVELS=1"}});
    }
    fs::path At(const std::string& name, const std::string& what, long frame) const {
        const std::string ext = what == "state" ? ".json" : ".png";
        return dir.Path() / name / (what + "-" + std::to_string(frame) + ext);
    }

    TempDir dir;
    Road road;
};

TEST_F(LevelsMapRoad, TheHomeMapButtonLeadsToTheMapWhoseTileStartsItsLevelAndEscapeGoesHome) {
    // The tutorial as shipped (the map off): a newcomer's first run, ended at the home screen.
    ScriptFinger tutorialFinger;
    {
        Walk first(tutorialFinger, {.frameBudget = 3000});
        AddTutorialToHome(road, first);
        first.Add({"the home screen after the tutorial",
                   [] {
                       const MenuController* menu = MenuController::i();
                       return ActiveScene() == "Menu" && menu && menu->QueueDone();
                   },
                   [](Walk&) { EXPECT_EQ(MapButton(), nullptr); }});  // hidden while the map is off
        ASSERT_EQ(RunWalk(first), 0);
        ASSERT_EQ(first.failure, "") << "reached: " << (first.reached.empty() ? "nothing" : first.reached.back());
    }
    // What the newcomer's run left, for the binary's runs below.
    fs::create_directories(dir.Path() / "tutorial");
    fs::copy(dir.Path() / "data", dir.Path() / "tutorial" / "data", fs::copy_options::recursive);

    // The next run of the game with the map on.
    ::setenv("GAME_MENU_LEVELS", "1", 1);
    ScriptFinger finger;
    Walk walk(finger, {.frameBudget = 3000});
    Settled buttonSettled, playSettled;
    walk.Add({"the home screen's map button",
              [&] {
                  const auto* tip = engine::FindObjectOfType<AvatarTipController>();
                  const MenuController* menu = MenuController::i();
                  engine::GameObject* b = MapButton();
                  return ActiveScene() == "Menu" && menu && menu->QueueDone() && !(tip && tip->Showing()) &&
                         !PopUp_Template::IsAnyPopUpActive() && TapReady(b) && buttonSettled(b);
              },
              [](Walk& w) {
                  if (auto p = CentreOf(MapButton())) w.Tap(*p);
              }});
    long mapFrame = 0, popupFrame = 0, backFrame = 0;
    std::vector<int> states;
    walk.Add({"the levels map, its first tile open",
              [] {
                  const TileButtonSlate* t = MapTile(1);
                  return ActiveScene() == "LevelsMenu" && t && t->myState && Ready(t->myButton.Get());
              },
              [&](Walk& w) {
                  mapFrame = static_cast<long>(engine::Time::FrameCount());
                  for (int n = 1; n <= 10; ++n) {
                      const TileButtonSlate* t = MapTile(n);
                      states.push_back(t && t->myState ? static_cast<int>(t->myState->State) : -1);
                  }
                  w.Tap(ScreenOf(MapTile(1)->gameObject()));
              }});
    int chosen = 0;
    walk.Add({"the level pop-up of tile 1",
              [&] {
                  engine::GameObject* play = PlayButton();
                  return OpenPopUp() && OpenPopUp()->Selected_Index >= 0 && TapReady(play) && playSettled(play);
              },
              [&](Walk& w) {
                  popupFrame = static_cast<long>(engine::Time::FrameCount());
                  const PopUpPanel_MenuLevel_Template* p = OpenPopUp();
                  EXPECT_EQ(p->TileNumber_Current, 1);
                  EXPECT_EQ(p->Levels_Current, (std::vector<int>{1, 2, 3, 4, 5}));
                  chosen = p->Levels_Current[p->Selected_Index];
                  if (auto at = CentreOf(PlayButton())) w.Tap(*at);
              }});
    walk.Add({"the chosen level, a duel at its first turn",
              [] {
                  const InGameUIController* ui = Screen();
                  return ActiveScene() == "Game" && ui && ui->Controller() && !ui->Controller()->IsTutorialMatch() &&
                         BoardOpen();
              },
              [&](Walk& w) {
                  const LevelSession* s = GameFlow_Template::i()->CurrentSession.get();
                  ASSERT_NE(s, nullptr);
                  EXPECT_EQ(s->Parameters().ID, chosen);
                  EXPECT_EQ(s->Tile(), 1);
                  w.Escape();
              }});
    walk.Add({"the question to give up", [] { return Screen() && Screen()->SurrenderPanelOpen(); },
              [](Walk& w) { w.Tap({350, 790}); }});  // Yes, at (-190, -170) from the centre
    walk.Add({"the level's result panel",
              [] {
                  const InGameUIController* ui = Screen();
                  return ui && ui->resultPanel && ui->resultPanel->closeButton &&
                         ui->resultPanel->closeButton->ActiveInHierarchy();
              },
              [](Walk& w) {
                  if (auto p = CentreOf(Screen()->resultPanel->closeButton)) w.Tap(*p);
              }});
    walk.Add(AdClosed("the ad after it"));
    walk.Add({"the levels map again",
              [] {
                  const TileButtonSlate* t = MapTile(1);
                  return ActiveScene() == "LevelsMenu" && t && t->myState && Ready(t->myButton.Get());
              },
              [&](Walk& w) {
                  backFrame = static_cast<long>(engine::Time::FrameCount());
                  w.Escape();
              }});
    walk.Add({"the home screen after the map", [] { return ActiveScene() == "Menu" && MenuController::i(); },
              [](Walk&) {}});
    // What the home screen's start-up shows this time (the avatar tip, the pop-ups of its queue)
    // is closed with the back key, one a second, until the map button's stop is passed.
    long lastBack = -1000;
    const auto closeStartUp = [&] {
        if (!walk.reached.empty() || ActiveScene() != "Menu") return;
        const auto* tip = engine::FindObjectOfType<AvatarTipController>();
        const long now = static_cast<long>(engine::Time::FrameCount());
        if ((PopUp_Template::IsAnyPopUpActive() || (tip && tip->Showing())) && now - lastBack >= 60) {
            lastBack = now;
            walk.Escape();
        }
    };
    const int rc = tutorialwalk::RunWalk(walk, (dir.Path() / "data").string(), {}, closeStartUp);
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(walk.failure, "") << "reached: " << (walk.reached.empty() ? "nothing" : walk.reached.back());
    // The tutorial left no win on the table's levels: only tile 1 is open.
    EXPECT_EQ(states, (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(chosen, 1);

    // The script on the binary, on a copy of the data folder the tutorial's run left: the map,
    // the pop-up, the map after the level, home at the end.
    const std::string script = finger.Script();
    const long homeFrame = walk.reachedFrame.back();
    ASSERT_EQ(Replay("portrait", script, homeFrame + 30,
                     {"--snapshot-at", std::to_string(mapFrame), "--snapshot-at", std::to_string(popupFrame),
                      "--snapshot-at", std::to_string(backFrame)}),
              0)
        << gametest::ReadText(dir.Path() / "portrait.log");
    const nlohmann::json map = gametest::LoadDump(At("portrait", "state", mapFrame));
    const nlohmann::json one = TileIn(map, 1), two = TileIn(map, 2);
    ASSERT_FALSE(one.is_null());
    ASSERT_FALSE(two.is_null());
    EXPECT_EQ(one.value("look", ""), "Map_Tile_Open_0");
    EXPECT_EQ(two.value("look", ""), "Map_Tile_Locked");
    EXPECT_TRUE(gametest::ShowsText(map, "Levels map"));
    {
        const gametest::Shot shot(At("portrait", "shot", mapFrame).string());
        ASSERT_TRUE(shot.Loaded());
        // Left of each tile's number: the open tile's blue, the locked tile's grey.
        const int x1 = static_cast<int>(one["screen"][0].get<double>()), y1 = static_cast<int>(one["screen"][1].get<double>());
        const int x2 = static_cast<int>(two["screen"][0].get<double>()), y2 = static_cast<int>(two["screen"][1].get<double>());
        const gametest::Pixel blue = shot.AtUp(x1 - 55, y1 - 15), grey = shot.AtUp(x2 - 55, y2 - 15);
        EXPECT_TRUE(blue.b > blue.r + 80 && blue.b > 150) << blue.r << "," << blue.g << "," << blue.b;
        EXPECT_TRUE(std::abs(grey.r - grey.b) < 40 && grey.r > 90 && grey.r < 235)
            << grey.r << "," << grey.g << "," << grey.b;
        // The top bar's violet across the top.
        const gametest::Pixel bar = shot.AtUp(540, 1900 - 20);
        EXPECT_TRUE(bar.b > bar.g + 60 && bar.r > 60) << bar.r << "," << bar.g << "," << bar.b;
    }
    const nlohmann::json popup = gametest::LoadDump(At("portrait", "state", popupFrame));
    const nlohmann::json panel = gametest::RequireComponent(popup, "PopUpPanel_MenuLevel");
    EXPECT_TRUE(panel.value("active", false)) << panel;
    EXPECT_EQ(panel["selected"], 0);
    EXPECT_TRUE(gametest::ShowsText(popup, "Choose a level"));
    EXPECT_TRUE(gametest::ShowsText(popup, "Play"));
    {
        const gametest::Shot shot(At("portrait", "shot", popupFrame).string());
        // The pop-up's violet box in the middle, the shade darkening the map's top bar.
        const gametest::Pixel box = shot.AtUp(540, 1200);
        EXPECT_TRUE(box.b > box.g + 60) << box.r << "," << box.g << "," << box.b;
    }
    const nlohmann::json again = gametest::LoadDump(At("portrait", "state", backFrame));
    EXPECT_EQ(TileIn(again, 1).value("look", ""), "Map_Tile_Open_0");  // a lost level leaves it open
    const nlohmann::json end = gametest::LoadDump(dir.Path() / "portrait" / "state.json");
    EXPECT_NE(gametest::FindObject(end, "MenuCanvas"), nullptr);
    EXPECT_EQ(gametest::FindObject(end, "Page_1"), nullptr);
    if (const char* keep = std::getenv("GAME_TEST_SHOTS")) {
        fs::copy_file(At("portrait", "shot", mapFrame), fs::path(keep) / "levelsmap-road.png",
                      fs::copy_options::overwrite_existing);
        fs::copy_file(At("portrait", "shot", popupFrame), fs::path(keep) / "levelsmap-popup.png",
                      fs::copy_options::overwrite_existing);
    }

    // The same road up to the map, turned to landscape there: the tiles are read off the dump,
    // the first one tapped opens the pop-up, Escape goes home.
    const std::string& upToMap = script;
    std::string kept;
    for (std::size_t at = 0; at < upToMap.size();) {
        const std::size_t nl = upToMap.find('\n', at);
        const std::string line = upToMap.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        if (!line.empty() && std::stol(line) < mapFrame) kept += line + "\n";
        if (nl == std::string::npos) break;
        at = nl + 1;
    }
    kept += std::to_string(mapFrame + 5) + " screen 1920x1080\n";
    ASSERT_EQ(Replay("turned", kept, mapFrame + 40, {}), 0) << gametest::ReadText(dir.Path() / "turned.log");
    const nlohmann::json turned = gametest::LoadDump(dir.Path() / "turned" / "state.json");
    const nlohmann::json wideOne = TileIn(turned, 1);
    ASSERT_FALSE(wideOne.is_null());
    const int wx = static_cast<int>(wideOne["screen"][0].get<double>()), wy = static_cast<int>(wideOne["screen"][1].get<double>());
    ASSERT_TRUE(wx > 0 && wx < 1920 && wy > 0 && wy < 1080) << wx << "," << wy;
    kept += std::to_string(mapFrame + 40) + " tap " + std::to_string(wx) + " " + std::to_string(wy) + "\n";
    kept += std::to_string(mapFrame + 100) + " key Escape\n";
    ASSERT_EQ(Replay("landscape", kept, mapFrame + 400, {"--snapshot-at", std::to_string(mapFrame + 90)}), 0)
        << gametest::ReadText(dir.Path() / "landscape.log");
    const nlohmann::json wide = gametest::LoadDump(At("landscape", "state", mapFrame + 90));
    EXPECT_TRUE(gametest::RequireComponent(wide, "PopUpPanel_MenuLevel").value("active", false));
    {
        const gametest::Shot shot(At("landscape", "shot", mapFrame + 90).string());
        ASSERT_TRUE(shot.Loaded());
        const gametest::Pixel box = shot.AtUp(740, 390);  // the box left of the play button
        EXPECT_TRUE(box.b > box.g + 60) << box.r << "," << box.g << "," << box.b;
        if (const char* keep = std::getenv("GAME_TEST_SHOTS"))
            fs::copy_file(At("landscape", "shot", mapFrame + 90), fs::path(keep) / "levelsmap-landscape.png",
                          fs::copy_options::overwrite_existing);
    }
    const nlohmann::json wideEnd = gametest::LoadDump(dir.Path() / "landscape" / "state.json");
    EXPECT_NE(gametest::FindObject(wideEnd, "MenuCanvas"), nullptr);  // Escape with the pop-up open: home
}

}  // namespace
