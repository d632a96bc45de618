/*
 * Runs the start sequence of the downloadable content as a chain of coroutines. Initialize keeps
 * starts from overlapping, and Run waits for the content service, then for the missing files, then
 * for newer catalogues, and only after that sets the ready flag and runs the waiting consumers. A
 * check that answers false ends the sequence unready, after an advice whose callback starts it
 * again. Other failures inside the checks are logged and let the start go on with what the device
 * has.
 */
#include "framework/content/AddressableAssetsManager.h"

#include <nlohmann/json.hpp>

#include "engine/Application.h"
#include "engine/Resources.h"
#include "framework/GEvents.h"
#include "framework/Trace.h"
#include "framework/VelmorInitializer.h"

using AsyncOperationHandleExtensions::GetAwaiter;

// The flag and the event are static and outlive any component. Consumers still waiting are dropped
// without being run.
void AddressableAssetsManager::ResetStaticState() {
    initialized = false;
    OnInitialized.Clear();
}

engine::Task<void> AddressableAssetsManager::Initialize() {
    if (starting_) co_return;
    starting_ = true;
    ++starts_;
    // The component can be destroyed while Run is suspended, so the weak reference is consulted
    // before the member is written below.
    engine::Weak<AddressableAssetsManager> self(this);
    try {
        // Run handles std::exception itself. The catch-all takes whatever else is thrown, because
        // an escape here would leave starting_ set and later calls would return at once.
        co_await Run();
    } catch (...) {
    }
    if (self.Get()) starting_ = false;
}

engine::Task<void> AddressableAssetsManager::Run() {
    // A repeated start withdraws readiness until both checks have passed again.
    initialized = false;
    engine::Weak<AddressableAssetsManager> self(this);
    try {
        content::ContentService& svc = content::ContentService::Get();
        const content::Locator locator = co_await GetAwaiter(svc.InitializeAsync());
        // The next step is a member call, so a component that vanished during the wait ends the
        // sequence through the first handler below.
        if (!self.Get()) throw NullReferenceError("AddressableAssetsManager destroyed");
        const bool downloaded = co_await CheckDownloadSize(locator.keys);
        if (!downloaded) co_return;
        if (!self.Get()) throw NullReferenceError("AddressableAssetsManager destroyed");
        const bool updated = co_await CheckCatalogUpdates();
        if (!updated) co_return;
        // The flag is set before the consumers run, so one that asks IsInitialized gets true. Both
        // names are static, which is why self is not consulted after the last wait.
        initialized = true;
        if (OnInitialized.Count() > 0) OnInitialized.Invoke();
    } catch (const NullReferenceError& e) {
        // This handler has to stand before the one for std::exception, which would match
        // NullReferenceError too.
        Trace::LogError(std::string("Error al cargar el contenido descargable: ") + e.what());
    } catch (const std::exception& e) {
        Trace::LogError(std::string("Error al cargar el contenido descargable: ") + e.what() +
                        " - STACK TRACE: " + Trace::CaptureStackTrace());
    }
}

void AddressableAssetsManager::ShowAdvice() {
    GEvent_ShowNoConnectionAdvice advice;
    engine::Weak<AddressableAssetsManager> self(this);
    // The advice can outlast the component, so its callback holds a weak reference and does
    // nothing once the component is gone.
    advice.callback = [self] {
        if (AddressableAssetsManager* m = self.Get()) m->Initialize();
    };
    advice.FireEvent();
}

