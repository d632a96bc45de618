/*
 * Turns the program's arguments into a LaunchOptions value, or into one error message. The argv
 * form drops the program name and calls the vector form, which reads the options from left to
 * right into a local copy. Each value is checked as it is read; rules that join several options
 * are checked after the loop, so the order of the options does not matter. The caller's options
 * are written only when everything has passed.
 */
#include "engine/CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace engine {
namespace {

// The whole text must be a number: "12x" stops at the x and fails. On failure out keeps its old
// value.
bool ParseLong(const std::string& s, long& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    // strtol reports overflow through errno but does not clear it on success, so an old error
    // would make a good number fail.
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return false;
    out = v;
    return true;
}

// Text such as "inf" or "nan", and numbers too large for a float, parse to values that are not
// finite and are refused. Later range checks can therefore rely on ordinary comparisons.
bool ParseFloat(const std::string& s, float& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    float v = std::strtof(s.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v)) return false;
    out = v;
    return true;
}

}  // namespace

bool ParseCommandLine(int argc, const char* const* argv, LaunchOptions& out, std::string& error) {
    std::vector<std::string> args;
    // Starts at 1, since argv[0] is the program's name.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return ParseCommandLine(args, out, error);
}

// Stops at the first problem and returns false with error set and out untouched. An option given
// twice keeps its last value, except --snapshot-at, which collects them.
bool ParseCommandLine(const std::vector<std::string>& args, LaunchOptions& out,
                      std::string& error) {
    LaunchOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::string value;
        bool inlineValue = false;
        // Splits "--name=value" at the first '=', so "--input=a=b.txt" gives the value "a=b.txt".
        // Arguments that do not begin with "--" are left whole.
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inlineValue = true;
        }
        // Moves the loop's own index past the value, so it is not read again as an option. The
        // next argument is taken whatever it looks like: in "--frames --headless" the second word
        // becomes the value, and the number check then refuses it.
        auto takeValue = [&]() -> bool {
            if (inlineValue) return true;
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            value = args[++i];
            return true;
        };
        if (arg == "--headless") {
            o.headless = true;
        } else if (arg == "--realtime") {
            o.realtime = true;
        } else if (arg == "--offline") {
            o.offline = true;
        } else if (arg == "--stop-at-menu") {
            o.stopAtMenu = true;
        } else if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--frames") {
            if (!takeValue()) return false;
            long n = 0;
            // The parse has to come first, because n is still 0 when it fails.
            if (!ParseLong(value, n) || n < 1) {
                error = "--frames needs a whole number of frames (1 or more), got '" + value + "'";
                return false;
            }
            o.frames = n;
        } else if (arg == "--snapshot-at") {
            if (!takeValue()) return false;
            long n = 0;
            if (!ParseLong(value, n) || n < 1) {
                error = "--snapshot-at needs a frame number (1 or more), got '" + value + "'";
                return false;
            }
            // Frame numbers are kept in the order given, with no sorting and no removal of
            // repeats.
            o.snapshotAt.push_back(n);
        } else if (arg == "--input" || arg == "--dump-state" || arg == "--screenshot" ||
                   arg == "--data-dir" || arg == "--memory-report") {
            if (!takeValue()) return false;
            // An empty path can come from "--input=" or from an empty argument. Past this check,
            // the chained choice below picks the member to assign, so a new path option needs a
            // branch there as well as in the condition above. Without one its value would land in
            // dataDir.
            if (value.empty()) {
                error = arg + " needs a non-empty path";
                return false;
            }
            (arg == "--input"        ? o.inputFile
             : arg == "--dump-state" ? o.dumpStateFile
             : arg == "--screenshot" ? o.screenshotFile
             : arg == "--memory-report" ? o.memoryReportFile
                                     : o.dataDir) = value;
        } else if (arg == "--screen") {
            if (!takeValue()) return false;
            auto x = value.find('x');
            long w = 0, h = 0;
            // "1080x1920" splits at the first x into 1080 and 1920. The test for a missing x comes
            // first, so the substr calls run only with a real position. A second x stays in the
            // height and makes it fail. The limit of 16384 also means that both casts to int below
            // fit.
            if (x == std::string::npos || !ParseLong(value.substr(0, x), w) ||
                !ParseLong(value.substr(x + 1), h) || w < 1 || h < 1 || w > 16384 || h > 16384) {
                error =
                    "--screen needs WIDTHxHEIGHT in pixels (e.g. 1080x1920), got '" + value + "'";
                return false;
            }
            o.width = static_cast<int>(w);
            o.height = static_cast<int>(h);
        } else if (arg == "--clock-start") {
            if (!takeValue()) return false;
            long start = 0;
            // Up to the year 9999: later dates leave the calendar the game counts in.
            if (!ParseLong(value, start) || start < 0 || start > 253402300799L) {
                error = "--clock-start needs seconds since 1970 (0 to 253402300799), got '" + value + "'";
                return false;
            }
            o.clockStart = start;
        } else if (arg == "--dpi") {
            if (!takeValue()) return false;
            float d = 0;
            // Zero is let through on purpose: it stands for a screen that reports no density.
            if (!ParseFloat(value, d) || d < 0) {
                error = "--dpi needs a number (0 for unreported), got '" + value + "'";
                return false;
            }
            o.dpi = d;
        } else if (arg == "--safe-area") {
            if (!takeValue()) return false;
            std::stringstream ss(value);
            std::vector<float> parts;
            for (std::string p; std::getline(ss, p, ',');) {
                float f = 0;
                if (!ParseFloat(p, f)) {
                    // Emptying the list makes the count check below fail, so a bad number and a
                    // wrong count share one message. "0,80,,1740" ends here, because its third
                    // part is empty.
                    parts.clear();
                    break;
                }
                parts.push_back(f);
            }
            // Only the count and the sizes are checked here. Whether the area fits the screen has
            // to wait until the end, as --screen may still follow.
            if (parts.size() != 4 || parts[2] < 0 || parts[3] < 0) {
                error =
                    "--safe-area needs x,y,width,height (e.g. 0,80,1080,1740), got '" + value + "'";
                return false;
            }
            o.safeArea = Rect{parts[0], parts[1], parts[2], parts[3]};
        } else if (arg == "--device") {
            if (!takeValue()) return false;
            if (value != "handheld" && value != "desktop") {
                error = "--device needs handheld or desktop, got '" + value + "'";
                return false;
            }
            // The value is one of the two words by now, so anything but "handheld" is "desktop".
            o.device = value == "handheld" ? DeviceType::Handheld : DeviceType::Desktop;
        } else if (arg == "--sim-device") {
            if (!takeValue()) return false;
            if (value != "iPhoneX") {
                error = "--sim-device knows only iPhoneX, got '" + value + "'";
                return false;
            }
            o.simDevice = value;
        } else if (arg == "--scene") {
            if (!takeValue()) return false;
            if (value.empty()) {
                error = "--scene needs a scene name";
                return false;
            }
            // Only emptiness is checked; whether a scene of that name is registered is not known
            // at this point.
            o.scene = value;
        } else if (arg == "--match" || arg == "--match-id") {
            if (!takeValue()) return false;
            if (value.empty()) {
                error = arg + " needs a value";
                return false;
            }
            (arg == "--match" ? o.match : o.matchId) = value;
        } else {
            // Uses the argument as typed rather than the split name, so the message shows
            // "--foo=3" in full.
            error = "unknown option '" + args[i] + "' (see --help)";
            return false;
        }
    }
    // Checked after the loop, so --clock-start may stand before --headless on the command line.
    if (o.clockStart && (!o.headless || o.realtime)) {
        error = "--clock-start sets the clock of a headless run (--headless without --realtime)";
        return false;
    }
    if (o.safeArea) {
        // Without --screen the area is measured against 1080x1920, the default that the usage text
        // names. The area 0,80,1080,1740 ends at 1080 and 1820 and fits; on a 720x1280 screen the
        // same area is refused.
        int w = o.width.value_or(1080), h = o.height.value_or(1920);
        const Rect& s = *o.safeArea;
        if (s.x < 0 || s.y < 0 || s.xMax() > w || s.yMax() > h) {
            error = "--safe-area must lie inside the screen (" + std::to_string(w) + "x" +
                    std::to_string(h) + ")";
            return false;
        }
    }
    // The only write to the caller's options. It replaces the whole value, so settings the caller
    // had put in out beforehand do not survive a successful parse.
    out = o;
    return true;
}

