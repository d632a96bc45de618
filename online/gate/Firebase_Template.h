#pragma once

// The online-services gate. Work that talks to the analytics or crash-report service goes
// through DoFirebaseAction: it runs at once once the services' dependency check has passed,
// and waits on the gate (main thread, frame-driven) before.
//
//   Firebase_Template::DoFirebaseAction([] { platform::CrashReport::Log("..."); });
//   if (Firebase_Template::DependenciesValid) SetUpClient();
//   else Firebase_Template::OnDependenciesValid.Add([] { SetUpClient(); }, this);
//
// Module "Firebase" adds the gate to the loader's host and runs the check; module
// "Crashlytics" only reports ready. Register both with RegisterOnlineGateModules(), which also
// wires the remote settings' dependency check to the gate (WireRemoteConfigToGate).
//
// The check stands in for the client library's: by default it passes when the
// persistent-data folder, where our service stand-ins keep their files, is writable.
// SetDependencyCheck replaces it (tests, other back ends).

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/Routine.h"
#include "framework/Signal.h"
#include "framework/Singleton.h"
#include "framework/VelmorInitializer.h"

enum class DependencyStatus {
    Available,
    UnavailableDisabled,
    UnavailableInvalid,
    UnavailableMissing,
    UnavailablePermission,
    UnavailableOther,
};

const char* ToString(DependencyStatus status);

class Firebase_Template
    : public engine::ComponentT<Firebase_Template, SingletonPersistant<Firebase_Template>> {
  public:
    static inline bool DependenciesValid = false;
    static inline Signal<DependencyStatus> OnDependenciesChecked;
    static inline Signal<> OnDependenciesValid;

    // Deferred actions kept while a check runs; beyond this the oldest is dropped.
    static constexpr std::size_t kMaxDeferred = 1024;

    Firebase_Template() = default;
    Firebase_Template(const Firebase_Template& other);
    ~Firebase_Template() override;

    // Clears DependenciesValid and starts the check; `callback` runs on the main thread when
    // the check completes, whatever its outcome.
    virtual void Initialize(std::function<void()> callback);

    static void DoFirebaseAction(std::function<void()> action);
    // Starts the wait routine for `action` on the gate.
    void WaitDependencies(std::function<void()> action);

    std::size_t DeferredCount() const;
    bool CheckFailed() const { return checkFailed_; }

    using DependencyCheck = std::function<DependencyStatus()>;
    static void SetDependencyCheck(DependencyCheck check);
    static DependencyStatus DefaultDependencyCheck();

    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;

    // Forgets the flag, the listeners and the check (a fresh run in tests).
    static void ResetStaticState();

  private:
    engine::Routine WaitRoutine(std::function<void()> action);
    void Complete(DependencyStatus status, const std::function<void()>& callback);
    void JoinWorker();

    std::thread worker_;
    std::deque<engine::Coroutine> deferred_;
    bool checkRunning_ = false;
    bool checkFailed_ = false;
    std::uint64_t generation_ = 0;
};

class Firebase_TemplateInitializer : public VelmorInitializerT<Firebase_TemplateInitializer> {
  public:
    static constexpr const char* Name = "Firebase";
    static constexpr bool isRequiredVelmor = false;
    static constexpr const char* ScriptingSymbol = "VM_FRB";
    static std::vector<std::string> Dependencies() { return {}; }
    void Initialize(VelmorInitParameters parameters) override;
};

class CrashlyticsInitializer : public VelmorInitializerT<CrashlyticsInitializer> {
  public:
    static constexpr const char* Name = "Crashlytics";
    static constexpr bool isRequiredVelmor = false;
    static constexpr const char* ScriptingSymbol = "VM_CSH";
    static std::vector<std::string> Dependencies() { return {"Firebase"}; }
    void Initialize(VelmorInitParameters parameters) override {
        if (parameters.Callback) parameters.Callback();
    }
};

// The remote-configuration manager sees the online services' check through the gate: passed,
// failed (or no gate), or still running (then the outcome is heard once, on the main thread).
void WireRemoteConfigToGate();
void RegisterOnlineGateModules();
