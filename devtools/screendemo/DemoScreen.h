#pragma once

// The developer scene "DemoScreen" (game --scene DemoScreen): a safe-area canvas with its zone
// bars, a scaled grid, a scroll list that centres the tapped item, the version label, a
// gesture readout and a coin counter that a button fills with a burst. F9 turns the screen,
// M switches multi-touch, Escape quits.
void RegisterScreenDemoScene();
