#pragma once

// The experience system in the game: its module "Experience System", the home screen's
// new-rank flag and the currency counters the merge refreshes. Call before the module loader
// starts (RunGame does, before the splash).
void WireExperience();
