#pragma once

// Registers module "Remote Config" (symbol "VM_RC", after "Firebase"): it loads the settings
// that hold the profile version and the force-new-profile switch ("GameBehaviour", see
// RemoteConfigProfileVersion) and "RemoteConfigSettings", then starts the RemoteConfigManager
// on the loader's host object. The online-services gate wires the manager's dependency check
// (RemoteConfigManager_Template::DependencyChecked / WaitDependencyCheck) when it registers.

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

// Where "Remote Config" reads the profile version and the force-new-profile switch it starts
// the manager with: a settings resource the loader loads, and its reader. The game-flow
// settings install it (RegisterGameBehaviourSettings, player/settings); unset, the module
// logs an error and waits, as for a missing resource.
struct RemoteConfigProfileVersion {
    struct Value {
        int VersionCode = 0;
        bool ForceNewProfile = false;
    };
    std::string Resource;
    std::function<Value(const nlohmann::ordered_json&)> Read;

    static RemoteConfigProfileVersion& Get();
    // Back to unset (tests).
    static void Reset();
};

void RegisterRemoteConfigModules();
