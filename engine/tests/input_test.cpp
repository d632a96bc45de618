/*
 * Drives the engine's input through whole frames and checks what a component sees in each one.
 * Most tests parse a script into events, hand them to ScriptedInput, run frames and compare a log
 * that a small component fills from its Update; others feed touches or turn the screen directly.
 * Script frame numbers count from 1, so entry i of a log belongs to frame i + 1. Input,
 * ScriptedInput and Screen are reached through static calls, not through the local Engine, so
 * several tests set or restore that state themselves.
 */
#include "engine/Input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/DumpState.h"
#include "engine/Engine.h"
#include "engine/Object.h"
#include "engine/Screen.h"
#include "engine/Time.h"

namespace {

// One frame as the Watcher saw it. The phase means something only when touches is above 0;
// otherwise it holds Canceled as a filler.
struct Seen {
    long frame;
    int touches;
    engine::TouchPhase phase;
    bool back;
};

class Watcher : public engine::ComponentT<Watcher> {
  public:
    // Not owned. It must point to a live vector before the first frame runs, since Update writes
    // through it unchecked.
    std::vector<Seen>* seen = nullptr;
    void Update() override {
        // The count is read first because touch 0 exists only when it is not zero.
        int n = engine::Input::TouchCount();
        seen->push_back({static_cast<long>(engine::Time::FrameCount()), n,
                         n ? engine::Input::GetTouch(0).phase : engine::TouchPhase::Canceled,
                         engine::Input::BackKeyDown()});
    }
};

// The script leaves gaps on purpose. Frame 4 has no line, so the held finger must turn Stationary;
// the tap on frame 6 begins there and ends on frame 7; frames 8 and 9 have no touch.
TEST(ScriptedInput, DrivesTouchPhasesAndTheBackKeyFrameByFrame) {
    engine::Engine engine;
    std::vector<engine::ScriptedEvent> events;
    std::string error;
    ASSERT_TRUE(
        engine::ScriptedInput::Parse("# a swipe, a tap and the back key\n"
                                     "2 down 100 200\n"
                                     "3 move 150 200\n"
                                     "5 up 150 200\n"
                                     "6 tap 10 10\n"
                                     "8 key Escape\n",
                                     events, error))
        << error;
    engine::ScriptedInput::Set(events);
    std::vector<Seen> seen;
    engine::GameObject::Create("W")->AddComponent<Watcher>()->seen = &seen;
    engine.RunFrames(9);
    using P = engine::TouchPhase;
    std::vector<std::pair<int, P>> touches;
    std::vector<long> backFrames;
    for (auto& s : seen) {
        touches.push_back({s.touches, s.phase});
        if (s.back) backFrames.push_back(s.frame);
    }
    EXPECT_EQ(touches, (std::vector<std::pair<int, P>>{{0, P::Canceled},
                                                       {1, P::Began},
                                                       {1, P::Moved},
                                                       {1, P::Stationary},
                                                       {1, P::Ended},
                                                       {1, P::Began},
                                                       {1, P::Ended},
                                                       {0, P::Canceled},
                                                       {0, P::Canceled}}));
    // Frame 8 alone: the key counts as down on the frame it is pressed and not again on frame 9.
    EXPECT_EQ(backFrames, (std::vector<long>{8}));
    // The pointer keeps the place of the last tap after the finger has gone.
    EXPECT_EQ(engine::Input::PointerPosition(), engine::Vector2(10, 10));
}

// A press and a release delivered together would leave no frame in which the button is held, so
// the release moves to the next frame. The events are built by hand here, without the parser.
TEST(ScriptedInput, PressAndReleaseInOneFrameAreSpreadOverTwo) {
    engine::Engine engine;
    engine::ScriptedInput::Set(
        {{1, engine::ScriptedEvent::Kind::PointerDown, {5, 5}, engine::KeyCode::None},
         {1, engine::ScriptedEvent::Kind::PointerUp, {5, 5}, engine::KeyCode::None}});
    engine.RunFrame();
    EXPECT_TRUE(engine::Input::GetMouseButtonDown(0));
    EXPECT_FALSE(engine::Input::GetMouseButtonUp(0));
    engine.RunFrame();
    EXPECT_TRUE(engine::Input::GetMouseButtonUp(0));
    // Only the delayed release belongs to the second frame; the press is not reported again.
    EXPECT_EQ(engine::Input::PointerEvents().size(), 1u);
}

TEST(ScriptedInput, BadLinesAreReportedWithTheirLineNumber) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"x down 1 2", "line 1: expected a frame number"},
        {"0 down 1 2", "line 1: expected a frame number"},
        {"\n3 down 1", "line 2: 'down' takes two numbers"},
        {"3 down 1 y", "line 1: 'down' takes two numbers"},
        {"3 key Nope", "line 1: unknown key 'Nope'"},
        {"3 jump", "line 1: unknown event 'jump'"},
        {"3", "line 1: missing event"},
        {"9223372036854775807 tap 1 2", "line 1: expected a frame number"},
        {"1073741824 key Escape", "line 1: expected a frame number"},
        {"3 down nan 2", "line 1: 'down' takes two numbers"},
        {"3 move 1 inf", "line 1: 'move' takes two numbers"},
        {"3 down 1 2 x", "line 1: the finger number must be 0 to 9"},
        {"3 down 1 2 10", "line 1: the finger number must be 0 to 9"},
        {"3 down 1 2 1 4", "line 1: 'down' takes two numbers and an optional finger"},
        {"3 screen 1080", "line 1: 'screen' takes WIDTHxHEIGHT"},
        {"3 screen 0x100", "line 1: 'screen' takes WIDTHxHEIGHT"},
        {"3 safe-area 1,2,3", "line 1: 'safe-area' takes x,y,width,height"},
        {"3 safe-area 1,2,3,-4", "line 1: 'safe-area' takes x,y,width,height"},
        {"3 safe-area 1,2,3,4,5", "line 1: 'safe-area' takes x,y,width,height"},
        {"3 text", "line 1: 'text' takes the text to type"},
        {"3 text ", "line 1: 'text' takes the text to type"},
        {"x text ab", "line 1: expected a frame number"},
    };
    for (const Case& c : cases) {
        std::vector<engine::ScriptedEvent> out;
        std::string error;
        EXPECT_FALSE(engine::ScriptedInput::Parse(c.text, out, error)) << c.text;
        // Compares only the start of the message, so a reason may carry more detail than the table
        // lists.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " -> " << error;
    }
}

