/*
 * Works out a canvas scale and pixels-per-unit value from the render mode, the scale mode and the
 * screen, and writes them to the canvas only when they change. CustomCanvasScaler repeats this on
 * each Update through Handle, and RebuildAllCanvases forces it at once before a layout pass. The
 * rest are small components: one sets the engine scaler's factor on enable, one scales grid
 * children into their cells, one moves scroll content to an item, one holds the main camera and
 * one fills a version label. They find their neighbours through weak references, so lookups are
 * tested for null before use.
 */
#include "ui/screen/CanvasScaling.h"

#include <algorithm>
#include <cmath>

#include "engine/Routine.h"
#include "engine/Screen.h"
#include "engine/gfx/UISystem.h"
#include "framework/BasicTools.h"

// ---- CustomCanvasScaler ----------------------------------------------------------------------

void CustomCanvasScaler::scaleFactor(float v) {
    // A scale of 0 or below is stored as 0.01. The field is public, and writing it directly skips
    // this limit.
    m_ScaleFactor = std::max(0.01f, v);
}

void CustomCanvasScaler::referenceResolution(engine::Vector2 v) {
    // HandleScaleWithScreenSize divides the screen size by each component, so neither may be 0.
    // Writing m_ReferenceResolution directly skips this guard.
    auto fix = [](float c) {
        if (c > -0.00001f && c < 0.00001f) return c < 0 ? -0.00001f : 0.00001f;
        return c;
    };
    m_ReferenceResolution = {fix(v.x), fix(v.y)};
}

void CustomCanvasScaler::OnEnable() {
    // The canvas must be looked up first: Handle returns at once without it.
    m_Canvas = GetComponent<engine::Canvas>();
    Handle();
}

void CustomCanvasScaler::OnDisable() {
    // Going through the caching setters keeps the remembered values in step with the canvas, so
    // the Handle call in the next OnEnable sees a difference and applies the real values again.
    SetScaleFactor(1);
    SetReferencePixelsPerUnit(100);
}

void CustomCanvasScaler::Handle() {
    engine::Canvas* canvas = m_Canvas.Get();
    // A nested canvas is left alone; only a root canvas is scaled.
    if (!canvas || !canvas->isRootCanvas()) return;
    // In world space the scale mode is ignored, since the screen size does not determine the
    // canvas size there.
    if (canvas->renderMode == engine::Canvas::RenderMode::WorldSpace) {
        HandleWorldCanvas();
        return;
    }
    switch (m_UiScaleMode) {
        case ConstantPixelSize:
            HandleConstantPixelSize();
            break;
        case ScaleWithScreenSize:
            HandleScaleWithScreenSize();
            break;
        case ConstantPhysicalSize:
            HandleConstantPhysicalSize();
            break;
    }
}

void CustomCanvasScaler::HandleWorldCanvas() {
    SetScaleFactor(m_DynamicPixelsPerUnit);
    SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
}

void CustomCanvasScaler::HandleConstantPixelSize() {
    SetScaleFactor(m_ScaleFactor);
    SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
}

void CustomCanvasScaler::HandleScaleWithScreenSize() {
    const float w = static_cast<float>(engine::Screen::Width());
    const float h = static_cast<float>(engine::Screen::Height());
    float s = 1;
    switch (m_ScreenMatchMode) {
        case MatchWidthOrHeight: {
            // The two ratios are blended as logarithms, so doubling one side and halving the other
            // cancel out. With an 800 x 600 reference, a 1600 x 300 screen and a match of 0.5, the
            // logs are 1 and -1, the blend is 0 and s is 1; a plain average of 2 and 0.5 would
            // give 1.25. A match of 0 follows the width alone, 1 the height alone.
            const float logW = std::log2(w / m_ReferenceResolution.x);
            const float logH = std::log2(h / m_ReferenceResolution.y);
            const float blend = logW + (logH - logW) * m_MatchWidthOrHeight;
            s = std::pow(kLogBase, blend);
            // h / s is the canvas height in units. With h = 1920, s = 1 and minHeight = 2400, the
            // canvas would be 1920 units tall, so s drops to 0.8 and the height becomes 2400. The
            // width in units grows too, as one scale serves both axes. The default minHeight of 0
            // leaves s as it was.
            if (h / s < minHeight) s = h / minHeight;
            break;
        }
        case Expand:
            // The smaller ratio keeps the canvas at least as large as the reference on both axes:
            // 1600 x 600 against 800 x 600 gives min(2, 1) = 1 and a canvas of 1600 x 600.
            s = std::min(w / m_ReferenceResolution.x, h / m_ReferenceResolution.y);
            break;
        case Shrink:
            // The larger ratio keeps the canvas no larger than the reference on either axis: the
            // same 1600 x 600 screen gives 2 and a canvas of 800 x 300.
            s = std::max(w / m_ReferenceResolution.x, h / m_ReferenceResolution.y);
            break;
    }
    SetScaleFactor(s);
    SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
}

