/*
 * Puts the hack panel and turn test into development builds.
 */
#include "app/HacksWiring.h"

#include "devtools/hacks/HacksPannel.h"
#include "devtools/menu/DevMenu.h"
#include "devtools/turntest/TestGameController.h"
#include "gameflow/flow/GameFlow.h"
#include "matchscreen/InGameUIController.h"
#include "matchscreen/MatchScene.h"

void WireHacks() {
    // Cleared before the build check, so no decorator survives from an earlier run.
    MatchSceneDecorate() = nullptr;
    if (!GameFlow_Template::DevelopmentBuild()) return;
    MatchSceneDecorate() = [](InGameUIController& screen) { AddHacksPannel(screen); };
    RegisterTurnTestScene();
    DevMenu::AddScene(TURN_TEST_SCENE);
}
