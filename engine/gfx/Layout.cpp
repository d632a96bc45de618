/*
 * Sizes and positions rectangles in a tree of UI objects. LayoutRebuilder gathers the enabled
 * fitters and groups once, runs them one axis at a time, then sends change notices. Fitters ask
 * LayoutUtility for a size; it asks the object's group, and a horizontal or vertical group asks
 * LayoutUtility about its children in turn, so measuring recurses down the tree. Groups place
 * children through the two SetChild helpers, which turn a distance from the parent's top-left, y
 * down, into an anchored position. No measurement is stored here, so each step sees the rects that
 * earlier steps left, and the order of steps matters.
 */
#include "engine/gfx/Layout.h"

#include <algorithm>
#include <cmath>

#include "engine/gfx/Graphic.h"

namespace engine {

std::vector<RectTransform*> LayoutGroup::LayoutChildren() const {
    std::vector<RectTransform*> out;
    GameObject* go = gameObject();
    if (!go) return out;
    for (GameObject* c : go->Children()) {
        if (!c->ActiveInHierarchy()) continue;
        auto* le = c->GetComponent<LayoutElement>();
        if (le && le->Enabled() && le->ignoreLayout) continue;
        out.push_back(RectTransform::Of(c));
    }
    return out;
}

// Moves the child but leaves its sizeDelta alone, for groups that don't control child size. The
// extent is scaled because a scaled child's edge lies pos + size * pivot * scale from its pivot:
// at pos 10, width 40, pivot 0.5 and scale 2, x becomes 50.
void LayoutGroup::SetChildPositionAlongAxis(RectTransform* child, int axis, float pos) {
    Rect r = child->rect();
    float size = axis == 0 ? r.width : r.height;
    float scale = axis == 0 ? child->localScale.x : child->localScale.y;
    child->anchorMin = child->anchorMax = {0, 1};
    // The anchored position locates the pivot, not the edge. On y it is negated because the anchor
    // is at the parent's top and y grows upwards, and 1 - pivot.y is the share of the height above
    // the pivot.
    if (axis == 0)
        child->anchoredPosition.x = pos + size * child->pivot.x * scale;
    else
        child->anchoredPosition.y = -pos - size * (1 - child->pivot.y) * scale;
}

// Both anchors coincide after this, so sizeDelta is the size itself rather than an offset from a
// stretched extent. That is why the anchors are set on both axes even when one axis is being laid
// out.
void LayoutGroup::SetChildAlongAxis(RectTransform* child, int axis, float pos, float size) {
    child->anchorMin = child->anchorMax = {0, 1};
    if (axis == 0) {
        child->sizeDelta.x = size;
        child->anchoredPosition.x = pos + size * child->pivot.x;
    } else {
        child->sizeDelta.y = size;
        child->anchoredPosition.y = -pos - size * (1 - child->pivot.y);
    }
}

float LayoutGroup::AlignmentOnAxis(int axis) const {
    int a = static_cast<int>(childAlignment);
    // The anchor values run row by row, three to a row, so the remainder gives the column and the
    // quotient the row. Value 5 gives 1 across (right) and 0.5 down (middle). The integer division
    // must happen before the multiplication.
    return axis == 0 ? (a % 3) * 0.5f : (a / 3) * 0.5f;
}

// ---- horizontal / vertical ---------------------------------------------------

Vector2 HorizontalOrVerticalLayoutGroup::Preferred(int mainAxis) {
    // Sums the children along the main axis and takes the largest across it. A controlled child
    // counts at its preferred size, since Arrange will give it that; an uncontrolled one counts at
    // its current rect, which Arrange leaves as it is.
    auto kids = LayoutChildren();
    float main = 0, cross = 0;
    for (RectTransform* c : kids) {
        Rect r = c->rect();
        Vector2 pref = LayoutUtility::GetPreferredSize(c);
        bool controlMain = mainAxis == 0 ? childControlWidth : childControlHeight;
        bool controlCross = mainAxis == 0 ? childControlHeight : childControlWidth;
        float m =
            controlMain ? (mainAxis == 0 ? pref.x : pref.y) : (mainAxis == 0 ? r.width : r.height);
        float x =
            controlCross ? (mainAxis == 0 ? pref.y : pref.x) : (mainAxis == 0 ? r.height : r.width);
        bool scaleMain = mainAxis == 0 ? childScaleWidth : childScaleHeight;
        bool scaleCross = mainAxis == 0 ? childScaleHeight : childScaleWidth;
        if (scaleMain) m *= mainAxis == 0 ? c->localScale.x : c->localScale.y;
        if (scaleCross) x *= mainAxis == 0 ? c->localScale.y : c->localScale.x;
        main += m;
        cross = std::max(cross, x);
    }
    // Gaps lie only between children: three children with spacing 10 add 20. The check for an
    // empty list matters because size() is unsigned and 0 - 1 would wrap to a huge number.
    if (!kids.empty()) main += spacing * static_cast<float>(kids.size() - 1);
    if (mainAxis == 0) return {main + padding.horizontal(), cross + padding.vertical()};
    return {cross + padding.horizontal(), main + padding.vertical()};
}

void HorizontalOrVerticalLayoutGroup::Arrange(int mainAxis, int axis) {
    auto kids = LayoutChildren();
    if (reverseArrangement) std::reverse(kids.begin(), kids.end());
    RectTransform* self = RectTransform::Of(gameObject());
    Rect rect = self->rect();
    const float avail = axis == 0 ? rect.width - padding.horizontal() : rect.height - padding.vertical();
    const float start = axis == 0 ? padding.left : padding.top;
    const bool control = axis == 0 ? childControlWidth : childControlHeight;
    const bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
    auto sizeOf = [&](RectTransform* c) {
        if (!control) {
            Rect r = c->rect();
            return axis == 0 ? r.width : r.height;
        }
        Vector2 pref = LayoutUtility::GetPreferredSize(c);
        return axis == 0 ? pref.x : pref.y;
    };
    // The cross axis has no running position. A child fills the available extent only if the group
    // both controls and expands it; otherwise it keeps its own size and the alignment shares out
    // what is left.
    if (axis != mainAxis) {
        // Across: each child on its own.
        for (RectTransform* c : kids) {
            float size = control && expand ? avail : sizeOf(c);
            float pos = start + (avail - size) * AlignmentOnAxis(axis);
            if (control)
                SetChildAlongAxis(c, axis, pos, size);
            else
                SetChildPositionAlongAxis(c, axis, pos);
        }
        return;
    }
    std::vector<float> sizes;
    float total = 0;
    for (RectTransform* c : kids) {
        sizes.push_back(sizeOf(c));
        total += sizes.back();
    }
    if (!kids.empty()) total += spacing * static_cast<float>(kids.size() - 1);
    float extra = avail - total;
    float perChild = 0;
    // Spare room is split evenly. Controlled children grow by their share; the others keep their
    // size and get a wider slot, in which the alignment places them. With 130 spare and two
    // children, each gets 65. Setting extra to 0 afterwards stops the same room from also shifting
    // the whole row.
    if (expand && extra > 0 && !kids.empty()) {
        if (control) {
            for (auto& s : sizes) s += extra / kids.size();
        } else {
            perChild = extra / kids.size();
        }
        extra = 0;
    }
    // When the children overflow, extra is negative and is clamped to 0, so the row starts at the
    // padding edge and runs past the far end whatever the alignment.
    float pos = start + std::max(0.0f, extra) * AlignmentOnAxis(axis);
    const bool scaled = axis == 0 ? childScaleWidth : childScaleHeight;
    for (std::size_t i = 0; i < kids.size(); ++i) {
        RectTransform* c = kids[i];
        if (control)
            SetChildAlongAxis(c, axis, pos, sizes[i]);
        else
            SetChildPositionAlongAxis(c, axis, pos + perChild * AlignmentOnAxis(axis));
        float scale = scaled ? (axis == 0 ? c->localScale.x : c->localScale.y) : 1;
        pos += sizes[i] * scale + perChild + spacing;
    }
}

// ---- grid --------------------------------------------------------------------

void GridLayoutGroup::CellCounts(int n, int& cols, int& rows) const {
    // A fixed count ignores the rect and derives the other count from n: 7 children in 3 columns
    // need 3 rows. The small subtraction keeps a float quotient just above a whole number from
    // adding an empty row or column.
    if (constraint == FixedColumnCount) {
        cols = std::max(1, constraintCount);
        rows = std::max(1, static_cast<int>(std::ceil(n / static_cast<float>(cols) - 0.001f)));
    } else if (constraint == FixedRowCount) {
        rows = std::max(1, constraintCount);
        cols = std::max(1, static_cast<int>(std::ceil(n / static_cast<float>(rows) - 0.001f)));
    } else {
        Rect rect = RectTransform::Of(gameObject())->rect();
        // One spacing is added to the width because k cells have only k - 1 gaps. Width 320 with
        // cells of 100 and spacing 10 gives 330 / 110 = 3 columns. A zero or negative pitch would
        // break the division, so it counts as unlimited; SetLayoutAxis clamps that to the number
        // of children.
        cols = cellSize.x + spacing.x <= 0
                   ? 1000000
                   : std::max(1, static_cast<int>(std::floor(
                                     (rect.width - padding.horizontal() + spacing.x + 0.001f) /
                                     (cellSize.x + spacing.x))));
        rows = cellSize.y + spacing.y <= 0
                   ? 1000000
                   : std::max(1, static_cast<int>(std::floor(
                                     (rect.height - padding.vertical() + spacing.y + 0.001f) /
                                     (cellSize.y + spacing.y))));
    }
}

void GridLayoutGroup::SetLayoutAxis(int axis) {
    auto kids = LayoutChildren();
    const int n = static_cast<int>(kids.size());
    if (n == 0) return;
    Rect rect = RectTransform::Of(gameObject())->rect();
    int cellCountX, cellCountY;
    CellCounts(n, cellCountX, cellCountY);
    int cellsPerMainAxis, actualX, actualY;
    if (startAxis == Horizontal) {
        cellsPerMainAxis = cellCountX;
        // The counts are cut down to the cells really used, so alignment centres the occupied
        // block and not the whole capacity. With room for 4 columns but 2 children, actualX is 2.
        // The early return for n == 0 keeps each upper bound at 1 or more, as std::clamp requires.
        actualX = std::clamp(cellCountX, 1, n);
        actualY = std::clamp(cellCountY, 1,
                             static_cast<int>(std::ceil(n / static_cast<float>(cellsPerMainAxis))));
    } else {
        cellsPerMainAxis = cellCountY;
        actualY = std::clamp(cellCountY, 1, n);
        actualX = std::clamp(cellCountX, 1,
                             static_cast<int>(std::ceil(n / static_cast<float>(cellsPerMainAxis))));
    }
    Vector2 required{actualX * cellSize.x + (actualX - 1) * spacing.x,
                     actualY * cellSize.y + (actualY - 1) * spacing.y};
    Vector2 start{
        padding.left + (rect.width - padding.horizontal() - required.x) * AlignmentOnAxis(0),
        padding.top + (rect.height - padding.vertical() - required.y) * AlignmentOnAxis(1)};
    // Relies on the order of the Corner values: odd ones are on the right, the last two at the
    // bottom. Starting from such a corner mirrors the cell index within the used block, so column
    // 0 of 3 becomes column 2.
    const int cornerX = startCorner % 2, cornerY = startCorner / 2;
    for (int i = 0; i < n; ++i) {
        int px, py;
        if (startAxis == Horizontal) {
            px = i % cellsPerMainAxis;
            py = i / cellsPerMainAxis;
        } else {
            px = i / cellsPerMainAxis;
            py = i % cellsPerMainAxis;
        }
        if (cornerX == 1) px = actualX - 1 - px;
        if (cornerY == 1) py = actualY - 1 - py;
        if (axis == 0)
            PlaceChild(kids[i], i, 0, start.x + (cellSize.x + spacing.x) * px, cellSize.x);
        else
            PlaceChild(kids[i], i, 1, start.y + (cellSize.y + spacing.y) * py, cellSize.y);
    }
}

void GridLayoutGroup::PlaceChild(RectTransform* child, int, int axis, float pos, float size) {
    SetChildAlongAxis(child, axis, pos, size);
}

Vector2 GridLayoutGroup::PreferredSize() {
    int n = static_cast<int>(LayoutChildren().size());
    int cols, rows;
    if (constraint == FixedColumnCount || constraint == FixedRowCount) {
        CellCounts(n, cols, rows);
    } else {
        cols = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<float>(n)))));
        CellCounts(n, cols, rows);
        // Columns that fit the current width are capped at n and the rows recounted from them, so
        // the preferred height follows the width the rect has now. Seven children with room for
        // three columns ask for three rows.
        cols = std::min(cols, std::max(1, n));
        rows = std::max(1, static_cast<int>(std::ceil(n / static_cast<float>(cols) - 0.001f)));
    }
    // An empty grid asks for its padding alone; the max with 0 below keeps the gap count from
    // becoming -1.
    if (n == 0) cols = rows = 0;
    return {padding.horizontal() + cols * cellSize.x + std::max(0, cols - 1) * spacing.x,
            padding.vertical() + rows * cellSize.y + std::max(0, rows - 1) * spacing.y};
}