// Answers false only when something had to be fetched and the device is offline after the attempt.
// The keys are taken by value so that they live in the coroutine frame across the waits.
engine::Task<bool> AddressableAssetsManager::CheckDownloadSize(std::vector<std::string> keys) {
    content::ContentService& svc = content::ContentService::Get();
    std::int64_t size = 0;
    try {
        size = co_await GetAwaiter(svc.GetDownloadSizeAsync(keys));
    } catch (const std::exception& e) {
        Trace::LogWarning(std::string("Fallo al descargar tamaño: ") + e.what());
        // An unknown size does not block the start.
        co_return true;
    }
    if (size <= 0) co_return true;
    // The service replaces cached copies only after a whole, matching download, so asking it to
    // clear first cannot lose content the device holds.
    svc.ClearDependencyCacheAsync(keys);
    try {
        co_await GetAwaiter(svc.DownloadDependenciesAsync(keys));
    } catch (const std::exception& e) {
        Trace::LogWarning(std::string("Fallo al descargar dependencias: ") + e.what());
    }
    // Reachability decides the answer, not the outcome of the download: a download that failed
    // while online leaves only a warning.
    if (engine::Application::InternetReachability() == engine::NetworkReachability::NotReachable) {
        ShowAdvice();
        co_return false;
    }
    co_return true;
}

engine::Task<bool> AddressableAssetsManager::CheckCatalogUpdates() {
    content::ContentService& svc = content::ContentService::Get();
    // Declared outside the try block because the release at the end still needs the handle.
    content::Handle<std::vector<std::string>> check;
    std::vector<std::string> ids;
    try {
        check = svc.CheckForCatalogUpdates();
        ids = co_await GetAwaiter(check);
    } catch (const NullReferenceError& e) {
        Trace::LogError(std::string("Fallo al checkear la actualización de catalogos (NullException): ") + e.what());
        co_return true;
    } catch (const std::exception& e) {
        Trace::LogWarning(std::string("Fallo al checkear la actualización de catalogos: ") + e.what());
        // A failed check, for instance on a server without a catalogue, counts as having no
        // update.
        co_return true;
    }
    if (!ids.empty()) {
        // Unlike the file download, the update is not attempted at all when the device is offline.
        if (engine::Application::InternetReachability() == engine::NetworkReachability::NotReachable) {
            ShowAdvice();
            co_return false;
        }
        try {
            co_await GetAwaiter(svc.UpdateCatalogs(ids));
        } catch (const std::exception& e) {
            Trace::LogWarning(std::string("Fallo al actualizar los catalogos: ") + e.what());
        }
    }
    svc.Release(check);
    co_return true;
}

void AddressableAssetsManager::DumpState(nlohmann::json& out) const {
    const content::ContentService& svc = content::ContentService::Get();
    out["initialized"] = initialized;
    out["starting"] = starting_;
    out["starts"] = starts_;
    out["catalogueVersion"] = svc.Current().version;
    out["entries"] = svc.Current().entries.size();
    out["contentAddress"] = svc.Settings().baseUrl;
}

namespace {
class AddressableAssetsInitializer : public VelmorInitializerT<AddressableAssetsInitializer> {
  public:
    static constexpr const char* Name = "AddressableAssets";
    static constexpr bool isRequiredVelmor = false;
    static constexpr const char* ScriptingSymbol = "VM_ADR";
    static std::vector<std::string> Dependencies() { return {}; }
    // The service is configured before the component starts, because Run uses it straight away.
    // The start is not awaited, so p.Callback() reports the module as set up while the content may
    // still be loading. Code that needs the content waits on OnInitialized.
    void Initialize(VelmorInitParameters p) override {
        content::ContentSettings settings;
        std::string base;
        if (auto j = engine::Resources::LoadJson("AddressableAssets/ContentSettings");
            j && j->is_object() && j->contains("baseUrl") && (*j)["baseUrl"].is_string())
            base = (*j)["baseUrl"].get<std::string>();
        settings.baseUrl = content::ContentService::BaseUrlFromEnvironment(base);
        content::ContentService::Get().Configure(settings);
        AddressableAssetsManager* m = p.gameObject->AddComponent<AddressableAssetsManager>();
        m->Initialize();
        p.Callback();
    }
};
}  // namespace

void RegisterAddressableAssetsModules() { AddressableAssetsInitializer::AttachToInitialization(); }
