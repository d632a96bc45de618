#pragma once

// The scene "LevelsMenu": the map's pages in world space (one above the other, the first page
// highest), drawn through the main camera; the tiles and quest gates on them; the screen
// overlay with the back, quest and page buttons; the level pop-up; the manager.
//
// World layout: a page is PAGE_WORLD_HEIGHT (10) world units tall and as wide as the screen's
// shape asks at that height (PAGE_WORLD_WIDTH, 17.777779, in 16:9 landscape); page k's centre
// is at (0, -k × PAGE_WORLD_HEIGHT). Page canvases are PAGE_CANVAS_HEIGHT (2160) canvas pixels
// tall at a local scale of 10 / 2160 world units per canvas pixel, the shape the camera's page
// turn measures its shift by. Pages after the first start switched off; the camera switches
// every page on at the manager's start event 1.
//
// Each page has the children "Image" (background, its own canvas), "Line" (a CatmullRomSpline
// whose `points` sample the path through the page's tiles, in the line rect's local space with
// the origin at its centre, authored at LINE_AUTHORING_RESOLUTION and meant to be scaled to the
// rect's current size), "Tiles" (the tile buttons and quest gates) and "MoneyPosition".

#include <vector>

#include "engine/Object.h"
#include "engine/gfx/Canvas.h"

class TButton;
class TileCanvas;

namespace levelsmap {

inline constexpr float PAGE_WORLD_WIDTH = 17.777779f;
inline constexpr float PAGE_WORLD_HEIGHT = 10.0f;
inline constexpr float PAGE_CANVAS_HEIGHT = 2160.0f;
inline constexpr float PAGE_CANVAS_SCALE = PAGE_WORLD_HEIGHT / PAGE_CANVAS_HEIGHT;
inline constexpr int PAGE_COUNT = 3;
inline constexpr engine::Vector2 LINE_AUTHORING_RESOLUTION{1080, 1920};

// What the scene hands to the camera set-up.
struct MapSceneParts {
    engine::GameObject* cameraObject = nullptr;  // "Main Camera", the map's camera
    engine::Camera* camera = nullptr;
    std::vector<TileCanvas*> pages;              // in map order (first page first)
    engine::GameObject* overlay = nullptr;       // the screen overlay (buttons)
    TButton* previousPage = nullptr;
    TButton* nextPage = nullptr;
    bool fixedPages = false;                     // the map's setting: one page at a time
};

// Adds the map's camera behaviour to parts.cameraObject.
void AttachMapCamera(MapSceneParts& parts);

}  // namespace levelsmap

// Registers "LevelsMenu" with the scene manager.
void RegisterLevelsMenuScene();
