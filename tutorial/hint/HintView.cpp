// The hands' objects: the nine-piece mask with its layout, the hand under its pivot, the
// overlay canvas of the match screen's hint and the booster pop-up's hand.

#include <algorithm>

#include "engine/Log.h"
#include "engine/gfx/Canvas.h"
#include "matchscreen/InGameUIController.h"
#include "matchscreen/MatchAnimatorEvents.h"
#include "tutorial/hint/Hint.h"
#include "ui/widgets/Builders.h"

using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;

namespace {

// Above the whole match screen (canvas 0), below pop-ups (500) and toasts (600).
constexpr int kOverlayOrder = 100;
constexpr const char* kController = "Hint";

// Pivot and anchors share one point of the parent, so sizeDelta is the piece's real size and the
// piece grows inward from that point. TL at {0, 1} sized 490 x 1078 fills the upper-left corner
// with no offset. The pieces take touches, which is how the mask blocks the screen around the
// opening.
RectTransform* Piece(const char* name, GameObject* parent, Vector2 anchor, const char* sprite,
                     bool sliced) {
    GameObject* go = GameObject::Create(name, parent);
    auto* rt = RectTransform::Of(go);
    rt->SetPivotAndAnchors(anchor);
    rt->anchoredPosition = {0, 0};
    rt->sizeDelta = {0, 0};
    widgets::AddImage(go, sprite, {.sliced = sliced, .raycastTarget = true, .rectSized = true});
    return rt;
}

engine::Label* TextLabel(GameObject* parent) {
    GameObject* go = widgets::Node("Text", parent, {0.5f, 0.5f}, {0, 0}, {900, 120});
    auto* label = widgets::AddLabel(go, "", {.size = 46, .outline = 3, .minSize = 28});
    label->raycastTarget = false;
    go->SetActive(false);
    return label;
}

engine::Animator* HandAnimator(GameObject* root, MatchAnimatorEvents** events) {
    auto* anim = root->AddComponent<engine::Animator>();
    anim->runtimeAnimatorController = engine::AnimatorController::Load(kController);
    *events = root->AddComponent<MatchAnimatorEvents>();
    (*events)->animatorA = anim;
    return anim;
}

}  // namespace

