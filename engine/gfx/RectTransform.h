#pragma once
// The placement of every drawn object: anchors, pivot, anchored position, size
// delta, scale and rotation, in the rectangle of the parent.
//
//   auto* rt = engine::RectTransform::Of(go);            // the object's rect (added if missing)
//   rt->anchorMin = {0, 1};  rt->anchorMax = {0, 1};       // top-left corner of the parent
//   rt->pivot = {0, 1};  rt->anchoredPosition = {20, -20};  rt->sizeDelta = {136, 136};
//   engine::Rect r = rt->rect();                           // local, relative to the pivot
//   engine::Vector3 w = rt->TransformPoint({0, 0, 0});      // the pivot in world space
//
// World space of a screen canvas is screen pixels, origin bottom-left, y up.
// Objects without a RectTransform are identity transforms with an empty rect.

#include <nlohmann/json.hpp>

#include "engine/Math.h"
#include "engine/Object.h"

namespace engine {

// 2D affine transform: x' = a x + c y + tx, y' = b x + d y + ty.
struct Affine2D {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Affine2D operator*(const Affine2D& o) const;
    Vector2 Apply(Vector2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Vector2 ApplyVector(Vector2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
    Affine2D Inverse() const;
    static Affine2D TRS(Vector2 t, float degrees, Vector2 s);
};

class RectTransform : public ComponentT<RectTransform> {
  public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition{0, 0};
    Vector2 sizeDelta{100, 100};
    Vector3 localScale{1, 1, 1};
    float localRotation = 0;  // degrees about z, counter-clockwise
    float localZ = 0;

    // The object's rect, adding one when it has none.
    static RectTransform* Of(GameObject* go);
    RectTransform* parentRect() const;

    // The rect in local space (relative to the pivot).
    Rect rect() const;
    Rect RectIn(const Rect& parent) const;
    Rect ParentRect() const;

    Vector3 localPosition() const;
    void SetLocalPosition(Vector3 p);
    Vector2 offsetMin() const { return anchoredPosition - Mul(sizeDelta, pivot); }
    Vector2 offsetMax() const {
        return anchoredPosition + Mul(sizeDelta, Vector2{1 - pivot.x, 1 - pivot.y});
    }
    void SetOffsetMin(Vector2 v);
    void SetOffsetMax(Vector2 v);

    Affine2D LocalMatrix() const;
    Affine2D LocalMatrixIn(const Rect& parent) const;
    Affine2D WorldMatrix() const;
    Vector3 position() const;  // world position of the pivot
    void SetPosition(Vector3 world);
    Vector3 lossyScale() const;
    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;
    Vector3 TransformVector(Vector3 local) const;
    Vector3 InverseTransformVector(Vector3 world) const;
    // Corners in world space: bottom-left, top-left, top-right, bottom-right.
    void GetWorldCorners(Vector3 out[4]) const;
    // A world point in the rect space of another object (its local space).
    static Vector3 WorldToLocalOf(const RectTransform& other, Vector3 world) {
        return other.InverseTransformPoint(world);
    }

    // Size helpers (sizes about the pivot; SetPivot keeps the object in place).
    float GetWidth() const { return rect().width; }
    float GetHeight() const { return rect().height; }
    Vector2 GetSize() const { return {rect().width, rect().height}; }
    void SetSize(Vector2 size);
    void SetWidth(float w) { SetSize({w, rect().height}); }
    void SetHeight(float h) { SetSize({rect().width, h}); }
    void SetPivot(Vector2 newPivot);
    void SetAnchors(Vector2 min, Vector2 max);
    void SetDefaultScale() { localScale = {1, 1, 1}; }
    void SetPivotAndAnchors(Vector2 v) {
        pivot = v;
        anchorMin = v;
        anchorMax = v;
    }
    enum class Axis { Horizontal, Vertical };
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    // Stretch to fill the parent exactly.
    void FillParent();

    void RemapReferences(const CloneMap&) override {}
    void DumpState(nlohmann::json& out) const override;

    static Vector2 Mul(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
};

}  // namespace engine
