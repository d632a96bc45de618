// The quest list in the window (not headless), with the mouse as SDL events: a returning player
// whose profile holds quests waiting {7, 2}, active {5} and collected {1} clicks the home
// screen's quest button; the list shows 2, 7, a separator, 5, a separator, 1; a double click on
// the collect button of quest 2 credits its coins once and moves it to the collected group; a click
// on its collected row collects nothing; the close button closes the list. Registered to run
// under xvfb-run.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/tests/QuestSeed.h"
#include "app/tests/WindowRun.h"
#include "engine/Application.h"
#include "gameflow/flow/GameFlow.h"
#include "menus/MenuController.h"
#include "player/profile/CurrencyManager.h"
#include "progression/questscreens/QuestSlate.h"
#include "progression/questscreens/QuestUIManager.h"
#include "ui/popups/PopUps.h"
#include "ui/widgets/TButton.h"

namespace {

using namespace windowtest;

QuestSlate* RowOf(QuestUIManager* p, int id) {
    for (auto& w : p->Pool)
        if (QuestSlate* s = w.Get(); s && s->gameObject()->ActiveSelf() && s->myQuest && s->myQuest->ID() == id)
            return s;
    return nullptr;
}

TEST(GameWindowQuests, TheMouseOpensTheQuestListCollectsAQuestOnceAndClosesIt) {
    ASSERT_TRUE(HasDisplay()) << "needs an X display (run under xvfb-run)";
    HomeRun run;
    run.seed = [] {
        Profile& p = *GameFlow_Template::i()->Profile;
        p.CurrentRank(4);
        CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, 4);
        p.CompleteTutorial("AvatarTip");
        questtest::SeedQuests();
    };
    std::vector<int> opened, collected;
    int coinsBefore = -1, coinsAfter = -1, coinsAtEnd = -1;
    bool closed = false, reached = false;
    run.script = [&](MenuController*) -> engine::Routine {
        co_await Until([] { return MenuController::i() && MenuController::i()->QueueDone(); });
        engine::GameObject* button = engine::GameObject::FindActive("MenuCanvas/PopUpButtons/QuestButton");
        if (!button) {
            engine::Application::Quit();
            co_return;
        }
        co_await Settled(button);
        co_await Send(ClickEvents(button));
        co_await Until([] { return QuestUIManager::i() && QuestUIManager::i()->Clickable(); });
        QuestUIManager* list = QuestUIManager::i();
        opened = list->Shown();
        QuestSlate* row = RowOf(list, 2);
        if (!row) {
            engine::Application::Quit();
            co_return;
        }
        engine::GameObject* collect = row->myButton->gameObject();
        co_await Settled(collect);
        coinsBefore = CurrencyManager::i()->GetCurrency(CurrencyManager::MONEY);
        // A double click: the second comes before the button's click has run.
        std::vector<SDL_Event> twice = ClickEvents(collect);
        for (const SDL_Event& e : ClickEvents(collect)) twice.push_back(e);
        co_await Send(twice);
        co_await Until([list] { return list->Rebuilds() > 1; });
        co_await Wait(60);
        collected = list->Shown();
        // The counter counts up after the coins' flight; the balance is credited at once.
        coinsAfter = CurrencyManager::i()->GetCurrency(CurrencyManager::MONEY);
        // A click on quest 2's row, collected now, collects nothing.
        co_await Send(ClickEvents(RowOf(list, 2)->gameObject()));
        co_await Wait(60);
        coinsAtEnd = CurrencyManager::i()->GetCurrency(CurrencyManager::MONEY);
        co_await Send(ClickEvents(list->CloseButton->gameObject()));
        co_await Until([] { return !PopUp_Template::IsAdvancedPopUpActive(QuestUIManager::ALIAS); });
        closed = true;
        reached = true;
        engine::Application::Quit();
    };
    WindowGame game;
    EXPECT_EQ(game.Run(run), 0);
    ASSERT_TRUE(reached);
    EXPECT_EQ(opened, (std::vector<int>{2, 7, 0, 5, 0, 1}));
    EXPECT_EQ(collected, (std::vector<int>{7, 0, 5, 0, 1, 2}));
    EXPECT_EQ(coinsAfter - coinsBefore, questtest::kReward2);
    EXPECT_EQ(coinsAtEnd, coinsAfter) << "a collected row collects nothing";
    EXPECT_TRUE(closed);
    const nlohmann::json end = game.Dump();
    EXPECT_EQ(end["activeScene"], "Menu");
}

}  // namespace
