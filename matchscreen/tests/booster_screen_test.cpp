/*
 * Plays boosters and helpers through the animated match view and compares the outcome with a
 * headless twin that is given the same game. StartBoth brings both to the local player's turn. A
 * test then acts on the view, runs frames until it is quiet, repeats the action on the twin and
 * calls ExpectSameAsHeadless. The two controllers share one process, so Activate is called on a
 * controller before it is used once the other has run. The view's event log supplies the times for
 * the checks on animation length.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/gfx/Audio.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/EventSystem.h"
#include "engine/gfx/UISystem.h"
#include "framework/GEvents.h"
#include "match3/duel/tests/DuelFixture.h"
#include "matchscreen/InGameUIController.h"
#include "matchscreen/MatchServices.h"
#include "matchscreen/MatchView.h"
#include "matchscreen/tests/MatchFixture.h"

namespace {

class BoosterScreen : public MatchFixture {
  protected:
    void TearDown() override {
        // The twin goes before the fixture's own teardown. The model effects are registered last,
        // so they are in place when the next test begins, until its SetUp calls InstallBoosters
        // again.
        headless.reset();
        MatchFixture::TearDown();
        RegisterModelBoosterEffects();
    }
    // The window match and its headless twin, both quiet at the start of the local turn.
    void StartBoth(const std::string& id, const std::string& booster, int rank) {
        // Both hosts get the rank before either controller starts, and both controllers start from
        // one GameData. A difference here would make the boards unequal before any booster is
        // played, which the last assertion would catch.
        host.rank = rank;
        headless = std::make_unique<Device>("me");
        headless->host.rank = rank;
        game = MakeGame(id, "me", "cpu", "me", true, booster);
        headless->Start(game);
        BuildMatch(game);
        ASSERT_TRUE(RunUntil([&] { return Quiet(); }));
        gc->Activate();
        ASSERT_EQ(gc->GetBoard().ToString(), headless->board().ToString());
    }
    // Called after the twin has acted, so it first makes the window match current again. It leaves
    // it that way, and the shuffle loop counts on this when it goes round.
    void ExpectSameAsHeadless() {
        gc->Activate();
        EXPECT_EQ(gc->GetBoard().ToString(), headless->board().ToString());
        EXPECT_EQ(gc->Points(), headless->gc->Points());
        EXPECT_EQ(gc->BoostersPoints(), headless->gc->BoostersPoints());
    }

    std::unique_ptr<Device> headless;
    GameData game;
};

// A cell of -1, -1 stands for a booster that asks for none. With onJail set, x and y are replaced
// at run time by the first locked cell.
struct BoosterCase {
    const char* name;
    int x, y;  // the tapped cell (boosters that pick one)
    bool onJail;
};

TEST_F(BoosterScreen, EveryBoosterShowGivesTheHeadlessBoard) {
    const BoosterCase cases[] = {{"King Dog", 3, 3, false},    {"Lata de Comida", -1, -1, false},
                                 {"Aspirador", -1, -1, false}, {"Frisbee", 2, 4, false},
                                 {"Ovni", 1, 5, false},        {"Agujero Negro", 3, 2, false},
                                 {"Agujero Negro", 0, 0, true}};
    for (const BoosterCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.onJail ? " on the jail" : ""));
        // gtest has already run SetUp once, so each case tears down first and then sets up again.
        // On the first pass there is no view or controller yet, which the fixture's null check and
        // resets allow for. The last match is left for gtest to tear down.
        TearDown();
        SetUp();
        StartBoth(std::string("booster-") + c.name, c.name, 7);
        int x = c.x, y = c.y;
        if (c.onJail) {
            ASSERT_FALSE(gc->GetBoard().LOCKED_COORDINATES.empty());
            x = gc->GetBoard().LOCKED_COORDINATES[0].x;
            y = gc->GetBoard().LOCKED_COORDINATES[0].y;
        }
        // Side 0's meter is filled on both controllers, so the later comparison of booster points
        // starts from equal values.
        gc->boostersPoints[0] = gc->boostersPointsMax[0];
        headless->gc->boostersPoints[0] = headless->gc->boostersPointsMax[0];
        const bool pick = gc->GetBoosters()[0]->PickPosition();
        double start = engine::Time::SinceStart();
        gc->ActivateBooster();
        EXPECT_TRUE(RunUntil([&] { return ui->BoardBlackAlpha() >= 0.75f; }, 30));
        if (pick) {
            ASSERT_TRUE(ui->tileClickedAction);
            // For a booster that picks a cell, the clock restarts at the click. Otherwise the
            // frames spent on the darkening would be counted in the booster's own time.
            start = engine::Time::SinceStart();
            ui->Click(x, y);
            EXPECT_FALSE(ui->tileClickedAction);
        }
        ASSERT_TRUE(RunUntil([&] { return Quiet(); }));
        if (std::string(c.name) == "King Dog") {
            // Allows two frames of slack around 1.75 s. EventTime gives -1 for an event that was
            // never logged, so a missing event makes the difference negative and fails here too.
            EXPECT_NEAR(EventTime("booster-done King Dog") - start, 1.75, 2.0 / 60);
        }
        // The twin has no click to wait for: its target must be set before ActivateBooster. For
        // boosters without a pick it stays at -1, -1.
        headless->screen.boosterTarget = {x, y};
        headless->gc->Activate();
        headless->gc->ActivateBooster();
        ExpectSameAsHeadless();
        EXPECT_EQ(ui->BoardBlackAlpha(), 0.f);  // the darkening lifted
    }
}

TEST_F(BoosterScreen, TheBlackHoleOnASausageChargesBothBoardsAlike) {
    StartBoth("booster-sausage", "Agujero Negro", 4);
    // The same two sausages on both boards: the first cell in collection order, and a full one.
    for (Board* b : {&gc->GetBoard(), &headless->board()}) {
        // These edits come after StartBoth has compared the boards, so they must be the same on
        // both. Charges of 2 and 5 let the final comparison cover a partly charged sausage and a
        // full one.
        b->SetCell(0, 0, Board::ACTION);
        b->SetCell(6, 6, Board::ACTION);
        b->ACUMULATOR_VALUES.Add({0, 0}, 2);
        b->ACUMULATOR_VALUES.Add({6, 6}, 5);
    }
    gc->boostersPoints[0] = gc->boostersPointsMax[0];
    headless->gc->boostersPoints[0] = headless->gc->boostersPointsMax[0];
    gc->ActivateBooster();
    ui->Click(0, 0);
    EXPECT_EQ(gc->GetBoard().AcumulatorAt(0, 0), 2);  // charged at the hole's impact
    // EventTime stays at -1 until the event is logged, so this runs frames up to the impact. The
    // charge must be 2 before it and 3 at it.
    ASSERT_TRUE(RunUntil([&] { return EventTime("booster-impact Agujero Negro") >= 0; }));
    EXPECT_EQ(gc->GetBoard().AcumulatorAt(0, 0), 3);
    ASSERT_TRUE(RunUntil([&] { return Quiet(); }));
    headless->screen.boosterTarget = {0, 0};
    headless->gc->Activate();
    headless->gc->ActivateBooster();
    ExpectSameAsHeadless();
}

TEST_F(BoosterScreen, CancellingAPickClosesItAndLiftsTheDarkening) {
    StartBoth("booster-cancel", "King Dog", 4);
    gc->boostersPoints[0] = gc->boostersPointsMax[0];
    const std::string before = gc->GetBoard().ToString();
    gc->ActivateBooster();
    ASSERT_TRUE(RunUntil([&] { return ui->BoardBlackAlpha() >= 0.75f; }, 30));
    ASSERT_TRUE(ui->boosterControls.pickTileCancel->ActiveSelf());
    ui->CancellPickTile();
    EXPECT_FALSE(ui->tileClickedAction);
    EXPECT_FALSE(ui->informationData.tilePicker->ActiveSelf());
    EXPECT_FALSE(ui->boosterControls.pickTileCancel->ActiveSelf());
    ASSERT_TRUE(RunUntil([&] { return ui->BoardBlackAlpha() == 0.f; }, 30));
    ui->Click(3, 3);  // disarmed: nothing happens
    // 150 frames are 2.5 s at 60 frames a second, longer than the 1.75 s King Dog takes, so a
    // booster started by mistake would have changed the board by now.
    for (int i = 0; i < 150; ++i) eng->RunFrame();
    EXPECT_EQ(gc->GetBoard().ToString(), before);
    EXPECT_EQ(gc->BoostersPoints()[0], gc->BoostersPointsMax()[0]);
}

TEST_F(BoosterScreen, TheTennisBallRefusesTheJailFliesFiveSixthsAndCascades) {
    StartBoth("tennis", "Aspirador", 7);
    ASSERT_FALSE(gc->GetBoard().LOCKED_COORDINATES.empty());
    const Board::Cell jail = gc->GetBoard().LOCKED_COORDINATES[0];
    int completions = 0;
    // Listens from before the cancelled aim and the refused click, so the final count of 1 shows
    // that neither of them completed anything. It is unregistered before the twin plays, whose
    // ball must not be counted.
    auto token = GEvent_OnExecutionEventCompleted::RegisterListener(
        [&](GEvent_OnExecutionEventCompleted&) { ++completions; });

    // Aim, then cancel: the board brightens, swaps and helpers come back.
    ASSERT_TRUE(ui->TennisBallHelper(0));
    EXPECT_FALSE(ui->enableSwipe);
    ASSERT_TRUE(RunUntil([&] { return ui->BoardBlackAlpha() >= 0.75f; }, 30));
    ui->CancellPickTile();
    EXPECT_TRUE(ui->enableSwipe);
    EXPECT_GE(EventTime("tennis PickTileOut"), 0);
    ASSERT_TRUE(RunUntil([&] { return ui->BoardBlackAlpha() == 0.f; }, 30));
    EXPECT_TRUE(ui->helpersData.tennisBallButtons[0]->GetComponent<engine::Button>()->interactable);

    // Aim again: the jail is refused and the aim stays; another cell flies.
    const auto left = gc->GetHelperCountFor(DuelHelper::TennisBall, 0)->count;
    ASSERT_TRUE(ui->TennisBallHelper(0));
    ui->Click(jail.x, jail.y);
    EXPECT_TRUE(ui->tileClickedAction);
    EXPECT_GE(EventTime("tennis-refused"), 0);
    // Stays off the jail whatever its row: a jail at column 3 gives (4, 3), any other column gives
    // (3, 3).
    const Board::Cell target{jail.x == 3 ? 4 : 3, 3};
    ui->Click(target.x, target.y);
    EXPECT_FALSE(ui->tileClickedAction);
    const double go = EventTime("tennis-go");
    ASSERT_GE(go, 0);
    // The count was read before the refused click, so one less means that only the ball that flew
    // was paid for.
    EXPECT_EQ(gc->GetHelperCountFor(DuelHelper::TennisBall, 0)->count, left - 1);
    ASSERT_TRUE(RunUntil([&] { return Quiet(); }));
    // Five sixths of a second is 50 frames at 60 a second, with two frames of slack.
    EXPECT_NEAR(EventTime("tennis-landed") - go, 5.0 / 6, 2.0 / 60);
    GEvent_OnExecutionEventCompleted::UnregisterListener(token);
    EXPECT_EQ(completions, 1);
    headless->gc->Activate();
    ASSERT_TRUE(headless->screen.UseHelper(0, DuelHelper::TennisBall, target.x, target.y));
    ExpectSameAsHeadless();

    // A replayed ball on the jail answers false at once.
    EXPECT_FALSE(ui->UseHelper(0, DuelHelper::TennisBall, jail.x, jail.y));
    EXPECT_FALSE(ui->tileClickedAction);
    EXPECT_TRUE(ui->enableSwipe);
}

TEST_F(BoosterScreen, TheShuffleHelperGivesTheHeadlessBoardAndGreysWhenUsedUp) {
    StartBoth("shuffle", "Aspirador", 4);
    auto count = [&] { return gc->GetHelperCountFor(DuelHelper::Shuffle, 0)->count; };
    ASSERT_GT(count(), 0);
    EXPECT_FALSE(ui->ShuffleHelper(1));  // not that side's turn
    while (count() > 0) {
        ASSERT_TRUE(RunUntil([&] { return Quiet(); }));
        // The loop may end with shuffles left, when the turn has passed or no actions remain. The
        // grey button is therefore checked only if the count did reach 0.
        if (gc->PlayerSide() != 0 || gc->ActionsLeft() <= 0) break;
        ASSERT_TRUE(ui->ShuffleHelper(0));
        ASSERT_TRUE(RunUntil([&] { return Quiet(); }));
        // The twin repeats each shuffle before the next one starts, so a difference shows up at
        // the shuffle that caused it.
        headless->gc->Activate();
        ASSERT_TRUE(headless->screen.UseHelper(0, DuelHelper::Shuffle, -1, -1));
        ExpectSameAsHeadless();
    }
    if (count() == 0) {
        EXPECT_EQ(ui->helpersData.shuffleButtonShaders[0]->saturation, 0.f);
    }
}

}  // namespace
