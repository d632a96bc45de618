/*
 * Looks up sprites and colours by key in one shared dictionary built from settings JSON. The
 * static lookups go through instance(), which uses the dictionary set by SetSingletonInstanceTo or
 * else loads the resource. FromJson throws on bad content; LoadResource turns that into a log line
 * and null, so the lookups then answer a null sprite or opaque black.
 */
#include "framework/images/ImageDictionary.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/gfx/Color.h"
#include "framework/SettingsResources.h"
#include "framework/Trace.h"

// The pointer is borrowed from _instance, so do not keep it across a call of
// SetSingletonInstanceTo.
ImageDictionary* ImageDictionary_Template::instance() {
    if (!_instance) _instance = ImageDictionary::LoadResource();
    return _instance.get();
}

void ImageDictionary_Template::SetSingletonInstanceTo(
    std::shared_ptr<ImageDictionary> newInstance) {
    // Setting null makes the next instance() call load the resource again.
    _instance = std::move(newInstance);
}

engine::SpritePtr ImageDictionary::GetImage(const std::string& key) {
    ImageDictionary* d = instance();
    if (!d || !d->hasImages) return nullptr;
    engine::SpritePtr s;
    d->ImagesDictionary.TryGetValue(key, s);
    return s;
}

engine::Color ImageDictionary::GetColor(const std::string& key) {
    ImageDictionary* d = instance();
    // No dictionary or no colour map gives black silently; only a key missing from an existing map
    // is logged.
    if (!d || !d->hasColors) return {0, 0, 0, 1};
    engine::Color c;
    if (d->ColorsDictionary.TryGetValue(key, c)) return c;
    Trace::LogError("ImageDictionary: Color " + key + " not present on dictionary");
    return {0, 0, 0, 1};
}

namespace {
engine::Color ParseColor(const nlohmann::json& v) {
    if (v.is_string()) {
        auto c = engine::ColorFromHex(v.get<std::string>());
        if (!c) throw std::invalid_argument("ImageDictionary: bad colour " + v.get<std::string>());
        return *c;
    }
    if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
        // Three numbers get full alpha: [1, 0.5, 0] becomes (1, 0.5, 0, 1).
        return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>(),
                v.size() == 4 ? v[3].get<float>() : 1.0f};
    }
    throw std::invalid_argument("ImageDictionary: a colour is \"#RRGGBB[AA]\" or [r, g, b, a]");
}

template <typename F>
void ReadPairs(const nlohmann::json& j, const char* field, bool& present, F add) {
    auto it = j.find(field);
    if (it == j.end() || it->is_null()) {
        present = false;
        return;
    }
    present = true;
    auto keys = it->find("_keys");
    auto values = it->find("_values");
    // A field without _keys or _values still counts as present, with an empty map.
    if (keys == it->end() || values == it->end() || keys->is_null() || values->is_null()) return;
    if (!keys->is_array() || !values->is_array())
        throw std::invalid_argument(std::string("ImageDictionary: ") + field +
                                    " needs _keys and _values arrays");
    for (std::size_t i = 0; i < keys->size(); ++i) {
        // Keys without a matching value are dropped: three keys and two values add two pairs.
        if (i < values->size()) add((*keys)[i].get<std::string>(), (*values)[i]);
    }
}
}  // namespace

std::shared_ptr<ImageDictionary> ImageDictionary::FromJson(const nlohmann::json& j) {
    if (!j.is_object()) throw std::invalid_argument("ImageDictionary: expected an object");
    auto d = std::make_shared<ImageDictionary>();
    ReadPairs(
        j, "ImagesDictionary", d->hasImages, [&](const std::string& k, const nlohmann::json& v) {
            // A value that is not a string is stored as a null sprite, which GetImage answers just
            // like an absent key.
            engine::SpritePtr s =
                v.is_string() ? engine::SpriteLibrary::Get().Load(v.get<std::string>()) : nullptr;
            d->ImagesDictionary.Set(k, s);
        });
    ReadPairs(j, "ColorsDictionary", d->hasColors,
              [&](const std::string& k, const nlohmann::json& v) {
                  d->ColorsDictionary.Set(k, ParseColor(v));
              });
    return d;
}

std::shared_ptr<ImageDictionary> ImageDictionary::LoadResource() {
    SettingsAsset asset = SettingsResources::Load(prefsPathFromResources);
    if (!asset) return nullptr;
    try {
        return FromJson(nlohmann::json::parse(asset->dump()));
    } catch (const std::exception& e) {
        Trace::LogError(std::string("ImageDictionary: ") + e.what());
        return nullptr;
    }
}
