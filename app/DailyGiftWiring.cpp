/*
 * Connects the daily gift to the reward chest, the loading screen and the home screen through
 * callbacks. The services are reset first, so the three hooks are filled on a clean set, before
 * the module and pop-up that go with them are registered.
 */
#include "app/DailyGiftWiring.h"

#include "gameflow/rewards/RewardPanel.h"
#include "gameflow/screens/StartScreens.h"
#include "menus/VelmorCommands.h"
#include "progression/dailygift/DailyGiftManager.h"
#include "progression/dailygiftscreens/DailyGiftScreens.h"

void WireDailyGift() {
    DailyGiftServices::Reset();
    DailyGiftServices& s = DailyGiftServices::Get();
    // The gift's chest: no fader, opened at once, launched now, credited now, no interstitial
    // check after it, the back key left alone.
    s.ShowChest = [](std::vector<RewardData>& rewards, const std::string& title, const std::string& image) {
        RewardChestServices::Get().SetChest_Normal(rewards, title, image, false, true, true, true, false, false);
    };
    s.AddLoadingStarter = [](std::function<void()> starter) {
        LoadingScreenManager::WaitForOthers_AddStarter(std::move(starter));
    };
    s.FinishLoadingWait = [] {
        if (LoadingScreenManager::WaitForOthers_Finisher) LoadingScreenManager::WaitForOthers_Finisher();
    };
    RegisterDailyGiftModules();
    RegisterDailyGiftPopUp();
    // Wraps the decorator already installed. WireScreensToOwners assigns this hook outright, so
    // running before it would lose the button.
    MenuServices::Get().DecorateHome = [earlier = MenuServices::Get().DecorateHome](engine::GameObject* home) {
        daily_gift_button::Attach(home);
        if (earlier) earlier(home);
    };
}
