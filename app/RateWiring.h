#pragma once

// The rate prompt as the game reaches it: registers the "Rate" module, binds its state to the
// profile and the current level session, and lets the home screen's start-up queue await it.
void WireRate();
