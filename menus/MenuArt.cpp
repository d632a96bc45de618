/*
 * Builds the menu's canvases, pictures, labels, buttons and panels by passing the project's look
 * to the widgets builders. Both kinds of button take the same path: a node is placed under the
 * parent, its picture becomes the touch target, then the press animation is added. A captioned
 * button also gets a stretched child for its text. Nothing is remembered between calls, so callers
 * keep the returned pointers they need.
 */
#include "menus/MenuArt.h"

#include "ui/localization/Localization.h"
#include "ui/localization/LocalizedComponents.h"
#include "ui/widgets/Panels.h"

namespace menu_art {

using engine::GameObject;

engine::Image* Img(GameObject* go, const std::string& sprite, engine::Color color, bool sliced) {
    return widgets::AddImage(go, sprite, {.color = color, .sliced = sliced});
}

engine::Label* Lbl(GameObject* go, const std::string& text, int size, engine::Color color, bool wrap) {
    // The smallest size is half the requested one in whole numbers: 50 gives 25, 45 gives 22.
    const widgets::TextLook look{.size = size,
                                 .outline = 3,
                                 .overflow = wrap ? engine::HorizontalWrapMode::Wrap : engine::HorizontalWrapMode::Overflow,
                                 .minSize = size / 2,
                                 .outlineColor = {0, 0, 0, 0.45f}};
    // A key re-translates itself on every language change.
    if (text.size() > 2 && text.front() == '<' && text.back() == '>')
        return widgets::AddLocalizedLabel(go, text, Localization::TranslateNoError(text), look, color);
    // Plain text ends up here, and so does "<>": a key needs at least one character between the
    // brackets, so "<A>" is the shortest.
    return widgets::AddLabel(go, text, look, color);
}

void MakeCanvasOn(GameObject* root, int sortOrder) { widgets::AddScreenCanvas(root, sortOrder); }

GameObject* MakeCanvas(const std::string& name, int sortOrder) {
    auto* root = GameObject::Create(name);
    MakeCanvasOn(root, sortOrder);
    return root;
}

TButton* MakeIconButton(GameObject* parent, const std::string& name, const std::string& sprite,
                        engine::Vector2 anchor, engine::Vector2 pos, engine::Vector2 size) {
    GameObject* go = Node(name, parent, anchor, pos, size);
    Img(go, sprite, kWhite, false)->raycastTarget = true;
    return widgets::AddAnimatedButton(go);
}

TButton* MakeButton(GameObject* parent, const std::string& name, const std::string& sprite,
                    const std::string& caption, engine::Vector2 anchor, engine::Vector2 pos, engine::Vector2 size,
                    int fontSize) {
    GameObject* go = Node(name, parent, anchor, pos, size);
    Img(go, sprite, kWhite, true)->raycastTarget = true;
    TButton* b = widgets::AddAnimatedButton(go);
    GameObject* text = Stretch("Text", go);
    // The child is stretched over the button, so a negative sizeDelta is a margin: a 400×120
    // button leaves 370×104 for the caption.
    engine::RectTransform::Of(text)->sizeDelta = {-30, -16};
    Lbl(text, caption, fontSize);
    return b;
}

Template_Animation_UIPanel* MakePanel(GameObject* go) {
    return widgets::AddAnimatedPanel(go);
}

}  // namespace menu_art
