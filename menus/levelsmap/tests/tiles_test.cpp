/*
 * Checks that tile buttons take their look, press state and pulse from the manager's states, and
 * that pages know their tile range and drawing order. The tile tests make the manager first, then
 * the buttons, and then run two frames, in which the buttons register themselves and apply their
 * state. Sprites carry telling names, so a look is compared as a word. The page tests need no
 * manager.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gfx/Texture.h"
#include "menus/levelsmap/TileButtons.h"
#include "menus/levelsmap/tests/MapFixture.h"
#include "ui/widgets/TButton.h"

namespace {

class MapTilesTest : public MapFixture {
  protected:
    // A tile button as the scene makes it (the pulse only when asked for).
    TileButtonSlate* Tile(int number, bool withAnimator = true, int unlockedLooks = 5,
                          engine::GameObject* parent = nullptr) {
        engine::GameObject* go = engine::GameObject::Create("Tile_" + std::to_string(number), parent);
        auto* img = go->AddComponent<engine::Image>();
        auto* button = go->AddComponent<TButton>();
        // Stays null when no animator is wanted, a case the tile has to bear.
        engine::Animator* anim = nullptr;
        if (withAnimator) {
            anim = go->AddComponent<engine::Animator>();
            anim->runtimeAnimatorController = engine::AnimatorController::Load("MapTile");
        }
        auto* tile = go->AddComponent<TileButtonSlate>();
        // The fields are filled after AddComponent has returned, so the tile can only use them
        // later, in the frames the test runs.
        tile->TileNumber = number;
        tile->TileImage = img;
        tile->myButton = button;
        tile->TmpltAnimator = anim;
        tile->TileLockedImg = Look("locked");
        tile->TileBeatedImg = Look("beated");
        // Named by index, from open0 up, so that the name tells which entry the tile picked.
        for (int n = 0; n < unlockedLooks; ++n) tile->TileUnlockedImgs.push_back(Look("open" + std::to_string(n)));
        return tile;
    }
    static engine::SpritePtr Look(const std::string& name) {
        auto s = std::make_shared<engine::Sprite>();
        s->name = name;
        return s;
    }
    static std::string LookOf(TileButtonSlate* t) {
        engine::Image* img = t->TileImage.Get();
        return img && img->sprite ? img->sprite->name : "";
    }
    static bool Pressable(TileButtonSlate* t) { return t->myButton->Interactable(); }
    static std::string AnimState(TileButtonSlate* t) {
        engine::Animator* a = t->TmpltAnimator.Get();
        return a ? a->GetCurrentAnimatorStateInfo(0).name : "";
    }
};

TEST_F(MapTilesTest, EachStateShowsItsLookAndButton) {
    // Tile 1: two of four beaten (unlocked); tile 2: locked.
    Table({4, 2});
    Played(1, 1.0f);
    Played(2, 1.0f);
    LevelsMenuManager* m = Manager();
    TileButtonSlate* one = Tile(1);
    TileButtonSlate* two = Tile(2);
    Frames(2);
    // The number of beaten levels is the index of the open look: two wins show open2.
    EXPECT_EQ(LookOf(one), "open2");
    EXPECT_TRUE(Pressable(one));
    EXPECT_EQ(LookOf(two), "locked");
    EXPECT_FALSE(Pressable(two));
    EXPECT_EQ(m->RegisteredTile(1), one);
    EXPECT_EQ(m->RegisteredTile(2), two);
}

TEST_F(MapTilesTest, AnOpenTileWithNothingBeatenShowsTheFirstOpenLook) {
    Table({4});
    Manager();
    TileButtonSlate* one = Tile(1);
    Frames(2);
    EXPECT_EQ(LookOf(one), "open0");
}

TEST_F(MapTilesTest, TooFewOpenLooksFallBackToTheLastOne) {
    Table({5});
    for (int id = 1; id <= 4; ++id) Played(id, 1.0f);
    Manager();
    TileButtonSlate* one = Tile(1, true, /*unlockedLooks=*/2);
    Frames(2);
    // Four wins ask for index 4, but only open0 and open1 exist, so the index stops at the last
    // entry instead of running past the list.
    EXPECT_EQ(LookOf(one), "open1");
}

TEST_F(MapTilesTest, ABeatenTileCannotBePressedWhenTheNextLevelIsForced) {
    for (auto [mode, pressable] : {std::pair{UnlockLevelModeEnum::NextLevel, true},
                                   std::pair{UnlockLevelModeEnum::NextLevelForced, false}}) {
        Table({1});
        flow->Profile->LevelHistory().clear();
        Played(1, 1.0f);
        // Only the mode differs between the cases: the look stays the beaten one, and just the
        // button changes.
        flow->Behaviour.UnlockLevelMode = mode;
        LevelsMenuManager* m = Manager();
        TileButtonSlate* one = Tile(1);
        Frames(2);
        EXPECT_EQ(LookOf(one), "beated");
        EXPECT_EQ(Pressable(one), pressable);
        engine::Destroy(m->gameObject());
        // The tile is not a child of the manager and needs its own destroy. Left alive, it would
        // share number 1 with the next case's tile.
        engine::Destroy(one->gameObject());
        Frames(1);
    }
}

