/*
 * Loads sprites by name, holds their pixels in textures and derives recoloured and shine-mask
 * textures from them. SpriteLibrary::Load looks in its caches first, then reads a file; an SVG
 * gives only its size at once, and Texture::Realise rasterises it later. Variant and ShineMask put
 * their results in one shared DerivedCache keyed by the source's address, so MarkChanged and the
 * destructor must drop a source's entries. Byte and instance totals are shared counters that
 * Account, the constructor and the destructor keep in step. Objects evicted from a cache are freed
 * only after its mutex is released, because a texture's destructor locks DerivedCache again.
 */
#include "engine/gfx/Texture.h"

#include "engine/gfx/ImageHeader.h"
#include "engine/gfx/ShineBand.h"

#include <atomic>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <list>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace engine {

namespace {

// An SVG sprite at the asked size, a missing side (or both) from the size the file declares.
// Rasters larger than a side limit are drawn smaller, keeping the proportions. The file is read
// and its size worked out now; the raster is made when the pixels are first needed.
TexturePtr LoadSpriteSvg(const std::string& name, const std::filesystem::path& file, int width, int height,
                         std::atomic<std::size_t>& rasters) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        SDL_SetError("cannot open %s", file.string().c_str());
        return nullptr;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string why;
    // Held by shared pointer so that copies of the closure below share one text instead of
    // duplicating the file.
    auto svg = std::make_shared<const std::string>(text.str());
    const std::optional<ImageHeader> declared = ReadImageHeader(*svg, &why);
    if (!declared || declared->format != ImageFormat::Svg) {
        SDL_SetError("%s", declared ? "not an SVG image" : why.c_str());
        return nullptr;
    }
    auto [rw, rh] = SvgDrawSize(*declared, width, height);
    // For example, a file declaring 200x100 asked at 100x100 has scales 0.5 and 1; the smaller
    // gives 100x50, not the full box.
    if (width > 0 && height > 0) {
        // Both sides asked: the rasteriser keeps the file's proportions, at the smaller of the
        // two scales (in its own single-precision arithmetic).
        const float dw = static_cast<float>(std::clamp(declared->width, 1e-30, 1e30));
        const float dh = static_cast<float>(std::clamp(declared->height, 1e-30, 1e30));
        const float scale = std::min(static_cast<float>(width) / dw, static_cast<float>(height) / dh);
        // Rounds up, and caps at 2e9 before the cast because a float beyond int's range has no
        // defined conversion.
        const auto up = [](float v) { return static_cast<int>(std::min(std::ceil(v), 2e9f)); };
        rw = up(dw * scale);
        rh = up(dh * scale);
    }
    // The longer side lands on the limit and the other shrinks by the same factor, but to no less
    // than 1 so that a very thin image still has pixels.
    if (std::max(rw, rh) > kMaxSpriteSide) {
        const double k = static_cast<double>(kMaxSpriteSide) / std::max(rw, rh);
        auto down = [&](int v) { return std::clamp(static_cast<int>(std::lround(v * k)), 1, kMaxSpriteSide); };
        SDL_Log("Sprite \"%s\" drawn at %dx%d; rasterised at %dx%d", name.c_str(), rw, rh, down(rw),
                down(rh));
        rw = down(rw);
        rh = down(rh);
    }
    if (rw < 1 || rh < 1) {
        SDL_SetError("SVG image drawn at %dx%d", rw, rh);
        return nullptr;
    }
    // The closure owns the SVG text and the final size but only refers to the counter, which must
    // therefore outlive the texture. An error in the drawing itself shows up in Realise, not here.
    return Texture::Deferred(
        rw, rh,
        [svg, rw = rw, rh = rh, &rasters] {
            ++rasters;
            return LoadSvgFromMemory(*svg, rw, rh);
        },
        name);
}
// Textures derived from others (colour variants, shine masks) by source and setting, in
// least-recently-used order within a byte budget.
class DerivedCache {
  public:
    // The source is compared by address and not kept alive, so its entries must go before that
    // address can belong to another texture. The integers a, b and c are saturation, hue and white
    // for a variant, or location, width and 0 for a shine mask.
    struct Key {
        const Texture* source;
        int kind, a, b, c;
        bool operator==(const Key&) const = default;
    };
    static DerivedCache& Get() {
        static DerivedCache* cache = new DerivedCache;  // outlives every texture
        return *cache;
    }
    TexturePtr Find(const Key& k) {
        std::lock_guard lock(mutex_);
        auto it = index_.find(k);
        if (it == index_.end()) return nullptr;
        // Splicing relinks the node without invalidating iterators, so the one stored in index_
        // stays good.
        lru_.splice(lru_.begin(), lru_, it->second);
        return it->second->texture;
    }
    void Insert(const Key& k, TexturePtr t) {
        std::vector<TexturePtr> dropped;  // freed outside the lock
        std::lock_guard lock(mutex_);
        // Two threads can miss on the same key and both build a texture; the first one inserted
        // stays and the later caller simply keeps its own.
        if (index_.count(k)) return;
        std::size_t size = static_cast<std::size_t>(t->width()) * t->height() * 4;
        lru_.push_front({k, std::move(t), size});
        index_[k] = lru_.begin();
        ++perSource_[k.source];
        bytes_ += size;
        // The newest entry stays even when it alone exceeds the budget: a 4096x4096 texture takes
        // 64 MiB against the default 48 MiB, so it evicts all others and remains.
        while (bytes_ > budget_ && lru_.size() > 1) {
            dropped.push_back(std::move(lru_.back().texture));
            Erase(std::prev(lru_.end()));
        }
    }
    // Runs for each destroyed or changed texture, so the per-source count lets one with nothing
    // derived return without walking the list. Dropped textures call Forget themselves when freed,
    // which is why they must outlast the lock.
    void Forget(const Texture* source) {
        std::vector<TexturePtr> dropped;
        std::lock_guard lock(mutex_);
        auto count = perSource_.find(source);
        if (count == perSource_.end()) return;
        for (auto it = lru_.begin(); it != lru_.end();) {
            // Taken before Erase, which invalidates the current iterator.
            auto next = std::next(it);
            if (it->key.source == source) {
                dropped.push_back(std::move(it->texture));
                Erase(it);
            }
            it = next;
        }
    }
    void SetBudget(std::size_t b) {
        std::vector<TexturePtr> dropped;
        std::lock_guard lock(mutex_);
        budget_ = b;
        // Unlike Insert, this may empty the cache, so a budget of 0 drops everything held now.
        while (bytes_ > budget_ && !lru_.empty()) {
            dropped.push_back(std::move(lru_.back().texture));
            Erase(std::prev(lru_.end()));
        }
    }
    std::size_t Budget() {
        std::lock_guard lock(mutex_);
        return budget_;
    }
    std::size_t Bytes() {
        std::lock_guard lock(mutex_);
        return bytes_;
    }

