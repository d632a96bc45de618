/*
 * Brings the coin bursts up at start-up. RegisterParticleModules registers the template and
 * attaches the module; Initialize then asks the loader for the settings and continues in its
 * callback. StartParticles turns the settings into a live manager object and returns null at the
 * first step that fails. The template must be registered before the settings arrive, because it is
 * looked up by name at that point.
 */
#include "engine/Resources.h"
#include "engine/gfx/Canvas.h"
#include "framework/Trace.h"
#include "ui/coins/CoinsPresentation.h"
#include "ui/coins/ParticleManager.h"
#include "ui/coins/ParticleTemplate.h"

void ParticleSystemInitializer::Initialize(VelmorInitParameters p) {
    p.ScriptableObjectLoaderHelper(ParticleManager::prefsPathFromResources,
                                   [cb = p.Callback](SettingsAsset asset) {
                                       // Installed ahead of StartParticles, so the presentation
                                       // exists even when no manager can be made.
                                       CoinsPresentation::Install();
                                       StartParticles(asset);
                                       // Required: the game never waits for coins that
                                       // cannot fly.
                                       if (cb) cb();
                                   });
}

ParticleManager* ParticleSystemInitializer::StartParticles(const SettingsAsset& asset) {
    if (!asset) {
        Trace::LogError(
            "ParticleManager: the settings \"ParticleManagerSettings\" are missing; no coin bursts");
        return nullptr;
    }
    std::shared_ptr<ParticleManagerSettings> settings = ParticleManagerSettings::FromAsset(asset);
    if (!settings) return nullptr;
    engine::GameObject* prefab = engine::Resources::LoadTemplate(settings->ParticlesSystemPrefab);
    if (!prefab) {
        Trace::LogError("ParticleManager: no template \"" + settings->ParticlesSystemPrefab +
                        "\"; no coin bursts");
        return nullptr;
    }
    engine::GameObject* system = engine::Instantiate(prefab, nullptr);
    system->SetActive(true);
    engine::DontDestroyOnLoad(system);
    engine::RectTransform::Of(system)->localScale = {1, 1, 1};
    ParticleManager* manager = system->GetComponent<ParticleManager>();
    if (!manager) {
        Trace::LogError("ParticleManager: the template \"" + settings->ParticlesSystemPrefab +
                        "\" holds no ParticleManager");
        // By now the instance is active and kept across scenes; without this it would stay behind
        // with no manager.
        engine::Destroy(system);
        return nullptr;
    }
    // Moved only here, since the log lines above still read the template name.
    manager->Initialize(std::move(settings));
    return manager;
}

void RegisterParticleModules() {
    RegisterParticleTemplate();
    ParticleSystemInitializer::AttachToInitialization();
}
