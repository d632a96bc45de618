/*
 * Turns fills, pictures, sprites and clip rectangles into SDL render calls, with quicker routes
 * for SDL's software renderer that prepare pixels on the CPU. While recording, a draw is kept as a
 * DrawCommand; otherwise DrawSprite settles colour variant and image type, DrawRegion picks blend
 * mode and route, and Copy usually does the last blit. Uploads, baked copies, composed slices and
 * region scans are keyed by texture address plus version, and a weak owner tells a new texture at
 * a reused address from the old one. A clear is held back, so a route that touches the target must
 * settle it first. Prune drops what belongs to dead pictures and advances the frame count that
 * slices age by.
 */
#include "engine/gfx/Renderer2D.h"

#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "engine/gfx/ChannelTables.h"
#include "engine/gfx/Color.h"
#include "engine/gfx/DrawList.h"
#include "engine/gfx/SoftwareBlit.h"

namespace engine {

namespace {
SDL_Color ToSdl(const Color& c) {
    return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
}

SDL_FPoint Rotate(SDL_FPoint p, SDL_FPoint c, float cs, float sn) {
    // Counter-clockwise on screen (y down).
    float dx = p.x - c.x, dy = p.y - c.y;
    // With y down, a quarter turn (cs 0, sn 1) takes a point one pixel right of the centre, dx 1
    // and dy 0, to (0, -1), which is straight above it.
    return {c.x + dx * cs + dy * sn, c.y - dx * sn + dy * cs};
}
}  // namespace

namespace {
// Guards g_renderers, which the constructor, the destructor and AllUploadBytes all touch.
std::mutex g_renderersMutex;
// Non-owning. A renderer adds itself when built and removes itself first thing in its destructor,
// so a pointer read under the lock refers to a live object.
std::vector<const Renderer2D*> g_renderers;
}  // namespace

Renderer2D::Renderer2D(SDL_Renderer* renderer) : renderer_(renderer) {
    {
        std::lock_guard lock(g_renderersMutex);
        g_renderers.push_back(this);
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_RendererInfo info;
    // A failed query, as with a null renderer, leaves software_ false and so keeps DrawRegion and
    // DrawSlicePieces off their CPU routes.
    software_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
}

// Carries out the clear that Clear() put off. With none pending it returns at once, so a drawing
// method can call it without checking.
void Renderer2D::FlushClear() const {
    if (!clearPending_) return;
    clearPending_ = false;
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, clearColor_.r, clearColor_.g, clearColor_.b, clearColor_.a);
    SDL_RenderClear(renderer_);
    // The innermost clip goes back on, because PushClip may have run between Clear() and the first
    // drawing.
    if (!clips_.empty()) SDL_RenderSetClipRect(renderer_, &clips_.back());
}

// Decides whether a picture may replace the pending clear. With a clip active the answer is no,
// since pixels outside the clip would keep the last frame. On an 800 by 600 target {-10, 0, 820,
// 600} covers, while {0, 0, 799.5, 600} does not.
bool Renderer2D::CoversTarget(const SDL_FRect& r) const {
    if (!clips_.empty()) return false;
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return r.x <= 0 && r.y <= 0 && r.x + r.w >= w && r.y + r.h >= h;
}

std::size_t Renderer2D::BakedHash::operator()(const BakedKey& k) const {
    std::size_t h = std::hash<const void*>()(k.texture);
    // Two 32-bit fields share one 64-bit word. The low one is cast to uint32 first, otherwise a
    // negative y would sign-extend and overwrite the bits of x. Multiplying before each xor makes
    // the order of the words count.
    for (std::uint64_t v : {std::uint64_t(k.version), std::uint64_t(k.x) << 32 | std::uint32_t(k.y),
                            std::uint64_t(k.sw) << 32 | std::uint32_t(k.sh),
                            std::uint64_t(k.w) << 32 | std::uint32_t(k.h), std::uint64_t(k.tint)})
        h = h * 1099511628211ULL ^ std::hash<std::uint64_t>()(v);
    return h;
}

// Returns the src part of the picture scaled to w by h with the tint multiplied in, from the cache
// or newly made. Null means the texture has no surface or SDL could not create or fill the copy,
// and callers then go on to another route.
TexturePtr Renderer2D::Baked(Texture& tex, const SDL_Rect& src, int w, int h, SDL_Color tint) {
    SDL_Surface* from = tex.surface();
    if (!from) return nullptr;
    // One byte for each channel, red highest: a tint of 255, 128, 0, 255 packs to 0xFF8000FF.
    const std::uint32_t packed = std::uint32_t(tint.r) << 24 | std::uint32_t(tint.g) << 16 |
                                 std::uint32_t(tint.b) << 8 | tint.a;
    BakedKey key{&tex, tex.version(), src.x, src.y, src.w, src.h, w, h, packed};
    auto it = baked_.find(key);
    if (it != baked_.end()) {
        // A matching key with an expired owner belongs to an earlier texture at the same address,
        // so its copy shows the wrong picture. Its area is the same w by h, as both are part of
        // the key.
        if (!it->second.first.expired()) return it->second.second;
        bakedPixels_ -= static_cast<long>(w) * h;
        baked_.erase(it);
    }
    // Over budget the whole cache goes at once, not entry by entry. A copy that a caller still
    // holds lives on through its TexturePtr.
    if (bakedPixels_ + static_cast<long>(w) * h > kBakedPixelCap) {
        baked_.clear();
        bakedPixels_ = 0;
    }
    SurfacePtr out = CreateSurface(w, h);
    if (!out) return nullptr;
    // The surface belongs to the texture and is shared with other blits, so its blend mode and
    // mods are saved here and put back below, also when the blit fails. Left in place, the tint
    // would leak into later uses of the surface.
    SDL_BlendMode blend;
    Uint8 r, g, b, a;
    SDL_GetSurfaceBlendMode(from, &blend);
    SDL_GetSurfaceColorMod(from, &r, &g, &b);
    SDL_GetSurfaceAlphaMod(from, &a);
    // Without this the blit would blend onto the new surface instead of copying colour and alpha
    // as they are.
    SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
    SDL_SetSurfaceColorMod(from, tint.r, tint.g, tint.b);
    SDL_SetSurfaceAlphaMod(from, tint.a);
    SDL_Rect s = src, d{0, 0, w, h};
    const int rc = SDL_BlitScaled(from, &s, out.get(), &d);
    SDL_SetSurfaceBlendMode(from, blend);
    SDL_SetSurfaceColorMod(from, r, g, b);
    SDL_SetSurfaceAlphaMod(from, a);
    if (rc != 0) return nullptr;
    auto baked = std::make_shared<Texture>(std::move(out), tex.name() + "#baked");
    // The source is held weakly and the copy strongly: the cache does not keep a picture alive,
    // and Prune can see when it has gone.
    baked_[key] = {tex.weak_from_this(), baked};
    bakedPixels_ += static_cast<long>(w) * h;
    return baked;
}

// Estimates texture memory at four bytes a pixel from the size noted at upload, so 256 by 256
// counts as 262144 bytes. The scratch texture is not included.
std::size_t Renderer2D::UploadBytes() const {
    std::size_t bytes = 0;
    for (const auto& [k, u] : uploads_)
        if (u.tex) bytes += static_cast<std::size_t>(u.w) * u.h * 4;
    return bytes;
}

std::size_t Renderer2D::AllUploadBytes() {
    std::lock_guard lock(g_renderersMutex);
    std::size_t bytes = 0;
    for (const Renderer2D* r : g_renderers) bytes += r->UploadBytes();
    return bytes;
}

Renderer2D::~Renderer2D() {
    {
        // Unregistering comes before the uploads are destroyed, so AllUploadBytes cannot walk a
        // map that is being torn down.
        std::lock_guard lock(g_renderersMutex);
        std::erase(g_renderers, this);
    }
    // These textures belong to renderer_, which is not destroyed here: its owner must do that
    // after this destructor has run.
    for (auto& [k, u] : uploads_)
        if (u.tex) SDL_DestroyTexture(u.tex);
    if (sliceScratch_) SDL_DestroyTexture(sliceScratch_);
}

int Renderer2D::width() const {
    // Starts at zero so that a failed query reports an empty target instead of garbage.
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return w;
}

int Renderer2D::height() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return h;
}

