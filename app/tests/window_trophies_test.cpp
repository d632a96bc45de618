// The trophies in the window (not headless): a returning player who won one trophy clicks the
// home screen's trophy button with the mouse; the pop-up shows the twelve trophies with that one
// lit; Escape closes it and leaves the home screen; a second click opens it again and the mouse
// closes it with its close button. Registered to run under xvfb-run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/tests/GameRun.h"
#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/Routine.h"
#include "engine/Scene.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/gfx/RectTransform.h"
#include "engine/tests/TempDir.h"
#include "framework/GEvents.h"
#include "framework/save/CipherSettings.h"
#include "gameflow/flow/GameFlow.h"
#include "menus/MenuController.h"
#include "player/profile/CurrencyManager.h"
#include "progression/trophies/TrophiesPopUp.h"
#include "progression/trophies/TrophyUIButton.h"
#include "ui/widgets/TButton.h"

namespace {

int Frame() { return static_cast<int>(engine::Time::FrameCount()); }

template <class T>
T* Shown() {
    for (T* p : engine::FindObjectsOfType<T>())
        if (p->gameObject()->ActiveInHierarchy()) return p;
    return nullptr;
}

template <class F>
engine::Routine Until(F done) {
    while (!done()) co_await engine::NextFrame();
}

engine::Routine Wait(int frames) {
    const int end = Frame() + frames;
    while (Frame() < end) co_await engine::NextFrame();
}

void Script(const std::string& line) {
    std::vector<engine::ScriptedEvent> events;
    std::string error;
    ASSERT_TRUE(engine::ScriptedInput::Parse(line, events, error)) << error;
    engine::ScriptedInput::Set(std::move(events));
}

// A mouse click on the object's centre two frames from now.
void ClickOn(engine::GameObject* go) {
    auto* rt = engine::RectTransform::Of(go);
    const engine::Rect r = rt->rect();
    const auto c = rt->TransformPoint({r.x + r.width / 2, r.y + r.height / 2, 0});
    Script(std::to_string(Frame() + 2) + " tap " + std::to_string(int(c.x)) + " " + std::to_string(int(c.y)) + "\n");
}

TEST(GameWindowTrophies, TheMouseOpensTheTrophiesEscapeAndTheCloseButtonCloseThem) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "needs an X display (run under xvfb-run)";
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    int token = 0;
    GEvent_GF_AfterSplash::RegisterListener(
        [](GEvent_GF_AfterSplash&) {
            Profile& p = *GameFlow_Template::i()->Profile;
            p.CurrentRank(4);
            CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, 4);
            p.CompleteTutorial("AvatarTip");
            p.UnlockTrophy("BALL_CHASE");
        },
        &token);
    std::string counter;
    std::vector<std::string> lit;
    size_t shownIds = 0;
    bool escapeClosed = false, stayedHome = false, buttonClosed = false, reached = false;
    std::function<engine::Routine()> script = [&]() -> engine::Routine {
        co_await Until([] { return MenuController::i() && MenuController::i()->QueueDone(); });
        TrophyUIButton* count = Shown<TrophyUIButton>();
        if (!count) {
            engine::Application::Quit();
            co_return;
        }
        co_await Wait(5);
        counter = count->trophiesText->text();
        ClickOn(count->gameObject());
        co_await Until([] { return Shown<TrophiesPopUp>() && Shown<TrophiesPopUp>()->Interactable(); });
        TrophiesPopUp* popup = Shown<TrophiesPopUp>();
        shownIds = popup->ShownIds().size();
        for (auto& w : popup->trophiesPool)
            if (TrophyUI* row = w.Get(); row && row->InUse && row->Lit()) lit.push_back(row->Icon());
        Script(std::to_string(Frame() + 2) + " key Escape\n");
        co_await Until([popup] { return !popup->gameObject()->ActiveSelf(); });
        escapeClosed = true;
        co_await Wait(30);
        stayedHome = engine::SceneManager::GetActiveScene() &&
                     engine::SceneManager::GetActiveScene()->Name() == "Menu" && MenuController::i();
        ClickOn(count->gameObject());
        co_await Until([popup] { return popup->gameObject()->ActiveSelf() && popup->Interactable(); });
        co_await Wait(10);
        ClickOn(popup->closeBtn->gameObject());
        co_await Until([popup] { return !popup->gameObject()->ActiveSelf(); });
        buttonClosed = true;
        co_await Wait(20);
        reached = true;
        engine::Application::Quit();
    };
    int homeToken = 0;
    GEvent_InitializeBackground::RegisterListener(
        [&script](GEvent_InitializeBackground&) {
            if (MenuController* m = MenuController::i()) m->StartCoroutine(script());
        },
        &homeToken);
    TempDir dir;
    CipherSettings::Forget();
    const std::string data = (dir.Path() / "data").string();
    const std::string state = (dir.Path() / "state.json").string();
    const std::string shot = (dir.Path() / "shot.png").string();
    std::vector<const char*> argv = {"game", "--frames", "100000", "--data-dir", data.c_str(),
                                     "--dump-state", state.c_str(), "--screenshot", shot.c_str()};
    EXPECT_EQ(RunGame(static_cast<int>(argv.size()), argv.data()), 0);
    GEvent_GF_AfterSplash::UnregisterListener(&token);
    GEvent_InitializeBackground::UnregisterListener(&homeToken);
    engine::Screen::Reset();

    EXPECT_EQ(counter, "1/12");
    EXPECT_EQ(shownIds, 12u);
    EXPECT_EQ(lit, std::vector<std::string>{"Challenge_Trophy_BALL_CHASE"});
    EXPECT_TRUE(escapeClosed);
    EXPECT_TRUE(stayedHome) << "Escape closed the pop-up only";
    EXPECT_TRUE(buttonClosed);
    ASSERT_TRUE(reached);
    const nlohmann::json end = nlohmann::json::parse(std::ifstream(state));
    EXPECT_EQ(end["activeScene"], "Menu");
    EXPECT_EQ(gametest::RequireComponent(end, "TrophyUIButton")["text"], "1/12");
    if (const char* keep = std::getenv("GAME_TEST_SHOTS"))
        std::filesystem::copy_file(shot, std::filesystem::path(keep) / "trophies-window-home.png",
                                   std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