namespace hintview {

// Each outer piece is anchored to its own edge or corner, so Layout sets only sizes for the
// corners and one coordinate for the sides. BuildImages has to come after the last piece, because
// it collects their images.
HintMask BuildMask(GameObject* parent) {
    HintMask m;
    m.gameObject = widgets::Stretch("Mask", parent);
    m.gameObject->AddComponent<engine::CanvasGroup>();
    m.container = RectTransform::Of(m.gameObject);
    GameObject* c = m.gameObject;
    m.center = Piece("center", c, {0.5f, 0.5f}, "Hint_MaskHole", true);
    m.TL = Piece("TL", c, {0, 1}, "Hint_MaskPiece", false);
    m.TC = Piece("TC", c, {0.5f, 1}, "Hint_MaskPiece", false);
    m.TR = Piece("TR", c, {1, 1}, "Hint_MaskPiece", false);
    m.L = Piece("L", c, {0, 0.5f}, "Hint_MaskPiece", false);
    m.R = Piece("R", c, {1, 0.5f}, "Hint_MaskPiece", false);
    m.BL = Piece("BL", c, {0, 0}, "Hint_MaskPiece", false);
    m.BC = Piece("BC", c, {0.5f, 0}, "Hint_MaskPiece", false);
    m.BR = Piece("BR", c, {1, 0}, "Hint_MaskPiece", false);
    m.BuildImages();
    m.gameObject->SetActive(false);
    return m;
}

RectTransform* BuildHand(GameObject* parent, RectTransform** hand) {
    GameObject* pivot = widgets::Node("MaskPivot", parent, {0.5f, 0.5f}, {0, 0}, {10, 10});
    // The fingertip is the hand's pivot: the clips move it from cell to cell.
    GameObject* h = widgets::Node("Hand", pivot, {0.5f, 0.5f}, {0, 0}, {132, 160});
    auto* rt = RectTransform::Of(h);
    // On the 132 x 160 hand this point is about 50 from the left and 154 from the bottom, so
    // position() gives the fingertip, not the middle of the picture.
    rt->pivot = {0.38f, 0.96f};
    auto* img = widgets::AddImage(h, "Hint_Hand", {.rectSized = true});
    img->raycastTarget = false;
    h->AddComponent<engine::CanvasGroup>();
    pivot->SetActive(false);
    *hand = rt;
    return RectTransform::Of(pivot);
}

HintHand BuildParts(GameObject* root) {
    HintHand parts;
    // Creation order is drawing order: the mask first, then the hand, then the text over both.
    parts.mask = BuildMask(root);
    parts.maskPivot = BuildHand(root, &parts.hand);
    parts.textMesh = TextLabel(root);
    parts.animator = HandAnimator(root, &parts.events);
    return parts;
}

// The rectangle is relative to the pivot, so its middle is worked out before the transform. For
// the hand that is about {15.8, -73.6}, right of and below the fingertip.
Vector2 WorldCentre(const RectTransform& rt) {
    const engine::Rect r = rt.rect();
    const engine::Vector3 p = rt.TransformPoint({r.x + r.width / 2, r.y + r.height / 2, 0});
    return {p.x, p.y};
}

// Null parts are allowed: their position keys are left out, the flags become false and the strings
// empty. The mask's keys are written even while it is hidden, so they have to be read together
// with `maskShown`.
void DumpCommon(nlohmann::json& out, const HintMask& mask, const RectTransform* pivot,
                const RectTransform* hand, const engine::Label* text, const engine::Animator* animator) {
    const bool shown = pivot && pivot->gameObject()->ActiveInHierarchy();
    out["shown"] = shown;
    out["animation"] = animator ? animator->GetCurrentAnimatorStateInfo(0).name : "";
    const auto* group = hand ? hand->gameObject()->GetComponent<engine::CanvasGroup>() : nullptr;
    // `shown` only means active. A hand whose group has an alpha of 0.01 or less is shown but not
    // visible, and a hand without a group counts as opaque.
    out["visible"] = shown && (!group || group->alpha > 0.01f);
    if (hand) {
        const Vector2 c = WorldCentre(*hand);
        const engine::Vector3 tip = hand->position();
        out["handCenter"] = {c.x, c.y};
        out["handTip"] = {tip.x, tip.y};
    }
    if (pivot) {
        const engine::Vector3 p = pivot->position();
        out["pivot"] = {p.x, p.y};
    }
    const bool maskShown = mask.gameObject && mask.gameObject->ActiveInHierarchy();
    out["maskShown"] = maskShown;
    if (mask.center) {
        const engine::Rect o = mask.OpeningWorld();
        out["maskCenter"] = {o.x + o.width / 2, o.y + o.height / 2};
        out["maskSize"] = {o.width, o.height};
        out["maskRect"] = {o.x, o.y, o.width, o.height};
    }
    const bool textShown = text && text->gameObject()->ActiveInHierarchy();
    out["textShown"] = textShown;
    out["text"] = text ? text->text() : "";
}

}  // namespace hintview

// ---------------------------------------------------------------- mask

void HintMask::BuildImages() {
    // The centre goes first because the booster hint reaches it as images.front() to switch its
    // touch blocking. A missing piece leaves a null entry, so the order holds.
    images.clear();
    for (RectTransform* rt : {center, TL, TC, TR, L, R, BL, BC, BR})
        images.push_back(rt ? rt->gameObject()->GetComponent<engine::Image>() : nullptr);
}

// Fills the container around an opening of size S centred on the pivot. The bands are measured
// from where the centre was before this call, so after the pivot moves a second call is needed for
// them to meet the opening. In a 1080 x 1920 container, with S {300, 164} and the pivot at {100,
// -200}, the first call from the middle makes the left band 540 - 150 = 390 and the next one 640 -
// 150 = 490.
void HintMask::Layout(Vector2 S, const RectTransform& pivot) {
    // Only these two are checked; the eight outer pieces must exist whenever they do.
    if (!container || !center) return;
    const float W = container->GetWidth(), H = container->GetHeight();
    const Vector2 P = pivot.anchoredPosition;
    const float cx = W / 2 + center->anchoredPosition.x;
    const float cy = H / 2 + center->anchoredPosition.y;
    const float left = cx - S.x / 2, right = W - cx - S.x / 2;
    const float top = H - cy - S.y / 2, bottom = cy - S.y / 2;
    center->sizeDelta = S;
    center->anchoredPosition = P;
    L->anchoredPosition = {0, P.y};
    L->sizeDelta = {left, S.y};
    R->anchoredPosition = {0, P.y};
    R->sizeDelta = {right, S.y};
    TC->anchoredPosition = {P.x, 0};
    TC->sizeDelta = {S.x, top};
    BC->anchoredPosition = {P.x, 0};
    BC->sizeDelta = {S.x, bottom};
    TL->sizeDelta = {left, top};
    TR->sizeDelta = {right, top};
    BL->sizeDelta = {left, bottom};
    BR->sizeDelta = {right, bottom};
}