// The clear waits for the first drawing: an opaque picture covering the whole target
// replaces it.
void Renderer2D::Clear(const Color& c) {
    // A second Clear before any drawing just replaces the colour.
    clearColor_ = ToSdl(c);
    clearPending_ = true;
}

// Needed when a frame may end with nothing drawn: the clear would otherwise stay pending and the
// target would still show its old pixels.
void Renderer2D::Flush() { FlushClear(); }

void Renderer2D::FillRect(const SDL_FRect& rect, const Color& c) {
    // Recording touches no SDL state, and a pending clear stays pending.
    if (recording_) {
        DrawCommand d;
        d.kind = DrawCommand::Kind::Fill;
        d.area = rect;
        d.colour = c;
        return Record(std::move(d));
    }
    FlushClear();
    SDL_Color s = ToSdl(c);
    // FillUniform gets the first try; SDL's own fill runs only when it returns false.
    if (FillUniform(rect, s)) return;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, s.r, s.g, s.b, s.a);
    SDL_RenderFillRectF(renderer_, &rect);
}

// Narrows drawing to the overlap of rect and the current clip. Each stack entry already is the
// overlap of those beneath it, so only the last one is consulted. Inside {0, 0, 100, 100}, pushing
// {50, 50, 100, 100} leaves {50, 50, 50, 50}.
void Renderer2D::PushClip(const SDL_Rect& rect) {
    if (recording_) {
        DrawCommand d;
        d.kind = DrawCommand::Kind::PushClip;
        d.clip = rect;
        return Record(std::move(d));
    }
    SDL_Rect r = rect;
    if (!clips_.empty()) {
        SDL_Rect out;
        // Clips that do not meet still push an entry, an empty one, so that pushes and pops keep
        // matching.
        if (!SDL_IntersectRect(&clips_.back(), &rect, &out)) out = {0, 0, 0, 0};
        r = out;
    }
    clips_.push_back(r);
    SDL_RenderSetClipRect(renderer_, &r);
}

void Renderer2D::PopClip() {
    if (recording_) {
        DrawCommand d;
        d.kind = DrawCommand::Kind::PopClip;
        return Record(std::move(d));
    }
    // A pop on an empty stack is tolerated; the null below then switches clipping off.
    if (!clips_.empty()) clips_.pop_back();
    SDL_RenderSetClipRect(renderer_, clips_.empty() ? nullptr : &clips_.back());
}

// True when drawing r could show nothing: it has no area, or it lies wholly beyond the current
// clip. Touching edges count as outside, so x = 100 is out for a clip of {0, 0, 100, 100}. Without
// a clip the target's own bounds are not tested.
bool Renderer2D::ClippedOut(const SDL_FRect& r) const {
    if (r.w <= 0 || r.h <= 0) return true;
    if (clips_.empty()) return false;
    const SDL_Rect& c = clips_.back();
    return r.x >= c.x + c.w || r.y >= c.y + c.h || r.x + r.w <= c.x || r.y + r.h <= c.y;
}

// Gives the SDL texture for the picture, made on first use and again when its version changes. It
// stays owned by uploads_ and may be destroyed by a later Upload or Prune, so callers must not
// keep or free it. Null means no pixels or a failed creation; the entry then holds no texture and
// the next call tries again.
SDL_Texture* Renderer2D::Upload(Texture& texture) {
    auto& u = uploads_[&texture];
    std::shared_ptr<Texture> owner = u.owner.lock();
    // The map is keyed by address, and a new Texture can be given the address of a dead one; only
    // the owner tells them apart.
    bool same = owner.get() == &texture;
    if (u.tex && same && u.version == texture.version()) return u.tex;
    if (u.tex) SDL_DestroyTexture(u.tex);
    SDL_Surface* pixels = texture.surface();
    SurfacePtr native;
    // The software renderer copies between equal formats without converting each pixel.
    if (pixels && nativeFormat_ != SDL_PIXELFORMAT_UNKNOWN &&
        pixels->format->format != nativeFormat_) {
        // If the conversion fails the original pixels are uploaded, which is slower to draw but
        // looks the same.
        native.reset(SDL_ConvertSurfaceFormat(pixels, nativeFormat_, 0));
        if (native) pixels = native.get();
    }
    u.tex = pixels ? SDL_CreateTextureFromSurface(renderer_, pixels) : nullptr;
    u.owner = texture.weak_from_this();
    u.version = texture.version();
    u.w = texture.width();
    u.h = texture.height();
    return u.tex;
}

// The order matters: baked copies and composed slices are Textures with uploads of their own.
// Dropping them first lets those uploads expire and be freed by the last loop in the same call.
void Renderer2D::Prune() {
    std::erase_if(natives_, [](const auto& n) { return n.second.owner.expired(); });
    // Copies made of pictures that are gone are never drawn again.
    for (auto it = baked_.begin(); it != baked_.end();) {
        if (it->second.first.expired()) {
            bakedPixels_ -= static_cast<long>(it->first.w) * it->first.h;
            it = baked_.erase(it);
        } else {
            ++it;
        }
    }
    // So do panels composed at sizes no longer drawn (a panel that scaled in, one closed).
    ++frames_;
    // Age is counted in Prune calls: a slice composed at frame 10 has age 1 when the next call
    // raises the count to 11. The byte total is lowered inside the test, which runs once for each
    // entry.
    std::erase_if(slices_, [this](const SliceEntry& e) {
        if (!e.source.expired() && frames_ - e.lastUsed <= kSliceIdleFrames) return false;
        sliceBytes_ -= 4L * e.composed->width() * e.composed->height();
        return true;
    });
    for (auto it = uploads_.begin(); it != uploads_.end();) {
        if (it->second.owner.expired()) {
            if (it->second.tex) SDL_DestroyTexture(it->second.tex);
            it = uploads_.erase(it);
        } else {
            ++it;
        }
    }
}

