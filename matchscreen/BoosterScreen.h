#pragma once

// The match screen's side of the boosters and helpers: the effect objects
// under "GameCanvas/Boosters", the cancel controls, the flying tennis ball and
// the buttons' bindings. Each booster's window effect takes its cells and its
// draws from BoosterCells exactly as the headless effect does and adds only
// the show; on any other board (a headless device) the model effect runs.

class InGameUIController;

// Builds the layer and the controls and installs the window effects.
void BuildBoosterControls(InGameUIController& ui);
void RegisterScreenBoosterEffects();
