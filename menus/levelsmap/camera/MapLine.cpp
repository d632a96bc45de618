/*
 * Scales a spline's points into the line's own rect, turns them into segments or evenly spaced
 * marks, and draws the result as one batch of coloured triangles. MapLine fills the renderer's
 * Points again on enable, after a resolution change and when the camera's stretch ends. Draw works
 * out marks and segments afresh from Points and MarkOffset on every call. MapLineAnimated shares
 * that MarkOffset and moves it each frame from a coroutine, marking the graphic dirty after each
 * step. The event handlers added on enable are keyed by the component and have to be removed on
 * disable.
 */
#include "menus/levelsmap/camera/MapLine.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/gfx/Canvas.h"
#include "menus/levelsmap/camera/LevelsMenuScrollManager.h"
#include "ui/screen/ResolutionChecker.h"

using namespace engine;

// ---- UILineRenderer ------------------------------------------------------------

std::vector<Vector2> UILineRenderer::DrawnPoints() const {
    if (!UseSpacedMarks || Points.size() < 4) return Points;
    const float spacing = MarkSpacing <= 0 ? 1.0f : MarkSpacing;
    // With spacing 40, an offset of 10 gives marks at 10, 50, 90 and so on, while an offset of 0
    // gives 40, 80, 120.
    const float first = std::clamp(MarkOffset, 0.0f, spacing);
    std::vector<Vector2> marks;
    // Walk the path once; a mark at every distance first + k * spacing (never at 0).
    float target = first > 0 ? first : spacing;
    float walked = 0;
    for (std::size_t i = 1; i < Points.size(); ++i) {
        Vector2 a = Points[i - 1], b = Points[i];
        const float len = (b - a).Magnitude();
        // Repeated points give a zero length, which would divide by zero in t below.
        if (len <= 0) continue;
        // target carries over from segment to segment, so spacing runs along the whole path and
        // not from each corner. With two segments of length 30 and spacing 40, the first gets no
        // mark and the second gets one at t = (40 - 30) / 30, a third of the way in.
        while (target <= walked + len) {
            const float t = (target - walked) / len;
            marks.push_back(a + (b - a) * t);
            target += spacing;
        }
        walked += len;
    }
    return marks;
}

std::vector<std::pair<Vector2, Vector2>> UILineRenderer::Segments() const {
    std::vector<Vector2> pts = DrawnPoints();
    std::vector<std::pair<Vector2, Vector2>> out;
    // Pairs share no points, and an odd last point is dropped: five points give two dashes here
    // but four joined segments in the other branch. Comparing i + 1 with the size also keeps an
    // empty list from underflowing.
    if (LineList) {
        for (std::size_t i = 0; i + 1 < pts.size(); i += 2) out.emplace_back(pts[i], pts[i + 1]);
    } else {
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) out.emplace_back(pts[i], pts[i + 1]);
    }
    return out;
}

