/*
 * Runs VelmorController against scripted modules and checks which ones start, in which frame, what
 * is reported and when the loader goes away. A test installs a settings table, registers a
 * FakeInit for its modules, creates an Engine, adds the controller and steps frames. FakeInit logs
 * name@frame and runs its behaviour, which usually calls the ready callback. The controller's
 * settings, registrations and name lists are static, so the fixture resets them around each test.
 * Log lines are caught in a vector, and errors are read back from a crash report file in a
 * temporary directory.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/MainThread.h"
#include "engine/Object.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "framework/BasicTools.h"
#include "framework/SettingsResources.h"
#include "framework/Trace.h"
#include "framework/VelmorController.h"
#include "platform/crashreport/CrashReport.h"

namespace fs = std::filesystem;
using engine::GameObject;
using Names = std::vector<std::string>;

namespace {

// Added to the loader's object by a module, to show that it outlives the loader component.
class ManagerStub : public engine::ComponentT<ManagerStub> {};

// A module whose start is scripted by the test.
class FakeInit : public VelmorInitializer {
  public:
    using Behaviour = std::function<void(VelmorInitParameters&)>;
    FakeInit(VelmorLinker link, Names* log, Behaviour behaviour)
        : link_(std::move(link)), log_(log), behaviour_(std::move(behaviour)) {}
    VelmorLinker Link() const override { return link_; }
    void Initialize(VelmorInitParameters p) override {
        log_->push_back(link_.velmorName + "@" + std::to_string(engine::Time::FrameCount()));
        // The parameters are kept before the behaviour runs, so a test can call Callback later,
        // from outside Initialize.
        params = p;
        // Without a behaviour the module starts but does not report, which leaves its dependants
        // waiting.
        if (behaviour_) behaviour_(params);
    }
    VelmorInitParameters params;

  private:
    VelmorLinker link_;
    Names* log_;
    Behaviour behaviour_;
};

// Reports ready while still inside Initialize, so a dependant further down the table can start in
// the same frame.
void ReportAtOnce(VelmorInitParameters& p) {
    p.Callback();
}

VelmorLinker Entry(std::string name, bool required, Names deps, bool active = true,
                   bool needsInit = true) {
    // VelmorLinker takes active before required, the reverse of Entry's own order; swapping the
    // two would compile without a complaint.
    VelmorLinker l(std::move(name), active, required, std::string("VM_T"), std::move(deps),
                   needsInit);
    return l;
}

// Runs the action at once on the calling thread, so trace output and error reports are there by
// the time a test checks them.
void ImmediateGate(std::function<void()> action) {
    action();
}

class LoaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        VelmorController::ResetStaticState();
        // The process id and the test name keep runs in parallel from sharing a crash file.
        dir_ = fs::temp_directory_path() /
               ("loader_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        platform::CrashReport::SetFilePath(dir_ / "crash.jsonl");
        previousGate_ = Trace::GetGate();
        Trace::SetGate(&ImmediateGate);
        // The sink captures this, so TearDown must put the former one back before the fixture is
        // destroyed.
        previousSink_ = engine::SetLogSink(
            [this](engine::LogLevel, std::string_view l) { device_.emplace_back(l); });
    }
    void TearDown() override {
        Trace::SetEcho(false);
        Trace::SetGate(previousGate_);
        engine::SetLogSink(previousSink_);
        // The path is cleared before the directory is deleted, so no later report is aimed at a
        // removed folder.
        platform::CrashReport::SetFilePath({});
        VelmorController::ResetStaticState();
        fs::remove_all(dir_);
    }

    void UseLinks(std::vector<VelmorLinker> links) {
        auto s = std::make_shared<VelmorControllerSettings>();
        s->Links.emplace(links.begin(), links.end());
        VelmorController::SetSettings(s);
    }
    FakeInit* Register(VelmorLinker link, FakeInit::Behaviour b = ReportAtOnce) {
        // The controller takes ownership, and the returned pointer is only borrowed. Link and
        // behaviour are moved in, while the log is shared by all modules of the test.
        auto init = std::make_unique<FakeInit>(std::move(link), &log_, std::move(b));
        return static_cast<FakeInit*>(VelmorController::RegisterInitializer(std::move(init)));
    }
    // Needs a live Engine. Adding the component does not start the modules yet; the first frame
    // does, hence the "@1" in the logs.
    VelmorController* StartLoader() {
        host_ = GameObject::Create("VelmorHost");
        return host_->AddComponent<VelmorController>();
    }
    // Returns the messages of the exception records in file order; records of other kinds are left
    // out.
    Names Errors() const {
        Names out;
        for (const auto& r : platform::CrashReport::ReadAll())
            if (r.kind == "exception") out.push_back(r.message);
        return out;
    }

    fs::path dir_;
    Names log_;
    Names device_;
    GameObject* host_ = nullptr;
    Trace::Gate previousGate_ = nullptr;
    engine::LogSink previousSink_;
};

}  // namespace

TEST_F(LoaderTest, StartRules) {
    struct Module {
        VelmorLinker link;
        // False describes a module that the settings list but for which no initializer was
        // registered.
        bool registered = true;
    };
    struct Case {
        const char* what;
        std::vector<Module> modules;
        Names started;  // name@frame
        Names ready;
        // Whether the loader component is gone after five frames; a dependency that is never met
        // keeps it alive.
        bool finished;
    };
    // The table is gone through from top to bottom in each frame. In the chain, A reports inside
    // its start, so B and then C find their dependency ready in the same pass, all at frame 1.
    // With B listed before A, B is passed over in frame 1 and starts in frame 2. X waits for R1
    // and R2 in the same way, while the inactive Off is not waited for.
    const Case cases[] = {
        {"chain starts inside the start step",
         {{Entry("A", false, {})}, {Entry("B", false, {"A"})}, {Entry("C", false, {"B"})}},
         {"A@1", "B@1", "C@1"},
         {"A", "B", "C"},
         true},
        {"a module listed before its dependency waits a frame",
         {{Entry("B", false, {"A"})}, {Entry("A", false, {})}},
         {"A@1", "B@2"},
         {"A", "B"},
         true},
        {"Requireds waits for every required, active module",
         {{Entry("X", false, {"Requireds"})},
          {Entry("R1", true, {})},
          {Entry("Off", true, {}, false)},
          {Entry("R2", true, {"R1"})}},
         {"R1@1", "R2@1", "X@2"},
         {"R1", "R2", "X"},
         true},
        {"unknown names are ignored",
         {{Entry("A", false, {"Nope", "Requireds"})}},
         {"A@1"},
         {"A"},
         true},
        {"a listed module without initializer reports at once",
         {{Entry("Ghost", true, {"Never"}), false}, {Entry("B", false, {"Ghost", "Requireds"})}},
         {"B@1"},
         {"Ghost", "B"},
         true},
        {"an inactive dependency keeps its dependant waiting",
         {{Entry("Off", false, {}, false)}, {Entry("A", false, {})}, {Entry("C", false, {"Off"})}},
         {"A@1"},
         {"A"},
         false},
        {"entries that are not started do not hold the finish",
         {{Entry("Later", false, {}, true, false)}, {Entry("A", false, {})}},
         {"A@1"},
         {"A"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the whole test, so the static state has to be reset for each case.
        VelmorController::ResetStaticState();
        log_.clear();
        std::vector<VelmorLinker> links;
        for (const auto& m : c.modules) links.push_back(m.link);
        UseLinks(links);
        for (const auto& m : c.modules)
            if (m.registered) Register(m.link);
        // A new Engine per case starts the frame count again, which is why each case can expect
        // "@1".
        engine::Engine e;
        StartLoader();
        e.RunFrames(5);
        EXPECT_EQ(log_, c.started);
        EXPECT_EQ(VelmorController::VelmorsReady, c.ready);
        EXPECT_EQ(engine::FindObjectOfType<VelmorController>() == nullptr, c.finished);
    }
}

TEST_F(LoaderTest, NameListsAndLateReport) {
    // One entry of each sort: a required one, an inactive one, one that is never started, and one
    // that waits for the first.
    UseLinks({Entry("A", true, {}), Entry("Off", true, {}, false),
              Entry("Idle", false, {}, true, false), Entry("B", false, {"A"})});
    FakeInit* a = Register(Entry("A", true, {}), nullptr);  // reports when the test says
    Register(Entry("B", false, {"A"}));
    engine::Engine e;
    StartLoader();
    e.RunFrames(3);
    // VelmorsLeft holds every listed module that is not ready, including those that will not
    // start. RequiredVelmors leaves out the inactive one, and LoadingVelmors holds those that are
    // meant to start, waiting or not.
    EXPECT_EQ(VelmorController::VelmorsLeft, (Names{"A", "Off", "Idle", "B"}));
    EXPECT_EQ(VelmorController::RequiredVelmors, (Names{"A"}));
    EXPECT_EQ(VelmorController::LoadingVelmors, (Names{"A", "B"}));
    EXPECT_EQ(log_, (Names{"A@1"}));
    a->params.Callback();
    a->params.Callback();  // only the first call counts
    EXPECT_EQ(VelmorController::VelmorsReady, (Names{"A"}));
    e.RunFrame();
    // Three frames have passed when A reports, so B starts in the fourth.
    EXPECT_EQ(log_, (Names{"A@1", "B@4"}));
    // Off and Idle remain on the list, yet the loader counts as finished because neither was to be
    // started.
    EXPECT_EQ(VelmorController::VelmorsLeft, (Names{"Off", "Idle"}));
    EXPECT_TRUE(VelmorController::RequiredVelmors.empty());
    EXPECT_TRUE(VelmorController::VelmorFinished);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(LoaderTest, RegisteredModulesMissingFromTheSettingsAreAppended) {
    // Only one module is listed, and its dependency on "Extra" exists in the settings alone; its
    // registration below names none.
    UseLinks({Entry("Listed", false, {"Extra"})});
    Register(Entry("Extra", false, {}));
    Register(Entry("Listed", false, {}));
    // Reading the settings merges in the registered modules, with unlisted ones placed at the end.
    auto links = *VelmorController::mySettings()->Links;
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[1].velmorName, "Extra");
    EXPECT_NE(links[1].initializer, nullptr);
    EXPECT_EQ(links[0].Dependencies(),
              (Names{"Extra"}));  // the settings' entry wins over the default
    engine::Engine e;
    StartLoader();
    e.RunFrames(3);
    // Extra was appended behind Listed, so Listed is passed over in the first frame and starts in
    // the second.
    EXPECT_EQ(log_, (Names{"Extra@1", "Listed@2"}));
}

TEST_F(LoaderTest, ReportFromAWorkerThreadIsTakenToTheMainThread) {
    UseLinks({Entry("Net", false, {}), Entry("After", false, {"Net"})});
    std::thread worker;
    std::promise<void> go;
    // The behaviour is stored in a std::function, which must be copyable. A shared_future can be
    // copied, a plain future cannot.
    auto goSignal = go.get_future().share();
    Register(Entry("Net", false, {}), [&worker, goSignal](VelmorInitParameters& p) {
        // The callback is copied into the thread, so the thread does not depend on the parameter
        // reference.
        worker = std::thread([cb = p.Callback, goSignal] {
            goSignal.wait();
            cb();
        });
    });
    Register(Entry("After", false, {"Net"}));
    engine::Engine e;
    StartLoader();
    e.RunFrame();
    // Holding the worker back until the frame is over makes the report arrive between two frames
    // on every run.
    go.set_value();
    // After the join the report has certainly been posted, so the empty ready list shows that it
    // waits for the main thread.
    worker.join();
    EXPECT_TRUE(VelmorController::VelmorsReady.empty());  // posted, not yet handled
    EXPECT_EQ(engine::MainThreadQueue::Get().Pending(), 1u);
    e.RunFrames(3);
    EXPECT_EQ(VelmorController::VelmorsReady, (Names{"Net", "After"}));
}

TEST_F(LoaderTest, DuplicateNamesAreReportedWithTheirErrorTexts) {
    UseLinks(
        {Entry("Dup", true, {}), Entry("Dup", true, {}), Entry("Lazy", true, {}, true, false)});
    // One registration serves both "Dup" entries, so the same initializer is started twice and
    // reports twice.
    Register(Entry("Dup", true, {}));
    engine::Engine e;
    StartLoader();
    e.RunFrames(3);
    // The order matters: the two findings about the table come first, and the third text follows
    // when the second "Dup" reports.
    EXPECT_EQ(
        Errors(),
        (Names{
            "VelmorController: the module \"Dup\" is listed more than once; it will be reported as "
            "a duplicate",
            "VelmorController: the required module \"Lazy\" is never started; modules waiting for "
            "\"Requireds\" will wait for good",
            "VelmorController: Error when loading a Velmor! Another Velmor Dup is already "
            "initialized!, Please "
            "check Velmor Names for duplicates"}));
    EXPECT_EQ(VelmorController::VelmorsReady, (Names{"Dup"}));
    EXPECT_NE(engine::FindObjectOfType<VelmorController>(),
              nullptr);  // two started, one counted: waits
}

TEST_F(LoaderTest, FinishLineRemovesTheLoaderAndKeepsTheManagers) {
    UseLinks({Entry("M", false, {}), Entry("Slow", false, {})});
    Register(Entry("M", false, {}), [](VelmorInitParameters& p) {
        // The object passed to modules is the loader's own host, so a manager added here sits
        // beside the controller.
        p.gameObject->AddComponent<ManagerStub>();
        p.Callback();
    });
    bool settingsArrived = false;
    // Starts a settings load but does not report, so the test decides when the loader finishes.
    FakeInit* slow = Register(Entry("Slow", false, {}), [&](VelmorInitParameters& p) {
        p.ScriptableObjectLoaderHelper("VersionCode",
                                       [&](SettingsAsset) { settingsArrived = true; });
    });
    Trace::SetEcho(true);
    engine::Engine e;
    VelmorController* loader = StartLoader();
    EXPECT_TRUE(host_->GetComponent<VelmorController>() == loader);
    e.RunFrame();
    // Both modules are now ready, so the loader finishes before the load can deliver. Its callback
    // is then dropped, as the check on settingsArrived shows.
    slow->params.Callback();  // finishes while its settings load is still running
    e.RunFrames(3);
    EXPECT_FALSE(settingsArrived);
    EXPECT_EQ(engine::FindObjectOfType<VelmorController>(), nullptr);
    // Only the controller component is removed; the host object and the managers on it stay.
    EXPECT_NE(host_->GetComponent<ManagerStub>(), nullptr);
    EXPECT_EQ(std::count(device_.begin(), device_.end(),
                         "[Trace] VelmorController Finished. Destroying..."),
              1);
    EXPECT_EQ(host_->GetScene(), &engine::SceneManager::PersistentScene());
}

TEST_F(LoaderTest, SettingsLoaderHandsTheAssetOrNothing) {
    // The override supplies the asset by name, so the test needs no resource file.
    SettingsResources::SetOverride("LoaderTestAsset", nlohmann::ordered_json{{"Version", "1.2"}});
    UseLinks({Entry("S", false, {})});
    std::vector<std::string> got;
    Register(Entry("S", false, {}), [&](VelmorInitParameters& p) {
        p.ScriptableObjectLoaderHelper("LoaderTestAsset", [&got](SettingsAsset a) {
            got.push_back(a ? a->at("Version").get<std::string>() : "none");
        });
        // Ready is reported only from the second load's callback, because a finished loader drops
        // loads that are still running. A missing asset still calls back, with an empty pointer,
        // so a module can always go on.
        p.ScriptableObjectLoaderHelper("NoSuchAsset", [&got, cb = p.Callback](SettingsAsset a) {
            got.push_back(a ? "some" : "none");
            cb();
        });
    });
    engine::Engine e;
    StartLoader();
    e.RunFrame();
    EXPECT_TRUE(got.empty());  // asynchronous: a later frame
    e.RunFrames(3);
    SettingsResources::ClearOverrides();
    EXPECT_EQ(got, (Names{"1.2", "none"}));
}

TEST_F(LoaderTest, BasicToolsStoresTheVersionAndVelmorTestReportsAtOnce) {
    // The second round repeats everything without the asset: the module must still report ready
    // and leave the settings null.
    for (bool withAsset : {true, false}) {
        SCOPED_TRACE(withAsset);
        VelmorController::ResetStaticState();
        // This pointer is static and not part of the controller's reset; a value kept from the
        // first round would spoil the check in the second.
        VersionCode::settings.reset();
        // An override of nullopt makes the load hand over nothing, where a JSON value makes it
        // hand over that value.
        if (withAsset)
            SettingsResources::SetOverride("VersionCode",
                                           nlohmann::ordered_json{{"Version", "3.1.4"}});
        else
            SettingsResources::SetOverride("VersionCode", std::nullopt);
        VelmorTest test;
        UseLinks({test.Link()});
        RegisterFrameworkModules();
        // The listed "Velmor Test" comes first and the registered "Basic Tools" is appended behind
        // it.
        EXPECT_EQ(VelmorController::mySettings()->Links->size(), 2u);
        EXPECT_EQ(VelmorController::mySettings()->Links->at(0).initializer,
                  nullptr);  // registers nothing
        engine::Engine e;
        StartLoader();
        e.RunFrames(4);
        // "Velmor Test" has no initializer, so it is reported at once and comes before "Basic
        // Tools", which waits for its load.
        EXPECT_EQ(VelmorController::VelmorsReady, (Names{"Velmor Test", "Basic Tools"}));
        ASSERT_EQ(VersionCode::settings != nullptr, withAsset);
        if (withAsset) {
            EXPECT_EQ(VersionCode::settings->Version, "3.1.4");
        }
    }
    SettingsResources::ClearOverrides();
}

TEST_F(LoaderTest, DefaultTableStartsInTheDocumentedOrder) {
    // SetUp left no settings installed, so this call reads the shipped table.
    auto settings =
        VelmorController::mySettings();  // resources/VelmorController/VelmorControllerSettings.json
    ASSERT_TRUE(settings && settings->Links);
    ASSERT_EQ(settings->Links->size(), 39u);
    // Registering works on the same controller that holds these settings, so the loop goes over a
    // copy and not the live list.
    std::vector<VelmorLinker> copy(settings->Links->begin(), settings->Links->end());
    for (const auto& link : copy) Register(link);
    engine::Engine e;
    StartLoader();
    e.RunFrames(4);
    Names order;
    // Cuts off the frame number, so only the order is compared here; the last entry's frame is
    // checked on its own.
    for (const auto& s : log_) order.push_back(s.substr(0, s.find('@')));
    // 36 names start and three stay on the left list below, which accounts for all 39 entries.
    // Moving an entry or changing a dependency in the shipped table can change this order.
    EXPECT_EQ(order, (Names{"ImageDictionary",
                            "ScriptableBBDD",
                            "Particles",
                            "Firebase",
                            "Basic Tools",
                            "FBInit",
                            "TimeSystem",
                            "Toast",
                            "Linker",
                            "AddressableAssets",
                            "Remote Config",
                            "Authentication",
                            "Crashlytics",
                            "CurrencySystem",
                            "Challenges",
                            "FirebaseDB",
                            "Match3",
                            "GameFlow: Data Load",
                            "Localization",
                            "PopUps",
                            "Ads",
                            "IAPs",
                            "ResolutionChecker",
                            "SoundSystem",
                            "Notifications",
                            "DailyGift",
                            "DatabaseAnalytics",
                            "Experience System",
                            "InternalAds",
                            "Quests",
                            "Multiplayer",
                            "Share",
                            "Rate",
                            "Ads Initial Interstitial",
                            "GameFlow: Start Game",
                            "Analytics"}));
    // With modules that report at once, the whole table is through in two frames.
    EXPECT_EQ(log_.back(), "Analytics@2");
    EXPECT_EQ(VelmorController::VelmorsLeft,
              (Names{"Basic Scenes", "LevelsMenu", "Roulette Tools"}));
    EXPECT_EQ(VelmorController::RequiredVelmors, Names{});
    EXPECT_EQ(engine::FindObjectOfType<VelmorController>(), nullptr);
    EXPECT_TRUE(Errors().empty());
    // The index is the position in the shipped table, so the name is checked first; a shifted
    // table then stops the test before the symbols are compared.
    const VelmorLinker& notifications = settings->Links->at(25);
    ASSERT_EQ(notifications.velmorName, "Notifications");
    EXPECT_EQ(notifications.ScriptingSymbols(),
              (std::vector<VelmorScriptingSymbol>{{"VM_NOT", true}, {"TEST_NOT", false}}));
}
