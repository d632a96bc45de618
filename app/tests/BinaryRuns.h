#pragma once

// Runs of the built game binary one after another, each on a fresh copy of one prepared data
// folder, headless, each leaving its state dump, screenshot, scripted input and log in the
// test's own folder under the run's name:
//
//   class MyBinary : public ::testing::Test, protected gametest::BinaryRuns { ... };
//   ASSERT_EQ(Game("home", {"--frames", "420"}, ""), 0) << Log("home");
//   const std::string tap = "420 tap " + TapAt(gametest::LoadDump(Dump("home")), "/MarketButton") + "\n";
//
// The prepared folder (Prepared()) is the fixture's to make before the first run; the test
// target defines GAME_EXECUTABLE.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "app/tests/GameRun.h"
#include "engine/tests/TempDir.h"

namespace gametest {

class BinaryRuns {
  protected:
    // One run on a fresh copy of the prepared folder with `args` (frames, snapshots) and the
    // scripted input, when there is one.
    int Game(const std::string& name, std::vector<std::string> args, const std::string& input) {
        namespace fs = std::filesystem;
        fs::remove_all(Data());
        fs::copy(Prepared(), Data(), fs::copy_options::recursive);
        std::vector<std::string> front{"--headless"};
        front.insert(front.end(), screen.begin(), screen.end());
        front.insert(front.end(), {"--data-dir", Data().string(), "--dump-state", Dump(name).string(),
                                   "--screenshot", Shot(name)});
        args.insert(args.begin(), front.begin(), front.end());
        if (!input.empty()) {
            dir.Write(name + ".txt", input);
            args.insert(args.end(), {"--input", (dir.Path() / (name + ".txt")).string()});
        }
        return ExecGame(GAME_EXECUTABLE, args, {.log = dir.Path() / (name + ".log"), .env = env, .logOutput = true});
    }

    std::filesystem::path Prepared() const { return dir.Path() / "prepared"; }
    std::filesystem::path Data() const { return dir.Path() / "data"; }
    // The run's final dump, or with `at` its snapshot at that frame.
    std::filesystem::path Dump(const std::string& name, int at = -1) const {
        return dir.Path() / (name + (at < 0 ? "" : "-" + std::to_string(at)) + ".json");
    }
    std::string Shot(const std::string& name, int at = -1) const {
        return (dir.Path() / (name + (at < 0 ? "" : "-" + std::to_string(at)) + ".png")).string();
    }
    std::string Log(const std::string& name) const { return ReadText(dir.Path() / (name + ".log")); }
    // A copy of a screenshot as `as`.png in the folder GAME_TEST_SHOTS names, when it is set.
    static void Keep(const std::string& shot, const std::string& as) {
        if (const char* keep = std::getenv("GAME_TEST_SHOTS"))
            std::filesystem::copy_file(shot, std::filesystem::path(keep) / (as + ".png"),
                                       std::filesystem::copy_options::overwrite_existing);
    }

    // The screen point (origin bottom left) of the first active object whose path ends so.
    static std::pair<int, int> Where(const nlohmann::json& dump, const std::string& pathEnd) {
        for (const auto& s : dump["scenes"])
            for (const auto& o : s["objects"]) {
                const std::string path = o["path"];
                if (!o.value("activeInHierarchy", false) || path.size() < pathEnd.size() ||
                    path.compare(path.size() - pathEnd.size(), pathEnd.size(), pathEnd) != 0)
                    continue;
                for (const auto& c : o["components"])
                    if (c["type"] == "engine::RectTransform")
                        return {static_cast<int>(c["worldPosition"][0].get<double>()),
                                static_cast<int>(c["worldPosition"][1].get<double>())};
            }
        ADD_FAILURE() << "nothing active at " << pathEnd;
        return {0, 0};
    }
    // The same as "x y", for a tap line of a script.
    static std::string TapAt(const nlohmann::json& dump, const std::string& pathEnd) {
        const auto [x, y] = Where(dump, pathEnd);
        return std::to_string(x) + " " + std::to_string(y);
    }
    // A script line: a tap at the point on that frame.
    static std::string Tap(int frame, std::pair<int, int> p) {
        return std::to_string(frame) + " tap " + std::to_string(p.first) + " " + std::to_string(p.second) + "\n";
    }
    // The coins the active counter shows; -1 without one.
    static int Money(const nlohmann::json& dump) {
        for (const auto& [path, c] : Components(dump, "CurrencyUI")) {
            const nlohmann::json* o = FindObject(dump, path);
            if (c.value("Type", "") != "Money" || !o || !(*o).value("activeInHierarchy", false)) continue;
            const std::string shown = c.value("shown", "");
            if (!shown.empty() && shown.find_first_not_of("0123456789") == std::string::npos) return std::stoi(shown);
        }
        return -1;
    }

    TempDir dir;
    // Put before the data folder on every run's command line (e.g. {"--screen", "1920x1080"}).
    std::vector<std::string> screen;
    // Extra "NAME=value" entries of every run's environment.
    std::vector<std::string> env;
};

}  // namespace gametest
