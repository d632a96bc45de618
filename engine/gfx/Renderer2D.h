#pragma once
// Drawing on an SDL renderer: sprites with tint, colour treatment, 9-slice, fill
// amount, per-corner colours and rotation; clip rectangles; text surfaces.
// The window uses a hardware renderer; headless runs, screenshots and tests use
// SDL's software renderer on a surface (RenderTarget).
//
//   engine::RenderTarget target(1080, 1920);
//   engine::Renderer2D& r = target.renderer();
//   r.Clear({0.1f, 0.1f, 0.2f, 1});
//   engine::DrawParams p;  p.dst = {100, 100, 136, 136};  p.tint = {1, 1, 1, 0.5f};
//   r.DrawSprite(*sprite, p);
// Coordinates are render-target pixels, origin top-left, y down.

#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/Math.h"
#include "engine/gfx/ColourProbe.h"
#include "engine/gfx/Surface.h"
#include "engine/gfx/Texture.h"

namespace engine {

struct DrawCommand;
class LayerCache;

enum class ImageType { Simple, Sliced, Filled };
enum class FillMethod { Horizontal, Vertical, Radial360 };

struct DrawParams {
    SDL_FRect dst{0, 0, 0, 0};
    Color tint{1, 1, 1, 1};
    // Per-corner colours multiplied with the tint: top-left, top-right, bottom-right, bottom-left.
    bool useCornerColors = false;
    Color corners[4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    ColorAdjust adjust;
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    float fillAmount = 1;
    int fillOrigin = 0;  // Horizontal: 0 left, 1 right; Vertical: 0 bottom, 1 top; Radial: 0 top
    bool fillClockwise = true;
    float rotation = 0;               // degrees, counter-clockwise on screen
    SDL_FPoint rotationCentre{0, 0};  // in dst coordinates (relative to the target)
    bool additive = false;
    bool flipX = false, flipY = false;
    float borderScale = 1;    // screen pixels per sprite pixel for 9-slice borders
    SDL_FPoint scroll{0, 0};  // picture offset in fractions of its size (wraps)
};

class Renderer2D {
  public:
    explicit Renderer2D(SDL_Renderer* renderer);
    ~Renderer2D();
    Renderer2D(const Renderer2D&) = delete;
    Renderer2D& operator=(const Renderer2D&) = delete;

    // Drawing on it directly: a clear still waiting is carried out first.
    SDL_Renderer* sdl() const {
        if (recording_) recordBroken_ = true;
        FlushClear();
        return renderer_;
    }
    int width() const;
    int height() const;

    // Clears before the next drawing (skipped when that drawing is opaque and covers the target).
    void Clear(const Color& c);
    // Carries out a clear still waiting (before reading or presenting the target).
    void Flush();
    void DrawSprite(const Sprite& sprite, const DrawParams& params);
    // Whole texture at dst.
    void DrawTexture(Texture& texture, const DrawParams& params);
    void FillRect(const SDL_FRect& rect, const Color& c);

    // Clip rectangles stack: each push intersects with the current one.
    void PushClip(const SDL_Rect& rect);
    void PopClip();
    bool ClippedOut(const SDL_FRect& r) const;

    // GPU copy of a texture, uploaded once per version.
    SDL_Texture* Upload(Texture& texture);
    // Drops uploads of textures that no longer exist.
    void Prune();
    std::size_t UploadCount() const { return uploads_.size(); }
    // Pixels of the renderer's copies of the textures (4 bytes a pixel).
    std::size_t UploadBytes() const;
    // The same over every renderer alive.
    static std::size_t AllUploadBytes();
    // Forgets every upload without destroying it (the SDL renderer is already gone).
    void Detach() {
        uploads_.clear();
        sliceScratch_ = nullptr;
        scratchW_ = scratchH_ = 0;
    }
    // Pixel format of the target; uploads on the software renderer are converted to it.
    void SetNativeFormat(Uint32 format) { nativeFormat_ = format; }
    // The surface a software renderer draws on. Known, a picture of one colour copied one to
    // one (shades, veils, tinted panels of one colour) is blended by the engine's own loop
    // instead of SDL's blitter, with the same pixels.
    void SetTargetSurface(SDL_Surface* surface);
    // Off, every picture goes through SDL's blitter (for comparing the two ways).
    void SetFastFills(bool on) { fastFills_ = on; }
    // Pictures blended by the engine's loop so far.
    std::size_t FastFillCount() const { return fastFillCount_; }
    // Pictures with their own alpha copied (one to one or turned) by the engine's loops so far;
    // off with the fast fills.
    std::size_t AlphaCopyCount() const { return alphaCopyCount_; }
    // Additive copies drawn only where their picture has ink (see CopyAdditiveInk).
    std::size_t InkCopyCount() const { return inkCopyCount_; }

