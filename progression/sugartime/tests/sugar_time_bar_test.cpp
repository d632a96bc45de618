// The x2-mode bar on its own canvas: the start-up event's callback, the bar's widths and its
// animation, the activation, the texts and the lock's countdown on the time service's tick.
#include <gtest/gtest.h>

#include <vector>

#include "engine/gfx/RectTransform.h"
#include "engine/gfx/tests/ui_fixture.h"
#include "framework/GEvents.h"
#include "framework/time/TimeSystem.h"
#include "match3/duel/ProfileSugarTime.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "progression/sugartime/SugarTimeUIController.h"
#include "ui/localization/tests/InstallTable.h"

namespace {

// `#1#` marks where the number goes. The table has no separate singular, so the tests expect "1
// games left".
constexpr const char* kTable =
    "KEY,EN,ES,FR,DE,PT,RU\n"
    "<GAMES_LEFT>,#1# games left,Quedan #1# partidas,Encore #1# parties,Noch #1# Spiele,Faltam #1# partidas,Осталось игр: #1#\n"
    "<X2_PRIZES>,Double prizes,Premios dobles,Gains doublés,Doppelte Preise,Prêmios em dobro,Двойные призы\n";

// Profile, settings and online clock all belong to the fixture, so a test moves time by assigning
// `now` and changes the settings in place.
class SugarBar : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        InstallTable(kTable, Language::English, false);
        settings.SUGAR_MODE_GAMES_TO_ACTIVE = 3;
        settings.SUGAR_MODE_GAMES_AMOUNT = 2;
        settings.SUGAR_MODE_LOCKED_TIME = 24;
        auto& s = ProfileServices::Get();
        s.CurrentProfile = [this] { return &profile; };
        s.GamePlay = [this] { return &settings; };
        // The answer comes within the call, so a tick's text can be checked straight after the
        // tick without running a frame. `asks` shows whether the bar asked at all.
        s.OnlineTime = [this](std::function<void(const DateTime_Online&)> done) {
            ++asks;
            done(DateTime_Online(now, now, now));
        };
        // The table and the hooks are set first, so anything the bar reads while it is being built
        // comes from the fixture.
        bar = sugar_time_bar::Build(root);
        bar->animTime = 0.5f;
    }
    void TearDown() override {
        // The hooks capture this fixture and the tick event is static, so both are emptied here; a
        // later test would otherwise call into a destroyed object.
        ProfileServices::Reset();
        TimeSystem::OnTimerUpdate.Clear();
        UiTest::TearDown();
    }
    // Counts the games as the duel does; the online time is `now`.
    void Win() { ProfileSugarTime::AddSugarTimeVictory(profile, settings, Request()); }
    void Lose() { ProfileSugarTime::AddSugarTimeDefeat(profile, settings, Request()); }
    OnlineDateRequest Request() {
        // The duel's counting gets the same `now` as the bar, so the end of a lock and its
        // countdown are measured on one clock.
        return [this](std::function<void(std::optional<DateTime_Online>)> done) { done(DateTime_Online(now, now, now)); };
    }
    // Fires the start-up event; the number of times its callback ran so far.
    void Fire() {
        GEvent_AnimateSugarTime e;
        // The counter is not reset between events, so the expectations are running totals.
        e.callback = [this] { ++callbacks; };
        e.FireEvent();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) eng->RunFrame();
    }
    std::string GamesLeft() const { return bar->gamesLeftText->text(); }

    Profile profile;
    GamePlay_RCSettings settings;
    DateTime now{2026, 12, 28, 12, 0, 0};
    SugarTimeUIController* bar = nullptr;
    int callbacks = 0, asks = 0;
};

