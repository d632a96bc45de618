#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <tuple>
#include <vector>

#include "engine/Time.h"
#include "engine/gfx/UISystem.h"
#include "match3/board/StandaloneBoardController.h"
#include "matchscreen/tests/Snapshot.h"
#include "tutorial/hint/tests/HintFixture.h"
#include "ui/widgets/Builders.h"

namespace {

using Dir = Board::Directions;
using Cell = Board::Cell;
using Permit = std::tuple<int, int, Dir>;

class HintTest : public HintFixture {};

// Every way: the appear and loop clips, the two permitted swipes, the hand from cell to cell.
TEST_F(HintTest, WaysPlayTheirClipsPermitBothCellsAndMoveTheHandAcross) {
    struct Case {
        Cell from, to;
        const char* appear;
        const char* loop;
        std::vector<Permit> permits;
    };
    const std::vector<Case> cases = {
        {{3, 6}, {3, 5}, "AppearV", "HandLoopBT", {{3, 6, Dir::Top}, {3, 5, Dir::Bottom}}},
        {{2, 0}, {2, 1}, "AppearV", "HandLoopTB", {{2, 0, Dir::Bottom}, {2, 1, Dir::Top}}},
        {{2, 4}, {1, 4}, "AppearH", "HandLoopRL", {{2, 4, Dir::Left}, {1, 4, Dir::Right}}},
        {{5, 2}, {6, 2}, "AppearH", "HandLoopLR", {{5, 2, Dir::Right}, {6, 2, Dir::Left}}},
    };
    StartWithHint("hint-ways");
    ASSERT_TRUE(RunUntil([&] { return Quiet(); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loop);
        InGameUIController::TutorialPermitMoves.clear();
        Hint::Show(c.from, c.to, "", true, false);
        EXPECT_TRUE(hint->Shown());
        EXPECT_EQ(State(), c.appear);
        EXPECT_EQ(InGameUIController::TutorialPermitMoves, c.permits);
        // The opening blocks touches until the hand loops.
        EXPECT_TRUE(hint->mask.images.front()->raycastTarget);
        ASSERT_TRUE(RunUntil([&] { return State() == c.loop; }, 120));
        EXPECT_FALSE(hint->mask.images.front()->raycastTarget);
        EXPECT_EQ(Hint::WayToAnimation(hint->Way()), std::string(c.loop).substr(8));
        // The hand points at the first cell, then at the second one.
        RunUntil([&] { return StateTime() >= 0.1f; }, 60);
        EXPECT_LT(Distance(HandTip(), CellCentre(c.from.x, c.from.y)), 6.f);
        ASSERT_TRUE(RunUntil([&] { return StateTime() >= 1.f; }, 120));
        EXPECT_LT(Distance(HandTip(), CellCentre(c.to.x, c.to.y)), 6.f);
        // The pivot (the opening's centre) sits between the two cells.
        const engine::Vector2 a = CellCentre(c.from.x, c.from.y), b = CellCentre(c.to.x, c.to.y);
        const auto p = hint->maskPivot->position();
        EXPECT_LT(Distance({p.x, p.y}, {(a.x + b.x) / 2, (a.y + b.y) / 2}), 4.f);
    }
    // A hint that is not obligatory permits nothing.
    InGameUIController::TutorialPermitMoves.clear();
    Hint::Show({1, 1}, {1, 2}, "", false, false);
    EXPECT_TRUE(InGameUIController::TutorialPermitMoves.empty());
}

// Landscape: the same column scaled down, the hand still on its cells.
TEST_F(HintTest, LandscapeKeepsTheHandOnItsCells) {
    engine::Screen::Configure(1920, 1080, 0);
    engine::UIScreen::Set(1920, 1080, 0);
    StartWithHint("hint-landscape");
    ASSERT_TRUE(RunUntil([&] { return Quiet(); }));
    ASSERT_LT(ui->CanvasScale(), 150.f);  // scaled below 1
    Hint::Show({3, 6}, {3, 5}, "", true, true);
    ASSERT_TRUE(RunUntil([&] { return State() == "HandLoopBT"; }, 120));
    RunUntil([&] { return StateTime() >= 0.1f; }, 60);
    EXPECT_LT(Distance(HandTip(), CellCentre(3, 6)), 4.f);
    ASSERT_TRUE(RunUntil([&] { return StateTime() >= 1.f; }, 120));
    EXPECT_LT(Distance(HandTip(), CellCentre(3, 5)), 4.f);
    // The mask covers the whole window.
    const engine::Rect o = hint->mask.OpeningWorld();
    engine::Vector3 c[4];
    hint->mask.container->GetWorldCorners(c);
    EXPECT_FLOAT_EQ(c[0].x, 0);
    EXPECT_FLOAT_EQ(c[2].x, 1920);
    EXPECT_FLOAT_EQ(c[2].y, 1080);
    EXPECT_GT(o.width, 0);
}

// Equal cells: the booster button, way "N", a 400 x 150 opening centred on the button.
TEST_F(HintTest, EqualCellsPointAtTheBoosterButtonWithoutPermits) {
    StartWithHint("hint-booster");
    ASSERT_TRUE(RunUntil([&] { return Quiet(); }));
    Hint::Show({0, 0}, {0, 0}, "", true, true);
    EXPECT_EQ(State(), "AppearH");
    EXPECT_TRUE(InGameUIController::TutorialPermitMoves.empty());
    ASSERT_TRUE(RunUntil([&] { return State() == "HandLoopN"; }, 120));
    const auto button = engine::RectTransform::Of(ui->boostersData.leftButton)->position();
    nlohmann::json dump;
    hint->DumpState(dump);
    EXPECT_EQ(dump["way"], "N");
    EXPECT_EQ(dump["shown"], true);
    EXPECT_EQ(dump["maskShown"], true);
    EXPECT_EQ(dump["animation"], "HandLoopN");
    EXPECT_NEAR(dump["maskCenter"][0].get<float>(), button.x, 0.5f);
    EXPECT_NEAR(dump["maskCenter"][1].get<float>(), button.y, 0.5f);
    EXPECT_NEAR(dump["maskSize"][0].get<float>(), 400, 0.01f);
    EXPECT_NEAR(dump["maskSize"][1].get<float>(), 150, 0.01f);
    EXPECT_NEAR(dump["pivot"][0].get<float>(), button.x, 0.5f);
    EXPECT_NEAR(dump["pivot"][1].get<float>(), button.y, 0.5f);
}

// The idle wait: the tutorial's entry for the step when there is one, the ordinary wait
// otherwise (also for entries the settings leave out), and never below 0.2 s.
TEST_F(HintTest, WaitTimeFollowsTheTutorialStepAndMissingEntriesUseTheOrdinaryWait) {
    struct Case {
        int rank, step;
        float wait;
        std::vector<float> tutorial;
        float expected;
    };
    const std::vector<Case> cases = {
        {1, 0, 9, {0, 5, 6}, 0.2f},  // match 1 with no wait: 0.2 s
        {1, 1, 9, {1, 2, 3}, 2},
        {1, 3, 9, {1, 2, 3}, 3},     // match 3 is step 3 when the hint is made
        {1, 2, 9, {1, 2, 3}, 9},     // the booster-screen step keeps the ordinary wait
        {1, 3, 9, {1}, 9},           // a short list: the missing entry waits the ordinary time
        {1, 1, 9, {}, 9},
        {1, 0, 9, {}, 9},
        {3, 0, 9, {1, 2, 3}, 9},     // an ordinary match
        {3, 0, -1, {}, 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rank " + std::to_string(c.rank) + " step " + std::to_string(c.step) + " list " +
                     std::to_string(c.tutorial.size()));
        host.rank = c.rank;
        host.currencies["Tutorial"] = c.step;
        host.inGame.HINT.WaitTime = c.wait;
        host.inGame.HINT.WaitTimeTutorial = c.tutorial;
        StartWithHint("hint-wait");
        ASSERT_TRUE(hint->DataRead());
        EXPECT_FLOAT_EQ(hint->Data().WaitTime, c.expected);
        DestroyHint();
        engine::DestroyImmediate(ui->gameObject());
        ui = nullptr;
        gc.reset();
    }
}

// Tutorial match 1 with no wait: the automatic hint comes 0.2 s of game time after Play.
TEST_F(HintTest, AutomaticHintShowsAfterTheWaitOfPlay) {
    Tutorial(0);
    host.inGame.HINT.WaitTime = 5;
    host.inGame.HINT.WaitTimeTutorial = {0, 4, 4};
    StartWithHint("hint-idle");
    Hint::EnableAutomatic(true);
    ASSERT_TRUE(RunUntil([&] { return gc->GameState() == GS::Play; }));
    const double start = engine::Time::SinceStart();
    ASSERT_TRUE(RunUntil([&] { return hint->Shown(); }, 200));
    const double waited = engine::Time::SinceStart() - start;
    EXPECT_GE(waited, 0.2 - 1.5 / 60);
    EXPECT_LE(waited, 0.2 + 2.5 / 60);
    EXPECT_EQ(hint->Searches(), 1);
    EXPECT_FALSE(InGameUIController::TutorialPermitMoves.size());  // never obligatory
    // An accepted swipe hides it and restarts the count: the next one 0.2 s later.
    RunUntil([] { return false; }, 30);
    Hint::Hide(true);
    EXPECT_EQ(State(), "Hide");
    const double hidden = engine::Time::SinceStart();
    ASSERT_TRUE(RunUntil([&] { return hint->Searches() == 2; }, 60));
    EXPECT_NEAR(engine::Time::SinceStart() - hidden, 0.2, 1.5 / 60);
    EXPECT_TRUE(State().rfind("Appear", 0) == 0) << State();
}

// The hand plays AnimationTimes x 1.5 s, hides, and after the pause the same swap comes back
// without a new search; with repeats off it stays hidden.
TEST_F(HintTest, AutomaticHintHidesAfterItsPlayTimeAndRepeatsTheSameSwap) {
    host.inGame.HINT.AnimationTimes = 1;
    host.inGame.HINT.RepeatAnimation = true;
    host.inGame.HINT.WaitBetweenAnimation = 0.5f;
    StartWithHint("hint-repeat");
    ASSERT_TRUE(RunUntil([&] { return Quiet(); }));
    Hint::EnableAutomatic(true);
    ASSERT_TRUE(RunUntil([&] { return hint->Shown(); }, 60));
    const Cell from = hint->From(), to = hint->To();
    const double shown = engine::Time::SinceStart();
    ASSERT_TRUE(RunUntil([&] { return State() == "Hide"; }, 300));
    EXPECT_NEAR(engine::Time::SinceStart() - shown, 1.5, 2.5 / 60);
    // Hidden to the eye for the pause: the hand's loop does not restart at the hiding's end.
    RunUntil([] { return false; }, 24);
    EXPECT_EQ(State(), "Hide");
    nlohmann::json d;
    hint->DumpState(d);
    EXPECT_EQ(d["visible"], false);
    ASSERT_TRUE(RunUntil([&] { return State().rfind("Appear", 0) == 0; }, 120));
    EXPECT_NEAR(engine::Time::SinceStart() - shown, 2.0, 3.5 / 60);
    EXPECT_EQ(hint->From(), from);
    EXPECT_EQ(hint->To(), to);
    EXPECT_EQ(hint->Searches(), 1);
}

// No idle hint on the opponent's turn, in state Tutorial, or with the automatic mode off.
TEST_F(HintTest, NoAutomaticHintOnTheOpponentsTurnInTutorialStateOrWhenOff) {
    StartWithHint("hint-turns", true, "cpu");
    Hint::EnableAutomatic(true);
    ASSERT_TRUE(RunUntil([&] { return gc->GameState() == GS::Play && gc->PlayerSide() == 1; }));
    int opponentFrames = 0;
    ASSERT_TRUE(RunUntil(
        [&] {
            if (gc->PlayerSide() == 1 && gc->GameState() == GS::Play) ++opponentFrames;
            return gc->PlayerSide() == 0;
        },
        3000));
    EXPECT_GT(opponentFrames, 30);  // longer than the wait
    EXPECT_EQ(hint->Searches(), 0);
    // The local turn counts.
    ASSERT_TRUE(RunUntil([&] { return Quiet(); }));
    ASSERT_TRUE(RunUntil([&] { return hint->Shown(); }, 60));
    EXPECT_EQ(hint->Searches(), 1);
    // State Tutorial stops the count.
    gc->SetGameState(GS::Tutorial);
    Hint::Hide(true);
    RunUntil([] { return false; }, 60);
    EXPECT_FALSE(hint->Shown());
    EXPECT_EQ(hint->Searches(), 1);
    gc->SetGameState(GS::Play);
    ASSERT_TRUE(RunUntil([&] { return hint->Shown(); }, 60));
    // Switched off: nothing more.
    Hint::EnableAutomatic(false);
    Hint::Hide(true);
    RunUntil([] { return false; }, 120);
    EXPECT_EQ(hint->Searches(), 2);
}

TEST_F(HintTest, AnOrdinaryMatchShowsNoIdleHint) {
    StartWithHint("hint-ordinary");
    ASSERT_TRUE(RunUntil([&] { return Quiet(); }));
    RunUntil([] { return false; }, 120);
    EXPECT_FALSE(hint->automatic);
    EXPECT_FALSE(hint->Shown());
    EXPECT_EQ(hint->Searches(), 0);
    // The screen gone first (a scene's end): the hint shows nothing and its frames run on.
    engine::DestroyImmediate(ui->gameObject());
    ui = nullptr;
    Hint::EnableAutomatic(true);
    Hint::Show({1, 1}, {1, 2}, "", true, true);
    RunUntil([] { return false; }, 30);
    EXPECT_FALSE(hint->Shown());
    EXPECT_TRUE(InGameUIController::TutorialPermitMoves.empty());
}

// The automatic move is searched on a copy: the match's board and generator stay as they were.
// The hand starts on the tile that completes the match.
TEST_F(HintTest, AutomaticMoveLeavesTheMatchAsItWasAndStartsOnTheCompletingTile) {
    int single = 0;
    for (const char* id : {"auto-a", "auto-b", "auto-c", "auto-d", "auto-e", "auto-f"}) {
        SCOPED_TRACE(id);
        StartWithHint(id);
        ASSERT_TRUE(RunUntil([&] { return Quiet(); }));
        const std::string board = gc->GetBoard().ToString();
        const MatchGenerator rng = gc->rng;
        Hint::EnableAutomatic(true);
        ASSERT_TRUE(RunUntil([&] { return hint->Shown(); }, 60));
        EXPECT_EQ(gc->GetBoard().ToString(), board);
        EXPECT_TRUE(gc->rng == rng);
        const Cell from = hint->From(), to = hint->To();
        ASSERT_EQ(std::abs(from.x - to.x) + std::abs(from.y - to.y), 1);
        // A valid swap, judged on a copy.
        Board probe(gc->GetBoard());
        StandaloneBoardController probeController(1);
        probe.SetController(probeController);
        probe.SetView(nullptr);
        const Cell d{to.x - from.x, to.y - from.y};
        const Dir dir = d.x == 1 ? Dir::Right : d.x == -1 ? Dir::Left : d.y == 1 ? Dir::Bottom : Dir::Top;
        Board::MatchList found;
        ASSERT_TRUE(probe.IsValid(from.x, from.y, dir, found));
        ASSERT_FALSE(found.empty());
        if (found.size() == 1) {
            ++single;
            EXPECT_EQ(gc->GetBoard().CellValue(from), found.front().value);
        }
        DestroyHint();
        engine::DestroyImmediate(ui->gameObject());
        ui = nullptr;
        gc.reset();
    }
    EXPECT_GT(single, 0);
}

// The nine pieces around an opening, and the opening settling on the next layout after a move.
TEST(HintMask, NinePieceLayoutNumbers) {
    engine::Screen::Configure(1080, 1920, 0);
    engine::UIScreen::Set(1080, 1920, 0);
    engine::Engine eng;
    engine::UISystem::Get().Install(eng);
    auto* root = engine::GameObject::Create("Root");
    widgets::AddScreenCanvas(root, 0);
    Hint::Mask m = hintview::BuildMask(widgets::Stretch("Container", root));
    auto* pivotGo = widgets::Node("Pivot", m.gameObject->Parent(), {0.5f, 0.5f}, {100, -200}, {10, 10});
    auto* pivot = engine::RectTransform::Of(pivotGo);
    m.gameObject->SetActive(true);
    eng.RunFrame();
    ASSERT_EQ(m.images.size(), 9u);
    struct Want {
        engine::RectTransform* piece;
        engine::Vector2 pos, size;
    };
    auto check = [&](const std::vector<Want>& wants) {
        for (const Want& w : wants) {
            SCOPED_TRACE(w.piece->gameObject()->Name());
            EXPECT_FLOAT_EQ(w.piece->anchoredPosition.x, w.pos.x);
            EXPECT_FLOAT_EQ(w.piece->anchoredPosition.y, w.pos.y);
            EXPECT_FLOAT_EQ(w.piece->sizeDelta.x, w.size.x);
            EXPECT_FLOAT_EQ(w.piece->sizeDelta.y, w.size.y);
        }
    };
    // The opening still at the middle: bands of 390 and 878.
    m.Layout({300, 164}, *pivot);
    check({{m.center, {100, -200}, {300, 164}},
           {m.L, {0, -200}, {390, 164}},
           {m.R, {0, -200}, {390, 164}},
           {m.TC, {100, 0}, {300, 878}},
           {m.BC, {100, 0}, {300, 878}},
           {m.TL, {0, 0}, {390, 878}},
           {m.TR, {0, 0}, {390, 878}},
           {m.BL, {0, 0}, {390, 878}},
           {m.BR, {0, 0}, {390, 878}}});
    // Settled: the opening centre is 640, 760 from the lower-left corner.
    m.Layout({300, 164}, *pivot);
    check({{m.center, {100, -200}, {300, 164}},
           {m.L, {0, -200}, {490, 164}},
           {m.R, {0, -200}, {290, 164}},
           {m.TC, {100, 0}, {300, 1078}},
           {m.BC, {100, 0}, {300, 678}},
           {m.TL, {0, 0}, {490, 1078}},
           {m.TR, {0, 0}, {290, 1078}},
           {m.BL, {0, 0}, {490, 678}},
           {m.BR, {0, 0}, {290, 678}}});
    // The pieces then tile the screen around the opening, edge to edge.
    auto world = [](engine::RectTransform* rt) {
        engine::Vector3 c[4];
        rt->GetWorldCorners(c);
        return engine::Rect{c[0].x, c[0].y, c[2].x - c[0].x, c[2].y - c[0].y};
    };
    const engine::Rect o = world(m.center);
    EXPECT_FLOAT_EQ(o.x, 490);
    EXPECT_FLOAT_EQ(o.y, 678);
    EXPECT_FLOAT_EQ(world(m.L).xMax(), o.x);
    EXPECT_FLOAT_EQ(world(m.R).x, o.xMax());
    EXPECT_FLOAT_EQ(world(m.TC).y, o.yMax());
    EXPECT_FLOAT_EQ(world(m.BC).yMax(), o.y);
    EXPECT_FLOAT_EQ(world(m.TL).y, o.yMax());
    EXPECT_FLOAT_EQ(world(m.BR).x, o.xMax());
    EXPECT_FLOAT_EQ(world(m.TR).yMax(), 1920);
    EXPECT_FLOAT_EQ(world(m.BL).x, 0);
    engine::DestroyImmediate(root);
    engine::UISystem::Get().Uninstall();
}

// A shown hint with its mask: the opening as bright as the board, the rest darkened, the hand
// on its cell.
TEST_F(HintTest, ScreenshotShowsTheOpeningTheDarkenedBoardAndTheHand) {
    StartWithHint("hint-shot");
    ASSERT_TRUE(RunUntil([&] { return Quiet(); }));
    Snapshot shot;
    shot.Render();
    const engine::Vector2 inside = CellCentre(4, 3), outside = CellCentre(0, 6), from = CellCentre(3, 3);
    const auto insideBefore = shot.At(inside.x, inside.y), outsideBefore = shot.At(outside.x, outside.y);
    hint->maskSize = {300, 164};
    Hint::Show({3, 3}, {4, 3}, "", true, true);
    ASSERT_TRUE(RunUntil([&] { return State() == "HandLoopLR"; }, 120));
    RunUntil([&] { return StateTime() >= 0.1f; }, 60);
    shot.Render();
    shot.Save("hint_mask.png");
    const auto in = shot.At(inside.x, inside.y), out = shot.At(outside.x, outside.y);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(in[k], insideBefore[k], 12) << k;
        EXPECT_NEAR(out[k], outsideBefore[k] * 0.3, 12) << k;
    }
    // The finger, just below its tip on the first cell: skin.
    const engine::Vector2 tip = HandTip();
    EXPECT_LT(Distance(tip, from), 6.f);
    const auto finger = shot.At(tip.x, tip.y - 36);
    EXPECT_GT(finger[0], 200);
    EXPECT_GT(finger[1], 160);
    EXPECT_GT(finger[2], 120);
    EXPECT_GT(finger[0], finger[2] + 30);
    // At the end of the sweep the hand is on the second cell.
    ASSERT_TRUE(RunUntil([&] { return StateTime() >= 1.f; }, 120));
    shot.Render();
    shot.Save("hint_mask_end.png");
    const auto end = shot.At(inside.x, inside.y - 36);
    EXPECT_GT(end[0], 200);
    EXPECT_GT(end[0], end[2] + 30);
}

}  // namespace
