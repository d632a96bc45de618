#pragma once

// The challenge screens in the game: the track pop-up "ChallengesPopUp" and the home screen's
// challenge button on the arena card. Call once the screens' services are set up (RunGame does),
// before the pop-up manager starts.
void WireChallengeScreens();