namespace {
SDL_Color ToSdlColor(Color c) {
    // The clamp keeps the cast within a byte, and adding 0.5 rounds to the nearest step: 0.5
    // becomes 128 and 1.0 stays 255.
    auto ch = [](float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}
}  // namespace

void UILineRenderer::Draw(DrawContext& ctx) {
    GraphicMesh mesh = BuildMesh();
    Color c{color.r * mesh.tint.r, color.g * mesh.tint.g, color.b * mesh.tint.b,
            color.a * mesh.tint.a * ctx.alpha};
    if (c.a <= 0.001f) return;
    auto segments = Segments();
    if (segments.empty()) return;
    // Thickness in screen pixels: the local unit's length on the screen.
    const Vector2 ux = ctx.toScreen.ApplyVector({1, 0});
    // The floor keeps the line at least 1.5 pixels wide however far the view is scaled down: a
    // thickness of 12 at scale 0.1 gives a half width of 0.6, which is raised to 0.75. Only the x
    // axis is measured, so an uneven scale takes its thickness from x.
    const float half = std::max(0.75f, lineThickness * ux.Magnitude() / 2);
    const SDL_Color sc = ToSdlColor(c);
    std::vector<SDL_Vertex> verts;
    std::vector<int> idx;
    // Room for one body and one cap per segment, four vertices and six indices each. Extra caps
    // simply make the vectors grow.
    verts.reserve(segments.size() * 8);
    idx.reserve(segments.size() * 12);
    // The corners must be given in order around the outline, since the two triangles 0-1-2 and
    // 0-2-3 share the diagonal from p0 to p2.
    auto quad = [&](SDL_FPoint p0, SDL_FPoint p1, SDL_FPoint p2, SDL_FPoint p3) {
        const int base = static_cast<int>(verts.size());
        for (SDL_FPoint p : {p0, p1, p2, p3}) verts.push_back({p, sc, {0, 0}});
        for (int k : {0, 1, 2, 0, 2, 3}) idx.push_back(base + k);
    };
    auto cap = [&](Vector2 p) {
        quad({p.x - half, p.y - half}, {p.x + half, p.y - half}, {p.x + half, p.y + half},
             {p.x - half, p.y + half});
    };
    // Points are in the rect's local space: the origin is its pivot.
    const Vector2 origin{0, 0};
    for (auto& [la, lb] : segments) {
        Vector2 a = ctx.toScreen.Apply(la + origin), b = ctx.toScreen.Apply(lb + origin);
        Vector2 d = b - a;
        const float len = d.Magnitude();
        // A segment this short has no usable direction, and dividing by its length could blow up,
        // so only its caps are drawn.
        if (len > 0.01f) {
            // The normal of the segment, scaled to half the thickness: d = (10, 0) with half = 3
            // gives n = (0, 3), so the body reaches 3 pixels to either side.
            Vector2 n{-d.y / len * half, d.x / len * half};
            quad({a.x + n.x, a.y + n.y}, {b.x + n.x, b.y + n.y}, {b.x - n.x, b.y - n.y},
                 {a.x - n.x, a.y - n.y});
        }
        // Square ends close the joints of a polyline and give a dot to a zero-length dash.
        cap(a);
        // In a polyline, b is the next segment's a and gets its cap there. Separate dashes have no
        // such neighbour, so both ends are capped here.
        if (LineList || len <= 0.01f) cap(b);
    }
    // The last point of a polyline starts no segment, so the loop has not squared it off.
    if (!LineList) cap(ctx.toScreen.Apply(segments.back().second + origin));
    SDL_Renderer* r = ctx.renderer.sdl();
    // Geometry without a texture uses the renderer's draw blend mode, so the vertex alpha would
    // have no effect if another drawer had left blending off.
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(r, nullptr, verts.data(), static_cast<int>(verts.size()), idx.data(),
                       static_cast<int>(idx.size()));
}

void UILineRenderer::DumpState(nlohmann::json& out) const {
    out["points"] = Points.size();
    out["lineList"] = LineList;
    out["markOffset"] = MarkOffset;
    out["dirty"] = dirtyCount();
    if (!Points.empty()) {
        out["first"] = {Points.front().x, Points.front().y};
        out["last"] = {Points.back().x, Points.back().y};
    }
}

// ---- MapLine ---------------------------------------------------------------------

UILineRenderer* MapLine::myRend() {
    // The weak reference is looked up again whenever it is empty, so a renderer added or replaced
    // later is still found. Callers have to handle null.
    if (!_myRend.Get()) _myRend = GetComponent<UILineRenderer>();
    return _myRend.Get();
}

void MapLine::LookUp() {
    myRend();
    if (!myLine.Get()) myLine = GetComponent<CatmullRomSpline>();
    if (!myRT.Get()) myRT = RectTransform::Of(gameObject());
}

void MapLine::OnEnable() {
    LookUp();
    ResetTheLineOnEnable();
    // The second argument is the key that OnDisable passes to Remove. Without that removal the
    // event would keep calling a disabled line.
    ResolutionChecker::OnScreenResolutionChanged.Add([this] { ResetTheLineOnEnable(); }, this);
    // The manager may not exist yet when the line is enabled, so the flag records whether a
    // handler was really added to it.
    if (auto* cam = LevelsMenuScrollManager::i()) {
        cam->OnStretchFinished.Add([this] { ResetTheLineOnEnable(); }, this);
        stretchSubscribed_ = true;
    }
}

void MapLine::OnDisable() {
    ResolutionChecker::OnScreenResolutionChanged.Remove(this);
    if (auto* cam = LevelsMenuScrollManager::i(); cam && stretchSubscribed_) cam->OnStretchFinished.Remove(this);
    stretchSubscribed_ = false;
}

void MapLine::ResetTheLineOnEnable() {
    LookUp();
    CatmullRomSpline* spline = myLine.Get();
    // Without a spline the renderer keeps the points it already has.
    if (!spline) return;
    AddPointsLineRenderer(spline->points, 0);
}

void MapLine::AddPointsLineRenderer(const std::vector<Vector2>& list, float) {
    UILineRenderer* r = myRend();
    if (!r) return;
    r->Points.assign(list.size(), Vector2{});
    FeedMyRenderr(list);
}

void MapLine::FeedMyRenderr(const std::vector<Vector2>& list) {
    GameObject* root = gameObject()->Root();
    if (!rootCanvas.Get()) rootCanvas = root->GetComponent<Canvas>();
    if (!rootRT.Get()) rootRT = root->GetComponent<RectTransform>();
    if (!myRT.Get()) myRT = RectTransform::Of(gameObject());
    // A zero resolution counts as unset. It is chosen from the screen's orientation and then
    // stored, so later feeds keep using that first choice.
    if (OriginalResolution.x == 0 && OriginalResolution.y == 0)
        OriginalResolution = Screen::Width() > Screen::Height() ? Vector2{1920, 1080} : Vector2{1080, 1920};
    resSet = true;
    const Vector2 R = OriginalResolution;
    const Rect own = myRT->rect();
    const float W = own.width, H = own.height;
    // Works on a copy, so the spline keeps its authored coordinates and repeated redraws do not
    // scale them twice. With a resolution of 1080x1920 and a rect of 540x960, the point (540, 960)
    // becomes (270, 480).
    std::vector<Vector2> pts = list;
    for (auto& p : pts) p = {R.x != 0 ? p.x * W / R.x : 0, R.y != 0 ? p.y * H / R.y : 0};
    Canvas* c = rootCanvas.Get();
    // A root canvas with a world camera adds a second scaling, by the rect's height over 10 on
    // both axes: height 10 changes nothing, height 20 doubles the points.
    if (c && c->worldCamera.Get())
        for (auto& p : pts) p = {p.x * H / 10, p.y * H / 10};
    ++redraws_;
    if (UILineRenderer* r = myRend()) {
        r->Points = std::move(pts);
        r->SetAllDirty();
    }
}

void MapLine::ResetLineRenderer() {
    // Only the drawn points go; the spline is untouched, so the next ResetTheLineOnEnable brings
    // the line back.
    if (UILineRenderer* r = myRend()) {
        r->Points.clear();
        r->SetAllDirty();
    }
}

std::vector<Vector3> MapLine::Vector2ToVector3ListArray(const std::vector<Vector2>& list) const {
    std::vector<Vector3> out;
    out.reserve(list.size());
    for (Vector2 p : list) out.push_back({p.x, p.y, CustomZPointForLine});
    return out;
}

void MapLine::DumpState(nlohmann::json& out) const {
    out["redraws"] = redraws_;
    out["OriginalResolution"] = {OriginalResolution.x, OriginalResolution.y};
}

// ---- MapLineAnimated ----------------------------------------------------------------

void MapLineAnimated::References() {
    if (!line.Get()) line = GetComponent<UILineRenderer>();
}

float MapLineAnimated::offset() const {
    UILineRenderer* l = line.Get();
    return l ? l->MarkOffset : 0;
}

void MapLineAnimated::offset(float v) {
    if (UILineRenderer* l = line.Get()) l->MarkOffset = v;
}

void MapLineAnimated::OnEnable() {
    References();
    if (Animate) StartAnimating();
}

void MapLineAnimated::StartAnimating() {
    UILineRenderer* l = line.Get();
    if (!l) return;
    // Ends any earlier run first, or two coroutines would both advance the same offset.
    StopAnimating();
    // Spacing, speed and direction are read once here and handed to Move, so later changes to them
    // take effect only after another StartAnimating.
    float max = l->MarkSpacing, s = speed;
    if (l->LineList) {
        max *= 2;
        s *= 2;
    }
    if (direction == AnimateLine2DDirection::Backwards) s = -s;
    AnimRoutine = StartCoroutine(Move(max, s));
}

void MapLineAnimated::StopAnimating() {
    if (AnimRoutine) StopCoroutine(AnimRoutine);
    // The handle is emptied so that a second stop finds nothing to do.
    AnimRoutine = Coroutine();
}

Routine MapLineAnimated::Move(float max, float s) {
    // Checked before the first wait and after each step. Once it fails the coroutine ends for
    // good, so setting Animate again needs a new StartAnimating.
    auto running = [this] { return gameObject()->ActiveInHierarchy() && Animate; };
    if (!running()) co_return;
    co_await NextFrame();
    for (;;) {
        // Fetched anew each frame, because the renderer may have gone while the coroutine was
        // waiting.
        UILineRenderer* l = line.Get();
        if (!l) co_return;
        float o = l->MarkOffset + s * Time::UnscaledDeltaTime();
        // Wrapping keeps the overshoot instead of jumping to 0, so the motion stays even: with max
        // 40, an offset of 38 plus a step of 5 gives 43 and then 3. The next line does the same
        // for negative speeds.
        if (o > max) o -= max;
        if (o < 0) o += max;
        l->MarkOffset = o;
        l->SetAllDirty();
        if (!running()) co_return;
        co_await NextFrame();
    }
}

void MapLineAnimated::DumpState(nlohmann::json& out) const {
    out["Animate"] = Animate;
    out["offset"] = offset();
    out["running"] = AnimRoutine.IsRunning();
}
