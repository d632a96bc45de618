/*
 * Runs RemoteConfigManager against documents from a file or a loopback server and checks which
 * values win: the fetched ones, the saved cache or the built-in defaults. A test usually calls
 * Serve to point the client at a document, then Run to start a new manager and step the engine
 * until it reports ready, and reads the outcome through Turn, CacheBytes, UpToDate and the
 * captured log lines. Run resets just two static flags, so the cache file carries over and
 * consecutive Runs act as successive starts of the app; their order matters.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <thread>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "framework/Trace.h"
#include "framework/remote/RemoteConfigManager.h"
#include "platform/remoteconfig/tests/LoopbackHttpServer.h"

namespace {

using Json = nlohmann::ordered_json;

class RemoteConfigManagerTest : public ::testing::Test {
  protected:
    std::filesystem::path dir;
    // Trace output and engine log output are collected apart because the tests also check the
    // channel: the NOT UPDATING warnings are looked up in engineLines, the conversion and model
    // errors in traceLines.
    std::vector<std::string> traceLines;
    std::vector<std::string> engineLines;
    int readyCount = 0;

    void SetUp() override {
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() /
              ("rc_mgr_" + std::to_string(::getpid()) + "_" + std::to_string(rd()));
        // The saves go into the data subdirectory, so the served remote.json lies outside the
        // persistent data path.
        std::filesystem::create_directories(dir / "data");
        engine::Application::SetPersistentDataPath(dir / "data");
        // One pair serves the whole test, so a cache written by one Run can be read by the next.
        CipherSettings::UseThrowAwayPair();
        RemoteConfigManager_Template::ResetStaticState();
        Trace::SetEcho(true);
        Trace::SetDeviceLogSink([this](std::string_view l) { traceLines.emplace_back(l); });
        engine::SetLogSink(
            [this](engine::LogLevel, std::string_view l) { engineLines.emplace_back(l); });
    }
    void TearDown() override {
        // The sinks installed by SetUp hold a pointer to this fixture and have to be gone before
        // it is destroyed.
        Trace::SetEcho(false);
        Trace::SetDeviceLogSink({});
        engine::SetLogSink({});
        RemoteConfigManager_Template::ResetStaticState();
        platform::RemoteConfigClient::Reset({});
        std::filesystem::remove_all(dir);
    }

    // The numbers tell the sources apart: a turn time of 15 or 60 seconds without an ad comes from
    // these defaults, while Remote serves 45 for the ads and the turn time the test passes.
    // Without withVersionDefault, LAST_APP_VERSION has no default, which MissingVersionCountsAsOne
    // depends on.
    static std::shared_ptr<RemoteConfigSettings> Settings(bool withVersionDefault = false) {
        auto s = std::make_shared<RemoteConfigSettings>();
        if (withVersionDefault)
            s->DefaultsDictionary.Add("LAST_APP_VERSION", {RC_DefaultsValueTypes::Int, 12, ""});
        s->DefaultsDictionary.Add("INGAME_DATA",
                                  {RC_DefaultsValueTypes::String, 0, R"({"TURN_MAX_TIME": 15})"});
        s->DefaultsDictionary.Add(
            "ADS", {RC_DefaultsValueTypes::String, 0, R"({"SECONDS_WITHOUT_AD": 60})"});
        s->DefaultsDictionary.Add("MULTIPLAYER_DATA",
                                  {RC_DefaultsValueTypes::String, 0, R"({"active": true})"});
        return s;
    }

    // Serves `remote` as the remote document (none: the fetch fails).
    void Serve(const std::optional<Json>& remote) {
        if (!remote) {
            platform::RemoteConfigClient::Reset({"", 1});
            return;
        }
        const auto file = dir / "remote.json";
        std::ofstream(file) << remote->dump();
        platform::RemoteConfigClient::Reset({"file://" + file.string(), 1});
    }

    // One run of the module: a fresh engine and manager, until it reports ready.
    void Run(int versionCode, std::shared_ptr<RemoteConfigSettings> settings = Settings(),
             bool force = false) {
        // Cleared so that the flags checked after a Run come from that Run. The saved cache is
        // left in place, which is what lets a second Run stand for a later start of the same
        // installation.
        RemoteConfigManager_Template::isRemoteConfigInitialized = false;
        RemoteConfigManager_Template::tried = false;
        readyCount = 0;
        engine::Engine eng;
        auto* manager = engine::GameObject::Create("Host")->AddComponent<RemoteConfigManager>();
        // The callback counts instead of setting a flag, so a manager that reports ready twice is
        // noticed.
        manager->Initialize(settings, versionCode, force, [this] { ++readyCount; });
        // The fetch is asynchronous and needs real time as well as frames, hence the sleep; 500
        // rounds bound the wait if ready never comes.
        for (int i = 0; i < 500 && readyCount == 0; ++i) {
            eng.RunFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A few frames more give a repeated report the chance to arrive before the count is
        // checked.
        eng.RunFrames(3);
        // Fails for no report as well as for two. A failed ASSERT leaves just this helper, and the
        // calling test goes on with its own checks.
        ASSERT_EQ(readyCount, 1);
    }

    // The raw file content, not decoded, so equal bytes before and after a Run show that the cache
    // was not rewritten with other content. A missing or unreadable file gives an empty vector,
    // which is why OlderAppKeepsItsCacheAndSavesNothing first asserts that its starting bytes are
    // not empty.
    std::vector<uint8_t> CacheBytes() const {
        std::string error;
        return SaveFiles::ReadAll(dir / "data" / "cloud_data", error)
            .value_or(std::vector<uint8_t>{});
    }
    bool Logged(const std::vector<std::string>& lines, const std::string& part) const {
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    // The turn time serves as the mark of a document: tests give each served document its own
    // number and read here which one was applied.
    static int Turn() { return RemoteConfigManager::InGameSettings().TURN_MAX_TIME; }
};

// Remote(7, 30) gives LAST_APP_VERSION 7, INGAME_DATA with TURN_MAX_TIME 30 and ADS with 45
// seconds. A test can pass a JSON string as ads to serve a text that does not hold a model.
Json Remote(int version, int turn, const Json& ads = Json(R"({"SECONDS_WITHOUT_AD": 45})")) {
    return Json{{"LAST_APP_VERSION", version},
                {"INGAME_DATA", Json{{"TURN_MAX_TIME", turn}}},
                {"ADS", ads}};
}

TEST_F(RemoteConfigManagerTest, EqualVersionsTakeTheFetchedModelsAndSaveThem) {
    int updates = 0;
    RemoteConfigManager_Template::OnUpdated.Add([&] { ++updates; });
    Serve(Remote(7, 30));
    Run(7);
    EXPECT_TRUE(RemoteConfigManager_Template::UpToDate);
    EXPECT_TRUE(RemoteConfigManager_Template::isRemoteConfigInitialized);
    EXPECT_TRUE(RemoteConfigManager_Template::firstUpdate);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(Turn(), 30);
    EXPECT_EQ(RemoteConfigManager::ADSSettings().SECONDS_WITHOUT_AD, 45);
    // A slot never filled reads as a zero-state model.
    EXPECT_TRUE(RemoteConfigManager::ExperienceSettings().EXP_TO_NEXT_LEVEL.empty());
    // The accessor above answered with an empty model without filling the slot: it is still null
    // in the profile.
    EXPECT_FALSE(RemoteConfigManager_Template::Profile_RCSettings->RC_ExperienceSettings);

    // Loading through a separate profile checks what reached the file, not the static profile
    // still in memory.
    RemoteConfig_Profile probe;
    const RemoteConfig_Profile cached = probe.Load();
    EXPECT_TRUE(cached.UpdatedFirstTime);
    ASSERT_TRUE(cached.RC_INGAME);
    EXPECT_EQ(cached.RC_INGAME->TURN_MAX_TIME, 30);
}

TEST_F(RemoteConfigManagerTest, OlderAppKeepsItsCacheAndSavesNothing) {
    // With 5 on both sides the first start takes the fetched values and fills the cache with a
    // turn time of 25.
    Serve(Remote(5, 25));
    Run(5);
    const auto before = CacheBytes();
    ASSERT_FALSE(before.empty());
    // Now the remote version 7 is above app version 5, so 25 has to stay and 30 must appear
    // neither in memory nor in the file.
    Serve(Remote(7, 30));
    Run(5);
    EXPECT_EQ(Turn(), 25);
    EXPECT_FALSE(RemoteConfigManager_Template::UpToDate);
    EXPECT_EQ(CacheBytes(), before);
    EXPECT_TRUE(Logged(engineLines, "RC: App Version is 5, but RC Version is 7, NOT UPDATING!"));
}

TEST_F(RemoteConfigManagerTest, OlderAppWithoutCacheTakesDefaultsAndKeepsThem) {
    // The two rounds reach the defaults in different ways: first there is no cache file, then
    // there is one holding 25 that the force flag makes the manager pass over.
    for (bool force : {false, true}) {
        SCOPED_TRACE(force);
        SaveFiles::DeleteSavedFile("cloud_data");
        if (force) {
            Serve(Remote(5, 25));
            Run(5);  // a cache that ForceNewProfile ignores
        }
        Serve(Remote(7, 30));
        Run(5, Settings(), force);
        EXPECT_EQ(Turn(), 15);
        EXPECT_FALSE(RemoteConfigManager_Template::UpToDate);
        // The next start is not forced and sees yet another remote value, but stays at 15: neither
        // the 40 nor, in the forced round, the 25 of the earlier cache comes back.
        Serve(Remote(7, 40));
        Run(5);
        EXPECT_EQ(Turn(), 15);
    }
}

TEST_F(RemoteConfigManagerTest, UnreadableRemoteTextKeepsThePreviousModel) {
    Serve(Remote(7, 30));
    Run(7);
    // Models are taken key by key: the turn time moves to 31 while the ads text of the same
    // document is refused. The ads value stays 45 from the first Run, not the default 60, so it is
    // the previous model that is kept.
    Serve(Remote(7, 31, Json("not json")));
    Run(7);
    EXPECT_EQ(Turn(), 31);
    EXPECT_EQ(RemoteConfigManager::ADSSettings().SECONDS_WITHOUT_AD, 45);
    // An empty text is treated like an unreadable one and does not clear the model.
    Serve(Remote(7, 32, Json("")));
    Run(7);
    EXPECT_EQ(Turn(), 32);
    EXPECT_EQ(RemoteConfigManager::ADSSettings().SECONDS_WITHOUT_AD, 45);
}

TEST_F(RemoteConfigManagerTest, MissingVersionCountsAsOne) {
    // Neither this document nor the default settings name a version, so 1 is assumed; it equals
    // the app version of the Run below and the values are applied.
    Serve(Json{{"INGAME_DATA", Json{{"TURN_MAX_TIME", 33}}}});
    Run(1);
    EXPECT_TRUE(Logged(traceLines, "RC: LAST_APP_VERSION DOES NOT EXIST! USING 1 AS APP VERSION!"));
    EXPECT_EQ(Turn(), 33);
    EXPECT_TRUE(RemoteConfigManager_Template::UpToDate);
    // App version 0 is below the assumed 1, which makes this the case of an older app with a
    // cache.
    Run(0);  // below 1, with a cache: kept
    EXPECT_FALSE(RemoteConfigManager_Template::UpToDate);
    EXPECT_EQ(Turn(), 33);
}

TEST_F(RemoteConfigManagerTest, NonNumericVersionCountsAsZero) {
    Serve(Json{{"LAST_APP_VERSION", "seven"}, {"INGAME_DATA", Json{{"TURN_MAX_TIME", 34}}}});
    // The failed conversion counts as 0, which equals this app version, so 34 is applied. The case
    // table of the next test has the same text refused for app version 1 with a cache in place.
    Run(0);
    EXPECT_TRUE(
        Logged(traceLines, "RemoteConfig Error: Cannot convert data on LAST_APP_VERSION to Int32"));
    EXPECT_EQ(Turn(), 34);
}

TEST_F(RemoteConfigManagerTest, HostileValuesFromAServerAreNotApplied) {
    auto settings = Settings();
    // The default 2.5 is there to be told apart from the zero state: after the refused 1e39 the
    // field must read 0, so the default was not mixed into the fetched model.
    settings->DefaultsDictionary.Add(
        "GAME_PLAY", {RC_DefaultsValueTypes::String, 0, R"({"BOT_WAIT_TIME": 2.5})"});
    {
        LoopbackHttpServer server({200, {}, Remote(1, 30).dump()});
        platform::RemoteConfigClient::Reset({server.Url(), 5});
        Run(1, settings);
        ASSERT_EQ(Turn(), 30);
    }
    // A float beyond the float range is a wrong type: the field keeps its state.
    {
        Json remote = Remote(1, 31);
        // 1e39 is above the largest float, about 3.4e38. COACH_WAIT_TIME beside it is still taken,
        // so one bad field does not cost the whole model.
        remote["GAME_PLAY"] = Json::parse(R"({"BOT_WAIT_TIME": 1e39, "COACH_WAIT_TIME": 3})");
        LoopbackHttpServer server({200, {}, remote.dump()});
        platform::RemoteConfigClient::Reset({server.Url(), 5});
        Run(1, settings);
        EXPECT_EQ(RemoteConfigManager::GamePlaySettings().BOT_WAIT_TIME, 0.0f);
        EXPECT_EQ(RemoteConfigManager::GamePlaySettings().COACH_WAIT_TIME, 3.0f);
        // The saved copy is checked as well, since a value refused in memory must not come back
        // from the cache at the next start.
        RemoteConfig_Profile probe;
        const RemoteConfig_Profile cached = probe.Load();
        ASSERT_TRUE(cached.RC_GamePlaySettings);
        EXPECT_EQ(cached.RC_GamePlaySettings->BOT_WAIT_TIME, 0.0f);
        EXPECT_EQ(Turn(), 31);
    }
    // A version written as a float is that integer: newer than this build.
    const auto before = CacheBytes();
    // The app version is 1. 2.0 and "2.0" both read as 2 and give the ordinary warning about a
    // newer version; "seven" and 1.5 yield no whole number and give the warning about an
    // unreadable one.
    struct Case {
        Json version;
        const char* warning;
    } cases[] = {{2.0, "RC: App Version is 1, but RC Version is 2, NOT UPDATING!"},
                 {"2.0", "RC: App Version is 1, but RC Version is 2, NOT UPDATING!"},
                 {"seven", "RC: LAST_APP_VERSION cannot be read, NOT UPDATING!"},
                 {1.5, "RC: LAST_APP_VERSION cannot be read, NOT UPDATING!"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version.dump());
        Json remote = Remote(1, 40);
        remote["LAST_APP_VERSION"] = c.version;
        LoopbackHttpServer server({200, {}, remote.dump()});
        platform::RemoteConfigClient::Reset({server.Url(), 5});
        // The first two cases expect the same text, so a line left over from one would satisfy the
        // check of the next.
        engineLines.clear();
        Run(1, settings);
        // 31 is the turn time of the last accepted document; the refused ones carry 40.
        EXPECT_EQ(Turn(), 31);
        EXPECT_FALSE(RemoteConfigManager_Template::UpToDate);
        EXPECT_EQ(CacheBytes(), before);
        EXPECT_TRUE(Logged(engineLines, c.warning));
    }
}

TEST_F(RemoteConfigManagerTest, VersionsBeyondAVersionCodeAreRefusedNotNarrowed) {
    Serve(Remote(1, 30));
    Run(1);
    ASSERT_EQ(Turn(), 30);
    const auto before = CacheBytes();
    // Cut to 32 bits, 4294967297 (2^32 + 1), -4294967295 (-2^32 + 1) and 7 * 2^32 + 1 would each
    // become 1, equal the app version and let the document through. 2147483648 is one above the
    // largest int and 9223372036854775807 is the largest 64-bit value. The last case, 2147483647,
    // still fits an int, so it is compared normally and gets the warning about a newer version
    // instead.
    struct Case {
        Json version;
        const char* warning;
    } cases[] = {
        {4294967297LL, "RC: LAST_APP_VERSION 4294967297 is out of range, NOT UPDATING!"},
        {"4294967297", "RC: LAST_APP_VERSION 4294967297 is out of range, NOT UPDATING!"},
        {-4294967295LL, "RC: LAST_APP_VERSION -4294967295 is out of range, NOT UPDATING!"},
        {2147483648LL, "RC: LAST_APP_VERSION 2147483648 is out of range, NOT UPDATING!"},
        {4294967296LL * 7 + 1, "RC: LAST_APP_VERSION 30064771073 is out of range, NOT UPDATING!"},
        {9223372036854775807LL,
         "RC: LAST_APP_VERSION 9223372036854775807 is out of range, NOT UPDATING!"},
        {2147483647, "RC: App Version is 1, but RC Version is 2147483647, NOT UPDATING!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version.dump());
        Json remote = Remote(1, 40);
        remote["LAST_APP_VERSION"] = c.version;
        Serve(remote);
        engineLines.clear();
        Run(1);
        EXPECT_EQ(Turn(), 30);
        EXPECT_FALSE(RemoteConfigManager_Template::UpToDate);
        EXPECT_EQ(CacheBytes(), before);
        EXPECT_TRUE(Logged(engineLines, c.warning));
    }
    // Without a cache the built-in defaults are taken, never the values under such a version.
    SaveFiles::DeleteSavedFile("cloud_data");
    // The three possible sources stay distinct: 30 was in the deleted cache, 40 is in the refused
    // document, and 15 is the default that must be taken.
    Json remote = Remote(1, 40);
    remote["LAST_APP_VERSION"] = 4294967297LL;
    Serve(remote);
    Run(1);
    EXPECT_EQ(Turn(), 15);
    EXPECT_FALSE(RemoteConfigManager_Template::UpToDate);
    // The same document under an ordinary version is applied.
    Serve(Remote(1, 40));
    // Having started from defaults does not block a later update once the version is acceptable.
    Run(1);
    EXPECT_EQ(Turn(), 40);
    EXPECT_TRUE(RemoteConfigManager_Template::UpToDate);
}

TEST_F(RemoteConfigManagerTest, OfflineSecondStartGivesTheSameModels) {
    Serve(Remote(7, 30));
    Run(7);
    // The whole profile is compared as JSON, which covers the unfilled slots too, since those are
    // written as null.
    const Json first = nlohmann::ordered_json::parse(
        RemoteConfigManager_Template::Profile_RCSettings->ToJsonText());
    Serve(std::nullopt);
    Run(7);
    EXPECT_TRUE(Logged(traceLines, "RemoteConfig update task Faulted!"));
    // Run has asserted the ready report, so a failed fetch still lets the game go on while this
    // flag stays false.
    EXPECT_FALSE(RemoteConfigManager_Template::isRemoteConfigInitialized);
    Json second = nlohmann::ordered_json::parse(
        RemoteConfigManager_Template::Profile_RCSettings->ToJsonText());
    for (auto* j : {const_cast<Json*>(&first), &second}) j->erase("Save_Time_Binary");
    EXPECT_EQ(second, first);
    // Even with the client's held values lost, the cache is not replaced by defaults.
    std::filesystem::remove(platform::RemoteConfigClient::ValuesFile());
    // Serve comes after the removal because it resets the client, which then starts without its
    // values file. The 30 expected below differs from the default 15 and so has to come from an
    // earlier start.
    Serve(std::nullopt);
    Run(7);
    EXPECT_EQ(Turn(), 30);
}

TEST_F(RemoteConfigManagerTest, FailedDependencyCheckStillReportsReady) {
    Serve(Remote(7, 30));
    Run(7);
    // 99 is served just to be noticed: it would show up as the turn time if the failed check still
    // led to a fetch.
    Serve(Remote(7, 99));
    std::function<void(bool)> pending;
    // Run is not used here because it waits for the ready report, which in this test comes only
    // once the test itself calls the pending callback.
    RemoteConfigManager_Template::tried = false;
    RemoteConfigManager_Template::isRemoteConfigInitialized = false;
    RemoteConfigManager_Template::DependencyChecked = [] { return false; };
    // Stores the callback instead of calling it, so the test decides when the check ends and with
    // what result. Both hooks have to be in place before Initialize.
    RemoteConfigManager_Template::WaitDependencyCheck = [&](std::function<void(bool)> fn) {
        pending = fn;
    };
    engine::Engine eng;
    auto* manager = engine::GameObject::Create("Host")->AddComponent<RemoteConfigManager>();
    int ready = 0;
    manager->Initialize(Settings(), 7, false, [&] { ++ready; });
    // Frames alone must not bring the report: the manager is waiting for the check.
    eng.RunFrames(2);
    EXPECT_EQ(ready, 0);
    ASSERT_TRUE(pending);
    pending(false);
    // No frame runs after pending(false), so the report is made inside the callback itself.
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(Turn(), 30);  // the held values, not a fetch
    EXPECT_FALSE(RemoteConfigManager_Template::tried);
    // A second call of the same callback must not report ready again.
    pending(false);
    EXPECT_EQ(ready, 1);
}

TEST_F(RemoteConfigManagerTest, TypedValues) {
    Serve(Json{{"B1", "TRUE"},
               {"B2", "1"},
               {"B3", "0"},
               {"N", "12"},
               {"BIG", "99999999999"},
               {"D", "2.5"},
               {"S", "text"}});
    // The client is driven directly, without a manager in the engine: fetch, wait for the task,
    // then activate the values so that GetValue reads this document.
    auto& client = platform::RemoteConfigClient::Instance();
    auto task = client.FetchAsync(0);
    for (int i = 0; i < 500 && !task->IsCompleted(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(client.ActivateFetched());
    // GetValue takes its defaults from this static; with the argument true they include
    // LAST_APP_VERSION as Int 12.
    RemoteConfigManager_Template::mySettings = Settings(true);
    RCValueSource_ex source;
    EXPECT_TRUE(RemoteConfigManager_Template::GetValue<bool>("B1", source));
    EXPECT_EQ(source, RCValueSource_ex::RemoteValue);
    EXPECT_TRUE(RemoteConfigManager_Template::GetValue<bool>("B2"));
    EXPECT_FALSE(RemoteConfigManager_Template::GetValue<bool>("B3"));
    EXPECT_EQ(RemoteConfigManager_Template::GetValue<int>("N"), 12);
    // 99999999999 does not fit 32 bits, so it shows that the 64-bit form is not read through an
    // int.
    EXPECT_EQ(RemoteConfigManager_Template::GetValue<int64_t>("BIG"), 99999999999LL);
    EXPECT_DOUBLE_EQ(RemoteConfigManager_Template::GetValue<double>("D"), 2.5);
    EXPECT_EQ(RemoteConfigManager_Template::GetValue<std::string>("S"), "text");
    EXPECT_EQ(RemoteConfigManager_Template::GetValue<std::vector<uint8_t>>("S"),
              (std::vector<uint8_t>{'t', 'e', 'x', 't'}));
    // A text that is no number gives 0, and the source is what tells this apart from a real 0.
    EXPECT_EQ(RemoteConfigManager_Template::GetValue<int>("S", source), 0);
    EXPECT_EQ(source, RCValueSource_ex::Error);

    // A key the client does not list answers the settings' default.
    EXPECT_EQ(RemoteConfigManager_Template::GetValue<int>("LAST_APP_VERSION", source), 12);
    EXPECT_EQ(source, RCValueSource_ex::DefaultValue);
    // The default exists but is of type Int, so a request for a string gets an empty text and a
    // trace line naming the mismatch, not "12".
    EXPECT_EQ(RemoteConfigManager_Template::GetValue<std::string>("LAST_APP_VERSION", source), "");
    EXPECT_TRUE(Logged(traceLines, "but defaults for this Variable are Set in INT type"));

    // "2.5" was read as a double above; float is refused for its type, not for the text.
    EXPECT_EQ(RemoteConfigManager_Template::GetValue<float>("D", source), 0.0f);
    EXPECT_EQ(source, RCValueSource_ex::Error);
    EXPECT_TRUE(Logged(traceLines, "RemoteConfig Error: Type Single Unsuported"));
    // Neither the client nor the defaults know this key. The trace line then speaks of the missing
    // key, although float is not a supported type either.
    EXPECT_EQ(RemoteConfigManager_Template::GetValue<float>("NOPE", source), 0.0f);
    EXPECT_EQ(source, RCValueSource_ex::Error);
    EXPECT_TRUE(Logged(traceLines, "RemoteConfig Error! NOPE Cannot be found on the RemoteConfig"));
}

// A rank table without the floor of rank 2, or tables of anything but whole numbers, are not
// taken: the model held before stays, and a first run takes the default.
TEST_F(RemoteConfigManagerTest, AnExperienceModelWithoutTwoRanksOrWithOddEntriesIsNotTaken) {
    auto settings = Settings(true);
    settings->DefaultsDictionary.Add(
        "EXPERIENCE", {RC_DefaultsValueTypes::String, 0,
                       R"({"EXP_TO_NEXT_LEVEL": [0, 100, 250], "EXP_WIN": [30, 30, 55]})"});
    // Returns a copy of the table, so a result does not depend on the model being replaced by a
    // later Run.
    const auto table = [] { return RemoteConfigManager::ExperienceSettings().EXP_TO_NEXT_LEVEL; };
    // Adds the experience value to an otherwise valid document with turn time 20, so a refused
    // table can be told from a refused document.
    const auto withExperience = [](int version, const Json& experience) {
        Json remote = Remote(version, 20);
        remote["EXPERIENCE"] = experience;
        return remote;
    };

    // A first run: the default stands in for a table of one entry.
    Serve(withExperience(12, Json::parse(R"({"EXP_TO_NEXT_LEVEL": [0], "EXP_WIN": [1]})")));
    Run(12, settings);
    EXPECT_EQ(table(), (std::vector<int>{0, 100, 250}));
    // The rest of the document is applied even though its experience model was refused.
    EXPECT_EQ(Turn(), 20);
    EXPECT_TRUE(Logged(traceLines, "EXP: RC VARIABLE: EXPERIENCE not taken: EXP_TO_NEXT_LEVEL holds 1 "
                                   "entries, at least 2 are needed"));

    // The minimum of two entries concerns EXP_TO_NEXT_LEVEL; an EXP_WIN of one entry is accepted.
    // These four ranks differ from the default [0, 100, 250], so the checks below can tell a kept
    // model from a return to the default.
    Serve(withExperience(12, Json::parse(R"({"EXP_TO_NEXT_LEVEL": [0, 80, 200, 400], "EXP_WIN": [9]})")));
    Run(12, settings);
    ASSERT_EQ(table(), (std::vector<int>{0, 80, 200, 400}));

    // Later fetches that cannot be taken keep that one.
    struct Case {
        const char* experience;
        const char* why;
    };
    // A missing EXP_TO_NEXT_LEVEL counts as one with 0 entries. 4294967396 is 2^32 + 100 and would
    // pass as a plausible 100 if it were cut to 32 bits. In the last two cases the rank table is
    // valid, so one wrong side table is enough to refuse the whole model.
    const Case cases[] = {
        {R"({"EXP_TO_NEXT_LEVEL": []})", "EXP_TO_NEXT_LEVEL holds 0 entries"},
        {R"({"EXP_WIN": [10, 20]})", "EXP_TO_NEXT_LEVEL holds 0 entries"},
        {R"({"EXP_TO_NEXT_LEVEL": [0, "100"]})", "EXP_TO_NEXT_LEVEL is not a list of whole numbers"},
        {R"({"EXP_TO_NEXT_LEVEL": [0, 100.5]})", "EXP_TO_NEXT_LEVEL is not a list of whole numbers"},
        {R"({"EXP_TO_NEXT_LEVEL": [0, 4294967396]})", "EXP_TO_NEXT_LEVEL is not a list of whole numbers"},
        {R"({"EXP_TO_NEXT_LEVEL": [0, 100], "EXP_LOSE": 5})", "EXP_LOSE is not a list of whole numbers"},
        {R"({"EXP_TO_NEXT_LEVEL": [0, 100], "EXP_WIN": [null]})", "EXP_WIN is not a list of whole numbers"},
    };
    for (const Case& c : cases) {
        // Cases share reasons, so lines of the previous one must not satisfy this check.
        traceLines.clear();
        Serve(withExperience(12, Json::parse(c.experience)));
        Run(12, settings);
        EXPECT_EQ(table(), (std::vector<int>{0, 80, 200, 400})) << c.experience;
        EXPECT_TRUE(Logged(traceLines, std::string("EXPERIENCE not taken: ") + c.why)) << c.experience;
    }
    // A text that is no JSON object at all keeps it too.
    Serve(withExperience(12, Json("[0, 100]")));
    Run(12, settings);
    EXPECT_EQ(table(), (std::vector<int>{0, 80, 200, 400}));
}

TEST_F(RemoteConfigManagerTest, ShippedDefaultsBuildEveryModel) {
    const auto settings = RemoteConfigSettings::Load();
    ASSERT_TRUE(settings);
    // Used without Initialize or an engine object, since turning a text into a model needs
    // neither.
    RemoteConfigManager manager;
    std::vector<std::string> keys;
    for (const auto& [key, value] : settings->DefaultsDictionary) {
        // Entries of another type, such as the Int LAST_APP_VERSION, are plain values and have no
        // model.
        if (value.Type != RC_DefaultsValueTypes::String) continue;
        auto model = manager.Deserialize_RCModel(key, value.StringValue);
        ASSERT_TRUE(model) << key;
        keys.push_back(model->key());
    }
    // The count is fixed: adding or removing a String default in the shipped settings means
    // changing it here too.
    EXPECT_EQ(keys.size(), 12u);
    RC_DefaultsValue version;
    ASSERT_TRUE(settings->DefaultsDictionary.TryGetValue("LAST_APP_VERSION", version));
    EXPECT_EQ(version.Type, RC_DefaultsValueTypes::Int);
    RemoteConfig_Profile cache;
    InGame_RCSettings ingame;
    ASSERT_TRUE(
        ReadRemoteModel(settings->DefaultsDictionary.At("INGAME_DATA").StringValue, ingame));
    EXPECT_GT(ingame.TURN_MAX_TIME, 0);
    EXPECT_EQ(ingame.CANTIDAD_MOVIMIENTOS.NORMAL.size(), 2u);
    // This model has no slot in the profile, so SetSetting has to answer false instead of storing
    // it.
    EXPECT_FALSE(cache.SetSetting(std::make_shared<MultiplayerSettings>()));
}

}  // namespace