// This text is kept by hand beside the parser. A new option, or a changed default or limit, has to
// be entered here too, since the unknown-option message sends people to it.
std::string CommandLineUsage() {
    return "usage: game [options]\n"
           "  --headless            run without a window (1/60 s per frame, as fast as possible)\n"
           "  --realtime            headless frames held at 60 a second of wall-clock time\n"
           "  --frames N            stop after N frames\n"
           "  --input FILE          scripted input (lines of '<frame> down|move|up|tap x y' or\n"
           "                        '<frame> key|keydown|keyup NAME' or '<frame> text STRING';\n"
           "                        y grows upwards)\n"
           "  --dump-state FILE     write a JSON of every object at the end\n"
           "  --memory-report FILE  write a JSON of what holds the memory at the end\n"
           "  --screenshot FILE     write a PNG of the screen at the end\n"
           "  --data-dir DIR        the persistent-data folder\n"
           "  --clock-start SECONDS a headless run's clock starts at this UTC time (since 1970)\n"
           "  --screen WxH          screen size in pixels (default 1080x1920)\n"
           "  --dpi N               screen dots per inch (0: unreported)\n"
           "  --safe-area x,y,w,h   safe area in pixels, origin bottom left\n"
           "  --device TYPE         handheld or desktop (default desktop)\n"
           "  --sim-device iPhoneX  simulate that phone's cut-outs (development)\n"
           "  --scene NAME          start this registered scene once the data is loaded\n"
           "  --match computer      start a match against the computer after loading\n"
           "  --match-id ID         the id of that match (it seeds the board)\n"
           "  --offline             the device reports no network (the connection advice shows)\n"
           "  --stop-at-menu        end the run at the first frame the menu takes input\n"
           "  --snapshot-at N       also write the dump and the screenshot at frame N, their\n"
           "                        names with \"-N\" before the extension (may be repeated)\n";
}

}  // namespace engine
