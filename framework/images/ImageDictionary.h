#pragma once
// Sprites and colours by text key, from the settings file "ImageDictionary" under
// the resources folder ("ImageDictionary/ImageDictionary.json"):
//   {"ImagesDictionary": {"_keys": ["anonimo64"], "_values": ["AvatarAnon"]},
//    "ColorsDictionary": {"_keys": ["gold"], "_values": ["#FFC83DFF"]}}
// Image values name sprites of the sprite library. Keys compare exactly.
//
//   engine::SpritePtr photo = ImageDictionary::GetImage("anonimo64");   // null when absent
//   engine::Color c = ImageDictionary::GetColor("gold");               // black when absent

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "engine/Math.h"
#include "engine/gfx/Texture.h"
#include "framework/SerializableDictionary.h"

class ImageSerDic : public SerializableDictionary<std::string, engine::SpritePtr> {
  public:
    bool unfolded = false;  // editor state
};
class ColorSerDic : public SerializableDictionary<std::string, engine::Color> {};

class ImageDictionary;

class ImageDictionary_Template {
  public:
    virtual ~ImageDictionary_Template() = default;
    static inline const std::string folder = "Assets/VelmorPlugins/ImageDictionary/Resources";
    static inline const std::string fileName = "ImageDictionary.asset";
    static inline const std::string AssetLocation = folder + "/" + fileName;
    static inline const std::string prefsPathFromResources = "ImageDictionary";

    // The dictionary in use; loads the resource on first use (and again after a failed load).
    static ImageDictionary* instance();
    static void SetSingletonInstanceTo(std::shared_ptr<ImageDictionary> newInstance);

  protected:
    static inline std::shared_ptr<ImageDictionary> _instance;
};

class ImageDictionary : public ImageDictionary_Template {
  public:
    ImageSerDic ImagesDictionary;
    ColorSerDic ColorsDictionary;
    bool hasImages = true;  // false: no sprite map
    bool hasColors = true;  // false: no colour map

    static engine::SpritePtr GetImage(const std::string& key);
    static engine::Color GetColor(const std::string& key);

    // Reads the settings JSON; throws std::invalid_argument on a malformed file.
    static std::shared_ptr<ImageDictionary> FromJson(const nlohmann::json& j);
    // The resource "ImageDictionary"; null when missing or malformed.
    static std::shared_ptr<ImageDictionary> LoadResource();
};

struct ImageDictionary_wrapper {
    std::string Alias = "New ImageDicctionary";
    ImageSerDic Dictionary;
};
