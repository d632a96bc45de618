/*
 * Checks how the map manager turns the level table, the played history and the flow's settings
 * into tile and level states, and then how it fires its start events, handles clicks and reacts to
 * the back key. A test fills the table and the history through the fixture first and calls
 * Manager() afterwards, because the states are already there when that call returns. The start
 * events come later, with the first frame, so listeners can still be added after Manager(). Level
 * ids run on across the tiles: with Table({2, 2, 2}), tile 2 holds levels 3 and 4.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Scene.h"
#include "menus/levelsmap/LevelPopUp.h"
#include "menus/levelsmap/tests/MapFixture.h"

namespace {

using T = TileStateEnum;
using L = LevelStateEnum;

class MapStatesTest : public MapFixture {};

TEST_F(MapStatesTest, TheNextTileOpensWithAllLevelsBeatenOrWithEnoughOfThem) {
    struct Case {
        UnlockTileModeEnum mode;
        int xStars;
        T second;
    };
    // Two of tile 1's three levels are won in every case. AllStars asks for all three, so tile 2
    // stays locked; XStars with 2 is met by the two wins, and with 3 it is not.
    for (const Case& c : {Case{UnlockTileModeEnum::AllStars, 0, T::Locked}, Case{UnlockTileModeEnum::XStars, 2, T::Unlocked},
                          Case{UnlockTileModeEnum::XStars, 3, T::Locked}}) {
        Table({3, 2, 2});
        // The profile is shared by the cases, so without the clear a case would start with the
        // wins of the one before it.
        flow->Profile->LevelHistory().clear();
        flow->Behaviour.UnlockTileMode = c.mode;
        flow->Behaviour.xStars = c.xStars;
        Played(1, 1.0f);
        Played(2, 1.0f);  // 2 of the 3 levels of tile 1
        LevelsMenuManager* m = Manager();
        EXPECT_EQ(TileAt(m, 1), T::Unlocked);
        EXPECT_EQ(TileAt(m, 2), c.second) << "mode " << static_cast<int>(c.mode) << " xStars " << c.xStars;
        EXPECT_EQ(TileAt(m, 3), T::Locked);  // a locked tile with levels locks the rest
        EXPECT_EQ(m->LastTileUnlocked(), c.second == T::Unlocked ? 2 : 1);
        // The manager is destroyed and a frame is run before the next case, so that each case is
        // judged on a manager built from its own settings.
        engine::Destroy(m->gameObject());
        Frames(1);
    }
}

TEST_F(MapStatesTest, AFullyBeatenTileIsBeatedAndOpensTheNextInBothModes) {
    Table({2, 2, 2});
    Played(1, 1.0f);
    Played(2, 1.0f);
    // Level 3 is the first of tile 2 (ids 3 and 4), which leaves that tile half beaten: it reads
    // Unlocked, level 4 opens after the win on 3, and tile 3 stays locked.
    Played(3, 1.0f);
    LevelsMenuManager* m = Manager();
    EXPECT_EQ(TileAt(m, 1), T::Beated);
    EXPECT_EQ(TileAt(m, 2), T::Unlocked);
    EXPECT_EQ(LevelAt(m, 2, 3), L::Beated);
    EXPECT_EQ(LevelAt(m, 2, 4), L::Unlocked);
    EXPECT_EQ(TileAt(m, 3), T::Locked);
    EXPECT_EQ(LevelAt(m, 3, 5), L::Locked);
    EXPECT_EQ(m->LastTileUnlocked(), 2);
}

TEST_F(MapStatesTest, EachLevelModeOpensItsOwnLevels) {
    // Tile 1 holds four levels; only the second is beaten.
    struct Case {
        UnlockLevelModeEnum mode;
        std::vector<L> levels;
    };
    // Level 1 is open without a win in every mode, and level 2 reads Beated although level 1 is
    // not beaten. After that win the two NextLevel modes open only level 3, AllLevels opens 3 and
    // 4, and AfterFirst opens neither. NextLevelForced gives the same states as NextLevel; the two
    // differ in what may be clicked, not here.
    for (const Case& c : {Case{UnlockLevelModeEnum::NextLevel, {L::Unlocked, L::Beated, L::Unlocked, L::Locked}},
                          Case{UnlockLevelModeEnum::NextLevelForced, {L::Unlocked, L::Beated, L::Unlocked, L::Locked}},
                          Case{UnlockLevelModeEnum::AllLevels, {L::Unlocked, L::Beated, L::Unlocked, L::Unlocked}},
                          Case{UnlockLevelModeEnum::AfterFirst, {L::Unlocked, L::Beated, L::Locked, L::Locked}}}) {
        Table({4});
        flow->Profile->LevelHistory().clear();
        flow->Behaviour.UnlockLevelMode = c.mode;
        Played(2, 1.0f);
        LevelsMenuManager* m = Manager();
        std::vector<L> got;
        for (int id = 1; id <= 4; ++id) got.push_back(LevelAt(m, 1, id));
        EXPECT_EQ(got, c.levels) << "mode " << static_cast<int>(c.mode);
        engine::Destroy(m->gameObject());
        Frames(1);
    }
}

TEST_F(MapStatesTest, TheBestScoreCountsAndAnAbortedWinDoesNot) {
    Table({3});
    // Of 0.3, 0.9 and 0.4 the highest is kept, neither the first nor the latest, so a poor replay
    // cannot undo a win.
    Played(1, 0.3f);
    Played(1, 0.9f);
    Played(1, 0.4f);
    // The aborted 1.0 is left out altogether, score included: level 2 ends with 0.2 from the next
    // session, and so level 3 stays locked.
    Played(2, 1.0f, /*aborted=*/true);
    Played(2, 0.2f);
    LevelsMenuManager* m = Manager();
    const LevelState* first = m->TileState_Dictionary.Find(1)->LevelsState_Dictionary.Find(1);
    EXPECT_EQ(first->State, L::Beated);
    EXPECT_FLOAT_EQ(first->Beated, 0.9f);
    const LevelState* second = m->TileState_Dictionary.Find(1)->LevelsState_Dictionary.Find(2);
    EXPECT_EQ(second->State, L::Unlocked);  // not beaten; opens after the first by the mode
    EXPECT_FLOAT_EQ(second->Beated, 0.2f);
    EXPECT_EQ(LevelAt(m, 1, 3), L::Locked);
}

