/*
 * Env redirects process-wide state (data path, crash file, log gate, services) to a folder of its
 * own before a test and puts it back afterwards, so tests do not see each other's leftovers.
 * LiveProfile builds on it, filling a profile from the manager's starting balances and counting
 * pushes. FakePresentation writes each request down as text and keeps most callbacks unrun, so a
 * test decides when time passes. A fixture deriving from Env has to call Env::SetUp first and
 * Env::TearDown last.
 */
#pragma once

// Shared fixtures of the profile tests: a temp persistent-data folder, log
// capture through the crash-report stand-in, a live profile with a currency
// manager, and a recording fake of the counters.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "framework/FrameworkRandom.h"
#include "framework/Trace.h"
#include "framework/tables/DBReader.h"
#include "framework/tables/ScriptableBBDD.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "framework/save/CipherSettings.h"
#include "platform/crashreport/CrashReport.h"
#include "platform/credentials/CredentialStore.h"

namespace profile_test {

// Serves as the Trace gate: the action runs on the calling thread before this returns, so a test
// can look for a log right after the call that wrote it.
inline void RunNow(std::function<void()> action) {
    action();
}

// Level table with these rows (id, tile); an empty list gives an empty table.
inline void UseLevelTable(const std::vector<std::pair<int, int>>& rows) {
    auto bbdd = std::make_shared<ScriptableBBDD>();
    auto table = std::make_shared<ParamTable_BBDD>();
    // Creates the list itself, so with no rows the table has an empty list rather than none. A row
    // {3, 7} becomes level 3, "Level3", tile 7.
    table->LevelParameters_list.emplace();
    for (auto [id, tile] : rows)
        table->LevelParameters_list->push_back(
            LevelParameters(id, "Level" + std::to_string(id), tile, 0));
    bbdd->Tables.push_back(table);
    // Drops the pointer held from an earlier setup before the new tables go in.
    NO_DBREADER::_bbdd = nullptr;
    BBDDManager::Initialize(bbdd);
}

inline void NoLevelTable() {
    NO_DBREADER::_bbdd = nullptr;
    BBDDManager::BBDD = nullptr;
}

// Temp data folder, logs captured, services reset.
class Env : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id, suite and test name together keep parallel runs and neighbouring tests out
        // of each other's folders.
        dir = std::filesystem::temp_directory_path() /
              ("profile_test_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that died before TearDown may have left a folder of the same name, so it is
        // cleared first.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        engine::Application::SetPersistentDataPath(dir);
        platform::CrashReport::SetFilePath(dir / "crash.jsonl");
        CipherSettings::UseThrowAwayPair();
        Trace::SetGate(&RunNow);
        ProfileServices::Reset();
        credentials = std::make_unique<CredentialStore>(dir / "credentials");
        // A raw pointer: the fixture owns the store, and TearDown resets the services before the
        // members are destroyed.
        ProfileServices::Get().Credentials = credentials.get();
    }
    // Also resets things SetUp never touched, such as the clock, the random source and the
    // presentation, so a test may replace them without cleaning up itself.
    void TearDown() override {
        ProfileServices::Reset();
        LevelSessionServices::Get() = LevelSessionServices{};
        NoLevelTable();
        DateTime::SetUtcClock(nullptr);
        FrameworkRandom::SetSource(nullptr);
        CurrencyManager_Template::SetPresentation(nullptr);
        Trace::SetGate(nullptr);
        std::filesystem::remove_all(dir);
    }
    // The first line of every warning and error logged so far.
    std::vector<std::string> Logs() const {
        std::vector<std::string> out;
        for (const auto& r : platform::CrashReport::ReadAll()) {
            std::string m = r.message;
            // "Warning: " is 9 characters long. It is cut off so warnings and errors compare
            // alike: "Warning: low\ntrace" comes out as "low".
            if (m.rfind("Warning: ", 0) == 0) m = m.substr(9);
            out.push_back(m.substr(0, m.find('\n')));
        }
        return out;
    }
    // Matches the whole first line, not a part of it.
    bool Logged(const std::string& text) const {
        for (const auto& l : Logs())
            if (l == text) return true;
        return false;
    }

