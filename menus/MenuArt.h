#pragma once
// Building blocks of the home screen's objects: rects, pictures, labels, buttons and
// canvases in the project's art, all on a 1080×1920 reference canvas.

#include <string>

#include "engine/Object.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/RectTransform.h"
#include "ui/widgets/Builders.h"
#include "ui/widgets/TButton.h"

class Template_Animation_UIPanel;

namespace menu_art {

inline constexpr engine::Color kWhite{1, 1, 1, 1};
inline constexpr engine::Color kGold{1, 214 / 255.f, 64 / 255.f, 1};
inline constexpr engine::Color kNight{24 / 255.f, 40 / 255.f, 86 / 255.f, 1};
inline constexpr engine::Color kShade{0, 0, 0, 0.6f};
inline constexpr engine::Color kInk{0.28f, 0.2f, 0.12f, 1};

using widgets::Node;
using widgets::Stretch;
engine::Image* Img(engine::GameObject* go, const std::string& sprite, engine::Color color = kWhite,
                   bool sliced = false);
engine::Label* Lbl(engine::GameObject* go, const std::string& text, int size, engine::Color color = kWhite,
                   bool wrap = false);
// A root canvas (screen space, scaled from 1080×1920).
engine::GameObject* MakeCanvas(const std::string& name, int sortOrder);
// Adds the canvas and scaler to an existing root (pop-up templates).
void MakeCanvasOn(engine::GameObject* root, int sortOrder);
// A 9-sliced button with the press animation and a translated caption (key or text).
TButton* MakeButton(engine::GameObject* parent, const std::string& name, const std::string& sprite,
                    const std::string& caption, engine::Vector2 anchor, engine::Vector2 pos,
                    engine::Vector2 size, int fontSize = 50);
// A square icon button (no caption).
TButton* MakeIconButton(engine::GameObject* parent, const std::string& name, const std::string& sprite,
                        engine::Vector2 anchor, engine::Vector2 pos, engine::Vector2 size);
// An animated panel on `go` (controller "Panel": bool "active").
Template_Animation_UIPanel* MakePanel(engine::GameObject* go);

}  // namespace menu_art
