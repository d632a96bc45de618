#pragma once

// The roulette in the game: its module "Roulette Tools" and the pop-up "RoulettePopUp", which
// the home screen's roulette buttons and the store's spins button open. Call once with the other
// wiring, before the module loader starts (RunGame does).
void WireRoulette();
