// The wheel on the screen, headless: a spin runs frame by frame to the slice the draw picked and
// rests under the pointer; the slices come from their pools; the lights chase and blink.
#include <gtest/gtest.h>

#include <deque>

#include "engine/Resources.h"
#include "engine/gfx/tests/ui_fixture.h"
#include "progression/roulette/screens/Roulette.h"
#include "progression/roulette/screens/RoulettePopUp.h"
#include "ui/widgets/TButton.h"

namespace {

using roulette::RouletteLootManager;

// Builds the real pop-up from its registered template, but drives the wheel directly and feeds it
// random numbers from a list, so that each spin has a known result.
class WheelView : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        RegisterRouletteModules();
        engine::GameObject* prefab = engine::Resources::LoadTemplate(RoulettePopUp::TEMPLATE);
        ASSERT_NE(prefab, nullptr);
        prefab->SetActive(false);
        popup = engine::Instantiate(prefab, root);
        popup->SetActive(true);
        // Taken from the clone and not from the prefab, so this also relies on the pop-up's
        // references having been remapped.
        wheel = popup->GetComponent<RoulettePopUp>()->_roulette.Get();
        ASSERT_NE(wheel, nullptr);
        // Hands out the queued values in order, then 0.5 once the queue is empty. A test can look
        // at what is left in draws to see whether a spin asked for any.
        Roulette::RandomValue = [this] {
            if (draws.empty()) return 0.5f;
            const float v = draws.front();
            draws.pop_front();
            return v;
        };
    }
    void TearDown() override {
        // The function captures this fixture and is static on Roulette, so it must not outlive the
        // test.
        Roulette::RandomValue = nullptr;
        RouletteLootManager::ResetStaticState();
        UiTest::TearDown();
    }
    // A table of the given prizes with equal chances for every language.
    void UseTable(std::vector<std::string> prizes) {
        ::Roulette_Data d;
        d.chance_base = 100;
        ::Roulette_Loot_Table t;
        // The same id 4 has to appear in the table, in its loots and in the progression entry
        // below, which is how the wheel finds this table. The wheel also reports it as the table
        // id when a spin ends.
        t.id = 4;
        for (std::size_t i = 0; i < prizes.size(); ++i)
            t.loots.push_back({{4, static_cast<int>(i)}, 1, prizes[i], 1});
        d.tables = {t};
        ::Roulette_Progression_Set s;
        s.language = "UN";
        s.progression = {{{"UN", 0}, 0, 4}};
        d.progression_sets = {s};
        RouletteLootManager::Use(d);
    }
    // Gives up after 1800 frames, so a wheel that never stops fails the caller's check instead of
    // hanging the test.
    void RunToRest() {
        for (int f = 0; f < 60 * 30 && wheel->Rotating() != roulette::RotationState::Stopped; ++f) eng->RunFrame();
    }
    engine::GameObject* popup = nullptr;
    Roulette* wheel = nullptr;
    std::deque<float> draws;
};

TEST_F(WheelView, ASpinRestsWithTheDrawnSliceUnderThePointer) {
    UseTable({"10c0", "20c0", "30c0", "40c0"});
    wheel->default_SpinDirection = roulette::RouletteDirection_internal::Left;
    wheel->Initialize(1);
    ASSERT_TRUE(wheel->CanSpin());
    EXPECT_FLOAT_EQ(wheel->RotatorZ(), 30);
    // r = 0.6 picks slice 2; then 1 turn of the range's draw, the shortest time.
    draws = {0.6f, 0.f, 0.f};
    int finished = 0;
    roulette::Roulette_Loot* won = nullptr;
    float result = -1;
    int tableId = 0;
    const RouletteAnimData d = wheel->Spin(
        [&](float r, roulette::Roulette_Loot* w, int id) {
            ++finished;
            result = r;
            won = w;
            tableId = id;
        },
        nullptr, roulette::RouletteDirection::Default);
    EXPECT_FALSE(d.SpinToRight);
    // With four equal slices, slice 2 covers 0.5 to 0.75, which contains the draw of 0.6. The
    // result is the middle of the slice, 0.625, and not the draw itself.
    EXPECT_FLOAT_EQ(d.SpinResult, 0.625f);
    EXPECT_EQ(d.AmountOfSpins, wheel->AmountOfSpinsMin);
    // 0.625 of a turn is 225 degrees, and the pointer is half a turn from where the slices start.
    // The wheel thus covers the 30 it starts at, the full turns and another 45.
    EXPECT_FLOAT_EQ(d.TotalDegrees, 30 + 360.f * d.AmountOfSpins + 225 - 180);
    EXPECT_EQ(wheel->Rotating(), roulette::RotationState::Finite);
    TButton* button = wheel->_spinButton.Get();
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->Interactable());
    eng->RunFrame();
    eng->RunFrame();
    // A second request while it slows down changes nothing.
    draws = {0.1f, 1.f, 1.f};
    const RouletteAnimData again = wheel->Spin(nullptr, nullptr, roulette::RouletteDirection::Right);
    EXPECT_FLOAT_EQ(again.TotalDegrees, d.TotalDegrees);
    // All three values are still queued, so the refused request did not even draw a new result.
    EXPECT_EQ(draws.size(), 3u);
    RunToRest();
    EXPECT_EQ(wheel->Rotating(), roulette::RotationState::Stopped);
    // From 30, turning left by 75 beyond the full turns gives -45, which reads as 315.
    EXPECT_NEAR(wheel->RotatorZ(), 315.f, 1e-3);
    EXPECT_EQ(finished, 1);
    EXPECT_FLOAT_EQ(result, 0.625f);
    EXPECT_EQ(tableId, 4);
    ASSERT_NE(won, nullptr);
    EXPECT_EQ(won->reward_string, "30c0");
    EXPECT_GT(wheel->Ticks(), 3) << "the wheel ticks while it turns fast";
    nlohmann::json dump;
    wheel->DumpState(dump);
    EXPECT_EQ(dump["lights"], "finish");
    // The button stays off after the wheel has stopped; it is this reset that turns it on again,
    // which is why the pop-up calls it after the chest.
    wheel->ResetRouletteState();
    EXPECT_TRUE(button->Interactable());
}

