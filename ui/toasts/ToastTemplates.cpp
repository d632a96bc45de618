/*
 * Builds the toast templates in code and registers them by name, so that ToastSettings can find
 * them through LoadTemplate. Each is a canvas with an animator and a ToastObject, above a strip
 * that fits its text. The two differ only in how high the strip sits.
 */
#include "engine/Resources.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/Layout.h"
#include "engine/gfx/RectTransform.h"
#include "ui/toasts/Toast.h"
#include "ui/widgets/Builders.h"

namespace {

// A strip centred near the bottom of the screen, `height` canvas units above it.
void BuildToast(engine::GameObject* root, float height) {
    widgets::AddScreenCanvas(root, 600);
    root->AddComponent<engine::CanvasGroup>();
    auto* anim = root->AddComponent<engine::Animator>();
    anim->runtimeAnimatorController = engine::AnimatorController::Load("Toast");
    // Matches the unscaled timer in ToastObject. On scaled time a stopped game clock would hold up
    // the hide clip, and the toast would not close.
    anim->updateMode = engine::Animator::UpdateMode::UnscaledTime;
    auto* toast = root->AddComponent<ToastObject>();

    engine::GameObject* strip = engine::GameObject::Create("MainPanel", root);
    auto* rt = engine::RectTransform::Of(strip);
    rt->anchorMin = rt->anchorMax = {0.5f, 0};
    // Anchored at its lower edge, so a text of several lines grows upwards.
    rt->pivot = {0.5f, 0};
    rt->anchoredPosition = {0, height};
    auto* bg = strip->AddComponent<engine::Image>();
    bg->SetSprite("PanelDark");
    bg->type = engine::ImageType::Sliced;
    bg->color = {1, 1, 1, 0.94f};
    bg->raycastTarget = false;
    auto* layout = strip->AddComponent<engine::HorizontalLayoutGroup>();
    layout->padding = {50, 50, 34, 34};
    layout->childAlignment = engine::TextAnchor::MiddleCenter;
    layout->childControlWidth = layout->childControlHeight = true;
    layout->childForceExpandWidth = layout->childForceExpandHeight = false;
    auto* fitter = strip->AddComponent<engine::ContentSizeFitter>();
    fitter->horizontalFit = fitter->verticalFit = engine::ContentSizeFitter::PreferredSize;

    engine::GameObject* textGo = engine::GameObject::Create("Text", strip);
    auto* label = textGo->AddComponent<engine::Label>();
    label->settings.fontSize = 44;
    label->settings.alignment = engine::TextAnchor::MiddleCenter;
    // The label does not wrap by itself; ToastObject puts in the line breaks.
    label->settings.horizontalOverflow = engine::HorizontalWrapMode::Overflow;
    label->raycastTarget = false;

    toast->MainPanel = strip;
    toast->MainText = label;
    toast->HorizontalLayout = layout;
    toast->animator = anim;
    // InUse reads this state, so clones must start hidden to count as free.
    strip->SetActive(false);
}

}  // namespace

void RegisterToastTemplates() {
    engine::Resources::RegisterTemplate("ToastDefaultPrefab",
                                        [](engine::GameObject* root) { BuildToast(root, 260); });
    engine::Resources::RegisterTemplate("ToastAdsPrefab",
                                        [](engine::GameObject* root) { BuildToast(root, 470); });
}
