#pragma once

// The game's command line.
//   game [--headless] [--realtime] [--frames N] [--input FILE] [--dump-state FILE] [--screenshot FILE]
//        [--data-dir DIR] [--screen WxH] [--dpi N] [--safe-area x,y,w,h]
//        [--device handheld|desktop] [--sim-device iPhoneX] [--scene NAME] [--clock-start SECONDS]
//   engine::LaunchOptions o;
//   std::string error;
//   if (!engine::ParseCommandLine(argc, argv, o, error)) { Print(error); return 2; }

#include <optional>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Screen.h"

namespace engine {

struct LaunchOptions {
    bool headless = false;
    bool realtime = false;  // headless frames held at the target rate of wall-clock time
    bool help = false;
    long frames = -1;  // < 0: until quit
    std::string inputFile;
    std::string dumpStateFile;
    std::string screenshotFile;
    std::string memoryReportFile;  // what holds the process's memory, at the end of the run
    std::string dataDir;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<float> dpi;
    std::optional<Rect> safeArea;
    std::optional<DeviceType> device;
    std::string simDevice;  // development: a device whose cut-outs are simulated ("iPhoneX")
    std::string scene;  // a registered scene to start after the data load
    bool offline = false;  // the device reports no network reachability
    bool stopAtMenu = false;  // end the run at the first frame "Menu" takes input
    // Developer start of a match after the loader (the game checks the values).
    std::string match;
    std::string matchId;
    // A headless run's clock starts at this UTC time (seconds since 1970) instead of the
    // machine's: runs given the same start see the same dates.
    std::optional<long> clockStart;
    // Also write the dump and the screenshot at these frames ("-N" added to each name); the
    // option may be given more than once.
    std::vector<long> snapshotAt;
};

// False with a one-line reason for unknown options, missing or malformed values.
bool ParseCommandLine(int argc, const char* const* argv, LaunchOptions& out, std::string& error);
bool ParseCommandLine(const std::vector<std::string>& args, LaunchOptions& out, std::string& error);
std::string CommandLineUsage();

}  // namespace engine
