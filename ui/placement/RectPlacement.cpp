/*
 * Sets the position, size or offsets of a UI rect from a reference rect, neighbouring rects, the
 * screen or a blend value. The components share one pattern: find the rect, keep its starting
 * values where later steps need them, then compute the new values from those rather than from the
 * last result. Rects are held weakly, so the per-frame steps fetch them again each time and return
 * early when one is gone. LerpPosition and PathPosition also take their inputs by name through
 * SetAnimatedProperty and use them in the next ExecuteUpdate.
 */
#include "ui/placement/RectPlacement.h"

#include <algorithm>
#include <cmath>

#include "engine/gfx/Canvas.h"
#include "ui/screen/ResolutionChecker.h"

using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;

// ---- RectPercent ---------------------------------------------------------------------

void RectPercent::Start() {
    // These recorded values stand in for whichever axis has its flag off in Update, so they must
    // be taken before the first placement.
    RectTransform* rt = RectTransform::Of(gameObject());
    rectTransform = rt;
    size = rt->GetSize();
    position = rt->anchoredPosition;
    recorded_ = true;
}

// An axis whose flag is off is written back with its recorded value whenever the other axis is on,
// so outside changes to it do not last. With a 400 by 800 reference, only Y enabled at 0.25 and a
// recorded x of 7, the result is (7, 200).
void RectPercent::Update() {
    RectTransform* rt = rectTransform.Get();
    RectTransform* ref = rectTransformReference.Get();
    if (!recorded_ || !rt || !ref) return;
    const engine::Rect r = ref->rect();
    if (percentPositionEnableX || percentPositionEnableY) {
        float x = percentPositionEnableX ? r.width * percentPositionX : position.x;
        float y = percentPositionEnableY ? r.height * percentPositionY : position.y;
        rt->anchoredPosition = {x, y};
    }
    // With both size flags off the size is left alone, and maxSize has no effect either.
    if (!percentSizeEnableX && !percentSizeEnableY) return;
    float w = percentSizeEnableX ? r.width * percentSize : size.x;
    float h = percentSizeEnableY ? r.height * percentSize : size.y;
    // Anything above -1 is a cap, including 0, which shrinks the rect to nothing. It limits both
    // sides, also the one that kept its recorded size.
    if (maxSize > -1) {
        w = std::min(w, maxSize);
        h = std::min(h, maxSize);
    }
    rt->SetSize({w, h});
}

// ---- RelativeRect --------------------------------------------------------------------

void RelativeRect::Place() {
    // A rect assigned beforehand is kept; otherwise the component's own object supplies it on the
    // first run.
    if (!rect) rect = RectTransform::Of(gameObject());
    RectTransform* rt = rect.Get();
    if (!rt) return;
    Vector2 wh = rt->GetSize();
    Vector3 p = rt->localPosition();
    // Starting from the current y means a missing neighbour leaves the rect where it is.
    float y = p.y;
    RectTransform* a = above.Get();
    RectTransform* b = below.Get();
    switch (relativism) {
        case Relativism::Above:
            // A neighbour at y 100 with height 40, a percent of 0.5 and an offset of 10 gives 100
            // + 20 + 10 = 130.
            if (a) y = a->localPosition().y + a->GetHeight() * aboveHeightPercent + offsetAbove;
            break;
        case Relativism::Below:
            if (b) y = b->localPosition().y - b->GetHeight() * belowHeightPercent + offsetBelow;
            break;
        case Relativism::Between:
            if (a && b) {
                float top = a->localPosition().y + a->GetHeight() * aboveHeightPercent + offsetAbove;
                float bottom =
                    b->localPosition().y - (b->GetHeight() * belowHeightPercent + offsetBelow);
                if (exapandSizeBetween) {
                    top += a->pivot.y * a->GetHeight();
                    bottom += (1 - b->pivot.y) * b->GetHeight();
                    wh.y = bottom - top;
                }
                // The rect goes halfway between the two edges: 150 and -120 give 15.
                y = (top + bottom) * 0.5f;
            }
            break;
        case Relativism::None:
            break;
    }
    rt->SetSize(wh);
    rt->SetLocalPosition({p.x, y, 0});
    // The run made from Awake counts too, so four frame updates follow it. Runs that return early
    // for lack of a rect are not counted.
    if (++framesUpdated >= 5) engine::Destroy(this);
}

// ---- RandomPosition ------------------------------------------------------------------