// Every touch of every frame, as "id:phase@x,y" with the phase's first letter.
class TouchLog : public engine::ComponentT<TouchLog> {
  public:
    // Borrowed from the test, which sets it before the first frame and keeps it alive while frames
    // run.
    std::vector<std::string>* frames = nullptr;
    void Update() override {
        std::string line;
        for (int i = 0; i < engine::Input::TouchCount(); ++i) {
            engine::Touch t = engine::Input::GetTouch(i);
            // Indexed by the enum's value, so the letters must stay in the order of TouchPhase:
            // Began, Moved, Stationary, Ended, Canceled. Reordering the enum would mislabel the
            // log.
            const char* phase = "BMSEC";
            if (!line.empty()) line += ' ';
            line += std::to_string(t.fingerId) + ":" + phase[static_cast<int>(t.phase)] + "@" +
                    std::to_string(static_cast<int>(t.position.x)) + "," +
                    std::to_string(static_cast<int>(t.position.y));
            // Only a moved touch gets its horizontal step. Finger 1 going from x 500 to 530 is
            // logged as "1:M@530,500d30".
            if (t.phase == engine::TouchPhase::Moved)
                line += "d" + std::to_string(static_cast<int>(t.deltaPosition.x));
        }
        // Tells whether the pointer is held, which is separate from the touch list. A frame
        // without touches is logged as " -", with the leading space.
        line += engine::Input::PointerPressed() ? " P" : " -";
        frames->push_back(line);
    }
};

