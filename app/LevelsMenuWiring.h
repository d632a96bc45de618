#pragma once

// The levels map: its module, its scene "LevelsMenu" and the home screen's map button.
void WireLevelsMenu();