void HintMask::SetColor(const engine::Color& color) {
    for (engine::Image* img : images)
        if (img) img->color = color;
}

engine::Rect HintMask::OpeningWorld() const {
    if (!center) return {};
    engine::Vector3 corners[4];
    center->GetWorldCorners(corners);
    // Corners 0 and 2 are opposite, so they span the opening; min and max keep the size from going
    // negative.
    const float x0 = std::min(corners[0].x, corners[2].x), x1 = std::max(corners[0].x, corners[2].x);
    const float y0 = std::min(corners[0].y, corners[2].y), y1 = std::max(corners[0].y, corners[2].y);
    return {x0, y0, x1 - x0, y1 - y0};
}

// ---------------------------------------------------------------- the shared parts

bool HintHand::Shown() const {
    // The hierarchy check also covers the parents: a hand whose root was switched off is not
    // shown, even though its pivot is still active itself.
    return maskPivot && maskPivot->gameObject()->ActiveInHierarchy();
}

// Each part is checked first, so this also works on a hand that has no parts yet.
void HintHand::HideParts() {
    if (mask.gameObject) mask.gameObject->SetActive(false);
    if (maskPivot) maskPivot->gameObject()->SetActive(false);
    if (textMesh) textMesh->gameObject()->SetActive(false);
    if (mask.images.empty()) mask.BuildImages();
}

// Swaps each pointer through the clone map. The image list needs it as much as the named pieces,
// since SetColor and the touch switch work through that list.
void HintHand::RemapParts(const engine::CloneMap& map) {
    for (RectTransform** rt : {&mask.container, &mask.center, &mask.TL, &mask.TC, &mask.TR, &mask.L, &mask.R,
                               &mask.BL, &mask.BC, &mask.BR, &maskPivot, &hand})
        map.RemapField(*rt);
    map.RemapField(mask.gameObject);
    for (engine::Image*& img : mask.images) map.RemapField(img);
    map.RemapField(textMesh);
    map.RemapField(animator);
    map.RemapField(events);
}

// Called each frame, this supplies the second Layout that a moved pivot needs. The colour is
// applied even when the mask is inactive.
void HintHand::FollowPivot(Vector2 maskSize) {
    if (mask.gameObject && mask.gameObject->ActiveSelf() && maskPivot) mask.Layout(maskSize, *maskPivot);
    mask.SetColor(maskColor);
}

// ---------------------------------------------------------------- builders

Hint* Hint::Build(InGameUIController& ui) {
    GameObject* root = GameObject::Create("HintCanvas");
    widgets::AddScreenCanvas(root, kOverlayOrder);
    GameObject* container = widgets::Stretch("Container", root);
    HintHand parts = hintview::BuildParts(container);
    Hint* hint = root->AddComponent<Hint>();
    static_cast<HintHand&>(*hint) = parts;
    hint->ui_ = &ui;
    hint->ReadData();
    return hint;
}

TutorialBoostersHint* TutorialBoostersHint::Build(GameObject* popUpRoot) {
    if (!popUpRoot) {
        engine::LogError("TutorialBoostersHint: no pop-up to build in");
        return nullptr;
    }
    // Over the cards and the window, within the pop-up's full-screen panel (so it opens and
    // closes with it).
    GameObject* panel = popUpRoot->Find("MainPanel");
    // The new object becomes the last child and is drawn over its siblings, so the pop-up's
    // content has to be there before this call. Without a MainPanel it goes straight under the
    // root.
    GameObject* root = widgets::Stretch("TutorialBoostersHint", panel ? panel : popUpRoot);
    HintHand parts = hintview::BuildParts(root);
    auto* hint = root->AddComponent<TutorialBoostersHint>();
    static_cast<HintHand&>(*hint) = parts;
    return hint;
}