TEST_F(MapTilesTest, ATileBeyondTheTableKeepsItsSceneLookAndStillRegisters) {
    Table({1});
    LevelsMenuManager* m = Manager();
    TileButtonSlate* far = Tile(9);
    // Set before the first frame. Tile 9 has no state in a table of one tile, so nothing may
    // replace this sprite.
    far->TileImage->sprite = Look("scene");
    Frames(2);
    EXPECT_EQ(LookOf(far), "scene");
    EXPECT_FALSE(far->myState.has_value());
    // Registering does not depend on having a state.
    EXPECT_EQ(m->RegisteredTile(9), far);
}

TEST_F(MapTilesTest, TheFirstButtonRegisteredUnderANumberWins) {
    Table({1});
    LevelsMenuManager* m = Manager();
    TileButtonSlate* first = Tile(1);
    TileButtonSlate* second = Tile(1);
    Frames(2);
    // A later button with the same number is ignored; it does not replace the first.
    EXPECT_EQ(m->RegisteredTile(1), first);
    EXPECT_NE(m->RegisteredTile(1), second);
}

TEST_F(MapTilesTest, TheOpenTilePulsesAndTheOthersRestAtFullSize) {
    Table({2, 2});
    LevelsMenuManager* m = Manager();
    TileButtonSlate* open = Tile(1);
    TileButtonSlate* locked = Tile(2);
    // An enlarged scale, such as a pulse could leave behind, so that the return to 1 can be seen.
    engine::RectTransform::Of(locked->gameObject())->localScale = {1.3f, 1.3f, 1};
    Frames(2);
    EXPECT_EQ(AnimState(open), "lowPulse_loop");
    EXPECT_FLOAT_EQ(open->TmpltAnimator->speed, 0.5f);
    EXPECT_EQ(AnimState(locked), "none");
    EXPECT_FLOAT_EQ(engine::RectTransform::Of(locked->gameObject())->localScale.x, 1.0f);

    // A page leaving view and coming back: the pulse starts again only on the open tile.
    open->TmpltAnimator->Play("none");
    open->gameObject()->SetActive(false);
    // No frame runs before the next check, so enabling the tile must itself restart the pulse.
    open->gameObject()->SetActive(true);
    EXPECT_EQ(AnimState(open), "lowPulse_loop");
    (void)m;
}

TEST_F(MapTilesTest, ATileWithoutAnAnimatorShowsItsStatesWithoutAPulse) {
    Table({2});
    Manager();
    TileButtonSlate* one = Tile(1, /*withAnimator=*/false);
    Frames(2);
    EXPECT_EQ(LookOf(one), "open0");
    EXPECT_TRUE(Pressable(one));
}

TEST_F(MapTilesTest, AClickReachesTheManagerWithTheTilesLevels) {
    Table({2, 2});
    LevelsMenuManager* m = Manager();
    TileButtonSlate* locked = Tile(2);
    locked->ListOfLevels = {3, 4};
    Frames(2);
    // Called directly, since the button of a locked tile cannot be pressed. The manager judges the
    // tile again and counts the click as locked.
    locked->Clicked();
    EXPECT_EQ(m->lockedClicks, 1);
}

// ---- pages ----------------------------------------------------------------------------------

TEST_F(MapTilesTest, APageHoldsTheTileNumbersOfItsRange) {
    engine::GameObject* pageGo = engine::GameObject::Create("Page");
    auto* page = pageGo->AddComponent<TileCanvas>();
    // Without a helper the page holds no tile: it logs the problem and answers false.
    EXPECT_FALSE(page->HasThisTile(11));
    EXPECT_TRUE(Logged("TileCanvas: Error, EditorHelper not found!"));

    // The helper arrives on a child after that failed query, so the page must search again and
    // must not remember the failure.
    engine::GameObject* tiles = engine::GameObject::Create("Tiles", pageGo);
    auto* helper = tiles->AddComponent<TileButtonsPanel_EditorHelper>();
    helper->StartNumber = 11;
    helper->NumberOfTiles = 10;
    // Ten tiles from 11 end at 11 + 10 - 1 = 20, so both 11 and 20 belong to the page while 10 and
    // 21 do not.
    for (auto [tile, has] : {std::pair{10, false}, std::pair{11, true}, std::pair{20, true}, std::pair{21, false}})
        EXPECT_EQ(page->HasThisTile(tile), has) << tile;
}

TEST_F(MapTilesTest, APageComesToTheFrontAndGoesBack) {
    engine::GameObject* pageGo = engine::GameObject::Create("Page");
    // Switched off while it is built, so that enabling it comes after both canvases exist.
    pageGo->SetActive(false);
    auto* canvas = pageGo->AddComponent<engine::Canvas>();
    engine::GameObject* bg = engine::GameObject::Create("Image", pageGo);
    auto* bgCanvas = bg->AddComponent<engine::Canvas>();
    bg->AddComponent<engine::Image>();
    auto* page = pageGo->AddComponent<TileCanvas>();
    pageGo->SetActive(true);  // the references are found when the page is enabled
    page->UpFrontThisCanvas();
    // The background canvas stays two orders below its page in both places, 52 over 50 and 6 over
    // 4, so it moves with the page and remains behind it.
    EXPECT_EQ(canvas->sortingOrder, 52);
    EXPECT_EQ(bgCanvas->sortingOrder, 50);
    page->PutBackThisCanvas();
    EXPECT_EQ(canvas->sortingOrder, 6);
    EXPECT_EQ(bgCanvas->sortingOrder, 4);
}

}  // namespace
