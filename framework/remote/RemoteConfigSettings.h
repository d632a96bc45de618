#pragma once

// Defaults of the remote configuration (resource "RemoteConfigSettings", the
// data file "RemoteConfig/RemoteConfigSettings.json"): remote key -> default.
// A model key has a String default holding the model's JSON text (in the data
// file it may be written as the JSON object itself); plain numbers such as
// "LAST_APP_VERSION" have Int defaults.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "framework/SerializableDictionary.h"

enum class RC_DefaultsValueTypes { Int = 0, String = 1 };

struct RC_DefaultsValue {
    RC_DefaultsValueTypes Type = RC_DefaultsValueTypes::Int;
    int IntValue = 0;
    std::string StringValue;
};

template <class BasicJson>
void to_json(BasicJson& j, const RC_DefaultsValue& v) {
    j = BasicJson::object();
    j["Type"] = static_cast<int>(v.Type);
    j["IntValue"] = v.IntValue;
    j["StringValue"] = v.StringValue;
}

// "StringValue" may also be a JSON object or array: its text is taken.
template <class BasicJson>
void from_json(const BasicJson& j, RC_DefaultsValue& v) {
    if (!j.is_object()) return;
    if (const auto it = j.find("Type"); it != j.end() && it->is_number_integer())
        JsonNumberTo(*it, v.Type);
    if (const auto it = j.find("IntValue"); it != j.end() && it->is_number_integer())
        JsonNumberTo(*it, v.IntValue);
    if (const auto it = j.find("StringValue"); it != j.end()) {
        if (it->is_string())
            v.StringValue = it->template get<std::string>();
        else if (it->is_object() || it->is_array())
            v.StringValue = it->dump();
    }
}

class RemoteConfigDefaultsDictionary
    : public SerializableDictionary<std::string, RC_DefaultsValue> {};
SERIALIZABLE_DICTIONARY_JSON(RemoteConfigDefaultsDictionary)

class RemoteConfigSettings {
  public:
    static constexpr const char* RESOURCE_NAME = "RemoteConfigSettings";

    RemoteConfigDefaultsDictionary DefaultsDictionary;
    bool UpdateDefaultsOnBuild = true;
    bool UpdateDefaultsOnEditorPlay = true;
    int64_t Modified_CSV = 0;

    static std::filesystem::path DefaultFile();
    // Nothing (with an error log) when the file cannot be read.
    static std::optional<RemoteConfigSettings> Load(
        const std::filesystem::path& file = DefaultFile());
};

void to_json(nlohmann::ordered_json& j, const RemoteConfigSettings& s);
void from_json(const nlohmann::ordered_json& j, RemoteConfigSettings& s);
