/*
 * Drives the resolution checker through scripted screen sizes and records what it tells its
 * listeners, in order. A fixture subscribes to both channels, the checker's own signals and the
 * event bus, and writes every notice into one log of strings. The tests set the device's rotation
 * setting, initialise the checker, add a watcher object and then compare the log. Initialising
 * comes before the watcher, because a watcher may run its first check as soon as it is activated.
 * The last test works without the fixture and looks at the rotation lock alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Screen.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/UISystem.h"
#include "platform/device/DeviceSettings.h"
#include "ui/screen/ResolutionChecker.h"

namespace {

// Owns the engine, one canvas and the log. The listeners capture the fixture itself, so none of
// them may outlive it.
class Watcher : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Screen::Configure(1080, 1920, 0);
        ResolutionChecker::ResetStaticState();
        DeviceSettings::Reset();
        eng = std::make_unique<engine::Engine>();
        engine::UISystem::Get().Install(*eng);
        engine::GameObject* c = engine::GameObject::Create("Canvas");
        canvas = c->AddComponent<engine::Canvas>();
        // Lays the canvas out once, so that its size is already that of the 1080x1920 screen when
        // the first notice is logged.
        engine::UISystem::Get().UpdateLayout();
        ResolutionChecker::OnScreenResolutionChanged.Add([this] { log.push_back("resolution"); });
        // The canvas size goes into the entry to show on which side of the layout rebuild the
        // listener was called.
        ResolutionChecker::OnOrientationChanged.Add(
            [this](Orientation o) { log.push_back(std::string("orientation ") +
                                                  OrientationName(o) + " " + CanvasSize()); });
        ResolutionChecker::OnAfterScreenModeChanged.Add(
            [this](Orientation o) { log.push_back(std::string("after ") + OrientationName(o) +
                                                  " " + CanvasSize()); });
        // The bus is reached through static functions and does not belong to the engine, so the
        // tokens are kept for unregistering in TearDown.
        tokens[0] = GEvent_Resolution_ScreenResolutionChanged::RegisterListener(
            [this](auto& e) { log.push_back("bus: " + e.Description); });
        tokens[1] = GEvent_Resolution_OrientationChanged::RegisterListener([this](auto& e) {
            log.push_back("bus: " + e.Description + " " + OrientationName(e.NewOrientation));
        });
        tokens[2] = GEvent_Resolution_OrientationChanged_After::RegisterListener(
            [this](auto& e) { log.push_back("bus: " + e.Description); });
    }
    // Listeners go first, while the log they write to still exists; then the UI system is detached
    // from the engine, and only after that is the engine destroyed.
    void TearDown() override {
        GEvent_Resolution_ScreenResolutionChanged::UnregisterListener(tokens[0]);
        GEvent_Resolution_OrientationChanged::UnregisterListener(tokens[1]);
        GEvent_Resolution_OrientationChanged_After::UnregisterListener(tokens[2]);
        ResolutionChecker::ResetStaticState();
        engine::UISystem::Get().Uninstall();
        eng.reset();
        DeviceSettings::Reset();
        engine::Screen::Reset();
    }
    // Whole units, cut off rather than rounded, which gives short strings such as 1080x1920 for
    // the log.
    std::string CanvasSize() const {
        engine::Vector2 s = engine::RectTransform::Of(canvas->gameObject())->GetSize();
        return std::to_string(static_cast<int>(s.x)) + "x" + std::to_string(static_cast<int>(s.y));
    }
    // ASSERT_TRUE leaves only this helper when the text does not parse; the test that called it is
    // marked failed but runs on, without the new events.
    void Script(const char* text) {
        std::vector<engine::ScriptedEvent> events;
        std::string error;
        ASSERT_TRUE(engine::ScriptedInput::Parse(text, events, error)) << error;
        engine::ScriptedInput::Set(events);
    }
    // AvoidFirstCheck has to be set before the component wakes, so the object is built inactive
    // and switched on last. With false, the notices of the first check are in the log by the time
    // this returns.
    ResolutionChecker* AddWatcher(bool avoidFirstCheck = true) {
        engine::GameObject* go = engine::GameObject::Create("Watcher");
        go->SetActive(false);
        auto* w = go->AddComponent<ResolutionChecker>();
        w->AvoidFirstCheck = avoidFirstCheck;
        go->SetActive(true);
        return w;
    }
    std::unique_ptr<engine::Engine> eng;
    engine::Canvas* canvas = nullptr;
    std::vector<std::string> log;
    GEventListenerToken tokens[3];
};

// The sizes in the log prove the order: the orientation signal still sees the canvas at 1080x1920,
// the "after" signal sees 1920x1080, so the layout is rebuilt between them. The two channels also
// differ in order: for the resolution the signal comes before the bus, for both orientation
// notices the bus comes first.
TEST_F(Watcher, ATurnToLandscapeIsToldInOrderAroundTheRebuild) {
    ResolutionChecker::InitializeResChecker(Orientation::Portrait);
    EXPECT_TRUE(ResolutionChecker::DeviceAutoRotate);  // no phone setting: on
    EXPECT_EQ(engine::Screen::OrientationMode(), engine::ScreenOrientation::AutoRotation);
    AddWatcher(false);
    // On a portrait screen the first check reports no orientation change.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "resolution", "bus: ResolutionChecker: Screen Resolution Changed "}));
    // Drops the two entries of the first check, so that the next comparison holds the turn alone.
    log.clear();
    Script("3 screen 1920x1080\n");
    // The size changes in frame 3, so four frames include the change and one frame after it.
    eng->RunFrames(4);
    EXPECT_EQ(log,
              (std::vector<std::string>{
                  "resolution",
                  "bus: ResolutionChecker: Screen Resolution Changed ",
                  "bus: ResolutionChecker: Screen Orientation Changed to Landscape Landscape",
                  "orientation Landscape 1080x1920",
                  "bus: ResolutionChecker: (after) Screen Orientation Changed to Landscape",
                  "after Landscape 1920x1080",
              }));
    EXPECT_EQ(ResolutionChecker::ScreenOrientation, Orientation::Landscape);
}

// Two watchers are alive, yet the resize gives a single "resolution" entry, because only the
// stored instance reports.
TEST_F(Watcher, ASecondWatcherNeverFires) {
    ResolutionChecker::InitializeResChecker(Orientation::Portrait);
    ResolutionChecker* first = AddWatcher();
    AddWatcher(false);  // not the stored one: its first check does nothing either
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(ResolutionChecker::i(), first);
    Script("2 screen 1000x1000\n");  // square: landscape
    eng->RunFrames(3);
    EXPECT_EQ(std::count(log.begin(), log.end(), "resolution"), 1);
    EXPECT_EQ(ResolutionChecker::ScreenOrientation, Orientation::Landscape);
}

TEST_F(Watcher, WithAutoRotationOffOnlyTheResolutionNoticesFollow) {
    // Must be stored before InitializeResChecker, which takes DeviceAutoRotate from it: 0 gives
    // false, while no stored value gives true, as in the first test.
    DeviceSettings::SetSystemInt("accelerometer_rotation", 0);
    ResolutionChecker::InitializeResChecker(Orientation::Portrait);
    EXPECT_FALSE(ResolutionChecker::DeviceAutoRotate);
    // Only the default orientation is allowed, so the window cannot turn.
    EXPECT_TRUE(engine::Screen::AutorotateToPortrait());
    EXPECT_FALSE(engine::Screen::AutorotateToLandscapeLeft());
    EXPECT_FALSE(engine::Screen::CanRotate());
    AddWatcher();
    Script("2 screen 1920x1080\n");
    eng->RunFrames(3);
    // The size did go from tall to wide, but no orientation entry follows, neither before nor
    // after a rebuild.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "resolution", "bus: ResolutionChecker: Screen Resolution Changed "}));
}

TEST_F(Watcher, AFirstCheckOnALandscapeScreenReportsTheTurn) {
    // The screen is already wide when the watcher appears, so its first check finds landscape
    // against the portrait it was initialised with.
    engine::Screen::SetSize(1920, 1080);
    ResolutionChecker::InitializeResChecker(Orientation::Portrait);
    AddWatcher(false);
    // Six entries, as for a turn while running: two for the resolution, two for the orientation
    // and two for "after". ASSERT stops here on another count, since log[5] would otherwise be out
    // of range.
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[5], "after Landscape 1920x1080");
}

// Sets the two static inputs by hand instead of initialising, so the result depends on them and on
// the screen's shape. The lock is not renewed by a resize; it has to be called again after
// SetSize.
TEST(RotationLock, LockAllowsTheDefaultOnATallScreenWithAutoRotation) {
    engine::Screen::Reset();
    ResolutionChecker::ResetStaticState();
    ResolutionChecker::DeviceAutoRotate = true;
    ResolutionChecker::defaultOrientation = Orientation::Portrait;
    ResolutionChecker::LockScreenRotation();
    EXPECT_TRUE(engine::Screen::AutorotateToPortraitUpsideDown());
    EXPECT_FALSE(engine::Screen::AutorotateToLandscapeRight());
    engine::Screen::SetSize(1920, 1080);  // wide: both landscapes
    ResolutionChecker::LockScreenRotation();
    EXPECT_FALSE(engine::Screen::AutorotateToPortrait());
    EXPECT_TRUE(engine::Screen::AutorotateToLandscapeLeft());
    engine::Screen::Reset();
    ResolutionChecker::ResetStaticState();
}

}  // namespace
