#pragma once

// Puts the tutorial into the game; called once by the game's start-up. Every tutorial
// match then gets the overlays (hand, highlight, coach), the driver and the script of
// its step, and the booster pop-up's lesson gets its coach bubble and hand.
void InstallTutorial();

class InGameUIController;
// What InstallTutorial has every tutorial match do first (also for tests that build a
// match screen themselves): the overlays, the driver and the screen's tutorial entries.
void InstallTutorialMatch(InGameUIController& ui);