  private:
    struct Entry {
        Key key;
        TexturePtr texture;
        std::size_t bytes;
    };
    struct Hash {
        std::size_t operator()(const Key& k) const {
            std::size_t h = std::hash<const void*>()(k.source);
            for (int v : {k.kind, k.a, k.b, k.c}) h = h * 1000003u ^ std::hash<int>()(v);
            return h;
        }
    };
    // Needs mutex_ held and the texture already moved out, or its destructor would run under the
    // lock. The list node goes last because the other containers are updated from its key.
    void Erase(std::list<Entry>::iterator it) {
        bytes_ -= it->bytes;
        if (--perSource_[it->key.source] == 0) perSource_.erase(it->key.source);
        index_.erase(it->key);
        lru_.erase(it);
    }
    std::mutex mutex_;
    // Front is the most recently used; eviction takes from the back.
    std::list<Entry> lru_;
    std::unordered_map<Key, std::list<Entry>::iterator, Hash> index_;
    // Number of entries per source, with no zero counts left behind.
    std::unordered_map<const Texture*, int> perSource_;
    std::size_t bytes_ = 0;
    std::size_t budget_ = 48u << 20;
};
// Part of the key, so a variant and a shine mask with equal numbers do not collide.
enum DerivedKind { kVariant, kShine };
}  // namespace