    std::filesystem::path dir;
    std::unique_ptr<CredentialStore> credentials;
};

inline std::shared_ptr<CurrencySettings> Settings(
    std::vector<std::pair<std::string, int>> initial,
    std::vector<std::pair<std::string, int>> costs = {}) {
    auto s = std::make_shared<CurrencySettings>();
    for (auto& [k, v] : initial) s->InitialCurrencies.Set(k, v);
    for (auto& [k, v] : costs) s->Costs.Set(k, v);
    return s;
}

// A live profile (version 4) held by the "game flow", with a currency manager.
class LiveProfile : public Env {
  protected:
    void SetUp() override {
        // Has to come first, because it resets the services that are filled in below.
        Env::SetUp();
        manager.Initialize(Settings({{"Money", 100},
                                     {"Games", 0},
                                     {"Tutorial", 0},
                                     {"Roulette", 1},
                                     {"Lata de Comida", 3},
                                     {"Aspirador", 3},
                                     {"King Dog", 0},
                                     {"Frisbee", 0},
                                     {"Ovni", 0},
                                     {"Agujero Negro", 0}},
                                    {{"Hint", 50}}));
        profile.Currency = SerializedCurrencyDictionary();
        // Copies the starting amounts into the profile, so balances begin at Money 100 and
        // Roulette 1.
        for (const auto& [k, v] : manager.GetInitalCurrency_Dictionary())
            profile.Currency->Set(k, v);
        // Both lambdas capture this. They stay valid because Env::TearDown resets the services
        // while the fixture is still alive.
        ProfileServices::Get().CurrentProfile = [this] { return &profile; };
        ProfileServices::Get().PushUserRecord = [this] { ++pushes; };
    }
    Profile profile{4};
    CurrencyManager manager;
    int pushes = 0;
};

// Records what the manager asks of the counters and the particles.
class FakePresentation : public CurrencyPresentation {
  public:
    std::map<std::string, int> counters;  // key -> number of portrait counters
    std::vector<std::string> calls;
    std::vector<std::function<void()>> timers;
    std::vector<std::function<void()>> counterCallbacks;
    bool particles = true;

    // Records the call even when the key has no counter, whereas AnimateCounters returns false and
    // records nothing in that case.
    bool InstantUpdate(const std::string& key, int balance) override {
        calls.push_back("instant " + key + " " + std::to_string(balance));
        return counters.count(key) > 0;
    }
    std::optional<CurrencyVector3> CounterAnimationTarget(const std::string& key) override {
        if (!counters.count(key)) return std::nullopt;
        return CurrencyVector3{5, 5, 0};
    }
    bool AnimateCounters(const std::string& key, int balance, float seconds,
                         std::function<void()> onFirstFinished) override {
        if (!counters.count(key)) return false;
        calls.push_back("count " + key + " " + std::to_string(balance) + " " +
                        std::to_string(static_cast<int>(seconds * 1000)) + "ms x" +
                        std::to_string(counters[key]));
        // Stored, not run: the test calls it to play the end of the animation.
        if (onFirstFinished) counterCallbacks.push_back(std::move(onFirstFinished));
        return true;
    }
    bool ParticlesAvailable() override { return particles; }
    int AmountOfCoins(int amount) override { return amount > 10 ? 10 : amount; }
    // The completion callback is dropped, so whatever waits for the coins to land does not run
    // under this fake.
    void AnimateCoins(int count, CurrencyVector3 start, CurrencyVector3 end,
                      const std::string& sound, std::function<void()>) override {
        calls.push_back("coins " + std::to_string(count) + " from " + std::to_string(int(start.x)) +
                        " to " + std::to_string(int(end.x)) + " " + sound);
    }
    void StartTimer(float seconds, std::function<void()> action) override {
        // Adding 0.5 rounds to the nearest millisecond; a product of 299.99 would otherwise be cut
        // to 299.
        calls.push_back("timer " + std::to_string(static_cast<int>(seconds * 1000 + 0.5f)) + "ms");
        timers.push_back(std::move(action));
    }
};

}  // namespace profile_test
