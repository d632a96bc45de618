#pragma once

// The game's own offers as the screens reach them: the home screen's start-up checks and its
// offer badge, and the booster selection's offer when every booster is used up. Call once the
// screens' services are reset (RunGame does).
void WireOwnOffers();