void Texture::SetDerivedBudget(std::size_t bytes) {
    DerivedCache::Get().SetBudget(bytes);
}
std::size_t Texture::DerivedBudget() {
    return DerivedCache::Get().Budget();
}
std::size_t Texture::DerivedBytes() {
    return DerivedCache::Get().Bytes();
}

namespace {
std::atomic<std::size_t> g_liveBytes{0};
std::atomic<std::size_t> g_liveCount{0};
// Counts SVG rasterisations actually run, not sprites loaded.
std::atomic<std::size_t> g_rasters{0};

// Every texture alive, for the memory report's breakdown by name.
struct LiveSet {
    // Guards the set and also keeps listed textures readable: a destructor must take it to remove
    // itself, so it waits while LiveByName walks the set.
    std::mutex mutex;
    std::unordered_set<const Texture*> all;
    static LiveSet& Get() {
        static LiveSet* set = new LiveSet;  // outlives every texture
        return *set;
    }
};
}  // namespace

std::vector<Texture::Share> Texture::LiveByName() {
    std::map<std::string, Share> by;
    {
        LiveSet& set = LiveSet::Get();
        std::lock_guard lock(set.mutex);
        for (const Texture* t : set.all) {
            Share& s = by[t->name_];
            // Uses the bytes last accounted for, so a deferred texture counts as one item of 0
            // bytes and is not rasterised for the report.
            s.bytes += t->counted_.load();
            ++s.count;
        }
    }
    std::vector<Share> out;
    out.reserve(by.size());
    for (auto& [name, s] : by) {
        s.name = name;
        out.push_back(std::move(s));
    }
    // The map delivers names in alphabetical order and the stable sort keeps that order among
    // equal sizes.
    std::stable_sort(out.begin(), out.end(), [](const Share& a, const Share& b) { return a.bytes > b.bytes; });
    return out;
}

std::size_t Texture::LiveBytes() {
    return g_liveBytes.load();
}
std::size_t Texture::LiveCount() {
    return g_liveCount.load();
}

// Must run after each change of pixels_. Only the difference from the last count reaches the
// total, and row padding is included through the pitch.
void Texture::Account() const {
    const std::size_t now = pixels_ ? static_cast<std::size_t>(pixels_->pitch) * pixels_->h : 0;
    // Adding before subtracting keeps the unsigned total from passing below zero: replacing 400
    // bytes with 100 when the total is 400 goes 400, 500, 100.
    g_liveBytes += now;
    g_liveBytes -= counted_.exchange(now);
}

// Derived entries are dropped first because their keys hold this address, which a new texture may
// be given later.
Texture::~Texture() {
    DerivedCache::Get().Forget(this);
    {
        LiveSet& set = LiveSet::Get();
        std::lock_guard lock(set.mutex);
        set.all.erase(this);
    }
    g_liveBytes -= counted_;
    --g_liveCount;
}

Texture::Texture(SurfacePtr pixels, std::string name)
    : pixels_(std::move(pixels)), name_(std::move(name)) {
    // Gives pixels passed in here one layout, which opaque() relies on when it reads alpha at a
    // fixed byte. The old surface is freed only after the copy is made.
    if (pixels_ && pixels_->format->format != SDL_PIXELFORMAT_RGBA32)
        pixels_ = ConvertToRGBA(pixels_.get());
    if (pixels_) SDL_SetSurfaceBlendMode(pixels_.get(), SDL_BLENDMODE_BLEND);
    ++g_liveCount;
    {
        LiveSet& set = LiveSet::Get();
        std::lock_guard lock(set.mutex);
        set.all.insert(this);
    }
    Account();
}

