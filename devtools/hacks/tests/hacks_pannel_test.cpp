// The hack panel on the match screen of a headless engine: helper stocks, the colour and
// special-tile pick, the booster slot, the match log and what stays off the match record.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "devtools/hacks/HacksPannel.h"
#include "engine/Application.h"
#include "matchscreen/tests/MatchFixture.h"
#include "player/boosters/BoosterBase.h"
#include "ui/widgets/TButton.h"

namespace {

namespace fs = std::filesystem;
constexpr int kMax = std::numeric_limits<int>::max();

// Fixture that plays a local match with the panel attached to its screen. The move log keeps
// static state, so it is reset on both sides of a test; otherwise a log started in one test would
// still be running in the next.
class HacksPannelTest : public MatchFixture {
  protected:
    void SetUp() override {
        MatchFixture::SetUp();
        Match3Log::ResetStaticState();
        host.rank = 6;  // both helpers from the start
        // The order matters: the panel is attached to the screen that BuildMatch leaves in ui, and
        // the wait for Quiet lets the board settle before a test taps cells or compares values.
        BuildMatch(MakeGame("hacks", "me", "cpu", "me", true));
        hacks = AddHacksPannel(*ui);
        ASSERT_TRUE(RunUntil([this] { return Quiet(); }));
    }
    void TearDown() override {
        Match3Log::ResetStaticState();
        MatchFixture::TearDown();
    }
    engine::GameObject* Find(const std::string& path) const { return ui->gameObject()->Find(path); }
    // Fires the click event directly, without a pointer or hit test, so a button can be pressed
    // here whether or not it shows. A failed assert leaves just this helper; the calling test goes
    // on.
    void Press(const std::string& path) {
        engine::GameObject* go = Find(path);
        ASSERT_TRUE(go) << path;
        TButton* b = go->GetComponent<TButton>();
        ASSERT_TRUE(b) << path;
        b->OnClick_zero.Invoke();
    }
    static constexpr const char* kPanel = "Column/Hacks/HacksPannel";
    // An ordinary cell (no action tile there), other than `not`.
    Board::Cell OrdinaryCell(Board::Cell other = {-1, -1}) const {
        // Scans row by row from (0, 0), so repeated calls give the same cell while the action
        // tiles stay the same. A test that needs a second cell has to pass the first as `other`.
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x)
                if (Board::GetActionFor({x, y}) == Board::Espciales::None && !(x == other.x && y == other.y))
                    return {x, y};
        // Off the board on purpose: this means no cell qualified, and callers use the result
        // without checking it.
        return {-1, -1};
    }
    // An absent tile, image or sprite gives an empty name, so a comparison fails with a readable
    // message instead of a crash.
    std::string TileSprite(Board::Cell c) const {
        const Tile* t = ui->GetTile(c.x, c.y);
        return t && t->image && t->image->sprite ? t->image->sprite->name : "";
    }
    HacksPannel* hacks = nullptr;
};

TEST_F(HacksPannelTest, EveryToggleMaxesOutTheLocalHelpersOnlyAndALaterGainStaysThere) {
    // A copy, not a reference, so the later comparisons would notice a change to the opponent's
    // stock.
    const auto opponent = gc->rightHelpers;
    ASSERT_GT(gc->GetHelperCountFor(DuelHelper::Shuffle, 0)->count, 0);
    ASSERT_FALSE(hacks->IsOpen());
    // The rounds open, close and open again, which leaves the panel open for the Close button
    // check at the end.
    for (bool open : {true, false, true}) {
        // Both stocks are lowered in each round, so the maximum seen after the press must come
        // from that press and not from the round before.
        gc->leftHelpers[0].count = 1;
        gc->leftHelpers[1].count = 0;
        Press("Column/Hacks/HacksButton");
        EXPECT_EQ(hacks->IsOpen(), open);
        EXPECT_EQ(gc->GetHelperCountFor(DuelHelper::Shuffle, 0)->count, kMax);
        EXPECT_EQ(gc->GetHelperCountFor(DuelHelper::TennisBall, 0)->count, kMax);
        EXPECT_EQ(gc->rightHelpers, opponent);
    }
    // The stock is already the largest int, so a plain addition of 3 would overflow. The gain has
    // to be accepted and the count has to stay at the maximum.
    EXPECT_TRUE(gc->AddHelpers(DuelHelper::Shuffle, 0, 3));
    EXPECT_EQ(gc->GetHelperCountFor(DuelHelper::Shuffle, 0)->count, kMax);
    // The panel's Close button toggles too.
    Press(std::string(kPanel) + "/CloseButton");
    EXPECT_FALSE(hacks->IsOpen());
}

