#pragma once

// The ads test console and the testers of a development build: their scenes, their entries in
// the developer menu and the level list on the home screen. A release build gets none of it.
// Call after WireDevTools (which starts the menu's entries afresh).
void WireDevTesters();