// Starts with null pixels and records the size the maker has promised. With an empty maker the
// texture is not marked deferred and simply has no pixels.
std::shared_ptr<Texture> Texture::Deferred(int width, int height, std::function<SurfacePtr()> make,
                                           std::string name) {
    auto t = std::make_shared<Texture>(nullptr, std::move(name));
    t->pendingW_ = std::max(0, width);
    t->pendingH_ = std::max(0, height);
    t->pending_ = std::move(make);
    // Set last with release order, so a thread that reads true with acquire order also sees the
    // size and the maker.
    t->deferred_.store(static_cast<bool>(t->pending_), std::memory_order_release);
    return t;
}

// Makes the pending pixels once; threads arriving meanwhile wait on the lock and then leave at the
// check. The maker runs with pendingMutex_ held, so it must not call Realise or SetPixels on this
// same texture.
void Texture::Realise() const {
    std::lock_guard lock(pendingMutex_);
    if (!deferred_.load(std::memory_order_acquire)) return;  // made meanwhile by another thread
    SurfacePtr made = pending_ ? pending_() : nullptr;
    // Also frees what the maker captured, such as the SVG text.
    pending_ = nullptr;
    if (made && (made->w != pendingW_ || made->h != pendingH_)) {
        // The size was promised to layouts already: the pixels are fitted to it.
        SDL_Log("Texture \"%s\": made at %dx%d instead of %dx%d; fitted", name_.c_str(), made->w, made->h,
                pendingW_, pendingH_);
        SurfacePtr from = made->format->format == SDL_PIXELFORMAT_RGBA32 ? std::move(made) : ConvertToRGBA(made.get());
        SurfacePtr fitted = from ? CreateSurface(pendingW_, pendingH_) : nullptr;
        if (fitted) {
            SDL_FillRect(fitted.get(), nullptr, 0);
            // Without this the scaled pixels would be blended onto the transparent target instead
            // of having their colour and alpha copied as they are.
            SDL_SetSurfaceBlendMode(from.get(), SDL_BLENDMODE_NONE);
            if (SDL_BlitScaled(from.get(), nullptr, fitted.get(), nullptr) != 0) fitted = nullptr;
        }
        made = std::move(fitted);
    } else if (!made && pendingW_ > 0 && pendingH_ > 0) {
        SDL_Log("Texture \"%s\": pixels could not be made (%s); left transparent", name_.c_str(), SDL_GetError());
    }
    // Also catches a failed fit above, which leaves made null, so a texture with a promised size
    // still gets a transparent surface of that size if one can be created.
    if (!made && pendingW_ > 0 && pendingH_ > 0) {
        made = CreateSurface(pendingW_, pendingH_);
        if (made) SDL_FillRect(made.get(), nullptr, 0);
    }
    if (made && made->format->format != SDL_PIXELFORMAT_RGBA32) made = ConvertToRGBA(made.get());
    if (made) SDL_SetSurfaceBlendMode(made.get(), SDL_BLENDMODE_BLEND);
    pixels_ = std::move(made);
    Account();
    // Cleared only after pixels_ is in place, so a thread that reads false with acquire order sees
    // the finished surface.
    deferred_.store(false, std::memory_order_release);
}

// Passes null to the constructor and adds the pixels afterwards to get round its RGBA32
// conversion. The constructor counted 0 bytes, hence the second Account.
std::shared_ptr<Texture> Texture::InFormat(SurfacePtr pixels, std::string name) {
    auto t = std::make_shared<Texture>(nullptr, std::move(name));
    t->pixels_ = std::move(pixels);
    if (t->pixels_) SDL_SetSurfaceBlendMode(t->pixels_.get(), SDL_BLENDMODE_BLEND);
    t->Account();
    return t;
}

std::shared_ptr<Texture> Texture::Create(int width, int height, std::string name) {
    return std::make_shared<Texture>(CreateSurface(width, height), std::move(name));
}

