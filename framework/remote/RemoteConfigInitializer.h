#pragma once

// Registers module "Remote Config" (symbol "VM_RC", after "Firebase"): it loads
// "GameBehaviour" (version code, ForceNewProfile) and "RemoteConfigSettings",
// then starts the RemoteConfigManager on the loader's host object.
void RegisterRemoteConfigModules();
