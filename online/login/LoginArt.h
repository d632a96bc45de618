#pragma once
// Building blocks of the login pop-up and the restore panel: placed rects, pictures, labels
// and buttons in the project's art, on the 1080×1920 reference canvas.

#include <string>

#include "engine/Object.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/RectTransform.h"
#include "ui/widgets/Builders.h"

class TButton;
class Template_Animation_UIPanel;

namespace login_art {

inline constexpr engine::Color kWhite{1, 1, 1, 1};
inline constexpr engine::Color kGold{1, 214 / 255.f, 64 / 255.f, 1};
inline constexpr engine::Color kInk{0.1f, 0.12f, 0.25f, 1};
inline constexpr engine::Color kShade{0, 0, 0, 0.65f};
inline constexpr const char* kAnonPhoto = "Avatar_Anon";

using widgets::Stretch;
// A child centred `pos` from its parent's centre.
engine::GameObject* Node(const std::string& name, engine::GameObject* parent, engine::Vector2 pos,
                         engine::Vector2 size);
engine::Image* Img(engine::GameObject* go, const std::string& sprite, engine::Color color = kWhite,
                   bool sliced = false);
// A plain label (a long text shrinks to fit).
engine::Label* Lbl(engine::GameObject* go, const std::string& text, int size, engine::Color color = kWhite);
// A label showing the translation of `key`, kept in the selected language.
engine::Label* Key(engine::GameObject* go, const std::string& key, int size, engine::Color color = kWhite,
                   bool wrap = false);
// A 9-sliced button with the press animation and a translated caption; with `icon`, the icon
// sits at the left and the caption beside it.
TButton* MakeButton(engine::GameObject* parent, const std::string& name, const std::string& sprite,
                    const std::string& captionKey, engine::Vector2 pos, engine::Vector2 size, int fontSize,
                    const std::string& icon = "");
// An animated panel on `go` (controller "Panel": bool "active").
Template_Animation_UIPanel* MakePanel(engine::GameObject* go);

}  // namespace login_art
