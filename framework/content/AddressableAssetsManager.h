#pragma once

// Module "AddressableAssets": initialises the content service, downloads what the device lacks
// and brings the catalogues up to date, then declares the content ready.
//
//   if (AddressableAssetsManager::IsInitialized()) Load();
//   else AddressableAssetsManager::OnInitialized += [] { Load(); };   // runs once, when ready
//
// Offline with something to fetch, the no-connection advice is shown with Initialize as its
// action. A start asked for while one runs is ignored.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Task.h"
#include "engine/WebRequest.h"
#include "framework/Singleton.h"
#include "platform/content/ContentService.h"

// A missing-object error of the start sequence.
class NullReferenceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Consumers waiting for the content; each runs once, at the first successful start after it
// was added.
class ContentReadyEvent {
  public:
    void operator+=(std::function<void()> fn) { pending_.push_back(std::move(fn)); }
    std::size_t Count() const { return pending_.size(); }
    void Invoke() {
        std::vector<std::function<void()>> run;
        run.swap(pending_);
        for (auto& fn : run) fn();
    }
    void Clear() { pending_.clear(); }

  private:
    std::vector<std::function<void()>> pending_;
};

class AddressableAssetsManager
    : public engine::ComponentT<AddressableAssetsManager, Singleton<AddressableAssetsManager>> {
  public:
    static bool IsInitialized() { return initialized; }
    static inline ContentReadyEvent OnInitialized;

    // The start sequence; a second call while one runs does nothing.
    engine::Task<void> Initialize();
    engine::Task<bool> CheckDownloadSize(std::vector<std::string> keys);
    engine::Task<bool> CheckCatalogUpdates();
    bool Starting() const { return starting_; }
    int Starts() const { return starts_; }

    void DumpState(nlohmann::json& out) const override;
    static void ResetStaticState();

  private:
    engine::Task<void> Run();
    void ShowAdvice();
    static inline bool initialized = false;
    bool starting_ = false;
    int starts_ = 0;
};

// Awaiter adapters over the content service's handles and web requests.
namespace AsyncOperationHandleExtensions {
template <class T>
struct AsyncOperationHandleAwaiter {
    content::Handle<T> handle;
    bool IsCompleted() const { return handle.IsDone(); }
    decltype(auto) GetResult() const { return handle.Result(); }
    void OnCompleted(std::function<void()> continuation) const {
        handle.Completed([c = std::move(continuation)](const content::Handle<T>&) { c(); });
    }
    bool await_ready() const { return handle.await_ready(); }
    void await_suspend(std::coroutine_handle<> h) const { handle.await_suspend(h); }
    decltype(auto) await_resume() const { return handle.await_resume(); }
};
template <class T>
AsyncOperationHandleAwaiter<T> GetAwaiter(content::Handle<T> handle) {
    return {std::move(handle)};
}
}  // namespace AsyncOperationHandleExtensions

void RegisterAddressableAssetsModules();
