/*
 * Turns the settings JSON into lists of images and tints per challenge id, and answers lookups
 * with a default where an id has no entry. Read fills a fresh object, sending each dictionary
 * through ReadDictionary with a converter for its value type, and hands the object over only at
 * the end. A bad field or entry costs a warning and its own value, while a root that is not an
 * object fails the whole read. The lists are vectors, so the file's order survives and a lookup is
 * a linear search.
 */
#include "progression/challenges/ChallengesSettings.h"

#include <algorithm>

namespace {

// The pointer leads into the list itself and holds only as long as the list is not changed. Null
// means an empty or unlisted id, and the callers then use their default.
template <class V>
const V* Find(const ChallengesSettings::SerDic<V>& dic, const std::string& id) {
    if (id.empty()) return nullptr;
    for (const auto& [key, value] : dic)
        if (key == id) return &value;
    return nullptr;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

using Json = nlohmann::ordered_json;

// Leaves the output untouched unless a usable name is found, so the default already in it stands.
// A missing key is normal and gives no warning; an empty or non-text value gives one.
bool ReadSprite(const Json& j, const char* key, std::string& out, std::vector<std::string>* warnings) {
    const auto it = j.find(key);
    if (it == j.end()) return false;
    if (!it->is_string() || it->get<std::string>().empty()) {
        if (warnings) warnings->push_back(std::string(key) + " is not a sprite name");
        return false;
    }
    out = it->get<std::string>();
    return true;
}

// Pairs the two lists by position. The converter returns an empty optional for a value it cannot
// use, which drops that entry alone.
template <class V, class Convert>
void ReadDictionary(const Json& j, const char* key, ChallengesSettings::SerDic<V>& out,
                    std::vector<std::string>* warnings, Convert convert) {
    const auto it = j.find(key);
    if (it == j.end()) return;
    const auto warn = [&](const std::string& what) {
        if (warnings) warnings->push_back(std::string(key) + ": " + what);
    };
    // Both members must be known to exist before they are indexed below: operator[] on a const
    // JSON object does not allow a missing key.
    if (!it->is_object() || !it->contains("_keys") || !it->contains("_values") ||
        !(*it)["_keys"].is_array() || !(*it)["_values"].is_array()) {
        warn("not a dictionary of \"_keys\" and \"_values\"");
        return;
    }
    const Json& keys = (*it)["_keys"];
    const Json& values = (*it)["_values"];
    if (keys.size() != values.size()) warn("the key and value lists differ in length");
    // The shorter list sets the count: with three keys and two values the third key is dropped,
    // and the first two are still read.
    const size_t n = std::min(keys.size(), values.size());
    for (size_t i = 0; i < n; ++i) {
        if (!keys[i].is_string() || keys[i].get<std::string>().empty()) {
            warn("entry " + std::to_string(i + 1) + " has no id");
            continue;
        }
        const std::string id = keys[i].get<std::string>();
        // Compares with the entries kept so far, so when the first entry of an id had an unusable
        // value, a later one with the same id is still taken.
        if (std::any_of(out.begin(), out.end(), [&](const auto& e) { return e.first == id; })) {
            warn("\"" + id + "\" is listed twice; the first is kept");
            continue;
        }
        std::optional<V> value = convert(values[i]);
        if (!value) {
            warn("the value of \"" + id + "\" is not usable");
            continue;
        }
        out.emplace_back(id, std::move(*value));
    }
}

std::optional<std::string> SpriteValue(const Json& v) {
    if (!v.is_string() || v.get<std::string>().empty()) return std::nullopt;
    return v.get<std::string>();
}

std::optional<ChallengeColor> ColorValue(const Json& v) {
    if (!v.is_string()) return std::nullopt;
    return ParseChallengeColor(v.get<std::string>());
}

}  // namespace

std::optional<ChallengeColor> ParseChallengeColor(const std::string& text) {
    std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    // These two lengths keep the loop within the four channels and give each channel a full pair
    // of digits.
    if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
    // Alpha stays 1 when only six digits are given. "#FF8000" gives 255/255 = 1, 128/255, 0 and 1.
    float channels[4] = {1, 1, 1, 1};
    for (size_t i = 0; i * 2 < hex.size(); ++i) {
        const int hi = HexDigit(hex[i * 2]), lo = HexDigit(hex[i * 2 + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        channels[i] = static_cast<float>(hi * 16 + lo) / 255.f;
    }
    return ChallengeColor{channels[0], channels[1], channels[2], channels[3]};
}

std::string ChallengesSettings::GetTitleImage(const std::string& id) const {
    const std::string* s = Find(TitleImagesDictionary, id);
    return s ? *s : defaultTitleImage;
}

std::string ChallengesSettings::GetBoneImage(const std::string& id) const {
    const std::string* s = Find(BoneImagesDictionary, id);
    return s ? *s : defaultBoneImage;
}

std::string ChallengesSettings::GetTrophyImage(const std::string& id) const {
    const std::string* s = Find(TrophyImagesDictionary, id);
    return s ? *s : defaultTrophyImage;
}

ChallengeColor ChallengesSettings::GetLightbackColor(const std::string& id) const {
    const ChallengeColor* c = Find(LigbackColorsDictionary, id);
    return c ? *c : defaultLightbackColor;
}

// An id listed only under titles, bones or tints does not count, nor does one whose trophy entry
// was dropped while reading.
std::vector<std::string> ChallengesSettings::GetAllChallengesIDs() const {
    std::vector<std::string> ids;
    ids.reserve(TrophyImagesDictionary.size());
    for (const auto& entry : TrophyImagesDictionary) ids.push_back(entry.first);
    return ids;
}

bool ChallengesSettings::Read(const Json& j, ChallengesSettings& out, std::string* error,
                              std::vector<std::string>* warnings) {
    if (!j.is_object()) {
        if (error) *error = "the challenges' settings are not a JSON object";
        return false;
    }
    // Filled apart from the output, so a failed read leaves the caller's object as it was.
    ChallengesSettings s;
    ReadSprite(j, "defaultTitleImage", s.defaultTitleImage, warnings);
    ReadSprite(j, "defaultBoneImage", s.defaultBoneImage, warnings);
    ReadSprite(j, "defaultTrophyImage", s.defaultTrophyImage, warnings);
    if (const auto it = j.find("defaultLightbackColor"); it != j.end()) {
        if (auto c = ColorValue(*it))
            s.defaultLightbackColor = *c;
        else if (warnings)
            warnings->push_back("defaultLightbackColor is not a colour");
    }
    ReadDictionary(j, "TitleImagesDictionary", s.TitleImagesDictionary, warnings, SpriteValue);
    ReadDictionary(j, "BoneImagesDictionary", s.BoneImagesDictionary, warnings, SpriteValue);
    ReadDictionary(j, "TrophyImagesDictionary", s.TrophyImagesDictionary, warnings, SpriteValue);
    ReadDictionary(j, "LigbackColorsDictionary", s.LigbackColorsDictionary, warnings, ColorValue);
    // Replaces the whole object, so nothing from an earlier read is mixed in.
    out = std::move(s);
    return true;
}
