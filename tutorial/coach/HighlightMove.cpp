#include "tutorial/coach/HighlightMove.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/RectTransform.h"
#include "matchscreen/InGameUIController.h"
#include "matchscreen/MatchAnimatorEvents.h"
#include "tutorial/coach/CoachOverlay.h"
#include "ui/widgets/Builders.h"

using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;

HighlightMove* HighlightMove::instance = nullptr;

namespace {

// Each further cell of an opening adds this much to the first one's 137 units.
constexpr float CELL_STEP = 135.75f;
constexpr float FIRST_CELL = 137;
constexpr Vector2 BOOSTER_OPENING{400, 150};
constexpr Vector2 OUT_OF_VIEW{-2000, 2000};
// The lesson's text: kept this far from the openings and the screen's edges, at most this tall.
constexpr float TEXT_GAP = 28;
constexpr float TEXT_MAX_HEIGHT = 300;
constexpr float COLUMN_WIDTH = 1080;
constexpr float TEXT_SIDE_MARGIN = 50;

RectTransform* Rt(const engine::Component* c) {
    return c ? RectTransform::Of(c->gameObject()) : nullptr;
}

// One piece of the darkening: a plain white picture tinted each frame, catching the pointer so
// nothing under the dark part can be touched.
engine::Image* Piece(const char* name, GameObject* container, Vector2 anchor, Vector2 pivot) {
    auto* go = widgets::Node(name, container, anchor, {0, 0}, {0, 0});
    RectTransform::Of(go)->pivot = pivot;
    return widgets::AddImage(go, "White", {.color = {0, 0, 0, 0.72f}, .raycastTarget = true});
}

void Place(engine::Image* img, Vector2 position, Vector2 size) {
    auto* rt = Rt(img);
    rt->anchoredPosition = position;
    rt->sizeDelta = {std::max(0.f, size.x), std::max(0.f, size.y)};
}

void Resize(engine::Image* img, Vector2 size) {
    Rt(img)->sizeDelta = {std::max(0.f, size.x), std::max(0.f, size.y)};
}

}  // namespace

void HighlightMove::Mask::CollectImages() {
    images = {center, TL, TC, TR, L, R, BL, BC, BR, centerTop, TLTop, TRTop, LTop, RTop, TCTop};
}

HighlightMove* HighlightMove::Build(InGameUIController& screen) {
    if (instance) return instance;
    GameObject* canvas = coach::OverlayCanvas("HighlightMoveCanvas", coach::HIGHLIGHT_SORTING_ORDER);
    GameObject* root = widgets::Stretch("HighlightMove", canvas);
    root->SetActive(false);  // created, then hidden, once its fields are set
    root->AddComponent<engine::CanvasGroup>();
    auto* anim = root->AddComponent<engine::Animator>();
    anim->runtimeAnimatorController = engine::AnimatorController::Load("HighlightMove");
    auto* ev = root->AddComponent<MatchAnimatorEvents>();
    ev->animatorA = anim;
    auto* hm = root->AddComponent<HighlightMove>();
    hm->animator = anim;
    hm->events = ev;
    hm->ui = engine::Weak<InGameUIController>(&screen);

    GameObject* maskRoot = widgets::Stretch("Mask", root);
    Mask& m = hm->mask;
    m.gameObject = maskRoot;
    m.container = RectTransform::Of(maskRoot);
    m.center = Piece("Center", maskRoot, {0.5f, 0.5f}, {0.5f, 0.5f});
    m.TL = Piece("TL", maskRoot, {0, 1}, {0, 1});
    m.TC = Piece("TC", maskRoot, {0.5f, 1}, {0.5f, 1});
    m.TR = Piece("TR", maskRoot, {1, 1}, {1, 1});
    m.L = Piece("L", maskRoot, {0, 0.5f}, {0, 0.5f});
    m.R = Piece("R", maskRoot, {1, 0.5f}, {1, 0.5f});
    m.BL = Piece("BL", maskRoot, {0, 0}, {0, 0});
    m.BC = Piece("BC", maskRoot, {0.5f, 0}, {0.5f, 0});
    m.BR = Piece("BR", maskRoot, {1, 0}, {1, 0});
    m.centerTop = Piece("CenterTop", maskRoot, {0, 1}, {0.5f, 0.5f});
    m.TLTop = Piece("TLTop", maskRoot, {0, 1}, {0, 1});
    m.TRTop = Piece("TRTop", maskRoot, {1, 1}, {1, 1});
    m.LTop = Piece("LTop", maskRoot, {0, 1}, {0, 0.5f});
    m.RTop = Piece("RTop", maskRoot, {1, 1}, {1, 0.5f});
    m.TCTop = Piece("TCTop", maskRoot, {0, 1}, {0.5f, 1});
    // The openings themselves are see-through: the pieces around them do the darkening.
    m.center->color = m.centerTop->color = {0, 0, 0, 0};
    Rt(m.centerTop)->anchoredPosition = OUT_OF_VIEW;
    hm->maskPivot = RectTransform::Of(widgets::Node("MaskPivot", maskRoot, {0.5f, 0.5f}, {0, 0}, {10, 10}));
    hm->maskPivot->gameObject()->SetActive(false);
    hm->maskTopPivot = RectTransform::Of(widgets::Node("MaskTopPivot", maskRoot, {0, 1}, OUT_OF_VIEW, {10, 10}));

    GameObject* text = widgets::Node("Text", root, {0, 0}, {0, 0}, {980, 200});
    hm->textMesh = widgets::AddLabel(text, "",
                                     {.size = 54, .outline = 3, .minSize = 26, .outlineColor = {0.1f, 0.05f, 0.2f, 1}},
                                     {1, 1, 1, 1});
    root->SetActive(true);
    return hm;
}

