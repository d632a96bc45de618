// The challenge screens in the window (not headless): a returning player whose points wait on two
// steps comes home and the start-up opens the track; the mouse drags the track, clicks an arrow,
// claims the first step and closes the track with its close button; a click on the home screen's
// challenge button opens it again and Escape closes it. Registered to run under xvfb-run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/tests/WindowRun.h"
#include "engine/Application.h"
#include "engine/Scene.h"
#include "gameflow/flow/GameFlow.h"
#include "player/profile/CurrencyManager.h"
#include "progression/challenges/ChallengesManager.h"
#include "progression/challengescreens/ChallengesPopUp.h"
#include "progression/challengescreens/ChallengesUIController.h"
#include "ui/popups/PopUps.h"
#include "ui/widgets/TButton.h"

namespace {

using namespace windowtest;

// The track's scroll offset: it falls as the track moves on to later steps and rises on the way
// back.
float ContentX(ChallengesPopUp* p) { return engine::RectTransform::Of(p->content.Get())->anchoredPosition.x; }

TEST(GameWindowChallenges, TheMouseDragsTheTrackClaimsAStepAndClosesItTheButtonOpensItEscapeCloses) {
    ASSERT_TRUE(HasDisplay()) << "needs an X display (run under xvfb-run)";
    HomeRun run;
    run.frames = 6000;
    // The seed and the script fill these locals by reference, so they are declared here and
    // checked after the run returns.
    std::vector<int> steps;
    run.seed = [&steps] {
        Profile& p = *GameFlow_Template::i()->Profile;
        p.CurrentRank(5);
        CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, 4);
        p.CompleteTutorial("AvatarTip");
        ChallengesManager* m = ChallengesManager::i();
        // Leaving here keeps `steps` empty, which the size check after the run reports.
        if (!m || !m->CurrentChallenge()) return;
        steps = m->CurrentChallenge()->StepPoints();
        // Halfway between the second and third step's points: with steps at 10, 20 and 40 it adds
        // 30, so a player starting from zero reaches two steps and not the third.
        if (steps.size() >= 3) m->AddChallengePoints((steps[1] + steps[2]) / 2, true);
    };
    float before = 0, dragged = 0, arrowed = 0, leftmost = 0;
    // Each flag is set after the wait before it ends, so the first one still false tells where the
    // script stopped.
    bool opened = false, claimed = false, closedByButton = false, reopened = false, escapeClosed = false,
         stayedHome = false, reached = false;
    std::string badgeAfter;
    run.script = [&](MenuController*) -> engine::Routine {
        // Being shown is not enough: the script sends no mouse input until the pop-up is
        // interactable.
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
            // The loop ends when the left arrow goes inactive; the limit of 12 clicks keeps an
            // arrow that stays active from holding the script here.
            ClickOn(popup->leftArrow.Get());
            co_await Wait(30);
        }
        leftmost = ContentX(popup);
        ChallengeRewardUI* first = nullptr;
        // The first step is found by its position, not its place in the list, and entries not in
        // use are passed over.
        for (auto& w : popup->rewardsUI)
            if (ChallengeRewardUI* s = w.Get(); s && s->InUse && s->position == 0) first = s;
        if (!first) {
            // Ends the run at once; `claimed` and the later flags stay false, so the checks below
            // fail.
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
        // The home screen's queue has to finish before its challenge button is looked up and
        // clicked.
        co_await Until([] { return MenuController::i() && MenuController::i()->QueueDone(); });
        co_await Wait(10);
        ChallengesUIController* button = Shown<ChallengesUIController>();
        if (!button) {
            engine::Application::Quit();
            co_return;
        }
        // Read before the track opens again: two steps were reached and one is claimed, which
        // leaves 1.
        badgeAfter = button->alertText->text();
        ClickOn(button->challengeBtn->gameObject());
        // The same pointer serves again, since closing is seen as the object going inactive, not
        // as its destruction.
        co_await Until([popup] { return popup->gameObject()->ActiveSelf() && popup->Interactable(); });
        reopened = true;
        Soon("key Escape");
        co_await Until([popup] { return !popup->gameObject()->ActiveSelf(); });
        escapeClosed = true;
        // Time for an Escape that also acted on the home screen to show its effect before the
        // scene is checked.
        co_await Wait(30);
        stayedHome = engine::SceneManager::GetActiveScene() &&
                     engine::SceneManager::GetActiveScene()->Name() == "Menu" && MenuController::i();
        // Set at the very end, so it tells a full walk from the early exits above, which quit too.
        reached = true;
        engine::Application::Quit();
    };
    WindowGame game;
    EXPECT_EQ(game.Run(run), 0);

    ASSERT_GE(steps.size(), 3u) << "a challenge runs every month of the shipped list";
    EXPECT_TRUE(opened) << "the start-up opened the track";
    // The drag asks for 300 to the left and more than 100 is enough: from 0 the track must end
    // below -100.
    EXPECT_LT(dragged, before - 100) << "the drag moved the track to the left";
    EXPECT_LT(arrowed, dragged) << "the right arrow moves the track on";
    EXPECT_GT(leftmost, arrowed + 300) << "the left arrow brings the track back";
    EXPECT_TRUE(claimed);
    EXPECT_TRUE(closedByButton);
    EXPECT_EQ(badgeAfter, "1");
    EXPECT_TRUE(reopened);
    EXPECT_TRUE(escapeClosed);
    EXPECT_TRUE(stayedHome) << "Escape closed the track only";
    // Stops here after an incomplete walk, as the dump would then describe some other moment than
    // the home screen after Escape.
    ASSERT_TRUE(reached);
    const nlohmann::json end = game.Dump();
    EXPECT_EQ(end["activeScene"], "Menu");
    const nlohmann::json button = gametest::RequireComponent(end, "ChallengesUIController");
    EXPECT_TRUE(button["shown"]);
    EXPECT_EQ(button["badge"], "1") << "one step still waits";
    KeepShot(game.shot, "challenges-window-home.png");
}

}  // namespace