TEST_F(HacksPannelTest, TheButtonsComeFromTheRegistryTheTileTableAndTheSixSpecialTiles) {
    const nlohmann::json dump = [this] {
        nlohmann::json j;
        hacks->DumpState(j);
        return j;
    }();
    // The expected names are built in registry order, so the comparison checks the order of the
    // buttons as well as their names.
    nlohmann::json names = nlohmann::json::array();
    for (const BoosterBase* b : Boosters::All()) names.push_back("Booster_" + b->Name());
    EXPECT_EQ(dump["boosters"], names);
    // These are the numeric values of the offered special tiles in button order, starting with 0
    // for None. The sprites below run parallel to them and are red because Rojo is the colour
    // before any pick.
    EXPECT_EQ(dump["transforms"], (nlohmann::json{0, -4, -5, -6, -8, -9}));
    EXPECT_EQ(dump["transformSprites"], (nlohmann::json{"Tile_Rojo", "Tile_Rojo_Horizontal4", "Tile_Rojo_Vertical4",
                                                        "Tile_Rojo_Horizontal5", "Tile_Rojo_L212", "Tile_Rojo_T32"}));
    // Each booster button shows its booster's picture; the templates are off.
    engine::GameObject* ovni = Find(std::string(kPanel) + "/Boosters/Booster_Ovni/Image");
    ASSERT_TRUE(ovni);
    ASSERT_TRUE(ovni->GetComponent<engine::Image>()->sprite);
    EXPECT_EQ(ovni->GetComponent<engine::Image>()->sprite->name, "Booster_Ovni");
    EXPECT_FALSE(Find(std::string(kPanel) + "/BoosterPrefab")->ActiveSelf());
    EXPECT_EQ(Find(std::string(kPanel) + "/Colors")->Children().size(), ui->boardData.tileSprites.size());
}

TEST_F(HacksPannelTest, AfterAzulTheSpecialTileButtonsShowTheBlueSprites) {
    Press("Column/Hacks/HacksButton");
    Press(std::string(kPanel) + "/Colors/Color1");
    EXPECT_EQ(hacks->color, Board::Colores::Azul);
    std::vector<std::string> shown;
    // A lost image or sprite becomes an empty name, which keeps the list at one item per button
    // and shows which one failed.
    for (const auto& img : hacks->transformImages) shown.push_back(img.Get() && img->sprite ? img->sprite->name : "");
    EXPECT_EQ(shown, (std::vector<std::string>{"Tile_Azul", "Tile_Azul_Horizontal4", "Tile_Azul_Vertical4",
                                               "Tile_Azul_Horizontal5", "Tile_Azul_L212", "Tile_Azul_T32"}));
    // The mark has to move: Color0 stands for Rojo, the starting colour, so it must go off when
    // Color1 goes on.
    EXPECT_TRUE(Find(std::string(kPanel) + "/Colors/Color1/Selected")->ActiveSelf());
    EXPECT_FALSE(Find(std::string(kPanel) + "/Colors/Color0/Selected")->ActiveSelf());
}

TEST_F(HacksPannelTest, ASpecialTileButtonClosesThePanelAndTheNextTapWritesThatTile) {
    // Taken before the first hack, so the comparison at the end covers both tile hacks.
    const int writes = sink.writes;
    Press("Column/Hacks/HacksButton");
    Press(std::string(kPanel) + "/Colors/Color2");
    Press(std::string(kPanel) + "/Transforms/Transform_Horizontal5");
    EXPECT_FALSE(hacks->IsOpen());
    EXPECT_TRUE(hacks->PickArmed());
    const Board::Cell cell = OrdinaryCell();
    ui->Click(cell.x, cell.y);
    EXPECT_FALSE(hacks->PickArmed());
    // The pick serves one tap. Once it has written its tile the click hook must be empty, or later
    // taps would be caught too.
    EXPECT_FALSE(ui->tileClickedAction);
    EXPECT_EQ(gc->GetBoard().CellValue(cell.x, cell.y), 2);
    ASSERT_TRUE(Board::IsTransform(cell.x, cell.y));
    EXPECT_EQ(Board::GetTransform(cell.x, cell.y).transform, Board::Transforms::Horizontal5);
    EXPECT_EQ(TileSprite(cell), "Tile_Verde_Horizontal5");

    // None writes a plain tile and takes the special tile away.
    Press("Column/Hacks/HacksButton");
    Press(std::string(kPanel) + "/Colors/Color5");
    Press(std::string(kPanel) + "/Transforms/Transform_None");
    // The tap goes to the same cell, which still holds the Horizontal5 tile. That is what makes
    // the check below meaningful: None has to remove an existing special tile.
    ui->Click(cell.x, cell.y);
    EXPECT_FALSE(Board::IsTransform(cell.x, cell.y));
    EXPECT_EQ(gc->GetBoard().CellValue(cell.x, cell.y), 5);
    EXPECT_EQ(TileSprite(cell), "Tile_Amarillo");
    // Nothing of it goes to the match record.
    EXPECT_EQ(sink.writes, writes);
}

