#pragma once

// Module initializers. Each module declares one and registers it before the loader starts:
//
//   class TimeSystemInitializer : public VelmorInitializerT<TimeSystemInitializer> {
//   public:
//       static constexpr const char* Name = "TimeSystem";
//       static constexpr bool isRequiredVelmor = false;
//       static constexpr const char* ScriptingSymbol = "VM_TMS";
//       static std::vector<std::string> Dependencies() { return {}; }
//       // optional: static constexpr bool NeedsInitialization = false;
//       void Initialize(VelmorInitParameters p) override {
//           p.gameObject->AddComponent<TimeManager>();
//           p.ScriptableObjectLoaderHelper("TimeSettings", [cb = p.Callback](SettingsAsset s) {
//               ...;
//               cb();                           // ready; only the first call counts, any thread
//           });
//       }
//   };
//   void RegisterTimeModules() { TimeSystemInitializer::AttachToInitialization(); }
//
// app/ calls every Register<Folder>Modules() before the first scene is loaded.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "framework/SettingsResources.h"
#include "framework/VelmorLinker.h"

namespace engine {
class GameObject;
}

// A settings asset (framework/SettingsResources.h): the JSON data of a resource; null when
// the resource is missing.
using SettingsCallback = std::function<void(SettingsAsset)>;

struct VelmorInitParameters {
    engine::GameObject* gameObject = nullptr;
    std::function<void()> Callback;
    std::function<void(const std::string& resourceName, SettingsCallback)>
        ScriptableObjectLoaderHelper;

    VelmorInitParameters() = default;
    VelmorInitParameters(engine::GameObject* go, std::function<void()> callback,
                         std::function<void(const std::string&, SettingsCallback)> loader)
        : gameObject(go),
          Callback(std::move(callback)),
          ScriptableObjectLoaderHelper(std::move(loader)) {}
};

class VelmorInitializer {
  public:
    virtual ~VelmorInitializer() = default;
    // The module's default entry.
    virtual VelmorLinker Link() const = 0;
    virtual void Initialize(VelmorInitParameters parameters) = 0;

    // Registers an initializer under a module name (the loader keeps the pointer; the
    // initializer must outlive the run, see VelmorController::RegisterInitializer).
    static void AttachToVelmorInitialization(const std::string& name,
                                             VelmorInitializer* initializer);
};

namespace velmor_detail {
template <typename T>
constexpr bool NeedsInit() {
    if constexpr (requires { T::NeedsInitialization; })
        return T::NeedsInitialization;
    else
        return true;
}
// The loader takes ownership and registers under `name`.
void RegisterOwned(std::unique_ptr<VelmorInitializer> initializer, const std::string& name);
}  // namespace velmor_detail

template <typename Derived>
class VelmorInitializerT : public VelmorInitializer {
  public:
    VelmorLinker Link() const override {
        return VelmorLinker(Derived::Name, true, Derived::isRequiredVelmor,
                            std::string(Derived::ScriptingSymbol), Derived::Dependencies(),
                            velmor_detail::NeedsInit<Derived>());
    }
    // Creates one initializer and registers it under Derived::Name.
    static void AttachToInitialization() {
        velmor_detail::RegisterOwned(std::make_unique<Derived>(), Derived::Name);
    }
};
