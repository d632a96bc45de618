#pragma once

// The challenges manager as the profile, the rewards and the home screen's start-up reach it:
// the running challenge (none between challenges). Call once the screens' services are set up
// (RunGame does).
void WireChallenges();