void HighlightMove::Awake() {
    instance = this;
    Shown = false;
    mask.CollectImages();
    data = coach::InGameSettings(ui.Get()).HIGHLIGHT;
    data.WaitTime = coach::WaitTimeOr(data.WaitTime, DEFAULT_WAIT_TIME);
    waitedTime_ = data.WaitTime;  // nothing counts down
    gameObject()->SetActive(false);
}

void HighlightMove::OnDestroy() {
    if (instance != this) return;
    instance = nullptr;
    Shown = false;
}

void HighlightMove::Show(std::function<void()> endAction, Board::Cell from, Board::Cell to,
                         const std::string& text, bool permanent, bool blockInput, bool highlightBoosterBar) {
    if (instance)
        instance->ShowHighlight(std::move(endAction), from, to, text, permanent, blockInput, highlightBoosterBar);
}

void HighlightMove::Hide() {
    if (instance) instance->HideHighlight();
}

void HighlightMove::ShowHighlight(std::function<void()> endAction, Board::Cell from, Board::Cell to,
                                  const std::string& text, bool permanent, bool blockInput,
                                  bool highlightBoosterBar) {
    if (Shown) return;  // one at a time
    endAction_ = std::move(endAction);
    InGameUIController* screen = ui.Get();
    RectTransform* boosterButton =
        screen && screen->boostersData.leftButton ? RectTransform::Of(screen->boostersData.leftButton) : nullptr;
    const float scale = screen ? screen->CanvasScale() : 192.f;
    const Vector3 handOffset{HAND_OFFSET.x * scale, HAND_OFFSET.y * scale, 0};

    if (highlightBoosterBar && boosterButton) maskTopPivot->SetPosition(boosterButton->position());
    else maskTopPivot->anchoredPosition = OUT_OF_VIEW;
    waitedTime_ = permanent ? data.WaitTime : 0;

    gameObject()->SetActive(true);
    textMesh->SetText(text);
    textMesh->gameObject()->SetActive(!text.empty());
    mask.gameObject->SetActive(true);
    mask.center->raycastTarget = blockInput;

    maskSize = {static_cast<float>(std::abs(from.x - to.x)) * CELL_STEP + FIRST_CELL,
                static_cast<float>(std::abs(from.y - to.y)) * CELL_STEP + FIRST_CELL};
    Vector3 a = maskPivot->position(), b = a;
    if (from.x == to.x && from.y == to.y) {
        // The booster case: the opening frames the booster button.
        if (boosterButton) a = b = boosterButton->position() - handOffset;
        maskSize = BOOSTER_OPENING;
    } else {
        Tile* ta = screen ? screen->GetTile(from) : nullptr;
        Tile* tb = screen ? screen->GetTile(to) : nullptr;
        if (ta && tb && ta->rectTransform && tb->rectTransform) {
            a = ta->rectTransform->position();
            b = tb->rectTransform->position();
        } else {
            engine::LogError("HighlightMove: no tile view at the highlighted cells");
        }
    }
    maskPivot->gameObject()->SetActive(true);
    maskPivot->SetPosition((a + b) * 0.5f + handOffset);
    maskPivot->localZ = 0;

    animator->Play("HighlightMoveOpen");
    events->callback = [] {};  // the opening's event does nothing
    Shown = true;
    PlaceText();
}

