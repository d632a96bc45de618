#pragma once

// The challenges manager as the profile, the rewards and the home screen's start-up reach it
// (the running challenge, none between challenges), and the trophies: the pop-up
// "TrophiesPopUp" and the home screen's trophy counter. Call once the screens' services are set
// up (RunGame does), before the pop-up manager starts.
void WireChallenges();
