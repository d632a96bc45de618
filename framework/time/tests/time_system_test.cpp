/*
 * Runs TimeSystem inside a headless engine and checks its timers, waits, clock ticks and online
 * time, then TimeState and the period clamp on their own. Two clocks matter here: game time moves
 * by a sixtieth of a second with each frame and drives timers, waits and request time-outs, while
 * the device clock stands still until Advance moves it. Online tests talk to small loopback
 * servers whose "Date" header is fixed, so the offsets can be worked out beforehand. The zone,
 * clock, log sink, reachability and the static members of TimeSystem are process-wide, so the
 * fixture sets them up and undoes them around each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/MainThread.h"
#include "framework/Trace.h"
#include "framework/time/TimeSystem.h"
#include "platform/remoteconfig/tests/LoopbackHttpServer.h"

namespace {

class TimeSystemTest : public ::testing::Test {
  protected:
    std::unique_ptr<engine::Engine> eng;
    TimeSystem* ts = nullptr;
    // 05:00:30 UTC, which is 06:00:30 on the device clock in the zone SetUp chooses. The half
    // minute keeps the start off a minute boundary.
    int64_t utc = DateTime(2026, 12, 20, 5, 0, 30).Ticks();
    std::vector<std::string> warnings;
    std::string oldTz;
    bool hadTz = false;

    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) oldTz = tz, hadTz = true;
        SetZone("XXX-1");  // UTC+1
        // The servers are on loopback: reachable also where no other interface is up.
        engine::Application::SetReachabilityOverride(
            static_cast<int>(engine::NetworkReachability::ReachableViaLocalAreaNetwork));
        // The clock is injected and the static state cleared before the engine and the component
        // exist, so a time read during their creation is already the fixed one.
        DateTime::SetUtcClock([this] { return utc; });
        TimeSystem::ResetStaticState();
        Trace::SetEcho(true);
        Trace::SetDeviceLogSink([this](std::string_view l) { warnings.emplace_back(l); });
        eng = std::make_unique<engine::Engine>();
        ts = engine::GameObject::Create("Host")->AddComponent<TimeSystem>();
    }
    void TearDown() override {
        // The engine goes first, while the clock and the log sink it may still use are in place.
        // Both of those capture the fixture, so they are replaced before it is destroyed.
        eng.reset();
        TimeSystem::ResetStaticState();
        DateTime::SetUtcClock({});
        engine::Application::SetReachabilityOverride(-1);
        Trace::SetEcho(false);
        Trace::SetDeviceLogSink({});
        if (hadTz)
            ::setenv("TZ", oldTz.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    static void SetZone(const char* tz) {
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    void Offline() { engine::Application::SetReachabilityOverride(0); }
    // Moves only the device clock. Running timers and waits see nothing of it; a negative span
    // sets the clock back.
    void Advance(TimeSpan s) { utc += s.Ticks; }
    // Looks for the common warning prefix directly followed by the error word, anywhere in a line,
    // so text around the message does not matter.
    bool Warned(const std::string& ending) const {
        for (const auto& w : warnings)
            if (w.find(TimeSystem::WARNING_PREFIX + ending) != std::string::npos) return true;
        return false;
    }
    // Runs frames until `done` or a wall-clock limit.
    void RunUntil(const std::function<bool()>& done) {
        // Gives up after 2000 frames, at least two seconds of sleep, without reporting it. Callers
        // therefore check their condition again afterwards.
        for (int n = 0; n < 2000 && !done(); ++n) {
            eng->RunFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

TEST_F(TimeSystemTest, TimerIdsPoolAndCallbacks) {
    EXPECT_EQ(ts->PoolSize(), 100u);
    int fired = 0;
    // Both variables start with the value opposite to the expected one, so a callback that never
    // ran or got an unreset timer is noticed.
    uint32_t seenId = 99;
    bool hadContext = true;
    // A wait of 0 is over at the first update, so a single frame is enough to fire it. The three
    // frames after that prove it does not repeat.
    const uint32_t first = ts->StartTimerWithID(0, std::string("ctx"), [&](Timer& t) {
        ++fired;
        seenId = t.GetTimerID();
        hadContext = t.Context.has_value();
    });
    EXPECT_EQ(first, 1u);
    eng->RunFrame();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(seenId, 0u);
    EXPECT_FALSE(hadContext);
    eng->RunFrames(3);
    EXPECT_EQ(fired, 1);
    // The first timer is back in the pool, yet its id is not used again. An old id kept by a
    // caller can thus not reach a later timer.
    EXPECT_EQ(ts->StartTimerWithID(10, {}, nullptr), 2u);

    int own = 0, given = 0;
    const uint32_t third = ts->StartTimerWithID(10, {}, [&](Timer&) { ++own; });
    // Stopping runs only the callback passed to the stop call; the timer's own callback is for
    // expiry and is dropped.
    ts->StopTimerWithID(third, [&](Timer&) { ++given; });
    EXPECT_EQ(own, 0);
    EXPECT_EQ(given, 1);
    // Idle timers carry id 0, so a lookup of 0 has to be refused, or it would hit one of them. An
    // unknown id is likewise ignored without calling the callback.
    ts->StopTimerWithID(0, [&](Timer&) { ++given; });
    ts->StopTimerWithID(12345, [&](Timer&) { ++given; });
    EXPECT_EQ(given, 1);
    EXPECT_EQ(ts->GetTimerWithID(0), nullptr);

    // The timer with id 2 still runs, because its 10 seconds have not passed. Together with these
    // 100 it needs one more than the pool was built with, so the pool grows by one instead of
    // refusing.
    for (int n = 0; n < 100; ++n) ts->StartTimerWithID(100, {}, nullptr);
    EXPECT_EQ(ts->PoolSize(), 101u);  // 101 running timers
}

TEST_F(TimeSystemTest, PauseKeepsRunTimeAndIdleTimersAreHandedOut) {
    int fired = 0;
    const uint32_t id = ts->StartTimerWithID(0.5f, {}, [&](Timer&) { ++fired; });
    eng->RunFrames(15);  // 0.25 s
    ts->PauseAllTimers(true);
    const float ran = ts->GetTimerWithID(id)->GetCurrentTime();
    EXPECT_NEAR(ran, 0.25f, 1e-3);
    const uint32_t other = ts->StartTimerWithID(1, {}, nullptr);
    // A paused timer is inactive but still has its wait time set, and so does not count as idle.
    // If inactivity alone decided, the pool would hand it out and its remaining time would be
    // lost.
    EXPECT_NE(&ts->GetTimer(), ts->GetTimerWithID(id));
    EXPECT_NE(ts->GetTimerWithID(other), ts->GetTimerWithID(id));
    // 60 frames are a full second, well past the 0.5 s wait, so the timer would have fired if the
    // pause did not hold.
    eng->RunFrames(60);
    EXPECT_EQ(fired, 0);
    EXPECT_FLOAT_EQ(ts->GetTimerWithID(id)->GetCurrentTime(), ran);
    ts->PauseAllTimers(false);
    // 15 frames ran before the pause; 14 more make 29 of the 30 that 0.5 s needs. The next two
    // pass the limit, with one frame to spare for float rounding.
    eng->RunFrames(14);
    EXPECT_EQ(fired, 0);
    eng->RunFrames(2);
    EXPECT_EQ(fired, 1);
}

TEST_F(TimeSystemTest, WaitForRunsAfterScaledSeconds) {
    int done = 0;
    ts->WaitFor(0.5f, [&] { ++done; });
    // A wait without an action must end quietly. It runs out after about six frames, well within
    // this test.
    ts->WaitFor(0.1f, nullptr);
    // 29 frames are about 0.483 s, still short of the wait; 32 are about 0.533 s.
    eng->RunFrames(29);
    EXPECT_EQ(done, 0);
    eng->RunFrames(3);
    EXPECT_EQ(done, 1);
}

TEST_F(TimeSystemTest, MinuteTicksFallOnMinuteBoundaries) {
    Offline();
    std::vector<DateTime> ticks;
    TimeSystem::OnTimerUpdate.Add([&](DateTime t) { ticks.push_back(t); });
    // With no network and no address, no request can disturb the count of ticks.
    ts->Initialize({TimeSystemUpdatePeriodEnum::EveryMinute, 5, ""});
    EXPECT_EQ(TimeSystem::FirstTickAt.Second(), 0);
    // The device clock runs from 06:00:30 to 06:03:50 and crosses 06:01, 06:02 and 06:03, which
    // gives the three ticks expected below.
    for (int n = 0; n < 200; ++n) {  // 200 s of device time, 1 s per frame
        Advance(TimeSpan(0, 0, 1));
        eng->RunFrame();
    }
    ASSERT_EQ(ticks.size(), 3u);
    for (const auto& t : ticks) {
        EXPECT_EQ(t.Second(), 0);
        EXPECT_EQ(t.Millisecond(), 0);
        EXPECT_EQ(t.Kind(), DateTimeKind::Local);
    }
    EXPECT_EQ(ticks[1] - ticks[0], TimeSpan::FromMinutes(1));
}

TEST_F(TimeSystemTest, FrameTicksCarryTheUnclampedTime) {
    Offline();
    std::vector<DateTime> ticks;
    TimeSystem::OnTimerUpdate.Add([&](DateTime t) { ticks.push_back(t); });
    ts->Initialize({TimeSystemUpdatePeriodEnum::EveryFrame, 5, ""});
    for (int n = 0; n < 5; ++n) {
        // The step leaves a fraction of a second on the clock. A time cut to the second would then
        // differ from Now, which the last check compares exactly.
        Advance(TimeSpan(1234567));
        eng->RunFrame();
    }
    ASSERT_EQ(ticks.size(), 5u);
    EXPECT_EQ(ticks.back(), DateTime::Now());
}

TEST_F(TimeSystemTest, TicksGoOnAfterTheClockIsSetBack) {
    Offline();
    int ticks = 0;
    TimeSystem::OnTimerUpdate.Add([&](DateTime) { ++ticks; });
    ts->Initialize({TimeSystemUpdatePeriodEnum::EverySecond, 5, ""});
    for (int n = 0; n < 3; ++n) Advance(TimeSpan(0, 0, 1)), eng->RunFrame();
    EXPECT_EQ(ticks, 3);
    // The clock falls from 06:00:33 to 05:00:33. If a tick only came once the time had passed the
    // last one, the next would be an hour away; instead the frame after the change ticks at once.
    Advance(-TimeSpan::FromHours(1));
    eng->RunFrame();
    EXPECT_EQ(ticks, 4);
    for (int n = 0; n < 3; ++n) Advance(TimeSpan(0, 0, 1)), eng->RunFrame();
    EXPECT_EQ(ticks, 7);
}

TEST_F(TimeSystemTest, OnlineOffsetsFromTheServedDateHeader) {
    LoopbackHttpServer server({200, {{"Date", "Sun, 20 Dec 2026 05:00:00 GMT"}}, "ok"});
    ts->Initialize({TimeSystemUpdatePeriodEnum::EverySecond, 5, server.Url()});
    // Nothing here asks for the time: Initialize itself starts the request, and the frames carry
    // it to its end.
    RunUntil([] { return TimeSystem::onlineOffsetsUpdated; });
    ASSERT_TRUE(TimeSystem::onlineOffsetsUpdated);
    // Both offsets are measured from the local device time 06:00:30. The served 05:00:00 GMT is 1
    // h 0 min 30 s behind it, and the same instant in the local zone, 06:00:00, is 30 s behind.
    EXPECT_EQ(TimeSystem::GMTOffset(), -TimeSpan(1, 0, 30));
    EXPECT_EQ(TimeSystem::LocalOffset(), -TimeSpan(0, 0, 30));

    Advance(TimeSpan::FromMinutes(1));
    std::optional<std::pair<DateTime_Online, TimeType>> got;
    TimeSystem::GetOnlineTime([&](DateTime_Online o, TimeType t) { got.emplace(o, t); }, false);
    // No frame runs between the call and this check: with the offsets known, the callback is
    // called before GetOnlineTime returns. The device shows 06:01:30, so GMT is 05:01:00, and the
    // request count stays at one.
    ASSERT_TRUE(got);
    EXPECT_EQ(got->second, TimeType::GMT);
    EXPECT_EQ(got->first.GMT, DateTime(2026, 12, 20, 5, 1, 0));
    EXPECT_EQ(got->first.Local, DateTime(2026, 12, 20, 6, 1, 0));
    EXPECT_EQ(server.Requests(), 1);

    int online = 0;
    TimeSystem::OnTimerOnlineUpdate.Add([&](DateTime_Online o) {
        ++online;
        // The online record is the device time plus the local offset, so the gap stays at 30
        // seconds however far the clock has moved.
        EXPECT_EQ(o.Local - o.Offline, -TimeSpan(0, 0, 30));
    });
    Advance(TimeSpan(0, 0, 1));
    eng->RunFrame();
    EXPECT_EQ(online, 1);
}

TEST_F(TimeSystemTest, FailedRequestsFallBackToTheDeviceTime) {
    // A slow answer against game-time timeouts: headless frames must not wait for it.
    engine::MainThreadQueue::Get().SetFrameLocked(false);
    LoopbackHttpServer noDate({200, {}, "ok"});
    // This answer has a good date but status 500. The status has to win, or an error page would
    // set the clock.
    LoopbackHttpServer failing({500, {{"Date", "Sun, 20 Dec 2026 05:00:00 GMT"}}, "no"});
    LoopbackHttpServer badDate({200, {{"Date", "yesterday"}}, "ok"});
    LoopbackHttpServer slow(
        {200, {{"Date", "Sun, 20 Dec 2026 05:00:00 GMT"}}, "ok", std::chrono::milliseconds(1500)});
    struct Case {
        std::string url;
        float timeout;
        const char* error;
    } cases[] = {{noDate.Url(), 5, "date_extraction"},
                 {badDate.Url(), 5, "date_extraction"},
                 {failing.Url(), 5, "network"},
                 {slow.Url(), 0.1f, "timeout"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        warnings.clear();
        // Cleared for each case, so the check at the end shows that this very failure left it
        // unset.
        TimeSystem::onlineOffsetsUpdated = false;
        ts->Initialize({TimeSystemUpdatePeriodEnum::EverySecond, c.timeout, c.url});
        std::optional<TimeType> type;
        DateTime_Online record;
        ts->getNistTime([&](DateTime_Online o, TimeType t) { record = o, type = t; });
        RunUntil([&] { return type.has_value(); });
        ASSERT_TRUE(type);
        EXPECT_EQ(*type, TimeType::Offline);
        // On failure the record still holds usable times, with GMT equal to the device time rather
        // than left empty.
        EXPECT_EQ(record.GMT, record.Offline);
        EXPECT_TRUE(Warned(c.error));
        EXPECT_FALSE(TimeSystem::onlineOffsetsUpdated);
    }
}

TEST_F(TimeSystemTest, NoAddressMeansTheDeviceClockWithoutARequest) {
    ts->Initialize({TimeSystemUpdatePeriodEnum::EverySecond, 5, ""});
    std::optional<TimeType> type;
    DateTime_Online record;
    // Even a forced update sends nothing without an address, so the callback has run when the call
    // returns.
    TimeSystem::GetOnlineTime([&](DateTime_Online o, TimeType t) { record = o, type = t; }, true);
    ASSERT_TRUE(type);  // at once: nothing was sent
    EXPECT_EQ(*type, TimeType::Offline);
    EXPECT_EQ(record.GMT, DateTime::Now());
    auto task = TimeSystem::GetOnlineTimeAsync(true);
    ASSERT_TRUE(task.IsDone());
    EXPECT_EQ(task.Result().second, TimeType::Offline);
    // Having no address is a normal setup and not a failed request, so nothing is logged.
    EXPECT_TRUE(warnings.empty());
    EXPECT_FALSE(TimeSystem::onlineOffsetsUpdated);
}

TEST_F(TimeSystemTest, ShippedSettingsNameNoServerAndTheEnvironmentSetsOne) {
    std::ifstream in(std::filesystem::path(GAME_RESOURCES_DIR) / "TimeSystem" /
                     "TimeSystemSettings.json");
    TimeSystemSettings shipped;
    from_json(nlohmann::ordered_json::parse(in), shipped);
    EXPECT_EQ(shipped.OnlineTime_Url, "");
    EXPECT_EQ(TimeSystemSettings().OnlineTime_Url, "");

    const char* old = std::getenv("GAME_ONLINE_TIME_URL");
    // The value is copied before setenv can overwrite it. The checks up to the restore are EXPECT
    // and not ASSERT, so a mismatch does not leave the changed variable behind for later tests.
    const std::string kept = old ? old : "";
    ::setenv("GAME_ONLINE_TIME_URL", "http://127.0.0.1:9/", 1);
    shipped.ApplyEnvironment();
    EXPECT_EQ(shipped.OnlineTime_Url, "http://127.0.0.1:9/");
    // Initialize was not called in this test, yet the static lookup already gives the address from
    // the environment.
    EXPECT_EQ(TimeSystem::OnlineTimeUrl(), "http://127.0.0.1:9/");
    if (old)
        ::setenv("GAME_ONLINE_TIME_URL", kept.c_str(), 1);
    else
        ::unsetenv("GAME_ONLINE_TIME_URL");
}

TEST_F(TimeSystemTest, DatesFarFromTheDeviceClockAreRefused) {
    // The kind is dropped so that the dates built from it are plain GMT values, as a parsed header
    // is.
    const DateTime device = DateTime::UtcNow().WithKind(DateTimeKind::Unspecified);
    struct Case {
        const char* name;
        DateTime served;
        // Whether the date lies within a year of the device clock: 730 days are refused and 300
        // accepted, in both directions. The years 1 and 9999 add the ends of the DateTime range.
        bool taken;
    } cases[] = {{"year 9999", DateTime(9999, 12, 31, 23, 59, 59), false},
                 {"year 1", DateTime(1, 1, 1, 0, 0, 0), false},
                 {"two years ahead", device + TimeSpan::FromDays(730), false},
                 {"two years behind", device - TimeSpan::FromDays(730), false},
                 {"ten months ahead", device + TimeSpan::FromDays(300), true},
                 {"ten months behind", device - TimeSpan::FromDays(300), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server({200, {{"Date", c.served.ToHttpDate()}}, "ok"});
        warnings.clear();
        // Without this, a flag set by an earlier accepted case would still be true when a refused
        // one is checked.
        TimeSystem::onlineOffsetsUpdated = false;
        ts->Initialize({TimeSystemUpdatePeriodEnum::EverySecond, 5, server.Url()});
        std::optional<TimeType> type;
        ts->getNistTime([&](DateTime_Online, TimeType t) { type = t; });
        RunUntil([&] { return type.has_value(); });
        ASSERT_TRUE(type);
        EXPECT_EQ(*type, c.taken ? TimeType::GMT : TimeType::Offline);
        EXPECT_EQ(TimeSystem::onlineOffsetsUpdated, c.taken);
        EXPECT_EQ(Warned("date_extraction"), !c.taken);

        // The same server is asked again through the awaitable call, which must apply the same
        // limit as the callback form.
        TimeSystem::onlineOffsetsUpdated = false;
        auto task = TimeSystem::GetOnlineTimeAsync(true);
        RunUntil([&] { return task.IsDone(); });
        ASSERT_TRUE(task.IsDone());
        EXPECT_EQ(task.Result().second, c.taken ? TimeType::GMT : TimeType::Offline);
    }
}

TEST_F(TimeSystemTest, OneRequestAtATimeAndAnAbandonedOneIsClosed) {
    StalledHttpServer stalled;
    // The time-out of 0.2 s is about twelve frames, so all three rounds below ask while the first
    // request is still open.
    ts->Initialize({TimeSystemUpdatePeriodEnum::EverySecond, 0.2f, stalled.Url()});
    int answered = 0;
    for (int n = 0; n < 3; ++n) {
        // Regaining focus while a request is open must not start another one; the connection count
        // at the end would show it.
        ts->OnApplicationFocus(true);
        ts->getNistTime([&](DateTime_Online, TimeType t) {
            EXPECT_EQ(t, TimeType::Offline);
            ++answered;
        });
        eng->RunFrame();
    }
    // All three callbacks are answered by the one request, each with the device time.
    RunUntil([&] { return answered == 3; });
    EXPECT_EQ(answered, 3);
    EXPECT_TRUE(Warned("timeout"));
    // The request was given up at the time-out: its connection is closed then, not
    // at the transfer's own limit.
    for (int n = 0; n < 200 && stalled.ClosedByClient() < 1; ++n)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(stalled.Accepted(), 1);
    EXPECT_EQ(stalled.ClosedByClient(), 1);
}

TEST_F(TimeSystemTest, NoNetworkAnswersAtOnce) {
    Offline();
    std::optional<TimeType> type;
    DateTime_Online record;
    // A forced update without a network also answers inside the call. The record can be compared
    // exactly with Now, because the device clock stands still.
    TimeSystem::GetOnlineTime([&](DateTime_Online o, TimeType t) { record = o, type = t; }, true);
    ASSERT_TRUE(type);
    EXPECT_EQ(*type, TimeType::Offline);
    EXPECT_EQ(record.GMT, DateTime::Now());
    EXPECT_EQ(record.Local, DateTime::Now());
    EXPECT_EQ(record.Offline, DateTime::Now());
    EXPECT_TRUE(warnings.empty());
}

TEST_F(TimeSystemTest, AwaitableRequest) {
    LoopbackHttpServer server({200, {{"Date", "Sun, 20 Dec 2026 05:00:00 GMT"}}, "ok"});
    ts->Initialize({TimeSystemUpdatePeriodEnum::EverySecond, 5, server.Url()});
    RunUntil([] { return TimeSystem::onlineOffsetsUpdated; });
    auto task = TimeSystem::GetOnlineTimeAsync(true);
    RunUntil([&] { return task.IsDone(); });
    ASSERT_TRUE(task.IsDone());
    EXPECT_EQ(task.Result().second, TimeType::GMT);
    EXPECT_EQ(task.Result().first.GMT, DateTime(2026, 12, 20, 5, 0, 0));
    // One request comes from Initialize and one from the forced call, which asks the server
    // although the offsets are already known.
    EXPECT_EQ(server.Requests(), 2);
}

TEST(TimeStateTest, JsonHoldsOnlyTheBinaryFieldsAndShifts) {
    const DateTime local(2026, 3, 1, 10, 0, 0, 0, DateTimeKind::Local);
    const DateTime gmt(2026, 3, 1, 9, 0, 0);
    // Five seconds off the local time, so a mix-up of the two local fields would show.
    const DateTime offline(2026, 3, 1, 10, 0, 5, 0, DateTimeKind::Local);
    const TimeState t(local, gmt, offline);
    const nlohmann::ordered_json j = t;
    std::vector<std::string> keys;
    for (const auto& item : j.items()) keys.push_back(item.key());
    // The JSON keeps the order of writing, so this fixes both the names and their order. Reading
    // back then shows that these three values are enough to rebuild all three times.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"_sessionFinished_binary", "_LocalLong", "_GMTLong"}));
    const auto back = j.get<TimeState>();
    EXPECT_EQ(back.LocalTime, local);
    EXPECT_EQ(back.GMTTime, gmt);
    EXPECT_EQ(back.OfflineTime, offline);

    const TimeState later = t + TimeSpan::FromHours(2);
    EXPECT_EQ(later.LocalTime, local + TimeSpan::FromHours(2));
    EXPECT_EQ(later.GMTTime, gmt + TimeSpan::FromHours(2));
    EXPECT_EQ((TimeSpan::FromHours(2) + t).OfflineTime, offline + TimeSpan::FromHours(2));
    EXPECT_EQ((later - TimeSpan::FromHours(2)).GMTTime, gmt);
    // The second argument decides first: when it is true the offline time is returned whatever the
    // first one says. Otherwise the first chooses between local and GMT.
    EXPECT_EQ(t.GetTime(false, true), offline);
    EXPECT_EQ(t.GetTime(true, true), offline);
    EXPECT_EQ(t.GetTime(true, false), local);
    EXPECT_EQ(t.GetTime(false, false), gmt);
}

TEST(TimeSystemClampTest, CutsToThePeriodAndKeepsTheKind) {
    // 4567 extra ticks, less than a millisecond, are added to see what the cut does with them.
    const DateTime t(DateTime(2026, 5, 6, 7, 8, 9, 321).Ticks() + 4567, DateTimeKind::Local);
    EXPECT_EQ(TimeSystem::ClampDateTimeTo(t, TimeSystemUpdatePeriodEnum::EveryFrame), t);
    // The cut takes away whole fields down to the milliseconds and leaves the ticks below them:
    // 07:08:09.321 becomes 07:08:09 plus the 4567 ticks.
    EXPECT_EQ(TimeSystem::ClampDateTimeTo(t, TimeSystemUpdatePeriodEnum::EverySecond).Ticks(),
              DateTime(2026, 5, 6, 7, 8, 9).Ticks() + 4567);
    EXPECT_EQ(TimeSystem::ClampDateTimeTo(t, TimeSystemUpdatePeriodEnum::EveryHour).Ticks(),
              DateTime(2026, 5, 6, 7, 0, 0).Ticks() + 4567);
    EXPECT_EQ(TimeSystem::ClampDateTimeTo(t, TimeSystemUpdatePeriodEnum::EveryMinute).Kind(),
              DateTimeKind::Local);
}

}  // namespace
