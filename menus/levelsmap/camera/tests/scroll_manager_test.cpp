// The map camera's pages: orientation, stretching, visibility, the fixed-mode page turns and
// page steps, the initial page, camera size codes and the fixed-mode warnings.
#include <cmath>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Resources.h"
#include "framework/Trace.h"
#include "framework/tables/DBReader.h"
#include "menus/levelsmap/camera/tests/MapCameraFixture.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"

using namespace engine;

namespace {

using Skip = LevelsMenuScrollManager_Template::PlayerCanSkipEnum;

// Three pages sit at the same spot, so which one shows depends on which is active and on how a
// turn slides it. SetUp adds them before the camera starts; a test calls Start() itself and can
// move objects, set hooks or pick an animation first. `changes` records each OnPageChanged call in
// order, so a test can check both the pages reported and how often they were reported.
class FixedMap : public MapCameraFixture {
  protected:
    std::vector<int> changes;
    void SetUp() override {
        MapCameraFixture::SetUp();
        camObj->AddComponent<TouchManager>();
        for (int i = 0; i < 3; ++i) {
            auto page = MapPage::Of(Page("Page" + std::to_string(i), {0, 0, 0}));
            // Page i holds tiles 2i+1 and 2i+2.
            page.HasThisTile = [i](int t) { return t == 2 * i + 1 || t == 2 * i + 2; };
            scroll->TileCanvases_Portrait.push_back(page);
        }
        scroll->OnPageChanged = [this](int p) { changes.push_back(p); };
    }
    GameObject* PageObj(int i) { return scroll->TileCanvases_Portrait[static_cast<std::size_t>(i)].go(); }
    std::vector<bool> Active() {
        std::vector<bool> a;
        for (auto& p : scroll->TileCanvases_Portrait) a.push_back(p.active());
        return a;
    }
    // Frames until the current page index changes (at most `limit`).
    int FramesUntilIndexChanges(int limit = 300) {
        const int before = scroll->currentPageIndex;
        for (int f = 1; f <= limit; ++f) {
            eng->RunFrame();
            if (scroll->currentPageIndex != before) return f;
        }
        return -1;
    }
};

TEST_F(FixedMap, StartShowsOnlyTheFirstPageAtTheOrigin) {
    // Page 2 and the camera are moved off the origin first, so the zeros below prove that starting
    // resets them. The camera keeps its depth of -10: only x and y are recentred.
    RectTransform::Of(PageObj(2))->SetPosition({7, 3, 0});
    RectTransform::Of(camObj)->SetPosition({4, 4, -10});
    Start();
    EXPECT_EQ(scroll->currentPageIndex, 0);
    EXPECT_EQ(Active(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(RectTransform::Of(PageObj(2))->position(), (Vector3{0, 0, 0}));
    EXPECT_EQ(CamPos(), (Vector3{0, 0, -10}));
    // Stretched to the screen's shape: floor(1080 / 1920 * 2160).
    EXPECT_EQ(RectTransform::Of(PageObj(1))->sizeDelta.x, 1215);
}

TEST_F(FixedMap, ASwipeTurnsInOneSecondSlidingThePageAndChangingTheIndexAtTheEnd) {
    Start();
    // Invoke runs the listeners inside the call, so Animating and the new page's starting position
    // can be checked before any frame runs.
    TouchManager::OnSwipeDetected.Invoke(Swipe::Left, Vector2{});
    EXPECT_TRUE(scroll->Animating);
    // The new page starts one page width (5.625 units at 1080x1920) to the right.
    EXPECT_NEAR(RectTransform::Of(PageObj(1))->position().x, 5.625f, 1e-3f);
    // Half way through the turn the index still names the old page while the new one is already
    // active, so code that reads currentPageIndex during a turn gets the page being left.
    eng->RunFrames(30);
    EXPECT_EQ(scroll->currentPageIndex, 0);
    EXPECT_TRUE(PageObj(1)->ActiveSelf());
    EXPECT_NEAR(RectTransform::Of(PageObj(1))->position().x, 5.625f / 2, 0.1f);
    // Another swipe while turning is ignored.
    TouchManager::OnSwipeDetected.Invoke(Swipe::Left, Vector2{});
    const int rest = FramesUntilIndexChanges();
    EXPECT_NEAR(30 + rest, 60, 1);  // one second at 60 frames per second (frame times summed)
    EXPECT_EQ(scroll->currentPageIndex, 1);
    EXPECT_FALSE(scroll->Animating);
    EXPECT_EQ(Active(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(RectTransform::Of(PageObj(1))->position(), (Vector3{0, 0, 0}));
    // One turn gives one notification, sent with the new index.
    EXPECT_EQ(changes, std::vector<int>{1});
    // Ninety frames are longer than a whole turn. Had the second swipe been queued instead of
    // dropped, the index would have reached 2 by now.
    eng->RunFrames(90);
    EXPECT_EQ(scroll->currentPageIndex, 1);

    // Swiping right turns back: the current page slides out and the first one stays.
    TouchManager::OnSwipeDetected.Invoke(Swipe::Right, Vector2{});
    eng->RunFrames(30);
    EXPECT_NEAR(RectTransform::Of(PageObj(1))->position().x, 5.625f / 2, 0.1f);
    EXPECT_NEAR(FramesUntilIndexChanges(), 30, 1);
    EXPECT_EQ(scroll->currentPageIndex, 0);
    EXPECT_EQ(Active(), (std::vector<bool>{true, false, false}));
    // The page that slid out ends inactive and back at the origin, not where the slide left it, so
    // no offset remains for the next time it is shown.
    EXPECT_EQ(RectTransform::Of(PageObj(1))->position(), (Vector3{0, 0, 0}));
    EXPECT_EQ(changes, (std::vector<int>{1, 0}));
}

TEST_F(FixedMap, SwipesOtherThanLeftAndRightAndBlockedStepsDoNothing) {
    Start();
    // Checking Animating right after the calls is enough, because a turn that is accepted sets it
    // within the call.
    for (Swipe s : {Swipe::Up, Swipe::Down, Swipe::UpLeft, Swipe::DownRight}) TouchManager::OnSwipeDetected.Invoke(s, {});
    EXPECT_FALSE(scroll->Animating);
    // The level pop-up open blocks both steps.
    bool popUp = true;
    // The hook captures popUp by reference, so changing the local below changes the answer without
    // setting the hook again.
    scroll->hooks.levelPopUpOpen = [&] { return popUp; };
    scroll->GoToNextPage();
    EXPECT_FALSE(scroll->Animating);
    popUp = false;
    // The lock lets one next step through once forced; the previous step stays blocked.
    scroll->NoOrientationChange = true;
    scroll->GoToNextPage();
    EXPECT_FALSE(scroll->Animating);
    // The force flag works once: the step it lets through clears it, so the later GoToNextPage is
    // blocked by the lock again.
    scroll->forceNextPage = true;
    scroll->GoToNextPage();
    EXPECT_FALSE(scroll->forceNextPage);
    EXPECT_TRUE(scroll->Animating);
    // A turn takes about 60 frames; the extra one covers rounding in the summed frame times.
    eng->RunFrames(61);
    EXPECT_EQ(scroll->currentPageIndex, 1);
    // From page 1 there is a page on both sides, so it is the lock and not the end of the list
    // that stops these two steps.
    scroll->GoToNextPage();
    scroll->GoToPreviousPage();
    EXPECT_FALSE(scroll->Animating);
    // A turn to the current page or out of range does nothing and notifies nobody.
    scroll->NoOrientationChange = false;
    // The lock is lifted so that only the target check can refuse these turns. With three pages
    // and page 1 current, 1 is the current page, 3 is one past the last and -1 lies before the
    // first. The callbacks fail the test if they are ever run.
    scroll->GoTo_Animated_Fixed_PageTurns_Right(1, [] { ADD_FAILURE() << "called"; });
    scroll->GoTo_Animated_Fixed_PageTurns_Right(3, [] { ADD_FAILURE() << "called"; });
    scroll->GoTo_Animated_Fixed_PageTurns_Right(-1, [] { ADD_FAILURE() << "called"; });
    EXPECT_FALSE(scroll->Animating);
    EXPECT_EQ(changes, std::vector<int>{1});
}

TEST_F(FixedMap, InstantChangeClampsAndSkipsTheCurrentPage) {
    Start();
    int buttons = 0;
    // Page 0 is already current, so neither the callback nor OnPageChanged runs.
    scroll->GoTo_Instant_Fixed(0, [&] { ++buttons; });
    EXPECT_EQ(buttons, 0);
    EXPECT_TRUE(changes.empty());
    // Unlike the animated turn, which refuses an index out of range, the instant one clamps it: 9
    // becomes 2, the last of three pages. Page, callback and notification are all done when the
    // call returns.
    scroll->GoTo_Instant_Fixed(9, [&] { ++buttons; });
    EXPECT_EQ(scroll->currentPageIndex, 2);
    EXPECT_EQ(Active(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(buttons, 1);
    EXPECT_EQ(changes, std::vector<int>{2});
    // With no page active the index is -1.
    PageObj(2)->SetActive(false);
    // In fixed mode the index is worked out from which page is active, so switching off the only
    // active page leaves nothing to find.
    scroll->ResolveCurrentPage();
    EXPECT_EQ(scroll->currentPageIndex, -1);
}

TEST_F(FixedMap, PageButtonsFollowThePage) {
    auto* prevGo = GameObject::Create("Prev");
    auto* nextGo = GameObject::Create("Next");
    scroll->PreviousPageButton_Portrait = prevGo->AddComponent<TButton>();
    scroll->NextPageButton_Portrait = nextGo->AddComponent<TButton>();
    // With the instant change each step is finished on return, so the two GoToNextPage calls below
    // go from 0 to 2 without running frames. With an animated turn the second call would come
    // while the first was still running.
    scroll->FixedAnimation = ScrollManagerFixedAnimations::Instant;
    Start();
    // The buttons are set before Start(), which already brings them in line with page 0: nothing
    // before it, so the previous button is off.
    EXPECT_FALSE(scroll->PreviousPageButton_Portrait->Interactable());
    EXPECT_TRUE(scroll->NextPageButton_Portrait->Interactable());
    scroll->GoToNextPage();
    scroll->GoToNextPage();
    EXPECT_EQ(scroll->currentPageIndex, 2);
    EXPECT_TRUE(scroll->PreviousPageButton_Portrait->Interactable());
    EXPECT_FALSE(scroll->NextPageButton_Portrait->Interactable());
}

// The pair holds the tile whose unlock is pending (-1 for none) and the index of the page expected
// to open.
class InitialPage : public FixedMap, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(InitialPage, OpensThePageOfTheTileBeforeThePendingUnlockElseOfTheLastUnlocked) {
    auto bbdd = std::make_shared<ScriptableBBDD>();
    auto table = std::make_shared<ParamTable_BBDD>();
    table->init(ParamTable_BBDD::TableName);
    std::vector<LevelParameters> rows;
    // Six tiles with one level each, the level's id equal to its tile. The highest tile is
    // therefore 6, which makes the pending unlock of 7 the case above the table.
    for (int t = 1; t <= 6; ++t) rows.push_back({t, "Game", t});
    table->LevelParameters_list = rows;
    bbdd->Tables.push_back(table);
    // The table holders are static, so they are cleared before this table goes in and again at the
    // end; otherwise one case could read the table of another.
    NO_DBREADER::_bbdd = nullptr;
    BBDDManager::BBDD = nullptr;
    BBDDManager::Initialize(bbdd);
    Profile profile;
    profile.UnlockTileAnimation(GetParam().first);
    ProfileServices::Reset();
    ProfileServices::Get().CurrentProfile = [&] { return &profile; };
    scroll->hooks.lastTileUnlocked = [] { return 5; };  // on page 2
    Start();
    // For a pending unlock of 5 the page is looked up for tile 4; page 1 holds tiles 3 and 4, so
    // page 1 opens. The map thus shows the tile the player comes from, even when the unlocked tile
    // lies on the next page.
    scroll->CambiaDePaginaINICIAL();
    EXPECT_EQ(scroll->currentPageIndex, GetParam().second);
    // CurrentProfile returns the address of a local variable, so the services are reset before
    // that variable goes out of scope.
    ProfileServices::Reset();
    NO_DBREADER::_bbdd = nullptr;
    BBDDManager::BBDD = nullptr;
}
// Pending unlock -> page: none and tile 1 use the last unlocked tile, tile 3 the page of
// tile 2, a tile above the table's highest the last unlocked.
INSTANTIATE_TEST_SUITE_P(Pending, InitialPage,
                         ::testing::Values(std::pair{-1, 2}, std::pair{1, 2}, std::pair{3, 0}, std::pair{5, 1},
                                           std::pair{7, 2}));

TEST_F(FixedMap, PointFormsWarnInFixedModeAndDoNothing) {
    Start();
    // Echo is switched on so that traced warnings reach the log sink, where the lambda below keeps
    // only those of warning level.
    Trace::SetEcho(true);
    std::vector<std::string> warnings;
    auto old = SetLogSink([&](LogLevel l, std::string_view m) {
        if (l == LogLevel::Warning) warnings.emplace_back(m);
    });
    scroll->GoTo_Instant(Vector3{3, 3, 0}, 2);
    scroll->GoTo_Animated(Vector3{3, 3, 0}, 2, -1, Skip::Yes);
    // The old sink goes back before the checks: the ASSERT below can leave the test early, and the
    // lambda refers to the local `warnings`.
    SetLogSink(old);
    Trace::SetEcho(false);
    // ASSERT rather than EXPECT, because the next checks index into the list. The expected texts
    // are matched letter by letter, including language and spelling.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("ScrollManager: Has llamado a la versión de Vector3 de 'GoTo_Instant', Esto no es "
                               "posible en el Modo 'Fixed'"),
              std::string::npos);
    EXPECT_NE(warnings[1].find("ScrolManager: Fixed Mode cannot use GoTo_Animated(Vector3 CustomPoint), Use "
                               "GoTo_Animated(int PageIndex)"),
              std::string::npos);
    EXPECT_EQ(CamPos(), (Vector3{0, 0, 0}));
    EXPECT_FALSE(scroll->Animating);
    EXPECT_FLOAT_EQ(cam->orthographicSize, 5);
}

// ---- Orientation and visibility -------------------------------------------------------

class Orientations : public MapCameraFixture {
  protected:
    GameObject* overlayP = nullptr;
    GameObject* overlayL = nullptr;
    void SetUp() override {
        MapCameraFixture::SetUp();
        FreeScrollMap(5);
        for (int i = 0; i < 2; ++i)
            scroll->TileCanvases_Landscape.push_back(
                MapPage::Of(Page("Land" + std::to_string(i), {0, -10.0f * static_cast<float>(i), 0}, 3840)));
        overlayP = GameObject::Create("OverlayP");
        overlayL = GameObject::Create("OverlayL");
        scroll->OverlayCanvas_Portrait = overlayP;
        scroll->OverlayCanvas_Landscape = overlayL;
    }
    std::vector<bool> Active(std::vector<MapPage>& list) {
        std::vector<bool> a;
        for (auto& p : list) a.push_back(p.active());
        return a;
    }
};

TEST_F(Orientations, FreeScrollKeepsTheCurrentPageAndItsNeighboursActive) {
    Start();
    EXPECT_EQ(Active(scroll->TileCanvases_Portrait), (std::vector<bool>{true, true, false, false, false}));
    EXPECT_EQ(Active(scroll->TileCanvases_Landscape), (std::vector<bool>{false, false}));
    EXPECT_TRUE(overlayP->ActiveSelf());
    EXPECT_FALSE(overlayL->ActiveSelf());
    // Nearer to page 2's centre than to page 1's: page 2 is current.
    scroll->GoTo_Instant(Vector3{0, -15.5f, 0}, -3);
    // No frame runs after the move, so the current page is worked out by an explicit call, which
    // also updates which pages are active.
    scroll->ResolveCurrentPage();
    EXPECT_EQ(scroll->currentPageIndex, 2);
    EXPECT_EQ(Active(scroll->TileCanvases_Portrait), (std::vector<bool>{false, true, true, true, false}));
}

TEST_F(Orientations, AnOrientationChangeSwapsListsAndOverlaysUnlessLocked) {
    Start();
    // Index 1 exists in both lists. After the swap, page 1 and its neighbour 0 are the whole
    // landscape list, hence two active pages.
    scroll->currentPageIndex = 1;
    scroll->NoOrientationChange = true;
    scroll->OnOrientationChanged(Orientation::Landscape);
    EXPECT_TRUE(overlayP->ActiveSelf());
    EXPECT_EQ(Active(scroll->TileCanvases_Landscape), (std::vector<bool>{false, false}));
    scroll->NoOrientationChange = false;
    // The handler is called by hand without resizing the screen, so the static orientation has to
    // be set to match it first.
    ResolutionChecker::ScreenOrientation = Orientation::Landscape;
    scroll->OnOrientationChanged(Orientation::Landscape);
    EXPECT_EQ(Active(scroll->TileCanvases_Portrait), std::vector<bool>(5, false));
    EXPECT_EQ(Active(scroll->TileCanvases_Landscape), (std::vector<bool>{true, true}));
    EXPECT_FALSE(overlayP->ActiveSelf());
    EXPECT_TRUE(overlayL->ActiveSelf());
    EXPECT_EQ(scroll->currentPageIndex, 1);
}

TEST_F(Orientations, ATurnedScreenStretchesThePagesAndTakesBoundsOfItsOwn) {
    Start();
    const Rect portrait = scroll->bounds_Portrait;
    // Five pages of 10 units each. The landscape rect stays empty until the screen has been
    // turned.
    EXPECT_NEAR(portrait.height, 50, 1e-3f);
    EXPECT_EQ(scroll->bounds_Landscape, Rect{});
    // The locked camera still stretches the pages to the new shape.
    scroll->NoOrientationChange = true;
    Screen::SetSize(1920, 1080);
    // These frames let the resolution checker notice the new size. The ASSERT after them stops the
    // test if it did not, since the landscape checks would then mean nothing.
    eng->RunFrames(3);
    ASSERT_EQ(ResolutionChecker::ScreenOrientation, Orientation::Landscape);
    // floor(1920 / 1080 * 2160)
    EXPECT_EQ(RectTransform::Of(scroll->TileCanvases_Landscape[0].go())->sizeDelta.x, 3840);
    // The landscape rect spans both landscape pages, centred on x = 0; the view is inside it.
    const Rect land = scroll->bounds_Landscape;
    EXPECT_NEAR(land.height, 20, 1e-3f);
    EXPECT_NEAR(land.x, -land.width / 2, 1e-3f);
    EXPECT_NEAR(land.width, 3840 * kPageScale, 1e-3f);
    // The view reaches 5 units below the camera, and that lower edge must not pass the bottom of
    // the rect, which is land.y; 0.02 allows for rounding.
    EXPECT_GE(CamPos().y - 5, land.y - 0.02f);
    EXPECT_EQ(scroll->bounds_Portrait, portrait);
}

TEST_F(MapCameraFixture, FreeScrollWithoutPagesLeavesTheCameraAlone) {
    scroll->Mode = ScrollManagerScrollModeEnum::FreeScrollBETA;
    // The largest size differs from the camera's 5, so a move that wrongly applied code -1 would
    // show up as 8.
    scroll->Max_Portrait_Zoom = 8;
    Start();
    // A drag of 900 pixels in all, which would scroll the map if there were pages to scroll.
    Script("1 down 540 600\n2 move 540 900\n3 move 540 1500\n4 up 540 1500\n", 30);
    scroll->GoTo_Instant(0, -1);
    scroll->GoTo_Animated(2, -1, -1, Skip::Yes);
    eng->RunFrames(5);
    EXPECT_EQ(CamPos(), (Vector3{0, 0, 0}));
    EXPECT_FLOAT_EQ(cam->orthographicSize, 5);
    EXPECT_EQ(scroll->currentPageIndex, 0);
}

// ---- Camera size ---------------------------------------------------------------------

TEST_F(MapCameraFixture, HorizontalCameraSizeIsMeasuredAcrossTheScreen) {
    scroll->ScrollOrientation = LevelsMenuScrollOrientation::Horizontal;
    scroll->Max_Portrait_Zoom = 7;
    cam->orthographicSize = 3;
    // Reading the size does not touch the camera: the stored value becomes 7 while
    // orthographicSize stays 3.
    EXPECT_FLOAT_EQ(scroll->CameraSize(), 7);  // the first read stores the largest size
    EXPECT_FLOAT_EQ(cam->orthographicSize, 3);
    struct Case {
        int w, h;
        float ortho;
    } cases[] = {{1080, 1920, 5.0f * 1920 / 1080}, {1200, 1600, 5.0f * 1600 / 1200}, {1600, 1200, 5.0f * 1600 / 1200},
                 {1920, 1080, 5.0f * 1920 / 1080}};
    for (const Case& c : cases) {
        Screen::Configure(c.w, c.h, 420);
        ResolutionChecker::ScreenOrientation = c.w > c.h ? Orientation::Landscape : Orientation::Portrait;
        scroll->CameraSize(5);
        EXPECT_NEAR(cam->orthographicSize, c.ortho, 1e-4f) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(scroll->CameraSize(), 5);
    }
}

TEST_F(MapCameraFixture, ZoomCodesOfTheMoves) {
    FreeScrollMap();
    scroll->Max_Portrait_Zoom = 5;
    scroll->Min_Portrait_Zoom = 2;
    Start();
    struct Case {
        float code, size;
    } cases[] = {{-1, 5}, {-2, 2}, {3.5f, 3.5f}, {-3, 3.5f}, {0, 3.5f}, {-1.5f, 3.5f}};
    for (const Case& c : cases) {
        scroll->GoTo_Instant(Vector3{0, -5, -10}, c.code);
        EXPECT_FLOAT_EQ(cam->orthographicSize, c.size) << c.code;
    }
    // In free scroll the point's own z is used as well, so callers have to pass the camera's
    // depth.
    EXPECT_EQ(CamPos(), (Vector3{0, -5, -10}));
    // The animated form eases the size towards its target and stops there.
    scroll->GoTo_Animated(Vector3{0, -6, 0}, -1, -1, Skip::No);
    EXPECT_TRUE(scroll->AnimatingZoom);
    EXPECT_EQ(scroll->AnimatingZoomSign, 1);
    eng->RunFrames(300);
    EXPECT_FALSE(scroll->AnimatingZoom);  // it ends on reaching the size
    EXPECT_FLOAT_EQ(cam->orthographicSize, 5);
    // Once ended, a pinch keeps its own size.
    Script("1 down 540 860 0\n1 down 540 1060 1\n3 move 540 810 0\n3 move 540 1110 1\n", 4);
    EXPECT_NEAR(cam->orthographicSize, 5 - 100 * 0.025f, 1e-4f);
}

TEST_F(MapCameraFixture, PageEdgePositions) {
    FreeScrollMap();
    RectTransform::Of(camObj)->SetPosition({0, 0, -10});
    // Page 1: centre (0, -10), 1215 x 2160 canvas pixels at 10 / 2160 units each.
    const float w = 1215 * kPageScale, h = 10;
    // At size 2.5 the view is half as high as the page, so the camera may move half of the page's
    // half height: y = -10 + 2.5 = -7.5. The view's top edge is then at -5, exactly the page's top
    // edge.
    EXPECT_EQ(scroll->TopPositionOfCanvasForCamera(1, 2.5f), (Vector3{0, -10 + 0.5f * h / 2, -10}));
    EXPECT_EQ(scroll->BottomPositionOfCanvasForCamera(1, 2.5f), (Vector3{0, -10 - 0.5f * h / 2, -10}));
    // Across the page the same share is taken against half of PAGE_WORLD_WIDTH: the larger the
    // size, the closer both edge positions come to the page's centre.
    const float k = 1 - 4 / (LevelsMenuScrollManager::PAGE_WORLD_WIDTH / 2);
    EXPECT_NEAR(scroll->LeftPositionOfCanvasForCamera(1, 4).x, -k * w / 2, 1e-5f);
    EXPECT_NEAR(scroll->RightPositionOfCanvasForCamera(1, 4).x, k * w / 2, 1e-5f);
    // -1 is the answer when no page holds the tile.
    EXPECT_EQ(scroll->WhereIsThisTile(3), -1);
}

}  // namespace

namespace {

TEST_F(MapCameraFixture, SettingsNameTheFields) {
    auto shipped = engine::Resources::LoadJson("LevelsMenuCamera");
    // LoadJson can come back empty, so the test stops here before the result is dereferenced.
    ASSERT_TRUE(shipped);
    scroll->ApplySettings(*shipped);
    EXPECT_EQ(scroll->Mode, ScrollManagerScrollModeEnum::Fixed);  // the map's own setting picks it
    EXPECT_EQ(scroll->ScrollOrientation, LevelsMenuScrollOrientation::Vertical);
    EXPECT_FLOAT_EQ(scroll->Min_Portrait_Zoom, 3);
    // Enums are accepted by name or by number: "Instant" and 1 both work. A value of the wrong
    // type leaves its field unchanged, so MaximunInertia is still 2 afterwards.
    scroll->ApplySettings(nlohmann::json{{"Mode", "Fixed"},
                                         {"FixedAnimation", "Instant"},
                                         {"Fixed_PageTurnSpeed", 0.5},
                                         {"Inertia", false},
                                         {"MaximunInertia", "fast"},  // not a number: kept
                                         {"ScrollOrientation", 1}});
    EXPECT_EQ(scroll->Mode, ScrollManagerScrollModeEnum::Fixed);
    EXPECT_EQ(scroll->FixedAnimation, ScrollManagerFixedAnimations::Instant);
    EXPECT_FLOAT_EQ(scroll->Fixed_PageTurnSpeed, 0.5f);
    EXPECT_FALSE(scroll->Inertia);
    EXPECT_FLOAT_EQ(scroll->MaximunInertia, 2);
    EXPECT_EQ(scroll->ScrollOrientation, LevelsMenuScrollOrientation::Horizontal);
}

}  // namespace