TEST_F(MapStatesTest, WithoutAGameFlowTheThresholdIsOneHalf) {
    Table({2});
    flow->Behaviour.LevelWonThreshold = 0.95f;
    LevelsMenuManager* m = Manager();
    EXPECT_FLOAT_EQ(m->threshold(), 0.95f);
    // The same manager is asked again after the flow is gone. It must look the threshold up on
    // each call; a value kept from its creation would still read 0.95.
    engine::Destroy(flow->gameObject());
    Frames(1);
    GameFlow_Template::ResetStaticState();
    EXPECT_FLOAT_EQ(m->threshold(), 0.5f);
}

TEST_F(MapStatesTest, ALockedTileKeepsItsLevelsLockedWhateverTheHistory) {
    Table({2, 2});
    // Levels 3 and 4 are the whole of tile 2, won while tile 1 has no win at all.
    Played(3, 1.0f);
    Played(4, 1.0f);
    LevelsMenuManager* m = Manager();
    EXPECT_EQ(TileAt(m, 2), T::Locked);
    EXPECT_EQ(LevelAt(m, 2, 3), L::Locked);
    // The score behind a locked tile stays 0 as well, so Beated cannot be read there as the
    // player's best result.
    EXPECT_FLOAT_EQ(m->TileState_Dictionary.Find(2)->LevelsState_Dictionary.Find(3)->Beated, 0.0f);
}

TEST_F(MapStatesTest, ATileWithoutLevelsCountsAsBeatenAndOpensTheNext) {
    Table({2, 0, 2, 2});  // no row names tile 2
    LevelsMenuManager* m = Manager();
    EXPECT_EQ(TileAt(m, 2), T::Beated);  // locked by tile 1, yet beaten: it has nothing to play
    // Tile 3 looks only at the tile before it, which counts as beaten, so it opens although tile 1
    // has no win. Tile 3 has unbeaten levels of its own, which locks tile 4.
    EXPECT_EQ(TileAt(m, 3), T::Unlocked);
    EXPECT_EQ(TileAt(m, 4), T::Locked);
    EXPECT_EQ(m->LastTileUnlocked(), 3);
}

