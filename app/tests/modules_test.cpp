/*
 * Plays one headless run of the game inside the test process, then judges the module loading by
 * three traces it leaves: the captured log, the dumped state and the static lists of
 * VelmorController, which can still be read after the run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/tests/GameRun.h"
#include "engine/Log.h"
#include "engine/tests/TempDir.h"
#include "framework/Trace.h"
#include "framework/VelmorController.h"
#include "platform/crashreport/CrashReport.h"

namespace {

using gametest::RunWith;

bool HasComponent(const nlohmann::json& state, const std::string& type) {
    return !gametest::Components(state, type).empty();
}

}  // namespace

TEST(GameModules, HeadlessRunStartsTheModulesAndTheLoaderRemovesItself) {
    TempDir dir;
    std::vector<std::string> log;
    auto previous = engine::SetLogSink(
        [&log](engine::LogLevel, std::string_view line) { log.emplace_back(line); });
    std::string state = (dir.Path() / "state.json").string();
    int code = RunWith({"--headless", "--frames", "3000", "--data-dir",
                        (dir.Path() / "data").string(), "--dump-state", state});
    // The sink writes into the local `log` by reference, so the previous one goes back before any
    // ASSERT can leave the test early.
    engine::SetLogSink(previous);
    Trace::SetEcho(false);
    ASSERT_EQ(code, 0);

    // Compares whole lines: a longer line that merely contains this text would not count, and a
    // second finish would give 2.
    EXPECT_EQ(
        std::count(log.begin(), log.end(), "[Trace] VelmorController Finished. Destroying..."), 1);
    nlohmann::json j = nlohmann::json::parse(std::ifstream(state));
    EXPECT_FALSE(HasComponent(j, "VelmorController"));
    EXPECT_TRUE(HasComponent(j, "Firebase_Template"));  // the managers stay on the host
    // Relies on the dump listing the persistent scene last.
    const auto& persistent = j["scenes"].back();
    EXPECT_EQ(persistent["name"], "DontDestroyOnLoad");
    ASSERT_FALSE(persistent["objects"].empty());
    EXPECT_EQ(persistent["objects"][0]["name"], "VelmorHost");

    // Every started module reported; entries that are never started stay listed.
    EXPECT_EQ(VelmorController::VelmorsLeft,
              (std::vector<std::string>{"Basic Scenes", "LevelsMenu", "Roulette Tools"}));
    EXPECT_TRUE(VelmorController::RequiredVelmors.empty());
    // Compares the counts only, not which modules are in the two lists.
    EXPECT_EQ(VelmorController::VelmorsReady.size(), VelmorController::LoadingVelmors.size());
}