// In range the width is a share of 420: 2 of 3 gives 280. Above it the bar stays full: 5 of 3
// would be 700 but gives 420. With b at 0 or -1 only the active flag decides, whatever a is.
TEST(SugarBarWidth, AValueOutOfZeroGamesShowsTheModesStateInsteadOfDividing) {
    struct Case {
        int a, b;
        bool active;
        float width;
    } cases[] = {{2, 3, false, 280}, {3, 3, true, 420}, {0, 3, false, 0},  {2, 2, true, 420},
                 {1, 0, true, 420},  {1, 0, false, 0},  {0, -1, true, 420}, {5, 3, false, 420}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(SugarTimeUIController::BarWidth(c.a, c.b, c.active), c.width) << c.a << "/" << c.b;
}

// With 3 games to activate, the change runs from 2 of 3 (280) to 3 of 3 (420), and the state is
// already active while the bar still grows.
TEST_F(SugarBar, TheThirdWinGrowsTheBarFromTwoThirdsToFullThenPlaysTheActivation) {
    Win();
    Win();
    Win();
    ASSERT_TRUE(profile.Animate);
    ASSERT_TRUE(profile.CurrentSugarTimeState().active);
    Fire();
    // The callback waits for the end of the animation, so nothing has run yet.
    EXPECT_EQ(callbacks, 0);
    EXPECT_TRUE(bar->Animating());
    Frames(1);
    const float early = bar->CurrentWidth();
    EXPECT_GE(early, 280 - 1e-3);
    EXPECT_LT(early, 420);
    EXPECT_FALSE(bar->sugarTimeAnim->gameObject()->ActiveSelf());
    // Forty frames outlast the half-second animation set in SetUp.
    Frames(40);
    EXPECT_FALSE(bar->Animating());
    EXPECT_EQ(callbacks, 1);
    EXPECT_FLOAT_EQ(bar->CurrentWidth(), 420);
    // The activation, then the sparkles of the active mode and its games-left text.
    EXPECT_TRUE(bar->sugarTimeAnim->gameObject()->ActiveSelf());
    EXPECT_EQ(bar->sugarTimeAnim->GetCurrentAnimatorStateInfo(0).name, "ChangeTurn");
    EXPECT_TRUE(bar->particlesGO->ActiveSelf());
    EXPECT_EQ(GamesLeft(), "2 games left");
}

// After three wins switch the mode on, the fourth uses one of its two games, leaving 1.
TEST_F(SugarBar, WithoutAnimateTheBarIsSetAndTheCallbackRunsDuringTheFiring) {
    Win();
    Win();
    Win();
    Win();  // the first x2 game: shown full without animation
    ASSERT_FALSE(profile.Animate);
    Fire();
    // No frame has run since the event, so the callback ran inside Fire.
    EXPECT_EQ(callbacks, 1);
    EXPECT_FALSE(bar->Animating());
    EXPECT_FLOAT_EQ(bar->CurrentWidth(), 420);
    EXPECT_TRUE(bar->particlesGO->ActiveSelf());
    EXPECT_FALSE(bar->sugarTimeAnim->gameObject()->ActiveSelf());
    EXPECT_EQ(GamesLeft(), "1 games left");
    // A new profile: an empty bar, three wins to go.
    profile.currentSugarTimeState = profile.lastSugarTimeState = SugarTimeState{};
    Fire();
    EXPECT_EQ(callbacks, 2);
    EXPECT_FLOAT_EQ(bar->CurrentWidth(), 0);
    EXPECT_FALSE(bar->particlesGO->ActiveSelf());
    EXPECT_EQ(GamesLeft(), "3 games left");
}

// Two events give two callbacks in total: the second Fire releases the first waiter, and disabling
// the bar releases the second.
TEST_F(SugarBar, EveryEventsCallbackRunsOnceAlsoWhenTheBarIsDisabledMidAnimation) {
    Win();
    Fire();
    ASSERT_TRUE(bar->Animating());
    // A second event while the first animates: the first waiter goes on, the new one waits.
    Fire();
    EXPECT_EQ(callbacks, 1);
    Frames(5);
    bar->gameObject()->SetActive(false);
    EXPECT_EQ(callbacks, 2);
    EXPECT_FALSE(bar->Animating());
    bar->gameObject()->SetActive(true);
    // Switched on again, the bar neither resumes the old animation nor runs a callback a second
    // time.
    Frames(60);
    EXPECT_EQ(callbacks, 2);
    // Disabled, the bar no longer listens: the command finds no listener and goes on alone.
    EXPECT_EQ(GEvent_AnimateSugarTime::ListenerCount(), 0u);
}

// Two wins and a loss bring the count from 2 of 3 to 0, so the bar shrinks from 280 to 0 and all
// three games are to be won again.
TEST_F(SugarBar, ALossAnimatesTheBarBackToEmpty) {
    Win();
    Win();
    Lose();
    Fire();
    Frames(40);
    EXPECT_EQ(callbacks, 1);
    EXPECT_FLOAT_EQ(bar->CurrentWidth(), 0);
    EXPECT_EQ(GamesLeft(), "3 games left");
}

TEST_F(SugarBar, TheLockCountsDownOnTheTicksAndTurnsBackIntoTheGamesToGo) {
    // Three wins switch the mode on and two more use it up.
    for (int i = 0; i < 5; ++i) Win();  // on with two games, both played: locked for 24 hours
    ASSERT_TRUE(profile.IsSugarTimeLocked());
    ASSERT_TRUE(profile.SugarTimeLockedTimer().has_value());
    Fire();
    Frames(40);  // the used-up mode's change, empty to empty
    EXPECT_EQ(callbacks, 1);
    EXPECT_TRUE(bar->ListensToTick());
    // The countdown text stays empty until the first tick brings an answer from the clock.
    EXPECT_EQ(GamesLeft(), "");
    EXPECT_EQ(bar->x2Text->color, bar->textDisableColor);
    now = now + TimeSpan(1, 30, 5);
    TimeSystem::OnTimerUpdate.Invoke(now);
    // 24h less 1h 30m 05s leaves 22h 29m 55s.
    EXPECT_EQ(GamesLeft(), "22h 29m 55s");
    now = now + TimeSpan(22, 29, 55);
    TimeSystem::OnTimerUpdate.Invoke(now);
    // Exactly 24 hours after the lock began the text is still the countdown, at zero; the lock
    // opens with the tick one second later.
    EXPECT_EQ(GamesLeft(), "00h 00m 00s");
    now = now + TimeSpan(0, 0, 1);
    TimeSystem::OnTimerUpdate.Invoke(now);
    EXPECT_FALSE(profile.IsSugarTimeLocked());
    EXPECT_FALSE(bar->ListensToTick());
    EXPECT_EQ(GamesLeft(), "3 games left");
    EXPECT_EQ(bar->x2Text->color, (engine::Color{1, 1, 1, 1}));
    // The count of asks stays the same on a further tick, which shows that the bar has stopped
    // listening and is not just dropping answers.
    const int asked = asks;
    TimeSystem::OnTimerUpdate.Invoke(now);
    EXPECT_EQ(asks, asked);
}

TEST_F(SugarBar, ALockWithoutAnEndRunsOutAtTheFirstTick) {
    // Setting the flag by hand leaves the lock without an end time. `Animate` is not set either,
    // so the bar listens as soon as Fire returns.
    profile.isSugarTimeLocked = true;
    Fire();
    EXPECT_TRUE(bar->ListensToTick());
    TimeSystem::OnTimerUpdate.Invoke(now);
    EXPECT_FALSE(profile.IsSugarTimeLocked());
    EXPECT_EQ(GamesLeft(), "3 games left");
}

TEST_F(SugarBar, MissingGameNumbersShowAFullBarWhileOnAndAnEmptyOneOtherwise) {
    settings.SUGAR_MODE_GAMES_TO_ACTIVE = 0;
    settings.SUGAR_MODE_GAMES_AMOUNT = 0;
    profile.currentSugarTimeState = SugarTimeState{true, 0, 1};
    Fire();
    EXPECT_FLOAT_EQ(bar->CurrentWidth(), 420);
    profile.currentSugarTimeState = SugarTimeState{false, 2, 0};
    profile.lastSugarTimeState = SugarTimeState{false, 1, 0};
    profile.Animate = true;
    Fire();
    Frames(40);
    // One callback for each Fire: the second animates from 0 to 0 and still has to report its end.
    EXPECT_EQ(callbacks, 2);
    EXPECT_FLOAT_EQ(bar->CurrentWidth(), 0);
}

}  // namespace
