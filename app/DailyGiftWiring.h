#pragma once

// The daily gift in the game: the module "DailyGift", its gift shown by the reward chest, its
// check on the loading screen, the pop-up "DailyGiftPopUp" and the home screen's gift button.
// Call once the screens' services are set up (RunGame does), before the module loader starts.
void WireDailyGift();
