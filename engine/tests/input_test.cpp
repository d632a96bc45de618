#include "engine/Input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Object.h"
#include "engine/Time.h"

namespace {

struct Seen {
    long frame;
    int touches;
    engine::TouchPhase phase;
    bool back;
};

class Watcher : public engine::ComponentT<Watcher> {
  public:
    std::vector<Seen>* seen = nullptr;
    void Update() override {
        int n = engine::Input::TouchCount();
        seen->push_back({static_cast<long>(engine::Time::FrameCount()), n,
                         n ? engine::Input::GetTouch(0).phase : engine::TouchPhase::Canceled,
                         engine::Input::BackKeyDown()});
    }
};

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
    EXPECT_EQ(backFrames, (std::vector<long>{8}));
    EXPECT_EQ(engine::Input::PointerPosition(), engine::Vector2(10, 10));
}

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
    };
    for (const Case& c : cases) {
        std::vector<engine::ScriptedEvent> out;
        std::string error;
        EXPECT_FALSE(engine::ScriptedInput::Parse(c.text, out, error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " -> " << error;
    }
}

}  // namespace
