// The scripted tutorial matches on the match screen with the real overlays: what each step's
// script writes and queues, the welcome's counts, the first match played to its hinted swap and
// to its end, and the lessons the cascade triggers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "matchscreen/BoostersPopUp.h"
#include "matchscreen/tests/MatchFixture.h"
#include "tutorial/InstallTutorial.h"
#include "tutorial/TutorialDriver.h"
#include "tutorial/TutorialPhases.h"
#include "tutorial/coach/CoachDialog.h"
#include "tutorial/coach/HighlightMove.h"
#include "tutorial/hint/Hint.h"

namespace {

using Dir = Board::Directions;
using Cell = Board::Cell;

nlohmann::json DumpOf(const engine::Component* c) {
    nlohmann::json j;
    if (c) c->DumpState(j);
    return j;
}
bool Shown(const engine::Component* c) {
    return c && DumpOf(c).value("shown", false);
}

// A phase as the tables below write it: kind, cells, the bools, and whether it has a flag
// action (f) and an end action (e).
std::string Describe(const TutorialPhase& p) {
    std::string s = p.Kind();
    auto cells = [](Cell a, Cell b) {
        return " " + std::to_string(a.x) + "," + std::to_string(a.y) + "-" + std::to_string(b.x) + "," +
               std::to_string(b.y);
    };
    if (auto* h = dynamic_cast<const HintPhase*>(&p))
        s += cells(h->from, h->to) + (h->obligatory ? " O" : " -") + (h->mask ? "M" : "-");
    if (auto* h = dynamic_cast<const HighlightMovePhase*>(&p))
        s += cells(h->from, h->to) + (h->permanent ? " P" : " -") + (h->blockInput ? "I" : "-") +
             (h->highlightBoosterBar ? "B" : "-");
    if (auto* c = dynamic_cast<const CoachDialogPhase*>(&p)) s += " " + std::to_string(c->texts.size());
    s += std::string(" ") + (p.flagAction ? "f" : "-") + (p.endAction ? "e" : "-");
    return s;
}

class TutorialMatch : public MatchFixture {
  protected:
    void SetUp() override {
        MatchFixture::SetUp();
        host.rank = 1;
        host.tutorials.SINGLE_LEVEL_1 = "w7;h7;c5;a8;10N_1";
        host.tutorials.SINGLE_LEVEL_2 = "w7;h7;c5;a10;12N_2;8N_3";
        host.tutorials.SINGLE_LEVEL_3 = "w7;h7;c6;a12;15N_7";
        InstallTutorial();
        // The tests see the screen right after the script, before the board views.
        InGameUIController::TutorialInstaller = [this](InGameUIController& screen) {
            InstallTutorialMatch(screen);
            auto script = screen.InitializeTutorial;
            screen.InitializeTutorial = [this, &screen, script] {
                script();
                if (afterScript) afterScript(screen);
            };
        };
    }
    void TearDown() override {
        MatchFixture::TearDown();
        InGameUIController::TutorialInstaller = nullptr;
        InGameUIController::TutorialPermitMoves.clear();
        InGameUIController::END_LEVEL_ANALYTICS.clear();
        BoosterSelectionServices::Reset();
        MatchAnalytics::Get().SetSink(nullptr);
    }
    void BuildTutorial(int step) {
        host.currencies["Tutorial"] = step;
        BuildMatch(MakeGame("tutorial-" + std::to_string(step), "me", "cpu", "me", true), true);
    }
    TutorialDriver* Driver() const { return ui->GetComponent<TutorialDriver>(); }
    std::function<void(InGameUIController&)> afterScript;
};

struct ScriptCase {
    int step;
    std::map<std::pair<int, int>, int> cells;
    std::vector<std::string> flags;
    std::vector<std::string> phases;
    std::vector<std::string> endAnalytics;
    int stepDuringMatch;
};

class Scripts : public TutorialMatch, public ::testing::WithParamInterface<ScriptCase> {};

std::vector<std::string> Flags(const InGameUIController& s) {
    std::vector<std::string> f;
    if (s.TutorialExecuteBeforeEverything) f.push_back("BeforeEverything");
    if (s.TutorialExecuteAfterTurnAnimation) f.push_back("AfterTurnAnimation");
    if (s.TutorialExecuteBeforeTurnAnimation) f.push_back("BeforeTurnAnimation");
    if (s.TutorialExecuteWhileMove) f.push_back("WhileMove");
    if (s.TutorialExecuteAfterMove) f.push_back("AfterMove");
    if (s.TutorialTransformEnabled) f.push_back("Transform");
    if (s.TutorialRompeVerdeEnabled) f.push_back("RompeVerde");
    if (s.TutorialBoosterEnabled) f.push_back("Booster");
    return f;
}

// Each step's script: its cells on the model, the hooks it arms, its queue, its end-of-match
// analytics id and the step stored during the match; every tutorial match shows the locked slot.
TEST_P(Scripts, EachStepWritesItsCellsArmsItsHooksAndQueuesItsPhases) {
    const ScriptCase c = GetParam();
    InGameUIController::END_LEVEL_ANALYTICS = {"left over"};
    bool seen = false;
    afterScript = [&](InGameUIController& s) {
        seen = true;
        const Board& b = s.Controller()->GetBoard();
        for (const auto& [cell, value] : c.cells)
            EXPECT_EQ(b.CellValue(cell.first, cell.second), value) << cell.first << "," << cell.second;
        EXPECT_EQ(Flags(s), c.flags);
        std::vector<std::string> phases;
        for (const auto& p : Driver()->TutorialPhases) phases.push_back(Describe(*p));
        EXPECT_EQ(phases, c.phases);
        EXPECT_EQ(InGameUIController::END_LEVEL_ANALYTICS, c.endAnalytics);
        EXPECT_EQ(host.GetCurrency("Tutorial"), c.stepDuringMatch);
        EXPECT_FALSE(s.tutorialBooster[0]->ActiveSelf());
        EXPECT_TRUE(s.tutorialBooster[1]->ActiveSelf());
        for (auto* l : s.boostersData.texts) EXPECT_FALSE(l->gameObject()->ActiveSelf());
    };
    BuildTutorial(c.step);
    ASSERT_TRUE(RunUntil([&] { return seen; }, 10));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, Scripts,
    ::testing::Values(
        ScriptCase{0,
                   {{{4, 0}, 1}},
                   {"BeforeEverything", "Transform"},
                   {"CoachDialogPhase 2 -e", "HintPhase 3,6-3,5 O- fe", "HighlightMovePhase 1,5-3,6 P-- -e",
                    "CoachDialogPhase 1 fe"},
                   {"GAMEANAL3_1_2"},
                   0},
        ScriptCase{1,
                   {{{2, 0}, 2}, {{3, 0}, 3}, {{3, 1}, 2}, {{0, 3}, 2}, {{6, 3}, 4}},
                   {"AfterTurnAnimation", "Transform"},
                   {"HintPhase 2,0-2,1 O- -e", "HighlightMovePhase 0,0-3,1 P-- -e"},
                   {"GAMEANAL3_2_2"},
                   1},
        ScriptCase{3,
                   {{{1, 3}, 2}, {{1, 4}, 0}, {{1, 6}, 2}, {{2, 4}, 2}, {{4, 2}, 1}, {{5, 2}, 2}, {{6, 1}, 2}},
                   {"AfterTurnAnimation", "RompeVerde", "Booster"},
                   {"HintPhase 2,4-1,4 O- -e", "HighlightMovePhase 1,3-2,6 P-B --", "HintPhase 5,2-6,2 O- fe",
                    "HighlightMovePhase 5,0-6,2 P-B -e"},
                   {"GAMEANAL3_3_2"},
                   2},
        // The booster-screen step has no match of its own: nothing queued, nothing armed.
        ScriptCase{2, {}, {}, {}, {"left over"}, 2}));

// The welcome's second page counts the first goal's tiles and the moves of the level.
TEST_F(TutorialMatch, TheWelcomeCountsTheFirstGoalAndTheMovesLeft) {
    host.tutorials.SINGLE_LEVEL_1 = "w7;h7;c5;a20;12N_1";
    MatchServices::translator = [](const std::string& key) {
        return key == "<TUTORIAL_BIENVENIDA_2>" ? std::string("Collect {X} tiles in {Y} moves!") : key;
    };
    std::vector<std::string> pages;
    afterScript = [&](InGameUIController&) {
        pages = dynamic_cast<const CoachDialogPhase&>(*Driver()->TutorialPhases.front()).texts;
    };
    BuildTutorial(0);
    ASSERT_TRUE(RunUntil([&] { return !pages.empty(); }, 10));
    EXPECT_EQ(pages, (std::vector<std::string>{"<TUTORIAL_BIENVENIDA>", "Collect 12 tiles in 20 moves!"}));
}

// Match 1 as the player meets it: the welcome holds the match; then hand and highlight show in
// the same frame, only the hinted swap plays, and it hides both and turns the idle hint on; the
// last phase stays queued and the computer never starts.
TEST_F(TutorialMatch, TheFirstMatchWelcomesThenPermitsOnlyTheHintedSwap) {
    BuildTutorial(0);
    ASSERT_TRUE(RunUntil([&] { return Shown(CoachDialog::instance); }));
    EXPECT_EQ(gc->GameState(), GS::Tutorial);
    ASSERT_TRUE(RunUntil([&] { return Shown(Hint::instance); }));
    EXPECT_TRUE(HighlightMove::Shown);
    EXPECT_FALSE(Shown(CoachDialog::instance));
    EXPECT_EQ(InGameUIController::TutorialPermitMoves.size(), 2u);
    ASSERT_TRUE(RunUntil([&] { return ui->canCrush && !gc->InAction(); }));
    EXPECT_EQ(ui->Move(0, 0, Dir::Right), -2);
    EXPECT_TRUE(Shown(Hint::instance));
    EXPECT_EQ(ui->Move(3, 5, Dir::Bottom), Board::VALID);
    EXPECT_FALSE(HighlightMove::Shown);
    EXPECT_TRUE(InGameUIController::TutorialPermitMoves.empty());
    EXPECT_TRUE(DumpOf(Hint::instance).value("automatic", false));
    ASSERT_TRUE(RunUntil([&] { return Quiet(); }));
    EXPECT_EQ(Driver()->TutorialPhases.size(), 1u);
    EXPECT_FALSE(bot->IsRunning());
}

// Match 2's queue empties when its highlight is taken, which starts the computer's worker.
TEST_F(TutorialMatch, TakingTheSecondMatchsLastPhaseStartsTheComputer) {
    BuildTutorial(1);
    ASSERT_TRUE(RunUntil([&] { return Shown(Hint::instance) && HighlightMove::Shown; }));
    EXPECT_TRUE(Driver()->TutorialPhases.empty());
    EXPECT_TRUE(bot->IsRunning());
}

// The end-of-match crush of match 1 sends the match's own id.
TEST_F(TutorialMatch, TheEndOfTheFirstMatchSendsItsAnalyticsId) {
    auto sink = std::make_shared<RecordingAnalyticsSink>();
    MatchAnalytics::Get().SetSink(sink);
    host.tutorials.SINGLE_LEVEL_1 = "w7;h7;c5;a8;3N_1";
    // The hinted swap of (3, 6) with (3, 5) makes a blue row of three, which meets the goal.
    afterScript = [](InGameUIController& s) {
        Board& b = s.Controller()->GetBoard();
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x) b.SetCell(x, y, (x + 2 * y + 2) % 5, Board::Transforms::None);
        b.SetCell(1, 6, 1, Board::Transforms::None);
        b.SetCell(2, 6, 1, Board::Transforms::None);
        b.SetCell(3, 5, 1, Board::Transforms::None);
        b.SetCell(3, 6, 3, Board::Transforms::None);
        b.SetCell(4, 6, 4, Board::Transforms::None);
    };
    BuildTutorial(0);
    ASSERT_TRUE(RunUntil([&] { return Shown(Hint::instance) && ui->canCrush && !gc->InAction(); }));
    ASSERT_EQ(ui->Move(3, 6, Dir::Top), Board::VALID);
    auto fired = [&] {
        return std::find(sink->calls.begin(), sink->calls.end(), "event:GAMEANAL3_1_2") != sink->calls.end();
    };
    ASSERT_TRUE(RunUntil(fired, 6000));
    EXPECT_TRUE(InGameUIController::END_LEVEL_ANALYTICS.empty());
}