// Runs a script on a new engine and returns one log line per frame. The multi-touch switch is set
// on every call, so a run with it off does not affect the next. Parse is checked with EXPECT
// because gtest's ASSERT macros cannot be used in a function that returns a value.
std::vector<std::string> RunScript(const char* script, int frames, bool multiTouch = true) {
    engine::Engine engine;
    engine::Input::SetMultiTouchEnabled(multiTouch);
    std::vector<engine::ScriptedEvent> events;
    std::string error;
    EXPECT_TRUE(engine::ScriptedInput::Parse(script, events, error)) << error;
    engine::ScriptedInput::Set(events);
    std::vector<std::string> seen;
    engine::GameObject::Create("T")->AddComponent<TouchLog>()->frames = &seen;
    engine.RunFrames(frames);
    return seen;
}

// A line without a finger number is finger 0. Both fingers move in frame 3, and finger 1 lifts one
// frame before finger 0.
constexpr const char* kTwoFingers =
    "1 down 100 100\n"
    "2 down 500 500 1\n"
    "3 move 110 100\n"
    "3 move 530 500 1\n"
    "4 up 530 500 1\n"
    "5 up 110 100\n";

// An ended touch is still listed in the frame of its release and is gone in the next: finger 1
// shows E in frame 4 and is missing from frame 5. The pointer reads as released already in the
// frame where its finger ends, hence the "-" beside 0:E.
TEST(MultiTouch, TouchesComeInPressOrderWithTheirFingerAndPhase) {
    EXPECT_EQ(RunScript(kTwoFingers, 6), (std::vector<std::string>{
                                             "0:B@100,100 P",
                                             "0:S@100,100 1:B@500,500 P",
                                             "0:M@110,100d10 1:M@530,500d30 P",
                                             "0:S@110,100 1:E@530,500 P",
                                             "0:E@110,100 -",
                                             " -",
                                         }));
}

// The same script as above, so the lines differ only by finger 1's entries; its events neither
// appear nor disturb finger 0's phases.
TEST(MultiTouch, OffReportsOnlyTheFirstFinger) {
    EXPECT_EQ(RunScript(kTwoFingers, 5, false), (std::vector<std::string>{
                                                    "0:B@100,100 P",
                                                    "0:S@100,100 P",
                                                    "0:M@110,100d10 P",
                                                    "0:S@110,100 P",
                                                    "0:E@110,100 -",
                                                }));
}

TEST(MultiTouch, ThePointerFollowsTheFirstFingerOnly) {
    // Finger 1 goes down first, finger 0 second: the pointer is finger 1's. When it lifts,
    // the finger still down becomes touch 0 but does not take the pointer over.
    const char* script =
        "1 down 10 10 1\n"
        "2 down 20 20\n"
        "3 move 25 20\n"
        "4 up 10 10 1\n"
        "6 move 30 20\n";
    engine::Engine engine;
    std::vector<engine::ScriptedEvent> events;
    std::string error;
    ASSERT_TRUE(engine::ScriptedInput::Parse(script, events, error)) << error;
    engine::ScriptedInput::Set(events);
    std::vector<std::string> seen;
    // Counts the pointer's events in each frame. Finger 1 gives one for its press in frame 1 and
    // one for its release in frame 4; finger 0's press and moves give none.
    std::vector<std::size_t> pointerEvents;
    engine::GameObject::Create("T")->AddComponent<TouchLog>()->frames = &seen;
    for (int f = 0; f < 6; ++f) {
        engine.RunFrame();
        pointerEvents.push_back(engine::Input::PointerEvents().size());
    }
    // Index 4 is frame 5. Finger 0 is still down but the pointer is not pressed, and the next
    // line's move from 25 to 30 does not change that.
    EXPECT_EQ(seen[4], "0:S@25,20 -");
    EXPECT_EQ(seen[5], "0:M@30,20d5 -");
    EXPECT_EQ(pointerEvents, (std::vector<std::size_t>{1, 0, 0, 1, 0, 0}));
    // Still where finger 1 lifted, not at finger 0's last place of (30, 20).
    EXPECT_EQ(engine::Input::PointerPosition(), engine::Vector2(10, 10));
}

