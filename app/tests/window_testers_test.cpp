// The ads test console and the testers in the window (not headless), with the mouse: from the
// home screen's "Dev" button and the developer menu's entries, the console's check button
// prints its stamped answer; the level list opens over the home screen and its Close button
// shuts it; the gift widget, the gesture logger (a click logs its touch) and the frame rate (its
// start button) each answer the mouse; Escape leaves each scene for the home screen.
// Registered to run under xvfb-run.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/tests/WindowRun.h"
#include "devtools/adsconsole/TestAdmob.h"
#include "devtools/menu/DevMenu.h"
#include "devtools/testers/NivelesTest.h"
#include "devtools/testers/Test_DailyGiftWG.h"
#include "devtools/testers/TouchManager_tester.h"
#include "devtools/testers/fps.h"
#include "engine/Application.h"
#include "engine/Scene.h"
#include "engine/gfx/Graphic.h"
#include "framework/BackKey.h"
#include "gameflow/flow/GameFlow.h"
#include "player/profile/CurrencyManager.h"

namespace {

using namespace windowtest;

std::string ActiveScene() {
    const engine::Scene* s = engine::SceneManager::GetActiveScene();
    return s ? s->Name() : "";
}

engine::GameObject* EntryOf(const std::string& label) {
    DevMenu* m = DevMenu::Current();
    const auto& entries = DevMenu::Entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].label == label && m)
            return m->gameObject()->Find("View/Panel/Entry" + std::to_string(i));
    return nullptr;
}

template <class T>
T* First() {
    auto all = engine::FindObjectsOfType<T>(true);
    return all.empty() ? nullptr : all.front();
}