void HighlightMove::HideHighlight() {
    if (!Shown) return;
    animator->Play("HighlightMoveClose");
    engine::Weak<HighlightMove> self(this);
    events->callback = [self] {
        if (HighlightMove* h = self.Get()) h->gameObject()->SetActive(false);
    };
    waitedTime_ = data.WaitTime;  // the timed end is spent
    // Cleared before the end action runs, so the step it starts may show the next highlight.
    Shown = false;
    auto action = std::move(endAction_);
    endAction_ = nullptr;
    if (action) action();
}

void HighlightMove::Update() {
    if (mask.gameObject && mask.gameObject->ActiveInHierarchy()) LayoutMask();
    for (engine::Image* img : mask.images)
        if (img && img != mask.center && img != mask.centerTop) img->color = maskColor;
    PlaceText();
    if (waitedTime_ < data.WaitTime) {
        waitedTime_ += engine::Time::DeltaTime();
        if (waitedTime_ >= data.WaitTime) Hide();
    }
}

void HighlightMove::LayoutMask() {
    if (!mask.container || !mask.center || !mask.centerTop || !maskPivot || !maskTopPivot) return;
    const engine::Rect box = mask.container->rect();
    const float W = box.width, H = box.height;
    const Vector2 S = maskSize * maskScale;
    const Vector2 P = maskPivot->anchoredPosition;
    const Vector2 T = maskTopSize;
    // The centres as they were before this layout.
    const Vector2 centre = Rt(mask.center)->anchoredPosition;
    const float cx = W / 2 + centre.x, cy = H / 2 + centre.y;
    const Vector2 top = Rt(mask.centerTop)->anchoredPosition;
    const float tx = top.x, ty = top.y;
    // The edges of the openings, in container units from the bottom left, on whole screen
    // pixels: the dark pieces meet there, so no seam of light shows between them (in portrait
    // one unit is one pixel; the openings' own sizes stay as asked).
    const float k = std::max(0.01f, mask.container->lossyScale().x);
    auto snap = [k](float units) { return std::round(units * k) / k; };
    const float xL = snap(cx - S.x / 2), xR = snap(cx + S.x / 2);
    const float yB = snap(cy - S.y / 2), yT = snap(cy + S.y / 2);
    const float tL = snap(tx - T.x / 2), tR = snap(tx + T.x / 2);
    const float tB = snap(H + ty - T.y / 2), tT = snap(H + ty + T.y / 2);
    // A dark piece from (x0, y0) to (x1, y1), whatever its anchors: its first pixel (the left
    // one, the top one: the screen counts rows from the top) starts a hair inside and the piece
    // is a hair longer, so rounding errors of the scale never drop a pixel. Each piece is cut to
    // the container: the renderer takes a piece's start and its length to whole pixels apart,
    // and a start off the screen's top or left edge (a negative one) would come out one pixel
    // short of where it is, so its far edge would cover the first row or column of the next
    // piece. A piece with nothing left to cover is not drawn at all.
    const float hair = 1.f / 64 / k;
    auto dark = [&](engine::Image* img, float x0, float y0, float x1, float y1) {
        RectTransform* rt = Rt(img);
        x0 = std::clamp(x0, 0.f, W);
        x1 = std::clamp(x1, 0.f, W);
        y0 = std::clamp(y0, 0.f, H);
        y1 = std::clamp(y1, 0.f, H);
        if (x1 <= x0 || y1 <= y0) {
            rt->sizeDelta = {0, 0};
            return;
        }
        const float w = x1 - x0 + hair, h = y1 - y0 + hair;
        rt->sizeDelta = {w, h};
        rt->anchoredPosition = {x0 + hair + rt->pivot.x * w - rt->anchorMin.x * W,
                                y0 - 2 * hair + rt->pivot.y * h - rt->anchorMin.y * H};
    };

    Place(mask.center, P, S);
    Vector3 topWorld = maskTopPivot->position();
    topWorld.z = 0;
    Rt(mask.centerTop)->SetPosition(topWorld);
    Rt(mask.centerTop)->localZ = 0;
    Resize(mask.centerTop, T);
    // Beside the main opening, below it, and above it up to the top opening.
    dark(mask.L, 0, yB, xL, yT);
    dark(mask.R, xR, yB, W, yT);
    dark(mask.BL, 0, 0, xL, yB);
    dark(mask.BC, xL, 0, xR, yB);
    dark(mask.BR, xR, 0, W, yB);
    dark(mask.TL, 0, yT, xL, tB);
    dark(mask.TC, xL, yT, xR, tB);
    dark(mask.TR, xR, yT, W, tB);
    // Beside the top opening and above it.
    dark(mask.LTop, 0, tB, tL, tT);
    dark(mask.RTop, tR, tB, W, tT);
    dark(mask.TLTop, 0, tT, tL, H);
    dark(mask.TCTop, tL, tT, tR, H);
    dark(mask.TRTop, tR, tT, W, H);
}

