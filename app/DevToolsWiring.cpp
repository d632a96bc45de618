/*
 * One table of developer scenes drives both the name lookup and the menu. WireDevTools starts the
 * menu's entries afresh, then in a development build registers each scene with its entry and hooks
 * up the ways to open the menu.
 */
#include "app/DevToolsWiring.h"

#include <algorithm>

#include "devtools/menu/DevMenu.h"
#include "devtools/movelogs/ExportPannel.h"
#include "devtools/screendemo/DemoScreen.h"
#include "framework/GEvents.h"
#include "gameflow/flow/GameFlow.h"
#include "gameflow/rewards/RewardPanel.h"
#include "menus/MenuController.h"
#include "menus/VelmorCommands.h"
#include "monetization/ads/AdBannersScene.h"
#include "progression/chest/ChestPopUp.h"
#include "ui/demo/DemoWidgets.h"
#include "ui/sound/DemoTextsSounds.h"

namespace {

struct DeveloperScene {
    const char* name;
    void (*registerScene)();
};

// In the developer menu's order.
constexpr DeveloperScene kDeveloperScenes[] = {
    {"MoveLogs", RegisterMoveLogsScene},
    {"DemoWidgets", RegisterDemoWidgetsScene},
    {"DemoTextsSounds", RegisterDemoTextsSoundsScene},
    {"DemoScreen", RegisterScreenDemoScene},
    {"RewardSlates", RegisterRewardSlatesScene},
    {"SettingsManagerTest", RegisterSettingsManagerTestScene},
    {"RewardChest", RegisterRewardChestScene},
    {"AdBanners", RegisterAdBannersScene},
};

}  // namespace

const std::vector<std::string>& DeveloperScenes() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const DeveloperScene& s : kDeveloperScenes) out.emplace_back(s.name);
        return out;
    }();
    return names;
}

// Checks the table, not what is registered, so in a release build RunGame can tell "MoveLogs", a
// refused developer scene, from a mistyped name.
bool IsDeveloperScene(const std::string& scene) {
    const auto& names = DeveloperScenes();
    return std::find(names.begin(), names.end(), scene) != names.end();
}

void WireDevTools() {
    // Both resets come before the build check, so a release run following a development run in the
    // same process keeps no entries or open hook.
    DevMenu::ResetEntries();
    MenuServices::Get().OpenDeveloperMenu = nullptr;
    if (!GameFlow_Template::DevelopmentBuild()) return;
    DevMenu::AddEntry("Home", [] {
        if (GameFlow_Template* flow = GameFlow_Template::Existing())
            flow->ChangeScene("Menu", LoadingMode::ASync, nullptr);
    });
    for (const DeveloperScene& scene : kDeveloperScenes) {
        scene.registerScene();
        DevMenu::AddScene(scene.name);
    }
    // Made once the splash is over, so the start-up's own kept objects come first.
    static GEventListenerToken afterSplash = GEvent_GF_AfterSplash::RegisterListener([](GEvent_GF_AfterSplash&) {
        // The static token registers this listener once per process, hence the second check of the
        // build kind.
        if (GameFlow_Template::DevelopmentBuild()) DevMenu::Install();
    });
    (void)afterSplash;
    // Opens whatever Install returns, so it does not rely on the splash listener having run.
    MenuServices::Get().OpenDeveloperMenu = [] { DevMenu::Install()->Open(); };
}
