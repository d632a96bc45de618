/*
 * Connects the currency code to program start-up. Registration first installs the hooks through
 * which profile and booster code reach remote settings and the clock, then attaches an
 * initializer. When that runs, it adds the manager to the host object, requests the settings asset
 * and reports completion from the load callback.
 */
#include "player/profile/CurrencyModule.h"

#include "engine/Object.h"
#include "framework/Trace.h"
#include "framework/VelmorInitializer.h"
#include "framework/remote/RemoteConfigManager.h"
#include "framework/time/TimeSystem.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/ProfileServices.h"
#include "player/boosters/BoosterBase.h"

namespace {

class CurrencyInitializer : public VelmorInitializerT<CurrencyInitializer> {
  public:
    static constexpr const char* Name = "CurrencySystem";
    static constexpr bool isRequiredVelmor = true;
    static constexpr const char* ScriptingSymbol = "VM_CUR";
    static std::vector<std::string> Dependencies() { return {"Remote Config"}; }

    void Initialize(VelmorInitParameters p) override {
        CurrencyManager* manager =
            p.gameObject ? p.gameObject->AddComponent<CurrencyManager>() : nullptr;
        // The callback holds its own copies of manager and p.Callback, so it doesn't depend on
        // this call's locals.
        p.ScriptableObjectLoaderHelper(
            CurrencyManager::prefsPathFromResources,
            [manager, cb = p.Callback](SettingsAsset asset) {
                std::optional<CurrencySettings> settings;
                if (asset) settings = CurrencySettings::FromJson(*asset);
                if (!settings) {
                    Trace::LogError(
                        "CurrencyManager: the settings \"CurrencySettings\" "
                        "could not be loaded; no initial balances");
                    // Empty settings stand in for unreadable ones: unstored balances are then
                    // unknown and each cost is 0.
                    settings.emplace();
                }
                if (manager)
                    manager->Initialize(std::make_shared<const CurrencySettings>(*settings));
                // Called after a failed load too, so start-up isn't left waiting.
                if (cb) cb();
            });
    }
};

}  // namespace

// Each hook asks its source when called, so nothing is fetched here.
void InstallProfileServiceDefaults() {
    ProfileServices& s = ProfileServices::Get();
    s.Experience = [] { return &RemoteConfigManager::ExperienceSettings(); };
    s.GamePlay = [] { return &RemoteConfigManager::GamePlaySettings(); };
    s.OnlineTime = [](std::function<void(const DateTime_Online&)> done) {
        TimeSystem::GetOnlineTime(
            [done = std::move(done)](DateTime_Online now, TimeType) { done(now); }, false);
    };
    Boosters::SetSettingsSource([] { return &RemoteConfigManager::BoosterSettings(); });
}

void RegisterCurrencyModules() {
    InstallProfileServiceDefaults();
    CurrencyInitializer::AttachToInitialization();
}
