/*
 * Keeps named images in one shared atlas texture and hands out sprites that are windows onto it.
 * Added textures wait in texturesHelper_, and a pack draws that whole list into the atlas, then
 * records a pixel rectangle per name in spritesData_, which sprite lookups read. The list is kept
 * after a pack, so the next one lays out the earlier images again beside the new ones.
 */
#include "framework/images/TexturePacker.h"

#include <cmath>

#include "engine/gfx/AtlasPacker.h"
#include "engine/gfx/Renderer2D.h"

void SpritePackerData::SetRect(const engine::Rect& n, engine::Vector2 size) {
    // Fractions of the atlas become pixels: x 0.25 and width 0.5 on a 2048-wide atlas give 512 and
    // 1024.
    Rect = {n.x * size.x, n.y * size.y, n.width * size.x, n.height * size.y};
}

TexturePacker::TexturePacker(int width, int height)
    // Blank until something is packed: its pixels are only made if it is drawn before then.
    : atlasTexture_(engine::Texture::Deferred(
          width, height, [width, height] { return engine::CreateSurface(width, height); },
          "TexturePackerAtlas")) {}

TexturePacker::TexturePacker(engine::Vector2 size)
    : TexturePacker(static_cast<int>(size.x), static_cast<int>(size.y)) {}

// Looks at waiting names as well as packed ones, so a name added but not yet packed is not queued
// twice.
bool TexturePacker::Known(const std::string& name) const {
    if (spritesData_.count(name)) return true;
    for (const auto& [n, t] : texturesHelper_)
        if (n == name) return true;
    return false;
}

engine::SpritePtr TexturePacker::GetImage(const std::string& name) const {
    auto it = spritesData_.find(name);
    if (it == spritesData_.end() || !atlasTexture_) return nullptr;
    const engine::Rect& r = it->second.Rect;
    // Rounded, not truncated: a scaled float such as 299.99997 must give 300, or the sprite would
    // lose a pixel.
    SDL_Rect px{static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(r.y)),
                static_cast<int>(std::lround(r.width)), static_cast<int>(std::lround(r.height))};
    auto s = engine::Sprite::Create(atlasTexture_, px, {0.5f, 0.5f}, 100);
    s->name = name;
    return s;
}

void TexturePacker::AddTexture(const std::string& name, engine::TexturePtr texture) {
    if (Known(name)) return;
    texturesHelper_.emplace_back(name, std::move(texture));
}

engine::SpritePtr TexturePacker::AddAndPackTexture(const std::string& name,
                                                   engine::TexturePtr texture) {
    if (Known(name)) return GetImage(name);
    texturesHelper_.emplace_back(name, std::move(texture));
    PackTextures(1, 2048);
    return GetImage(name);
}

engine::SpritePtr TexturePacker::AddAndPackTextureNoReadable(const std::string& name,
                                                             engine::TexturePtr texture) {
    // Tested before the copy is made, so a known name costs no render pass.
    if (Known(name)) return GetImage(name);
    return AddAndPackTexture(name, DuplicateTextureBlit(texture));
}

engine::TexturePtr TexturePacker::DuplicateTextureBlit(const engine::TexturePtr& source) {
    if (!source || !source->surface()) return source;
    engine::RenderTarget target(source->width(), source->height());
    target.renderer().Clear({0, 0, 0, 0});
    engine::DrawParams p;
    p.dst = {0, 0, static_cast<float>(source->width()), static_cast<float>(source->height())};
    SDL_Texture* t = target.renderer().Upload(*source);
    if (t) {
        // Without blending, the copy takes the source's colour and alpha as they are instead of
        // mixing them with the cleared target.
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
        SDL_RenderCopy(target.renderer().sdl(), t, nullptr, nullptr);
        // SDL may batch draw commands, so they are flushed before the target's pixels are read.
        SDL_RenderFlush(target.renderer().sdl());
    }
    return std::make_shared<engine::Texture>(engine::ConvertToRGBA(target.surface()),
                                             source->name());
}

void TexturePacker::PackTextures(int padding, int maximumAtlasSize) {
    std::vector<SDL_Surface*> surfaces;
    // A null texture still takes a slot, because rectangles are matched to names by index below.
    for (const auto& [n, t] : texturesHelper_) surfaces.push_back(t ? t->surface() : nullptr);
    engine::PackedAtlas packed = engine::PackTextures(surfaces, padding, maximumAtlasSize);
    if (!atlasTexture_) atlasTexture_ = engine::Texture::Create(1, 1, "TexturePackerAtlas");
    atlasTexture_->SetPixels(std::move(packed.atlas));
    rects_.clear();
    for (const SDL_FRect& r : packed.rects) rects_.push_back({r.x, r.y, r.w, r.h});
    // Read after SetPixels, so the fractions are scaled by the size of the atlas just packed.
    engine::Vector2 size = GetAtlasSize();
    for (std::size_t i = 0; i < rects_.size() && i < texturesHelper_.size(); ++i) {
        const std::string& name = texturesHelper_[i].first;
        spritesData_[name] = SpritePackerData(name, rects_[i], size);
    }
}

engine::Vector2 TexturePacker::GetAtlasSize() const {
    if (!atlasTexture_) return {};
    return {static_cast<float>(atlasTexture_->width()),
            static_cast<float>(atlasTexture_->height())};
}