// ---- fitter and utility --------------------------------------------------------

void ContentSizeFitter::FitAxis(int axis) {
    FitMode mode = axis == 0 ? horizontalFit : verticalFit;
    if (mode == Unconstrained) return;
    RectTransform* rt = RectTransform::Of(gameObject());
    Vector2 s = mode == MinSize ? LayoutUtility::GetMinSize(rt) : LayoutUtility::GetPreferredSize(rt);
    rt->SetSizeWithCurrentAnchors(axis == 0 ? RectTransform::Axis::Horizontal : RectTransform::Axis::Vertical,
                                  axis == 0 ? s.x : s.y);
}

// Compares the rect around both axes, so a change in width and height together sends one notice.
// Rebuild calls FitAxis directly instead and sends its own notices at the end.
void ContentSizeFitter::Fit() {
    RectTransform* rt = RectTransform::Of(gameObject());
    Rect before = rt->rect();
    FitAxis(0);
    FitAxis(1);
    Rect after = rt->rect();
    if (after.width != before.width || after.height != before.height) OnDimensionsChanged();
}

// An enabled group decides the content size alone; without one, the largest enabled Graphic on
// each axis does. An enabled LayoutElement then replaces the preferred values it sets, a negative
// value meaning unset, and finally raises the result to its minimum. Content 80 wide with minWidth
// 120 gives 120.
Vector2 LayoutUtility::GetPreferredSize(RectTransform* rt) {
    if (!rt) return {};
    GameObject* go = rt->gameObject();
    Vector2 out{0, 0};
    if (auto* group = go->GetComponent<LayoutGroup>(); group && group->Enabled()) {
        out = group->PreferredSize();
    } else {
        for (Graphic* g : go->GetComponents<Graphic>()) {
            if (!g->Enabled()) continue;
            Vector2 p = g->PreferredSize();
            out.x = std::max(out.x, p.x);
            out.y = std::max(out.y, p.y);
        }
    }
    if (auto* le = go->GetComponent<LayoutElement>(); le && le->Enabled()) {
        if (le->preferredWidth >= 0) out.x = le->preferredWidth;
        if (le->preferredHeight >= 0) out.y = le->preferredHeight;
        if (le->minWidth >= 0) out.x = std::max(out.x, le->minWidth);
        if (le->minHeight >= 0) out.y = std::max(out.y, le->minHeight);
    }
    return out;
}

