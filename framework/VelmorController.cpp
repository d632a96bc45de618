/*
 * Starts the configured modules in dependency order and counts their ready reports until the
 * loader can remove itself. Registration comes first: initializers go into a process-wide registry
 * and their pointers into the settings entries. Awake then picks up the list of entries, and Start
 * fills the static progress lists and launches one coroutine per module to be started. Those
 * coroutines poll the lists until their dependencies are met, while OnVelmorReady updates the
 * lists and so releases them. The lists have no lock, which is why reports from other threads are
 * posted to the main thread first.
 */
#include "framework/VelmorController.h"

#include <algorithm>
#include <atomic>
#include <set>

#include "engine/Application.h"
#include "engine/MainThread.h"
#include "engine/Screen.h"
#include "framework/SettingsResources.h"
#include "framework/Trace.h"

std::vector<std::string> VelmorController::VelmorsLeft;
std::vector<std::string> VelmorController::VelmorsReady;
std::vector<std::string> VelmorController::RequiredVelmors;
std::vector<std::string> VelmorController::LoadingVelmors;
bool VelmorController::VelmorFinished = true;

namespace {

// A null settings with settingsLoaded true means that loading failed or that null was set on
// purpose. The links in settings hold raw pointers to the objects in owned.
struct Registry {
    std::shared_ptr<VelmorControllerSettings> settings;
    bool settingsLoaded = false;
    std::vector<std::unique_ptr<VelmorInitializer>> owned;
};

Registry& GetRegistry() {
    // Built on the first call, so the registry exists however early a module registers.
    static Registry registry;
    return registry;
}

bool Contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Erases one occurrence at most. The result tells OnVelmorReady whether the name was still
// pending.
bool RemoveFirst(std::vector<std::string>& list, const std::string& name) {
    auto it = std::find(list.begin(), list.end(), name);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const VelmorControllerSettings& s) {
    j = nlohmann::ordered_json::object();
    if (s.Links)
        j["Links"] = std::vector<VelmorLinker>(s.Links->begin(), s.Links->end());
    else
        j["Links"] = nullptr;
}

// A missing or null "Links" leaves the list absent, while an empty array gives a list that is
// present but empty. An entry of the wrong type throws, which mySettings catches and logs.
void from_json(const nlohmann::ordered_json& j, VelmorControllerSettings& s) {
    s.Links.reset();
    auto it = j.find("Links");
    if (it == j.end() || it->is_null()) return;
    auto list = it->get<std::vector<VelmorLinker>>();
    s.Links.emplace(list.begin(), list.end());
}

void VelmorInitializer::AttachToVelmorInitialization(const std::string& name,
                                                     VelmorInitializer* initializer) {
    VelmorController::AttachInitialization(name, initializer);
}

void velmor_detail::RegisterOwned(std::unique_ptr<VelmorInitializer> initializer,
                                  const std::string& name) {
    // Taken before the move empties the unique_ptr. The object itself stays put when the owned
    // vector grows, so the pointer kept in the link stays valid.
    VelmorInitializer* raw = initializer.get();
    GetRegistry().owned.push_back(std::move(initializer));
    VelmorInitializer::AttachToVelmorInitialization(name, raw);
}

std::shared_ptr<VelmorControllerSettings> VelmorController::mySettings() {
    Registry& r = GetRegistry();
    if (!r.settingsLoaded) {
        // Set before the attempt, so a missing or unreadable resource is logged once and later
        // calls return null without loading again.
        r.settingsLoaded = true;
        SettingsAsset asset = SettingsResources::Load(prefsPathFromResources);
        if (!asset) {
            Trace::LogError(std::string("VelmorController: settings \"") + prefsPathFromResources +
                            "\" not found");
        } else {
            try {
                r.settings = std::make_shared<VelmorControllerSettings>(
                    asset->get<VelmorControllerSettings>());
            } catch (const std::exception& e) {
                Trace::LogError(std::string("VelmorController: settings \"") +
                                prefsPathFromResources + "\" are not loader settings: " + e.what());
            }
        }
    }
    return r.settings;
}

void VelmorController::SetSettings(std::shared_ptr<VelmorControllerSettings> settings) {
    Registry& r = GetRegistry();
    r.settings = std::move(settings);
    // Keeps mySettings from loading the resource over the given settings, even when they are null.
    r.settingsLoaded = true;
}

// The registry lets go of the settings before it destroys the initializers their links point to.
// Clearing settingsLoaded makes the next mySettings call read the resource again.
void VelmorController::ResetStaticState() {
    Registry& r = GetRegistry();
    r.settings.reset();
    r.settingsLoaded = false;
    r.owned.clear();
    VelmorsLeft.clear();
    VelmorsReady.clear();
    RequiredVelmors.clear();
    LoadingVelmors.clear();
    VelmorFinished = true;
}

void VelmorController::AttachInitialization(const std::string& VelmorName,
                                            VelmorInitializer* initializer) {
    auto settings = mySettings();
    if (!settings || !settings->Links || !initializer) return;
    for (VelmorLinker& link : *settings->Links) {
        if (link.velmorName == VelmorName) {
            // Only the pointer changes: flags and dependencies from the settings win over the
            // initializer's defaults. Registering the same name again replaces the earlier
            // pointer.
            link.initializer = initializer;
            return;
        }
    }
    // The new entry is named by Link(), not by VelmorName, so the two must agree for later lookups
    // to find it.
    VelmorLinker entry = initializer->Link();
    entry.initializer = initializer;
    settings->Links->push_back(std::move(entry));
}

VelmorInitializer* VelmorController::RegisterInitializer(
    std::unique_ptr<VelmorInitializer> initializer) {
    if (!initializer) return nullptr;
    // Read while the unique_ptr still owns the object, because the next step moves it away.
    std::string name = initializer->Link().velmorName;
    VelmorInitializer* raw = initializer.get();
    velmor_detail::RegisterOwned(std::move(initializer), name);
    return raw;
}

bool VelmorController::VelmorExist(const std::string& Name) {
    auto settings = mySettings();
    if (!settings || !settings->Links) return false;
    for (const VelmorLinker& link : *settings->Links)
        if (link.velmorName == Name) return true;
    return false;
}

void VelmorController::Awake() {
    engine::Application::SetTargetFrameRate(60);
    engine::Screen::SetSleepTimeout(engine::Screen::kNeverSleep);
    engine::DontDestroyOnLoad(gameObject());
    auto settings = mySettings();
    // Points into the settings object held by the registry, so those settings must stay in place
    // while the loader runs. Null makes NewLoadVelmors return at once.
    TotalList = settings && settings->Links ? &*settings->Links : nullptr;
}

void VelmorController::Start() {
    // A second run would clear the progress lists and start the modules again.
    if (started_) return;
    started_ = true;
    NewLoadVelmors();
}

void VelmorController::NewLoadVelmors() {
    if (!TotalList) return;
    VelmorsLeft.clear();
    VelmorsReady.clear();
    RequiredVelmors.clear();
    LoadingVelmors.clear();
    // The lists are filled completely before any module starts, because OnVelmorReady compares
    // their sizes. If three modules were added one by one as they started, an immediate first
    // report would see 1 == 1 and finish too early.
    for (const VelmorLinker& link : *TotalList) {
        VelmorsLeft.push_back(link.velmorName);
        if (link.required && link.active) RequiredVelmors.push_back(link.velmorName);
        if (link.needsInitialization && link.active) LoadingVelmors.push_back(link.velmorName);
    }
    CheckSettingsForMistakes();
    // Modules may keep their callback longer than this component lives; a report that comes after
    // its destruction then does nothing.
    engine::Weak<VelmorController> self(this);
    InitCallback ready = [self](const std::string& name, bool required) {
        if (VelmorController* c = self.Get()) c->OnVelmorReady(name, required);
    };
    for (VelmorLinker& link : *TotalList) {
        // Reports that arrive while this loop is still running can already complete the count.
        if (finished_) break;
        if (link.active && link.needsInitialization) StartCoroutine(LoadSingleVelmor(&link, ready));
    }
}

// Only logs and changes nothing, so loading goes on after a mistake. TotalList must not be null
// here.
void VelmorController::CheckSettingsForMistakes() const {
    std::set<std::string> seen;
    for (const VelmorLinker& link : *TotalList) {
        if (!seen.insert(link.velmorName).second)
            Trace::LogError("VelmorController: the module \"" + link.velmorName +
                            "\" is listed more than once; it will be reported as a duplicate");
        if (link.required && link.active && !link.needsInitialization)
            Trace::LogError(
                "VelmorController: the required module \"" + link.velmorName +
                "\" is never started; modules waiting for \"Requireds\" will wait for good");
    }
}

engine::Routine VelmorController::LoadSingleVelmor(VelmorLinker* link, InitCallback initCallback) {
    // An entry without a registered initializer counts as ready at once, without waiting for its
    // own dependencies, so modules that depend on it are not held up.
    if (!link->initializer) {
        initCallback(link->velmorName, link->required);
        co_return;
    }
    while (!CheckIfDependenciesReady(*link)) co_await engine::NextFrame();

    // Only the first report counts; a report from another thread is handed to the main thread.
    auto reported = std::make_shared<std::atomic<bool>>(false);
    // Copied out of the link so that a report, possibly from another thread, does not have to read
    // the entry.
    std::string name = link->velmorName;
    bool required = link->required;
    auto callback = [reported, name, required, initCallback] {
        // The flag is shared by all copies of the callback. The first call gets false from
        // exchange and goes on; later ones get true and stop, whichever thread they come from.
        if (reported->exchange(true)) return;
        if (engine::MainThreadQueue::Get().IsMainThread())
            initCallback(name, required);
        else
            engine::MainThreadQueue::Get().Post(
                [initCallback, name, required] { initCallback(name, required); });
    };
    engine::Weak<VelmorController> self(this);
    auto loader = [self](const std::string& location, SettingsCallback cb) {
        if (VelmorController* c = self.Get()) c->ScriptableObjectLoader(location, std::move(cb));
    };
    link->initializer->Initialize(VelmorInitParameters(gameObject(), callback, loader));
}

// Names that are not in the settings are ignored: with dependencies "A" and "B" and no entry for
// "B", only "A" is waited for.
bool VelmorController::CheckIfDependenciesReady(const VelmorLinker& link) const {
    for (const std::string& dep : link._dependencies) {
        if (dep == "Requireds") {
            if (!RequiredVelmors.empty()) return false;
        } else if (VelmorExist(dep)) {
            if (!Contains(VelmorsReady, dep)) return false;
        }
    }
    return true;
}

void VelmorController::OnVelmorReady(const std::string& name, bool required) {
    // Drops reports that arrive after the count is complete but while the weak reference still
    // finds this object.
    if (finished_) return;
    if (required) {
        if (RemoveFirst(RequiredVelmors, name)) {
            if (RequiredVelmors.empty()) VelmorFinished = true;
        } else {
            Trace::LogError(
                "VelmorController: Error when loading a Velmor! Another Required Velmor is already "
                "initialized or " +
                name + " is not onthe list!, Please check Velmor Names for duplicates");
        }
    }
    if (Contains(VelmorsReady, name)) {
        Trace::LogError("VelmorController: Error when loading a Velmor! Another Velmor " + name +
                        " is already initialized!, Please check Velmor Names for duplicates");
        // Returns before the count below, so a repeated name cannot stand in for a module that is
        // still loading.
        return;
    }
    RemoveFirst(VelmorsLeft, name);
    VelmorsReady.push_back(name);
    // With three names in LoadingVelmors, the third distinct report ends the run.
    if (VelmorsReady.size() == LoadingVelmors.size()) {
        finished_ = true;
        Trace::Log("VelmorController Finished. Destroying...");
        StopAllCoroutines();
        engine::Destroy(this);
    }
}

void VelmorController::ScriptableObjectLoader(const std::string& location,
                                              SettingsCallback callback) {
    StartCoroutine([location, callback]() -> engine::Routine {
        struct Request {
            SettingsAsset asset;
            bool done = false;
        };
        // Shared with the load callback, so the result has a valid place to go even if this
        // coroutine has ended by then.
        auto request = std::make_shared<Request>();
        SettingsResources::LoadAsync(location, [request](SettingsAsset a) {
            request->asset = std::move(a);
            request->done = true;
        });
        // Waits at least one frame even if the asset is there immediately, so the callback does
        // not run inside the caller's own call.
        do {
            co_await engine::NextFrame();
        } while (!request->done);
        if (callback) callback(request->asset);
    });
}

void VelmorController::DumpState(nlohmann::json& out) const {
    out["VelmorsLeft"] = VelmorsLeft;
    out["VelmorsReady"] = VelmorsReady;
    out["RequiredVelmors"] = RequiredVelmors;
    out["LoadingVelmors"] = LoadingVelmors;
}