// Only the tapping finger's release is put off, from frame 2 to frame 3. Finger 0's move, which
// follows the tap in the script, still arrives in frame 2.
TEST(MultiTouch, ATapOfOneFingerIsSpreadOverTwoFramesWithoutHoldingTheOther) {
    EXPECT_EQ(RunScript("1 down 5 5\n2 tap 50 50 1\n2 move 6 5\n", 4),
              (std::vector<std::string>{"0:B@5,5 P", "0:M@6,5d1 1:B@50,50 P",
                                        "0:S@6,5 1:E@50,50 P", "0:S@6,5 P"}));
}

TEST(MultiTouch, TheStateDumpListsTheTouches) {
    engine::Engine engine;
    // Touches fed directly are visible at once. No frame is run before the dump, so both are still
    // in their Began phase.
    engine::Input::FeedTouch(0, engine::PointerPhase::Down, {1, 2});
    engine::Input::FeedTouch(1, engine::PointerPhase::Down, {3, 4});
    nlohmann::json touches = engine::DumpState()["touches"];
    ASSERT_EQ(touches.size(), 2u);
    EXPECT_EQ(touches[1]["fingerId"], 1);
    EXPECT_EQ(touches[1]["phase"], "Began");
    EXPECT_EQ(touches[1]["position"], nlohmann::json({3, 4}));
}

// Cancelled touches stay listed with the Canceled phase until the next frame removes them, so a
// component can still react to the cancellation.
TEST(MultiTouch, CancelEndsEveryTouch) {
    engine::Engine engine;
    engine::Input::FeedTouch(0, engine::PointerPhase::Down, {1, 1});
    engine::Input::FeedTouch(3, engine::PointerPhase::Down, {2, 2});
    // Lets the presses grow a frame old, so the cancel meets touches that are already held.
    engine.RunFrame();
    engine::Input::CancelTouches();
    ASSERT_EQ(engine::Input::TouchCount(), 2);
    // GetTouch takes a position in the list, not a finger number: the second touch is finger 3.
    EXPECT_EQ(engine::Input::GetTouch(1).fingerId, 3);
    EXPECT_EQ(engine::Input::GetTouch(0).phase, engine::TouchPhase::Canceled);
    EXPECT_EQ(engine::Input::GetTouch(1).phase, engine::TouchPhase::Canceled);
    // Finger 0 was down first and drives the pointer, so cancelling it also counts as a button
    // release.
    EXPECT_TRUE(engine::Input::GetMouseButtonUp(0));
    engine.RunFrame();
    EXPECT_EQ(engine::Input::TouchCount(), 0);
}

// Each line takes effect in its own frame, so the checks step one frame at a time. The area set in
// frame 3 fits only the turned screen: 80 + 1760 = 1840, within 1920 but beyond the old width of
// 1080.
TEST(ScriptedInput, ScreenAndSafeAreaLinesChangeTheScreenMidRun) {
    engine::Screen::Configure(1080, 1920, 0);
    engine::Engine engine;
    std::vector<engine::ScriptedEvent> events;
    std::string error;
    ASSERT_TRUE(engine::ScriptedInput::Parse(
        "2 screen 1920x1080\n3 safe-area 80,0,1760,1080\n4 safe-area 0,0,1080,1920\n", events,
        error))
        << error;
    engine::ScriptedInput::Set(events);
    engine.RunFrame();
    EXPECT_EQ(engine::Screen::Width(), 1080);
    engine.RunFrame();
    EXPECT_EQ(engine::Screen::Width(), 1920);
    EXPECT_EQ(engine::Screen::Height(), 1080);
    engine.RunFrame();
    EXPECT_EQ(engine::Screen::SafeArea(), (engine::Rect{80, 0, 1760, 1080}));
    engine.RunFrame();  // does not fit the landscape screen: kept as it was
    EXPECT_EQ(engine::Screen::SafeArea(), (engine::Rect{80, 0, 1760, 1080}));
    // The screen's state outlives the local engine; without this the landscape size would carry
    // over to later tests.
    engine::Screen::Reset();
}

