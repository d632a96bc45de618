#include "engine/Resources.h"
#include "engine/gfx/Canvas.h"
#include "framework/Trace.h"
#include "framework/VelmorInitializer.h"
#include "ui/coins/CoinsPresentation.h"
#include "ui/coins/ParticleManager.h"
#include "ui/coins/ParticleTemplate.h"

namespace {

class ParticleSystemInitializer : public VelmorInitializerT<ParticleSystemInitializer> {
  public:
    static constexpr const char* Name = "Particles";
    static constexpr bool isRequiredVelmor = true;
    static constexpr const char* ScriptingSymbol = "VM_PAR";
    static std::vector<std::string> Dependencies() { return {}; }

    void Initialize(VelmorInitParameters p) override {
        p.ScriptableObjectLoaderHelper(
            ParticleManager::prefsPathFromResources, [cb = p.Callback](SettingsAsset asset) {
                StartParticles(asset);
                // Required: the game never waits for coins that cannot fly.
                if (cb) cb();
            });
    }

    static void StartParticles(const SettingsAsset& asset) {
        CoinsPresentation::Install();
        if (!asset) {
            Trace::LogError(
                "ParticleManager: the settings \"ParticleManagerSettings\" are missing; no coin "
                "bursts");
            return;
        }
        std::shared_ptr<ParticleManagerSettings> settings = ParticleManagerSettings::FromAsset(asset);
        if (!settings) return;
        engine::GameObject* prefab = engine::Resources::LoadTemplate(settings->ParticlesSystemPrefab);
        if (!prefab) {
            Trace::LogError("ParticleManager: no template \"" + settings->ParticlesSystemPrefab +
                            "\"; no coin bursts");
            return;
        }
        engine::GameObject* system = engine::Instantiate(prefab, nullptr);
        engine::DontDestroyOnLoad(system);
        engine::RectTransform::Of(system)->localScale = {1, 1, 1};
        ParticleManager* manager = system->GetComponent<ParticleManager>();
        if (!manager) {
            Trace::LogError("ParticleManager: the template \"" + settings->ParticlesSystemPrefab +
                            "\" holds no ParticleManager");
            engine::Destroy(system);
            return;
        }
        manager->Initialize(std::move(settings));
    }
};

}  // namespace

void RegisterParticleModules() {
    RegisterParticleTemplate();
    ParticleSystemInitializer::AttachToInitialization();
}
