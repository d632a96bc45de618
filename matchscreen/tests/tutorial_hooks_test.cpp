// The match screen's tutorial entries, seen from the screen: the installer of a tutorial
// match, the script's set-up before the board views, the permitted swipes, the cascade's
// lesson triggers and their waits, and the booster unlock of the opening.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "engine/Time.h"
#include "matchscreen/tests/MatchFixture.h"

namespace {

using Dir = Board::Directions;

// A 7 x 7 board without a match on which the swap of (2, 0) with (2, 1) makes two rows of four:
// row 0 in `top` (0 to 3), row 1 in `second`.
void WriteTwoFours(Board& b, int top, int second) {
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) b.SetCell(x, y, (x + 2 * y) % 5, Board::Transforms::None);
    const int row0[4] = {top, top, second, top}, row1[4] = {second, second, top, second};
    for (int x = 0; x < 4; ++x) {
        b.SetCell(x, 0, row0[x], Board::Transforms::None);
        b.SetCell(x, 1, row1[x], Board::Transforms::None);
    }
    // The cell after row 1's four ends it there.
    int v = 0;
    while (v == top || v == second) ++v;
    b.SetCell(4, 1, v, Board::Transforms::None);
}

class TutorialHooks : public MatchFixture {
  protected:
    void TearDown() override {
        MatchFixture::TearDown();
        InGameUIController::TutorialInstaller = nullptr;
        InGameUIController::TutorialPermitMoves.clear();
    }
    // A tutorial match (rank 1) at `step`, against the computer's record.
    void BuildTutorial(int step, int rank = 1) {
        host.rank = rank;
        host.currencies["Tutorial"] = step;
        for (std::string* level : {&host.tutorials.SINGLE_LEVEL_1, &host.tutorials.SINGLE_LEVEL_2,
                                   &host.tutorials.SINGLE_LEVEL_3})
            *level = "w7;h7;c5;a20;12N_1";
        BuildMatch(MakeGame("tutorial-" + std::to_string(step), "me", "cpu", "me", true), false);
    }
    // Installs `setUp` as the tutorial's script (run where the screen runs it).
    void Script(std::function<void(InGameUIController&)> setUp) {
        InGameUIController::TutorialInstaller = [this, setUp](InGameUIController& screen) {
            ++installed;
            screen.InitializeTutorial = [this, &screen, setUp] {
                viewsAtScript = static_cast<int>(screen.boardData.tiles.size());
                setUp(screen);
            };
        };
    }
    int installed = 0;
    int viewsAtScript = -1;
};

struct InstallCase {
    int step, rank;
    bool tutorial;
};

class TutorialInstall : public TutorialHooks, public ::testing::WithParamInterface<InstallCase> {};

// Only a tutorial match gets the tutorial; its script writes the model before the board views
// are built, so the views show the written cell from the first frame.
TEST_P(TutorialInstall, OnlyATutorialMatchRunsTheScriptAndItsCellsReachTheViews) {
    const InstallCase c = GetParam();
    Script([](InGameUIController& s) { s.Controller()->GetBoard().SetCell(5, 5, 4, Board::Transforms::None); });
    BuildTutorial(c.step, c.rank);
    ASSERT_TRUE(RunUntil([&] { return Quiet(); }));
    EXPECT_EQ(installed, c.tutorial ? 1 : 0);
    if (!c.tutorial) return;
    EXPECT_EQ(viewsAtScript, 0);
    EXPECT_EQ(ui->GetTile(5, 5)->value, 4);
}

INSTANTIATE_TEST_SUITE_P(Steps, TutorialInstall,
                         ::testing::Values(InstallCase{0, 1, true}, InstallCase{1, 1, true},
                                           InstallCase{3, 1, true}, InstallCase{4, 1, false},
                                           InstallCase{0, 2, false}));

class TutorialPermits : public TutorialHooks,
                        public ::testing::WithParamInterface<std::tuple<int, int, Dir>> {};

// While the list holds the hinted swap, another swipe changes nothing; the hinted swap by either
// of its cells is played, empties the list and hides the hand and the highlight.
TEST_P(TutorialPermits, OnlyTheHintedSwapIsPlayedByEitherCell) {
    const auto [x, y, d] = GetParam();
    int hintHidden = 0, highlightHidden = 0;
    Script([&](InGameUIController& s) {
        WriteTwoFours(s.Controller()->GetBoard(), 1, 3);
        s.HideTutorialHint = [&] { ++hintHidden; };
        s.HideTutorialHighlight = [&] { ++highlightHidden; };
    });
    BuildTutorial(0);
    ASSERT_TRUE(RunUntil([&] { return Quiet(); }));
    InGameUIController::AddTutorialPermitMove(2, 0, Dir::Bottom);
    InGameUIController::AddTutorialPermitMove(2, 1, Dir::Top);
    const std::string before = gc->GetBoard().ToString();
    // Any other swipe is refused before the board sees it.
    EXPECT_EQ(ui->Move(3, 2, Dir::Right), -2);
    EXPECT_EQ(InGameUIController::TutorialPermitMoves.size(), 2u);
    EXPECT_EQ(gc->GetBoard().ToString(), before);
    EXPECT_EQ(hintHidden + highlightHidden, 0);
    EXPECT_EQ(ui->Move(x, y, d), Board::VALID);
    EXPECT_TRUE(InGameUIController::TutorialPermitMoves.empty());
    EXPECT_EQ(hintHidden, 1);
    EXPECT_EQ(highlightHidden, 1);
    ASSERT_TRUE(RunUntil([&] { return Quiet(); }));
    // The duel's own hide (a turn time-out, a booster press) hides both as well.
    ui->HideHint();
    EXPECT_EQ(hintHidden, 2);
    EXPECT_EQ(highlightHidden, 2);
}

