#pragma once

// Module "CurrencySystem" (symbol "VM_CUR", required, after "Remote Config"):
// adds the CurrencyManager to the loader's host object, loads the settings
// asset "CurrencySettings" and reports ready. Registering it also connects the
// profile, the currencies and the booster registry to the remote settings and
// the online clock (InstallProfileServiceDefaults).
void RegisterCurrencyModules();

// The default hooks of ProfileServices and Boosters: experience and game-play
// models and booster numbers from RemoteConfigManager, the online time from
// TimeSystem.
void InstallProfileServiceDefaults();
