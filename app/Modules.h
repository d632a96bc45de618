#pragma once

// Module start-up of the game.
//   RegisterGameModules();   // once per run, before the first scene loads: every folder's
//                            // Register<Folder>Modules() (add yours in Modules.cpp)
//   AddModuleLoader();       // in the first scene: the "VelmorHost" object with the loader
// In a headless run every Trace text is echoed to the log (GAME_TRACE=1 does the same in a window).

namespace engine {
class GameObject;
}

void RegisterGameModules();
// Creates the loader's host object ("VelmorHost") with the loader in the current scene.
engine::GameObject* AddModuleLoader();