// An endless spin turns until a second Spin stops it (or its time-out does), then comes to rest
// on the slice drawn when it started.
TEST_F(WheelView, AnEndlessSpinTurnsUntilStoppedThenRestsOnTheDrawnSlice) {
    UseTable({"10c0", "20c0", "30c0", "40c0"});
    wheel->default_SpinDirection = roulette::RouletteDirection_internal::Left;
    // Both ways of stopping run on the same wheel, so the second pass also shows that an endless
    // spin can be set up again after a reset.
    for (const bool byTimeOut : {false, true}) {
        SCOPED_TRACE(byTimeOut ? "stopped by the time-out" : "stopped by a second spin");
        wheel->InfiniteSpin = true;
        // With 0 there is no time-out, and only the second Spin ends the turning.
        wheel->InfiniteSpin_Timeout = byTimeOut ? 1.0f : 0.0f;
        wheel->Initialize(1);
        ASSERT_TRUE(wheel->CanSpin());
        draws = {0.6f, 0.f, 0.f};
        int finished = 0, stops = 0, stopsAsked = 0;
        std::string won;
        wheel->Spin(
            [&](float, roulette::Roulette_Loot* w, int) {
                ++finished;
                won = w ? w->reward_string : "";
            },
            [&] { ++stops; }, roulette::RouletteDirection::Default);
        EXPECT_EQ(wheel->Rotating(), roulette::RotationState::Infinte);
        // It turns left at a steady speed and keeps on.
        eng->RunFrame();
        // Measured after one frame, so the comparison below is between two angles of a wheel
        // already in motion.
        const float a0 = wheel->RotatorZ();
        for (int f = 0; f < 20; ++f) eng->RunFrame();
        EXPECT_EQ(wheel->Rotating(), roulette::RotationState::Infinte);
        EXPECT_NE(wheel->RotatorZ(), a0);
        if (byTimeOut) {
            for (int f = 0; f < 60 * 3 && wheel->Rotating() == roulette::RotationState::Infinte; ++f) eng->RunFrame();
            EXPECT_EQ(wheel->Rotating(), roulette::RotationState::Finite);
            EXPECT_EQ(stops, 1);  // the time-out's, with the callback given when it started
            EXPECT_FALSE(wheel->_spinButton.Get()->Interactable());
        } else {
            // This call only stops the wheel. Its null result callback and its direction to the
            // right are not taken over: the first call's callback still reports the prize, and the
            // wheel rests where the first draw put it.
            wheel->Spin(nullptr, [&] { ++stopsAsked; }, roulette::RouletteDirection::Right);
            EXPECT_EQ(wheel->Rotating(), roulette::RotationState::Finite);
            EXPECT_EQ(stopsAsked, 1);
            EXPECT_EQ(stops, 0);
        }
        RunToRest();
        EXPECT_EQ(wheel->Rotating(), roulette::RotationState::Stopped);
        EXPECT_NEAR(wheel->RotatorZ(), 315.f, 1e-3);  // 180 - 360 x 0.625, as a finite spin
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(won, "30c0");
        // Runs on well after the stop to catch a callback that fires late or twice.
        for (int f = 0; f < 60 * 2; ++f) eng->RunFrame();
        EXPECT_EQ(stops, byTimeOut ? 1 : 0);
        EXPECT_EQ(finished, 1);
        wheel->ResetRouletteState();
    }
}

