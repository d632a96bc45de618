/*
 * Builds the small UI pieces the offer screens are put together from, as thin layers over the
 * shared widget builders. Node places a centred rect, and the picture, label and button helpers
 * add their graphics to such a node. The label helpers take their sizing and wrapping from Look,
 * so shrinking behaves alike in each of them. StruckPrice and FitStrike work as a pair: the first
 * builds the line, the second resizes it once the price text is known.
 */
#include "monetization/offers/OffersArt.h"

#include <algorithm>

#include "engine/gfx/Canvas.h"
#include "ui/localization/Localization.h"
#include "ui/localization/LocalizedComponents.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/TButton.h"

namespace offers_art {

using engine::GameObject;

GameObject* Node(const std::string& name, GameObject* parent, engine::Vector2 pos, engine::Vector2 size) {
    return widgets::Node(name, parent, {0.5f, 0.5f}, pos, size);
}

engine::Image* Img(GameObject* go, const std::string& sprite, engine::Color color, bool sliced) {
    return widgets::AddImage(go, sprite, {.color = color, .sliced = sliced});
}

engine::Image* Picture(GameObject* go, const std::string& sprite) {
    return widgets::AddImage(go, sprite, {.preserveAspect = true});
}

namespace {
// The smallest size a text may shrink to is half the asked size, but at least 10: size 34 gives
// 17, size 16 gives 10 rather than 8.
widgets::TextLook Look(int size, bool wrap, int outline) {
    return {.size = size,
            .outline = outline,
            .overflow = wrap ? engine::HorizontalWrapMode::Wrap : engine::HorizontalWrapMode::Overflow,
            .minSize = std::max(10, size / 2),
            .outlineColor = kInk};
}
}  // namespace

engine::Label* Lbl(GameObject* go, const std::string& text, int size, engine::Color color, bool wrap) {
    return widgets::AddLabel(go, text, Look(size, wrap, 3), color);
}

engine::Label* Ink(GameObject* go, const std::string& text, int size, engine::Color color, bool wrap) {
    return widgets::AddLabel(go, text, Look(size, wrap, 0), color);
}

engine::Label* Key(GameObject* go, const std::string& key, int size, engine::Color color, bool wrap) {
    auto* l = widgets::AddLocalizedLabel(go, key, Localization::TranslateNoError(key), Look(size, wrap, 3), color);
    // Translated at once: the pop-up is built while hidden, and hidden texts follow changes.
    l->Translate(Localization::SelectedLanguage());
    return l;
}

TButton* MakeButton(GameObject* parent, const std::string& name, const std::string& sprite, engine::Vector2 pos,
                    engine::Vector2 size, int fontSize, engine::Label** caption) {
    GameObject* go = Node(name, parent, pos, size);
    Img(go, sprite, kWhite, true)->raycastTarget = true;
    TButton* b = widgets::AddAnimatedButton(go);
    // The caption starts empty and is inset from the button's edges: a 620 by 180 button leaves it
    // 570 by 150. The caller sets the text through `caption`, which may be null.
    engine::Label* text = Lbl(Node("Text", go, {0, 4}, {size.x - 50, size.y - 30}), "", fontSize);
    if (caption) *caption = text;
    return b;
}

TButton* MakeCloseButton(GameObject* window, engine::Vector2 pos) {
    GameObject* go = Node("CloseButton", window, pos, {130, 130});
    Img(go, "Button_Red", kWhite, true)->raycastTarget = true;
    TButton* b = widgets::AddAnimatedButton(go);
    Img(Node("Icon", go, {0, 2}, {70, 70}), "Icon_Close");
    return b;
}

Template_Animation_UIPanel* MakePanel(GameObject* go) { return widgets::AddAnimatedPanel(go); }

engine::Label* StruckPrice(GameObject* parent, engine::Vector2 pos, int size, engine::Color color) {
    GameObject* go = Node("LastPrice", parent, pos, {420, static_cast<float>(size) + 24});
    engine::Label* label = Ink(go, "", size, color);
    Img(Node("Strike", go, {0, 0}, {200, static_cast<float>(size) * 0.6f}), "Offer_Strike");
    return label;
}

// Call this after the text is set, since the width is measured from it. A preferred width of 150
// gives a line of 174, while 390 would give 414 and is held at 400, inside the label's 420 wide
// rect. The line is found by the child name StruckPrice gives it.
void FitStrike(engine::Label* price) {
    if (!price) return;
    for (GameObject* child : price->gameObject()->Children())
        if (child->Name() == "Strike")
            if (auto* rt = engine::RectTransform::Of(child))
                rt->sizeDelta.x = std::min(400.f, price->preferredWidth() + 24);
}

}  // namespace offers_art