TEST_F(HacksPannelTest, AnObstacleIsRefusedAndThePickStaysArmed) {
    const Board::Cell obstacle = OrdinaryCell();
    // Listing the cell among the extra points makes it an obstacle for the hack, without needing a
    // board that starts with one.
    gc->GetBoard().EXTRA_POINTS_COORDINATES.push_back(obstacle);
    const int before = gc->GetBoard().CellValue(obstacle.x, obstacle.y);
    hacks->SelectColor(Board::Colores::Rosa);
    hacks->SelectTranform(Board::Transforms::T32);
    ui->Click(obstacle.x, obstacle.y);
    EXPECT_TRUE(hacks->PickArmed());
    EXPECT_TRUE(ui->tileClickedAction);
    EXPECT_EQ(gc->GetBoard().CellValue(obstacle.x, obstacle.y), before);
    EXPECT_FALSE(Board::IsTransform(obstacle.x, obstacle.y));
    // The obstacle is passed in so that the scan cannot return it again. This second tap uses the
    // pick left armed by the refusal; nothing selects a tile anew.
    const Board::Cell cell = OrdinaryCell(obstacle);
    ui->Click(cell.x, cell.y);
    EXPECT_FALSE(hacks->PickArmed());
    EXPECT_EQ(Board::GetTransform(cell.x, cell.y).transform, Board::Transforms::T32);
    EXPECT_EQ(gc->GetBoard().CellValue(cell.x, cell.y), 4);
}

TEST_F(HacksPannelTest, ABoosterHackFillsSlotZeroFullyChargedAndLeavesTheOpponentsBooster) {
    BoosterBase* opponent = gc->GetBoosters()[1];
    const int opponentPoints = gc->BoostersPoints()[1], opponentMax = gc->BoostersPointsMax()[1];
    // The activate button must be hidden at the start, or the wait at the end would succeed
    // without the hack having done anything.
    ASSERT_FALSE(ui->boostersData.leftButtonActive);
    Press("Column/Hacks/HacksButton");
    Press(std::string(kPanel) + "/Boosters/Booster_Agujero Negro");
    BoosterBase* hole = Boosters::ByName("Agujero Negro", false);
    EXPECT_EQ(gc->GetBoosters()[0], hole);
    // Points and maximum both have to equal the new booster's own need. If the maximum stayed at
    // the previous booster's value, the charge would not match the bar.
    EXPECT_EQ(gc->BoostersPoints()[0], hole->TilesNeeded());
    EXPECT_EQ(gc->BoostersPointsMax()[0], hole->TilesNeeded());
    EXPECT_TRUE(gc->CanUseBooster(0));
    EXPECT_EQ(gc->GetBoosters()[1], opponent);
    EXPECT_EQ(gc->BoostersPoints()[1], opponentPoints);
    EXPECT_EQ(gc->BoostersPointsMax()[1], opponentMax);
    EXPECT_EQ(ui->boostersData.images[0]->sprite->name, "Booster_AgujeroNegro");
    // The bar fills up and the activate button shows.
    EXPECT_TRUE(RunUntil([this] { return ui->boostersData.leftButtonActive; }, 600));
}

TEST_F(HacksPannelTest, AHackWritesItsLineOnlyInAStartedLog) {
    // The process id in the name keeps test runs at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("hacks_log_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    engine::Application::SetPersistentDataPath(dir);
    // No log has been started yet, so this hack must leave the folder empty.
    HacksPannel::Execute({HacksPannel::Action::Types::Booster, "Ovni", {-1, -1}, {}, {}});
    EXPECT_TRUE(fs::is_empty(dir));

    Match3Log::Initialize(gc->Seed(), 0, 6, "null", gc->GetBoosters(), false);
    ASSERT_TRUE(Match3Log::Logging());
    const Board::Cell cell = OrdinaryCell();
    HacksPannel::Execute({HacksPannel::Action::Types::Tile, "", {cell.x, cell.y}, Board::Transforms::Vertical4,
                          Board::Colores::Naranja});
    HacksPannel::Execute({HacksPannel::Action::Types::Booster, "Frisbee", {-1, -1}, {}, {}});
    // The file is read while the log is still running, so both lines must have reached the disk by
    // the time Execute returned.
    std::ifstream in(dir / Match3Log::LogFileName());
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[5], "k;1;;" + std::to_string(cell.x) + ";" + std::to_string(cell.y) + ";Vertical4;Naranja");
    // A booster hack fills the tile fields too: the cell is -1;-1, and the empty braces give the
    // zero values, written as None and Rojo.
    EXPECT_EQ(lines[6], "k;0;Frisbee;-1;-1;None;Rojo");
    fs::remove_all(dir);
}

}  // namespace