// A tutorial match at the booster-screen step (no script), with the overlays: the lessons that
// the cascade calls.
// Two dumps alike, numbers within a hundredth of a unit.
bool Near(const nlohmann::json& a, const nlohmann::json& b) {
    if (a.is_number() && b.is_number()) return std::abs(a.get<double>() - b.get<double>()) < 0.01;
    if (a.type() != b.type() || a.size() != b.size()) return false;
    if (a.is_object()) {
        for (auto it = a.begin(); it != a.end(); ++it)
            if (!b.contains(it.key()) || !Near(it.value(), b[it.key()])) return false;
        return true;
    }
    if (a.is_array()) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!Near(a[i], b[i])) return false;
        return true;
    }
    return a == b;
}

class Lessons : public TutorialMatch {
  protected:
    void StartQuiet() {
        BuildTutorial(2);
        ASSERT_TRUE(RunUntil([&] { return Quiet(); }));
    }
    // The highlight's openings as the screenshot checks see them, once the pieces have settled.
    nlohmann::json HighlightRect() {
        for (int i = 0; i < 3; ++i) Frame();
        const nlohmann::json d = DumpOf(HighlightMove::instance);
        return {{"opening", d["opening"]}, {"topOpening", d["topOpening"]}, {"maskSize", d["maskSize"]},
                {"blockInput", d["blockInput"]}};
    }
    nlohmann::json DirectHighlight(Cell from, Cell to, bool bar) {
        HighlightMove::Show(nullptr, from, to, "", false, true, bar);
        nlohmann::json j = HighlightRect();
        HighlightMove::Hide();
        for (int i = 0; i < 60; ++i) Frame();
        return j;
    }
};

