/*
 * Draws a tinted layer with an elliptical soft-edged opening cut out by composition. Draw maps the
 * bounds of the followed rect from world to screen, fills the layer around the rim's box with up
 * to four rectangles, and stretches one cached rim picture over the box itself. CoverAt answers
 * the same question for a single world point without drawing; both rest on RimAlpha, so picture
 * and query agree on the fade.
 */
#include "engine/gfx/HoleShade.h"

#include <algorithm>
#include <cmath>

#include "engine/gfx/Canvas.h"

namespace engine {

namespace {

float Smooth(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Opacity at normalised ellipse radius d (1 at the edge of the clear middle).
float RimAlpha(float d, float softness) {
    // A hard edge, which also avoids dividing by zero. With softness 0.25, radius 1.125 is halfway
    // through the rim and gives opacity 0.5.
    if (softness <= 0) return d <= 1 ? 0.0f : 1.0f;
    return Smooth((d - 1) / softness);
}

}  // namespace

TexturePtr HoleShade::RimTexture(float softness, int size) {
    softness = std::max(0.0f, softness);
    TexturePtr tex = Texture::Create(size, size, "HoleShadeRim");
    SDL_Surface* s = tex->surface();
    if (!s) return tex;
    SDL_LockSurface(s);
    const float outer = 1 + softness;
    for (int y = 0; y < size; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < size; ++x) {
            // Pixel centre in -outer..outer (the clear ellipse has radius 1).
            const float u = ((x + 0.5f) / size * 2 - 1) * outer;
            const float v = ((y + 0.5f) / size * 2 - 1) * outer;
            const float a = RimAlpha(std::sqrt(u * u + v * v), softness);
            // White with varying alpha, so the tint alone sets the colour. Corners of the box lie
            // beyond the outer ellipse, where the opacity is clamped to 1, so they match the plain
            // fills next to them. Pixels are written as 32-bit values.
            row[x] = SDL_MapRGBA(s->format, 255, 255, 255, static_cast<Uint8>(std::lround(a * 255)));
        }
    }
    SDL_UnlockSurface(s);
    tex->MarkChanged();
    return tex;
}

Rect HoleShade::HoleWorldRect() const {
    RectTransform* h = hole.Get();
    if (!h) return {};
    Vector3 c[4];
    h->GetWorldCorners(c);
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    // Taking the extremes of all four corners also covers a rotated or mirrored rect, whose first
    // corner need not be the lowest.
    for (const Vector3& p : c) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

float HoleShade::CoverAt(Vector2 world) const {
    const Rect r = HoleWorldRect();
    if (r.width <= 0 || r.height <= 0) return 1;
    // Offset from the centre in half sizes, so the ellipse becomes a unit circle. For an opening
    // 200 wide, a point 112.5 right of the centre has u = 1.125.
    const float u = (world.x - (r.x + r.width / 2)) / (r.width / 2);
    const float v = (world.y - (r.y + r.height / 2)) / (r.height / 2);
    return RimAlpha(std::sqrt(u * u + v * v), softness);
}

void HoleShade::Draw(DrawContext& ctx) {
    Color tint = color;
    tint.a *= ctx.alpha;
    if (tint.a <= 0.001f) return;
    DrawParams layer;
    PlaceQuad(ctx, layer);
    const SDL_FRect L = layer.dst;
    const Rect hw = HoleWorldRect();
    RectTransform* own = rectTransform();
    if (hw.width <= 0.5f || hw.height <= 0.5f || !own) {
        ctx.renderer.FillRect(L, tint);
        return;
    }
    // World to screen through the layer's own placement.
    const Affine2D toScreen = ctx.toScreen * own->WorldMatrix().Inverse();
    const Vector2 a = toScreen.Apply({hw.x, hw.y});
    const Vector2 b = toScreen.Apply({hw.x + hw.width, hw.y + hw.height});
    const float hx0 = std::min(a.x, b.x), hx1 = std::max(a.x, b.x);
    const float hy0 = std::min(a.y, b.y), hy1 = std::max(a.y, b.y);
    // The rim picture spans the opening grown by the rim on every side.
    const float s = std::max(0.0f, softness);
    const float gx = (hx1 - hx0) / 2 * s, gy = (hy1 - hy0) / 2 * s;
    // On whole pixels, so the rim picture and the fills around it meet without a seam.
    const float fx0 = std::floor(hx0 - gx), fy0 = std::floor(hy0 - gy);
    const SDL_FRect F{fx0, fy0, std::ceil(hx1 + gx) - fx0, std::ceil(hy1 + gy) - fy0};

    const SDL_Rect clip{static_cast<int>(std::floor(L.x)), static_cast<int>(std::floor(L.y)),
                        static_cast<int>(std::ceil(L.x + L.w) - std::floor(L.x)),
                        static_cast<int>(std::ceil(L.y + L.h) - std::floor(L.y))};
    ctx.renderer.PushClip(clip);
    // The rectangles must not overlap each other or the rim's box, since a translucent tint would
    // darken twice there. Each edge is clamped to the layer: with the box wholly above it, the
    // "below" strip covers the layer and my1 < my0 drops the side strips.
    const float lx1 = L.x + L.w, ly1 = L.y + L.h;
    const float fx1 = F.x + F.w, fy1 = F.y + F.h;
    // Above, below, then left and right of the rim's box.
    if (F.y > L.y) ctx.renderer.FillRect({L.x, L.y, L.w, std::min(F.y, ly1) - L.y}, tint);
    if (fy1 < ly1) ctx.renderer.FillRect({L.x, std::max(fy1, L.y), L.w, ly1 - std::max(fy1, L.y)}, tint);
    const float my0 = std::max(F.y, L.y), my1 = std::min(fy1, ly1);
    if (my1 > my0) {
        if (F.x > L.x) ctx.renderer.FillRect({L.x, my0, std::min(F.x, lx1) - L.x, my1 - my0}, tint);
        if (fx1 < lx1) ctx.renderer.FillRect({std::max(fx1, L.x), my0, lx1 - std::max(fx1, L.x), my1 - my0}, tint);
    }
    // The picture is in normalised units and stretched to any opening, so only a new softness
    // calls for a new one, not movement or scaling.
    if (!rim_ || rimSoftness_ != s) {
        rim_ = RimTexture(s);
        rimSoftness_ = s;
    }
    DrawParams p;
    p.dst = F;
    p.tint = tint;
    ctx.renderer.DrawTexture(*rim_, p);
    ctx.renderer.PopClip();
}

void HoleShade::DumpState(nlohmann::json& out) const {
    const Rect r = HoleWorldRect();
    out["hole"] = {r.x, r.y, r.width, r.height};
    out["softness"] = softness;
    out["alpha"] = color.a;
}

}  // namespace engine