void RandomPosition::Set() {
    // The size taken here is the start of the blend in Update. Calling this again after a blend
    // makes the blended size the new start.
    RectTransform* rt = RectTransform::Of(gameObject());
    rectTransform = rt;
    size = rt->GetSize();
    if (RectTransform* ref = rectTransformReference.Get()) {
        engine::Rect r = ref->rect();
        position = {r.width * percentPositionX, r.height * percentPositionY};
    }
    set_ = true;
}

void RandomPosition::Update() {
    RectTransform* rt = rectTransform.Get();
    RectTransform* ref = rectTransformReference.Get();
    if (!set_ || !rt || !ref) return;
    engine::Rect r = ref->rect();
    // Writing the unblended place first on each frame gives the blend below the same starting
    // point every time; without it the rect would creep towards the final one.
    rt->anchoredPosition = {r.width * percentPositionX, r.height * percentPositionY};
    if (RectTransform* fin = rectTransformFinal.Get()) {
        // Both ends are read with position(), not localPosition(), since the two rects may have
        // different parents.
        Vector3 p = rt->position();
        Vector3 f = fin->position();
        Vector3 q = p + (f - p) * percentFinalPosition;
        rt->SetPosition({q.x, q.y, 0});
        Vector2 fs = fin->GetSize();
        // Blends from the size recorded in Set, not the current one: 100 towards 200 at 0.5 stays
        // at 150 on every frame.
        rt->SetSize(size + (fs - size) * percentSize);
    }
}

// ---- LerpPosition --------------------------------------------------------------------

RectTransform* LerpPosition::Rect() {
    if (!rectTransform) rectTransform = RectTransform::Of(gameObject());
    return rectTransform.Get();
}

void LerpPosition::ExecuteUpdate() {
    RectTransform* rt = Rect();
    if (!rt) return;
    if (lerpEnabled) {
        // With no clamp, 1.5 between 20 and 220 overshoots to 320.
        Vector3 p = initial + (final - initial) * lerp;
        if (local)
            rt->SetLocalPosition(p);
        else
            rt->SetPosition(p);
    } else {
        // While disabled this overwrites any initial set by hand or by a clip, so a blend enabled
        // later starts where the rect last stood.
        initial = local ? rt->localPosition() : rt->position();
    }
}

bool LerpPosition::SetAnimatedProperty(std::string_view property, float value) {
    if (property == "lerp") {
        lerp = value;
        return true;
    }
    if (property == "lerpEnabled") {
        // Values arrive as floats, so a flag counts as on above one half.
        lerpEnabled = value > 0.5f;
        return true;
    }
    struct Field {
        std::string_view a, b;
        float* v;
    };
    // The pointers lead into this object, so a match writes straight to the member under either
    // spelling.
    const Field fields[] = {{"initial.x", "initial_x", &initial.x}, {"initial.y", "initial_y", &initial.y},
                            {"initial.z", "initial_z", &initial.z}, {"final.x", "final_x", &final.x},
                            {"final.y", "final_y", &final.y},       {"final.z", "final_z", &final.z}};
    for (const Field& f : fields)
        if (property == f.a || property == f.b) {
            *f.v = value;
            return true;
        }
    return false;
}

void LerpPosition::DumpState(nlohmann::json& out) const {
    out["lerp"] = lerp;
    out["lerpEnabled"] = lerpEnabled;
}

// ---- PathPosition --------------------------------------------------------------------

RectTransform* PathPosition::Rect() {
    if (!rectTransform) rectTransform = RectTransform::Of(gameObject());
    return rectTransform.Get();
}

// The whole part of the index picks a point and the fraction blends to the next. Between x 100 at
// index 2 and x 300 at index 3, 2.25 gives 150.
Vector3 PathPosition::PositionAt(float at) const {
    if (positions.empty()) return {0, 0, 0};
    const int last = static_cast<int>(positions.size()) - 1;
    // std::clamp would let a NaN through, and converting that to int is undefined. Infinities also
    // go to the first point.
    if (!std::isfinite(at)) at = 0;
    at = std::clamp(at, 0.0f, static_cast<float>(last));
    int i = static_cast<int>(at);  // truncated towards zero
    // The last point has no successor, so it is returned before positions[i + 1] is read.
    if (i >= last) return positions[last];
    return positions[i] + (positions[i + 1] - positions[i]) * (at - static_cast<float>(i));
}

