/*
 * Turns player photos into sprites, looking first in the texture atlas in memory, then in a cache
 * folder on disk, and last at the photo's address. The Get methods check the atlas, the Load
 * methods the disk, and the Download methods call Fetch, decode the bytes and, except on the path
 * without saving, store them. Sprites enter the atlas only on the InAtlas path, though
 * GetImageAsync also profits from them. Failed downloads are logged and answered with the
 * anonymous picture on the plain path and with null on the other two.
 */
#include "framework/images/DownloadImageManager.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "engine/Application.h"
#include "engine/WebRequest.h"
#include "platform/content/ContentService.h"
#include "framework/Trace.h"
#include "framework/images/ImageBytes.h"
#include "framework/images/ImageDictionary.h"

namespace fs = std::filesystem;

namespace {
// Used for log text only; file access keeps the original path.
std::string Backslashed(const fs::path& p) {
    std::string s = p.string();
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}
bool IsWebUrl(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

// The bytes of the photo cached at `path`, or nothing when there is none (its folder is made
// when missing, for the download to save into).
std::optional<std::string> ReadCachedPhoto(const fs::path& path) {
    // The overloads taking an error code report failures through it and do not throw, so an
    // unreadable folder ends up as a photo that is not cached.
    std::error_code ec;
    if (!fs::is_directory(path.parent_path(), ec)) {
        Trace::Log("Directory does not exist");
        fs::create_directories(path.parent_path(), ec);
    }
    // An empty file is still a hit: it yields an empty string, and the caller finds out when
    // decoding it.
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A cached file that no longer decodes (damaged, or an image refused for its size) is removed,
// so it is not read again at every start; the next request downloads the photo afresh.
void DropCachedPhoto(const fs::path& path) {
    Trace::LogWarning("Failed To Load Data from: " + Backslashed(path));
    Trace::LogWarning("Error: the file is not a usable image; removed from the cache");
    std::error_code ec;
    fs::remove(path, ec);
}
}  // namespace

DownloadImageManager::DownloadImageManager() : texturePacker_(std::make_shared<TexturePacker>(2048, 2048)) {}
// The copy takes over the limits but gets an atlas of its own. Copying the shared pointer would
// make two managers pack into the same one.
DownloadImageManager::DownloadImageManager(const DownloadImageManager& o)
    : engine::ComponentT<DownloadImageManager, Singleton<DownloadImageManager>>(o),
      requestTimeoutSeconds(o.requestTimeoutSeconds),
      maxPhotoBytes(o.maxPhotoBytes),
      texturePacker_(std::make_shared<TexturePacker>(2048, 2048)) {}

engine::SpritePtr DownloadImageManager::Anonymous() { return ImageDictionary::GetImage("anonimo64"); }

fs::path DownloadImageManager::GetPathImages() { return engine::Application::PersistentDataPath() / "images"; }

// The id becomes a file name, so only letters, digits, '_' and '-' are accepted, 1 to 128 of them.
// "user_42" passes. "../x" does not, which keeps the path inside the images folder.
bool DownloadImageManager::IsCacheableId(const std::string& id) {
    if (id.empty() || id.size() > 128) return false;
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}

// An empty path means that the photo is not cached: the Load methods then skip the disk and
// SaveImage returns false at once.
fs::path DownloadImageManager::CachePathFor(const std::string& userID) {
    return IsCacheableId(userID) ? GetPathImages() / userID : fs::path();
}

engine::TexturePtr DownloadImageManager::GetTexture2DFromBytes(const std::string& bytes) {
    engine::SurfacePtr s = DecodeImageBytes(bytes);
    if (!s) return nullptr;
    return std::make_shared<engine::Texture>(std::move(s));
}

engine::SpritePtr DownloadImageManager::GetSpriteFromBytes(const std::string& bytes) {
    engine::TexturePtr t = GetTexture2DFromBytes(bytes);
    if (!t) return nullptr;
    return engine::Sprite::Create(t, {0, 0, t->width(), t->height()}, {0, 0}, 100);
}

// Passes {0.5, 0.5} where GetSpriteFromBytes passes {0, 0}, so the two do not give interchangeable
// sprites for the same picture.
engine::SpritePtr DownloadImageManager::GetSpriteFromTexture(const engine::TexturePtr& t) {
    if (!t) return nullptr;
    return engine::Sprite::Create(t, {0, 0, t->width(), t->height()}, {0.5f, 0.5f}, 100);
}

// Writes to a neighbouring ".part" file and renames it, so an interrupted write does not leave
// half a photo under the final name. Cacheable ids contain no dot, so "42.part" cannot be the
// cached photo of another id.
bool DownloadImageManager::SaveImage(const fs::path& path, const std::string& bytes) {
    if (path.empty()) return false;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    const fs::path temp = path.string() + ".part";
    bool ok = false;
    {
        // The inner block closes the stream before the rename, since some platforms refuse to
        // rename an open file.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Flushing first brings errors of buffered data, such as a full disk, into the stream
        // state that is tested next.
        out.flush();
        ok = static_cast<bool>(out);
    }
    if (ok) {
        fs::rename(temp, path, ec);
        ok = !ec;
    }
    if (!ok) {
        fs::remove(temp, ec);
        Trace::LogWarning("Failed To Save Data to: " + Backslashed(path));
        Trace::LogWarning("Error: cannot write the file");
    }
    return ok;
}

// Failures of either source come back in the result, with ok false and a text in error, so callers
// need no handler of their own for them.
engine::Task<DownloadImageManager::Fetched> DownloadImageManager::Fetch(std::string url) {
    Fetched f;
    if (url.rfind(CONTENT_ADDRESS, 0) == 0) {
        // A picture of the game's own downloadable content (the social network's test accounts').
        try {
            // What follows the prefix is the key of the asset.
            content::Asset a = co_await content::ContentService::Get().LoadAssetAsync(url.substr(CONTENT_ADDRESS.size()));
            f.ok = !a.bytes.empty();
            f.bytes = std::move(a.bytes);
            if (!f.ok) f.error = "the content picture is empty";
        } catch (const std::exception& e) {
            f.error = e.what();
        }
        co_return f;
    }
    // Other schemes, and an empty address too, end here without a request.
    if (!IsWebUrl(url)) {
        f.error = "only http and https photo addresses are fetched";
        co_return f;
    }
    engine::WebRequestOptions options;
    options.timeoutSeconds = requestTimeoutSeconds;
    options.maxBodyBytes = maxPhotoBytes;
    engine::WebResponse r = co_await engine::WebRequest::Get(url, options);
    if (!r.Ok()) {
        // A request that got an answer may carry no error text, so the status stands in for it, as
        // in "HTTP 404".
        f.error = r.error.empty() ? "HTTP " + std::to_string(r.status) : r.error;
        co_return f;
    }
    f.ok = true;
    f.bytes = std::move(r.body);
    co_return f;
}

// A photo packed earlier by the InAtlas path is returned from memory. Otherwise this path makes a
// separate sprite and leaves the atlas unchanged.
engine::Task<engine::SpritePtr> DownloadImageManager::GetImageAsync(std::string userID, std::string photoURL) {
    if (engine::SpritePtr s = texturePacker_->GetImage(userID)) co_return s;
    co_return co_await LoadImageAsync(userID, CachePathFor(userID), photoURL);
}

engine::Task<engine::SpritePtr> DownloadImageManager::GetImageInAtlasAsync(std::string userID, std::string photoURL) {
    if (engine::SpritePtr s = texturePacker_->GetImage(userID)) co_return s;
    co_return co_await LoadImageInAtlasAsync(userID, CachePathFor(userID), photoURL);
}

engine::Task<engine::SpritePtr> DownloadImageManager::LoadImageAsync(std::string userID, fs::path path,
                                                                     std::string photoURL) {
    (void)userID;
    if (!path.empty()) {
        if (const std::optional<std::string> bytes = ReadCachedPhoto(path)) {
            if (engine::SpritePtr s = GetSpriteFromBytes(*bytes)) co_return s;
            // This call settles for the anonymous picture and does not go on to download.
            DropCachedPhoto(path);
            co_return Anonymous();
        }
        Trace::Log("File does not exist. Try to download");
    }
    // DownloadImageAsync does not use its user id, so an empty one is passed.
    co_return co_await DownloadImageAsync("", photoURL, path);
}

engine::Task<engine::SpritePtr> DownloadImageManager::DownloadImageAsync(std::string userID, std::string url,
                                                                         fs::path pathToSaveImage) {
    (void)userID;
    // Having no photo address is an ordinary case and is not logged.
    if (url.empty()) co_return Anonymous();
    const Fetched f = co_await Fetch(url);
    if (!f.ok) {
        Trace::LogWarning("Error: " + f.error);
        co_return Anonymous();
    }
    // Decoding comes before saving, so an answer that is not an image, such as an error page, does
    // not reach the cache.
    engine::SpritePtr s = GetSpriteFromBytes(f.bytes);
    if (!s) {
        Trace::LogWarning("Error: the downloaded photo is not an image");
        co_return Anonymous();
    }
    // The result is ignored on purpose of the flow: the sprite is already made, and without a
    // cached file the next request downloads again.
    SaveImage(pathToSaveImage, f.bytes);
    co_return s;
}

engine::Task<engine::SpritePtr> DownloadImageManager::LoadImageInAtlasAsync(std::string userID, fs::path path,
                                                                            std::string photoURL) {
    if (!path.empty()) {
        if (const std::optional<std::string> bytes = ReadCachedPhoto(path)) {
            engine::TexturePtr t = GetTexture2DFromBytes(*bytes);
            engine::SpritePtr s = t ? texturePacker_->AddAndPackTexture(userID, t) : nullptr;
            if (s) {
                // Raised after packing and before the caller receives its sprite, so listeners
                // already find the new picture in the atlas.
                OnAtlasUpdated.Invoke();
                co_return s;
            }
            DropCachedPhoto(path);
            co_return Anonymous();
        }
        Trace::Log("File does not exist. Try to download");
    }
    co_return co_await DownloadImageInAtlasAsync(userID, photoURL, path);
}

engine::Task<engine::SpritePtr> DownloadImageManager::DownloadImageInAtlasAsync(std::string userID, std::string url,
                                                                                fs::path pathToSaveImage) {
    // There is no separate test for an empty address here. Fetch refuses it, which gives a warning
    // and null, where DownloadImageAsync answers with the anonymous picture.
    const Fetched f = co_await Fetch(url);
    if (!f.ok) {
        Trace::LogWarning("Error: " + f.error);
        co_return nullptr;
    }
    engine::TexturePtr t = GetTexture2DFromBytes(f.bytes);
    if (!t) {
        Trace::LogWarning("Error: the downloaded photo is not an image");
        co_return nullptr;
    }
    SaveImage(pathToSaveImage, f.bytes);
    engine::SpritePtr s = texturePacker_->AddAndPackTexture(userID, t);
    OnAtlasUpdated.Invoke();
    co_return s;
}

// Uses neither the atlas nor the disk, so each call with an address fetches the picture again.
engine::Task<engine::SpritePtr> DownloadImageManager::GetImageWithoutSave(std::string photoURL) {
    if (photoURL.empty()) co_return nullptr;
    co_return co_await DownloadImageWithoutSaveAsync(photoURL);
}

engine::Task<engine::SpritePtr> DownloadImageManager::DownloadImageWithoutSaveAsync(std::string url) {
    const Fetched f = co_await Fetch(url);
    if (!f.ok) {
        Trace::LogWarning("Error: " + f.error);
        co_return nullptr;
    }
    // Bytes that do not decode give null here as well, but without a warning.
    co_return GetSpriteFromBytes(f.bytes);
}