TEST_F(MapStatesTest, TheDebugSwitchOpensEveryTileAndLevel) {
    Table({2, 2, 2});
    flow->Behaviour.UseMenuLevels_Debug = true;
    // These wins would make tile 1 Beated. The loop expects Unlocked for it too: the switch
    // replaces the verdict of the history instead of only opening what is locked.
    Played(1, 1.0f);
    Played(2, 1.0f);
    LevelsMenuManager* m = Manager();
    for (int t = 1; t <= 3; ++t) {
        EXPECT_EQ(TileAt(m, t), T::Unlocked) << t;
        for (const auto& [id, level] : m->TileState_Dictionary.Find(t)->LevelsState_Dictionary)
            EXPECT_EQ(level.State, L::Unlocked) << "level " << id;
    }
}

TEST_F(MapStatesTest, TheQuestLocksEveryTileAfterItsPlace) {
    Table({1, 1, 1, 1, 1, 1});
    flow->Behaviour.UseMapQuests = true;
    LevelsMapSettings::Override(LevelsMapSettings{.UseQuestLock = true});
    // Every one-level tile is won, so nothing but the quest can lock one.
    for (int id = 1; id <= 6; ++id) Played(id, 1.0f);
    // The first argument places the quest at tile 4. That tile is still judged by its history; 5
    // and 6 are closed.
    LevelsQuest(4, 3);
    LevelsMenuManager* m = Manager();
    EXPECT_EQ(TileAt(m, 4), T::Beated);
    EXPECT_EQ(TileAt(m, 5), T::Locked);  // its beaten level is not consulted behind the quest
    EXPECT_EQ(LevelAt(m, 5, 5), L::Locked);
    EXPECT_EQ(LevelAt(m, 6, 6), L::Locked);
    EXPECT_EQ(m->LastTileUnlocked(), 4);

    // The flow's UseMapQuests alone, or the map's lock alone, closes nothing.
    for (auto [gb, lock] : {std::pair{true, false}, std::pair{false, true}}) {
        engine::Destroy(m->gameObject());
        Frames(1);
        // Both settings are changed before the next Manager() call, since the states are worked
        // out while the manager is made.
        flow->Behaviour.UseMapQuests = gb;
        LevelsMapSettings::Override(LevelsMapSettings{.UseQuestLock = lock});
        m = Manager();
        EXPECT_EQ(LevelAt(m, 6, 6), L::Beated) << gb << lock;
        EXPECT_EQ(m->LastTileUnlocked(), 6);
    }
}

TEST_F(MapStatesTest, TheQuestLockWithoutACurrentQuestClosesNothing) {
    Table({1, 1, 1});
    flow->Behaviour.UseMapQuests = true;
    LevelsMapSettings::Override(LevelsMapSettings{.UseQuestLock = true});
    Played(1, 1.0f);
    Played(2, 1.0f);
    // Both lock settings are on but no quest was made, so the wins on 1 and 2 open tile 3 as
    // usual.
    LevelsMenuManager* m = Manager();
    EXPECT_EQ(TileAt(m, 3), T::Unlocked);
    EXPECT_EQ(m->LastTileUnlocked(), 3);
}

TEST_F(MapStatesTest, WithoutALevelTableTheMapIsEmptyAndStillStarts) {
    LevelsMenuManager* m = Manager();
    int fired = 0;
    // An empty map must still send its event, once and with an empty set of states.
    m->OnStartLevelsMenu_2_TilesStart.Add([&](const TileStates& s) {
        EXPECT_TRUE(s.empty());
        ++fired;
    });
    Frames(1);
    EXPECT_TRUE(m->TileState_Dictionary.empty());
    EXPECT_EQ(fired, 1);
}

// ---- start events, clicks, back key -----------------------------------------------------------