// Call after writing into the pixels directly: the new version makes opaque() scan again, and
// dropping derived textures makes the next Variant or ShineMask rebuild. Holders of an old derived
// texture keep its old pixels.
void Texture::MarkChanged() {
    std::lock_guard lock(mutex_);
    ++version_;
    DerivedCache::Get().Forget(this);
}

// Cancels the deferred maker first, so that a later Realise cannot overwrite these pixels. Null is
// accepted and leaves the texture without pixels.
void Texture::SetPixels(SurfacePtr pixels) {
    {
        // Pixels set now win over any still to be made.
        std::lock_guard lock(pendingMutex_);
        pending_ = nullptr;
        deferred_.store(false, std::memory_order_release);
    }
    pixels_ = pixels && pixels->format->format != SDL_PIXELFORMAT_RGBA32
                  ? ConvertToRGBA(pixels.get())
                  : std::move(pixels);
    if (pixels_) SDL_SetSurfaceBlendMode(pixels_.get(), SDL_BLENDMODE_BLEND);
    Account();
    MarkChanged();
}

// Scans at most once per version and stops at the first pixel that is not fully opaque. The false
// answer is stored before scanning, so each early return leaves a correct cached result.
bool Texture::opaque() {
    if (opaqueVersion_ == version_) return opaque_;
    opaqueVersion_ = version_;
    opaque_ = false;
    SDL_Surface* s = surface();
    if (!s) return false;
    for (int y = 0; y < s->h; ++y) {
        const auto* row = reinterpret_cast<const Uint8*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < s->w; ++x)
            if (row[x * 4 + 3] != 255) return false;  // RGBA32: alpha is the fourth byte
    }
    opaque_ = true;
    return true;
}

std::shared_ptr<Texture> Texture::Variant(const ColorAdjust& adjust) {
    // Out-of-range settings are clamped before they become whole numbers.
    float satIn = std::isfinite(adjust.saturation) ? std::clamp(adjust.saturation, 0.0f, 1000.0f) : 100;
    float hueIn = std::isfinite(adjust.hue) ? std::fmod(adjust.hue, 360.0f) : 0;
    // Settings become whole numbers so that near-equal requests share an entry: saturation 25.4 is
    // stored as 25. The remainder is taken again after rounding because hue 359.7 rounds to 360,
    // which must count as 0.
    int sat = static_cast<int>(std::lround(satIn));
    int hue = static_cast<int>(std::lround(hueIn)) % 360;
    int white = static_cast<int>(
        std::lround(std::isfinite(adjust.white) ? std::clamp(adjust.white, 0.0f, 1.0f) * 100 : 0));
    // With nothing to change, the texture itself is returned and takes no cache space.
    if (sat == 100 && hue == 0 && white == 0) return shared_from_this();
    DerivedCache::Key key{this, kVariant, sat, hue, white};
    if (TexturePtr found = DerivedCache::Get().Find(key)) return found;
    std::lock_guard lock(mutex_);
    SurfacePtr copy = CopySurface(surface());
    // Uses the rounded settings, not the arguments, so the pixels depend only on the key: white
    // 0.333 becomes 33 and is applied as 0.33.
    AdjustColors(copy.get(), {static_cast<float>(sat), white / 100.0f, static_cast<float>(hue)});
    auto v = std::make_shared<Texture>(std::move(copy), name_);
    DerivedCache::Get().Insert(key, v);
    return v;
}

