/*
 * Makes, loads, reads and recolours SDL surfaces in the CPU's memory, and cuts a bordered picture
 * into nine pieces that stretch separately. The creating and SVG paths end in RGBA32, whose byte
 * order is the same on every machine. Loaders take a path or text, return an owned surface, and on
 * failure return null with the reason left in SDL's error string. The slicing works on plain
 * rectangles, so it can serve a surface blit or another way of drawing.
 */
#include "engine/gfx/Surface.h"

#include "engine/gfx/ImageHeader.h"

#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

namespace engine {

// A side of zero or less becomes 1, so an empty request still yields a 1x1 surface. Null comes
// back only when SDL cannot create it.
SurfacePtr CreateSurface(int w, int h) {
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, std::max(1, w), std::max(1, h), 32,
                                                SDL_PIXELFORMAT_RGBA32));
    if (s) SDL_FillRect(s.get(), nullptr, 0);
    return s;
}

SurfacePtr ConvertToRGBA(SDL_Surface* src) {
    if (!src) return nullptr;
    return SurfacePtr(SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_RGBA32, 0));
}

// The conversion makes a new surface even when the format already matches, so the result shares no
// pixels with the source.
SurfacePtr CopySurface(SDL_Surface* src) {
    return ConvertToRGBA(src);
}

SurfacePtr LoadSvgFromMemory(const std::string& svg, int width, int height) {
    // The drawn size always comes from here, never from the rasteriser's reading of the file:
    // a missing side follows the declared proportions, and nothing over the side limit is made.
    // (Text without a stated size is refused too: SDL_image keeps what it parsed of such text.)
    std::string why;
    const std::optional<ImageHeader> declared = ReadImageHeader(svg, &why);
    if (!declared || declared->format != ImageFormat::Svg) {
        SDL_SetError("%s", declared ? "not an SVG image" : why.c_str());
        return nullptr;
    }
    // The limit is checked on the size to be drawn, before rasterising, so an oversized request
    // costs no pixel memory.
    const auto [w, h] = SvgDrawSize(*declared, width, height);
    if (std::max(w, h) > kMaxImageSide || std::min(w, h) < 1) {
        SDL_SetError("SVG image drawn at %dx%d: outside 1..%d pixels a side", w, h, kMaxImageSide);
        return nullptr;
    }
    // The stream reads the string's bytes in place, so svg must stay alive until the close below.
    // The SVG loader leaves the stream open, which is why it is closed here on success and failure
    // alike.
    SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
    if (!rw) return nullptr;
    SurfacePtr raw(IMG_LoadSizedSVG_RW(rw, w, h));
    SDL_RWclose(rw);
    if (!raw) return nullptr;
    return ConvertToRGBA(raw.get());
}

SurfacePtr LoadSvg(const std::filesystem::path& path, int width, int height) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        SDL_SetError("cannot open %s", path.string().c_str());
        return nullptr;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return LoadSvgFromMemory(ss.str(), width, height);
}

SurfacePtr LoadImageFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        SDL_SetError("cannot open %s", path.string().c_str());
        return nullptr;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::string why;
    SurfacePtr s = DecodeBoundedImage(ss.str(), kMaxImageSide, &why);
    if (!s) SDL_SetError("%s: %s", path.string().c_str(), why.c_str());
    return s;
}

// Reads four bytes per pixel, so the surface must be a 32-bit one. Coordinates outside it, or a
// null surface, give transparent black.
SDL_Color PixelAt(SDL_Surface* s, int x, int y) {
    if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return {0, 0, 0, 0};
    const auto* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
    Uint32 px = reinterpret_cast<const Uint32*>(row)[x];
    SDL_Color c;
    SDL_GetRGBA(px, s->format, &c.r, &c.g, &c.b, &c.a);
    return c;
}