// Only an enabled LayoutElement supplies a minimum; groups and graphics are not asked. The unset
// value -1 becomes 0.
Vector2 LayoutUtility::GetMinSize(RectTransform* rt) {
    if (!rt) return {};
    Vector2 out{0, 0};
    if (auto* le = rt->gameObject()->GetComponent<LayoutElement>(); le && le->Enabled()) {
        out.x = std::max(0.0f, le->minWidth);
        out.y = std::max(0.0f, le->minHeight);
    }
    return out;
}

namespace {
// The raw fitter and group pointers are used only in the sizing and placing passes. The object is
// held weakly because the notices that follow may destroy it, and before keeps the rect from
// before any pass ran.
struct LayoutNode {
    Weak<GameObject> go;
    ContentSizeFitter* fitter;
    LayoutGroup* group;
    Rect before;
};

// Active objects of the subtree with a fitter or a group, parents before children.
void CollectLayout(GameObject* go, std::vector<LayoutNode>& out) {
    // An inactive object ends the walk here, so its whole subtree is left out.
    if (!go->ActiveInHierarchy()) return;
    auto* fitter = go->GetComponent<ContentSizeFitter>();
    if (fitter && !fitter->Enabled()) fitter = nullptr;
    auto* group = go->GetComponent<LayoutGroup>();
    if (group && !group->Enabled()) group = nullptr;
    if (fitter || group) out.push_back({go, fitter, group, RectTransform::Of(go)->rect()});
    for (GameObject* c : go->Children()) CollectLayout(c, out);
}
}  // namespace

void LayoutRebuilder::Rebuild(GameObject* go) {
    if (!go || !go->ActiveInHierarchy()) return;
    std::vector<LayoutNode> nodes;
    CollectLayout(go, nodes);
    // Width must be final on every node before any height is measured. Within an axis, the reverse
    // walk fits children first so a parent measures their new sizes, and the forward walk lets a
    // parent's group resize a child before that child's own group places its contents.
    for (int axis = 0; axis < 2; ++axis) {
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
            if (it->fitter) it->fitter->FitAxis(axis);
        for (LayoutNode& n : nodes)
            if (n.group) n.group->SetLayoutAxis(axis);
    }
    // Change notices last: a listener may change or destroy objects of the tree.
    for (LayoutNode& n : nodes) {
        // The object is looked up again and its fitter fetched afresh for each node, since an
        // earlier listener may have removed either one.
        GameObject* g = n.go.Get();
        if (!g || !n.fitter) continue;
        auto* fitter = g->GetComponent<ContentSizeFitter>();
        Rect after = RectTransform::Of(g)->rect();
        if (fitter && (after.width != n.before.width || after.height != n.before.height))
            fitter->OnDimensionsChanged();
    }
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* root) {
    if (root) Rebuild(root->gameObject());
}

}  // namespace engine
