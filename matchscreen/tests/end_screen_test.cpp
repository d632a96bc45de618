/*
 * Checks how a match ends on screen: surrendering through the back key or the opponent's notice,
 * then the result table with its verdict, counters, sounds and way out. The EndScreen tests build
 * a whole match and read the outcome from the controller's ResultData, the crush board and the
 * event log. The ResultTable tests put a bare GameResultPanel on a canvas, fill GameResultData and
 * ResultNumbers, call Show and run frames until the panel logs "button". Both kinds lean on
 * process-wide services, so a test remembers the length of the sound log before it counts, and the
 * result hooks are cleared on the way out.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/gfx/Audio.h"
#include "engine/gfx/UISystem.h"
#include "framework/GEvents.h"
#include "match3/duel/tests/DuelFixture.h"
#include "matchscreen/GameEndScreen.h"
#include "matchscreen/InGameUIController.h"
#include "matchscreen/MatchServices.h"
#include "matchscreen/MatchView.h"
#include "matchscreen/tests/MatchFixture.h"
#include "online/presence/AliveManager.h"

namespace {

using R = AliveManager::ConnectionIssuesResult;

class EndScreen : public MatchFixture {
  protected:
    // The hooks are static and outlive a test. The interstitial hook installed further down
    // captures locals by reference, so it must be gone before another test closes a panel.
    void TearDown() override {
        MatchFixture::TearDown();
        ResultServices::numbers = nullptr;
        ResultServices::launchAfterGameInterstitial = nullptr;
    }
    // The starter becomes part of the game id ("end-me", "end-cpu"). The ASSERT inside leaves just
    // this helper when it fails; the calling test still goes on to its next line.
    void Start(const std::string& starter) {
        BuildMatch(MakeGame("end-" + starter, "me", "cpu", starter, true));
        ASSERT_TRUE(RunUntil([&] { return gc->GameState() == GS::Play && ui->canCrush; }));
    }
};

TEST_F(EndScreen, TheBackKeyAsksOnTheOwnTurnAndYesSurrenders) {
    Start("me");
    // Drops what the opening logged, so the later wait for "result" starts from an empty log.
    ui->eventLog.clear();
    gc->AndroidBackButtonPressed(false);
    ASSERT_TRUE(ui->SurrenderPanelOpen());
    EXPECT_TRUE(ui->surrenderPanel.surrenderContent->ActiveSelf());
    // The back key again while the question is open answers it with No.
    ui->ShowSurrenderPanel(true, [] { FAIL() << "a second request replaced the first"; });
    // The second request closed the panel and ran no surrender: its own callback would have failed
    // the test, and the match is still in Play.
    EXPECT_FALSE(ui->SurrenderPanelOpen());
    EXPECT_EQ(gc->GameState(), GS::Play);
    gc->AndroidBackButtonPressed(false);
    // Yes takes effect within the call: the result is read on the next line with no frame run in
    // between.
    ui->SurrenderYes();
    ASSERT_TRUE(gc->ResultData().has_value());
    EXPECT_TRUE(gc->ResultData()->isTechnicalResult);
    EXPECT_EQ(gc->ResultData()->result, R::TECHNICAL_LOSS);
    // The crush paints its own copy: the match's board is untouched.
    const std::string board = gc->GetBoard().ToString();
    ASSERT_TRUE(RunUntil([&] { return Logged("result"); }, 1200));
    EXPECT_EQ(gc->GetBoard().ToString(), board);
    ASSERT_TRUE(ui->crushBoard);
    const int colour = gc->BoostersColors()[1];  // the opponent's: a technical loss
    // The centre of the 7 by 7 board and the four cells two steps from it along the diagonals.
    // They must carry specials in the loser's opposite colour before the crush goes off.
    for (Board::Cell c : {Board::Cell{1, 1}, Board::Cell{5, 1}, Board::Cell{1, 5}, Board::Cell{5, 5}, Board::Cell{3, 3}}) {
        ASSERT_TRUE(ui->crushBoard->HasTransform(c.x, c.y)) << c.x << "," << c.y;
        EXPECT_EQ(ui->crushBoard->TransformAt(c.x, c.y).color, colour);
    }
    EXPECT_EQ(ui->crushBoard->TransformAt(3, 3).transform, Board::Transforms::L212);
    // The match's own tile views are hidden while the crush board is up, so the two boards don't
    // draw over one another.
    for (const auto& t : ui->boardData.tiles) EXPECT_FALSE(t->gameObject->ActiveSelf());
    EXPECT_EQ(ui->resultPanel->verdictKey, "<TECHNICAL_LOSS>");
}

TEST_F(EndScreen, OkOnTheNoticeWinsAndTheOpponentsTurnGetsAToast) {
    Start("cpu");
    gc->AndroidBackButtonPressed(false);
    EXPECT_FALSE(ui->SurrenderPanelOpen());
    EXPECT_TRUE(Logged("toast " + MatchServices::Translate("<SURRENDER_TURN>")));
    // Opens the other face of the panel directly: false selects the notice that the opponent gave
    // up. It needs no callback, because Ok books the technical win by itself.
    ui->ShowSurrenderPanel(false, nullptr);
    ASSERT_TRUE(ui->surrenderPanel.opponentSurrenderContent->ActiveSelf());
    ui->SurrenderOk();
    ASSERT_TRUE(gc->ResultData().has_value());
    EXPECT_EQ(gc->ResultData()->result, R::TECHNICAL_WIN);
}

// The result panel alone, on its own canvas object.
class ResultTable : public EndScreen {
  protected:
    // Build hangs the panel's children under the same root that carries the Canvas, so destroying
    // that one object in TearDown removes the whole panel.
    GameResultPanel* MakePanel() {
        auto* root = engine::GameObject::Create("GameCanvas");
        root->AddComponent<engine::Canvas>();
        panel = root->AddComponent<GameResultPanel>();
        panel->Build(root);
        canvas = root;
        return panel;
    }
    void TearDown() override {
        // The canvas goes before the base class takes the match fixture down. The pointer isn't
        // reset here, which is why a test that calls TearDown itself must set it to null
        // afterwards.
        if (canvas) engine::DestroyImmediate(canvas);
        EndScreen::TearDown();
    }
    // Compares whole entries: "Coins +1" is not found in a log that holds "Coins +10", so a
    // counter has to arrive at its exact end value.
    bool Has(const std::string& what) const {
        for (const auto& e : panel->log)
            if (e.what == what) return true;
        return false;
    }
    // Gives the time of the first entry with this text, or -1 when there is none.
    double Time(const std::string& what) const {
        for (const auto& e : panel->log)
            if (e.what == what) return e.time;
        return -1;
    }
    GameResultPanel* panel = nullptr;
    engine::GameObject* canvas = nullptr;
};

// Runs one panel per row and compares its log with the entries that must and must not appear. Rows
// differ in points, the technical flag, the double bonus, rank and booster.
TEST_F(ResultTable, VerdictsCountTheirGains) {
    // One row of the table. The result field matters where technical is true; in the other rows
    // the points decide, so 20 to 20 is a draw although result says TECHNICAL_WIN.
    struct Case {
        const char* name;
        std::array<int, 2> points;
        bool technical;
        R result;
        bool x2;
        int rank, level;
        bool boosterLost;
        const char* verdict;
        std::vector<std::string> shown, absent;
    };
    ResultNumbers base;
    base.winExp = 12, base.loseExp = 4, base.drawExp = 6, base.coinsNormal = 10, base.coinsPremium = 20;
    base.unlockLevel = 3;
    // With these base numbers a draw pays 6 trophies and half the coins, 10 / 2 = 5, and x2
    // doubles both to 12 and 10. A loss stays at -4 even with x2. Bones are no fixed share of the
    // trophies: a plain win gives 3 and a technical win 1, both with winExp 12. Rank 2 is under
    // the unlock level 3, so that row must not open the bones counter.
    const Case cases[] = {
        {"win", {50, 10}, false, R::TECHNICAL_WIN, false, 4, 4, false, "<WIN>",
         {"Trophies +12", "BonesCounter +3", "Coins +10", "button"}, {"booster-lost King Dog"}},
        {"win below unlock", {50, 10}, false, R::TECHNICAL_WIN, false, 2, 2, false, "<WIN>",
         {"Trophies +12", "Coins +10"}, {"show BonesCounter"}},
        {"win x2", {50, 10}, false, R::TECHNICAL_WIN, true, 4, 4, false, "<WIN>",
         {"Trophies +24", "BonesCounter +6", "Coins +20"}, {}},
        {"draw", {20, 20}, false, R::TECHNICAL_WIN, false, 4, 4, false, "<DRAW>",
         {"Trophies +6", "BonesCounter +1", "Coins +5"}, {}},
        {"draw x2", {20, 20}, false, R::TECHNICAL_WIN, true, 4, 4, false, "<DRAW>",
         {"Trophies +12", "BonesCounter +2", "Coins +10"}, {}},
        {"loss", {10, 50}, false, R::TECHNICAL_WIN, true, 6, 6, true, "<LOSE>",
         {"Trophies -4", "booster-lost King Dog"}, {"show Coins", "show BonesCounter"}},
        {"loss below booster level", {10, 50}, false, R::TECHNICAL_WIN, false, 4, 4, false, "<LOSE>",
         {"Trophies -4"}, {"booster-lost King Dog"}},
        {"technical win", {0, 90}, true, R::TECHNICAL_WIN, false, 4, 4, false, "<TECHNICAL_WIN>",
         {"BonesCounter +1"}, {}},
        {"technical loss", {90, 0}, true, R::TECHNICAL_LOSS, false, 4, 4, false, "<TECHNICAL_LOSS>",
         {"Trophies -4"}, {"show Coins"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest has already run SetUp for the first row, so each pass takes the old fixture down
        // and sets up a new one. The last pass is left for gtest to take down.
        TearDown();
        SetUp();
        // TearDown has destroyed the old canvas but left the pointer. If the pointer stayed and
        // the test ended before MakePanel, the next TearDown would destroy the object twice.
        canvas = nullptr;
        MakePanel();
        GameResultData data;
        data.points = std::make_shared<std::array<int, 2>>(c.points);
        data.isTechnicalResult = c.technical;
        data.result = c.result;
        data.hasDoubleExp = c.x2;
        data.playerLevel = c.level;
        data.boosterID = "King Dog";
        ResultNumbers n = base;
        n.rank = c.rank;
        n.boosterLost = c.boosterLost;
        int finished = 0;
        panel->onFinished = [&] { ++finished; };
        panel->Show(data, n, {"me", "cpu"});
        EXPECT_EQ(panel->verdictKey, c.verdict);
        for (int i = 0; i < 1500 && !Has("button"); ++i) eng->RunFrame();
        // Two more seconds after the button give a late entry time to appear, so the check of
        // absent entries isn't passed merely by stopping early.
        for (int i = 0; i < 120; ++i) eng->RunFrame();
        ASSERT_TRUE(Has("button"));
        for (const auto& s : c.shown) EXPECT_TRUE(Has(s)) << s;
        for (const auto& s : c.absent) EXPECT_FALSE(Has(s)) << s;
        // A double press on close must report the end once.
        panel->OnClose();
        panel->OnClose();
        EXPECT_EQ(finished, 1);
    }
}

// A match that ended with no result (its record could not be followed) counts nothing up:
// the verdict, then the way on.
TEST_F(ResultTable, ANoResultShowsItsVerdictAndCountsNothing) {
    MakePanel();
    GameResultData data;
    data.points = std::make_shared<std::array<int, 2>>(std::array<int, 2>{40, 10});
    // Everything here would otherwise show a technical loss with a lost booster. The noResult flag
    // has to win over the technical result.
    data.isTechnicalResult = true;
    data.result = R::TECHNICAL_LOSS;
    data.noResult = true;
    data.playerLevel = 6;
    data.boosterID = "King Dog";
    ResultNumbers n;
    // Rank 6 is above the unlock level 1 and a booster is marked lost, so the counters checked
    // below are missing because of noResult and not for want of anything to show.
    n.winExp = 12, n.loseExp = 4, n.coinsNormal = 10, n.rank = 6, n.unlockLevel = 1;
    n.boosterLost = true;
    // Taken before Show, so a verdict sound played inside that call would be seen too.
    const std::size_t sounds = MatchServices::SoundLog().size();
    panel->Show(data, n, {"me", "them"});
    EXPECT_EQ(panel->verdictKey, "<NO_RESULT>");
    for (int i = 0; i < 1500 && !Has("button"); ++i) eng->RunFrame();
    ASSERT_TRUE(Has("button"));
    for (const char* counter : {"show Trophies", "show Coins", "show BonesCounter", "booster-lost King Dog"})
        EXPECT_FALSE(Has(counter)) << counter;
    for (std::size_t i = sounds; i < MatchServices::SoundLog().size(); ++i) {
        EXPECT_NE(MatchServices::SoundLog()[i].alias, "youWin");
        EXPECT_NE(MatchServices::SoundLog()[i].alias, "lose");
    }
}

// Follows the counting itself, its sounds and its timing, then the close through the interstitial.
TEST_F(ResultTable, BonesCountOnePerTenthTrophiesOnePerFrame) {
    MakePanel();
    GameResultData data;
    data.points = std::make_shared<std::array<int, 2>>(std::array<int, 2>{60, 0});
    data.playerLevel = 4;
    ResultNumbers n;
    n.winExp = 30, n.coinsNormal = 1, n.rank = 4, n.unlockLevel = 1;
    std::function<void()> adDone;
    // Keeps the continuation instead of calling it, which holds the ad open for as long as the
    // test likes.
    ResultServices::launchAfterGameInterstitial = [&](std::function<void()> done) { adDone = std::move(done); };
    int finished = 0;
    panel->onFinished = [&] { ++finished; };
    panel->Show(data, n, {"me", "cpu"});
    const std::size_t sounds = MatchServices::SoundLog().size();
    for (int i = 0; i < 1500 && !Has("button"); ++i) eng->RunFrame();
    int increments = 0;
    for (std::size_t i = sounds; i < MatchServices::SoundLog().size(); ++i)
        increments += MatchServices::SoundLog()[i].alias == "incrementPoint";
    // One sound for each unit counted: 30 trophies, 3 bones and 1 coin make 34.
    EXPECT_EQ(increments, 30 + 3 + 1);
    // 3 bones at 0.1 s each after the counter's 0.5 s start.
    EXPECT_GE(Time("BonesCounter +3") - Time("show BonesCounter"), 0.5 + 0.3 - 1.0 / 60);
    // The close waits for the ad; its continuation runs once.
    panel->OnClose();
    EXPECT_EQ(finished, 0);
    // Closing has handed over a continuation; until it is called, onFinished must stay silent.
    ASSERT_TRUE(adDone);
    adDone();
    EXPECT_EQ(finished, 1);
}

// In a single-player level the points don't pick the verdict. Bones follow the moves left over: 6
// of 10 left gives 3 bones, 1 of 10 gives 1.
TEST_F(ResultTable, ALevelIsWonExactlyWhenItsSessionSaysSo) {
    struct Case {
        bool won;
        int left, max;
        const char* verdict;
        std::vector<std::string> shown;
    };
    // Points favour the player in both: only the session decides.
    for (const Case& c : {Case{false, -1, 10, "<LOSE>", {"Trophies -4"}},
                          Case{true, 6, 10, "<WIN>", {"Trophies +12", "BonesCounter +3", "Coins +10"}},
                          Case{true, 1, 10, "<WIN>", {"BonesCounter +1"}}}) {
        SCOPED_TRACE(c.verdict + std::to_string(c.left));
        TearDown();
        SetUp();
        canvas = nullptr;
        MakePanel();
        GameResultData data;
        data.points = std::make_shared<std::array<int, 2>>(std::array<int, 2>{80, 0});
        data.playerLevel = 4;
        data.leftMoves = c.left;
        data.maxMoves = c.max;
        ResultNumbers n;
        n.winExp = 12, n.loseExp = 4, n.coinsNormal = 10, n.rank = 4, n.unlockLevel = 1;
        // Switches the panel to the single-player rules. The verdict then comes from playerWon,
        // and the second player's half is hidden.
        n.single = true;
        n.playerWon = c.won;
        panel->Show(data, n, {"me", ""});
        EXPECT_EQ(panel->verdictKey, c.verdict);
        EXPECT_FALSE(panel->p2Parent->ActiveSelf());
        for (int i = 0; i < 1500 && !Has("button"); ++i) eng->RunFrame();
        for (const auto& s : c.shown) EXPECT_TRUE(Has(s)) << s;
    }
}

// Checks that the counter ends at the booked experience as it stands. The sign follows the booked
// amount and not the verdict: a loss booked at 100 reads "+100", and 0 has no sign.
TEST_F(ResultTable, ThePanelShowsWhatTheMatchBooked) {
    struct Case {
        const char* name;
        std::array<int, 2> points;
        int booked;
        bool x2, lost;
        const char* trophies;  // the counter's text at the end
        bool boosterShown;
    };
    // A newcomer's loss books nothing (the experience stays at 0 and the booster's rank is
    // not reached), whatever the tables would take at a higher rank.
    for (const Case& c : {Case{"newcomer's loss", {0, 90}, 0, false, false, "0", false},
                          Case{"loss with the booster", {10, 90}, -20, false, true, "-20", true},
                          Case{"loss raised to the next rank", {10, 90}, 100, false, false, "+100", false},
                          Case{"win", {90, 10}, 30, false, false, "+30", false},
                          Case{"win x2, odd", {90, 10}, 25, true, false, "+25", false}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        canvas = nullptr;
        // The panel needs no match, but DefaultResultNumbers below takes the controller, so a real
        // game is built first.
        BuildMatch(MakeGame("booked", "me", "cpu", "me", true));
        MakePanel();
        GameResultData data;
        data.points = std::make_shared<std::array<int, 2>>(c.points);
        data.playerLevel = 1;
        data.boosterID = "King Dog";
        data.hasDoubleExp = c.x2;
        data.bookedExp = c.booked;
        data.boosterLost = c.lost;
        // The numbers are derived from the match and its data here, not filled in by hand. For the
        // x2 row, 25 must come out as "+25" and not be doubled again.
        ResultNumbers n = DefaultResultNumbers(*gc, data);
        panel->Show(data, n, {"me", "cpu"});
        for (int i = 0; i < 1500 && !Has("button"); ++i) eng->RunFrame();
        for (int i = 0; i < 120; ++i) eng->RunFrame();
        ASSERT_TRUE(Has("button"));
        EXPECT_EQ(panel->trophies.amount->text(), c.trophies);
        EXPECT_EQ(panel->booster->ActiveSelf(), c.boosterShown);
        EXPECT_EQ(Has("booster-lost King Dog"), c.boosterShown);
    }
}

}  // namespace

#include "matchscreen/tests/Snapshot.h"

namespace {

// Compares rendered pixels: the board before and after darkening, then the finished result panel.
// The bounds are loose, so small changes in the artwork don't break them.
TEST_F(EndScreen, TheDarkBoardAndTheResultPanelOnScreen) {
    MatchServices::translator = [](const std::string& key) {
        static const std::map<std::string, std::string> texts{{"<TECHNICAL_LOSS>", "Surrendered"},
                                                              {"<CONTINUE>", "Continue"},
                                                              {"<BOOSTER_LOST>", "Booster lost"}};
        // A key without a text is shown as it is, so a missing translation is visible in the saved
        // picture.
        auto it = texts.find(key);
        return it == texts.end() ? key : it->second;
    };
    Start("me");
    Snapshot shot;
    engine::GameObject* board = ui->boardData.boardParent;
    shot.Render();
    // The undarkened colour is the yardstick for both the dimmed board and the shade beside the
    // panel.
    const auto lit = shot.At(board);
    // The returned flag keeps the board dark for as long as its value is true; setting it to false
    // below starts the way back to alpha 0.
    auto dark = ui->BlackTablero();
    ASSERT_TRUE(RunUntil([&] { return ui->BoardBlackAlpha() >= 0.75f; }, 30));
    shot.Render();
    shot.Save("board_dark.png");
    const auto dim = shot.At(board);
    // Black at alpha 0.75 leaves a quarter of the light, and 8 is allowed for rounding and
    // blending: a channel at 200 may be at most 200 / 4 + 8 = 58.
    for (int c = 0; c < 3; ++c) EXPECT_LE(dim[c], lit[c] / 4 + 8) << c;
    dark->value = false;
    ASSERT_TRUE(RunUntil([&] { return ui->BoardBlackAlpha() == 0.f; }, 30));

    gc->AndroidBackButtonPressed(false);
    ui->SurrenderYes();
    ASSERT_TRUE(RunUntil([&] { return ui->resultPanel->closeButton->ActiveSelf(); }, 2000));
    // The condition is never met, so this just lets the limit run out and gives the panel time to
    // settle before the picture.
    RunUntil([] { return false; }, 30);
    shot.Render();
    shot.Save("result_panel.png");
    // The verdict in gold on the light panel, the green close button, the shade beside the box.
    const auto close = shot.At(ui->resultPanel->closeButton, -138, 0);
    // Green must clearly exceed red on the button, whatever the exact shade.
    EXPECT_GT(close[1], close[0] + 30);
    const auto panel = shot.At(ui->resultPanel->closeButton, 0, 120);
    // A sum over 450 means an average above 150 per channel, which is light enough to tell the
    // panel from the shade.
    EXPECT_GT(panel[0] + panel[1] + panel[2], 450);
    const auto shade = shot.At(20, 960);
    EXPECT_LT(shade[0] + shade[1] + shade[2], lit[0] + lit[1] + lit[2]);
}

}  // namespace