void PathPosition::ExecuteUpdate() {
    RectTransform* rt = Rect();
    if (!rt) return;
    // Guarantees a slot to save into and keeps last from becoming -1 below.
    if (positions.empty()) positions.push_back({0, 0, 0});
    // Saving wins over blending: the rect's place is stored in the point and the rect is not
    // moved. The index is cut to a whole number, so 1.7 writes point 1.
    if (saveLerp) {
        const int last = static_cast<int>(positions.size()) - 1;
        int i = std::isfinite(lerp) ? std::clamp(static_cast<int>(lerp), 0, last) : 0;
        positions[i] = rt->localPosition();
    } else if (enableLerp) {
        rt->SetLocalPosition(PositionAt(lerp));
    }
}

bool PathPosition::SetAnimatedProperty(std::string_view property, float value) {
    if (property == "lerp") {
        lerp = value;
        return true;
    }
    if (property == "enableLerp") {
        enableLerp = value > 0.5f;
        return true;
    }
    if (property == "saveLerp") {
        saveLerp = value > 0.5f;
        return true;
    }
    return false;
}

// ---- UICapsuleScalerMover ------------------------------------------------------------

void UICapsuleScalerMover::OnEnable() {
    if (!myRectTransform) myRectTransform = RectTransform::Of(gameObject());
    RectTransform* rt = myRectTransform.Get();
    offsetMin_ = rt->offsetMin();
    offsetMax_ = rt->offsetMax();
    recorded_ = true;
    // Scale does nothing until the offsets are recorded, so it has to come after them.
    Scale();
    // Subscribes only if a watcher exists at this moment; otherwise just the shift above is
    // applied.
    if (ResolutionChecker::i() && !resolution_) {
        // The listener holds a weak handle, so a call arriving after the component is gone does
        // nothing.
        engine::Weak<UICapsuleScalerMover> self(this);
        resolution_ = ResolutionChecker::OnScreenResolutionChanged.Add([self] {
            if (UICapsuleScalerMover* m = self.Get()) m->Scale();
        });
    }
}

void UICapsuleScalerMover::OnDisable() {
    if (resolution_) ResolutionChecker::OnScreenResolutionChanged.Remove(resolution_);
    // An empty token lets the next OnEnable subscribe again.
    resolution_ = {};
    // Back to the recorded place, so a later enabling does not shift twice.
    if (RectTransform* rt = myRectTransform.Get(); rt && recorded_) {
        rt->SetOffsetMin(offsetMin_);
        rt->SetOffsetMax(offsetMax_);
    }
    // From here until the next enabling, Scale returns at once.
    recorded_ = false;
}

void UICapsuleScalerMover::Scale() {
    RectTransform* rt = myRectTransform.Get();
    if (!rt || !recorded_) return;
    Vector2 screen = engine::UIScreen::Size();
    Vector2 shift{0, 0};
    switch (Direction) {
        case ScalerMoverDirectionEnum::Up:
            // On a screen 2400 high with a layout of 1920 this is 120. A screen smaller than the
            // layout turns the movement round.
            shift.y = (screen.y - OriginalResolution.y) * 0.25f;
            break;
        case ScalerMoverDirectionEnum::Down:
            shift.y = -(screen.y - OriginalResolution.y) * 0.25f;
            break;
        case ScalerMoverDirectionEnum::Left:
            shift.x = -(screen.x - OriginalResolution.x) * 0.25f;
            break;
        case ScalerMoverDirectionEnum::Right:
            shift.x = (screen.x - OriginalResolution.x) * 0.25f;
            break;
    }
    // Both offsets get the same shift, so the rect moves without changing size.
    rt->SetOffsetMin(offsetMin_ + shift);
    rt->SetOffsetMax(offsetMax_ + shift);
}

// ---- CanvasChecker -------------------------------------------------------------------

void CanvasChecker::OnEnable() {
    if (!myRT) myRT = RectTransform::Of(gameObject());
    RectTransform* rt = myRT.Get();
    Vector2 screen = engine::UIScreen::Size();
    float w = rt->GetWidth(), h = rt->GetHeight();
    // Both values are divisors below.
    if (w <= 0 || screen.x <= 0) return;
    float screenRatio = screen.y / screen.x;
    // Height is kept and only width shrinks: 1000 by 1000 on a 1080 by 1920 screen becomes 562.5
    // wide. A rect that is already relatively narrower is left as it is.
    if (h / w < screenRatio) rt->SetWidth(h / screenRatio);
}

// ---- CatmullRomSpline ----------------------------------------------------------------

float CatmullRomSpline::GetDistance(const std::vector<Vector2>& list) {
    float d = 0;
    for (std::size_t i = 1; i < list.size(); ++i) d += (list[i] - list[i - 1]).Magnitude();
    return d;
}
