// The roulette in the window (not headless): a returning player with two free spins clicks the
// home screen's roulette button, clicks Spin, and once the prize is in and the wheel is back the
// Escape key is pressed (it must leave the pop-up open) and the mouse closes the pop-up with its
// back button. Registered to run under xvfb-run.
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
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/gfx/RectTransform.h"
#include "engine/tests/TempDir.h"
#include "framework/GEvents.h"
#include "framework/save/CipherSettings.h"
#include "gameflow/flow/GameFlow.h"
#include "menus/MenuController.h"
#include "player/profile/CurrencyManager.h"
#include "progression/roulette/screens/Roulette.h"
#include "progression/roulette/screens/RoulettePopUp.h"
#include "ui/widgets/TButton.h"

namespace {

int Frame() { return static_cast<int>(engine::Time::FrameCount()); }

RoulettePopUp* Shown() {
    for (RoulettePopUp* p : engine::FindObjectsOfType<RoulettePopUp>())
        if (p->gameObject()->ActiveInHierarchy()) return p;
    return nullptr;
}

template <class F>
engine::Routine Until(F done) {
    while (!done()) co_await engine::NextFrame();
}

void Script(const std::string& what) {
    std::vector<engine::ScriptedEvent> events;
    std::string error;
    ASSERT_TRUE(engine::ScriptedInput::Parse(std::to_string(Frame() + 2) + " " + what + "\n", events, error)) << error;
    engine::ScriptedInput::Set(std::move(events));
}

std::pair<int, int> Centre(engine::GameObject* go) {
    auto* rt = engine::RectTransform::Of(go);
    const engine::Rect r = rt->rect();
    const auto c = rt->TransformPoint({r.x + r.width / 2, r.y + r.height / 2, 0});
    return {int(c.x), int(c.y)};
}

// A mouse click on the object's centre two frames from now.
void ClickOn(engine::GameObject* go) {
    const auto [x, y] = Centre(go);
    Script("tap " + std::to_string(x) + " " + std::to_string(y));
}

// Until the object has stood still for ten frames (the window's opening animation is over).
engine::Routine Settled(engine::GameObject* go) {
    std::pair<int, int> last{-1, -1};
    for (int still = 0; still < 10; co_await engine::NextFrame()) {
        const auto now = Centre(go);
        still = now == last ? still + 1 : 0;
        last = now;
    }
}

TEST(GameWindowRoulette, TheMouseSpinsTheWheelAndClosesItEscapeLeavesItOpen) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "needs an X display (run under xvfb-run)";
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    int token = 0;
    GEvent_GF_AfterSplash::RegisterListener(
        [](GEvent_GF_AfterSplash&) {
            GameFlow_Template::i()->Profile->CurrentRank(3);
            CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, 4);
            CurrencyManager::i()->SetCurrency(CurrencyManager::GAMES, 4);
            CurrencyManager::i()->SetCurrency(CurrencyManager::ROULETTE, 2);
            GameFlow_Template::i()->Profile->CompleteTutorial("AvatarTip");
        },
        &token);
    bool reached = false, keptOpenByEscape = false, spun = false;
    int spinsAfter = -1;
    std::function<engine::Routine()> script = [&]() -> engine::Routine {
        MenuController* m = MenuController::i();
        co_await Until([m] { return m->QueueDone(); });
        // The home screen's buttons are placed by the layout after the start-up.
        const int placed = Frame() + 30;
        co_await Until([placed] { return Frame() >= placed; });
        ClickOn(m->rouletteButton->gameObject());
        co_await Until([] { return Shown() && Shown()->Clickable(); });
        RoulettePopUp* p = Shown();
        co_await Settled(p->_roulette->_spinButton->gameObject());
        ClickOn(p->_roulette->_spinButton->gameObject());
        co_await Until([p] { return p->_roulette->Rotating() != roulette::RotationState::Stopped; });
        spun = true;
        co_await Until([p] {
            return p->_roulette->Rotating() == roulette::RotationState::Stopped && !p->chestData &&
                   p->backButton->Interactable();
        });
        spinsAfter = CurrencyManager::i()->GetCurrency(CurrencyManager::ROULETTE);
        Script("key Escape");
        const int wait = Frame() + 20;
        co_await Until([wait] { return Frame() >= wait; });
        keptOpenByEscape = Shown() == p;
        co_await Settled(p->backButton->gameObject());
        ClickOn(p->backButton->gameObject());
        co_await Until([] { return !Shown(); });
        const int settled = Frame() + 20;
        co_await Until([settled] { return Frame() >= settled; });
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
    std::vector<const char*> argv = {"game", "--frames", "100000", "--data-dir", data.c_str(), "--dump-state",
                                     state.c_str()};
    EXPECT_EQ(RunGame(static_cast<int>(argv.size()), argv.data()), 0);
    GEvent_GF_AfterSplash::UnregisterListener(&token);
    GEvent_InitializeBackground::UnregisterListener(&homeToken);
    engine::Screen::Reset();

    ASSERT_TRUE(reached);
    EXPECT_TRUE(spun);
    EXPECT_TRUE(keptOpenByEscape);
    EXPECT_EQ(spinsAfter, 1);
    const nlohmann::json end = nlohmann::json::parse(std::ifstream(state));
    EXPECT_EQ(end["activeScene"], "Menu") << "Escape did not leave the game";
    const nlohmann::json popup = gametest::RequireComponent(end, "RoulettePopUp");
    EXPECT_FALSE(popup["open"]);
}

}  // namespace