// The special-tile lesson frames the bounding box of the match's cells; the green one always
// (1, 3) to (1, 6), wherever the green match is. Each clears its trigger and releases the wait
// when its highlight closes by itself.
TEST_F(Lessons, TheLessonsFrameTheirCellsAndReleaseTheCascadeWhenTheyClose) {
    StartQuiet();
    struct Case {
        bool green;
        Board::CellList cells;
        Cell from, to;
    };
    const std::vector<Case> cases{
        {false, {{2, 3}, {3, 3}, {4, 3}, {3, 4}, {3, 5}}, {2, 3}, {4, 5}},
        {false, {{6, 0}, {6, 1}, {6, 2}, {6, 3}}, {6, 0}, {6, 3}},
        {true, {{4, 4}, {5, 4}, {6, 4}}, {1, 3}, {1, 6}},
        {true, {{0, 0}, {0, 1}, {0, 2}}, {1, 3}, {1, 6}},
    };
    for (const Case& c : cases) {
        const nlohmann::json expected = DirectHighlight(c.from, c.to, c.green);
        ui->TutorialTransformEnabled = ui->TutorialRompeVerdeEnabled = true;
        ui->TutorialRefBool->value = false;
        if (c.green)
            ui->ExecuteTutorialRompeVerde(c.cells);
        else
            ui->ExecuteTutorialTransform(c.cells);
        EXPECT_EQ(c.green ? ui->TutorialRompeVerdeEnabled : ui->TutorialTransformEnabled, false);
        EXPECT_EQ(c.green ? ui->TutorialTransformEnabled : ui->TutorialRompeVerdeEnabled, true);
        ASSERT_TRUE(HighlightMove::Shown);
        const nlohmann::json rect = HighlightRect();
        EXPECT_TRUE(Near(rect, expected)) << rect.dump() << "\n" << expected.dump();
        EXPECT_EQ(DumpOf(HighlightMove::instance).value("text", ""),
                  MatchServices::Translate(c.green ? "<TUTORIAL_ROMPE_VERDE>" : "<TUTORIAL_MOVIMIENTO_EXTRA>"));
        EXPECT_FALSE(ui->TutorialRefBool->value);
        ASSERT_TRUE(RunUntil([&] { return ui->TutorialRefBool->value; }));
        EXPECT_FALSE(HighlightMove::Shown);
        for (int i = 0; i < 60; ++i) Frame();
    }
}

