#include "app/ChallengeScreensWiring.h"

#include "gameflow/rewards/RewardPanel.h"
#include "menus/VelmorCommands.h"
#include "progression/challengescreens/ChallengesPopUp.h"
#include "progression/challengescreens/ChallengesUIController.h"

void WireChallengeScreens() {
    RegisterChallengesPopUp();
    // A claim's routing runs when its chest closes (once: the chest clears the slot after use).
    ChallengeScreensServices::Get().SetChestDoOnClose = [](std::function<void()> action) {
        RewardChestServices::Get().DoOnClose = std::move(action);
    };
    MenuServices::Get().DecorateHome = [earlier = MenuServices::Get().DecorateHome](engine::GameObject* home) {
        challenge_button::Attach(home);
        if (earlier) earlier(home);
    };
}