// The lesson's text goes in the widest free band beside the main opening (below it, or above
// it up to the top opening), inside the portrait column, so it never covers an opening.
void HighlightMove::PlaceText() {
    if (!textMesh || !textMesh->gameObject()->ActiveSelf() || !mask.container || !maskPivot) return;
    const engine::Rect box = mask.container->rect();
    const float W = box.width, H = box.height;
    const Vector2 S = maskSize * maskScale;
    const float cy = H / 2 + maskPivot->anchoredPosition.y;
    const float openBottom = cy - S.y / 2, openTop = cy + S.y / 2;
    float floor = 0, ceiling = H;
    if (mask.centerTop) {
        const Vector2 top = Rt(mask.centerTop)->anchoredPosition;
        const float topBottom = H + top.y - maskTopSize.y / 2, topTop = topBottom + maskTopSize.y;
        if (topBottom < H && topTop > 0) {
            if (topBottom >= openTop) ceiling = topBottom;
            else if (topTop <= openBottom) floor = topTop;
        }
    }
    const float below = openBottom - floor - 2 * TEXT_GAP;
    const float overhead = ceiling - openTop - 2 * TEXT_GAP;
    const bool useBelow = below >= overhead;
    const float height = std::max(0.f, std::min(TEXT_MAX_HEIGHT, useBelow ? below : overhead));
    const float y = useBelow ? openBottom - TEXT_GAP - height / 2 : openTop + TEXT_GAP + height / 2;
    auto* rt = Rt(textMesh);
    rt->anchorMin = rt->anchorMax = {0, 0};
    rt->pivot = {0.5f, 0.5f};
    rt->anchoredPosition = {W / 2, y};
    rt->sizeDelta = {std::min(W, COLUMN_WIDTH) - 2 * TEXT_SIDE_MARGIN, height};
}

void HighlightMove::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(mask.gameObject);
    map.RemapField(mask.container);
    for (engine::Image** p : {&mask.center, &mask.TL, &mask.TC, &mask.TR, &mask.L, &mask.R, &mask.BL, &mask.BC,
                              &mask.BR, &mask.centerTop, &mask.TLTop, &mask.TRTop, &mask.LTop, &mask.RTop,
                              &mask.TCTop})
        map.RemapField(*p);
    mask.CollectImages();
    map.RemapField(maskPivot);
    map.RemapField(maskTopPivot);
    map.RemapField(textMesh);
    map.RemapField(animator);
    map.RemapField(events);
}

void HighlightMove::DumpState(nlohmann::json& out) const {
    out["shown"] = Shown;
    out["animation"] = animator ? animator->GetCurrentAnimatorStateInfo(0).name : "";
    out["maskSize"] = {maskSize.x, maskSize.y};
    out["waitedTime"] = waitedTime_;
    out["waitTime"] = data.WaitTime;
    auto opening = [](const engine::Image* img) {
        nlohmann::json rect = coach::WorldRect(Rt(img));
        nlohmann::json o;
        o["centre"] = coach::WorldCentre(Rt(img));
        o["size"] = rect.size() == 4 ? nlohmann::json{rect[2], rect[3]} : nlohmann::json::array();
        return o;
    };
    out["opening"] = opening(mask.center);
    out["topOpening"] = opening(mask.centerTop);
    out["blockInput"] = mask.center && mask.center->raycastTarget;
    out["text"] = textMesh ? textMesh->text() : "";
    out["textRect"] = coach::WorldRect(Rt(textMesh));
}
