#pragma once

// The first scene, "Splash": a coloured background with the game's title.
//   RegisterSplashScene();
//   engine::SceneManager::LoadScene("Splash");

#include <string>

#include "engine/Object.h"

// Draws a full-screen colour with a title and a subtitle (through the window's renderer).
class SplashView : public engine::ComponentT<SplashView> {
  public:
    std::string title = "Match Duel";
    std::string subtitle = "a match-3 duel";
    unsigned char background[3] = {38, 70, 140};
    unsigned char titleColor[3] = {255, 214, 64};

    void OnEnable() override;
    void OnDisable() override;
    void DumpState(nlohmann::json& out) const override;

  private:
    void Draw() const;
    int hook_ = 0;
};

void RegisterSplashScene();