INSTANTIATE_TEST_SUITE_P(Cells, TutorialPermits,
                         ::testing::Values(std::tuple{2, 0, Dir::Bottom}, std::tuple{2, 1, Dir::Top}));

// One step that makes two special tiles, one of them green: the special-tile lesson runs for both
// matches in list order and then the green one, each waiting for its release; the lessons clear
// their triggers, so the later steps of the cascade run none.
TEST_F(TutorialHooks, ACascadeStepRunsEachLessonPerMatchAndWaitsForItsRelease) {
    struct Call {
        std::string what;
        Board::CellList cells;
        std::size_t step;
    };
    std::vector<Call> calls;
    const int green = static_cast<int>(Board::Colores::Verde);
    Script([&](InGameUIController& s) {
        WriteTwoFours(s.Controller()->GetBoard(), green, 1);
        s.TutorialTransformEnabled = true;
        s.TutorialRompeVerdeEnabled = true;
        s.ExecuteTutorialTransform = [&](const Board::CellList& cells) {
            s.TutorialTransformEnabled = false;
            calls.push_back({"transform", cells, s.stepLog.size()});
        };
        s.ExecuteTutorialRompeVerde = [&](const Board::CellList& cells) {
            s.TutorialRompeVerdeEnabled = false;
            calls.push_back({"green", cells, s.stepLog.size()});
        };
    });
    BuildTutorial(3);
    ASSERT_TRUE(RunUntil([&] { return Quiet(); }));
    ASSERT_EQ(ui->Move(2, 0, Dir::Bottom), Board::VALID);
    for (std::size_t n = 1; n <= 3; ++n) {
        ASSERT_TRUE(RunUntil([&] { return calls.size() == n; }));
        // The cascade holds until the lesson releases it.
        for (int i = 0; i < 30; ++i) Frame();
        EXPECT_EQ(calls.size(), n);
        EXPECT_FALSE(ui->canCrush);
        ui->TutorialRefBool->value = true;
    }
    ASSERT_TRUE(RunUntil([&] { return Quiet(); }));
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].what, "transform");
    EXPECT_EQ(calls[1].what, "transform");
    EXPECT_EQ(calls[2].what, "green");
    for (const auto& c : calls) {
        EXPECT_EQ(c.step, calls[0].step);
        EXPECT_EQ(c.cells.size(), 4u);
    }
    for (const auto& cell : calls[2].cells) EXPECT_EQ(cell.y, 0);
    EXPECT_FALSE(ui->TutorialRefBool->value);
}

// Match 3's opening: the locked slot shows in the booster's place; its clip's first event shows
// the booster and the counters, its second removes the slot, and play begins 1 s after the clip
// started.
TEST_F(TutorialHooks, TheBoosterUnlocksAtTheClipsFirstEventAndPlayBeginsASecondLater) {
    Script([](InGameUIController& s) {
        s.TutorialBoosterEnabled = true;
        s.tutorialBooster[0]->SetActive(false);
        s.tutorialBooster[1]->SetActive(true);
        for (auto* l : s.boostersData.texts) l->gameObject()->SetActive(false);
    });
    BuildTutorial(3);
    engine::GameObject* booster = ui->tutorialBooster[0];
    ASSERT_TRUE(RunUntil([&] { return Logged("unlock-booster") == 1; }));
    EXPECT_FALSE(booster->ActiveSelf());
    ASSERT_TRUE(RunUntil([&] { return Logged("unlock-booster:shown") == 1; }));
    EXPECT_TRUE(booster->ActiveSelf());
    for (auto* l : ui->boostersData.texts) EXPECT_TRUE(l->gameObject()->ActiveSelf());
    EXPECT_NE(gc->GameState(), GS::Play);
    ASSERT_TRUE(RunUntil([&] { return gc->GameState() == GS::Play; }));
    EXPECT_GE(engine::Time::SinceStart() - EventTime("unlock-booster"), 1.0 - 1e-6);
    EXPECT_EQ(ui->tutorialBooster[1], nullptr);
    // The booster lesson's trigger stays armed, and the duel reads it.
    EXPECT_TRUE(ui->IsTutorialBoosterEnabled());
}

}  // namespace
