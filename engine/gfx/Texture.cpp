#include "engine/gfx/Texture.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

namespace engine {

Texture::Texture(SurfacePtr pixels, std::string name)
    : pixels_(std::move(pixels)), name_(std::move(name)) {
    if (pixels_ && pixels_->format->format != SDL_PIXELFORMAT_RGBA32)
        pixels_ = ConvertToRGBA(pixels_.get());
    if (pixels_) SDL_SetSurfaceBlendMode(pixels_.get(), SDL_BLENDMODE_BLEND);
}

std::shared_ptr<Texture> Texture::Create(int width, int height, std::string name) {
    return std::make_shared<Texture>(CreateSurface(width, height), std::move(name));
}

void Texture::MarkChanged() {
    std::lock_guard lock(mutex_);
    ++version_;
    variants_.clear();
    shines_.clear();
}

void Texture::SetPixels(SurfacePtr pixels) {
    pixels_ = pixels && pixels->format->format != SDL_PIXELFORMAT_RGBA32
                  ? ConvertToRGBA(pixels.get())
                  : std::move(pixels);
    if (pixels_) SDL_SetSurfaceBlendMode(pixels_.get(), SDL_BLENDMODE_BLEND);
    MarkChanged();
}

bool Texture::opaque() {
    if (opaqueVersion_ == version_) return opaque_;
    opaqueVersion_ = version_;
    opaque_ = false;
    SDL_Surface* s = pixels_.get();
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
    int sat = static_cast<int>(std::lround(adjust.saturation));
    int hue = static_cast<int>(std::lround(adjust.hue)) % 360;
    int white = static_cast<int>(std::lround(std::clamp(adjust.white, 0.0f, 1.0f) * 100));
    if (sat == 100 && hue == 0 && white == 0) return shared_from_this();
    std::lock_guard lock(mutex_);
    auto key = std::make_tuple(sat, hue, white);
    auto it = variants_.find(key);
    if (it != variants_.end()) return it->second;
    SurfacePtr copy = CopySurface(pixels_.get());
    AdjustColors(copy.get(), {static_cast<float>(sat), white / 100.0f, static_cast<float>(hue)});
    auto v = std::make_shared<Texture>(std::move(copy), name_);
    variants_[key] = v;
    return v;
}

std::shared_ptr<Texture> Texture::ShineMask(float location, float width) {
    int loc = static_cast<int>(std::lround(location * 100));
    int wid = static_cast<int>(std::lround(std::clamp(width, 0.01f, 2.0f) * 100));
    std::lock_guard lock(mutex_);
    auto key = std::make_pair(loc, wid);
    auto it = shines_.find(key);
    if (it != shines_.end()) return it->second;
    SDL_Surface* src = pixels_.get();
    SurfacePtr out = CreateSurface(src ? src->w : 1, src ? src->h : 1);
    if (src) {
        const float W = static_cast<float>(src->w), H = static_cast<float>(src->h);
        const float centre = loc / 100.0f, half = wid / 200.0f;
        for (int y = 0; y < src->h; ++y) {
            auto* srow = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(src->pixels) +
                                                         y * src->pitch);
            auto* drow =
                reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + y * out->pitch);
            for (int x = 0; x < src->w; ++x) {
                Uint8 r, g, b, a;
                SDL_GetRGBA(srow[x], src->format, &r, &g, &b, &a);
                // Band leaning 30 degrees: position along x shifted by height.
                float u = (x + (H - y) * 0.5f) / (W + H * 0.5f);
                float d = std::fabs(u - centre) / half;
                float k = d >= 1 ? 0 : (1 - d * d);
                drow[x] = SDL_MapRGBA(out->format, 255, 255, 255, static_cast<Uint8>(a * k));
            }
        }
    }
    auto t = std::make_shared<Texture>(std::move(out), name_ + "#shine");
    shines_[key] = t;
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
    SDL_Rect r{0, 0, texture ? texture->width() : 0, texture ? texture->height() : 0};
    auto s = Create(std::move(texture), r);
    if (!name.empty()) s->name = std::move(name);
    return s;
}

SpriteLibrary& SpriteLibrary::Get() {
    static SpriteLibrary lib;
    return lib;
}

SpriteLibrary::SpriteLibrary() : folder_(std::filesystem::path(GAME_RESOURCES_DIR) / "Sprites") {
    LoadMeta();
}

void SpriteLibrary::SetFolder(std::filesystem::path folder) {
    std::lock_guard lock(mutex_);
    folder_ = std::move(folder);
    cache_.clear();
    meta_.clear();
    LoadMeta();
}

void SpriteLibrary::Clear() {
    std::lock_guard lock(mutex_);
    cache_.clear();
}

void SpriteLibrary::LoadMeta() {
    std::ifstream in(folder_ / "Sprites.json");
    if (!in) return;
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (!j.is_object()) {
        SDL_Log("Sprites/Sprites.json is malformed; using the files' own sizes");
        return;
    }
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
        if (numbers(m, "size", 2)) {
            meta.w = m["size"][0].get<int>();
            meta.h = m["size"][1].get<int>();
            if (meta.w <= 0 || meta.h <= 0) meta.w = meta.h = 0;
        } else if (m.is_object() && m.contains("size")) {
            SDL_Log("Sprites.json: \"%s\" has a bad size; using the file's own", name.c_str());
        }
        if (numbers(m, "border", 4))
            for (int i = 0; i < 4; ++i) meta.border[i] = m["border"][i].get<float>();
        meta_[name] = meta;
    }
}

bool SpriteLibrary::Exists(const std::string& name) const {
    return std::filesystem::exists(folder_ / (name + ".svg")) ||
           std::filesystem::exists(folder_ / (name + ".png"));
}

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
    std::lock_guard lock(mutex_);
    Meta meta;
    if (auto it = meta_.find(name); it != meta_.end()) meta = it->second;
    if (width <= 0 && height <= 0) {
        width = meta.w;
        height = meta.h;
    }
    auto key = std::make_tuple(name, width, height);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    SurfacePtr pixels;
    std::filesystem::path svg = folder_ / (name + ".svg");
    if (std::filesystem::exists(svg)) {
        pixels = LoadSvg(svg, std::max(0, width), std::max(0, height));
    } else if (std::filesystem::exists(folder_ / (name + ".png"))) {
        pixels = LoadImageFile(folder_ / (name + ".png"));
    }
    if (!pixels) {
        SDL_Log("Sprite \"%s\" not found or unreadable: %s", name.c_str(), SDL_GetError());
        return nullptr;
    }
    auto tex = std::make_shared<Texture>(std::move(pixels), name);
    SpritePtr s = Sprite::FromTexture(tex, name);
    if (meta.w > 0) {
        float kx = static_cast<float>(tex->width()) / meta.w,
              ky = static_cast<float>(tex->height()) / meta.h;
        s->border = {static_cast<int>(std::lround(meta.border[0] * kx)),
                     static_cast<int>(std::lround(meta.border[1] * ky)),
                     static_cast<int>(std::lround(meta.border[2] * kx)),
                     static_cast<int>(std::lround(meta.border[3] * ky))};
    }
    cache_[key] = s;
    return s;
}

}  // namespace engine