// Location and width are keyed in hundredths, so sweep steps closer than that can share a mask. A
// location that is not finite counts as 0 and such a width as 0.25.
std::shared_ptr<Texture> Texture::ShineMask(float location, float width) {
    int loc = static_cast<int>(
        std::lround(std::isfinite(location) ? std::clamp(location, -10.0f, 10.0f) * 100 : 0));
    int wid = static_cast<int>(
        std::lround(std::isfinite(width) ? std::clamp(width, 0.01f, 2.0f) * 100 : 25));
    DerivedCache::Key key{this, kShine, loc, wid, 0};
    if (TexturePtr found = DerivedCache::Get().Find(key)) return found;
    std::lock_guard lock(mutex_);
    SDL_Surface* src = surface();
    // Made anew for every step of a sweep: in the renderers' own pixel format, so that neither
    // converts it before drawing.
    SurfacePtr out(SDL_CreateRGBSurfaceWithFormat(0, src ? src->w : 1, src ? src->h : 1, 32, SDL_PIXELFORMAT_ARGB8888));
    if (src && out) {
        // Dividing by 200 passes half the width: 0.25 is stored as 25 and handed over as 0.125.
        PaintShineBand(src, out.get(), loc / 100.0f, wid / 200.0f);
    }
    // The suffix lists masks apart from their source in LiveByName, while variants keep the
    // source's name and are summed with it.
    auto t = Texture::InFormat(std::move(out), name_ + "#shine");
    DerivedCache::Get().Insert(key, t);
    return t;
}

std::shared_ptr<Sprite> Sprite::Create(TexturePtr texture, SDL_Rect rect, Vector2 pivot,
                                       float ppu) {
    auto s = std::make_shared<Sprite>();
    s->texture = std::move(texture);
    s->rect = rect;
    s->pivot = pivot;
    s->pixelsPerUnit = ppu;
    if (s->texture) s->name = s->texture->name();
    return s;
}

std::shared_ptr<Sprite> Sprite::FromTexture(TexturePtr texture, std::string name) {
    // Measured before the texture pointer is moved away on the next line.
    SDL_Rect r{0, 0, texture ? texture->width() : 0, texture ? texture->height() : 0};
    auto s = Create(std::move(texture), r);
    if (!name.empty()) s->name = std::move(name);
    return s;
}

SpriteLibrary& SpriteLibrary::Get() {
    // Destroyed at exit, when its last textures still reach DerivedCache and LiveSet; those two
    // are never destroyed for that reason.
    static SpriteLibrary lib;
    return lib;
}

SpriteLibrary::SpriteLibrary() : folder_(std::filesystem::path(GAME_RESOURCES_DIR) / "Sprites") {
    LoadMeta();
}

// Sprites, failures and metadata are keyed by name alone, so all of them are void in a new folder.
// Sprites held elsewhere live on. LoadMeta runs under this lock and must not take it.
void SpriteLibrary::SetFolder(std::filesystem::path folder) {
    std::list<Recent> dropped;  // freed outside the lock
    std::lock_guard lock(mutex_);
    folder_ = std::move(folder);
    cache_.clear();
    missing_.clear();
    dropped.swap(recent_);
    recentAt_.clear();
    recentBytes_ = 0;
    meta_.clear();
    LoadMeta();
}

// Keeps the folder and metadata but forgets failures, so a name that failed before is tried again.
void SpriteLibrary::Clear() {
    std::list<Recent> dropped;
    std::lock_guard lock(mutex_);
    cache_.clear();
    missing_.clear();
    dropped.swap(recent_);
    recentAt_.clear();
    recentBytes_ = 0;
}

void SpriteLibrary::SetRecentBudget(std::size_t bytes) {
    std::vector<SpritePtr> dropped;
    std::lock_guard lock(mutex_);
    recentBudget_ = bytes;
    dropped = TrimRecent();
}

std::size_t SpriteLibrary::RecentBudget() {
    std::lock_guard lock(mutex_);
    return recentBudget_;
}

// A use count of 1 means that only recent_ holds the sprite; the weak pointers in cache_ do not
// add to it.
std::size_t SpriteLibrary::KeptCount() {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const Recent& r : recent_)
        if (r.sprite.use_count() == 1) ++n;
    return n;
}

// Stricter than KeptCount: the texture must have no other owner and must have its pixels made,
// since otherwise dropping the sprite would free no pixel memory.
std::size_t SpriteLibrary::KeptBytes() {
    std::lock_guard lock(mutex_);
    std::size_t bytes = 0;
    for (const Recent& r : recent_)
        if (r.sprite.use_count() == 1 && r.sprite->texture && r.sprite->texture.use_count() == 1 &&
            r.sprite->texture->realised())
            bytes += r.bytes;
    return bytes;
}