    // Small pictures drawn scaled or tinted by the software renderer take this many cached
    // copies at their drawn size and tint (dropped together when the pixels would pass the cap).
    std::size_t BakedCount() const { return baked_.size(); }
    // 9-sliced pictures kept composed at a drawn size.
    std::size_t ComposedSliceCount() const { return slices_.size(); }
    // Recording (see DrawList.h): the drawing calls are appended to the list instead of drawn.
    void BeginRecording(std::vector<DrawCommand>* list);
    void EndRecording();
    // Whether something drew past the recording (the SDL renderer taken directly, a texture not
    // held by a shared pointer): the list does not stand for that drawing.
    bool RecordingBroken() const { return recordBroken_; }
    // The surface of a software target (null on a window's renderer or an unknown surface).
    SDL_Surface* SoftwareTarget() const { return software_ ? target_ : nullptr; }
    // The software target's pixels (those inside area, when given) to or from a surface of its
    // size and format; false when they differ. A waiting clear is carried out before saving or
    // loading a part and dropped by loading the whole.
    bool SaveTarget(SDL_Surface* to, const SDL_Rect* area = nullptr);
    bool LoadTarget(const SDL_Surface* from, const SDL_Rect* area = nullptr);
    // While on, the clip rectangle only saves work: a copy whose pixels inside it could differ
    // from the unclipped copy's (scaled by SDL's blitter, turned, drawn as triangles) is drawn
    // whole; the caller keeps only the pixels inside the clip.
    void SetClipSavesWorkOnly(bool on) { clipSavesWorkOnly_ = on; }
    // The kept layer under an open modal (see DrawList.h); off, every frame is drawn whole.
    LayerCache& layers();
    void SetLayerCache(bool on) { layerCacheOn_ = on; }
    bool LayerCacheOn() const { return layerCacheOn_; }

    static constexpr int kBakedMaxArea = 128 * 128;
    static constexpr long kBakedPixelCap = 8L * 1024 * 1024;

  private:
    std::vector<DrawCommand>* recording_ = nullptr;
    mutable bool recordBroken_ = false;
    bool layerCacheOn_ = true;
    bool clipSavesWorkOnly_ = false;
    bool DropClip();
    void RestoreClip();
    std::unique_ptr<LayerCache> layers_;
    void Record(DrawCommand&& command);
    // SDL_RenderCopyF of a texture's upload, through the engine's loop when it can be.
    void Copy(Texture& tex, SDL_Texture* t, const SDL_Rect* src, const SDL_FRect& at);
    bool CopyUniform(Texture& tex, SDL_Texture* t, const SDL_Rect& src, const SDL_FRect& at);
    // A one-to-one copy, and a turned one, of a picture with its own alpha through the engine's
    // loops (SoftwareBlit.h) on a software target; false when SDL must draw it.
    bool CopyPixelAlpha(Texture& tex, SDL_Texture* t, const SDL_Rect& src, const SDL_FRect& at);
    bool CopyTurned(Texture& tex, SDL_Texture* t, const SDL_Rect& src, const SDL_FRect& dst, double angle,
                    SDL_FPoint centre, int flip);
    // A picture stretched to its drawn size before it is turned.
    std::vector<Uint32> turnScratch_;
    bool FillUniform(const SDL_FRect& rect, SDL_Color c);
    bool PlainTarget(SDL_Rect& bounds) const;
    SDL_Surface* target_ = nullptr;
    std::unique_ptr<ColourProbe> probe_;
    bool fastFills_ = true;
    std::size_t fastFillCount_ = 0;
    std::size_t alphaCopyCount_ = 0;
    void DrawRegion(Texture& tex, const SDL_Rect& src, const SDL_FRect& dst, const DrawParams& p);
    // A copy of src at w x h with the tint multiplied in (null when it cannot be made).
    TexturePtr Baked(Texture& tex, const SDL_Rect& src, int w, int h, SDL_Color tint);
    void DrawRadial(Texture& tex, const SDL_Rect& src, const DrawParams& p);

