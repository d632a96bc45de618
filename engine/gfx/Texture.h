#pragma once
// Textures (CPU pixels, uploaded per renderer on demand), sprites (a region of a
// texture with a pivot and 9-slice borders) and the sprite library that
// rasterises the SVG files under "Sprites/" at the size asked for.
//
//   engine::SpritePtr tile = engine::SpriteLibrary::Get().Load("TileRed", 136, 136);
//   engine::TexturePtr grey = tile->texture->Variant({.saturation = 25});

#include <filesystem>
#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/gfx/ImageHeader.h"
#include "engine/gfx/Surface.h"

namespace engine {

class Texture : public std::enable_shared_from_this<Texture> {
  public:
    explicit Texture(SurfacePtr pixels, std::string name = "");
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    static std::shared_ptr<Texture> Create(int width, int height, std::string name = "");
    // Keeps the pixels in their own 32-bit format (a renderer's copy in its target format,
    // drawn as it stands; colour treatments expect the usual format).
    static std::shared_ptr<Texture> InFormat(SurfacePtr pixels, std::string name = "");
    // A texture of a known size whose pixels are made by `make` when first asked for (drawn,
    // copied, read). `make` must answer exactly width x height pixels; anything else (or
    // nothing) leaves a transparent texture of that size and an error log.
    static std::shared_ptr<Texture> Deferred(int width, int height, std::function<SurfacePtr()> make,
                                             std::string name = "");

    int width() const { return !realised() ? pendingW_ : pixels_ ? pixels_->w : 0; }
    int height() const { return !realised() ? pendingH_ : pixels_ ? pixels_->h : 0; }
    const std::string& name() const { return name_; }
    SDL_Surface* surface() const {
        if (!realised()) Realise();
        return pixels_.get();
    }
    // False while a deferred texture's pixels are not made yet.
    bool realised() const { return !deferred_.load(std::memory_order_acquire); }
    // Bumped by MarkChanged; renderers re-upload when it moves.
    unsigned version() const { return version_; }
    void MarkChanged();
    // True when every pixel is fully opaque (drawn without blending then).
    bool opaque();
    // Replaces the pixels (the size may change).
    void SetPixels(SurfacePtr pixels);

    // A colour-treated copy, cached per setting (saturation and hue to whole units,
    // white to hundredths). The identity setting answers this texture.
    std::shared_ptr<Texture> Variant(const ColorAdjust& adjust);
    // A white copy whose alpha is this texture's alpha times a diagonal band centred
    // at location (0 = left edge, 1 = right edge) of the given width (fraction of the
    // texture's width); cached per hundredth of location.
    std::shared_ptr<Texture> ShineMask(float location, float width);

    // Variants and shine masks of every texture share one cache of at most this many
    // bytes of pixels; the least recently used go first.
    static void SetDerivedBudget(std::size_t bytes);
    static std::size_t DerivedBudget();
    static std::size_t DerivedBytes();
    // Pixels held by every texture alive (variants and shine masks included), and how many.
    static std::size_t LiveBytes();
    static std::size_t LiveCount();
    // Pixels of the textures alive, summed by name (largest first), for memory reports.
    struct Share {
        std::string name;
        std::size_t bytes = 0;
        int count = 0;
    };
    static std::vector<Share> LiveByName();

  private:
    void Account() const;
    void Realise() const;
    mutable std::atomic<std::size_t> counted_{0};  // this texture's share of LiveBytes
    mutable SurfacePtr pixels_;
    mutable std::function<SurfacePtr()> pending_;
    mutable std::atomic<bool> deferred_{false};
    mutable std::mutex pendingMutex_;
    int pendingW_ = 0, pendingH_ = 0;
    std::string name_;
    unsigned version_ = 1;
    unsigned opaqueVersion_ = 0;
    bool opaque_ = false;
    std::mutex mutex_;
};
using TexturePtr = std::shared_ptr<Texture>;

struct Sprite {
    TexturePtr texture;
    SDL_Rect rect{0, 0, 0, 0};  // pixels of the texture, origin top-left
    Vector2 pivot{0.5f, 0.5f};  // fraction of the rect, origin bottom-left
    Borders border;             // 9-slice borders in pixels
    float pixelsPerUnit = 100;
    std::string name;

    static std::shared_ptr<Sprite> Create(TexturePtr texture, SDL_Rect rect,
                                          Vector2 pivot = {0.5f, 0.5f}, float pixelsPerUnit = 100);
    // Whole texture.
    static std::shared_ptr<Sprite> FromTexture(TexturePtr texture, std::string name = "");
    float width() const { return static_cast<float>(rect.w); }
    float height() const { return static_cast<float>(rect.h); }
};
using SpritePtr = std::shared_ptr<Sprite>;

// Longest side of a sprite raster; larger sizes are rasterised down to it.
inline constexpr int kMaxSpriteSide = kMaxImageSide;

// Sprites by name from "Sprites/<name>.svg" (or .png) under the resources folder.
// "Sprites/Sprites.json" gives per-sprite defaults: {"Panel": {"size": [w, h],
// "border": [l, b, r, t]}} with borders in the sprite's own size units.
//
// A sprite is rasterised once per size while anything holds it (asking again answers the same
// sprite) and its pixels are made when first drawn. Sprites nobody holds any more are freed,
// except the most recently asked ones within a small byte budget, kept for a screen reopened.
class SpriteLibrary {
  public:
    static SpriteLibrary& Get();
    // width/height 0: the sprite's default size. Null (and an error log) when missing.
    SpritePtr Load(const std::string& name, int width = 0, int height = 0);
    // Bytes of pixels the list of recently asked sprites may hold (sprites still in use elsewhere
    // count too: dropping them from the list frees nothing).
    void SetRecentBudget(std::size_t bytes);
    std::size_t RecentBudget();
    // Sprites kept alive by the library alone (recently asked, no other holder), and their
    // bytes (a raster not made yet counts nothing).
    std::size_t KeptCount();
    std::size_t KeptBytes();
    // Rasters made since start (each SVG read and drawn).
    static std::size_t RasterCount();
    bool Exists(const std::string& name) const;
    // Default size of a sprite (from Sprites.json, else the SVG's own size).
    Vector2 DefaultSize(const std::string& name);
    void SetFolder(std::filesystem::path folder);
    void Clear();

  private:
    SpriteLibrary();
    void LoadMeta();
    std::filesystem::path folder_;
    struct Meta {
        int w = 0, h = 0;
        float border[4] = {0, 0, 0, 0};
    };
    using Key = std::tuple<std::string, int, int>;
    struct Recent {
        Key key;
        SpritePtr sprite;
        std::size_t bytes;
    };
    void Remember(const Key& key, const SpritePtr& sprite);
    std::vector<SpritePtr> TrimRecent();
    std::map<std::string, Meta> meta_;
    struct Held {
        std::weak_ptr<Sprite> sprite;
        std::weak_ptr<Texture> texture;  // may outlive its sprite in a copy of it
    };
    std::map<Key, Held> cache_;
    std::set<Key> missing_;  // failed loads, logged once
    std::list<Recent> recent_;
    std::map<Key, std::list<Recent>::iterator> recentAt_;
    std::size_t recentBytes_ = 0;
    std::size_t recentBudget_ = 32u << 20;
    std::mutex mutex_;
};

}  // namespace engine
