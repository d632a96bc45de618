#pragma once
// Building blocks of the offer pop-ups and the home screen's offer badge: placed rects,
// pictures, labels and buttons in the project's art, on the 1080×1920 reference canvas.

#include <string>

#include "engine/Object.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/RectTransform.h"
#include "ui/widgets/Builders.h"

class TButton;
class Template_Animation_UIPanel;

namespace offers_art {

inline constexpr engine::Color kWhite{1, 1, 1, 1};
inline constexpr engine::Color kGold{1, 214 / 255.f, 64 / 255.f, 1};
inline constexpr engine::Color kInk{0.1f, 0.12f, 0.25f, 1};
inline constexpr engine::Color kBrown{0.42f, 0.27f, 0.08f, 1};
inline constexpr engine::Color kGrey{0.45f, 0.45f, 0.5f, 1};
inline constexpr engine::Color kShade{0, 0, 0, 0.65f};

using widgets::Stretch;
// A child centred `pos` from its parent's centre.
engine::GameObject* Node(const std::string& name, engine::GameObject* parent, engine::Vector2 pos,
                         engine::Vector2 size);
engine::Image* Img(engine::GameObject* go, const std::string& sprite, engine::Color color = kWhite,
                   bool sliced = false);
// A picture kept in its proportions inside the rect.
engine::Image* Picture(engine::GameObject* go, const std::string& sprite);
// A plain label with an outline (a long text shrinks to fit).
engine::Label* Lbl(engine::GameObject* go, const std::string& text, int size, engine::Color color = kWhite,
                   bool wrap = false);
// A dark label without outline, for the cream cards.
engine::Label* Ink(engine::GameObject* go, const std::string& text, int size, engine::Color color = kInk,
                   bool wrap = false);
// A label showing the translation of `key`, kept in the selected language.
engine::Label* Key(engine::GameObject* go, const std::string& key, int size, engine::Color color = kWhite,
                   bool wrap = false);
// A 9-sliced button with the press animation; its caption label is returned in `caption`.
TButton* MakeButton(engine::GameObject* parent, const std::string& name, const std::string& sprite,
                    engine::Vector2 pos, engine::Vector2 size, int fontSize, engine::Label** caption);
// The round close button at a window's top right.
TButton* MakeCloseButton(engine::GameObject* window, engine::Vector2 pos);
// An animated panel on `go` (controller "Panel": bool "active").
Template_Animation_UIPanel* MakePanel(engine::GameObject* go);
// A struck price: the label, with the red line over it as the child "Strike".
engine::Label* StruckPrice(engine::GameObject* parent, engine::Vector2 pos, int size, engine::Color color);
// Fits the struck line of a StruckPrice label to its text.
void FitStrike(engine::Label* price);

}  // namespace offers_art
