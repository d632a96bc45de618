#include "app/Modules.h"

#include "engine/Object.h"
#include "framework/BasicTools.h"
#include "framework/VelmorController.h"
#include "framework/remote/RemoteConfigInitializer.h"
#include "framework/tables/TablesInitializer.h"
#include "framework/time/TimeSystem.h"
#include "online/database/FirebaseDBManager.h"
#include "online/gate/Firebase_Template.h"

void RegisterGameModules() {
    RegisterFrameworkModules();
    RegisterOnlineGateModules();
    RegisterTimeModules();
    RegisterRemoteConfigModules();
    RegisterTablesModules();
    RegisterOnlineDatabaseModules();
}

engine::GameObject* AddModuleLoader() {
    engine::GameObject* host = engine::GameObject::Create("VelmorHost");
    host->AddComponent<VelmorController>();
    return host;
}
