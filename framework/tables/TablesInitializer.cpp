/*
 * Hooks the loading of the tables asset into the start-up sequence. The loader hands over the
 * parsed asset, which is converted and passed to BBDDManager, and then the start-up callback runs.
 */
#include "framework/tables/TablesInitializer.h"

#include "framework/Trace.h"
#include "framework/VelmorInitializer.h"
#include "framework/tables/DBReader.h"

namespace {

class ScriptableBBDD_Initializer : public VelmorInitializerT<ScriptableBBDD_Initializer> {
  public:
    static constexpr const char* Name = "ScriptableBBDD";
    static constexpr bool isRequiredVelmor = true;
    static constexpr const char* ScriptingSymbol = "VM_SBD";
    static std::vector<std::string> Dependencies() { return {}; }

    void Initialize(VelmorInitParameters p) override {
        // The callback is copied into the lambda because p ends with this method.
        p.ScriptableObjectLoaderHelper(
            BBDDManager::prefsPathFromResources, [cb = p.Callback](SettingsAsset asset) {
                if (auto bbdd = asset ? ScriptableBBDD::FromJson(*asset) : nullptr) {
                    BBDDManager::Initialize(bbdd);
                } else {
                    // The readers answer as for an absent asset; start-up goes on.
                    Trace::LogError("BBDD: the tables asset \"BBDD/BBDD\" could not be loaded");
                }
                // Runs after success and failure alike, and only once the tables are published.
                if (cb) cb();
            });
    }
};

}  // namespace

void RegisterTablesModules() {
    // The class has internal linkage, so other files attach it through this function.
    ScriptableBBDD_Initializer::AttachToInitialization();
}
