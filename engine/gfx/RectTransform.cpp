/*
 * Resolves anchors, pivot, size and offsets into a local rect and 2D matrices. Nothing is cached:
 * a query works from the current fields and climbs the parents again, so a change to a parent
 * shows in the next call. Setters work backwards, measuring the present result and correcting
 * anchoredPosition and sizeDelta by the difference.
 */
#include "engine/gfx/RectTransform.h"

#include <cmath>

namespace engine {

// The right operand applies first: (A * B).Apply(p) equals A.Apply(B.Apply(p)), hence parent *
// child.
Affine2D Affine2D::operator*(const Affine2D& o) const {
    return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
            b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
}

Affine2D Affine2D::Inverse() const {
    float det = a * d - b * c;
    // A flattened matrix, such as one with a zero scale, has no inverse; identity is returned, so
    // points pass through unchanged.
    if (std::fabs(det) < 1e-12f) return {};
    float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

Affine2D Affine2D::TRS(Vector2 t, float degrees, Vector2 s) {
    float r = degrees * 3.14159265f / 180.0f;
    float cs = degrees == 0 ? 1.0f : std::cos(r), sn = degrees == 0 ? 0.0f : std::sin(r);
    return {cs * s.x, sn * s.x, -sn * s.y, cs * s.y, t.x, t.y};
}

RectTransform* RectTransform::Of(GameObject* go) {
    if (!go) return nullptr;
    if (auto* rt = go->GetComponent<RectTransform>()) return rt;
    return go->AddComponent<RectTransform>();
}

RectTransform* RectTransform::parentRect() const {
    GameObject* go = gameObject();
    if (!go) return nullptr;
    for (GameObject* p = go->Parent(); p; p = p->Parent())
        if (auto* rt = p->GetComponent<RectTransform>()) return rt;
    return nullptr;
}

Rect RectTransform::ParentRect() const {
    GameObject* go = gameObject();
    if (!go || !go->Parent()) return {};
    // Only the direct parent counts here, unlike parentRect(), which climbs on to the nearest
    // ancestor that has a rect.
    auto* prt = go->Parent()->GetComponent<RectTransform>();
    return prt ? prt->rect() : Rect{};
}

Rect RectTransform::RectIn(const Rect& p) const {
    // Parent width 800, anchors 0.25 to 0.75 and sizeDelta.x 100 give 400 + 100 = 500; with pivot
    // 0.5 the rect starts at x = -250.
    float w = p.width * (anchorMax.x - anchorMin.x) + sizeDelta.x;
    float h = p.height * (anchorMax.y - anchorMin.y) + sizeDelta.y;
    return {-pivot.x * w, -pivot.y * h, w, h};
}

Rect RectTransform::rect() const {
    return RectIn(ParentRect());
}

Vector3 RectTransform::localPosition() const {
    Rect p = ParentRect();
    // The point anchoredPosition is measured from: the pivot's fraction of the way between the
    // anchors. With p.x -400, width 800, anchors 0.25 to 0.75 and pivot 0.5 it is -400 + 800 * 0.5
    // = 0.
    Vector2 ref{p.x + p.width * (anchorMin.x + (anchorMax.x - anchorMin.x) * pivot.x),
                p.y + p.height * (anchorMin.y + (anchorMax.y - anchorMin.y) * pivot.y)};
    return {ref.x + anchoredPosition.x, ref.y + anchoredPosition.y, localZ};
}

void RectTransform::SetLocalPosition(Vector3 v) {
    Vector3 cur = localPosition();
    anchoredPosition += Vector2{v.x - cur.x, v.y - cur.y};
    localZ = v.z;
}

void RectTransform::SetOffsetMin(Vector2 v) {
    Vector2 off = v - offsetMin();
    // Shrinking by off and shifting by off * (1 - pivot) cancel out in offsetMax, so only the
    // lower-left corner moves.
    sizeDelta -= off;
    anchoredPosition += Mul(off, Vector2{1 - pivot.x, 1 - pivot.y});
}

void RectTransform::SetOffsetMax(Vector2 v) {
    Vector2 off = v - offsetMax();
    sizeDelta += off;
    anchoredPosition += Mul(off, pivot);
}

Affine2D RectTransform::LocalMatrixIn(const Rect& p) const {
    Vector2 ref{p.x + p.width * (anchorMin.x + (anchorMax.x - anchorMin.x) * pivot.x),
                p.y + p.height * (anchorMin.y + (anchorMax.y - anchorMin.y) * pivot.y)};
    return Affine2D::TRS(ref + anchoredPosition, localRotation, {localScale.x, localScale.y});
}

Affine2D RectTransform::LocalMatrix() const {
    return LocalMatrixIn(ParentRect());
}

Affine2D RectTransform::WorldMatrix() const {
    // Each ancestor multiplies from the left, so the outermost transform is applied last.
    Affine2D m = LocalMatrix();
    GameObject* go = gameObject();
    for (GameObject* p = go ? go->Parent() : nullptr; p; p = p->Parent())
        if (auto* rt = p->GetComponent<RectTransform>()) m = rt->LocalMatrix() * m;
    return m;
}

Vector3 RectTransform::position() const {
    Affine2D m = WorldMatrix();
    return {m.tx, m.ty, localZ};
}

void RectTransform::SetPosition(Vector3 world) {
    RectTransform* parent = parentRect();
    Vector2 local{world.x, world.y};
    // The world point is taken into the nearest ancestor's space, while z is passed on as it is.
    if (parent) local = parent->WorldMatrix().Inverse().Apply(local);
    SetLocalPosition({local.x, local.y, world.z});
}

Vector3 RectTransform::lossyScale() const {
    Vector3 s = localScale;
    for (RectTransform* p = parentRect(); p; p = p->parentRect()) {
        s.x *= p->localScale.x;
        s.y *= p->localScale.y;
        s.z *= p->localScale.z;
    }
    return s;
}

Vector3 RectTransform::TransformPoint(Vector3 l) const {
    Vector2 w = WorldMatrix().Apply({l.x, l.y});
    return {w.x, w.y, l.z};
}

Vector3 RectTransform::InverseTransformPoint(Vector3 w) const {
    Vector2 l = WorldMatrix().Inverse().Apply({w.x, w.y});
    return {l.x, l.y, w.z};
}

Vector3 RectTransform::TransformVector(Vector3 l) const {
    Vector2 w = WorldMatrix().ApplyVector({l.x, l.y});
    return {w.x, w.y, l.z};
}

Vector3 RectTransform::InverseTransformVector(Vector3 w) const {
    Vector2 l = WorldMatrix().Inverse().ApplyVector({w.x, w.y});
    return {l.x, l.y, w.z};
}

void RectTransform::GetWorldCorners(Vector3 out[4]) const {
    Rect r = rect();
    Affine2D m = WorldMatrix();
    Vector2 c[4] = {{r.x, r.y}, {r.x, r.yMax()}, {r.xMax(), r.yMax()}, {r.xMax(), r.y}};
    for (int i = 0; i < 4; ++i) {
        Vector2 w = m.Apply(c[i]);
        out[i] = {w.x, w.y, 0};
    }
}

void RectTransform::SetSize(Vector2 size) {
    Rect r = rect();
    Vector2 d{size.x - r.width, size.y - r.height};
    // The growth is split by the pivot, which stays put: from 100 to 140 wide with pivot 0.25, the
    // left edge moves by -10 and the right by +30, and the two shifts of anchoredPosition, -7.5
    // and +7.5, cancel.
    SetOffsetMin(offsetMin() - Mul(d, pivot));
    SetOffsetMax(offsetMax() + Mul(d, Vector2{1 - pivot.x, 1 - pivot.y}));
}

void RectTransform::SetPivot(Vector2 p) {
    // Size and position are read first, because localPosition() depends on the pivot about to
    // change.
    Rect r = rect();
    Vector3 lp = localPosition();
    Vector2 delta = Mul(p - pivot, Vector2{r.width, r.height});
    pivot = p;
    SetLocalPosition({lp.x + delta.x, lp.y + delta.y, lp.z});
}

void RectTransform::SetAnchors(Vector2 min, Vector2 max) {
    Rect r = rect();
    Vector3 lp = localPosition();
    anchorMin = min;
    anchorMax = max;
    sizeDelta = {r.width, r.height};
    SetLocalPosition(lp);
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    // Solves RectIn for sizeDelta: 700 wide in an 800 parent with anchors 0 to 1 gives -100.
    Rect p = ParentRect();
    if (axis == Axis::Horizontal)
        sizeDelta.x = size - p.width * (anchorMax.x - anchorMin.x);
    else
        sizeDelta.y = size - p.height * (anchorMax.y - anchorMin.y);
}

void RectTransform::FillParent() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    sizeDelta = {0, 0};
    anchoredPosition = {0, 0};
}

void RectTransform::DumpState(nlohmann::json& out) const {
    Rect r = rect();
    Vector3 w = position();
    out["rect"] = {r.x, r.y, r.width, r.height};
    out["anchoredPosition"] = {anchoredPosition.x, anchoredPosition.y};
    out["worldPosition"] = {w.x, w.y};
    out["localScale"] = {localScale.x, localScale.y};
    if (localRotation != 0) out["rotation"] = localRotation;
}

}  // namespace engine
