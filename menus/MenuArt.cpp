#include "menus/MenuArt.h"

#include "ui/localization/Localization.h"
#include "ui/localization/LocalizedComponents.h"
#include "ui/widgets/Panels.h"

namespace menu_art {

using engine::GameObject;

GameObject* Node(const std::string& name, GameObject* parent, engine::Vector2 anchor, engine::Vector2 pos,
                 engine::Vector2 size) {
    auto* go = GameObject::Create(name, parent);
    auto* rt = engine::RectTransform::Of(go);
    rt->anchorMin = rt->anchorMax = anchor;
    rt->anchoredPosition = pos;
    rt->sizeDelta = size;
    return go;
}

GameObject* Stretch(const std::string& name, GameObject* parent) {
    auto* go = GameObject::Create(name, parent);
    engine::RectTransform::Of(go)->FillParent();
    return go;
}

engine::Image* Img(GameObject* go, const std::string& sprite, engine::Color color, bool sliced) {
    auto* img = go->AddComponent<engine::Image>();
    if (!sprite.empty()) img->SetSprite(sprite);
    if (sliced) img->type = engine::ImageType::Sliced;
    img->color = color;
    img->raycastTarget = false;
    return img;
}

namespace {
void Style(engine::Label* l, int size, engine::Color color, bool wrap) {
    l->settings.fontSize = size;
    l->settings.fontStyle = engine::FontBold;
    l->settings.alignment = engine::TextAnchor::MiddleCenter;
    l->settings.horizontalOverflow = wrap ? engine::HorizontalWrapMode::Wrap : engine::HorizontalWrapMode::Overflow;
    l->settings.resizeTextForBestFit = true;
    l->settings.resizeTextMinSize = size / 2;
    l->settings.resizeTextMaxSize = size;
    l->settings.outlineWidth = 3;
    l->settings.outlineColor = {0, 0, 0, 0.45f};
    l->color = color;
    l->raycastTarget = false;
}
}  // namespace

engine::Label* Lbl(GameObject* go, const std::string& text, int size, engine::Color color, bool wrap) {
    // A key re-translates itself on every language change.
    if (text.size() > 2 && text.front() == '<' && text.back() == '>') {
        auto* l = go->AddComponent<LocalizationText>();
        l->Key = text;
        Style(l, size, color, wrap);
        l->SetText(Localization::TranslateNoError(text));
        return l;
    }
    auto* l = go->AddComponent<engine::Label>();
    Style(l, size, color, wrap);
    l->SetText(text);
    return l;
}

void MakeCanvasOn(GameObject* root, int sortOrder) {
    auto* canvas = root->AddComponent<engine::Canvas>();
    canvas->sortingOrder = sortOrder;
    auto* scaler = root->AddComponent<engine::CanvasScaler>();
    scaler->uiScaleMode = engine::CanvasScaler::ScaleWithScreenSize;
    scaler->referenceResolution = {1080, 1920};
    scaler->screenMatchMode = engine::CanvasScaler::Expand;
}

GameObject* MakeCanvas(const std::string& name, int sortOrder) {
    auto* root = GameObject::Create(name);
    MakeCanvasOn(root, sortOrder);
    return root;
}

TButton* MakeIconButton(GameObject* parent, const std::string& name, const std::string& sprite,
                        engine::Vector2 anchor, engine::Vector2 pos, engine::Vector2 size) {
    GameObject* go = Node(name, parent, anchor, pos, size);
    Img(go, sprite, kWhite, false)->raycastTarget = true;
    auto* anim = go->AddComponent<engine::Animator>();
    anim->runtimeAnimatorController = engine::AnimatorController::Load("Button");
    anim->updateMode = engine::Animator::UpdateMode::UnscaledTime;
    auto* b = go->AddComponent<TButton>();
    b->myAnimator = anim;
    return b;
}

TButton* MakeButton(GameObject* parent, const std::string& name, const std::string& sprite,
                    const std::string& caption, engine::Vector2 anchor, engine::Vector2 pos, engine::Vector2 size,
                    int fontSize) {
    GameObject* go = Node(name, parent, anchor, pos, size);
    Img(go, sprite, kWhite, true)->raycastTarget = true;
    auto* anim = go->AddComponent<engine::Animator>();
    anim->runtimeAnimatorController = engine::AnimatorController::Load("Button");
    anim->updateMode = engine::Animator::UpdateMode::UnscaledTime;
    auto* b = go->AddComponent<TButton>();
    b->myAnimator = anim;
    GameObject* text = Stretch("Text", go);
    engine::RectTransform::Of(text)->sizeDelta = {-30, -16};
    Lbl(text, caption, fontSize);
    return b;
}

Template_Animation_UIPanel* MakePanel(GameObject* go) {
    if (!go->GetComponent<engine::CanvasGroup>()) go->AddComponent<engine::CanvasGroup>();
    auto* anim = go->AddComponent<engine::Animator>();
    anim->runtimeAnimatorController = engine::AnimatorController::Load("Panel");
    anim->updateMode = engine::Animator::UpdateMode::UnscaledTime;
    return go->AddComponent<Template_Animation_UIPanel>();
}

}  // namespace menu_art
