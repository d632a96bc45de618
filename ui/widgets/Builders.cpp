/*
 * Turns short calls into configured UI objects: the node functions create and place a GameObject,
 * while the Add functions put components on an object they are given and return one of them for
 * further wiring. Larger pieces are made from smaller ones, so a sprite button is an image plus
 * the animated button, and both kinds of label go through one dressing step. Nothing is remembered
 * between calls; all results live on the objects themselves.
 */
#include "ui/widgets/Builders.h"

#include "engine/gfx/Layout.h"

#include "engine/gfx/Animator.h"
#include "engine/gfx/Texture.h"
#include "ui/localization/LocalizedComponents.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/TButton.h"

namespace widgets {

using engine::GameObject;
using engine::Vector2;

GameObject* Node(const std::string& name, GameObject* parent, Vector2 anchor, Vector2 pos, Vector2 size) {
    // With both anchors at one point the parent adds nothing to the size, so `size` is the node's
    // real size.
    return Node(name, parent, anchor, anchor, pos, size);
}

GameObject* Node(const std::string& name, GameObject* parent, Vector2 anchorMin, Vector2 anchorMax,
                 Vector2 pos, Vector2 size) {
    auto* go = GameObject::Create(name, parent);
    auto* rt = engine::RectTransform::Of(go);
    rt->anchorMin = anchorMin;
    rt->anchorMax = anchorMax;
    rt->anchoredPosition = pos;
    // This is added to the span between the anchors: under a parent 1000 wide, anchors 0 to 1 with
    // size.x -40 give a width of 960.
    rt->sizeDelta = size;
    return go;
}

GameObject* Stretch(const std::string& name, GameObject* parent) {
    auto* go = GameObject::Create(name, parent);
    engine::RectTransform::Of(go)->FillParent();
    return go;
}

engine::Image* AddImage(GameObject* go, const std::string& sprite, const ImageLook& look) {
    auto* img = go->AddComponent<engine::Image>();
    // Equals the real size only for a node anchored at a point. One stretched with no extra size
    // has 0 here, so rectSized then falls back to SetSprite.
    const Vector2 size = engine::RectTransform::Of(go)->sizeDelta;
    if (sprite.empty()) {
    } else if (look.rectSized && !look.sliced && size.x >= 1 && size.y >= 1) {
        // Adding 0.5 before the cast rounds to the nearest pixel: 99.6 becomes 100, where the cast
        // alone would give 99.
        img->sprite = engine::SpriteLibrary::Get().Load(sprite, static_cast<int>(size.x + 0.5f),
                                                        static_cast<int>(size.y + 0.5f));
    } else {
        img->SetSprite(sprite);
    }
    if (look.sliced) img->type = engine::ImageType::Sliced;
    img->preserveAspect = look.preserveAspect;
    img->color = look.color;
    img->raycastTarget = look.raycastTarget;
    return img;
}

void TextLook::ApplyTo(engine::TextSettings& s) const {
    s.fontSize = size;
    s.fontStyle = style;
    s.alignment = align;
    s.horizontalOverflow = overflow;
    // `size` becomes the upper bound: size 80 with minSize 40 fits between 40 and 80. At 0 the
    // best-fit fields are left as they were.
    if (minSize > 0) {
        s.resizeTextForBestFit = true;
        s.resizeTextMinSize = minSize;
        s.resizeTextMaxSize = size;
    }
    s.outlineWidth = outline;
    s.outlineColor = outlineColor;
}

namespace {
void Dress(engine::Label* l, const TextLook& look, engine::Color color) {
    look.ApplyTo(l->settings);
    l->color = color;
    // Lets a press through to the graphic behind, such as the button a caption sits on.
    l->raycastTarget = false;
}
}  // namespace

engine::Label* AddLabel(GameObject* go, const std::string& text, const TextLook& look, engine::Color color) {
    auto* l = go->AddComponent<engine::Label>();
    Dress(l, look, color);
    l->SetText(text);
    return l;
}

LocalizationText* AddLocalizedLabel(GameObject* go, const std::string& key, const std::string& shown,
                                    const TextLook& look, engine::Color color) {
    auto* l = go->AddComponent<LocalizationText>();
    l->Key = key;
    Dress(l, look, color);
    l->SetText(shown);
    return l;
}

TButton* AddAnimatedButton(GameObject* go) {
    auto* anim = go->AddComponent<engine::Animator>();
    anim->runtimeAnimatorController = engine::AnimatorController::Load("Button");
    // Unscaled time keeps the button moving while the game's time scale is 0.
    anim->updateMode = engine::Animator::UpdateMode::UnscaledTime;
    auto* b = go->AddComponent<TButton>();
    b->myAnimator = anim;
    return b;
}

TButton* AddSpriteButton(GameObject* go, const std::string& sprite) {
    AddImage(go, sprite, {.sliced = true, .raycastTarget = true});
    return AddAnimatedButton(go);
}

Template_Animation_UIPanel* AddAnimatedPanel(GameObject* go) {
    // A group already on the object is kept with its settings.
    if (!go->GetComponent<engine::CanvasGroup>()) go->AddComponent<engine::CanvasGroup>();
    auto* anim = go->AddComponent<engine::Animator>();
    anim->runtimeAnimatorController = engine::AnimatorController::Load("Panel");
    anim->updateMode = engine::Animator::UpdateMode::UnscaledTime;
    // `_anim` is not set here; the panel's myAnimator() finds the animator on this same object.
    return go->AddComponent<Template_Animation_UIPanel>();
}

engine::ScrollRect* AddDraggedColumn(GameObject* view, GameObject* content, const ColumnLook& look) {
    auto* contentRt = engine::RectTransform::Of(content);
    // With the pivot on the top edge, growth moves only the bottom edge and the first row stays
    // put.
    contentRt->pivot = {0.5f, 1};
    auto* column = content->AddComponent<engine::VerticalLayoutGroup>();
    column->spacing = look.spacing;
    column->padding.top = look.padTop;
    column->padding.bottom = look.padBottom;
    column->childAlignment = engine::TextAnchor::UpperCenter;
    column->childForceExpandWidth = false;
    column->childForceExpandHeight = false;
    // The height follows the layout group's preferred height: three children of 100 with spacing
    // 10 and padding 20 at both ends give 360.
    content->AddComponent<engine::ContentSizeFitter>()->verticalFit = engine::ContentSizeFitter::PreferredSize;
    auto* scroll = view->AddComponent<engine::ScrollRect>();
    scroll->content = contentRt;
    scroll->viewport = engine::RectTransform::Of(view);
    scroll->horizontal = false;
    scroll->vertical = true;
    scroll->movementType = engine::ScrollRect::MovementType::Clamped;
    return scroll;
}

engine::Canvas* AddScreenCanvas(GameObject* root, int sortingOrder) {
    auto* canvas = root->AddComponent<engine::Canvas>();
    canvas->sortingOrder = sortingOrder;
    auto* scaler = root->AddComponent<engine::CanvasScaler>();
    scaler->uiScaleMode = engine::CanvasScaler::ScaleWithScreenSize;
    scaler->referenceResolution = {1080, 1920};
    // Expand takes the smaller of the two ratios, so the canvas is never smaller than the
    // reference: a 1440×1920 screen gives min(1.33, 1) = 1 and a canvas 1440 wide.
    scaler->screenMatchMode = engine::CanvasScaler::Expand;
    return canvas;
}

}  // namespace widgets
