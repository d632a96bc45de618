/*
 * Feeds pointer positions to one tile and checks which swipes and taps come out. OnPointerDown
 * starts a watch, InputThreshold::Update compares the pointer with where it went down, and a long
 * enough drag calls Tile::onSwipe with the tile's cell and a direction. Taps go through OnClick to
 * Tile::onClick. The tests call the handlers and Update themselves instead of running engine
 * frames. The callbacks are static, so the fixture sets them before each test and clears them
 * afterwards.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Screen.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/UISystem.h"
#include "matchscreen/Tile.h"

namespace {

class TileInput : public ::testing::Test {
  protected:
    void SetUp() override {
        // On a screen of 1000 by 1000, a drag of 50 pixels is 0.05 of the width, which keeps the
        // threshold cases easy to read.
        engine::Screen::Configure(1000, 1000, 0);
        engine::UIScreen::Set(1000, 1000, 0);
        eng = std::make_unique<engine::Engine>();
        root = engine::GameObject::Create("Board");
        // With 700 units for seven cells, one cell is 100 units wide; Tile::Initialize gets the
        // matching share of 1/7.
        engine::RectTransform::Of(root)->sizeDelta = {700, 700};
        view = engine::GameObject::Create("Tile", root);
        view->AddComponent<engine::Button>();
        view->AddComponent<engine::EventTrigger>();
        auto* icon = engine::GameObject::Create("Icon", view);
        engine::GameObject::Create("BaseIcon", icon)->AddComponent<engine::Image>();
        // Starts switched off, so the frozen test can see it come on.
        engine::GameObject::Create("Ice", icon)->SetActive(false);
        Tile::Initialize(1.f / 7, 1.f / 7);
        Tile::onSwipe = [this](int x, int y, Board::Directions d) {
            swipes.push_back({x, y, d});
        };
        Tile::onClick = [this](int x, int y) { clicks.push_back({x, y}); };
        // Read at call time, so a test changes whose turn it is by setting player.
        Tile::currentPlayer = [this] { return player; };
        tile.Initialize(view, 2, 3, 1);
        InputThreshold::Unset();
    }
    void TearDown() override {
        // These lambdas capture the fixture and would dangle in the static slots after it is gone.
        Tile::onSwipe = nullptr;
        Tile::onClick = nullptr;
        Tile::currentPlayer = nullptr;
        InputThreshold::Unset();
        eng.reset();
    }
    void Pointer(engine::PointerPhase phase, float x, float y) {
        engine::Input::FeedPointer(phase, {x, y});
    }
    struct Swipe {
        int x, y;
        Board::Directions d;
    };
    std::unique_ptr<engine::Engine> eng;
    engine::GameObject* root = nullptr;
    engine::GameObject* view = nullptr;
    Tile tile;
    std::vector<Swipe> swipes;
    std::vector<std::pair<int, int>> clicks;
    int player = 0;
};

// The watch fires on the first frame the squared offset reaches 0.05², inclusive, and once only.
TEST_F(TileInput, DragThresholdIsInclusiveAndFiresOnce) {
    const struct {
        float dx;
        bool fires;
    } cases[] = {{50, true}, {49, false}, {60, true}, {0, false}};
    for (const auto& c : cases) {
        swipes.clear();
        // Starts at x = 0 so that the subtraction adds no rounding to the case that lies exactly
        // on the threshold: 50 pixels give 0.05 and fire, 49 give 0.049 and don't.
        Pointer(engine::PointerPhase::Move, 0, 500);
        tile.OnPointerDown();
        Pointer(engine::PointerPhase::Move, c.dx, 500);
        InputThreshold::Update();
        EXPECT_EQ(swipes.size(), c.fires ? 1u : 0u) << c.dx;
        tile.OnPointerUp();
        if (!c.fires) continue;
        Pointer(engine::PointerPhase::Move, 0, 500);
        tile.OnPointerDown();
        Pointer(engine::PointerPhase::Move, c.dx, 500);
        InputThreshold::Update();
        Pointer(engine::PointerPhase::Move, c.dx + 200, 500);  // dragging on gives no second swipe
        InputThreshold::Update();
        // The list wasn't cleared between the two drags, so 2 means one swipe from each.
        EXPECT_EQ(swipes.size(), 2u) << c.dx;
        tile.OnPointerUp();
    }
    // A release before the threshold gives none.
    swipes.clear();
    Pointer(engine::PointerPhase::Move, 0, 500);
    tile.OnPointerDown();
    tile.OnPointerUp();
    // 300 pixels is far past the threshold, so an empty list shows that the release ended the
    // watch.
    Pointer(engine::PointerPhase::Move, 300, 500);
    InputThreshold::Update();
    EXPECT_TRUE(swipes.empty());
}

TEST_F(TileInput, SectorsGiveTheDirections) {
    const struct {
        float x, y;
        Board::Directions d;
    } cases[] = {{1, 1, Board::Directions::Right},   {1, -1, Board::Directions::Bottom},
                 {-1, -1, Board::Directions::Left},  {-1, 1, Board::Directions::Top},
                 {0, 1, Board::Directions::Top},     {1, 0, Board::Directions::Right},
                 {0, -1, Board::Directions::Bottom}, {-1, 0, Board::Directions::Left}};
    // Each direction owns a quarter turn around its axis. A diagonal lies on the border of two and
    // goes to the clockwise one: up-right counts as Right, down-right as Bottom.
    for (const auto& c : cases) EXPECT_EQ(SwipeDirection({c.x, c.y}), c.d) << c.x << "," << c.y;
    // The swipe carries the tile's cell; y on the screen grows upwards, on the board downwards.
    Pointer(engine::PointerPhase::Move, 500, 500);
    tile.OnPointerDown();
    Pointer(engine::PointerPhase::Move, 500, 400);
    InputThreshold::Update();
    ASSERT_EQ(swipes.size(), 1u);
    EXPECT_EQ(swipes[0].x, 2);
    EXPECT_EQ(swipes[0].y, 3);
    EXPECT_EQ(swipes[0].d, Board::Directions::Bottom);
}

TEST_F(TileInput, OpponentsTurnPlaysTouchesButMakesNoSwipe) {
    // The tile still plays its touch states on the other player's turn; just the swipe is held
    // back, although 100 pixels is twice the threshold.
    player = 1;
    Pointer(engine::PointerPhase::Move, 500, 500);
    tile.OnPointerDown();
    EXPECT_EQ(tile.LastState(), "TouchDown");
    Pointer(engine::PointerPhase::Move, 600, 500);
    InputThreshold::Update();
    EXPECT_TRUE(swipes.empty());
    tile.OnPointerUp();
    EXPECT_EQ(tile.LastState(), "TouchUp");
}

TEST_F(TileInput, FrozenTilePlaysNothingYetItsTapReachesTheScreen) {
    tile.SetFrozen();
    EXPECT_TRUE(view->Find("Icon/Ice")->ActiveSelf());
    Pointer(engine::PointerPhase::Move, 500, 500);
    tile.OnPointerDown();
    Pointer(engine::PointerPhase::Move, 700, 500);
    InputThreshold::Update();
    tile.OnPointerUp();
    // Neither the press nor the release left a state behind, unlike on the opponent's turn.
    EXPECT_EQ(tile.LastState(), "");
    EXPECT_TRUE(swipes.empty());
    // The click is passed on without regard to the ice and carries the cell 2, 3 given at
    // initialization.
    tile.OnClick();
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], (std::pair<int, int>{2, 3}));
}

TEST_F(TileInput, PositionsInterpolateBetweenCellsAndNameTheView) {
    // With true the tile is placed at once; with false the cell becomes the target and the tile
    // stays where it was.
    tile.SetPosition(2, -4, true);
    tile.SetPosition(2, 3, false);
    // The name already shows the target cell while the position is still at row -4.
    EXPECT_EQ(view->Name(), "X: 2, Y:3");
    // Positions are shares of the board with y negated, so row -4 reads as 4/7.
    EXPECT_FLOAT_EQ(tile.PercentPositionY(), 4.f / 7);
    tile.InterpolatePosition(0.5f);
    // Halfway between rows -4 and 3 is -0.5, which reads as 0.5/7.
    EXPECT_NEAR(tile.PercentPositionY(), 0.5f / 7, 1e-6);
    EXPECT_NEAR(tile.PercentPositionX(), 2.f / 7, 1e-6);
    tile.InterpolatePosition(1);
    // Row 3 is -3/7 of the board's 700 units, hence -300.
    EXPECT_NEAR(engine::RectTransform::Of(view)->anchoredPosition.y, -300, 1e-3);
}

}  // namespace
