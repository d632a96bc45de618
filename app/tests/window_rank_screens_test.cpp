// The ranks list in the window (not headless), played with the mouse: SDL mouse events pushed
// into SDL's queue open the list from the home screen's ranks button, drag it to the higher
// ranks and close it with its close button; the final screenshot is the home screen with the
// arenas bar and the x2 bar. Registered to run under xvfb-run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/tests/WindowRun.h"
#include "engine/Application.h"
#include "gameflow/flow/GameFlow.h"
#include "player/profile/CurrencyManager.h"
#include "progression/ranks/RanksPopUp.h"
#include "ui/widgets/TButton.h"

namespace {

using namespace windowtest;

TEST(GameWindowRankScreens, TheMouseOpensTheRanksListDragsItAndClosesIt) {
    ASSERT_TRUE(HasDisplay()) << "needs an X display (run under xvfb-run)";
    HomeRun run;
    run.seed = [] {
        Profile& p = *GameFlow_Template::i()->Profile;
        p.CurrentExp(300);
        p.CurrentRank(3);
        p.CompleteTutorial("AvatarTip");
        p.currentSugarTimeState = SugarTimeState{false, 2, 0};
        CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, 4);
        CurrencyManager::i()->SetCurrency(CurrencyManager::GAMES, 4);
    };
    struct Seen {
        bool opened = false, closed = false;
        float before = 0, after = 0;
        int closes = 0;
    } seen;
    RanksPopUp::DoOnClose = [&seen] { ++seen.closes; };
    run.script = [&seen](MenuController* m) -> engine::Routine {
        co_await Until([m] {
            return m->QueueDone() && m->ranksButton && m->ranksButton->gameObject()->ActiveInHierarchy() &&
                   m->playButton && m->playButton->Interactable();
        });
        co_await Wait(2);
        co_await Send(ClickEvents(m->ranksButton->gameObject()));
        co_await Until([] { return Shown<RanksPopUp>() && Shown<RanksPopUp>()->Interactable(); });
        seen.opened = true;
        RanksPopUp* list = Shown<RanksPopUp>();
        seen.before = list->ranksContent->anchoredPosition.y;
        // Drag the list down: the higher ranks come into view.
        co_await Send(DragEvents(CentreOf(list->scrollRect->gameObject()), -500));
        co_await Wait(30);
        seen.after = list->ranksContent->anchoredPosition.y;
        co_await Send(ClickEvents(list->closeBtn->gameObject()));
        co_await Until([] { return Shown<RanksPopUp>() == nullptr; });
        seen.closed = true;
        co_await Wait(30);
        engine::Application::Quit();
    };
    WindowGame game;
    setenv("GAME_STORE_DIR", (game.Dir() / "store").c_str(), 1);
    EXPECT_EQ(game.Run(run), 0);
    RanksPopUp::DoOnClose = nullptr;

    ASSERT_TRUE(seen.opened);
    EXPECT_LT(seen.after, seen.before - 200);  // moved down by the drag
    EXPECT_TRUE(seen.closed);
    EXPECT_EQ(seen.closes, 1);
    const nlohmann::json end = game.Dump();
    EXPECT_EQ(gametest::RequireComponent(end, "ArenasUIController")["rank"], 3);
    EXPECT_FLOAT_EQ(gametest::RequireComponent(end, "SugarTimeUIController")["width"].get<float>(), 280);
    const gametest::Shot png(game.shot);
    ASSERT_TRUE(png.Loaded());
    // The x2 fill's left end, pink, above the play button.
    const gametest::Pixel p = png.AtUp(540 - 235, 585);
    EXPECT_TRUE(p.r > 200 && p.b > 120 && p.g < p.r - 50) << p.r << "," << p.g << "," << p.b;
    KeepShot(game.shot, "ranks-window-home.png");
}

}  // namespace
