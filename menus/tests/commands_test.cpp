/*
 * Drives the start-up commands through a real CommandQueue on a headless engine, running frames by
 * hand and then checking order, completion and trace lines. Each test supplies the service
 * functions, listeners or callbacks it needs as lambdas over its own locals. The services and the
 * event's listeners are shared statics, so the fixture clears them around the tests.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/Engine.h"
#include "framework/GEvents.h"
#include "framework/Trace.h"
#include "menus/VelmorCommands.h"
#include "menus/tests/TracedEngineTest.h"

namespace {

class CommandsTest : public TracedEngineTest {
  protected:
    void SetUp() override {
        TracedEngineTest::SetUp();
        MenuServices::Reset();
    }
    void TearDown() override {
        // The stored lambdas refer to locals of a test body that has already ended, so they are
        // dropped before anything else is torn down.
        MenuServices::Reset();
        // Covers a test that left its loop early through a failed ASSERT, before its own
        // unregistering.
        GEvent_AnimateSugarTime::UnregisterListener(this);
        TracedEngineTest::TearDown();
    }
};

TEST_F(CommandsTest, TheHomeQueueRunsInOrderAndAlwaysReachesThePlayButtons) {
    // Every owner answers, one of them by throwing: the queue still reaches the last command.
    std::vector<std::string> order;
    auto& s = MenuServices::Get();
    s.InitializeArenasUI = [&](bool newLevel) -> engine::Task<void> {
        order.push_back(newLevel ? "arenas+" : "arenas");
        co_return;
    };
    s.CheckSpecialOffer = [&](OriginEnums o) -> engine::Task<void> {
        order.push_back(o == OriginEnums::MENU ? "special:MENU" : "special:?");
        throw std::runtime_error("offer table broken");
        // Never reached, but it makes the lambda a coroutine: the exception is then carried by the
        // task and surfaces at the co_await in SpecialOfferCommand.
        co_return;
    };
    s.CheckBoosterInterstitial = [&](OriginEnums) -> engine::Task<void> {
        order.push_back("booster");
        co_return;
    };
    s.CheckRate = [&](bool show) -> engine::Task<void> {
        order.push_back(show ? "rate" : "rate?");
        co_return;
    };
    bool started = false;
    CommandQueue queue(MakeHomeCommands(false, nullptr, [&] {
        order.push_back("start");
        started = true;
        return true;
    }));
    eng->RunFrames(3);
    EXPECT_TRUE(started);
    // Five of the ten commands leave no entry. Among them, NewLevel and CurrentChallenge are
    // unset, and this test registers no listener for the x2-mode bar.
    EXPECT_EQ(order, (std::vector<std::string>{"arenas", "special:MENU", "booster", "rate", "start"}));
    EXPECT_TRUE(Logged("offer table broken"));
}

TEST_F(CommandsTest, AWaitEndsWhenTheCallbackRunsEvenDuringTheFiring) {
    struct Case {
        const char* name;
        bool listener, atOnce;
    } cases[] = {{"no listener", false, false}, {"callback during the firing", true, true}, {"later", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::function<void()> held;
        if (c.listener)
            GEvent_AnimateSugarTime::RegisterListener(
                [&](GEvent_AnimateSugarTime& e) {
                    // Either completes the wait before the command reaches its co_await, or keeps
                    // a copy of the callback that the test runs later.
                    if (c.atOnce)
                        e.callback();
                    else
                        held = e.callback;
                },
                this);
        bool done = false;
        // The second command acts as a probe: it sets `done` only once the queue has got past the
        // wait. The assignment also yields the true it returns.
        CommandQueue queue({std::make_shared<VelmorCommands::AnimateSugarTimeCommand>(),
                            std::make_shared<VelmorCommands::GenericCallbackCommand>([&] { return done = true; })});
        eng->RunFrames(2);
        if (c.listener && !c.atOnce) {
            EXPECT_FALSE(done) << "the bar has not run its callback yet";
            ASSERT_TRUE(held);
            held();
            held();  // a second run changes nothing
            // Gives the queue a frame in which to resume and run the second command.
            eng->RunFrames(1);
        }
        EXPECT_TRUE(done);
        EXPECT_EQ(Logged("nothing listens to the x2-mode bar"), !c.listener);
        // The listener refers to locals of this pass, so it must be gone before the next one.
        // Clearing the logs likewise keeps the first case's warning from counting in later cases.
        GEvent_AnimateSugarTime::UnregisterListener(this);
        logs.clear();
    }
}

TEST_F(CommandsTest, AGenericCommandNeverHoldsTheQueue) {
    using GenericCallback = VelmorCommands::GenericCallbackCommand::CallbackCommand;
    std::vector<std::pair<std::string, std::pair<GenericCallback, std::string>>> cases{
        {"throws", {[]() -> bool { throw std::runtime_error("boom"); },
                    "Error al intentar ejecutar un comando generico de la cola de comandos (boom)"}},
        {"false", {[] { return false; }, "answered false"}},
        {"none", {nullptr, "without a callback"}},
    };
    for (auto& [name, c] : cases) {
        SCOPED_TRACE(name);
        logs.clear();
        bool after = false;
        // For "none" the nullptr becomes an empty std::function, which takes the early return in
        // Execute instead of being called.
        CommandQueue queue({std::make_shared<VelmorCommands::GenericCallbackCommand>(c.first),
                            std::make_shared<VelmorCommands::GenericCallbackCommand>([&] { return after = true; })});
        eng->RunFrames(1);
        EXPECT_TRUE(after);
        EXPECT_TRUE(Logged(c.second));
    }
}

TEST_F(CommandsTest, ChallengeRewardsCountInOrderUpToThePoints) {
    MenuChallenge c{{10, 20, 40}};
    struct Case {
        // 10 shows that a threshold counts when exactly met, 39 stays just below the third, and
        // 1000 runs past the end of the list.
        int points, rewards;
    } cases[] = {{0, 0}, {10, 1}, {39, 2}, {40, 3}, {1000, 3}};
    for (auto [points, rewards] : cases) EXPECT_EQ(c.GetNumRewards(points), rewards) << points;
    // A later threshold below an earlier one does not count ahead of it.
    EXPECT_EQ((MenuChallenge{{50, 5}}).GetNumRewards(10), 0);
}

}  // namespace
