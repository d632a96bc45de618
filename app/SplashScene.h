#pragma once

// The first scene, "Splash": a coloured background with the game's title, drawn as UI canvases.
//   RegisterSplashScene();
//   engine::SceneManager::LoadScene("Splash");

#include <string>

#include "engine/Object.h"

// Marks the splash screen and names its title.
class SplashView : public engine::ComponentT<SplashView> {
  public:
    std::string title = "Match Duel";
    void DumpState(nlohmann::json& out) const override { out["title"] = title; }
};

void RegisterSplashScene();
