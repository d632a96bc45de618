#include "player/profile/GameFlowHooks.h"
#include "ui/screen/ResolutionChecker.h"

void ResolutionCheckerInitializer::Initialize(VelmorInitParameters p) {
    // Without a game flow (which the dependency rules out) there is no default orientation:
    // the module stays unreported, like the modules that need that flow.
    const GameFlowHooks& flow = GameFlowHooks::Get();
    if (!flow.FlowExists()) return;
    ResolutionChecker::InitializeResChecker(flow.StartOrientation());
    if (p.Callback) p.Callback();
}

void RegisterResolutionCheckerModules() {
    ResolutionCheckerInitializer::AttachToInitialization();
}