TEST(Screen, RotatesTheVirtualScreenWhenThePermissionsAllow) {
    // The safe area's y counts from the bottom: 80 pixels are left out below, and 1920 - 80 - 1740
    // = 100 above.
    engine::Screen::Configure(1080, 1920, 0, engine::Rect{0, 80, 1080, 1740});
    ASSERT_TRUE(engine::Screen::RotateVirtual());
    EXPECT_EQ(engine::Screen::Width(), 1920);
    EXPECT_EQ(engine::Screen::Height(), 1080);
    // The 100-pixel top inset is now on the left, the 80-pixel bottom one on the right.
    EXPECT_EQ(engine::Screen::SafeArea(), (engine::Rect{100, 0, 1740, 1080}));
    EXPECT_EQ(engine::Screen::Orientation(), engine::ScreenOrientation::LandscapeLeft);
    ASSERT_TRUE(engine::Screen::RotateVirtual());
    // A second turn must undo the first exactly, giving back the same rectangle and not one
    // mirrored top to bottom.
    EXPECT_EQ(engine::Screen::SafeArea(), (engine::Rect{0, 80, 1080, 1740}));

    engine::Screen::SetAutorotateToLandscapeLeft(false);
    EXPECT_TRUE(engine::Screen::CanRotate());  // landscape right is still allowed
    engine::Screen::SetAutorotateToLandscapeRight(false);
    // With both landscape sides forbidden the turn is refused, and the width checked next shows
    // that the screen was left alone.
    EXPECT_FALSE(engine::Screen::RotateVirtual());
    EXPECT_EQ(engine::Screen::Width(), 1080);
    // Allows one landscape side again, so that the refusal below can come only from the fixed
    // orientation.
    engine::Screen::SetAutorotateToLandscapeLeft(true);
    engine::Screen::SetOrientation(engine::ScreenOrientation::Portrait);
    EXPECT_FALSE(engine::Screen::CanRotate());  // a fixed portrait never turns
    engine::Screen::Reset();
}

}  // namespace

// What a text field would see each frame: the typed text and the back key.
class TypingLog : public engine::ComponentT<TypingLog> {
  public:
    // Set by the test before the first frame; the vector has to outlive the frames that are run.
    std::vector<std::string>* frames = nullptr;
    void Update() override {
        // The suffix keeps the key apart from typed text, so a frame with neither is an empty
        // string.
        frames->push_back(engine::Input::TypedText() + (engine::Input::BackKeyDown() ? "|back" : ""));
    }
};

TEST(ScriptedInput, TextLinesTypeTheRestOfTheLineAndTheBackKeyWaitsWhileAFieldHoldsTheKeyboard) {
    std::vector<engine::ScriptedEvent> events;
    std::string error;
    ASSERT_TRUE(engine::ScriptedInput::Parse("2 text 12 a#b \n3 key Escape\n5 key Escape\n", events, error))
        << error;
    // The text line is one event that holds its whole string, so the other four come from the two
    // key lines, two each.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].kind, engine::ScriptedEvent::Kind::Text);
    EXPECT_EQ(events[0].text, "12 a#b ");   // spaces and '#' kept

    engine::Engine eng;
    std::vector<std::string> frames;
    engine::GameObject::Create("Log")->AddComponent<TypingLog>()->frames = &frames;
    engine::ScriptedInput::Set(events);
    // Set before the frames run, so the first Escape finds the keyboard taken and is not reported
    // as the back key.
    engine::Input::SetTextFocus(true);
    eng.RunFrames(3);   // frame 3: Escape goes to the field, which lets go of the keyboard
    // The test plays the field's part here. Frame 4 stays empty, so the Escape held back in frame
    // 3 is dropped, not delivered late.
    engine::Input::SetTextFocus(false);
    eng.RunFrames(3);
    // Removes the script so that no event is left for an engine created later.
    engine::ScriptedInput::Clear();
    // By frame: nothing, the text, the withheld Escape, nothing, the second Escape as the back
    // key, nothing.
    EXPECT_EQ(frames, (std::vector<std::string>{"", "12 a#b ", "", "", "|back", ""}));
    EXPECT_FALSE(engine::Input::TextFocus());
}