// One swap that makes two rows of four: the first cascade step shows the extra-move highlight
// for each, one after the other (the second once the first has closed by itself, the cascade
// held meanwhile); the steps that follow show none.
TEST_F(Lessons, TwoSpecialTilesInOneStepShowTheExtraMoveHighlightTwice) {
    // Rows 3 and 4 get 4 4 x 4 and 1 1 x 1 with the odd tile swapped in from the other row; the
    // rest of the board has no three alike in a line.
    afterScript = [](InGameUIController& s) {
        Board& b = s.Controller()->GetBoard();
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x) b.SetCell(x, y, (x + 2 * y + 2) % 5, Board::Transforms::None);
        for (int x : {1, 2, 4}) {
            b.SetCell(x, 3, 4, Board::Transforms::None);
            b.SetCell(x, 4, 1, Board::Transforms::None);
        }
        b.SetCell(3, 3, 1, Board::Transforms::None);
        b.SetCell(3, 4, 4, Board::Transforms::None);
    };
    StartQuiet();
    ASSERT_EQ(gc->GetBoard().width, 7);
    ASSERT_EQ(gc->GetBoard().height, 7);
    struct Shown_ {
        Cell from, to;
        bool shown;
        int frame;
    };
    std::vector<Shown_> shows;
    int frame = 0;
    auto lesson = ui->ExecuteTutorialTransform;
    ui->ExecuteTutorialTransform = [&](const Board::CellList& cells) {
        lesson(cells);
        Cell lo{9, 9}, hi{-1, -1};
        for (const Cell& c : cells) {
            lo = {std::min(lo.x, c.x), std::min(lo.y, c.y)};
            hi = {std::max(hi.x, c.x), std::max(hi.y, c.y)};
        }
        shows.push_back({lo, hi, HighlightMove::Shown, frame});
    };
    ui->TutorialTransformEnabled = true;
    ASSERT_EQ(ui->Move(3, 3, Dir::Bottom), Board::VALID);
    ASSERT_TRUE(RunUntil([&] {
        ++frame;
        return shows.size() == 2 && !HighlightMove::Shown;
    }));
    // The rest of the action's cascade (and whatever follows) brings no third one.
    for (int i = 0; i < 600; ++i) Frame();
    ASSERT_EQ(shows.size(), 2u);
    EXPECT_FALSE(ui->TutorialTransformEnabled);
    std::vector<std::pair<Cell, Cell>> boxes;
    for (const auto& s : shows) {
        EXPECT_TRUE(s.shown);
        boxes.emplace_back(s.from, s.to);
    }
    std::sort(boxes.begin(), boxes.end(), [](const auto& a, const auto& b) { return a.first.y < b.first.y; });
    EXPECT_EQ(boxes, (std::vector<std::pair<Cell, Cell>>{{{1, 3}, {4, 3}}, {{1, 4}, {4, 4}}}));
    // The second waited for the first's timed close.
    EXPECT_GE(shows[1].frame - shows[0].frame, static_cast<int>(HighlightMove::data.WaitTime * 60) - 2);
}