TEST_F(WheelView, TheSlicesComeFromTheirPoolsAndAreReusedOnTheNextOpening) {
    UseTable({"50c0", "51c0", "1b2", "200c0", "1o2", "2c0"});
    wheel->Initialize(1);
    RoulettePoolSpawner* spawner = wheel->spawner.Get();
    ASSERT_NE(spawner, nullptr);
    // Six prizes, each with a back, a divider, a picture and a text.
    EXPECT_EQ(spawner->ActiveSlices(), 6 * 4);
    auto pooled = [&] {
        std::size_t n = 0;
        for (auto* list : {&spawner->BackPool, &spawner->FrontPool, &spawner->BackTextPool, &spawner->FrontTextPool})
            for (auto& p : *list) n += p.pool.size();
        return n;
    };
    const std::size_t made = pooled();
    EXPECT_EQ(made, 24u);
    // Laying out again must release the 24 slices and take the same ones back, leaving both the
    // active and the pooled count unchanged.
    wheel->Initialize(1);
    EXPECT_EQ(spawner->ActiveSlices(), 24);
    EXPECT_EQ(pooled(), made) << "no new slices on a second lay-out";
    // The coin pictures by amount: up to 50, to 199, from 200.
    std::vector<std::string> coins;
    // Only the coin slices are collected, and only active ones, since a released slice in the pool
    // may still carry an old picture.
    for (auto& p : spawner->FrontPool)
        if (p.Key == "Money")
            for (auto& w : p.pool)
                if (auto* s = w.Get()->GetComponent<RouletteSlate_Text>(); s && w->ActiveSelf())
                    coins.push_back(s->RewardImage->sprite ? s->RewardImage->sprite->name : "");
    // For the amounts 50, 51, 200 and 2, in the order of the table: 50 is still small, while 51 is
    // already medium.
    EXPECT_EQ(coins, (std::vector<std::string>{"Market_CoinsSmall", "Market_CoinsMedium", "Market_CoinsLarge",
                                               "Market_CoinsSmall"}));
    // Switching the wheel off releases every slice.
    wheel->gameObject()->SetActive(false);
    // Released does not mean destroyed: the count covers active slices only.
    EXPECT_EQ(spawner->ActiveSlices(), 0);
}

TEST_F(WheelView, TheLightsChaseWhileIdleAndAtHalfTheRingPerThird) {
    UseTable({"10c0", "20c0"});
    wheel->Initialize(1);
    nlohmann::json dump;
    wheel->DumpState(dump);
    EXPECT_EQ(dump["lights"], "idle");
    const std::size_t lights = wheel->Lights.size();
    ASSERT_EQ(lights, 16u);
    // Whole-number division: 16 / 3 gives 5 lit lights, at 0, 3, 6, 9 and 12.
    EXPECT_EQ(dump["lit"].size(), lights / 3);
    EXPECT_EQ(dump["lit"][0], 0);
    EXPECT_EQ(dump["lit"][1], 3);
    // After one idle period every lit light moved one step to the left.
    for (int f = 0; f < 95; ++f) eng->RunFrame();
    nlohmann::json later;
    wheel->DumpState(later);
    // One step left turns 0, 3, 6, 9, 12 into 15, 2, 5, 8, 11. The dump lists them in ascending
    // order, so the light that wrapped round from 0 to 15 comes last.
    EXPECT_EQ(later["lit"][0], 2);
    EXPECT_EQ(later["lit"][1], 5);
    EXPECT_EQ(later["lit"].back(), 15);
}

// The table exists but has no prizes, so there is nothing to lay out or to win.
TEST_F(WheelView, WithoutAUsableTableTheSpinButtonStaysOff) {
    UseTable({});
    wheel->Initialize(1);
    EXPECT_FALSE(wheel->CanSpin());
    EXPECT_FALSE(wheel->_spinButton->Interactable());
    EXPECT_EQ(wheel->spawner->ActiveSlices(), 0);
    // A value is ready to be drawn, so the wheel stays still because it has no slices and not for
    // want of a random number.
    draws = {0.5f};
    wheel->Spin(nullptr, nullptr, roulette::RouletteDirection::Left);
    EXPECT_EQ(wheel->Rotating(), roulette::RotationState::Stopped);
}

}  // namespace