TEST_F(MapStatesTest, TheFiveStartEventsFireInOrderBeforeTheFirstFrameWithTheirArguments) {
    Table({2});
    auto quest = LevelsQuest(1, 2);
    LevelsMenuManager* m = Manager();
    // Set after the manager exists but before the first frame: event 3 passes on the value found
    // when it fires.
    m->currentStars = 7;
    std::vector<std::string> order;
    // The listeners are added out of numeric order, so that the expected sequence cannot come from
    // the order of subscription.
    m->OnStartLevelsMenu_5_InitialPage.Add([&] { order.push_back("5"); });
    m->OnStartLevelsMenu_3_Quests.Add([&](std::shared_ptr<Quest> q, int stars) {
        EXPECT_EQ(q, quest);
        EXPECT_EQ(stars, 7);
        order.push_back("3");
    });
    m->OnStartLevelsMenu_1_Orientation.Add([&] { order.push_back("1"); });
    m->OnStartLevelsMenu_4_ScrollManagerShouldStartNow.Add([&] { order.push_back("4"); });
    m->OnStartLevelsMenu_2_TilesStart.Add([&](const TileStates& s) {
        EXPECT_EQ(s.Count(), 1u);
        order.push_back("2");
    });
    // The second frame would reveal an event that fires again, as its number would then appear
    // twice.
    Frames(2);
    EXPECT_EQ(order, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

TEST_F(MapStatesTest, ListenersAddedByAnEarlierEventRunInALaterOne) {
    // The camera switches pages on at event 1: the tiles created then subscribe to event 2.
    Table({1});
    LevelsMenuManager* m = Manager();
    bool reached = false;
    // The inner Add runs while event 1 is being fired. Event 2 must therefore take its listeners
    // when its own turn comes, not from a list gathered beforehand.
    m->OnStartLevelsMenu_1_Orientation.Add([&] {
        m->OnStartLevelsMenu_2_TilesStart.Add([&](const TileStates&) { reached = true; });
    });
    Frames(1);
    EXPECT_TRUE(reached);
}

TEST_F(MapStatesTest, LoadingTheMapTellsTheGameFlow) {
    Table({1});
    int loaded = 0;
    // Subscribed before Manager() and checked without running a frame: the flow is told while the
    // manager is being made.
    flow->OnMenuLevelsSceneLoaded.Add([&] { ++loaded; });
    Manager();
    EXPECT_EQ(loaded, 1);
}

TEST_F(MapStatesTest, LockedTilesAndForcedBeatenOnesGiveTheLockedClick) {
    Table({2, 2, 2});
    // With these wins tile 1 is beaten, tile 2 open and tile 3 locked in every case; only the mode
    // and the clicked tile change.
    Played(1, 1.0f);
    Played(2, 1.0f);
    struct Case {
        UnlockLevelModeEnum mode;
        int tile;
        bool locked;
    };
    for (const Case& c : {Case{UnlockLevelModeEnum::NextLevel, 1, false}, Case{UnlockLevelModeEnum::NextLevelForced, 1, true},
                          Case{UnlockLevelModeEnum::NextLevelForced, 2, false}, Case{UnlockLevelModeEnum::NextLevel, 3, true},
                          Case{UnlockLevelModeEnum::NextLevel, 9, true}}) {  // 9: beyond the table
        flow->Behaviour.UnlockLevelMode = c.mode;
        LevelsMenuManager* m = Manager();
        engine::GameObject* popupGo = engine::GameObject::Create("PopUp");
        auto* popup = popupGo->AddComponent<PopUpPanel_MenuLevel>();
        engine::GameObject* panel = engine::GameObject::Create("Main", popupGo);
        // The panel starts hidden, so a pop-up found active afterwards was opened by the click.
        panel->SetActive(false);
        popup->MainPopUpPanel = panel;
        m->TileClickedListener(c.tile, {});
        // A click is either counted as locked or opens the pop-up, not both. Tile 9 has no state
        // and is treated as locked.
        EXPECT_EQ(m->lockedClicks, c.locked ? 1 : 0) << "tile " << c.tile;
        EXPECT_EQ(popup->isActive(), !c.locked) << "tile " << c.tile;
        engine::Destroy(m->gameObject());
        engine::Destroy(popupGo);
        Frames(1);
    }
}

TEST_F(MapStatesTest, TheBackKeyGoesHomeOnlyWithoutAPopUp) {
    Table({1});
    engine::SceneManager::RegisterScene("Menu", [](engine::Scene&) { engine::GameObject::Create("Home"); });
    bool popUp = true;
    GameFlow_Template::IsAnyPopUpActive = [&] { return popUp; };
    LevelsMenuManager* m = Manager();
    (void)m;
    // The hook above answers true for both presses, so the event's argument is what tells them
    // apart: true stays on the map, false goes home.
    GameFlow_Template::OnAndroidBackButtonPress.Invoke(true);
    Frames(2);
    EXPECT_EQ(engine::GameObject::FindActive("Home"), nullptr);
    GameFlow_Template::OnAndroidBackButtonPress.Invoke(false);
    Frames(3);
    EXPECT_NE(engine::GameObject::FindActive("Home"), nullptr);
    // The static hook holds a reference to the local popUp, so it is cleared before that variable
    // goes out of scope.
    GameFlow_Template::IsAnyPopUpActive = nullptr;
}

}  // namespace
