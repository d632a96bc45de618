/*
 * Checks the command-line parser on lists it must accept, lists it must refuse and repeated parses
 * into one object, then checks the frame pacing of a headless run. ParseCommandLine takes the
 * arguments without a program name, fills a LaunchOptions and returns false with a reason in the
 * error string. The pacing test builds its HeadlessBackend directly instead of from parsed
 * options.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/CommandLine.h"
#include "engine/Engine.h"

namespace {

// An option's value may be the next argument or follow an equals sign; the list mixes both forms.
TEST(CommandLine, ParsesEveryOption) {
    engine::LaunchOptions o;
    std::string error;
    ASSERT_TRUE(engine::ParseCommandLine(
        {"--headless", "--frames", "120", "--input", "in.txt", "--dump-state=s.json",
         "--screenshot", "s.png", "--data-dir", "/tmp/d", "--screen", "720x1280", "--dpi", "320",
         "--safe-area", "0,40,720,1200", "--scene", "DemoTextsSounds", "--snapshot-at", "30",
         "--snapshot-at=90", "--clock-start", "1798000000"},
        o, error))
        << error;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.frames, 120);
    EXPECT_EQ(o.inputFile, "in.txt");
    EXPECT_EQ(o.dumpStateFile, "s.json");
    EXPECT_EQ(o.screenshotFile, "s.png");
    EXPECT_EQ(o.dataDir, "/tmp/d");
    EXPECT_EQ(o.width, 720);
    EXPECT_EQ(o.height, 1280);
    EXPECT_EQ(o.dpi, 320.0f);
    // The rectangle fits the 720x1280 screen of the same list: 40 + 1200 = 1240, within 1280.
    EXPECT_EQ(o.safeArea, (engine::Rect{0, 40, 720, 1200}));
    EXPECT_EQ(o.scene, "DemoTextsSounds");
    EXPECT_EQ(o.snapshotAt, (std::vector<long>{30, 90}));  // each one kept
    EXPECT_EQ(o.clockStart, 1798000000L);
    EXPECT_FALSE(o.device.has_value());
    ASSERT_TRUE(
        engine::ParseCommandLine({"--device", "handheld", "--sim-device=iPhoneX"}, o, error))
        << error;
    EXPECT_EQ(o.device, engine::DeviceType::Handheld);
    EXPECT_EQ(o.simDevice, "iPhoneX");
}

TEST(CommandLine, RealtimeHoldsHeadlessFramesToTheWallClock) {
    engine::LaunchOptions o;
    std::string error;
    ASSERT_TRUE(engine::ParseCommandLine({"--headless", "--realtime"}, o, error)) << error;
    EXPECT_TRUE(o.realtime);
    // Parsing again into the same object must not keep the earlier result: --realtime is absent
    // here, so the flag has to return to false.
    ASSERT_TRUE(engine::ParseCommandLine({"--headless"}, o, error)) << error;
    EXPECT_FALSE(o.realtime);

    // 30 frames at 60 a second cannot end before half a second has passed
    // (a lower bound only); a plain headless run does not wait.
    engine::Engine paced(std::make_unique<engine::HeadlessBackend>(true));
    // 30 frames at 60 a second take 500 ms; the bound of 490 leaves 10 ms for timer rounding. The
    // steady clock is not moved by changes to the system time.
    const auto start = std::chrono::steady_clock::now();
    paced.Run(30);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(490));
}

TEST(CommandLine, RejectsBadInputWithAReason) {
    // Some rows test rules between options: --clock-start is refused without --headless and also
    // beside --realtime. The safe-area row of width 2000 gives no --screen, so it is measured
    // against the default one.
    struct Case {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--frames"}, "--frames needs a value"},
        {{"--frames", "0"}, "--frames needs a whole number"},
        {{"--frames", "12x"}, "--frames needs a whole number"},
        {{"--screen", "1080"}, "--screen needs WIDTHxHEIGHT"},
        {{"--screen", "0x100"}, "--screen needs WIDTHxHEIGHT"},
        {{"--dpi", "-1"}, "--dpi needs a number"},
        {{"--safe-area", "1,2,3"}, "--safe-area needs x,y,width,height"},
        {{"--safe-area", "0,0,2000,100"}, "--safe-area must lie inside the screen"},
        {{"--dump-state="}, "--dump-state needs a non-empty path"},
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--device", "phone"}, "--device needs handheld or desktop"},
        {{"--sim-device", "iPhone12"}, "--sim-device knows only iPhoneX"},
        {{"--scene"}, "--scene needs a value"},
        {{"--headless", "--clock-start", "-5"}, "--clock-start needs seconds since 1970"},
        {{"--headless", "--clock-start", "soon"}, "--clock-start needs seconds since 1970"},
        {{"--headless", "--clock-start", "253402300800"}, "--clock-start needs seconds since 1970"},
        {{"--clock-start", "1798000000"}, "--clock-start sets the clock of a headless run"},
        {{"--headless", "--realtime", "--clock-start", "1798000000"}, "--clock-start sets the clock of a headless run"},
        {{"--scene="}, "--scene needs a scene name"},
    };
    for (const Case& c : cases) {
        // Fresh objects for each row, so a message left by one row cannot satisfy the next.
        engine::LaunchOptions o;
        std::string error;
        EXPECT_FALSE(engine::ParseCommandLine(c.args, o, error)) << c.args[0];
        // With position 0, rfind can match only at the start, so this is a prefix test and the
        // message may go on after the listed text.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

}  // namespace