// On the computer's turn the special-tile lesson only lets the cascade go on and stays armed.
TEST_F(TutorialMatch, OnTheComputersTurnTheSpecialTileLessonOnlyReleases) {
    host.rank = 3;
    BuildMatch(MakeGame("lesson-cpu", "me", "cpu", "cpu", true), false);
    ASSERT_TRUE(RunUntil([&] { return gc->GameState() == GS::Play; }));
    ASSERT_EQ(gc->PlayerSide(), 1);
    InstallTutorialMatch(*ui);
    ui->TutorialTransformEnabled = true;
    ui->ExecuteTutorialTransform({{1, 1}, {2, 1}, {3, 1}, {4, 1}});
    EXPECT_TRUE(ui->TutorialRefBool->value);
    EXPECT_TRUE(ui->TutorialTransformEnabled);
    EXPECT_FALSE(HighlightMove::Shown);
}

class BoosterLesson : public Lessons, public ::testing::WithParamInterface<bool> {};

// The full-bar lesson: state Tutorial, the hand and the highlight on the booster button, no swipe
// permitted; the booster press (the duel hides hint and highlight) or a swipe ends it and
// releases the cascade.
TEST_P(BoosterLesson, TheBoosterPressOrASwipeEndsTheFullBarLesson) {
    const bool press = GetParam();
    StartQuiet();
    ui->TutorialBoosterEnabled = true;
    ui->ExecuteTutorialBooster();
    EXPECT_FALSE(ui->TutorialBoosterEnabled);
    EXPECT_EQ(gc->GameState(), GS::Tutorial);
    EXPECT_TRUE(Shown(Hint::instance));
    EXPECT_TRUE(HighlightMove::Shown);
    EXPECT_TRUE(InGameUIController::TutorialPermitMoves.empty());
    EXPECT_FALSE(ui->TutorialRefBool->value);
    // Equal cells: a 400 x 150 opening centred on the booster button, which the hand points at.
    const nlohmann::json open = HighlightRect()["opening"];
    const engine::Vector3 button = engine::RectTransform::Of(ui->boostersData.leftButton)->position();
    EXPECT_NEAR(open["size"][0].get<float>(), 400.f, 0.01f);
    EXPECT_NEAR(open["size"][1].get<float>(), 150.f, 0.01f);
    EXPECT_NEAR(open["centre"][0].get<float>(), button.x, 0.01f);
    EXPECT_NEAR(open["centre"][1].get<float>(), button.y, 0.01f);
    const nlohmann::json hint = DumpOf(Hint::instance);
    EXPECT_EQ(hint.value("way", ""), "N");
    EXPECT_NEAR(hint["pivot"][0].get<float>(), button.x, 0.5f);
    EXPECT_NEAR(hint["pivot"][1].get<float>(), button.y, 0.5f);
    EXPECT_TRUE(DumpOf(Hint::instance).value("obligatory", false));
    EXPECT_FALSE(ui->TutorialRefBool->value);
    if (press) {
        gc->ActivateBooster();
        EXPECT_EQ(gc->GameState(), GS::Play);
    } else {
        int x = 0, y = 0;
        Dir d = Dir::None;
        ASSERT_TRUE(FirstValidSwap(gc->GetBoard(), &x, &y, &d));
        EXPECT_EQ(ui->Move(x, y, d), Board::VALID);
    }
    EXPECT_TRUE(ui->TutorialRefBool->value);
    EXPECT_FALSE(HighlightMove::Shown);
    ASSERT_TRUE(RunUntil([&] { return !Shown(Hint::instance); }));
}

INSTANTIATE_TEST_SUITE_P(PressOrSwipe, BoosterLesson, ::testing::Values(true, false));

}  // namespace
