/*
 * Starts the remote settings manager once two settings assets have arrived: the one that holds the
 * profile version and the manager's own. Both loader callbacks write into one shared record and
 * then try to start, so either may come first. When one of them is missing, an error is logged and
 * the manager stays unstarted, so its ready callback is not passed on. The source of the profile
 * version is one process-wide record, which has to be filled before this module starts.
 */
#include "framework/remote/RemoteConfigInitializer.h"

#include <memory>
#include <optional>

#include "framework/Trace.h"
#include "framework/VelmorInitializer.h"
#include "framework/remote/RemoteConfigManager.h"

namespace {

class RemoteConfigInitializer : public VelmorInitializerT<RemoteConfigInitializer> {
  public:
    static constexpr const char* Name = "Remote Config";
    static constexpr bool isRequiredVelmor = false;
    static constexpr const char* ScriptingSymbol = "VM_RC";
    static std::vector<std::string> Dependencies() { return {"Firebase"}; }

    void Initialize(VelmorInitParameters p) override {
        // Shared by the callbacks, so it outlives Initialize. The manager is held weakly: if its
        // object is destroyed before the assets arrive, the start is skipped.
        struct Pending {
            engine::Weak<RemoteConfigManager> manager;
            std::function<void()> callback;
            // Optional, so that a version code of 0 differs from one that has not arrived.
            std::optional<int> version;
            bool forceNewProfile = false;
            std::shared_ptr<RemoteConfigSettings> settings;
            bool started = false;
        };
        auto pending = std::make_shared<Pending>();
        pending->manager = p.gameObject->AddComponent<RemoteConfigManager>();
        pending->callback = p.Callback;
        const auto tryStart = [pending] {
            // Passes only when both parts are there, and only once, should a loader callback come
            // again.
            if (pending->started || !pending->version || !pending->settings) return;
            pending->started = true;
            if (auto* manager = pending->manager.Get())
                manager->Initialize(pending->settings, *pending->version, pending->forceNewProfile,
                                    pending->callback);
        };
        const RemoteConfigProfileVersion& source = RemoteConfigProfileVersion::Get();
        // Without a source the settings below are still loaded, but the version stays unset and
        // tryStart holds back.
        if (source.Resource.empty() || !source.Read) {
            Trace::LogError(
                "RC: no settings hold the profile version; the remote settings wait for them");
        } else {
            // The lambda copies the name and the reader, because the static record may be reset
            // before the loader answers.
            p.ScriptableObjectLoaderHelper(
                source.Resource, [pending, tryStart, resource = source.Resource,
                                  read = source.Read](SettingsAsset asset) {
                    if (!asset || !asset->is_object()) {
                        Trace::LogError("RC: " + resource +
                                        " settings missing; the remote settings wait for them");
                        return;
                    }
                    const RemoteConfigProfileVersion::Value v = read(*asset);
                    pending->version = v.VersionCode;
                    pending->forceNewProfile = v.ForceNewProfile;
                    tryStart();
                });
        }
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

RemoteConfigProfileVersion& RemoteConfigProfileVersion::Get() {
    static RemoteConfigProfileVersion source;
    return source;
}

void RemoteConfigProfileVersion::Reset() {
    // Assigns over the one static record, so references obtained from Get() stay valid and see the
    // unset state.
    Get() = RemoteConfigProfileVersion{};
}

void RegisterRemoteConfigModules() {
    RemoteConfigInitializer::AttachToInitialization();
}
