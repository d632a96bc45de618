#pragma once

// The "Basic Tools" module (loads the "VersionCode" settings for the version label) and the
// inert "Velmor Test" module.
//
//   RegisterFrameworkModules();   // from app/, before the loader's first frame

#include <memory>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "framework/VelmorInitializer.h"

// The version settings asset.
struct VersionCodeSettings {
    static constexpr const char* ResourcesLocation = "VersionCode";
    static constexpr const char* folder = "Assets/VelmorPlugins/BasicTools/Resources";
    static constexpr const char* fileName = "VersionCode.asset";
    static std::string AssetLocation() { return std::string(folder) + "/" + fileName; }

    std::string Version;
};

void to_json(nlohmann::ordered_json& j, const VersionCodeSettings& s);
// Throws when the data is not version settings.
void from_json(const nlohmann::ordered_json& j, VersionCodeSettings& s);

// The settings in use by the version label; written once by "Basic Tools".
struct VersionCode {
    static inline std::shared_ptr<VersionCodeSettings> settings;
};

class BasicToolsInitializer : public VelmorInitializerT<BasicToolsInitializer> {
  public:
    static constexpr const char* Name = "Basic Tools";
    static constexpr bool isRequiredVelmor = false;
    static constexpr const char* ScriptingSymbol = "VELMOR";
    static std::vector<std::string> Dependencies() { return {}; }

    void Initialize(VelmorInitParameters parameters) override;
};

// A test module that registers nothing: when listed, it reports ready at once.
class VelmorTest : public VelmorInitializerT<VelmorTest> {
  public:
    static constexpr const char* Name = "Velmor Test";
    static constexpr bool isRequiredVelmor = true;
    static constexpr const char* ScriptingSymbol = "VM_TEST";
    static std::vector<std::string> Dependencies() { return {"Localization", "PopUps"}; }

    static void AttachToInitialization() {}
    void Initialize(VelmorInitParameters parameters) override {
        if (parameters.Callback) parameters.Callback();
    }
};

// A component that removes every settings-loader component (itself included) each frame.
class ScriptableObject_Loader : public engine::ComponentT<ScriptableObject_Loader> {
  public:
    void Update() override;
    template <typename T, typename F>
    static void Load(const std::string&, F&&) {}
};

// Registers the framework's own modules.
void RegisterFrameworkModules();
