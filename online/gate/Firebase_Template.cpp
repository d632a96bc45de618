/*
 * Holds back work that needs the Firebase services until a dependency check has answered.
 * Initialize runs the check on a worker thread, which posts its status to the main thread; there
 * Complete sets the shared DependenciesValid flag and tells the listeners. DoFirebaseAction runs
 * an action at once when the flag is set and otherwise parks it in a coroutine that watches the
 * flag. A failed check drops the parked actions. The end of the code connects remote config to the
 * same outcome and attaches the start-up modules.
 */
#include "online/gate/Firebase_Template.h"

#include <unistd.h>

#include <fstream>
#include <mutex>

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/MainThread.h"
#include "framework/Trace.h"
#include "framework/remote/RemoteConfigManager.h"
#include "engine/ThreadName.h"

namespace {

constexpr const char* kNoGate =
    "Firebase: Intentando hacer Acción de Firebase sin dependencias resueltas y sin instancia de "
    "Firebase_Template";

// Guards g_check, which is replaced in SetDependencyCheck and copied in Initialize.
std::mutex g_checkMutex;
Firebase_Template::DependencyCheck g_check;

void GateForTrace(std::function<void()> action) {
    Firebase_Template::DoFirebaseAction(std::move(action));
}

// Trace reaches the crash-report service through this gate from load on.
const bool g_installed = [] {
    Trace::SetGate(&GateForTrace);
    return true;
}();

}  // namespace

const char* ToString(DependencyStatus status) {
    switch (status) {
        case DependencyStatus::Available:
            return "Available";
        case DependencyStatus::UnavailableDisabled:
            return "UnavailableDisabled";
        case DependencyStatus::UnavailableInvalid:
            return "UnavailableInvalid";
        case DependencyStatus::UnavailableMissing:
            return "UnavailableMissing";
        case DependencyStatus::UnavailablePermission:
            return "UnavailablePermission";
        case DependencyStatus::UnavailableOther:
            return "UnavailableOther";
    }
    // Reached by a value that matches no case above.
    return "UnavailableOther";
}

// Copies the component base only: a running worker, the parked actions and the state of the check
// stay with the original.
Firebase_Template::Firebase_Template(const Firebase_Template& other) : ComponentT(other) {}

Firebase_Template::~Firebase_Template() {
    JoinWorker();
}

// Blocks until a running check ends. The joinable test lets Initialize, OnDestroy and the
// destructor all call it, whichever comes first.
void Firebase_Template::JoinWorker() {
    if (worker_.joinable()) worker_.join();
}

// Takes effect at the next Initialize, since a check already started works on its own copy. An
// empty function brings back the default check.
void Firebase_Template::SetDependencyCheck(DependencyCheck check) {
    std::lock_guard lock(g_checkMutex);
    g_check = std::move(check);
}

DependencyStatus Firebase_Template::DefaultDependencyCheck() {
    std::error_code ec;
    const auto& dir = engine::Application::PersistentDataPath();
    // A data folder that cannot be written only turns offline persistence off
    // (the database module sees to it); the services still run.
    if (!std::filesystem::is_directory(dir, ec)) return DependencyStatus::UnavailableMissing;
    return DependencyStatus::Available;
}

// Starts a check, or starts over. The callback comes on the main thread after either outcome, but
// not if a later Initialize replaces this check first.
void Firebase_Template::Initialize(std::function<void()> callback) {
    (void)g_installed;
    DependenciesValid = false;
    checkFailed_ = false;
    checkRunning_ = true;
    // Raised before the join, so an outcome the old worker has already posted is recognised as
    // stale. With check 1 posted and check 2 started, the post of 1 finds generation 2 and returns
    // without calling its callback.
    const std::uint64_t generation = ++generation_;
    JoinWorker();
    DependencyCheck check;
    {
        std::lock_guard lock(g_checkMutex);
        check = g_check;
    }
    // The gate may be destroyed before the posted outcome runs, so the job holds a weak reference
    // and asks for the gate only on the main thread.
    engine::Weak<Firebase_Template> self(this);
    // Tracked: a headless run delivers the outcome at the frame after this one, however
    // fast the thread ran, so the start-up that waits on it falls on fixed frames.
    auto job = engine::MainThreadQueue::Get().Tracked([check, self, generation, callback] {
        // Runs on the worker thread, so a replacement check must not rely on being on the main
        // thread.
        DependencyStatus status = check ? check() : DefaultDependencyCheck();
        engine::MainThreadQueue::Get().Post([status, self, generation, callback] {
            Firebase_Template* gate = self.Get();
            if (gate && gate->generation_ != generation) return;  // a newer check took over
            if (gate) {
                gate->Complete(status, callback);
                return;
            }
            // The gate went away: the flag and the module's report still follow the outcome.
            if (status == DependencyStatus::Available) DependenciesValid = true;
            OnDependenciesChecked.Invoke(status);
            if (status == DependencyStatus::Available) OnDependenciesValid.Invoke();
            if (callback) callback();
        });
    });
    worker_ = engine::StartNamedThread("gate-check", std::move(job));
}