TEST(GameWindowTesters, TheMouseDrivesTheConsoleAndTheTestersThroughTheDeveloperMenu) {
    ASSERT_TRUE(HasDisplay()) << "needs an X display (run under xvfb-run)";
    HomeRun run;
    run.screenshot = false;
    run.frames = 7200;   // the walk takes well under a minute; a stall ends the run
    run.seed = [] {
        GameFlow_Template::i()->Profile->CurrentRank(3);
        CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, 4);
        GameFlow_Template::i()->Profile->CompleteTutorial("AvatarTip");
    };
    bool started = false, reached = false;
    std::string stage = "home";
    std::string checkLine, fpsText, touchLine;
    bool listOpened = false, listClosed = false, giftAnswered = false;
    std::vector<std::string> scenesLeft;
    // Opens the developer menu with the home's button or F10 and clicks the entry.
    const auto choose = [](const std::string& label, bool fromHome) -> engine::Routine {
        if (fromHome) {
            MenuController* m = MenuController::i();
            engine::GameObject* dev = m ? m->debugButtons->Find("DevButton") : nullptr;
            co_await Settled(dev);
            co_await Send(ClickEvents(dev));
        } else {
            Soon("key F10");
        }
        co_await Until([] { return DevMenu::Current() && DevMenu::Current()->IsOpen(); });
        co_await Wait(5);
        co_await Send(ClickEvents(EntryOf(label)));
    };
    const auto home = [&](const std::string& from) -> engine::Routine {
        Soon("key Escape");
        co_await Until([] { return ActiveScene() == "Menu" && MenuController::i() && MenuController::i()->QueueDone(); });
        scenesLeft.push_back(from);
        co_await Wait(20);
    };
    const auto drive = [&]() -> engine::Routine {
        stage = "console";
        std::fprintf(stderr, "WALK %s at frame %d\n", stage.c_str(), Frame());
        co_await choose("AdmobTestScene", true);
        co_await Until([] { return First<TestAdmob>() && First<TestAdmob>()->Subscribed() == 19; });
        co_await Wait(10);
        TestAdmob* console = First<TestAdmob>();
        co_await Send(ClickEvents(console->gameObject()->Find("Frame/Interstitial/CheckButton")));
        co_await Until([console] { return !console->lines->empty() && console->lines->back().find("Behaviour said") != std::string::npos; });
        checkLine = console->lines->back();
        co_await home("AdmobTestScene");

        stage = "levels";
        std::fprintf(stderr, "WALK %s at frame %d\n", stage.c_str(), Frame());
        co_await choose("NivelesTest", false);
        co_await Until([] { return NivelesTest::instance.Get() && NivelesTest::instance->Open(); });
        listOpened = true;
        co_await Wait(10);
        co_await Send(ClickEvents(NivelesTest::instance->gameObject()->Find("Panel/CloseButton")));
        co_await Until([] { return !NivelesTest::instance->Open(); });
        listClosed = ActiveScene() == "Menu";

        stage = "gift";
        std::fprintf(stderr, "WALK %s at frame %d\n", stage.c_str(), Frame());
        co_await choose("DailyGiftTest", false);
        co_await Until([] { return First<Test_DailyGiftWG>() && First<Test_DailyGiftWG>()->Asked() > 0; });
        co_await Wait(10);
        {
            Test_DailyGiftWG* w = First<Test_DailyGiftWG>();
            if (w->ActiveGO->ActiveSelf()) {
                co_await Send(ClickEvents(w->ActiveGO->Find("GetGiftButton")));
                co_await Until([w] { return w->DisabledGO->ActiveSelf(); });
                // The chest shows over the widget; it closes by itself (or with the back key).
                co_await Wait(30);
                while (BackKey::PopUpShowing()) {
                    Soon("key Escape");
                    co_await Wait(60);
                }
            }
            giftAnswered = w->DisabledGO->ActiveSelf() && !w->ClockText->text().empty();
        }
        co_await home("DailyGiftTest");

        stage = "touch";
        std::fprintf(stderr, "WALK %s at frame %d\n", stage.c_str(), Frame());
        co_await choose("TouchTest", false);
        co_await Until([] { return First<TouchManager_tester>() && First<TouchManager_tester>()->Listening(); });
        co_await Wait(10);
        co_await Send(ClickEvents(First<TouchManager_tester>()->gameObject()->Find("Log")));
        co_await Until([] { return !First<TouchManager_tester>()->Recent().empty(); });
        touchLine = First<TouchManager_tester>()->Recent().back();
        co_await home("TouchTest");

        stage = "fps";
        std::fprintf(stderr, "WALK %s at frame %d\n", stage.c_str(), Frame());
        co_await choose("FpsTest", false);
        co_await Until([] { return First<fps>() != nullptr; });
        co_await Wait(10);
        co_await Send(ClickEvents(engine::GameObject::FindActive("FpsTestCanvas/Frame/StartButton")));
        co_await Until([] { return First<fps>()->texto.Get() && !First<fps>()->texto->text().empty(); });
        fpsText = First<fps>()->texto->text();
        co_await home("FpsTest");
        reached = true;
        engine::Application::Quit();
    };
    run.script = [&](MenuController* m) -> engine::Routine {
        if (started) co_return;   // the home screen is set up again after each tester
        started = true;
        std::fprintf(stderr, "WALK home at frame %d\n", Frame());
        co_await Until([m] { return m->QueueDone(); });
        co_await Wait(30);
        // The menu's object outlives the scenes the walk goes through.
        DevMenu::Install()->StartCoroutine(drive);
    };
    WindowGame game;
    EXPECT_EQ(game.Run(run), 0);

    ASSERT_TRUE(reached) << "stopped at " << stage;
    EXPECT_EQ(checkLine.substr(8, 30), " Interstitial Behaviour said: ") << checkLine;
    EXPECT_TRUE(listOpened);
    EXPECT_TRUE(listClosed);
    EXPECT_TRUE(giftAnswered);
    EXPECT_EQ(touchLine.substr(0, 15), "Touch Begin at ") << touchLine;
    EXPECT_FALSE(fpsText.empty());
    EXPECT_GT(std::stod(fpsText), 1.0) << fpsText;
    EXPECT_EQ(scenesLeft, (std::vector<std::string>{"AdmobTestScene", "DailyGiftTest", "TouchTest", "FpsTest"}));
    EXPECT_EQ(game.Dump()["activeScene"], "Menu");
}

}  // namespace
