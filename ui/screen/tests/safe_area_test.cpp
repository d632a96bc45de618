/*
 * Checks that the safe area helper turns the screen's safe area into anchors for its child and the
 * four zone bars, and that it follows later changes. The fixture builds canvases whose bars take
 * their size from their anchors alone, so comparing anchors is enough. Expected values are pixels
 * divided by the screen size: an area starting at 80 and 1740 high on a 1920 screen spans 80/1920
 * to 1820/1920. The helper keeps its list, its signals and the last seen values in static members,
 * so each test starts and ends by resetting them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Screen.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/UISystem.h"
#include "ui/screen/SafeAreaHelper.h"

namespace {

// Plain pointers into one canvas; they are valid only while that canvas exists.
struct Fitted {
    SafeAreaHelper* helper;
    engine::RectTransform *safe, *top, *bottom, *left, *right;
};

class SafeAreaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Screen::Configure(1080, 1920, 0);
        SafeAreaHelper::ResetStaticState();
        eng = std::make_unique<engine::Engine>();
        engine::UISystem::Get().Install(*eng);
    }
    // The static list holds raw helper pointers, so it is reset before the engine and its objects
    // go away.
    void TearDown() override {
        SafeAreaHelper::ResetStaticState();
        engine::UISystem::Get().Uninstall();
        eng.reset();
        engine::Screen::Reset();
    }
    // A canvas with its "SafeArea" child and four zone bars.
    Fitted MakeCanvas(const char* name) {
        engine::GameObject* root = engine::GameObject::Create(name);
        root->SetActive(false);
        root->AddComponent<engine::Canvas>();
        Fitted f{};
        auto child = [&](const char* n) {
            auto* rt = engine::RectTransform::Of(engine::GameObject::Create(n, root));
            // With no size of its own, a child's rectangle is exactly the one between its anchors.
            rt->sizeDelta = {0, 0};
            return rt;
        };
        f.safe = child("SafeArea");
        f.top = child("Top");
        f.bottom = child("Bottom");
        f.left = child("Left");
        f.right = child("Right");
        // Added while the root is inactive, so the four bars are assigned before the helper wakes
        // and does its first fit in Start.
        f.helper = root->AddComponent<SafeAreaHelper>();
        f.helper->TopSafeZoneRT = f.top;
        f.helper->BottomSafeZoneRT = f.bottom;
        f.helper->LeftSafeZoneRT = f.left;
        f.helper->RightSafeZoneRT = f.right;
        root->SetActive(true);
        return f;
    }
    void Script(const char* text) {
        std::vector<engine::ScriptedEvent> events;
        std::string error;
        ASSERT_TRUE(engine::ScriptedInput::Parse(text, events, error)) << error;
        engine::ScriptedInput::Set(events);
    }
    // The last argument names the case in a failure message, since many cases share these four
    // lines. The tolerance of 1e-6 takes up float rounding in the divisions.
    static void ExpectAnchors(const engine::RectTransform* rt, engine::Vector2 min,
                              engine::Vector2 max, const char* what) {
        EXPECT_NEAR(rt->anchorMin.x, min.x, 1e-6) << what;
        EXPECT_NEAR(rt->anchorMin.y, min.y, 1e-6) << what;
        EXPECT_NEAR(rt->anchorMax.x, max.x, 1e-6) << what;
        EXPECT_NEAR(rt->anchorMax.y, max.y, 1e-6) << what;
    }
    std::unique_ptr<engine::Engine> eng;
};

// The upper edge of the simulated phone is its start plus its height: 0.04187192 + 0.9039409 =
// 0.94581282. Top and bottom bars span the width of the safe area, left and right bars its height,
// so the four corners belong to no bar.
TEST_F(SafeAreaTest, FitsTheSafeAreaAndItsZonesByAnchors) {
    struct Case {
        const char* name;
        bool simulateIPhoneX;
        engine::Vector2 min, max;
    } cases[] = {
        {"iPhoneX portrait", true, {0, 0.04187192f}, {1, 0.94581282f}},
        {"whole screen", false, {0, 0}, {1, 1}},
    };
    for (const Case& c : cases) {
        // Comes before Sim is chosen, so that the reset cannot overwrite the choice.
        SafeAreaHelper::ResetStaticState();
        SafeAreaHelper::Sim =
            c.simulateIPhoneX ? SafeAreaHelper::SimDevice::iPhoneX : SafeAreaHelper::SimDevice::None;
        Fitted f = MakeCanvas(c.name);
        eng->RunFrame();
        ExpectAnchors(f.safe, c.min, c.max, c.name);
        ExpectAnchors(f.top, {c.min.x, c.max.y}, {c.max.x, 1}, c.name);
        ExpectAnchors(f.bottom, {c.min.x, 0}, {c.max.x, c.min.y}, c.name);
        ExpectAnchors(f.left, {0, c.min.y}, {c.min.x, c.max.y}, c.name);
        ExpectAnchors(f.right, {c.max.x, c.min.y}, {1, c.max.y}, c.name);
        // Removes this canvas at once, so the next case starts without its helper.
        engine::DestroyImmediate(f.helper->gameObject());
    }
    // Nothing cut out: every zone has no thickness.
    Fitted f = MakeCanvas("again");
    eng->RunFrame();
    // With the whole screen safe, the top bar's anchors run from 1 to 1 and the left bar's from 0
    // to 0, which leaves no thickness.
    EXPECT_EQ(engine::RectTransform::Of(f.top->gameObject())->rect().height, 0);
    EXPECT_EQ(f.left->rect().width, 0);
}

TEST_F(SafeAreaTest, OnAHandheldAScriptedSafeAreaChangeRefitsEveryHelper) {
    // The device type decides what the first helper watches; on a handheld that includes the safe
    // area itself.
    engine::Screen::SetDeviceType(engine::DeviceType::Handheld);
    Fitted a = MakeCanvas("A");
    Fitted b = MakeCanvas("B");
    int turns = 0;
    SafeAreaHelper::onOrientationChange.Add([&] { ++turns; });
    Script("2 safe-area 0,80,1080,1740\n"
           "4 screen 1920x1080\n"
           "4 safe-area 100,0,1740,1080\n");
    eng->RunFrames(2);
    ExpectAnchors(a.safe, {0, 80 / 1920.f}, {1, 1820 / 1920.f}, "A portrait");
    ExpectAnchors(b.top, {0, 1820 / 1920.f}, {1, 1}, "B portrait");
    // Frame 4 brings the new size and the new safe area together. The area now begins 100 from the
    // left and is 1740 wide, so its right edge is 1840/1920. One turn is counted although two
    // helpers are alive.
    eng->RunFrames(2);
    EXPECT_EQ(turns, 1);
    EXPECT_TRUE(SafeAreaHelper::isLandscape);
    ExpectAnchors(a.safe, {100 / 1920.f, 0}, {1840 / 1920.f, 1}, "A landscape");
    ExpectAnchors(b.left, {0, 0}, {100 / 1920.f, 1}, "B landscape");
}

// Helper A, as the first in the list, is the one that watches the screen. Once it is gone B must
// move to the front, or the change in frame 3 would pass unseen. The new area ends at 200 + 1600 =
// 1800.
TEST_F(SafeAreaTest, DestroyingTheFirstHandsOnTheWatch) {
    engine::Screen::SetDeviceType(engine::DeviceType::Handheld);
    Fitted a = MakeCanvas("A");
    Fitted b = MakeCanvas("B");
    eng->RunFrame();
    engine::Destroy(a.helper->gameObject());
    Script("3 safe-area 0,200,1080,1600\n");
    eng->RunFrames(2);
    ASSERT_EQ(SafeAreaHelper::helpers.size(), 1u);
    EXPECT_EQ(SafeAreaHelper::helpers.front(), b.helper);
    ExpectAnchors(b.safe, {0, 200 / 1920.f}, {1, 1800 / 1920.f}, "B");
    EXPECT_EQ(SafeAreaHelper::GetSafeAreaSize().y, 1600);
}

TEST_F(SafeAreaTest, OnTheDesktopAResizeIsToldAndRefits) {
    Fitted a = MakeCanvas("A");
    int resized = 0;
    SafeAreaHelper::onResolutionChange.Add([&] { ++resized; });
    eng->RunFrame();
    engine::Screen::SetSafeArea({0, 80, 1080, 1740});
    eng->RunFrames(2);
    // The desktop watches the size alone: a safe area that moves by itself is not seen.
    ExpectAnchors(a.safe, {0, 0}, {1, 1}, "unchanged");
    EXPECT_EQ(resized, 0);
    // The virtual turn carries the safe area along: the strip of 1920 - 80 - 1740 = 100 above it
    // becomes the strip at the left, which gives 100/1920 and 1840/1920. The size changes as well,
    // so this time the desktop watch reacts.
    EXPECT_TRUE(engine::Screen::RotateVirtual());
    eng->RunFrame();
    EXPECT_EQ(resized, 1);
    EXPECT_TRUE(SafeAreaHelper::isLandscape);
    ExpectAnchors(a.safe, {100 / 1920.f, 0}, {1840 / 1920.f, 1}, "turned");
}

}  // namespace
