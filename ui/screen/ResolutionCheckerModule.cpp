#include "gameflow/flow/GameFlow.h"
#include "ui/screen/ResolutionChecker.h"

void ResolutionCheckerInitializer::Initialize(VelmorInitParameters p) {
    // Without a game flow (which the dependency rules out) there is no default orientation:
    // the module stays unreported, like the modules that need that flow.
    if (GameFlow_Template::isInstaceNull()) return;
    ResolutionChecker::InitializeResChecker(GameFlow_Template::GB_Default_Orientation());
    if (p.Callback) p.Callback();
}

void RegisterResolutionCheckerModules() {
    ResolutionCheckerInitializer::AttachToInitialization();
}
