#pragma once
// Scene "DemoWidgets" (--scene DemoWidgets): the UI kit on one screen — buttons (one
// refused), an animated panel with the image effects, Yes/No and Ok pop-ups with the
// answer shown, a long toast, a screen fade and UI particles.

#include <string>

#include "engine/Object.h"
#include "engine/gfx/Graphic.h"

class Template_Animation_UIPanel;

class DemoWidgetsView : public engine::ComponentT<DemoWidgetsView> {
  public:
    engine::Weak<engine::Label> answer;
    engine::Weak<Template_Animation_UIPanel> panel;
    // Opens the panel and starts the background once the scene is live.
    void Start() override;
    std::string lastAnswer;
    void ShowAnswer(const std::string& translatedButton);
    void DumpState(nlohmann::json& out) const override { out["answer"] = lastAnswer; }
};

void RegisterDemoWidgetsScene();
