#include "framework/remote/RemoteConfigInitializer.h"

#include <memory>

#include "engine/MainThread.h"
#include "framework/Trace.h"
#include "framework/VelmorInitializer.h"
#include "framework/remote/RemoteConfigManager.h"
#include "player/settings/GameBehaviour.h"
#include "online/gate/Firebase_Template.h"

namespace {

// The manager sees the online services' check through the gate: passed, failed,
// or still running (then the outcome is heard once, on the main thread).
void WireGate() {
    RemoteConfigManager_Template::DependencyChecked = [] {
        return Firebase_Template::DependenciesValid;
    };
    RemoteConfigManager_Template::WaitDependencyCheck = [](std::function<void(bool)> outcome) {
        Firebase_Template* gate = Firebase_Template::StoredInstance();
        if (!gate || gate->CheckFailed()) {
            outcome(false);
            return;
        }
        auto token = std::make_shared<GEventListenerToken>();
        auto heard = std::make_shared<bool>(false);
        *token = Firebase_Template::OnDependenciesChecked.Add(
            [outcome, token, heard](DependencyStatus status) {
                engine::MainThreadQueue::Get().Post([outcome, token, heard, status] {
                    if (*heard) return;
                    *heard = true;
                    Firebase_Template::OnDependenciesChecked.Remove(*token);
                    outcome(status == DependencyStatus::Available);
                });
            });
    };
}

class RemoteConfigInitializer : public VelmorInitializerT<RemoteConfigInitializer> {
  public:
    static constexpr const char* Name = "Remote Config";
    static constexpr bool isRequiredVelmor = false;
    static constexpr const char* ScriptingSymbol = "VM_RC";
    static std::vector<std::string> Dependencies() { return {"Firebase"}; }

    void Initialize(VelmorInitParameters p) override {
        WireGate();
        struct Pending {
            engine::Weak<RemoteConfigManager> manager;
            std::function<void()> callback;
            std::optional<int> version;
            bool forceNewProfile = false;
            std::shared_ptr<RemoteConfigSettings> settings;
            bool started = false;
        };
        auto pending = std::make_shared<Pending>();
        pending->manager = p.gameObject->AddComponent<RemoteConfigManager>();
        pending->callback = p.Callback;
        const auto tryStart = [pending] {
            if (pending->started || !pending->version || !pending->settings) return;
            pending->started = true;
            if (auto* manager = pending->manager.Get())
                manager->Initialize(pending->settings, *pending->version, pending->forceNewProfile,
                                    pending->callback);
        };
        p.ScriptableObjectLoaderHelper(
            GameBehaviour::RESOURCE_NAME, [pending, tryStart](SettingsAsset asset) {
                if (!asset || !asset->is_object()) {
                    Trace::LogError(
                        "RC: GameBehaviour settings missing; the remote settings wait for them");
                    return;
                }
                const auto gb = asset->get<GameBehaviour>();
                pending->version = gb.VersionCode;
                pending->forceNewProfile = gb.ForceNewProfile;
                tryStart();
            });
        p.ScriptableObjectLoaderHelper(
            RemoteConfigSettings::RESOURCE_NAME, [pending, tryStart](SettingsAsset asset) {
                if (!asset || !asset->is_object()) {
                    Trace::LogError(
                        "RC: RemoteConfigSettings missing; the remote settings wait for them");
                    return;
                }
                pending->settings =
                    std::make_shared<RemoteConfigSettings>(asset->get<RemoteConfigSettings>());
                tryStart();
            });
    }
};

}  // namespace

void RegisterRemoteConfigModules() {
    RemoteConfigInitializer::AttachToInitialization();
}