void CustomCanvasScaler::HandleConstantPhysicalSize() {
    float dpi = engine::Screen::Dpi();
    // A reported density of 0 means it is unknown; using it would make the scale 0.
    if (dpi == 0) dpi = m_FallbackScreenDPI;
    // How many of the chosen unit make one inch.
    float k = 1;
    switch (m_PhysicalUnit) {
        case Centimeters:
            k = 2.54f;
            break;
        case Millimeters:
            k = 25.4f;
            break;
        case Inches:
            k = 1;
            break;
        case Points:
            k = 72;
            break;
        case Picas:
            k = 6;
            break;
    }
    // Pixels per inch over units per inch gives pixels per unit: 96 dpi in points is 96 / 72,
    // about 1.33.
    SetScaleFactor(dpi / k);
    // Sprites are rescaled to the same unit: in points, with the defaults of 100 and 96, this is
    // 72 * 100 / 96 = 75.
    SetReferencePixelsPerUnit(k * m_ReferencePixelsPerUnit / m_DefaultSpriteDPI);
}

void CustomCanvasScaler::SetScaleFactor(float f) {
    // Handle runs on each Update, so an unchanged value stops here without touching the canvas.
    if (f == m_PrevScaleFactor) return;
    if (engine::Canvas* c = m_Canvas.Get()) c->SetScaleFactor(f);
    m_PrevScaleFactor = f;
}

void CustomCanvasScaler::SetReferencePixelsPerUnit(float ppu) {
    if (ppu == m_PrevReferencePixelsPerUnit) return;
    if (engine::Canvas* c = m_Canvas.Get()) c->referencePixelsPerUnit = ppu;
    m_PrevReferencePixelsPerUnit = ppu;
}

void CustomCanvasScaler::DumpState(nlohmann::json& out) const {
    // This is the last scale passed on by SetScaleFactor, which differs from m_ScaleFactor in the
    // modes that compute their own.
    out["scaleFactor"] = m_PrevScaleFactor;
    out["minHeight"] = minHeight;
}

void RebuildAllCanvases() {
    // Scales come first, because the layout that follows depends on the canvas sizes they produce.
    for (CustomCanvasScaler* s : engine::FindObjectsOfType<CustomCanvasScaler>())
        if (s->IsActiveAndEnabled()) s->Handle();
    engine::UISystem::Get().UpdateLayout();
}

// ---- CanvasRescaler --------------------------------------------------------------------------

engine::CanvasScaler* CanvasRescaler::MyCanvasScaler() {
    // Looked up again whenever the weak reference is empty, so a call before OnEnable works as
    // well.
    if (!_CS.Get()) _CS = GetComponent<engine::CanvasScaler>();
    return _CS.Get();
}

void CanvasRescaler::OnEnable() {
    engine::CanvasScaler* cs = MyCanvasScaler();
    if (!cs || cs->uiScaleMode != engine::CanvasScaler::ConstantPixelSize) return;
    const float w = static_cast<float>(engine::Screen::Width());
    const float h = static_cast<float>(engine::Screen::Height());
    // The side that isVertical selects is compared with the longer or shorter reference length,
    // whichever it matches. With isVertical, 1080 x 1920 gives 1920 / 1920 = 1, and 1920 x 1080
    // gives 1080 / 1080 = 1. A square screen uses 1920.
    const float side = isVertical ? h : w;
    const float other = isVertical ? w : h;
    cs->scaleFactor = side >= other ? side / 1920.0f : side / 1080.0f;
}

// ---- GridScale -------------------------------------------------------------------------------

void GridScale::PlaceChild(engine::RectTransform* child, int, int axis, float pos, float size) {
    // Anchoring to the parent's top-left corner makes pos a distance from that corner on both
    // axes. Each call sets just one axis, so a child needs a call for axis 0 and another for axis
    // 1.
    child->anchorMin = child->anchorMax = {0, 1};
    child->localScale.z = 1;
    if (axis == 0) {
        // The child keeps its original size and is stretched by scale: a 150-wide cell over an
        // original 100 gives a scale of 1.5. originalCellSize must not be 0.
        child->localScale.x = size / originalCellSize.x;
        child->sizeDelta.x = originalCellSize.x;
        // The position is that of the pivot, so the scaled size counts: pos 10, size 150 and pivot
        // 0.5 give 85.
        child->anchoredPosition.x = pos + child->pivot.x * size;
    } else {
        child->localScale.y = size / originalCellSize.y;
        child->sizeDelta.y = originalCellSize.y;
        // Y grows upwards while pos grows downwards, hence the minus signs; the same numbers give
        // -10 - 75 = -85.
        child->anchoredPosition.y = -pos - (1 - child->pivot.y) * size;
    }
}

// ---- ScrollRectEnsureVisible -----------------------------------------------------------------

