/*
 * Drives GameController_Template through the end of a level against an in-memory ILevelNavigation
 * that turns calls into strings. Two stages are checked: LevelFinished settles the session and
 * chooses a continuation, and Post_LevelFinished carries that continuation out. The fixture
 * installs the fake in LevelNavigation::Current() before each test and clears it afterwards, so a
 * Controller has to be created inside a test body. Settings and session are prepared before the
 * level ends, because they decide both the calls and the continuation's name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/profile/LevelNavigation.h"
#include "player/profile/LevelSession.h"
#include "player/profile/Profile.h"
#include "match3/duel/GameController_Template.h"

namespace {

// Records every navigation call; the session is a plain in-memory one.
struct FakeNavigation : ILevelNavigation {
    LevelSession session{false};
    Profile profile{1};
    GameBehaviour gb;
    std::vector<std::string> calls;
    // With these numbers, level 7 (relative 2 on tile 1) has room after it, so the next level is
    // 8, relative 3, still on tile 1.
    int levels = 20, maxTile = 3, onTile = 5;
    std::vector<std::function<void(bool)>> back;

    LevelSession* Session() override { return &session; }
    std::shared_ptr<LevelSession> SharedSession() override {
        // The aliasing constructor shares an empty owner, so this pointer never deletes the member
        // it points at. It is valid only as long as the fake itself.
        return std::shared_ptr<LevelSession>(std::shared_ptr<void>(), &session);
    }
    Profile* LiveProfile() override { return &profile; }
    const GameBehaviour& Settings() const override { return gb; }
    void FinishSession(bool d) override { calls.push_back(std::string("FinishSession(") + (d ? "true" : "false") + ")"); }
    void SessionDiscard(bool s) override {
        calls.push_back(std::string("SessionDiscard(") + (s ? "true" : "false") + ")");
        // Only a false argument swaps in a blank session. After SessionDiscard(true) the old one
        // stays, so a test can still read its FinishedSession flag.
        if (!s) session = LevelSession(false);
    }
    void GoToGame(int id) override { calls.push_back("GoToGame(" + std::to_string(id) + ")"); }
    // The unnamed bool is not recorded, so no expectation below covers its value.
    void GoToGame_Internal(int id, bool, int rel, int tile, bool fin) override {
        calls.push_back("GoToGame_Internal(" + std::to_string(id) + "," + std::to_string(rel) + "," +
                        std::to_string(tile) + "," + (fin ? "true" : "false") + ")");
    }
    void BackToMenu(bool) override { calls.push_back("BackToMenu"); }
    void BackToLevelsMenu(bool) override { calls.push_back("BackToLevelsMenu"); }
    int NumberOfLevels() override { return levels; }
    int MaxTile() override { return maxTile; }
    int LevelsAtTile(int) override { return onTile; }
    // The token is the position plus one: the first listener gets 1 and sits in back[0].
    int AddBackKeyListener(std::function<void(bool)> fn) override {
        back.push_back(std::move(fn));
        return static_cast<int>(back.size());
    }
    // The slot is emptied rather than erased, which keeps the tokens of later listeners pointing
    // at the right entry.
    void RemoveBackKeyListener(int t) override { back[static_cast<std::size_t>(t - 1)] = nullptr; }
};

struct Controller : GameController_Template {
    std::vector<bool> backs;
    void AndroidBackButtonPressed(bool p) override { backs.push_back(p); }
};

class LevelEnd : public ::testing::Test {
  protected:
    void SetUp() override { LevelNavigation::Current() = &nav; }
    void TearDown() override { LevelNavigation::Current() = nullptr; }
    // A started session of level 7 (relative 2 on tile 1) with the given result.
    void Started(bool won, bool lastOnTile = false) {
        // NewSession is raised for StartSession and lowered afterwards, so the controller meets a
        // session that is already being played.
        nav.session.NewSession = true;
        nav.session.StartSession(LevelParameters(7, "Game", 0), 2, 1, lastOnTile);
        nav.session.NewSession = false;
        // The first score belongs to the player: 9 against 2 is a win, 1 against 6 a loss.
        nav.session.points = won ? std::array<int, 2>{9, 2} : std::array<int, 2>{1, 6};
    }
    FakeNavigation nav;
};

TEST_F(LevelEnd, ContinuationsFollowTheWinAndLoseSettings) {
    // The int settings are cast to their enums in the loop. The two call lists keep apart what
    // happens as the level ends and what waits for Post_LevelFinished.
    struct Case {
        const char* name;
        bool won;
        bool menuLevels;
        int winMenu;  // WinGameBehaviourMenuLevels
        int win;      // WinGameBehaviour
        int lose;     // LoseGameBehaviour
        int merge;    // MergeWhenLoseBehaviour
        bool lastOnTile;
        std::vector<std::string> atEnd;   // calls made by LevelFinished
        std::string continuation;
        std::vector<std::string> atPost;  // calls made by Post_LevelFinished
    };
    const std::vector<Case> cases = {
        {"won, map, until tile done", true, true, 0, 0, 0, 0, false, {"FinishSession(false)"},
         "PlayerWon_LevelsMenu_GoToNextLevel", {"GoToGame_Internal(8,3,1,false)"}},
        {"won, map, last on tile", true, true, 0, 0, 0, 0, true, {"FinishSession(false)"},
         "PlayerWon_LevelsMenu_BackToMenu", {"BackToLevelsMenu"}},
        {"won, map, next level", true, true, 1, 0, 0, 0, false, {"FinishSession(false)"},
         "PlayerWon_LevelsMenu_GoToNextLevel", {"GoToGame_Internal(8,3,1,false)"}},
        {"won, map, back", true, true, 2, 0, 0, 0, false, {"FinishSession(false)"},
         "PlayerWon_LevelsMenu_BackToMenu", {"BackToLevelsMenu"}},
        {"won, no map, next", true, false, 0, 0, 0, 0, false, {"FinishSession(false)"},
         "PlayerWon_NoLevelsMenu_GoToNextLevel", {"GoToGame(-1)"}},
        {"won, no map, back", true, false, 0, 1, 0, 0, false, {"FinishSession(false)"},
         "PlayerWon_NoLevelsMenu_BackToMenu", {"BackToMenu"}},
        {"lost, discard, map, back", false, true, 0, 0, 0, 0, false, {"SessionDiscard(true)"},
         "PlayerLost_LevelsMenu_BackToMenu", {"BackToLevelsMenu"}},
        {"lost, merge, no map, back", false, false, 0, 0, 0, 1, false, {"FinishSession(false)"},
         "PlayerLost_NoLevelsMenu_BackToMenu", {"BackToMenu"}},
        {"lost, restart, no map", false, false, 0, 0, 1, 0, false, {"SessionDiscard(true)"},
         "PlayerLost_NoLevelsMenu_RestartLevel", {"GoToGame_Internal(7,0,0,false)"}},
        {"lost, restart, map", false, true, 0, 0, 1, 0, false, {"SessionDiscard(true)"},
         "PlayerLost_LevelsMenu_RestartLevel", {"GoToGame_Internal(7,2,1,false)"}},
        {"lost, next level uses the no-map form", false, true, 0, 0, 2, 0, false,
         {"SessionDiscard(true)"}, "PlayerLost_NoLevelsMenu_GoToNextLevel",
         {"GoToGame_Internal(-1,0,0,false)"}},
    };
    for (const Case& c : cases) {
        nav.calls.clear();
        // Settings start from their defaults in each row, so a value from the row before cannot
        // leak into this one.
        nav.gb = GameBehaviour{};
        nav.gb.UseMenuLevels = c.menuLevels;
        nav.gb.WinGameBehaviourMenuLevels = static_cast<WinGameBehaviourMenuLevelsEnum>(c.winMenu);
        nav.gb.WinGameBehaviour = static_cast<WinGameBehaviourEnum>(c.win);
        nav.gb.LoseGameBehaviour = static_cast<LoseGameBehaviourEnum>(c.lose);
        nav.gb.MergeWhenLoseBehaviour = static_cast<MergeWhenLoseGameBehaviourEnum>(c.merge);
        Started(c.won, c.lastOnTile);
        // Each row needs its own controller, since one that has already ended a level refuses a
        // second end.
        Controller gc;
        gc.LevelFinished();
        EXPECT_TRUE(gc.isLevelFinished) << c.name;
        EXPECT_TRUE(nav.session.FinishedSession) << c.name;
        // LastIDLevel is static and therefore outlives the controller; 7 is the id that Started
        // gave the session.
        EXPECT_EQ(GameController_Template::LastIDLevel, 7) << c.name;
        EXPECT_EQ(nav.calls, c.atEnd) << c.name;
        EXPECT_EQ(gc.AfterLevelName(), c.continuation) << c.name;
        // Clearing here makes the next comparison see only the calls of Post_LevelFinished.
        nav.calls.clear();
        gc.Post_LevelFinished();
        EXPECT_EQ(nav.calls, c.atPost) << c.name;
        // Twice runs twice.
        nav.calls.clear();
        gc.Post_LevelFinished();
        EXPECT_EQ(nav.calls, c.atPost) << c.name;
    }
}

TEST_F(LevelEnd, LastLevelOfTheLastTileGoesBackToTheMap) {
    nav.gb.WinGameBehaviourMenuLevels = WinGameBehaviourMenuLevelsEnum::ContinueToNextLevel;
    // With one tile in total and the level being the last on it, no next level is left. Even
    // ContinueToNextLevel then has to lead back to the map.
    nav.maxTile = 1;
    Started(true, true);
    Controller gc;
    gc.LevelFinished();
    nav.calls.clear();
    gc.Post_LevelFinished();
    EXPECT_EQ(nav.calls, std::vector<std::string>{"BackToLevelsMenu"});
}

TEST_F(LevelEnd, AutoLevelFinishedRunsAtOnceAndRefusesASecondEnd) {
    nav.gb.UseMenuLevels = false;
    nav.gb.WinGameBehaviour = WinGameBehaviourEnum::BackToMenuAfterLevel;
    nav.gb.AutoLevelFinished = true;
    Started(true);
    Controller gc;
    gc.LevelFinished();
    // One call of LevelFinished yields the calls of both stages, in this order: the session is
    // settled before the menu opens.
    EXPECT_EQ(nav.calls, (std::vector<std::string>{"FinishSession(false)", "BackToMenu"}));
    nav.calls.clear();
    // The level has already ended, so this call must neither settle the session nor navigate
    // again.
    gc.LevelFinished();
    EXPECT_TRUE(nav.calls.empty());
}

TEST_F(LevelEnd, PostBeforeTheEndAndANewSession) {
    Controller gc;  // creation clears NewSession of the current session
    EXPECT_FALSE(nav.session.NewSession);
    // No level has ended, so there is no continuation to run and nothing is called.
    gc.Post_LevelFinished();
    EXPECT_TRUE(nav.calls.empty());
    // A session made during the scene by someone else: discarded, the result still decides.
    nav.gb.UseMenuLevels = false;
    nav.gb.WinGameBehaviour = WinGameBehaviourEnum::BackToMenuAfterLevel;
    // The controller was created with the earlier contents of this session, so it now meets one it
    // did not begin with.
    nav.session = LevelSession(false);
    // Equal scores count as a loss, as the PlayerLost continuation below shows.
    nav.session.points = {0, 0};
    gc.LevelFinished();
    EXPECT_EQ(nav.calls, std::vector<std::string>{"SessionDiscard(false)"});
    EXPECT_EQ(gc.AfterLevelName(), "PlayerLost_NoLevelsMenu_BackToMenu");
    EXPECT_EQ(gc.temporal_myLevelID, 0);
}

TEST_F(LevelEnd, TheBackKeyReachesTheControllerWhileEnabled) {
    Controller gc;
    // Creating the controller registers exactly one back key listener, whose token is 1.
    ASSERT_EQ(nav.back.size(), 1u);
    nav.back[0](true);
    gc.Disable();
    // Disabling removes the listener, which the fake shows as an empty function in its slot.
    EXPECT_EQ(nav.back[0], nullptr);
    EXPECT_EQ(gc.backs, std::vector<bool>{true});
}

}  // namespace
