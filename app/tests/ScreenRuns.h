#pragma once

// Runs of the game binary on each of the two screen shapes, from a returning player (rank 5,
// past the tutorial) unless the suite prepares its own folder:
//
//   class MyBinary : public gametest::ScreenRuns { ... };
//   TEST_P(MyBinary, ...) { const nlohmann::json home = Run("home", 420); input += Tap(...); }
//   INSTANTIATE_TEST_SUITE_P(Screens, MyBinary, gametest::BothScreens(), gametest::ScreenName);
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "app/tests/BinaryRuns.h"
#include "app/tests/GameRun.h"
#include "app/tests/HomeFixture.h"

namespace gametest {

struct ScreenShape {
    const char* name;
    int w, h;
};

inline void PrintTo(const ScreenShape& s, std::ostream* os) { *os << s.name; }

inline auto BothScreens() {
    return ::testing::Values(ScreenShape{"portrait", 1080, 1920}, ScreenShape{"landscape", 1920, 1080});
}
inline std::string ScreenName(const ::testing::TestParamInfo<ScreenShape>& info) { return info.param.name; }

// "r,g,b", for a failed pixel check.
inline std::string Str(Pixel p) {
    return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b);
}

class ScreenRuns : public ::testing::TestWithParam<ScreenShape>, protected BinaryRuns {
  protected:
    void SetUp() override {
        UseScreen();
        ASSERT_NO_FATAL_FAILURE(hometest::MakeReturningPlayer(Prepared(), 5));
    }
    // Every run on the parameter's screen.
    void UseScreen() { screen = {"--screen", std::to_string(GetParam().w) + "x" + std::to_string(GetParam().h)}; }
    // A run of `frames` with the script so far (and `runArgs`): its final dump.
    nlohmann::json Run(const std::string& name, long frames) {
        std::vector<std::string> args{"--frames", std::to_string(frames)};
        args.insert(args.end(), runArgs.begin(), runArgs.end());
        EXPECT_EQ(Game(name, args, input), 0) << Log(name);
        return LoadDump(Dump(name));
    }

    std::string input;
    // Put after the frame count on every run's command line.
    std::vector<std::string> runArgs;
};

}  // namespace gametest
