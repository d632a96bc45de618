#include "app/DevToolsWiring.h"

#include "devtools/menu/DevMenu.h"
#include "devtools/movelogs/ExportPannel.h"
#include "framework/GEvents.h"
#include "gameflow/flow/GameFlow.h"
#include "menus/VelmorCommands.h"

void WireDevTools() {
    DevMenu::ResetEntries();
    MenuServices::Get().OpenDeveloperMenu = nullptr;
    if (!GameFlow_Template::DevelopmentBuild()) return;
    DevMenu::AddEntry("Home", [] {
        if (GameFlow_Template* flow = GameFlow_Template::Existing())
            flow->ChangeScene("Menu", LoadingMode::ASync, nullptr);
    });
    RegisterMoveLogsScene();
    DevMenu::AddScene("MoveLogs");
    for (const char* scene : {"DemoWidgets", "DemoTextsSounds", "DemoScreen", "RewardSlates", "SettingsManagerTest"})
        DevMenu::AddScene(scene);
    // Made once the splash is over, so the start-up's own kept objects come first.
    static GEventListenerToken afterSplash = GEvent_GF_AfterSplash::RegisterListener([](GEvent_GF_AfterSplash&) {
        if (GameFlow_Template::DevelopmentBuild()) DevMenu::Install();
    });
    (void)afterSplash;
    MenuServices::Get().OpenDeveloperMenu = [] { DevMenu::Install()->Open(); };
}
