#pragma once

// Module registration of the game: every folder's Register<Folder>Modules() is called here,
// before the first scene loads. The loader itself sits on the first scene's host object.
//
//   RegisterGameModules();             // once, at start
//   AddModuleLoader();                 // in the first scene: the "VelmorHost" object

namespace engine {
class GameObject;
}

void RegisterGameModules();
// Creates the loader's host object ("VelmorHost") with the loader in the current scene.
engine::GameObject* AddModuleLoader();
