/*
 * Loads the version settings from a JSON asset into VersionCode::settings and tells the
 * initializer when it is done. Completion is reported on the failure paths too: no loader, no
 * asset or unusable data leaves the settings as they were and start-up goes on.
 */
#include "framework/BasicTools.h"

#include "framework/Trace.h"

void to_json(nlohmann::ordered_json& j, const VersionCodeSettings& s) {
    j = nlohmann::ordered_json{{"Version", s.Version}};
}

void from_json(const nlohmann::ordered_json& j, VersionCodeSettings& s) {
    if (!j.is_object()) throw std::invalid_argument("version settings must be a JSON object");
    // Resets first, so a missing or null Version gives an empty string and not a leftover value. A
    // Version of another type throws.
    s = VersionCodeSettings();
    if (auto it = j.find("Version"); it != j.end() && !it->is_null())
        s.Version = it->get<std::string>();
}

void BasicToolsInitializer::Initialize(VelmorInitParameters parameters) {
    // Copied because the loader's callback may need it after the parameters are gone.
    auto report = parameters.Callback;
    if (!parameters.ScriptableObjectLoaderHelper) {
        if (report) report();
        return;
    }
    parameters.ScriptableObjectLoaderHelper(
        VersionCodeSettings::ResourcesLocation, [report](SettingsAsset asset) {
            if (asset) {
                try {
                    // The conversion finishes before the assignment, so a throw keeps the previous
                    // settings.
                    VersionCode::settings =
                        std::make_shared<VersionCodeSettings>(asset->get<VersionCodeSettings>());
                } catch (const std::exception& e) {
                    Trace::LogError(
                        std::string("Basic Tools: \"VersionCode\" is not version settings: ") +
                        e.what());
                }
            }
            if (report) report();
        });
}

void ScriptableObject_Loader::Update() {
    for (ScriptableObject_Loader* loader : engine::FindObjectsOfType<ScriptableObject_Loader>(true))
        engine::Destroy(loader);
}

void RegisterFrameworkModules() {
    BasicToolsInitializer::AttachToInitialization();
    // Has an empty body, so this call registers nothing.
    VelmorTest::AttachToInitialization();
}
