/*
 * Gives each test its own folder, engine, profile and Analytics component, with the static state
 * of the services reset around it. SetUp sets paths and resets statics before it creates the
 * engine and the component; TearDown destroys the host while the engine still exists and resets
 * the statics afterwards. The component starts without settings, so a test calls Start or
 * Initialize before it uses Settings.
 */
#pragma once

// The analytics module on a headless engine: the settings of tests/WorkedExamples.json, a
// profile for the counters, English selected, the services gate open (events go out at
// once), and the analytics file in the test's own folder. Names() reads back what reached it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Object.h"
#include "framework/Trace.h"
#include "online/analytics/Analytics.h"
#include "online/gate/Firebase_Template.h"
#include "platform/analytics/AnalyticsClient.h"
#include "platform/crashreport/CrashReport.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "ui/localization/Localization.h"
#include "ui/localization/tests/InstallTable.h"

class AnalyticsFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Suite, process id and test name make the folder unique, so test processes running side
        // by side do not read each other's events.
        dir_ = std::filesystem::temp_directory_path() /
               (std::string(info->test_suite_name()) + "_" + std::to_string(::getpid()) + "_" +
                info->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        engine::Application::SetPersistentDataPath(dir_ / "data");
        platform::AnalyticsClient::SetFilePath(dir_ / platform::AnalyticsClient::kFileName);
        platform::CrashReport::SetFilePath(dir_ / "crash.jsonl");
        Trace::SetGate([](std::function<void()> action) { action(); });
        Firebase_Template::ResetStaticState();
        // Set after the reset, so the reset cannot undo it.
        Firebase_Template::DependenciesValid = true;
        Analytics_Template::ResetStaticState();
        AnalyticsServices::Reset();
        Localization::ResetStaticState();
        InstallTable("KEY,EN,ES\n<HELLO>,Hello,Hola\n", Language::English, false);
        // The service hands out the address of a fixture member, so TearDown must reset it before
        // the fixture goes away.
        ProfileServices::Get().CurrentProfile = [this] { return &profile; };
        engine_ = std::make_unique<engine::Engine>();
        host_ = engine::GameObject::Create("VelmorHost");
        analytics = host_->AddComponent<Analytics>();
    }
    void TearDown() override {
        // Tests may replace host_, so this destroys whatever object it names at the end.
        engine::DestroyImmediate(host_);
        engine_.reset();
        // Detaches a stream backend that a test may have installed, so the next test does not
        // write to it.
        platform::AnalyticsClient::SetStreamBackend(nullptr);
        platform::AnalyticsClient::SetFilePath({});
        platform::CrashReport::SetFilePath({});
        Trace::SetGate(nullptr);
        Firebase_Template::ResetStaticState();
        Analytics_Template::ResetStaticState();
        AnalyticsServices::Reset();
        Localization::ResetStaticState();
        ProfileServices::Reset();
        std::filesystem::remove_all(dir_);
    }

    static SettingsAsset WorkedExamples() {
        // Without the variable the path is relative to the working directory. A file that cannot
        // be read makes the parse throw.
        const char* root = std::getenv("GAME_SOURCE_DIR");
        std::ifstream in(std::filesystem::path(root ? root : ".") /
                         "online/analytics/tests/WorkedExamples.json");
        return std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json::parse(in));
    }
    // Initializes with the worked examples.
    void Start() {
        analytics->Initialize(WorkedExamples());
        // A failed assertion here leaves only Start, not the test that called it.
        ASSERT_TRUE(analytics->AnalyticsSettings_.has_value());
    }
    // Needs loaded settings, as it dereferences the optional. The reference is to the live
    // configuration, so a change affects the next event.
    AnalyticsSettings& Settings() { return *analytics->AnalyticsSettings_; }

    static std::vector<platform::AnalyticsRecord> Records() {
        return platform::AnalyticsClient::ReadAll();
    }
    // The names of the events that reached the file, oldest first.
    static std::vector<std::string> Names() {
        std::vector<std::string> out;
        // Screen reports share the file with events and are left out here; Records returns both.
        for (const auto& r : Records())
            if (r.kind == "event") out.push_back(r.name);
        return out;
    }

    std::filesystem::path dir_;
    Profile profile{4};
    std::unique_ptr<engine::Engine> engine_;
    engine::GameObject* host_ = nullptr;
    Analytics* analytics = nullptr;
};
