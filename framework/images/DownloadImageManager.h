#pragma once

// Players' photos by user id: the runtime atlas, then the cached file "images/<user id>" in the
// persistent-data folder, then a download of the photo URL (http or https only, with a time-out
// and a size cap; "content:<key>" reads a picture of the downloadable content). Only bytes that decode as an image are cached, written whole; an id is used
// as a file name only when made of [A-Za-z0-9_-], otherwise the photo is shown uncached. Every
// failure answers the image "anonimo64".
//
//   engine::SpritePtr photo = co_await DownloadImageManager::i()->GetImageAsync(uid, url);

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/Task.h"
#include "engine/gfx/Texture.h"
#include "framework/Signal.h"
#include "framework/Singleton.h"
#include "framework/images/TexturePacker.h"

class DownloadImageManager
    : public engine::ComponentT<DownloadImageManager, Singleton<DownloadImageManager>> {
  public:
    DownloadImageManager();
    DownloadImageManager(const DownloadImageManager& o);

    static inline Signal<> OnAtlasUpdated;
    static inline Signal<const std::string&> OnImageLoaded;

    engine::Task<engine::SpritePtr> GetImageAsync(std::string userID, std::string photoURL);
    engine::Task<engine::SpritePtr> GetImageInAtlasAsync(std::string userID, std::string photoURL);
    // An empty path: no cache file.
    engine::Task<engine::SpritePtr> LoadImageAsync(std::string userID, std::filesystem::path path,
                                                   std::string photoURL);
    engine::Task<engine::SpritePtr> LoadImageInAtlasAsync(std::string userID, std::filesystem::path path,
                                                          std::string photoURL);
    engine::Task<engine::SpritePtr> DownloadImageAsync(std::string userID, std::string url,
                                                       std::filesystem::path pathToSaveImage);
    // Null on a download error.
    engine::Task<engine::SpritePtr> DownloadImageInAtlasAsync(std::string userID, std::string url,
                                                              std::filesystem::path pathToSaveImage);
    engine::Task<engine::SpritePtr> GetImageWithoutSave(std::string photoURL);
    engine::Task<engine::SpritePtr> DownloadImageWithoutSaveAsync(std::string url);

    static std::filesystem::path GetPathImages();
    // The cache file of a user id; empty when the id cannot name a file.
    static std::filesystem::path CachePathFor(const std::string& userID);
    static bool IsCacheableId(const std::string& userID);
    // Writes the bytes whole (a temporary name, then a rename); false on failure (logged).
    static bool SaveImage(const std::filesystem::path& path, const std::string& imageBytes);
    static engine::SpritePtr GetSpriteFromBytes(const std::string& bytes);  // pivot (0, 0)
    static engine::TexturePtr GetTexture2DFromBytes(const std::string& bytes);
    static engine::SpritePtr GetSpriteFromTexture(const engine::TexturePtr& texture);  // pivot centre

    TexturePacker& texturePacker() { return *texturePacker_; }
    // "content:<key>": a picture of the downloadable content instead of a web address.
    static inline const std::string CONTENT_ADDRESS = "content:";
    double requestTimeoutSeconds = 15;
    std::size_t maxPhotoBytes = 8u << 20;

  private:
    struct Fetched {
        bool ok = false;
        std::string bytes;
        std::string error;
    };
    engine::Task<Fetched> Fetch(std::string url);
    static engine::SpritePtr Anonymous();
    std::shared_ptr<TexturePacker> texturePacker_;
};
