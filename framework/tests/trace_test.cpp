/*
 * Checks how trace calls travel through a replaceable gate to the crash report file, and when they
 * also reach the device log. The fixture gives the report its own directory and collects device
 * lines in memory, so tests read results back through ReadAll and device_. One gate stores the
 * actions it receives and the other runs them at once, which separates the moment of logging from
 * the moment of delivery. The gate, echo flag, log sink and report path outlive a single test, so
 * SetUp or TearDown resets them. The last test covers the text formatter alone.
 */
#include "framework/Trace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "platform/crashreport/CrashReport.h"

namespace fs = std::filesystem;

namespace {

// Actions a test has not let through yet. It outlives the fixture, so SetUp empties it.
std::vector<std::function<void()>> g_held;
void HoldingGate(std::function<void()> action) {
    g_held.push_back(std::move(action));
}
// Runs the action inside the trace call, so its record can be read as soon as that call returns.
void ImmediateGate(std::function<void()> action) {
    action();
}

class TraceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep parallel runs out of each other's directory.
        dir_ = fs::temp_directory_path() /
               ("trace_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        platform::CrashReport::SetFilePath(dir_ / "crash.jsonl");
        // The sink captures this fixture, so TearDown must put the previous one back before the
        // fixture dies. The text arrives as a view and is copied into a string.
        previous_ = engine::SetLogSink(
            [this](engine::LogLevel, std::string_view l) { device_.emplace_back(l); });
        Trace::SetEcho(false);
        g_held.clear();
    }
    void TearDown() override {
        Trace::SetGate(nullptr);
        engine::SetLogSink(previous_);
        platform::CrashReport::SetFilePath({});
        fs::remove_all(dir_);
    }
    fs::path dir_;
    std::vector<std::string> device_;
    engine::LogSink previous_;
};

}  // namespace

// External linkage: its name is exported and appears in the captured stack.
[[gnu::noinline]] void LogFromAKnownPlace() {
    Trace::LogWarning("GF: held warning");
}

TEST_F(TraceTest, LogAndLogFormatProduceNothing) {
    // This gate would deliver at once, so an empty report means that nothing was sent, not that
    // something is waiting.
    Trace::SetGate(&ImmediateGate);
    Trace::Log("GF: nothing");
    Trace::LogFormat("GF: {0}", 1);
    int ctx = 0;
    Trace::LogFormat(&ctx, "GF: {0}", 2);
    EXPECT_TRUE(platform::CrashReport::ReadAll().empty());
    EXPECT_TRUE(device_.empty());
}

TEST_F(TraceTest, WarningIsHeldByTheGateThenDeliveredWithTheCallersStack) {
    Trace::SetGate(&HoldingGate);
    LogFromAKnownPlace();
    EXPECT_TRUE(platform::CrashReport::ReadAll().empty());
    ASSERT_EQ(g_held.size(), 1u);
    // LogFromAKnownPlace has already returned here, so its name can be in the stack only if the
    // stack was captured at the time of logging.
    g_held[0]();
    auto records = platform::CrashReport::ReadAll();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, "log");
    const std::string& m = records[0].message;
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(m.rfind("Warning: GF: held warning\n", 0), 0u) << m;
    auto stack = m.substr(std::string("Warning: GF: held warning\n").size());
    EXPECT_NE(stack.find("LogFromAKnownPlace"), std::string::npos) << stack;
    EXPECT_EQ(stack.find("Trace::"), std::string::npos) << stack;
}

TEST_F(TraceTest, ErrorIsRecordedAsANonFatalException) {
    Trace::SetGate(&ImmediateGate);
    Trace::LogErrorFormat("GF: level {0} of {1} missing", 12, std::string("map"));
    auto records = platform::CrashReport::ReadAll();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, "exception");
    EXPECT_EQ(records[0].type, "TraceException");
    // Unlike a warning, an error has no prefix in its message, and its stack goes into a field of
    // its own.
    EXPECT_EQ(records[0].message, "GF: level 12 of map missing");
    EXPECT_NE(records[0].stackTrace.find("ErrorIsRecordedAsANonFatalException"), std::string::npos);
}

TEST_F(TraceTest, FormattedWarningIgnoresTheContext) {
    Trace::SetGate(&ImmediateGate);
    int ctx = 0;
    Trace::LogWarningFormat(&ctx, "RC: {0} and {1}", true, 2.5);
    Trace::LogWarningFormat("RC: {0} and {1}", true, 2.5);
    auto records = platform::CrashReport::ReadAll();
    ASSERT_EQ(records.size(), 2u);
    // A bool is written as True with a capital letter, and the context pointer leaves no mark in
    // the text.
    for (const auto& r : records)
        EXPECT_EQ(r.message.rfind("Warning: RC: True and 2.5\n", 0), 0u) << r.message;
}

TEST_F(TraceTest, WithoutAGateEntriesAreDroppedWithOneDeviceLine) {
    Trace::SetGate(nullptr);
    Trace::LogError("GF: lost");
    EXPECT_TRUE(platform::CrashReport::ReadAll().empty());
    // SetUp turned echo off, so this single line comes from the missing gate and not from echoing
    // the message.
    ASSERT_EQ(device_.size(), 1u);
    EXPECT_EQ(device_[0],
              "Firebase: Intentando hacer Acción de Firebase sin dependencias resueltas y sin "
              "instancia de "
              "Firebase_Template");
}

TEST_F(TraceTest, EchoWritesEveryTextToTheDeviceLog) {
    Trace::SetGate(&HoldingGate);
    Trace::SetEcho(true);
    Trace::Log("VelmorController Finished. Destroying...");
    Trace::LogFormat("GF: {0}", 3);
    Trace::SetEcho(false);
    // No held action is run in this test, so echo does not wait for the gate.
    EXPECT_EQ(device_, (std::vector<std::string>{"[Trace] VelmorController Finished. Destroying...",
                                                 "[Trace] GF: 3"}));
}

TEST(TraceFormat, CompositeFormatting) {
    struct Case {
        const char* format;
        const char* text;
    };
    // A positive width pads on the left and a negative one on the right. Index 2 lies beyond the
    // two arguments, so it stays as written, like malformed braces. The two huge widths are also
    // left as text; the magnitude of -2147483648 does not even fit in an int.
    const Case cases[] = {
        {"{0}-{1}-{0}", "a-b-a"},
        {"{{0}} {0}", "{0} a"},
        {"[{0,3}]", "[  a]"},
        {"[{1,-3}]", "[b  ]"},
        {"{0:N2}", "a"},
        {"{2} {x} {", "{2} {x} {"},
        {"{0,-2147483648}", "{0,-2147483648}"},
        {"{0,1000000}", "{0,1000000}"},
    };
    for (const auto& c : cases) EXPECT_EQ(Trace::Format(c.format, {"a", "b"}), c.text) << c.format;
}
