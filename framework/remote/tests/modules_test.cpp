/*
 * Starts the time, remote config and table modules through VelmorController in a running engine
 * and checks the state they leave behind. SetUp clears the static state, builds the link settings
 * and calls the register functions; a test then changes what it needs and calls RunLoader, which
 * steps frames until the three names are in VelmorsReady or the frame budget is used up. The
 * managers keep their state in statics, so TearDown resets them again to keep one test's results
 * out of the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Object.h"
#include "framework/Trace.h"
#include "framework/VelmorController.h"
#include "framework/remote/RemoteConfigInitializer.h"
#include "framework/remote/RemoteConfigManager.h"
#include "framework/tables/DBReader.h"
#include "framework/tables/TablesInitializer.h"
#include "framework/time/TimeSystem.h"
#include "online/gate/Firebase_Template.h"
#include "player/settings/GameBehaviour.h"

namespace {

// Fills in the arguments that the three modules share, so an entry states just its name, whether
// it is required and which names it depends on.
VelmorLinker Entry(std::string name, bool required, std::vector<std::string> deps) {
    return VelmorLinker(std::move(name), true, required, std::string("VM_T"), std::move(deps),
                        true);
}

// The three modules started by the loader with the shipped data files.
class ShippedModulesTest : public ::testing::Test {
  protected:
    std::filesystem::path dir;
    void SetUp() override {
        std::random_device rd;
        // The process id and a random number keep parallel runs in separate directories, so the
        // remove_all of one run cannot delete the files of another.
        dir = std::filesystem::temp_directory_path() /
              ("modules_" + std::to_string(::getpid()) + "_" + std::to_string(rd()));
        std::filesystem::create_directories(dir);
        engine::Application::SetPersistentDataPath(dir);
        engine::Application::SetReachabilityOverride(0);  // no online-time request
        // With a pair already set, CipherSettings::Current skips its search, so neither the
        // environment nor the credential store of the machine affects the test.
        CipherSettings::UseThrowAwayPair();
        VelmorController::ResetStaticState();
        RemoteConfigManager_Template::ResetStaticState();
        TimeSystem::ResetStaticState();
        Firebase_Template::ResetStaticState();
        BBDDManager::BBDD = nullptr;
        NO_DBREADER::_bbdd = nullptr;
        platform::RemoteConfigClient::Reset(platform::RemoteConfigClientSettings::Load());
        auto s = std::make_shared<VelmorControllerSettings>();
        // "Firebase" is named as a dependency but has no link in this list; the second test shows
        // that Remote Config still becomes ready.
        std::vector<VelmorLinker> links{Entry("TimeSystem", false, {}),
                                        Entry("Remote Config", false, {"Firebase"}),
                                        Entry("ScriptableBBDD", true, {})};
        s->Links.emplace(links.begin(), links.end());
        VelmorController::SetSettings(s);
        RegisterTimeModules();
        RegisterRemoteConfigModules();
        RegisterGameBehaviourSettings();
        WireRemoteConfigToGate();
        RegisterTablesModules();
    }
    void TearDown() override {
        VelmorController::ResetStaticState();
        RemoteConfigProfileVersion::Reset();
        RemoteConfigManager_Template::ResetStaticState();
        TimeSystem::ResetStaticState();
        Firebase_Template::ResetStaticState();
        BBDDManager::BBDD = nullptr;
        NO_DBREADER::_bbdd = nullptr;
        engine::Application::SetReachabilityOverride(-1);
        platform::RemoteConfigClient::Reset({});
        std::filesystem::remove_all(dir);
    }
    static bool Ready(const std::string& name) {
        const auto& r = VelmorController::VelmorsReady;
        return std::find(r.begin(), r.end(), name) != r.end();
    }
    void RunLoader(engine::Engine& eng) {
        engine::GameObject::Create("VelmorHost")->AddComponent<VelmorController>();
        // The budget is 1000 frames with a sleep of 1 ms, so at least about a second. Running out
        // of it is no failure here: the tests assert Ready themselves, and the last one uses the
        // whole budget because Remote Config stays unready.
        for (int n = 0; n < 1000 &&
                        !(Ready("TimeSystem") && Ready("Remote Config") && Ready("ScriptableBBDD"));
             ++n) {
            eng.RunFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

TEST_F(ShippedModulesTest, StartWithTheShippedSettingsAndTables) {
    // Must be set before the loader runs. The next test leaves it as ResetStaticState left it and
    // so covers the start without online services.
    Firebase_Template::DependenciesValid = true;
    engine::Engine eng;
    RunLoader(eng);
    ASSERT_TRUE(Ready("TimeSystem"));
    ASSERT_TRUE(Ready("Remote Config"));
    ASSERT_TRUE(Ready("ScriptableBBDD"));
    EXPECT_TRUE(RemoteConfigManager_Template::isRemoteConfigInitialized);
    EXPECT_TRUE(RemoteConfigManager_Template::UpToDate);
    EXPECT_GT(RemoteConfigManager::InGameSettings().TURN_MAX_TIME, 0);
    EXPECT_FALSE(RemoteConfigManager::BotSettings().PRIORITY_CONFIG.empty());
    EXPECT_TRUE(std::filesystem::exists(dir / "cloud_data"));
    EXPECT_GT(DBReader::GetNumberOfLevelParameters(), 0);
    ASSERT_NE(TimeSystem::i(), nullptr);
    EXPECT_EQ(TimeSystem::i()->UpdatePeriod(), TimeSystemUpdatePeriodEnum::EverySecond);
}

TEST_F(ShippedModulesTest, RemoteConfigIsReadyWithoutOnlineServices) {
    engine::Engine eng;
    RunLoader(eng);  // no gate: the services' check never passes
    ASSERT_TRUE(Ready("Remote Config"));
    // No attempt was made, so the turn time checked below cannot come from a fetch of this run.
    EXPECT_FALSE(RemoteConfigManager_Template::tried);
    EXPECT_GT(RemoteConfigManager::InGameSettings().TURN_MAX_TIME, 0);
}

TEST_F(ShippedModulesTest, WithoutTheProfileVersionSettingsRemoteConfigWaitsAndSaysSo) {
    // A start with version 0 would adapt or force profiles wrongly: the module waits instead.
    RemoteConfigProfileVersion::Reset();
    // Declared before the sink that captures it by reference; the sink is removed below before
    // this vector goes out of scope.
    std::vector<std::string> lines;
    Trace::SetEcho(true);
    Trace::SetDeviceLogSink([&](std::string_view l) { lines.emplace_back(l); });
    engine::Engine eng;
    RunLoader(eng);
    Trace::SetDeviceLogSink({});
    Trace::SetEcho(false);
    ASSERT_TRUE(Ready("TimeSystem"));
    ASSERT_TRUE(Ready("ScriptableBBDD"));
    EXPECT_FALSE(Ready("Remote Config"));
    EXPECT_FALSE(RemoteConfigManager_Template::isRemoteConfigInitialized);
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) {
                               return l.find("RC: no settings hold the profile version") !=
                                      std::string::npos;
                           }),
              lines.end());
}

}  // namespace
