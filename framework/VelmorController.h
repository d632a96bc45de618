#pragma once

// The module loader. A component in the first scene; its object hosts every module's
// managers and survives scene changes. In its first frame it starts every active module that
// needs initialization, each once all its dependencies have reported ready ("Requireds": every
// required, active module), and removes itself once every started module has reported.
//
//   VelmorController::RegisterInitializer(std::make_unique<MyInitializer>());  // or
//   MyInitializer::AttachToInitialization();                                  // before the start
//   engine::GameObject::Create("VelmorHost")->AddComponent<VelmorController>();
//
// The entries come from the settings resource "VelmorControllerSettings" (Links); a registered
// module missing there is appended with its initializer's default entry. Ready reports may
// come from any thread; they are handled on the main thread.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Routine.h"
#include "framework/VelmorInitializer.h"
#include "framework/VelmorLinker.h"

struct VelmorControllerSettings {
    static constexpr const char* folder = "Assets/VelmorPlugins/Packeter/Resources";
    static constexpr const char* fileName = "VelmorControllerSettings.asset";
    static std::string AssetLocation() { return std::string(folder) + "/" + fileName; }

    // Absent when the settings hold no list. A deque: entries keep their address when
    // registration appends.
    std::optional<std::deque<VelmorLinker>> Links;
};

void to_json(nlohmann::ordered_json& j, const VelmorControllerSettings& s);
void from_json(const nlohmann::ordered_json& j, VelmorControllerSettings& s);

class VelmorController : public engine::ComponentT<VelmorController> {
  public:
    using InitCallback = std::function<void(const std::string& name, bool required)>;

    static constexpr const char* prefsPathFromResources = "VelmorControllerSettings";
    // The settings, loaded from the resource on first use and kept (null when unreadable).
    static std::shared_ptr<VelmorControllerSettings> mySettings();
    static void SetSettings(std::shared_ptr<VelmorControllerSettings> settings);

    static std::vector<std::string> VelmorsLeft;
    static std::vector<std::string> VelmorsReady;
    static std::vector<std::string> RequiredVelmors;
    static std::vector<std::string> LoadingVelmors;
    static bool VelmorFinished;

    // Registration.
    static void AttachInitialization(const std::string& VelmorName, VelmorInitializer* initializer);
    // Keeps the initializer for the whole run and registers it under its default entry's name.
    static VelmorInitializer* RegisterInitializer(std::unique_ptr<VelmorInitializer> initializer);
    static bool VelmorExist(const std::string& Name);

    // Forgets settings, lists and registered initializers (a fresh run in tests).
    static void ResetStaticState();

    std::deque<VelmorLinker>* TotalList = nullptr;

    void Awake() override;
    void Start() override;
    void DumpState(nlohmann::json& out) const override;

    void NewLoadVelmors();
    engine::Routine LoadSingleVelmor(VelmorLinker* link, InitCallback initCallback);
    bool CheckIfDependenciesReady(const VelmorLinker& link) const;
    void ScriptableObjectLoader(const std::string& location, SettingsCallback callback);

  private:
    void OnVelmorReady(const std::string& name, bool required);
    void CheckSettingsForMistakes() const;
    bool started_ = false;
    bool finished_ = false;
};
