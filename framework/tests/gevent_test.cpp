/*
 * Pins down the rules of GEvent: an object fires once, listeners run in registration order from a
 * snapshot of the list, and an exception from a listener reaches the firer. Listener lists belong
 * to the event class and outlive a test, so each test removes what it registered, through Cleanup
 * or by token or owner. FireEvent returns after the listeners have run, so results are checked
 * straight after it.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "framework/GEvents.h"

namespace {

struct TestPing : GEvent<TestPing> {
    int value = 0;
};
struct TestPong : GEvent<TestPong> {};

// Unregisters on every way out of a test, exceptions included. The listeners capture locals by
// reference, so one left behind would be called later with dead variables. A token may already
// have been removed by the test itself.
struct Cleanup {
    std::vector<GEventListenerToken> tokens;
    ~Cleanup() {
        for (auto t : tokens) TestPing::UnregisterListener(t);
    }
};

}  // namespace

TEST(GEvent, RefiringThrowsTheExactTextAndCallsNoListener) {
    Cleanup c;
    int calls = 0;
    c.tokens.push_back(TestPing::RegisterListener([&](TestPing&) { ++calls; }));
    TestPing p;
    p.FireEvent();
    EXPECT_EQ(calls, 1);
    try {
        p.FireEvent();
        FAIL() << "refire did not throw";
    } catch (const std::exception& e) {
        EXPECT_STREQ(
            e.what(),
            "This event has already fired, to prevent infinite loops you can't refire an event");
    }
    // The refire check comes before the listeners are called, so the count stays at 1.
    EXPECT_EQ(calls, 1);
}

TEST(GEvent, FiringWithoutListenersStillMarksFired) {
    TestPong p;
    EXPECT_FALSE(p.HasFired());
    p.FireEvent();
    EXPECT_TRUE(p.HasFired());
    EXPECT_THROW(p.FireEvent(), GEventRefiredError);
    TestPong other;  // a second object fires independently
    EXPECT_NO_THROW(other.FireEvent());
}

TEST(GEvent, ListenersRunInRegistrationOrderWithThePayload) {
    Cleanup c;
    std::vector<std::string> order;
    c.tokens.push_back(TestPing::RegisterListener(
        [&](TestPing& p) { order.push_back("a" + std::to_string(p.value)); }));
    c.tokens.push_back(TestPing::RegisterListener(
        [&](TestPing& p) { order.push_back("b" + std::to_string(p.value)); }));
    TestPing p;
    p.value = 7;
    p.FireEvent();
    EXPECT_EQ(order, (std::vector<std::string>{"a7", "b7"}));
}

TEST(GEvent, ChangesDuringAFiringApplyFromTheNextFiring) {
    Cleanup c;
    std::vector<std::string> calls;
    int owner = 0;
    // An empty token tests as false, which lets the first listener register the late one only
    // once.
    GEventListenerToken late{};
    c.tokens.push_back(TestPing::RegisterListener([&](TestPing&) {
        calls.push_back("first");
        if (!late) late = TestPing::RegisterListener([&](TestPing&) { calls.push_back("late"); });
        TestPing::UnregisterListener(&owner);  // removes the third, still called this time
    }));
    c.tokens.push_back(TestPing::RegisterListener([&](TestPing&) {
        calls.push_back("second");
        // The token is looked up when the event fires, by which time it is stored at index 1.
        TestPing::UnregisterListener(c.tokens[1]);  // removes itself
    }));
    c.tokens.push_back(
        TestPing::RegisterListener([&](TestPing&) { calls.push_back("third"); }, &owner));
    TestPing first;
    first.FireEvent();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "third"}));
    calls.clear();
    TestPing second;
    second.FireEvent();
    // The second and third were removed during the first firing, and the late one joined at the
    // end of the list.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "late"}));
    // This token was never given to Cleanup, so it is removed by hand.
    TestPing::UnregisterListener(late);
}

TEST(GEvent, SameOwnerRegisteredTwiceRunsTwiceAndOneRemovalLeavesOne) {
    int owner = 0;
    int calls = 0;
    auto fn = [&](TestPing&) { ++calls; };
    TestPing::RegisterListener(fn, &owner);
    TestPing::RegisterListener(fn, &owner);
    TestPing a;
    a.FireEvent();
    EXPECT_EQ(calls, 2);
    // Removal by owner takes away one registration per call, so the next firing adds one call: 2 +
    // 1 = 3.
    EXPECT_TRUE(TestPing::UnregisterListener(&owner));
    TestPing b;
    b.FireEvent();
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(TestPing::UnregisterListener(&owner));
    EXPECT_FALSE(TestPing::UnregisterListener(&owner));  // nothing left: no effect
    EXPECT_EQ(TestPing::ListenerCount(), 0u);
}

TEST(GEvent, ListenerExceptionReachesFirerStopsTheRestAndLeavesPayloadFired) {
    Cleanup c;
    bool laterCalled = false;
    c.tokens.push_back(
        TestPing::RegisterListener([](TestPing&) { throw std::runtime_error("boom"); }));
    c.tokens.push_back(TestPing::RegisterListener([&](TestPing&) { laterCalled = true; }));
    TestPing p;
    EXPECT_THROW(p.FireEvent(), std::runtime_error);
    EXPECT_FALSE(laterCalled);
    // The object counts as fired although a listener threw, so a failed firing cannot be repeated
    // with the same object.
    EXPECT_TRUE(p.HasFired());
    EXPECT_THROW(p.FireEvent(), GEventRefiredError);
}

TEST(GEvent, ListenerMayFireANewObjectOfTheSameClass) {
    Cleanup c;
    int depth = 0;
    c.tokens.push_back(TestPing::RegisterListener([&](TestPing& p) {
        ++depth;
        // The values 0, 1 and 2 give three nested firings. Each uses a new object, so the
        // once-only rule is not touched.
        if (p.value < 2) {
            TestPing next;
            next.value = p.value + 1;
            next.FireEvent();
        }
    }));
    TestPing p;
    p.FireEvent();
    EXPECT_EQ(depth, 3);
}

TEST(GEvent, CatalogueDefaults) {
    GEvent_ShowNoConnectionAdvice advice;
    EXPECT_TRUE(advice.showButton);
    EXPECT_TRUE(advice.UserEvent);
    EXPECT_TRUE(advice.Description.empty());
    GEvent_PlayerWatchedRewarded watched;
    // The id is optional and starts absent, which a receiver can tell apart from any real value.
    EXPECT_FALSE(watched.RouletteID.has_value());
}