    struct Upload_ {
        std::weak_ptr<Texture> owner;
        SDL_Texture* tex = nullptr;
        unsigned version = 0;
        int w = 0, h = 0;
    };
    SDL_Renderer* renderer_;
    std::unordered_map<const Texture*, Upload_> uploads_;
    // 9-sliced pictures composed at their drawn size, so they draw without scaling.
    struct SliceKey {
        const Texture* texture;
        int x, y, w, h, dw, dh, scale;
        bool operator==(const SliceKey&) const = default;
    };
    struct SliceEntry {
        SliceKey key;
        std::weak_ptr<Texture> source;
        unsigned version;
        TexturePtr composed;
        std::uint64_t lastUsed = 0;  // frame of its last draw
    };
    std::vector<SliceEntry> slices_;
    // Frames seen (one Prune each); composed slices not drawn for kSliceIdleFrames are let go.
    std::uint64_t frames_ = 0;
    static constexpr std::uint64_t kSliceIdleFrames = 300;
    long sliceBytes_ = 0;
    // Pixels of a texture in the target's format (the texture's own without one).
    SDL_Surface* NativePixels(Texture& tex);
    struct Native {
        std::weak_ptr<Texture> owner;
        unsigned version = 0;
        SurfacePtr pixels;
    };
    std::unordered_map<const Texture*, Native> natives_;
    static constexpr long kSliceByteCap = 64L * 1024 * 1024;
    TexturePtr ComposedSlice(const Sprite& sprite, Texture& tex, int w, int h, float borderScale);
    // A 9-slice at a size not drawn just before (a panel scaling in) is drawn piece by piece,
    // with the pixels its composed copy would give; false when it cannot be.
    bool DrawSlicePieces(const Sprite& sprite, Texture& tex, int w, int h, const DrawParams& p);
    // Whether this size was drawn before (then it is composed and kept).
    bool SliceSeenBefore(const SliceKey& key);
    std::vector<SliceKey> slicesSeen_;
    // A large picture scaled to a size not kept: stretched into the scratch texture, then blended.
    bool DrawStretched(Texture& tex, const SDL_Rect& src, int w, int h, const SDL_FRect& dst, SDL_Color c,
                       bool opaque);
    // The scratch texture at least w x h in that format (false when it cannot be).
    bool EnsureScratch(int w, int h, Uint32 format);
    // Streaming texture the pieces that blend are stretched into.
    SDL_Texture* sliceScratch_ = nullptr;
    int scratchW_ = 0, scratchH_ = 0;
    std::vector<SDL_Rect> clips_;
    struct BakedKey {
        const Texture* texture;
        unsigned version;
        int x, y, sw, sh, w, h;
        std::uint32_t tint;
        bool operator==(const BakedKey&) const = default;
    };
    struct BakedHash {
        std::size_t operator()(const BakedKey& k) const;
    };
    bool software_ = false;
    Uint32 nativeFormat_ = SDL_PIXELFORMAT_UNKNOWN;
    mutable bool clearPending_ = false;
    SDL_Color clearColor_{0, 0, 0, 255};
    void FlushClear() const;
    bool CoversTarget(const SDL_FRect& r) const;
    std::unordered_map<BakedKey, std::pair<std::weak_ptr<Texture>, TexturePtr>, BakedHash> baked_;
    // Whether a region of a texture is fully opaque (keyed like the baked copies, size 0).
    bool Opaque(Texture& tex, const SDL_Rect& src);
    std::unordered_map<BakedKey, std::pair<std::weak_ptr<Texture>, bool>, BakedHash> regionOpaque_;
    // Whether a region of a texture is a single colour (keyed like Opaque).
    bool Uniform(Texture& tex, const SDL_Rect& src);
    std::unordered_map<BakedKey, std::pair<std::weak_ptr<Texture>, bool>, BakedHash> regionUniform_;
    // A scaled picture of one colour reaching past the target: only its visible part is drawn.
    bool DrawUniformOverflow(Texture& tex, const SDL_Rect& src, const SDL_FRect& dst, const DrawParams& p,
                             SDL_Color c, bool solid);
    // Large scaled copies are cached from their second draw at one size on.
    bool SeenBefore(const BakedKey& key);
    std::unordered_set<BakedKey, BakedHash> bigSeen_;
    long bakedPixels_ = 0;
    // An additive copy one to one drawn only in the bands of rows and columns with any alpha
    // (engine/gfx/AdditiveInk.cpp); false when it cannot be.
    bool CopyAdditiveInk(Texture& tex, SDL_Texture* t, const SDL_Rect& src, const SDL_FRect& dst);
    const std::vector<SDL_Rect>& InkBands(Texture& tex, const SDL_Rect& src);
    std::unordered_map<BakedKey, std::pair<std::weak_ptr<Texture>, std::vector<SDL_Rect>>, BakedHash> inkBands_;
    std::size_t inkCopyCount_ = 0;
};

// A software-rendered surface with its renderer.
class RenderTarget {
  public:
    RenderTarget(int width, int height);
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;
    SDL_Surface* surface() const {
        if (renderer_) renderer_->Flush();
        return surface_.get();
    }
    Renderer2D& renderer() { return *renderer_; }
    bool SavePng(const std::string& path) const;

  private:
    SurfacePtr surface_;
    SDL_Renderer* sdl_ = nullptr;
    std::unique_ptr<Renderer2D> renderer_;
};

}  // namespace engine
