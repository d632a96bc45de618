#pragma once

// The database manager on a headless engine: a data folder and a crash log of the test's own,
// traces sent at once, the gate's state cleared before and after; `RunUntil` runs frames and
// the main thread's queue until a condition holds (at most 5 s). `ActAs` gives a manager a login
// of its own, as the account service does; `Seed` / `Peek` (EmbeddedLogins.h) reach past logins.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/MainThread.h"
#include "engine/Object.h"
#include "framework/Trace.h"
#include "online/database/FirebaseDBManager.h"
#include "online/database/tests/EmbeddedLogins.h"
#include "online/gate/Firebase_Template.h"
#include "platform/crashreport/CrashReport.h"

class DbManagerFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        Firebase_Template::ResetStaticState();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               (std::string(info->test_suite_name()) + "_" + std::to_string(::getpid()) + "_" +
                info->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        engine::Application::SetPersistentDataPath(dir_ / "data");
        platform::CrashReport::SetFilePath(dir_ / "crash.jsonl");
        Trace::SetGate([](std::function<void()> action) { action(); });
    }
    void TearDown() override {
        if (host_) engine::Destroy(host_);
        engine_.RunFrame();
        Trace::SetGate(nullptr);
        Firebase_Template::ResetStaticState();
        platform::CrashReport::SetFilePath({});
        std::filesystem::remove_all(dir_);
    }
    // The manager's settings: the database at `url`, the embedded one kept in `file` of the
    // test's folder, with or without the embedded matcher.
    nlohmann::ordered_json DbSettings(const std::string& url = "embedded",
                                      const std::string& file = "db.json",
                                      bool matcher = false) const {
        return {{"databaseURL", url},
                {"embeddedMatcher", matcher},
                {"embeddedFile", (dir_ / file).string()}};
    }
    // A manager on `host`, set up with the gate's dependencies valid.
    FirebaseDBManager* AddDb(engine::GameObject* host, const std::string& url = "embedded") {
        auto* m = host->AddComponent<FirebaseDBManager>();
        Firebase_Template::DependenciesValid = true;
        m->Initialize(std::make_shared<const nlohmann::ordered_json>(DbSettings(url)));
        return m;
    }
    // The manager acts as a new login of uid from now on (kept as the account service's answer
    // leaves it); false when the database refused it.
    bool ActAs(FirebaseDBManager_Template* m, const std::string& uid) {
        if (!dbtest::KeepLogin(*m, uid)) return false;
        std::optional<bool> done;
        m->UseSavedLogin(uid, [&done](bool ok) { done = ok; });
        return RunUntil([&] { return done.has_value(); }) && *done;
    }
    template <typename Pred>
    bool RunUntil(Pred done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            engine_.RunFrame();
            engine::MainThreadQueue::Get().Drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    engine::Engine engine_;
    engine::GameObject* host_ = nullptr;
    std::filesystem::path dir_;
};