// Draws one part of a picture into dst by the cheapest route that applies. Corner colours go
// through geometry; on the software renderer an upright, unflipped, non-additive picture may use a
// prepared copy; the rest is copied or turned directly. Each prepared route returns once it has
// drawn, so their order is their priority.
void Renderer2D::DrawRegion(Texture& tex, const SDL_Rect& src, const SDL_FRect& dst,
                            const DrawParams& p) {
    if (dst.w <= 0 || dst.h <= 0 || src.w <= 0 || src.h <= 0) return;
    SDL_Texture* t = Upload(tex);
    if (!t) return;
    // When no pixel lets the background through, plain replacement gives the same image as
    // blending for less work. Opaque comes last as it may have to scan the pixels.
    const bool solid = !p.additive && !p.useCornerColors && p.tint.a >= 1.0f && Opaque(tex, src);
    // The held clear may be dropped only for a solid, unturned picture over the whole target;
    // otherwise the last frame would show through or around it.
    if (clearPending_ && !(solid && p.rotation == 0 && CoversTarget(dst))) FlushClear();
    clearPending_ = false;
    SDL_SetTextureBlendMode(t, p.additive ? SDL_BLENDMODE_ADD
                               : solid    ? SDL_BLENDMODE_NONE
                                          : SDL_BLENDMODE_BLEND);
    if (p.useCornerColors) {
        const float tw = static_cast<float>(tex.width()), th = static_cast<float>(tex.height());
        float u0 = src.x / tw, v0 = src.y / th, u1 = (src.x + src.w) / tw,
              v1 = (src.y + src.h) / th;
        // Flipping swaps texture coordinates and not corner positions, so the corner colours stay
        // where they are on screen.
        if (p.flipX) std::swap(u0, u1);
        if (p.flipY) std::swap(v0, v1);
        // Clockwise from the top left. p.corners is read with the same index, so it has to follow
        // this order.
        SDL_FPoint pts[4] = {{dst.x, dst.y},
                             {dst.x + dst.w, dst.y},
                             {dst.x + dst.w, dst.y + dst.h},
                             {dst.x, dst.y + dst.h}};
        SDL_FPoint uv[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
        float rad = p.rotation * 3.14159265f / 180.0f;
        float cs = std::cos(rad), sn = std::sin(rad);
        SDL_Vertex v[4];
        for (int i = 0; i < 4; ++i) {
            v[i].position = p.rotation != 0 ? Rotate(pts[i], p.rotationCentre, cs, sn) : pts[i];
            v[i].color = ToSdl(ColorMul(p.tint, p.corners[i]));
            v[i].tex_coord = uv[i];
        }
        // Two triangles that share the diagonal from top left to bottom right.
        const int idx[6] = {0, 1, 2, 0, 2, 3};
        SDL_SetTextureColorMod(t, 255, 255, 255);
        SDL_SetTextureAlphaMod(t, 255);
        const bool unclip = DropClip();
        SDL_RenderGeometry(renderer_, t, v, 4, idx, 6);
        if (unclip) RestoreClip();
        return;
    }
    SDL_Color c = ToSdl(p.tint);
    // The pending clear has been carried out by now, since a picture with a transparent tint does
    // not count as solid.
    if (c.a == 0) return;
    // SDL's software blitter is slow for scaled or tinted copies; small ones (particles,
    // coins, icons) draw a cached copy at their size and tint instead, one to one.
    if (software_ && !p.additive && p.rotation == 0 && !p.flipX && !p.flipY) {
        // Prepared copies have whole-pixel sizes. A side below half a pixel rounds to 0, which the
        // area and size tests below turn away.
        const int w = static_cast<int>(std::lround(dst.w)), h = static_cast<int>(std::lround(dst.h));
        // Tints in steps of 8 (alpha 4), so fading copies share a few cached pictures.
        auto step = [](Uint8 v, int k) {
            // Rounds to the nearest multiple: 100 in steps of 8 becomes 104. 254 would become 256
            // and wrap to 0 in a byte, hence the cap at 255.
            int r = (v + k / 2) / k * k;
            return static_cast<Uint8>(r > 255 ? 255 : r);
        };
        SDL_Color q{step(c.r, 8), step(c.g, 8), step(c.b, 8), step(c.a, 4)};
        const bool scaled = w != src.w || h != src.h;
        // Tested on the stepped tint, so a red of 252, which steps to 255, counts as untinted.
        // plain below looks at the exact tint instead.
        const bool tinted = q.r != 255 || q.g != 255 || q.b != 255 || q.a != 255;
        const long area = static_cast<long>(w) * h;
        const bool plain = c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255;
        // Large pictures drawn at one size and tint twice running keep a copy with the tint
        // multiplied in: SDL's modulated blend costs several times the plain one.
        const std::uint32_t packed = std::uint32_t(c.r) << 24 | std::uint32_t(c.g) << 16 |
                                     std::uint32_t(c.b) << 8 | c.a;
        // Tried before the copies below, which would hold the picture at its full drawn size even
        // where most of it lies off the target.
        if (scaled && DrawUniformOverflow(tex, src, dst, p, c, solid)) return;
        // The limit of half the cap keeps one picture from taking the whole pixel budget. In a
        // fade the tint differs from draw to draw, so SeenBefore keeps saying no here and the
        // untinted copy further down serves it.
        if (!plain && area > kBakedMaxArea && area <= kBakedPixelCap / 2 &&
            SeenBefore({&tex, tex.version(), src.x, src.y, src.w, src.h, w, h, packed}))
            if (TexturePtr copy = Baked(tex, src, w, h, c))
                if (SDL_Texture* bt = Upload(*copy)) {
                    SDL_SetTextureBlendMode(bt, SDL_BLENDMODE_BLEND);
                    SDL_SetTextureColorMod(bt, 255, 255, 255);
                    SDL_SetTextureAlphaMod(bt, 255);
                    // A whole-pixel position keeps the copy one to one; x = 10.6 draws at 11.
                    SDL_FRect at{std::round(dst.x), std::round(dst.y), static_cast<float>(w),
                                 static_cast<float>(h)};
                    Copy(*copy, bt, nullptr, at);
                    return;
                }
        // Large pictures drawn scaled at the same size twice running keep a copy at that size
        // without tint; the tint is applied exactly as it is drawn, as SDL would after scaling.
        if (scaled && area > kBakedMaxArea && area <= kBakedPixelCap / 2 &&
            SeenBefore({&tex, tex.version(), src.x, src.y, src.w, src.h, w, h, 0}))
            if (TexturePtr copy = Baked(tex, src, w, h, {255, 255, 255, 255}))
                if (SDL_Texture* bt = Upload(*copy)) {
                    SDL_SetTextureBlendMode(bt, solid && plain ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
                    // The copy holds no tint, so a fade changes just these mods while the kept
                    // picture stays the same.
                    SDL_SetTextureColorMod(bt, c.r, c.g, c.b);
                    SDL_SetTextureAlphaMod(bt, c.a);
                    SDL_FRect at{std::round(dst.x), std::round(dst.y), static_cast<float>(w),
                                 static_cast<float>(h)};
                    Copy(*copy, bt, nullptr, at);
                    return;
                }
        // The same at a size not drawn just before (a picture scaling in or pulsing): stretched
        // into the scratch texture and blended from there, as the kept copy would be.
        if (scaled && area > kBakedMaxArea && area <= kBakedPixelCap / 2 &&
            DrawStretched(tex, src, w, h, dst, c, solid && plain))
            return;
        if ((scaled || tinted) && w > 0 && h > 0 && area <= kBakedMaxArea)
            if (TexturePtr copy = Baked(tex, src, w, h, q))
                if (SDL_Texture* bt = Upload(*copy)) {
                    SDL_SetTextureBlendMode(bt, solid && !tinted ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
                    // The stepped tint is already in the pixels; modulating by it again would
                    // apply it twice.
                    SDL_SetTextureColorMod(bt, 255, 255, 255);
                    SDL_SetTextureAlphaMod(bt, 255);
                    SDL_FRect at{std::round(dst.x), std::round(dst.y), static_cast<float>(w),
                                 static_cast<float>(h)};
                    Copy(*copy, bt, nullptr, at);
                    return;
                }
    }
    // What no prepared copy has served is drawn from the upload itself, with the exact tint and
    // not the stepped one.
    SDL_SetTextureColorMod(t, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(t, c.a);
    int flip = (p.flipX ? SDL_FLIP_HORIZONTAL : 0) | (p.flipY ? SDL_FLIP_VERTICAL : 0);
    if (p.rotation == 0 && flip == 0) {
        // Additive pictures try CopyAdditiveInk first, and Copy takes over when it returns false.
        if (!p.additive || !CopyAdditiveInk(tex, t, src, dst)) Copy(tex, t, &src, dst);
    } else {
        // SDL wants the centre relative to dst: a centre at x = 150 with dst.x = 100 gives 50. The
        // angle is negated below because SDL turns clockwise, while p.rotation is
        // counter-clockwise as in Rotate.
        SDL_FPoint centre{p.rotationCentre.x - dst.x, p.rotationCentre.y - dst.y};
        const bool unclip = DropClip();
        if (!CopyTurned(tex, t, src, dst, -p.rotation, centre, flip))
            SDL_RenderCopyExF(renderer_, t, &src, &dst, -p.rotation, &centre, static_cast<SDL_RendererFlip>(flip));
        if (unclip) RestoreClip();
    }
}

// Draws a pie-shaped part of the picture as a fan of triangles from the centre to the rectangle's
// edge. p.dst must have a width and a height, since vertexAt divides by both; DrawSprite turns
// away empty ones first.
void Renderer2D::DrawRadial(Texture& tex, const SDL_Rect& src, const DrawParams& p) {
    // A pie leaves part of its rectangle bare, so the pending clear can't be skipped here as in
    // DrawRegion.
    FlushClear();
    SDL_Texture* t = Upload(tex);
    if (!t) return;
    float amount = std::clamp(p.fillAmount, 0.0f, 1.0f);
    if (amount <= 0) return;
    SDL_SetTextureBlendMode(t, p.additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(t, 255, 255, 255);
    SDL_SetTextureAlphaMod(t, 255);
    const SDL_FRect& d = p.dst;
    const float tw = static_cast<float>(tex.width()), th = static_cast<float>(tex.height());
    SDL_FPoint centre{d.x + d.w / 2, d.y + d.h / 2};
    // Start angle: origin 0 top, 1 right, 2 bottom, 3 left; measured clockwise from up.
    float start = (p.fillOrigin % 4) * 90.0f;
    const int segments = 48;
    std::vector<SDL_Vertex> verts;
    std::vector<int> idx;
    auto vertexAt = [&](float px, float py) {
        SDL_Vertex v;
        v.position = {px, py};
        v.color = ToSdl(p.tint);
        // The share of the way across dst picks the same share of src, so the picture stays fixed
        // while the pie grows over it.
        float fx = (px - d.x) / d.w, fy = (py - d.y) / d.h;
        v.tex_coord = {(src.x + fx * src.w) / tw, (src.y + fy * src.h) / th};
        return v;
    };
    verts.push_back(vertexAt(centre.x, centre.y));
    // A full circle has 48 steps. An amount of 0.25 takes 12, each of 7.5 degrees, and the
    // smallest amount still gets one triangle.
    int steps = std::max(1, static_cast<int>(std::ceil(segments * amount)));
    for (int i = 0; i <= steps; ++i) {
        float a = start + (p.fillClockwise ? 1 : -1) * 360.0f * amount * i / steps;
        float rad = a * 3.14159265f / 180.0f;
        float dx = std::sin(rad), dy = -std::cos(rad);
        // Ray from the centre to the rectangle's edge.
        float kx = dx != 0 ? (d.w / 2) / std::fabs(dx) : 1e9f;
        float ky = dy != 0 ? (d.h / 2) / std::fabs(dy) : 1e9f;
        // The nearer edge stops the ray. In a rectangle of 100 by 60 at 45 degrees, kx is 70.7 and
        // ky 42.4, so the ray ends on the top edge, 30 pixels right of the centre. The huge value
        // above stands for an edge that a parallel ray never meets.
        float k = std::min(kx, ky);
        verts.push_back(vertexAt(centre.x + dx * k, centre.y + dy * k));
        if (i > 0) {
            // Centre, previous edge point, new edge point. The first edge point has no predecessor
            // and makes no triangle.
            idx.push_back(0);
            idx.push_back(static_cast<int>(verts.size()) - 2);
            idx.push_back(static_cast<int>(verts.size()) - 1);
        }
    }
    // A turned image turns its fill with it, about the same centre as the other pictures.
    if (p.rotation != 0) {
        const float rad = p.rotation * 3.14159265f / 180.0f;
        const float cs = std::cos(rad), sn = std::sin(rad);
        for (SDL_Vertex& v : verts) v.position = Rotate(v.position, p.rotationCentre, cs, sn);
    }
    const bool unclip = DropClip();
    SDL_RenderGeometry(renderer_, t, verts.data(), static_cast<int>(verts.size()), idx.data(),
                       static_cast<int>(idx.size()));
    if (unclip) RestoreClip();
}

// Draws the whole picture into params.dst. Image type, fill and border settings are not looked at
// here; that is DrawSprite's work.
void Renderer2D::DrawTexture(Texture& texture, const DrawParams& params) {
    if (recording_) {
        DrawCommand d;
        d.kind = DrawCommand::Kind::Texture;
        d.texture = texture.weak_from_this().lock();
        d.version = texture.version();
        d.params = params;
        return Record(std::move(d));
    }
    SDL_Rect src{0, 0, texture.width(), texture.height()};
    if (params.adjust.IsIdentity()) {
        DrawRegion(texture, src, params.dst, params);
    } else {
        // The local pointer keeps the variant alive until DrawRegion has finished with it.
        TexturePtr v = texture.Variant(params.adjust);
        DrawRegion(*v, src, params.dst, params);
    }
}

// Works out which parts of the sprite go where and hands them on. Cases that break out of the
// switch end in the plain draw of the whole sprite at the bottom.
void Renderer2D::DrawSprite(const Sprite& sprite, const DrawParams& p) {
    if (recording_) {
        DrawCommand d;
        d.kind = DrawCommand::Kind::Sprite;
        d.texture = sprite.texture;
        d.version = sprite.texture ? sprite.texture->version() : 0;
        d.rect = sprite.rect;
        d.border = sprite.border;
        d.params = p;
        return Record(std::move(d));
    }
    // Checked before Variant is asked for, so a sprite wholly outside the clip costs no colour
    // treatment.
    if (!sprite.texture || ClippedOut(p.dst)) return;
    if (p.tint.a <= 0 && !p.useCornerColors) return;
    TexturePtr tex = sprite.texture->Variant(p.adjust);
    switch (p.type) {
        case ImageType::Sliced:
            if (sprite.border.Any() && p.rotation == 0 && p.dst.w <= 4096 && p.dst.h <= 4096) {
                int w = static_cast<int>(std::lround(p.dst.w)),
                    h = static_cast<int>(std::lround(p.dst.h));
                // At a size met for the first time the pieces are drawn without keeping anything.
                // When the same size comes again DrawSlicePieces declines and ComposedSlice builds
                // a copy to keep, so a panel that is scaling does not fill the cache with sizes
                // used once.
                if (DrawSlicePieces(sprite, *tex, w, h, p)) return;
                if (TexturePtr composed = ComposedSlice(sprite, *tex, w, h, p.borderScale)) {
                    DrawParams q = p;
                    q.adjust = {};  // composed from the treated texture already
                    // Takes the composed copy's rounded size, so it is drawn one to one and not
                    // stretched by a fraction of a pixel.
                    q.dst.w = static_cast<float>(w);
                    q.dst.h = static_cast<float>(h);
                    DrawTexture(*composed, q);
                    return;
                }
            }
            if (sprite.border.Any()) {
                // Reached for turned or very large panels, and when no composed copy could be
                // made. Each piece is then a draw of its own.
                for (const auto& piece :
                     NineSlice(sprite.rect, sprite.border, p.dst, p.borderScale))
                    DrawRegion(*tex, piece.src, piece.dst, p);
                return;
            }
            break;
        case ImageType::Filled: {
            float amount = std::clamp(p.fillAmount, 0.0f, 1.0f);
            if (amount <= 0) return;
            if (p.fillMethod == FillMethod::Radial360) {
                // A full circle is the whole rectangle, so the plain draw below serves it without
                // a fan.
                if (amount >= 1) break;
                DrawRadial(*tex, sprite.rect, p);
                return;
            }
            SDL_Rect src = sprite.rect;
            SDL_FRect dst = p.dst;
            if (p.fillMethod == FillMethod::Horizontal) {
                // Source and destination are cut by the same share, which keeps the picture from
                // being squashed. With src.w 200, dst.w 100, amount 0.25 and origin 1, the right
                // 50 source pixels fill the right 25 units. If the source rounds to 0 pixels,
                // DrawRegion draws nothing.
                int sw = static_cast<int>(std::lround(src.w * amount));
                float dw = dst.w * amount;
                if (p.fillOrigin == 1) {
                    src.x += src.w - sw;
                    dst.x += dst.w - dw;
                }
                src.w = sw;
                dst.w = dw;
            } else {
                int sh = static_cast<int>(std::lround(src.h * amount));
                float dh = dst.h * amount;
                if (p.fillOrigin == 0) {  // from the bottom
                    src.y += src.h - sh;
                    dst.y += dst.h - dh;
                }
                src.h = sh;
                dst.h = dh;
            }
            DrawRegion(*tex, src, dst, p);
            return;
        }
        case ImageType::Simple:
            break;
    }
    DrawRegion(*tex, sprite.rect, p.dst, p);
}

// Tells whether each pixel of the region has full alpha, so that DrawRegion can skip blending. A
// wrong yes would show as hard edges, a wrong no costs just a blend, so doubtful cases answer
// false.
bool Renderer2D::Opaque(Texture& tex, const SDL_Rect& src) {
    SDL_Surface* s = tex.surface();
    if (!s) return false;
    // A region over the whole surface uses the texture's own answer and needs no entry in the map.
    if (src.x <= 0 && src.y <= 0 && src.x + src.w >= s->w && src.y + src.h >= s->h)
        return tex.opaque();
    const BakedKey key{&tex, tex.version(), src.x, src.y, src.w, src.h, 0, 0, 0};
    if (auto it = regionOpaque_.find(key); it != regionOpaque_.end()) {
        // The answer counts only if the texture that was scanned still lives at this address.
        if (it->second.first.lock().get() == &tex) return it->second.second;
        regionOpaque_.erase(it);
    }
    // Prune does not visit this map, so this limit is what bounds it. Emptying it costs a fresh
    // scan for regions still in use.
    if (regionOpaque_.size() >= 4096) regionOpaque_.clear();
    SDL_Rect r;
    const SDL_Rect all{0, 0, s->w, s->h};
    // The region must lie wholly inside the surface, and the alpha test below relies on RGBA32,
    // which keeps alpha in the fourth byte of a pixel on either byte order.
    bool opaque = SDL_IntersectRect(&src, &all, &r) && SDL_RectEquals(&r, &src) &&
                  s->format->format == SDL_PIXELFORMAT_RGBA32;
    for (int y = r.y; opaque && y < r.y + r.h; ++y) {
        const auto* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
        for (int x = r.x; x < r.x + r.w; ++x)
            if (row[x * 4 + 3] != 255) {
                opaque = false;
                break;
            }
    }
    regionOpaque_[key] = {tex.weak_from_this(), opaque};
    return opaque;
}

// Tells whether the region is one single colour. Whole 32-bit pixels are compared, alpha included,
// so the channel order doesn't matter, but each pixel must be four bytes wide. Answers are cached
// as in Opaque.
bool Renderer2D::Uniform(Texture& tex, const SDL_Rect& src) {
    SDL_Surface* s = tex.surface();
    if (!s || s->format->BytesPerPixel != 4) return false;
    const BakedKey key{&tex, tex.version(), src.x, src.y, src.w, src.h, 0, 0, 0};
    if (auto it = regionUniform_.find(key); it != regionUniform_.end()) {
        if (it->second.first.lock().get() == &tex) return it->second.second;
        regionUniform_.erase(it);
    }
    if (regionUniform_.size() >= 4096) regionUniform_.clear();
    SDL_Rect r;
    const SDL_Rect all{0, 0, s->w, s->h};
    bool uniform = SDL_IntersectRect(&src, &all, &r) && SDL_RectEquals(&r, &src);
    // Read only once the region is known to lie inside the surface; otherwise the address could be
    // outside its pixels.
    const Uint32 first = uniform ? *reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) +
                                                                    r.y * s->pitch + r.x * 4)
                                 : 0;
    for (int y = r.y; uniform && y < r.y + r.h; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        for (int x = r.x; x < r.x + r.w; ++x)
            if (row[x] != first) {
                uniform = false;
                break;
            }
    }
    regionUniform_[key] = {tex.weak_from_this(), uniform};
    return uniform;
}

// SDL's software renderer stretches a picture that reaches past the target into a scratch
// surface of its whole drawn size, then blends that (a shade drawn oversized to cover any
// screen costs tens of megabytes a frame). A picture of one colour is the same at any part:
// only the part inside the target and the clip is drawn, from a copy of that size in the
// same colour, blended as SDL blends its scratch surface.
bool Renderer2D::DrawUniformOverflow(Texture& tex, const SDL_Rect& src, const SDL_FRect& dst,
                                     const DrawParams& p, SDL_Color c, bool solid) {
    // Where SDL puts it: each of position and size cut to whole pixels.
    const SDL_Rect d{static_cast<int>(dst.x), static_cast<int>(dst.y), static_cast<int>(dst.w),
                     static_cast<int>(dst.h)};
    // True from this method means the draw is settled, even if nothing was visible; false sends
    // DrawRegion on to its other routes. On an 800 by 600 target, a dst of {-100, -100, 1000, 800}
    // needs a copy of just 800 by 600.
    const int tw = width(), th = height();
    if (d.w <= 0 || d.h <= 0) return false;
    // A picture wholly on the target gains nothing here.
    if (d.x >= 0 && d.y >= 0 && d.x + d.w <= tw && d.y + d.h <= th) return false;
    if (!Uniform(tex, src)) return false;
    SDL_Rect bounds{0, 0, tw, th}, visible;
    if (!clips_.empty() && !SDL_IntersectRect(&bounds, &clips_.back(), &bounds)) return true;
    if (!SDL_IntersectRect(&d, &bounds, &visible)) return true;
    // Held at one tint (not fading) the copy takes the tint in, as large tinted pictures do.
    const SDL_Rect one{src.x, src.y, 1, 1};
    const std::uint32_t packed = std::uint32_t(c.r) << 24 | std::uint32_t(c.g) << 16 |
                                 std::uint32_t(c.b) << 8 | c.a;
    const bool plain = packed == 0xFFFFFFFFu;
    // Only a tint met before at this size is baked in. During a fade one white copy is reused and
    // the mods below do the tinting.
    const bool tintIn = !plain && !p.additive &&
                        SeenBefore({&tex, tex.version(), one.x, one.y, 1, 1, visible.w, visible.h, packed});
    TexturePtr copy = Baked(tex, one, visible.w, visible.h, tintIn ? c : SDL_Color{255, 255, 255, 255});
    SDL_Texture* bt = copy ? Upload(*copy) : nullptr;
    if (!bt) return false;
    SDL_SetTextureBlendMode(bt, p.additive ? SDL_BLENDMODE_ADD : solid ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(bt, tintIn ? 255 : c.r, tintIn ? 255 : c.g, tintIn ? 255 : c.b);
    SDL_SetTextureAlphaMod(bt, tintIn ? 255 : c.a);
    const SDL_FRect at{static_cast<float>(visible.x), static_cast<float>(visible.y),
                       static_cast<float>(visible.w), static_cast<float>(visible.h)};
    Copy(*copy, bt, nullptr, at);
    return true;
}

// The surface has to be the one renderer_ draws into, since DrawStretched blends straight into it
// between SDL calls. The tests compare with the previous target, so the assignment comes last.
// Setting the same surface again keeps the layers.
void Renderer2D::SetTargetSurface(SDL_Surface* surface) {
    if (layers_ && surface != target_) layers_->Reset();
    if (probe_ && (!surface || !target_ || surface->format->format != target_->format->format)) probe_.reset();
    target_ = surface;
}

// The last step for upright copies: the engine's own loops are tried first and SDL is the
// fallback. Blend mode and mods must already be set on t. A null src means the whole picture.
void Renderer2D::Copy(Texture& tex, SDL_Texture* t, const SDL_Rect* src, const SDL_FRect& at) {
    const SDL_Rect whole{0, 0, tex.width(), tex.height()};
    const SDL_Rect& from = src ? *src : whole;
    if (CopyUniform(tex, t, from, at)) return;
    // SDL's scaled blit samples a clipped copy differently from the whole one.
    const bool scaled = static_cast<int>(at.w) != from.w || static_cast<int>(at.h) != from.h;
    if (!scaled && CopyPixelAlpha(tex, t, from, at)) return;
    const bool unclip = scaled && DropClip();
    SDL_RenderCopyF(renderer_, t, src, &at);
    if (unclip) RestoreClip();
}


// False the first time a key comes and true from then on, so a copy is made only for something
// drawn again. A copy already kept under the same key counts as seen. Emptying the set at 256 keys
// costs a key one more uncached draw.
bool Renderer2D::SeenBefore(const BakedKey& key) {
    if (baked_.count(key) || bigSeen_.count(key)) return true;
    if (bigSeen_.size() >= 256) bigSeen_.clear();
    bigSeen_.insert(key);
    return false;
}

// Gives the picture's pixels in the target's format, converted once for each version. The texture
// or natives_ keeps ownership, so callers must not free the result. After a failed conversion it
// is still in the old format, so callers read the format from the surface returned.
SDL_Surface* Renderer2D::NativePixels(Texture& tex) {
    SDL_Surface* pixels = tex.surface();
    if (!pixels || nativeFormat_ == SDL_PIXELFORMAT_UNKNOWN ||
        pixels->format->format == nativeFormat_)
        return pixels;
    auto& n = natives_[&tex];
    if (!n.pixels || n.owner.lock().get() != &tex || n.version != tex.version()) {
        n.pixels.reset(SDL_ConvertSurfaceFormat(pixels, nativeFormat_, 0));
        n.owner = tex.weak_from_this();
        n.version = tex.version();
    }
    return n.pixels ? n.pixels.get() : pixels;
}

TexturePtr Renderer2D::ComposedSlice(const Sprite& sprite, Texture& tex, int w, int h,
                                     float borderScale) {
    if (w <= 0 || h <= 0 || !tex.surface()) return nullptr;
    // The border scale is kept in thousandths, 1.25 as 1250, so that keys compare as whole
    // numbers.
    SliceKey key{&tex,
                 sprite.rect.x,
                 sprite.rect.y,
                 sprite.rect.w,
                 sprite.rect.h,
                 w,
                 h,
                 static_cast<int>(std::lround(borderScale * 1000))};
    // A plain search is enough, as the list holds at most 64 entries. A stale entry with the same
    // key is passed over and leaves later by age or eviction.
    for (auto& e : slices_) {
        if (e.key == key) {
            auto src = e.source.lock();
            if (src.get() == &tex && e.version == tex.version()) {
                // Marks the slice as in use, which keeps Prune from dropping it.
                e.lastUsed = frames_;
                return e.composed;
            }
        }
    }
    // Composed in the target's format from a copy in that format: the pieces stretch without
    // converting, and the upload is a plain copy.
    SDL_Surface* src = NativePixels(tex);
    SurfacePtr out(src ? SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, src->format->format) : nullptr);
    if (!out) return nullptr;
    SDL_FillRect(out.get(), nullptr, 0);
    SDL_BlendMode mode;
    SDL_GetSurfaceBlendMode(src, &mode);
    // Pieces must be copied with their alpha, not blended into the empty surface.
    SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
    for (const auto& piece :
         NineSlice(sprite.rect, sprite.border, {0, 0, static_cast<float>(w), static_cast<float>(h)},
                   borderScale)) {
        // Edges are rounded, not widths, so neighbours meet without a gap. A piece at 10.4 with
        // width 20.3 runs from 10 to 31, and the next one, starting at 30.7, begins at 31 too.
        int x0 = static_cast<int>(std::lround(piece.dst.x)),
            y0 = static_cast<int>(std::lround(piece.dst.y));
        int x1 = static_cast<int>(std::lround(piece.dst.x + piece.dst.w));
        int y1 = static_cast<int>(std::lround(piece.dst.y + piece.dst.h));
        SDL_Rect s = piece.src, d{x0, y0, x1 - x0, y1 - y0};
        if (d.w > 0 && d.h > 0) SDL_BlitScaled(src, &s, out.get(), &d);
    }
    SDL_SetSurfaceBlendMode(src, mode);
    auto composed = Texture::InFormat(std::move(out), tex.name() + "#sliced");
    const long bytes = 4L * w * h;
    // Makes room from the front, where the entry composed longest ago stands, whatever its last
    // use. The total must fall by the same four bytes a pixel that were added for it.
    while (!slices_.empty() && (slices_.size() >= 64 || sliceBytes_ + bytes > kSliceByteCap)) {
        sliceBytes_ -= 4L * slices_.front().composed->width() * slices_.front().composed->height();
        slices_.erase(slices_.begin());
    }
    slices_.push_back({key, tex.weak_from_this(), tex.version(), composed, frames_});
    sliceBytes_ += bytes;
    return composed;
}

// Works as SeenBefore does, for panels: the first call with a key remembers it and returns false.
// DrawSlicePieces relies on this to draw a size once before ComposedSlice keeps it.
bool Renderer2D::SliceSeenBefore(const SliceKey& key) {
    if (std::find(slicesSeen_.begin(), slicesSeen_.end(), key) != slicesSeen_.end()) return true;
    if (slicesSeen_.size() >= 256) slicesSeen_.clear();
    slicesSeen_.push_back(key);
    return false;
}

// Makes sure the shared scratch texture holds at least w by h. It grows but never shrinks: 400 by
// 100 followed by 100 by 300 gives 400 by 300, so alternating shapes do not recreate it each time.
// If creation fails the old texture stays.
bool Renderer2D::EnsureScratch(int w, int h, Uint32 format) {
    if (!sliceScratch_ || scratchW_ < w || scratchH_ < h) {
        const int sw = std::max(w, scratchW_), sh = std::max(h, scratchH_);
        SDL_Texture* t = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, sw, sh);
        if (!t) return false;
        if (sliceScratch_) SDL_DestroyTexture(sliceScratch_);
        sliceScratch_ = t;
        scratchW_ = sw;
        scratchH_ = sh;
        SDL_SetTextureScaleMode(sliceScratch_, SDL_ScaleModeNearest);
    }
    Uint32 scratchFormat = 0;
    SDL_QueryTexture(sliceScratch_, &scratchFormat, nullptr, nullptr, nullptr);
    // A large enough texture is not remade for another format; the caller gets false and takes
    // another route.
    return scratchFormat == format;
}

// Stretched without blending into the scratch texture (a plain copy of the nearest pixels, as
// Baked makes it), then blended one to one with the tint where Baked's copy would be drawn.
bool Renderer2D::DrawStretched(Texture& tex, const SDL_Rect& src, int w, int h, const SDL_FRect& dst,
                               SDL_Color c, bool opaque) {
    SDL_Surface* from = NativePixels(tex);
    if (!from || w <= 0 || h <= 0 || !EnsureScratch(w, h, from->format->format)) return false;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(sliceScratch_, nullptr, &pixels, &pitch) != 0) return false;
    // This surface borrows the locked pixels and copies nothing, so it may be used only until
    // SDL_UnlockTexture below.
    SurfacePtr view(SDL_CreateRGBSurfaceWithFormatFrom(pixels, scratchW_, scratchH_, 32, pitch,
                                                       from->format->format));
    int rc = -1;
    if (view) {
        SDL_BlendMode mode;
        Uint8 r, g, b, a;
        SDL_GetSurfaceBlendMode(from, &mode);
        SDL_GetSurfaceColorMod(from, &r, &g, &b);
        SDL_GetSurfaceAlphaMod(from, &a);
        SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
        SDL_SetSurfaceColorMod(from, 255, 255, 255);
        SDL_SetSurfaceAlphaMod(from, 255);
        SDL_Rect s = src, d{0, 0, w, h};
        rc = SDL_BlitScaled(from, &s, view.get(), &d);
        SDL_SetSurfaceBlendMode(from, mode);
        SDL_SetSurfaceColorMod(from, r, g, b);
        SDL_SetSurfaceAlphaMod(from, a);
    }
    const SDL_FRect at{std::round(dst.x), std::round(dst.y), static_cast<float>(w), static_cast<float>(h)};
    // Blended from the scratch pixels by the engine's loop where it can be, as SDL copies them.
    auto blend = [&] {
        SDL_Rect bounds;
        const SDL_FRect all{0, 0, static_cast<float>(width()), static_cast<float>(height())};
        if (rc != 0 || opaque || !view || !PlainTarget(bounds) || !SDL_HasIntersectionF(&at, &all)) return false;
        // SDL may still hold queued draws. They must land before the loop writes to the target
        // directly, or they would later cover the result.
        SDL_RenderFlush(renderer_);
        return BlitPixelAlpha(view.get(), {0, 0, w, h}, target_, static_cast<int>(at.x), static_cast<int>(at.y),
                              bounds, SDL_BLENDMODE_BLEND, c);
    };
    const bool blended = blend();
    if (blended) ++alphaCopyCount_;
    // Unlocked on failure too, and before SDL copies from the texture below.
    SDL_UnlockTexture(sliceScratch_);
    if (rc != 0) return false;
    if (blended) return true;
    // DrawSlicePieces sets its own modes on the same scratch texture, so they are set afresh at
    // each use.
    SDL_SetTextureBlendMode(sliceScratch_, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(sliceScratch_, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(sliceScratch_, c.a);
    // The scratch texture may be larger than this picture; only its top left corner was filled.
    const SDL_Rect part{0, 0, w, h};
    SDL_RenderCopyF(renderer_, sliceScratch_, &part, &at);
    return true;
}

// Each piece lands where ComposedSlice puts it, offset by the position the composed copy is
// drawn at (SDL's software renderer truncates it). Opaque pieces drawn without tint are
// stretched straight onto the target; the others are stretched into a scratch texture in the
// target's format and blended from there one to one, as the composed copy would be.
bool Renderer2D::DrawSlicePieces(const Sprite& sprite, Texture& tex, int w, int h,
                                 const DrawParams& p) {
    if (!software_ || w <= 0 || h <= 0 || p.useCornerColors || p.flipX || p.flipY) return false;
    const SDL_Color c = ToSdl(p.tint);
    const bool plain = c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255;
    // Small tinted copies are drawn from a baked copy at their tint; keep that path.
    if (!plain && !p.additive && static_cast<long>(w) * h <= kBakedMaxArea) return false;
    const SliceKey key{&tex,
                       sprite.rect.x,
                       sprite.rect.y,
                       sprite.rect.w,
                       sprite.rect.h,
                       w,
                       h,
                       static_cast<int>(std::lround(p.borderScale * 1000))};
    // A composed copy of this size exists, so returning false lets ComposedSlice supply it.
    for (const auto& e : slices_)
        if (e.key == key && e.source.lock().get() == &tex && e.version == tex.version())
            return false;
    // This call also notes the key, so it stands after the checks that do not depend on it. The
    // next draw at this size gets a no here and is composed.
    if (SliceSeenBefore(key)) return false;
    SDL_Surface* src = NativePixels(tex);
    SDL_Texture* direct = Upload(tex);
    if (!src || !direct) return false;
    if (!EnsureScratch(w, h, src->format->format)) return false;
    const Uint32 scratchFormat = src->format->format;
    SDL_ScaleMode directMode = SDL_ScaleModeNearest;
    SDL_GetTextureScaleMode(direct, &directMode);

    // The refusals above leave a pending clear as it was, for the route that follows them.
    FlushClear();
    // Nothing to show, yet the panel is dealt with; false would make the caller compose it.
    if (c.a == 0) return true;
    const int ox = static_cast<int>(p.dst.x), oy = static_cast<int>(p.dst.y);
    SDL_Rect bounds{0, 0, width(), height()};
    if (!clips_.empty() && !SDL_IntersectRect(&bounds, &clips_.back(), &bounds)) return true;
    // src is cut from the sprite's picture, at is the place inside the panel and also in the
    // scratch texture, and target is that place moved to the screen.
    struct Piece {
        SDL_Rect src, at, target;
        bool straight;
    };
    std::vector<Piece> pieces;
    bool anyScratch = false;
    for (const auto& piece :
         NineSlice(sprite.rect, sprite.border, {0, 0, static_cast<float>(w), static_cast<float>(h)},
                   p.borderScale)) {
        const int x0 = static_cast<int>(std::lround(piece.dst.x)),
                  y0 = static_cast<int>(std::lround(piece.dst.y));
        const int x1 = static_cast<int>(std::lround(piece.dst.x + piece.dst.w));
        const int y1 = static_cast<int>(std::lround(piece.dst.y + piece.dst.h));
        // The same edge rounding as in ComposedSlice. The two must stay alike, or a panel would
        // shift by a pixel between its first draw and its second.
        const SDL_Rect at{x0, y0, x1 - x0, y1 - y0};
        if (at.w <= 0 || at.h <= 0) continue;
        const SDL_Rect target{ox + x0, oy + y0, at.w, at.h};
        SDL_Rect inside;
        // Stretching straight onto the target samples alike only when nothing is clipped.
        const bool straight = plain && !p.additive && directMode == SDL_ScaleModeNearest &&
                              SDL_IntersectRect(&target, &bounds, &inside) &&
                              SDL_RectEquals(&inside, &target) && Opaque(tex, piece.src);
        anyScratch |= !straight;
        pieces.push_back({piece.src, at, target, straight});
    }
    // All stretching into the scratch texture is done under a single lock, before any piece is
    // drawn. So a failure here returns with no piece on the target and the caller can start over.
    if (anyScratch) {
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(sliceScratch_, nullptr, &pixels, &pitch) != 0) return false;
        SurfacePtr view(SDL_CreateRGBSurfaceWithFormatFrom(pixels, scratchW_, scratchH_, 32, pitch,
                                                           scratchFormat));
        if (view) {
            SDL_BlendMode mode;
            SDL_GetSurfaceBlendMode(src, &mode);
            SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
            for (Piece& piece : pieces)
                if (!piece.straight) {
                    SDL_Rect from = piece.src, to = piece.at;
                    SDL_BlitScaled(src, &from, view.get(), &to);
                }
            SDL_SetSurfaceBlendMode(src, mode);
        }
        SDL_UnlockTexture(sliceScratch_);
        if (!view) return false;
    }
    for (const Piece& piece : pieces) {
        const SDL_FRect to{static_cast<float>(piece.target.x), static_cast<float>(piece.target.y),
                           static_cast<float>(piece.target.w), static_cast<float>(piece.target.h)};
        if (piece.straight) {
            // The upload is shared with other draws, which may have left their tint or blend mode
            // on it.
            SDL_SetTextureBlendMode(direct, SDL_BLENDMODE_NONE);
            SDL_SetTextureColorMod(direct, 255, 255, 255);
            SDL_SetTextureAlphaMod(direct, 255);
            SDL_RenderCopyF(renderer_, direct, &piece.src, &to);
        } else {
            SDL_SetTextureBlendMode(sliceScratch_, p.additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
            SDL_SetTextureColorMod(sliceScratch_, c.r, c.g, c.b);
            SDL_SetTextureAlphaMod(sliceScratch_, c.a);
            // The piece was stretched to its final size already, so this copy is one to one and
            // only blends and tints.
            SDL_RenderCopyF(renderer_, sliceScratch_, &piece.at, &to);
        }
    }
    return true;
}

RenderTarget::RenderTarget(int width, int height) {
    // Sizes below 1 are raised to 1, so an empty request still gives a valid surface.
    surface_.reset(SDL_CreateRGBSurfaceWithFormat(0, std::max(1, width), std::max(1, height), 32,
                                                  SDL_PIXELFORMAT_ARGB8888));
    if (surface_) sdl_ = SDL_CreateSoftwareRenderer(surface_.get());
    renderer_ = std::make_unique<Renderer2D>(sdl_);
    // Matches the surface created above, so uploads are converted once and then copied without
    // converting each pixel.
    renderer_->SetNativeFormat(SDL_PIXELFORMAT_ARGB8888);
    if (sdl_) renderer_->SetTargetSurface(surface_.get());
}

RenderTarget::~RenderTarget() {
    // Renderer2D destroys its SDL textures through the SDL renderer, so it has to go first. The
    // surface is a member and is released after this body, when nothing draws into it any more.
    renderer_.reset();
    if (sdl_) SDL_DestroyRenderer(sdl_);
}

// False when there is no surface or the file could not be written.
bool RenderTarget::SavePng(const std::string& path) const {
    return surface() && IMG_SavePNG(surface_.get(), path.c_str()) == 0;
}

}  // namespace engine
