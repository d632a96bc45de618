// The rate prompt in the window (not headless), with the mouse as SDL events: a returning player
// whose history holds six level sessions (a shipped rate level) arrives at home, the prompt asks,
// and a click on "Rate now" opens the store page (noted here, no browser under test) and lets
// the home screen's start-up queue finish. Registered to run under xvfb-run.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/tests/WindowRun.h"
#include "engine/Application.h"
#include "gameflow/flow/GameFlow.h"
#include "menus/MenuController.h"
#include "player/profile/CurrencyManager.h"
#include "ui/popups/PopUps.h"
#include "ui/widgets/TButton.h"

namespace {

using namespace windowtest;

PopUpObject* RatePrompt() {
    if (!PopUp_Template::PrefabsPool) return nullptr;
    for (auto& [alias, list] : *PopUp_Template::PrefabsPool)
        for (auto& w : list)
            if (w && w->InUse() && w->myConfig && w->myConfig->Alias == "Rate") return w.Get();
    return nullptr;
}

TEST(GameWindowRate, TheMouseAnswersRateNowAndTheStorePageOpens) {
    ASSERT_TRUE(HasDisplay()) << "needs an X display (run under xvfb-run)";
    std::vector<std::string> opened;
    engine::Application::SetUrlOpener([&opened](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    HomeRun run;
    run.seed = [] {
        Profile& p = *GameFlow_Template::i()->Profile;
        p.CurrentRank(3);
        CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, 4);
        p.CompleteTutorial("AvatarTip");
        std::vector<LevelProfile> history(6, LevelProfile(LevelSession()));
        p.LevelHistory(history);
    };
    bool asked = false, answered = false, queueDone = false, seen = false;
    run.script = [&](MenuController*) -> engine::Routine {
        co_await Until([] {
            PopUpObject* p = RatePrompt();
            return p && p->ButtonsActive && p->YesButton.Get() && p->YesButton->Interactable();
        });
        asked = true;
        PopUpObject* prompt = RatePrompt();
        co_await Settled(prompt->YesButton->gameObject());
        co_await Send(ClickEvents(prompt->YesButton->gameObject()));
        co_await Until([] { return RatePrompt() == nullptr; });
        answered = true;
        co_await Until([] { return MenuController::i() && MenuController::i()->QueueDone(); });
        queueDone = true;
        seen = GameFlow_Template::i()->Profile->RatePopUpSeen;
        co_await Until([&opened] { return !opened.empty(); });
        engine::Application::Quit();
    };
    WindowGame game;
    EXPECT_EQ(game.Run(run), 0);
    engine::Application::SetUrlOpener(nullptr);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(queueDone) << "the home queue waits for the prompt's answer";
    EXPECT_TRUE(seen);
    EXPECT_EQ(opened, std::vector<std::string>{"https://matchduel.example/get"});
    const nlohmann::json end = game.Dump();
    EXPECT_EQ(gametest::RequireComponent(end, "RateManager").value("shown", 0), 1);
}

}  // namespace
