#pragma once
// A runtime atlas of named images.
//
//   TexturePacker packer(2048, 2048);
//   engine::SpritePtr s = packer.AddAndPackTexture("player1", photo);  // repacks everything
//   engine::SpritePtr again = packer.GetImage("player1");                // a new sprite each call
// Packing completes at once, so the add-and-pack operations answer directly.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/Math.h"
#include "engine/gfx/Texture.h"

class SpritePackerData {
  public:
    SpritePackerData() = default;
    explicit SpritePackerData(std::string name) : Name(std::move(name)) {}
    // From a normalised rectangle and the atlas size.
    SpritePackerData(std::string name, const engine::Rect& normalised, engine::Vector2 atlasSize)
        : Name(std::move(name)) {
        SetRect(normalised, atlasSize);
    }
    void SetRect(const engine::Rect& normalised, engine::Vector2 atlasSize);

    std::string Name;
    engine::Rect Rect;  // atlas pixels, origin at the atlas's top-left
};

class TexturePacker {
  public:
    using TextureList = std::vector<std::pair<std::string, engine::TexturePtr>>;

    TexturePacker(int width, int height);
    explicit TexturePacker(engine::Vector2 size);

    // Null when the name has not been packed.
    engine::SpritePtr GetImage(const std::string& name) const;
    // Adds without packing; ignored when the name is known.
    void AddTexture(const std::string& name, engine::TexturePtr texture);
    engine::SpritePtr AddAndPackTexture(const std::string& name, engine::TexturePtr texture);
    engine::SpritePtr AddAndPackTextureNoReadable(const std::string& name,
                                                  engine::TexturePtr texture);
    // A copy of the source drawn through a temporary render target.
    static engine::TexturePtr DuplicateTextureBlit(const engine::TexturePtr& source);
    void PackTextures(int padding, int maximumAtlasSize);
    engine::Vector2 GetAtlasSize() const;

    const std::map<std::string, SpritePackerData>& spritesData() const { return spritesData_; }
    void SetSpritesData(std::map<std::string, SpritePackerData> d) { spritesData_ = std::move(d); }
    const TextureList& TexturesHelper() const { return texturesHelper_; }
    void SetTexturesHelper(TextureList t) { texturesHelper_ = std::move(t); }
    const engine::TexturePtr& AtlasTexture() const { return atlasTexture_; }
    void SetAtlasTexture(engine::TexturePtr t) { atlasTexture_ = std::move(t); }
    const std::vector<engine::Rect>& Rects() const { return rects_; }
    void SetRects(std::vector<engine::Rect> rects) { rects_ = std::move(rects); }

  private:
    bool Known(const std::string& name) const;

    std::map<std::string, SpritePackerData> spritesData_;
    TextureList texturesHelper_;
    engine::TexturePtr atlasTexture_;
    std::vector<engine::Rect> rects_;
};
