/*
 * Gives the shared widget builders one common look for the login screens. Node centres children on
 * their parent, Img adds pictures, and Lbl and Key add outlined labels that share the settings
 * from Look. MakeButton combines them into a button with a translated caption.
 */
#include "online/login/LoginArt.h"

#include <algorithm>

#include "engine/gfx/Animator.h"
#include "engine/gfx/Canvas.h"
#include "ui/localization/Localization.h"
#include "ui/localization/LocalizedComponents.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/TButton.h"

namespace login_art {

using engine::GameObject;

GameObject* Node(const std::string& name, GameObject* parent, engine::Vector2 pos, engine::Vector2 size) {
    return widgets::Node(name, parent, {0.5f, 0.5f}, pos, size);
}

engine::Image* Img(GameObject* go, const std::string& sprite, engine::Color color, bool sliced) {
    return widgets::AddImage(go, sprite, {.color = color, .sliced = sliced});
}

namespace {
// The smallest size is half the normal one but at least 10: 40 may shrink to 20, while 16 stops at
// 10 instead of 8.
widgets::TextLook Look(int size, bool wrap) {
    return {.size = size,
            .outline = 3,
            .overflow = wrap ? engine::HorizontalWrapMode::Wrap : engine::HorizontalWrapMode::Overflow,
            .minSize = std::max(10, size / 2),
            .outlineColor = kInk};
}
}  // namespace

engine::Label* Lbl(GameObject* go, const std::string& text, int size, engine::Color color) {
    return widgets::AddLabel(go, text, Look(size, false), color);
}

engine::Label* Key(GameObject* go, const std::string& key, int size, engine::Color color, bool wrap) {
    auto* l = widgets::AddLocalizedLabel(go, key, Localization::TranslateNoError(key), Look(size, wrap), color);
    // Translated at once: the pop-up is built while hidden, and hidden texts follow changes.
    l->Translate(Localization::SelectedLanguage());
    return l;
}

TButton* MakeButton(GameObject* parent, const std::string& name, const std::string& sprite,
                    const std::string& captionKey, engine::Vector2 pos, engine::Vector2 size, int fontSize,
                    const std::string& icon) {
    GameObject* go = Node(name, parent, pos, size);
    Img(go, sprite, kWhite, true)->raycastTarget = true;
    TButton* b = widgets::AddAnimatedButton(go);
    // For a 400×100 button with an icon, the side is 56 and the reserved space 86. The icon's
    // centre lies at x = -200 + 30 + 28 = -142, and the caption, 274 wide, is centred at 43, so it
    // starts at -94, clear of the icon's right edge at -114.
    const float iconSide = icon.empty() ? 0 : size.y * 0.56f;
    const float iconSpace = icon.empty() ? 0 : iconSide + 30;
    if (!icon.empty()) Img(Node("Icon", go, {-size.x / 2 + 30 + iconSide / 2, 4}, {iconSide, iconSide}), icon);
    GameObject* text = Node("Text", go, {iconSpace / 2, 2}, {size.x - 40 - iconSpace, size.y - 20});
    Key(text, captionKey, fontSize);
    return b;
}

Template_Animation_UIPanel* MakePanel(GameObject* go) {
    return widgets::AddAnimatedPanel(go);
}

}  // namespace login_art