// The flag is set before any listener is told, so a listener that calls DoFirebaseAction has its
// action run directly. Parked actions are not started here; their coroutines see the flag on a
// later frame. Listeners of the check hear both outcomes, those of OnDependenciesValid only
// success, and the callback comes last.
void Firebase_Template::Complete(DependencyStatus status, const std::function<void()>& callback) {
    checkRunning_ = false;
    if (status == DependencyStatus::Available) {
        DependenciesValid = true;
    } else {
        engine::LogError(std::string("Could not resolve all Firebase dependencies: ") +
                         ToString(status));
        // Nothing deferred can ever run now: let it go instead of waiting for good.
        checkFailed_ = true;
        for (const auto& c : deferred_) StopCoroutine(c);
        deferred_.clear();
    }
    OnDependenciesChecked.Invoke(status);
    if (status == DependencyStatus::Available) OnDependenciesValid.Invoke();
    if (callback) callback();
}

// The flag is static, so once it is set actions run even without a gate. With no gate and no flag
// there is nothing to wait on: the action is dropped and an error logged.
void Firebase_Template::DoFirebaseAction(std::function<void()> action) {
    Firebase_Template* gate = i();
    if (!gate && !DependenciesValid) {
        engine::LogError(kNoGate);
        return;
    }
    if (DependenciesValid) {
        if (action) action();
        return;
    }
    gate->WaitDependencies(std::move(action));
}

void Firebase_Template::WaitDependencies(std::function<void()> action) {
    if (checkFailed_ && !checkRunning_) return;  // the services never become valid in this run
    while (!deferred_.empty() && !deferred_.front().IsRunning()) deferred_.pop_front();
    // Keeps the list bounded: at the limit the oldest entry is stopped and its action never runs,
    // which makes room for the new one.
    if (deferred_.size() >= kMaxDeferred) {
        StopCoroutine(deferred_.front());
        deferred_.pop_front();
    }
    engine::Coroutine c = StartCoroutine(WaitRoutine(std::move(action)));
    // A coroutine that has already ended needs no handle, as there is nothing left to stop.
    if (c.IsRunning()) deferred_.push_back(c);
}

// Takes the action by value because the coroutine outlives the call that started it; a reference
// would dangle after the first wait.
engine::Routine Firebase_Template::WaitRoutine(std::function<void()> action) {
    while (!DependenciesValid) co_await engine::NextFrame();
    // One more frame after the flag is seen, so the action does not run in the frame that noticed
    // it.
    co_await engine::NextFrame();
    if (action) action();
}

// Can be less than the size of the list: finished entries are removed only from its front, so one
// behind a running entry stays for a while.
std::size_t Firebase_Template::DeferredCount() const {
    std::size_t n = 0;
    for (const auto& c : deferred_)
        if (c.IsRunning()) ++n;
    return n;
}

void Firebase_Template::OnDestroy() {
    JoinWorker();
    deferred_.clear();
}

void Firebase_Template::DumpState(nlohmann::json& out) const {
    out["DependenciesValid"] = DependenciesValid;
    out["checkRunning"] = checkRunning_;
    out["deferred"] = DeferredCount();
}

// These values are static and outlive any gate, so a new run in the same process would otherwise
// start with the old flag, listeners and check.
void Firebase_Template::ResetStaticState() {
    DependenciesValid = false;
    OnDependenciesChecked.Clear();
    OnDependenciesValid.Clear();
    SetDependencyCheck({});
    _instance = nullptr;
}

void Firebase_TemplateInitializer::Initialize(VelmorInitParameters parameters) {
    Firebase_Template* gate = parameters.gameObject->AddComponent<Firebase_Template>();
    gate->Initialize(parameters.Callback);
}

void WireRemoteConfigToGate() {
    RemoteConfigManager_Template::DependencyChecked = [] {
        return Firebase_Template::DependenciesValid;
    };
    RemoteConfigManager_Template::WaitDependencyCheck = [](std::function<void(bool)> outcome) {
        Firebase_Template* gate = Firebase_Template::StoredInstance();
        // With no gate, or after a failed check, no outcome would follow, so the caller is
        // answered at once instead of being left waiting.
        if (!gate || gate->CheckFailed()) {
            outcome(false);
            return;
        }
        // Add returns the token only after the listener has been built, so the listener reaches it
        // through a shared pointer that is filled in afterwards.
        auto token = std::make_shared<GEventListenerToken>();
        auto heard = std::make_shared<bool>(false);
        *token = Firebase_Template::OnDependenciesChecked.Add(
            [outcome, token, heard](DependencyStatus status) {
                // Posted so that the listener is removed after the event has finished calling its
                // listeners, not in the middle of it.
                engine::MainThreadQueue::Get().Post([outcome, token, heard, status] {
                    // The event may fire again before the first post has run; only the first post
                    // answers, so outcome is called once.
                    if (*heard) return;
                    *heard = true;
                    Firebase_Template::OnDependenciesChecked.Remove(*token);
                    outcome(status == DependencyStatus::Available);
                });
            });
    };
}

void RegisterOnlineGateModules() {
    WireRemoteConfigToGate();
    Firebase_TemplateInitializer::AttachToInitialization();
    CrashlyticsInitializer::AttachToInitialization();
}