namespace {
// The centre of a rect in another object's local space. Within `space`'s own subtree the
// local transforms are composed up to it, so the answer holds while an ancestor of `space` is
// scaled to nothing (a pop-up at the start of its entry animation).
engine::Vector2 CentreIn(engine::RectTransform* rt, engine::RectTransform* space) {
    engine::Rect r = rt->rect();
    const engine::Vector2 centre{r.x + r.width * 0.5f, r.y + r.height * 0.5f};
    engine::Affine2D m;
    for (engine::RectTransform* t = rt; t; t = t->parentRect()) {
        // Tested before the multiplication, so the transform of space itself stays out of the
        // result.
        if (t == space) return m.Apply(centre);
        // The parent's matrix goes on the left, so a point passes through the child's transform
        // first.
        m = t->LocalMatrix() * m;
    }
    // Reached when space is not rt or one of its ancestors; the point then goes through world
    // space.
    engine::Vector3 world = rt->TransformPoint({centre.x, centre.y, 0});
    engine::Vector3 local = space->InverseTransformPoint(world);
    return {local.x, local.y};
}
}  // namespace

void ScrollRectEnsureVisible::Awake() {
    mScrollRect = GetComponent<engine::ScrollRect>();
    // Taken once here; a later change of the scroll view's content is not followed.
    if (engine::ScrollRect* s = mScrollRect.Get()) mContent = s->content;
}

void ScrollRectEnsureVisible::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(_MaskTransform);
    map.RemapField(mScrollRect);
    map.RemapField(mContent);
}

void ScrollRectEnsureVisible::CenterOnItem(engine::RectTransform* target) {
    engine::RectTransform* content = mContent.Get();
    engine::RectTransform* mask = _MaskTransform.Get();
    if (!target || !content || !mask) return;
    engine::RectTransform* space = engine::RectTransform::Of(gameObject());
    // The shift that brings the target onto the mask: a target centre 300 below the mask's gives
    // delta.y = 300, so the content moves up by 300. It is measured in the scroll view's space but
    // added in the content's parent space, so the two must share scale and rotation.
    const engine::Vector2 delta = CentreIn(mask, space) - CentreIn(target, space);
    engine::Vector3 p = content->localPosition();
    if (!_LockX) p.x += delta.x;
    if (!_LockY) p.y += delta.y;
    content->SetLocalPosition(p);
    // The routine outlives this call, so it holds a weak reference and tests it after each wait.
    engine::Weak<engine::ScrollRect> scroll = mScrollRect;
    StartCoroutine([scroll]() -> engine::Routine {
        co_await engine::WaitForEndOfFrame();
        if (engine::ScrollRect* s = scroll.Get()) s->StopMovement();
        co_await engine::NextFrame();
        co_await engine::WaitForEndOfFrame();
        if (engine::ScrollRect* s = scroll.Get()) s->StopMovement();
    });
}

void ScrollRectEnsureVisible::CheckAlpha(
    const std::function<void(int, engine::GameObject*, float)>& doForThisChild) const {
    engine::RectTransform* content = mContent.Get();
    engine::RectTransform* mask = _MaskTransform.Get();
    if (!content || !mask || !doForThisChild) return;
    const std::size_t count = content->gameObject()->ChildCount();
    const float maskX = mask->position().x;
    // The first and last children are skipped: five children report indices 1, 2 and 3, and fewer
    // than three report nothing. Writing i + 1 < count avoids the unsigned wrap that count - 1
    // would have on an empty content.
    for (std::size_t i = 1; i + 1 < count; ++i) {
        engine::GameObject* child = content->gameObject()->GetChild(i);
        const float dx = std::fabs(maskX - engine::RectTransform::Of(child)->position().x);
        // Only the horizontal world distance counts. With alphaMaskSize 200 and dx 50 the curve is
        // read at 0.75; from 200 outwards it is read at 0. An alphaMaskSize of 0 never reaches the
        // division.
        const float value = dx < alphaMaskSize ? Curve.Evaluate(1 - dx / alphaMaskSize)
                                               : Curve.Evaluate(0);
        doForThisChild(static_cast<int>(i), child, value);
    }
}

// ---- CameraManager ---------------------------------------------------------------------------

engine::Camera* CameraManager::GetMainCamera() {
    CameraManager* m = _instance.Get();
    return m ? m->mainCamera.Get() : nullptr;
}

void CameraManager::Awake() {
    engine::DontDestroyOnLoad(gameObject());
    // The latest manager to awake replaces the earlier one as the source of GetMainCamera.
    _instance = this;
}

// ---- VersionCodeLabel ------------------------------------------------------------------------

std::string VersionCodeLabel::versionCode() {
    // With no settings loaded, the label shows just its prefix and suffix.
    return VersionCode::settings ? VersionCode::settings->Version : std::string();
}

void VersionCodeLabel::UpdateText() {
    if (!_myText.Get()) _myText = GetComponent<engine::Label>();
    if (engine::Label* label = _myText.Get())
        label->SetText(Version_Prefix + versionCode() + Version_Sufix);
}
