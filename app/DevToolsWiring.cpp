#include "app/DevToolsWiring.h"

#include "devtools/menu/DevMenu.h"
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
    for (const char* scene : {"DemoWidgets", "DemoTextsSounds", "DemoScreen", "RewardSlates", "SettingsManagerTest"})
        DevMenu::AddScene(scene);
    DevMenu::Install();
    MenuServices::Get().OpenDeveloperMenu = [] {
        if (DevMenu* menu = DevMenu::Current()) menu->Open();
    };
}
