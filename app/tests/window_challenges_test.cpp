// The challenge screens in the window (not headless): a returning player whose points wait on two
// steps comes home and the start-up opens the track; the mouse drags the track, clicks an arrow,
// claims the first step and closes the track with its close button; a click on the home screen's
// challenge button opens it again and Escape closes it. Registered to run under xvfb-run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ui/popups/PopUps.h"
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
#include "progression/challenges/ChallengesManager.h"
#include "progression/challengescreens/ChallengesPopUp.h"
#include "progression/challengescreens/ChallengesUIController.h"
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

engine::Vector3 Centre(engine::GameObject* go) {
    auto* rt = engine::RectTransform::Of(go);
    const engine::Rect r = rt->rect();
    return rt->TransformPoint({r.x + r.width / 2, r.y + r.height / 2, 0});
}

// A mouse click on the object's centre two frames from now.
void ClickOn(engine::GameObject* go) {
    const auto c = Centre(go);
    Script(std::to_string(Frame() + 2) + " tap " + std::to_string(int(c.x)) + " " + std::to_string(int(c.y)) + "\n");
}

// The mouse pressed on the object's centre, moved `dx` to the side in steps, released.
void DragFrom(engine::GameObject* go, int dx) {
    const auto c = Centre(go);
    const int x = int(c.x), y = int(c.y), f = Frame() + 2;
    std::string s = std::to_string(f) + " down " + std::to_string(x) + " " + std::to_string(y) + "\n";
    for (int i = 1; i <= 6; ++i)
        s += std::to_string(f + i) + " move " + std::to_string(x + dx * i / 6) + " " + std::to_string(y) + "\n";
    s += std::to_string(f + 8) + " up " + std::to_string(x + dx) + " " + std::to_string(y) + "\n";
    Script(s);
}

float ContentX(ChallengesPopUp* p) { return engine::RectTransform::Of(p->content.Get())->anchoredPosition.x; }

TEST(GameWindowChallenges, TheMouseDragsTheTrackClaimsAStepAndClosesItTheButtonOpensItEscapeCloses) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "needs an X display (run under xvfb-run)";
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    int token = 0;
    std::vector<int> steps;
    GEvent_GF_AfterSplash::RegisterListener(
        [&steps](GEvent_GF_AfterSplash&) {
            Profile& p = *GameFlow_Template::i()->Profile;
            p.CurrentRank(5);
            CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, 4);
            p.CompleteTutorial("AvatarTip");
            ChallengesManager* m = ChallengesManager::i();
            if (!m || !m->CurrentChallenge()) return;
            steps = m->CurrentChallenge()->StepPoints();
            if (steps.size() >= 3) m->AddChallengePoints((steps[1] + steps[2]) / 2, true);
        },
        &token);
    float before = 0, dragged = 0, arrowed = 0, leftmost = 0;
    bool opened = false, claimed = false, closedByButton = false, reopened = false, escapeClosed = false,
         stayedHome = false, reached = false;
    std::string badgeAfter;
    std::function<engine::Routine()> script = [&]() -> engine::Routine {
        co_await Until([] { return Shown<ChallengesPopUp>() && Shown<ChallengesPopUp>()->Interactable(); });
        ChallengesPopUp* popup = Shown<ChallengesPopUp>();
        opened = true;
        co_await Wait(10);
        before = ContentX(popup);
        DragFrom(popup->contentParent.Get(), -300);
        co_await Wait(60);
        dragged = ContentX(popup);
        ClickOn(popup->rightArrow.Get());
        co_await Wait(30);
        arrowed = ContentX(popup);
        // Back to the start of the track, where the first step waits.
        for (int i = 0; i < 12 && popup->leftArrow->ActiveInHierarchy(); ++i) {
            ClickOn(popup->leftArrow.Get());
            co_await Wait(30);
        }
        leftmost = ContentX(popup);
        ChallengeRewardUI* first = nullptr;
        for (auto& w : popup->rewardsUI)
            if (ChallengeRewardUI* s = w.Get(); s && s->InUse && s->position == 0) first = s;
        if (!first) {
            engine::Application::Quit();
            co_return;
        }
        ClickOn(first->button->gameObject());
        co_await Until([first] { return first->State() == ChallengeRewardState::CLAIMED; });
        claimed = true;
        // The step's reward shows in the reward chest, which closes by itself.
        co_await Until([] { return !PopUp_Template::IsAdvancedPopUpActive(PopUp::CHEST_ADV_POPUP); });
        co_await Wait(20);
        ClickOn(popup->closeBtn->gameObject());
        co_await Until([popup] { return !popup->gameObject()->ActiveSelf(); });
        closedByButton = true;
        co_await Until([] { return MenuController::i() && MenuController::i()->QueueDone(); });
        co_await Wait(10);
        ChallengesUIController* button = Shown<ChallengesUIController>();
        if (!button) {
            engine::Application::Quit();
            co_return;
        }
        badgeAfter = button->alertText->text();
        ClickOn(button->challengeBtn->gameObject());
        co_await Until([popup] { return popup->gameObject()->ActiveSelf() && popup->Interactable(); });
        reopened = true;
        Script(std::to_string(Frame() + 2) + " key Escape\n");
        co_await Until([popup] { return !popup->gameObject()->ActiveSelf(); });
        escapeClosed = true;
        co_await Wait(30);
        stayedHome = engine::SceneManager::GetActiveScene() &&
                     engine::SceneManager::GetActiveScene()->Name() == "Menu" && MenuController::i();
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
    std::vector<const char*> argv = {"game", "--frames", "6000", "--data-dir", data.c_str(),
                                     "--dump-state", state.c_str(), "--screenshot", shot.c_str()};
    EXPECT_EQ(RunGame(static_cast<int>(argv.size()), argv.data()), 0);
    GEvent_GF_AfterSplash::UnregisterListener(&token);
    GEvent_InitializeBackground::UnregisterListener(&homeToken);
    engine::Screen::Reset();

    ASSERT_GE(steps.size(), 3u) << "a challenge runs every month of the shipped list";
    EXPECT_TRUE(opened) << "the start-up opened the track";
    EXPECT_LT(dragged, before - 100) << "the drag moved the track to the left";
    EXPECT_LT(arrowed, dragged) << "the right arrow moves the track on";
    EXPECT_GT(leftmost, arrowed + 300) << "the left arrow brings the track back";
    EXPECT_TRUE(claimed);
    EXPECT_TRUE(closedByButton);
    EXPECT_EQ(badgeAfter, "1");
    EXPECT_TRUE(reopened);
    EXPECT_TRUE(escapeClosed);
    EXPECT_TRUE(stayedHome) << "Escape closed the track only";
    ASSERT_TRUE(reached);
    const nlohmann::json end = nlohmann::json::parse(std::ifstream(state));
    EXPECT_EQ(end["activeScene"], "Menu");
    const nlohmann::json button = gametest::RequireComponent(end, "ChallengesUIController");
    EXPECT_TRUE(button["shown"]);
    EXPECT_EQ(button["badge"], "1") << "one step still waits";
    if (const char* keep = std::getenv("GAME_TEST_SHOTS"))
        std::filesystem::copy_file(shot, std::filesystem::path(keep) / "challenges-window-home.png",
                                   std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
