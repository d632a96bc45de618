/*
 * Resets the chest pop-up's static state, registers it, and forwards the reward services' chest
 * set-up to it.
 */
#include "app/ChestWiring.h"

#include "gameflow/rewards/RewardPanel.h"
#include "progression/chest/ChestPopUp.h"

void WireRewardChest() {
    ChestPopUp::ResetStaticState();
    RegisterChestPopUp();
    RewardChestServices::Get().SetChest_Normal = [](std::vector<RewardData>& rewards, const std::string& titleKey,
                                                    const std::string& imageKey, bool fullScreen, bool instant,
                                                    bool launch, bool give, bool interstitialCheck, bool back) {
        // The rewards go on by reference, so the pop-up works on the caller's own list during this
        // call.
        ChestPopUp::SetChest_Normal(rewards, titleKey, imageKey, fullScreen, instant, launch, give,
                                    interstitialCheck, back);
    };
}