std::size_t SpriteLibrary::RasterCount() {
    return g_rasters.load();
}

// Most recently asked first; the oldest go once the list holds more than the budget (or more
// sprites than a screen or two shows).
void SpriteLibrary::Remember(const Key& key, const SpritePtr& sprite) {
    if (auto at = recentAt_.find(key); at != recentAt_.end()) {
        // The sprite may be a new object around the same key, so the pointer is replaced as well
        // as moved to the front.
        at->second->sprite = sprite;
        recent_.splice(recent_.begin(), recent_, at->second);
        return;
    }
    // Four bytes per pixel, charged even before an SVG is rasterised: 136x136 counts as 73,984
    // bytes.
    const std::size_t bytes =
        sprite->texture ? static_cast<std::size_t>(sprite->texture->width()) * sprite->texture->height() * 4 : 0;
    recent_.push_front({key, sprite, bytes});
    recentAt_[key] = recent_.begin();
    recentBytes_ += bytes;
}

// Needs mutex_ held; the caller must keep the returned sprites until it has unlocked. Even the
// newest sprite can go if it alone is over the budget.
std::vector<SpritePtr> SpriteLibrary::TrimRecent() {
    constexpr std::size_t kMostRecent = 512;
    std::vector<SpritePtr> dropped;
    while (!recent_.empty() && (recentBytes_ > recentBudget_ || recent_.size() > kMostRecent)) {
        recentBytes_ -= recent_.back().bytes;
        recentAt_.erase(recent_.back().key);
        dropped.push_back(std::move(recent_.back().sprite));
        recent_.pop_back();
    }
    // Entries whose sprite and texture are both gone are forgotten.
    std::erase_if(cache_, [](const auto& e) { return e.second.sprite.expired() && e.second.texture.expired(); });
    // The sprites in dropped are still alive at this point, so their cache_ entries stay until a
    // later trim finds them expired.
    return dropped;
}

void SpriteLibrary::LoadMeta() {
    std::ifstream in(folder_ / "Sprites.json");
    if (!in) return;
    // Exceptions are turned off, so a syntax error gives a discarded value, which fails the object
    // test below.
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (!j.is_object()) {
        SDL_Log("Sprites/Sprites.json is malformed; using the files' own sizes");
        return;
    }
    // A size side must be a whole number of pixels a raster can hold.
    auto side = [](const nlohmann::json& v, int& out) {
        if (!v.is_number()) return false;
        double d = v.get<double>();
        // Written as a negated range so that NaN is refused too. A whole value such as 136.0
        // passes and 136.5 does not.
        if (!(d >= 1 && d <= kMaxSpriteSide) || d != std::floor(d)) return false;
        out = static_cast<int>(d);
        return true;
    };
    // Must come before indexing: reading a missing key from a const json object is undefined, and
    // the later code trusts the array length.
    auto numbers = [](const nlohmann::json& m, const char* key, std::size_t n) {
        if (!m.is_object() || !m.contains(key)) return false;
        const nlohmann::json& v = m[key];
        if (!v.is_array() || v.size() != n) return false;
        for (const auto& x : v)
            if (!x.is_number()) return false;
        return true;
    };
    for (auto& [name, m] : j.items()) {
        Meta meta;
        bool sized = numbers(m, "size", 2) && side(m["size"][0], meta.w) &&
                     side(m["size"][1], meta.h);
        if (!sized && m.is_object() && m.contains("size")) {
            // The first side may already be stored when the second fails: [136, 0] leaves w at
            // 136, and Load takes a positive w as a valid size.
            meta.w = meta.h = 0;
            SDL_Log("Sprites.json: \"%s\" has a bad size (whole pixels, 1 to %d); using the "
                    "file's own",
                    name.c_str(), kMaxSpriteSide);
        }
        // Borders are in pixels of the declared size. Load applies them only when that size is
        // present, as it needs it for scaling.
        if (numbers(m, "border", 4))
            for (int i = 0; i < 4; ++i)
                meta.border[i] = static_cast<float>(
                    std::clamp(m["border"][i].get<double>(), 0.0, double{kMaxSpriteSide}));
        meta_[name] = meta;
    }
}