// Changes the pixels in place: hue first, then saturation, then the blend to white. Alpha is kept.
void AdjustColors(SDL_Surface* s, const ColorAdjust& adj) {
    if (!s || adj.IsIdentity()) return;
    const float sat = adj.saturation / 100.0f;
    const float white = std::clamp(adj.white, 0.0f, 1.0f);
    // Hue rotation about the grey axis.
    const float rad = adj.hue * 3.14159265f / 180.0f;
    const float cs = std::cos(rad), sn = std::sin(rad);
    // Each row sums to 1 at every angle, so greys keep their value and only coloured pixels turn.
    // At angle 0 this is the identity.
    const float m[3][3] = {{0.213f + cs * 0.787f - sn * 0.213f, 0.715f - cs * 0.715f - sn * 0.715f,
                            0.072f - cs * 0.072f + sn * 0.928f},
                           {0.213f - cs * 0.213f + sn * 0.143f, 0.715f + cs * 0.285f + sn * 0.140f,
                            0.072f - cs * 0.072f - sn * 0.283f},
                           {0.213f - cs * 0.213f - sn * 0.787f, 0.715f - cs * 0.715f + sn * 0.715f,
                            0.072f + cs * 0.928f + sn * 0.072f}};
    const bool rotate = adj.hue != 0;
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            Uint8 r8, g8, b8, a8;
            SDL_GetRGBA(row[x], s->format, &r8, &g8, &b8, &a8);
            if (a8 == 0) continue;
            float c[3] = {r8 / 255.0f, g8 / 255.0f, b8 / 255.0f};
            if (rotate) {
                float o[3];
                // Every output channel needs all three old ones, so the results wait in o until
                // the row products are done.
                for (int i = 0; i < 3; ++i) o[i] = m[i][0] * c[0] + m[i][1] * c[1] + m[i][2] * c[2];
                for (int i = 0; i < 3; ++i) c[i] = o[i];
            }
            float grey = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
            Uint8 out[3];
            for (int i = 0; i < 3; ++i) {
                // Saturation 100 leaves the channel alone, 0 gives plain grey, and more than 100
                // pushes it away from grey.
                float v = grey + (c[i] - grey) * sat;
                // Moves the channel part of the way to 1: 0.2 with white 0.5 becomes 0.6. Values
                // may leave 0..1 until the clamp below.
                v = v + (1.0f - v) * white;
                out[i] = static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
            }
            row[x] = SDL_MapRGBA(s->format, out[0], out[1], out[2], a8);
        }
    }
    SDL_UnlockSurface(s);
}

// Returns up to nine source and destination pairs, row by row from the top left. Corners keep
// their scaled border size, edges stretch along one axis and the centre along both.
std::vector<SlicePiece> NineSlice(const SDL_Rect& src, const Borders& b, const SDL_FRect& dst,
                                  float borderScale) {
    std::vector<SlicePiece> out;
    // Destination border sizes, shrunk evenly when the target is too small.
    float l = b.left * borderScale, r = b.right * borderScale;
    float t = b.top * borderScale, bo = b.bottom * borderScale;
    // Each axis shrinks on its own. Borders of 20 and 20 in a width of 30 give k = 0.75, so 15
    // each and no middle column. The test for a positive sum keeps the division away from zero.
    if (l + r > dst.w && l + r > 0) {
        float k = dst.w / (l + r);
        l *= k;
        r *= k;
    }
    if (t + bo > dst.h && t + bo > 0) {
        float k = dst.h / (t + bo);
        t *= k;
        bo *= k;
    }
    // Source cuts use the unscaled borders; borderScale and the shrinking affect the destination
    // only.
    const int sx[4] = {src.x, src.x + b.left, src.x + src.w - b.right, src.x + src.w};
    const int sy[4] = {src.y, src.y + b.top, src.y + src.h - b.bottom, src.y + src.h};
    const float dx[4] = {dst.x, dst.x + l, dst.x + dst.w - r, dst.x + dst.w};
    const float dy[4] = {dst.y, dst.y + t, dst.y + dst.h - bo, dst.y + dst.h};
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            SDL_Rect s{sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j]};
            SDL_FRect d{dx[i], dy[j], dx[i + 1] - dx[i], dy[j + 1] - dy[j]};
            // Drops pieces with no area, such as the sides of a picture without borders or a
            // middle squeezed out by the shrinking.
            if (s.w <= 0 || s.h <= 0 || d.w <= 0 || d.h <= 0) continue;
            out.push_back({s, d});
        }
    }
    return out;
}

void BlitNineSlice(SDL_Surface* src, const SDL_Rect& srcRect, const Borders& borders,
                   SDL_Surface* dst, const SDL_Rect& dstRect) {
    SDL_FRect fd{static_cast<float>(dstRect.x), static_cast<float>(dstRect.y),
                 static_cast<float>(dstRect.w), static_cast<float>(dstRect.h)};
    for (const auto& p : NineSlice(srcRect, borders, fd)) {
        SDL_Rect s = p.src;
        // Edges are rounded, not sizes, so neighbours meet without a gap or overlap. Borders of 20
        // and 20 in a width of 25 shrink to 12.5; the shared edge rounds to 13, leaving pieces 13
        // and 12 wide.
        int x0 = static_cast<int>(std::lround(p.dst.x)),
            y0 = static_cast<int>(std::lround(p.dst.y));
        int x1 = static_cast<int>(std::lround(p.dst.x + p.dst.w));
        int y1 = static_cast<int>(std::lround(p.dst.y + p.dst.h));
        SDL_Rect d{x0, y0, x1 - x0, y1 - y0};
        // A piece thinner than a pixel can round to nothing and is skipped.
        if (d.w <= 0 || d.h <= 0) continue;
        SDL_BlitScaled(src, &s, dst, &d);
    }
}

}  // namespace engine
