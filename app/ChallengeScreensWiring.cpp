#include "app/ChallengeScreensWiring.h"

#include "menus/VelmorCommands.h"
#include "progression/challengescreens/ChallengesPopUp.h"
#include "progression/challengescreens/ChallengesUIController.h"

void WireChallengeScreens() {
    RegisterChallengesPopUp();
    MenuServices::Get().DecorateHome = [earlier = MenuServices::Get().DecorateHome](engine::GameObject* home) {
        challenge_button::Attach(home);
        if (earlier) earlier(home);
    };
}
