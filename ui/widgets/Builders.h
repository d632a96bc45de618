#pragma once
// Builders for screens made in code: placed nodes, images, labels, animated buttons, canvases.
//
//   GameObject* box = widgets::Node("Box", root, {0.5f, 0.5f}, {0, 40}, {900, 600});
//   widgets::AddImage(box, "PanelPurple", {.sliced = true});
//   widgets::AddLabel(widgets::Stretch("Score", box), "120", {.size = 60, .outline = 3}, kGold);
//   widgets::AddLocalizedLabel(title, "<PLAY>", Localization::TranslateNoError("<PLAY>"),
//                              {.size = 80, .outline = 3, .minSize = 40});
//
// Images and labels made here do not catch the pointer unless asked to.

#include <string>

#include "engine/Object.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/RectTransform.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/EventSystem.h"
#include "engine/gfx/Text.h"

class LocalizationText;
class TButton;
class Template_Animation_UIPanel;

namespace widgets {

// A child of `parent` anchored at one point of it (fractions of the parent), its centre `pos`
// from that point, `size` big.
engine::GameObject* Node(const std::string& name, engine::GameObject* parent, engine::Vector2 anchor,
                         engine::Vector2 pos, engine::Vector2 size);
// A child spanning `anchorMin`..`anchorMax` of its parent, grown by `size`, moved by `pos`.
engine::GameObject* Node(const std::string& name, engine::GameObject* parent, engine::Vector2 anchorMin,
                         engine::Vector2 anchorMax, engine::Vector2 pos, engine::Vector2 size);
// A child that fills its parent.
engine::GameObject* Stretch(const std::string& name, engine::GameObject* parent);

struct ImageLook {
    engine::Color color{1, 1, 1, 1};
    bool sliced = false;          // drawn in nine slices; else the whole sprite stretched
    bool preserveAspect = false;  // the sprite's proportions kept inside the rect
    bool raycastTarget = false;
    bool rectSized = false;       // rasterised at the node's size instead of the sprite's default
};

// An image of the named sprite on `go` (no sprite when the name is empty).
engine::Image* AddImage(engine::GameObject* go, const std::string& sprite, const ImageLook& look = {});

struct TextLook {
    int size = 32;
    int outline = 0;  // width of the outline in pixels at `size`; 0 for none
    engine::HorizontalWrapMode overflow = engine::HorizontalWrapMode::Wrap;
    engine::TextAnchor align = engine::TextAnchor::MiddleCenter;
    int minSize = 0;  // more than 0: a long text shrinks to fit, down to this size
    engine::Color outlineColor{0, 0, 0, 1};
    int style = engine::FontBold;

    // Sets these fields of `s`, leaving the font and the rest as they are.
    void ApplyTo(engine::TextSettings& s) const;
};

// A label showing `text` in `look`, tinted `color`.
engine::Label* AddLabel(engine::GameObject* go, const std::string& text, const TextLook& look,
                        engine::Color color = {1, 1, 1, 1});
// A label showing the translation of `key`: it shows `shown` until it translates itself (when
// enabled once the tables are loaded, and on every change of language).
LocalizationText* AddLocalizedLabel(engine::GameObject* go, const std::string& key, const std::string& shown,
                                    const TextLook& look, engine::Color color = {1, 1, 1, 1});

// The game's button on `go`, pulsing through the "Button" animator on unscaled time.
TButton* AddAnimatedButton(engine::GameObject* go);
// The game's button drawn as the sliced, tappable `sprite` on `go`.
TButton* AddSpriteButton(engine::GameObject* go, const std::string& sprite);

// The game's panel on `go` (fading through a canvas group), opened and closed by the "Panel"
// animator on unscaled time.
Template_Animation_UIPanel* AddAnimatedPanel(engine::GameObject* go);

// Makes `content` (a child of the masked `view`) a column that stacks its children from the top,
// grows to fit them and is dragged up and down inside `view`, held at its ends.
struct ColumnLook {
    float spacing = 0;
    float padTop = 0, padBottom = 0;
};
engine::ScrollRect* AddDraggedColumn(engine::GameObject* view, engine::GameObject* content, const ColumnLook& look);

// Makes `root` a screen canvas drawn at `sortingOrder`, scaled from 1080×1920 to cover the screen.
engine::Canvas* AddScreenCanvas(engine::GameObject* root, int sortingOrder);

}  // namespace widgets
