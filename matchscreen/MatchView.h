#pragma once

// The match screen's view tree: a canvas with the arena background, the two
// player panels (avatar, photo, name, points, turn-time bar, booster bar and
// marks), the round bar, the 7 × 7 board (952 × 952 units, 136-unit cells)
// with its grid, tile template, removal templates, effect layers, blocker and
// darkening, the helper buttons, the turn banner, the notices and the praise.
//
//   InGameUIController* ui = BuildMatchView();    // a new canvas root in the scene being built
//
// Layout units are those of a 1080 × 1920 portrait screen; the canvas scales
// so that this column always fits (landscape shows it centred).

class InGameUIController;
namespace engine {
class GameObject;
}

InGameUIController* BuildMatchView();
