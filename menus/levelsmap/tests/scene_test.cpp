#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Scene.h"
#include "menus/levelsmap/LevelPopUp.h"
#include "menus/levelsmap/LevelsMenuScene.h"
#include "menus/levelsmap/QuestGate.h"
#include "menus/levelsmap/TileButtons.h"
#include "menus/levelsmap/tests/MapFixture.h"

namespace {

class MapSceneTest : public MapFixture {
  protected:
    void SetUp() override {
        MapFixture::SetUp();
        engine::DontDestroyOnLoad(flow->gameObject());  // as the game's flow, it outlives the scenes
        RegisterLevelsMenuScene();
        Table({5, 5, 5, 5, 5, 5, 5, 5, 5, 5});
    }
    void Load() {
        ASSERT_TRUE(flow->ChangeScene(GameFlow_Template::levelsMenuSceneName, LoadingMode::Sync, nullptr));
        Frames(3);
    }
    static TileButtonSlate* Tile(int n) {
        LevelsMenuManager_Template* m = LevelsMenuManager_Template::i();
        return m ? m->RegisteredTile(n) : nullptr;
    }
    static std::string Look(int n) {
        TileButtonSlate* t = Tile(n);
        return t && t->TileImage->sprite ? t->TileImage->sprite->name : "";
    }
};

TEST_F(MapSceneTest, TheTenTilesStandOnThreePagesAndShowTheHistory) {
    for (int id = 1; id <= 5; ++id) Played(id, 1.0f);
    Played(6, 1.0f);
    Load();
    std::vector<std::string> looks;
    for (int n = 1; n <= 10; ++n) looks.push_back(Look(n));
    EXPECT_EQ(looks, (std::vector<std::string>{"Map_Tile_Beated", "Map_Tile_Open_1", "Map_Tile_Locked", "Map_Tile_Locked",
                                               "Map_Tile_Locked", "Map_Tile_Locked", "Map_Tile_Locked", "Map_Tile_Locked",
                                               "Map_Tile_Locked", "Map_Tile_Locked"}));
    // Each page holds its tiles, the first page highest (the camera keeps the current page and
    // its neighbours switched on: the third page is off while the first is current).
    std::vector<TileCanvas*> pages = engine::FindObjectsOfType<TileCanvas>(true);
    ASSERT_EQ(pages.size(), 3u);
    for (std::size_t k = 0; k < pages.size(); ++k) {
        EXPECT_TRUE(pages[k]->HasThisTile(static_cast<int>(4 * k + 1))) << k;
        if (k > 0) {
            EXPECT_LT(pages[k]->myRT->position().y, pages[k - 1]->myRT->position().y);
        }
    }
    EXPECT_FALSE(pages[2]->gameObject()->ActiveSelf());
    EXPECT_EQ(engine::FindObjectsOfType<MenuLevelQuestSlate>(true).size(), 2u);
    EXPECT_EQ(Tile(2)->ListOfLevels, (std::vector<int>{6, 7, 8, 9, 10}));
}

TEST_F(MapSceneTest, AWonLastLevelOfATileLeadsBackToTheMapWithTheTileBeaten) {
    for (int id = 1; id <= 4; ++id) Played(id, 1.0f);
    Load();
    EXPECT_EQ(Look(1), "Map_Tile_Open_4");
    EXPECT_EQ(Look(2), "Map_Tile_Locked");
    Tile(1)->Clicked();
    PopUpPanel_MenuLevel_Template* popup = PopUpPanel_MenuLevel_Template::i();
    ASSERT_TRUE(popup && popup->isActive());
    EXPECT_EQ(popup->Selected_Index, 4);
    popup->Play();
    ASSERT_TRUE(flow->CurrentSession);
    EXPECT_EQ(flow->CurrentSession->Parameters().ID, 5);
    EXPECT_TRUE(flow->CurrentSession->LastLevelOnTile);

    // The level's end as the match scene ends a won last level of a tile: the session finished
    // into the history, then back to the map.
    flow->CurrentSession->points = {12, 3};
    flow->CurrentSession->FinishedSession = true;
    flow->FinishSession(false);
    flow->BackToLevelsMenu(false);
    Frames(3);
    EXPECT_EQ(GameFlow_Template::CurrentSceneName(), "LevelsMenu");
    EXPECT_EQ(Look(1), "Map_Tile_Beated");
    EXPECT_EQ(Look(2), "Map_Tile_Open_0");
    EXPECT_EQ(LevelsMenuManager_Template::i()->LastTileUnlocked(), 2);
}

}  // namespace
