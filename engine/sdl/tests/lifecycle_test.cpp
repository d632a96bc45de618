// The desktop's window lifecycle as the phone's: minimised or hidden is a focus loss and a
// pause, clicking another window is neither.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Object.h"
#include "engine/sdl/SdlBackend.h"

namespace {

struct Recorder : engine::ComponentT<Recorder> {
    std::vector<std::string>* calls = nullptr;
    void OnApplicationPause(bool p) override { calls->push_back(p ? "pause" : "resume"); }
    void OnApplicationFocus(bool f) override { calls->push_back(f ? "focus" : "blur"); }
};

TEST(WindowLifecycle, OnlyMinimisingOrHidingPausesAndShowingResumes) {
    engine::Engine eng;
    std::vector<std::string> calls;
    engine::GameObject::Create("R")->AddComponent<Recorder>()->calls = &calls;
    engine::sdl::WindowLifecycle life;
    struct Step {
        SDL_WindowEventID event;
        std::vector<std::string> calls;
    };
    const std::vector<Step> steps = {
        {SDL_WINDOWEVENT_FOCUS_LOST, {}},  // another window was clicked
        {SDL_WINDOWEVENT_FOCUS_GAINED, {}},
        {SDL_WINDOWEVENT_MINIMIZED, {"blur", "pause"}},
        {SDL_WINDOWEVENT_HIDDEN, {}},  // already paused
        {SDL_WINDOWEVENT_FOCUS_LOST, {}},
        {SDL_WINDOWEVENT_RESTORED, {"resume", "focus"}},
        {SDL_WINDOWEVENT_RESTORED, {}},  // e.g. leaving a maximised size
        {SDL_WINDOWEVENT_HIDDEN, {"blur", "pause"}},
        {SDL_WINDOWEVENT_SHOWN, {"resume", "focus"}},
    };
    for (const Step& s : steps) {
        calls.clear();
        life.Handle(s.event, eng);
        EXPECT_EQ(calls, s.calls) << static_cast<int>(s.event);
    }
    EXPECT_FALSE(life.Paused());
}

}  // namespace
