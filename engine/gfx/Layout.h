#pragma once
// Automatic layout: horizontal, vertical and grid groups place their active
// children; a content-size fitter sizes its object to what the content wants.
// The layout phase of every frame rebuilds all canvases; a rebuild sizes bottom-up
// (fitters of children before their parents') and then places top-down (groups),
// the horizontal axis before the vertical, so wrapped text measures its final width.
// LayoutRebuilder::ForceRebuildLayoutImmediate does one subtree at once, alike.
//
//   auto* grid = board->AddComponent<engine::GridLayoutGroup>();
//   grid->cellSize = {136, 136};
//   grid->constraint = engine::GridLayoutGroup::FixedColumnCount;  grid->constraintCount = 7;
// Driven children get their anchors at the parent's top-left corner.

#include <functional>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/gfx/RectTransform.h"
#include "engine/gfx/Text.h"

namespace engine {

struct RectOffset {
    float left = 0, right = 0, top = 0, bottom = 0;
    float horizontal() const { return left + right; }
    float vertical() const { return top + bottom; }
};

class LayoutElement : public ComponentT<LayoutElement> {
  public:
    bool ignoreLayout = false;
    float minWidth = -1, minHeight = -1;
    float preferredWidth = -1, preferredHeight = -1;
    float flexibleWidth = -1, flexibleHeight = -1;
};

class LayoutGroup : public Component {
  public:
    RectOffset padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;

    // Places the children on one axis (0 horizontal, 1 vertical; called by the layout pass).
    virtual void SetLayoutAxis(int axis) = 0;
    // Both axes.
    void SetLayout() {
        SetLayoutAxis(0);
        SetLayoutAxis(1);
    }
    virtual Vector2 PreferredSize() = 0;
    // The children that take part: active, without an ignoring LayoutElement.
    std::vector<RectTransform*> LayoutChildren() const;

  protected:
    LayoutGroup() = default;
    LayoutGroup(const LayoutGroup&) = default;
    // Sets the child's position (from the parent's top-left, y down) and size on one axis.
    static void SetChildAlongAxis(RectTransform* child, int axis, float pos, float size);
    static void SetChildPositionAlongAxis(RectTransform* child, int axis, float pos);
    float AlignmentOnAxis(int axis) const;
};

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
  public:
    float spacing = 0;
    bool childForceExpandWidth = true;
    bool childForceExpandHeight = true;
    bool childControlWidth = false;
    bool childControlHeight = false;
    bool childScaleWidth = false;
    bool childScaleHeight = false;
    bool reverseArrangement = false;

  protected:
    HorizontalOrVerticalLayoutGroup() = default;
    HorizontalOrVerticalLayoutGroup(const HorizontalOrVerticalLayoutGroup&) = default;
    void Arrange(int mainAxis, int axis);
    Vector2 Preferred(int mainAxis);
};

class HorizontalLayoutGroup
    : public ComponentT<HorizontalLayoutGroup, HorizontalOrVerticalLayoutGroup> {
  public:
    void SetLayoutAxis(int axis) override { Arrange(0, axis); }
    Vector2 PreferredSize() override { return Preferred(0); }
};

class VerticalLayoutGroup
    : public ComponentT<VerticalLayoutGroup, HorizontalOrVerticalLayoutGroup> {
  public:
    void SetLayoutAxis(int axis) override { Arrange(1, axis); }
    Vector2 PreferredSize() override { return Preferred(1); }
};

class GridLayoutGroup : public ComponentT<GridLayoutGroup, LayoutGroup> {
  public:
    enum Corner { UpperLeft, UpperRight, LowerLeft, LowerRight };
    enum Axis { Horizontal, Vertical };
    enum Constraint { Flexible, FixedColumnCount, FixedRowCount };

    Vector2 cellSize{100, 100};
    Vector2 spacing{0, 0};
    Corner startCorner = UpperLeft;
    Axis startAxis = Horizontal;
    Constraint constraint = Flexible;
    int constraintCount = 2;

    void SetLayoutAxis(int axis) override;
    Vector2 PreferredSize() override;
    // Columns and rows for n children in the current rect.
    void CellCounts(int n, int& columns, int& rows) const;

  protected:
    // Places child i on one axis at pos (its cell's start from the parent's top-left, y
    // down). Override to drive children differently (e.g. scale instead of size).
    virtual void PlaceChild(RectTransform* child, int index, int axis, float pos, float size);
};

class ContentSizeFitter : public ComponentT<ContentSizeFitter> {
  public:
    enum FitMode { Unconstrained, MinSize, PreferredSize };
    FitMode horizontalFit = Unconstrained;
    FitMode verticalFit = Unconstrained;
    // Called after the fitter changed the size.
    std::function<void()> onDimensionsChanged;

    void Fit();
    // One axis (0 horizontal, 1 vertical); no change notice.
    void FitAxis(int axis);

  protected:
    friend class LayoutRebuilder;
    virtual void OnDimensionsChanged() {
        if (onDimensionsChanged) onDimensionsChanged();
    }
};

class LayoutUtility {
  public:
    static float GetPreferredWidth(RectTransform* rt) { return GetPreferredSize(rt).x; }
    static float GetPreferredHeight(RectTransform* rt) { return GetPreferredSize(rt).y; }
    static Vector2 GetPreferredSize(RectTransform* rt);
    static Vector2 GetMinSize(RectTransform* rt);
};

class LayoutRebuilder {
  public:
    // Fitters and groups of the subtree at once.
    static void ForceRebuildLayoutImmediate(RectTransform* root);
    static void Rebuild(GameObject* go);
};

}  // namespace engine