bool SpriteLibrary::Exists(const std::string& name) const {
    return std::filesystem::exists(folder_ / (name + ".svg")) ||
           std::filesystem::exists(folder_ / (name + ".png"));
}

// The inner scope releases the lock before Load takes the same mutex; holding it across the call
// would deadlock.
Vector2 SpriteLibrary::DefaultSize(const std::string& name) {
    {
        std::lock_guard lock(mutex_);
        auto it = meta_.find(name);
        if (it != meta_.end() && it->second.w > 0)
            return {static_cast<float>(it->second.w), static_cast<float>(it->second.h)};
    }
    SpritePtr s = Load(name);
    return s ? Vector2{s->width(), s->height()} : Vector2{};
}

SpritePtr SpriteLibrary::Load(const std::string& name, int width, int height) {
    // Names are plain file names: no folders, no parent references.
    if (name.empty() || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos || name.find("..") != std::string::npos) {
        SDL_Log("Sprite name \"%s\" is not a plain name", name.c_str());
        return nullptr;
    }
    std::vector<SpritePtr> dropped;  // freed after the lock is let go
    std::lock_guard lock(mutex_);
    Meta meta;
    if (auto it = meta_.find(name); it != meta_.end()) meta = it->second;
    // The metadata size applies only when neither side is asked. With one side given, the other
    // stays 0 and the SVG loader works it out.
    if (width <= 0 && height <= 0) {
        width = meta.w;
        height = meta.h;
    }
    // Negative sides become 0, so that -1 and 0 lead to the same cache entry.
    width = std::max(0, width);
    height = std::max(0, height);
    const Key key = std::make_tuple(name, width, height);
    // A failed load is remembered too: logged once, not retried on every use.
    if (missing_.count(key)) return nullptr;
    TexturePtr tex;
    if (auto it = cache_.find(key); it != cache_.end()) {
        if (SpritePtr held = it->second.sprite.lock()) {
            Remember(key, held);
            return held;
        }
        // The sprite is gone but something still holds its texture, so a new sprite is wrapped
        // around it without reading the file.
        tex = it->second.texture.lock();
    }
    if (!tex) {
        std::filesystem::path svg = folder_ / (name + ".svg");
        if (std::filesystem::exists(svg)) {
            tex = LoadSpriteSvg(name, svg, width, height, g_rasters);
        } else if (std::filesystem::exists(folder_ / (name + ".png"))) {
            // A PNG keeps its own pixel size; the asked size only forms part of the key.
            if (SurfacePtr pixels = LoadImageFile(folder_ / (name + ".png")))
                tex = std::make_shared<Texture>(std::move(pixels), name);
        }
    }
    if (!tex) {
        SDL_Log("Sprite \"%s\" not found or unreadable: %s", name.c_str(), SDL_GetError());
        missing_.insert(key);
        return nullptr;
    }
    SpritePtr s = Sprite::FromTexture(tex, name);
    if (meta.w > 0) {
        // Scales borders from the declared size to the real one: with a declared width of 100 and
        // a texture 200 wide, a left border of 20 becomes 40.
        float kx = static_cast<float>(tex->width()) / meta.w,
              ky = static_cast<float>(tex->height()) / meta.h;
        s->border = {static_cast<int>(std::lround(meta.border[0] * kx)),
                     static_cast<int>(std::lround(meta.border[1] * ky)),
                     static_cast<int>(std::lround(meta.border[2] * kx)),
                     static_cast<int>(std::lround(meta.border[3] * ky))};
    }
    cache_[key] = {s, tex};
    Remember(key, s);
    // Trimming may drop the sprite just remembered, but s still owns it, so the caller receives it
    // all the same.
    dropped = TrimRecent();
    return s;
}

}  // namespace engine
