/*
 * Drives TouchManager with scripted touches on a simulated screen and compares the events it
 * raises, frame by frame, with expected logs. A test usually calls Listen to subscribe, then Run
 * with a script that Stroke builds or that is written out by hand, and last checks the log. Frame
 * numbers in a script are absolute, so a second Run must continue after the frames already run.
 * The last test needs no engine and checks the direction lookup alone.
 */
#include "ui/gestures/TouchManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Screen.h"
#include "engine/Time.h"

namespace {

class Gestures : public ::testing::Test {
  protected:
    void SetUp() override {
        // At 72 dots per inch a centimetre is 72 / 2.54 = 28.35 px; the stroke lengths in the
        // tests below rest on this value.
        engine::Screen::Configure(1080, 1920, 72);
        TouchManager::ResetStaticState();
        eng = std::make_unique<engine::Engine>();
        manager = engine::GameObject::Create("Touch")->AddComponent<TouchManager>();
    }
    void TearDown() override {
        // The listeners capture the fixture's `this`, so they must be gone before the fixture is
        // destroyed.
        TouchManager::ResetStaticState();
        eng.reset();
        engine::Screen::Reset();
    }
    // Kept out of SetUp because one test needs touches that arrive while nobody is subscribed.
    void Listen() {
        TouchManager::OnSwipeDetected.Add([this](Swipe s, engine::Vector2 v) {
            log.push_back(Frame() + " swipe " + SwipeName(s));
            velocity = v;
        });
        TouchManager::OnDrag.Add([this](engine::Vector2, engine::Vector2, DragType t) {
            // Indexed by the numeric value of DragType, so the order must follow the enum.
            static const char* names[] = {"drag", "dragBegin", "dragEnds"};
            log.push_back(Frame() + " " + names[static_cast<int>(t)]);
        });
        TouchManager::OnHold.Add([this](engine::Vector2) { log.push_back(Frame() + " hold"); });
        TouchManager::OnTouch.Add([this](engine::Vector2, SimpleTouchType t) {
            log.push_back(Frame() + (t == SimpleTouchType::TouchBegin ? " begin" : " end"));
        });
    }
    static std::string Frame() { return std::to_string(engine::Time::FrameCount()); }
    // A script that fails to parse ends only this helper, since ASSERT returns from the current
    // function; the calling test goes on to its own checks.
    void Run(const std::string& script, int frames) {
        std::vector<engine::ScriptedEvent> events;
        std::string error;
        ASSERT_TRUE(engine::ScriptedInput::Parse(script, events, error)) << error;
        engine::ScriptedInput::Set(events);
        eng->RunFrames(frames);
    }
    // Down at frame `start` at (100, 100), `moved` moves spread evenly up to (100, 100 + dy), then
    // the release; extra lines are added as they are.
    static std::string Stroke(int moved, float dy, const std::string& extra = "", int start = 1) {
        // Stroke(2, 400) gives down at frame 1, moves to y 300 and 500 at frames 2 and 3, and up
        // at frame 4. With `moved` 0 the loop is skipped, so nothing is divided by zero.
        std::string s = std::to_string(start) + " down 100 100\n";
        for (int m = 1; m <= moved; ++m)
            s += std::to_string(start + m) + " move 100 " + std::to_string(100 + dy * m / moved) +
                 "\n";
        s += std::to_string(start + 1 + moved) + " up 100 " + std::to_string(100 + dy) + "\n";
        return s + extra;
    }
    std::unique_ptr<engine::Engine> eng;
    TouchManager* manager = nullptr;
    std::vector<std::string> log;
    engine::Vector2 velocity{0, 0};
};

TEST_F(Gestures, ThreeCentimetresReleasedBeforeTheTenthMovedFrameIsOneSwipe) {
    Listen();
    // 72 / 2.54 * 3 = 85.039, so the stroke of 85.04 px is just long enough.
    EXPECT_NEAR(TouchManager::dpcmValue() * 3, 85.04f, 0.01f);
    Run(Stroke(9, 85.04f), 14);
    EXPECT_EQ(log, (std::vector<std::string>{"1 begin", "11 end", "11 swipe Up"}));
    // Offset times duration (ten frames of 1/60 s), not divided by it.
    EXPECT_NEAR(velocity.y, 85.04f * 10 / 60, 0.01f);
    EXPECT_EQ(velocity.x, 0);
}

TEST_F(Gestures, AShorterReleaseIsNoSwipe) {
    Listen();
    // 84.9 px is just under the 85.04 px limit; the touch still ends normally.
    Run(Stroke(9, 84.9f), 14);
    EXPECT_EQ(log, (std::vector<std::string>{"1 begin", "11 end"}));
}

TEST_F(Gestures, MovingPastTheTenthMovedFrameIsADrag) {
    Listen();
    // 96 px in 12 moves is 8 px a frame. The full stroke exceeds the swipe distance, but by then
    // the touch is already a drag and stays one.
    Run(Stroke(12, 96), 16);  // 80 px by the tenth moved frame: not yet a swipe
    EXPECT_EQ(log, (std::vector<std::string>{"1 begin", "11 dragBegin", "12 drag", "13 drag",
                                             "14 end", "14 dragEnds"}));
}

TEST_F(Gestures, ASecondFingerDuringASwipeChangesNothing) {
    Listen();
    // The second finger goes down, moves and lifts while the first is still moving; the log must
    // equal that of the one-finger swipe.
    Run(Stroke(9, 85.04f, "4 down 600 600 1\n5 move 700 700 1\n7 up 700 700 1\n"), 14);
    EXPECT_EQ(log, (std::vector<std::string>{"1 begin", "11 end", "11 swipe Up"}));
}

TEST_F(Gestures, AStillFingerHoldsOnceAfterTheHoldTime) {
    Listen();
    // The second touch is never released, so the log ends with its hold: begin, hold, end, begin,
    // hold.
    Run("1 down 500 500\n73 up 500 500\n90 down 500 500\n", 160);
    // 1.2 s still: one hold once more than 1 s has passed since the press (60 or 61 frames
    // of 1/60 s, by rounding), none after it; a new touch starts the clock again.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_TRUE(log[1] == "61 hold" || log[1] == "62 hold") << log[1];
    EXPECT_EQ(log[2], "73 end");
    EXPECT_EQ(log[3], "90 begin");
    EXPECT_TRUE(log[4] == "150 hold" || log[4] == "151 hold") << log[4];
}

TEST_F(Gestures, OnlyDragNeverSwipes) {
    manager->Mode = TouchManagerMode::OnlyDrag;
    Listen();
    // 400 px in two moves would be far enough for a swipe, yet the drag begins with the first
    // move.
    Run(Stroke(2, 400), 6);
    EXPECT_EQ(log, (std::vector<std::string>{"1 begin", "2 dragBegin", "3 drag", "4 end",
                                             "4 dragEnds"}));
}

TEST_F(Gestures, WithoutListenersTouchesAreIgnored) {
    Run(Stroke(9, 200), 14);
    EXPECT_EQ(TouchManager::CurrentTouchType(), TouchType::None);
    EXPECT_EQ(TouchManager::CurrentSwipeDirection(), Swipe::None);
    Listen();  // from the next touch on it works
    // Frames 1 to 14 have run, so this stroke starts at 15, moves in 16 to 18 and lifts at 19. The
    // negative dy points down because y grows upwards.
    Run(Stroke(3, -200, "", 15), 6);
    EXPECT_EQ(log, (std::vector<std::string>{"15 begin", "19 end", "19 swipe Down"}));
}

TEST(SwipeDirection, FollowsTheTableAndTheThresholds) {
    // Angles count clockwise from up. With eight directions 20 is still Up, 30 is UpRight and 70
    // is Right; with two directions only the side of the axis counts.
    struct Case {
        float degreesRightOfUp;
        TouchDirectionsForSwipe rule;
        Swipe expected;
    } cases[] = {
        {20, TouchDirectionsForSwipe::eightDirections, Swipe::Up},
        {20, TouchDirectionsForSwipe::fourDirections, Swipe::Up},
        {30, TouchDirectionsForSwipe::eightDirections, Swipe::UpRight},
        {30, TouchDirectionsForSwipe::fourDirections, Swipe::Up},
        {70, TouchDirectionsForSwipe::eightDirections, Swipe::Right},
        {70, TouchDirectionsForSwipe::fourDirections, Swipe::Right},
        {180, TouchDirectionsForSwipe::fourDirections, Swipe::Down},
        {-135, TouchDirectionsForSwipe::eightDirections, Swipe::DownLeft},
        {80, TouchDirectionsForSwipe::verticalDirections, Swipe::Up},
        {100, TouchDirectionsForSwipe::verticalDirections, Swipe::Down},
        {-20, TouchDirectionsForSwipe::horizontalDirections, Swipe::Left},
        {90, TouchDirectionsForSwipe::verticalDirections, Swipe::None},
    };
    for (const Case& c : cases) {
        const double r = c.degreesRightOfUp * 3.14159265358979 / 180;
        // Sine gives x and cosine gives y because the angle starts at up: -135 degrees becomes
        // about (-141, -141).
        const engine::Vector2 offset{static_cast<float>(200 * std::sin(r)),
                                     static_cast<float>(200 * std::cos(r))};
        // The computed cosine of 90 degrees is not exactly zero, which would tip the result to one
        // side; the literal offset tests a y of exactly 0.
        if (c.degreesRightOfUp == 90) {
            EXPECT_EQ(TouchManager::GetSwipeDirByTouch({200, 0}, c.rule), c.expected);
            continue;
        }
        EXPECT_EQ(TouchManager::GetSwipeDirByTouch(offset, c.rule), c.expected)
            << c.degreesRightOfUp << " degrees, rule " << static_cast<int>(c.rule);
    }
    EXPECT_EQ(TouchManager::GetSwipeDirByTouch({0, 0}, TouchDirectionsForSwipe::fourDirections),
              Swipe::None);
}

}  // namespace
