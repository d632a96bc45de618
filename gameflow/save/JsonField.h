#pragma once

// Reading one field of a saved record: a key that is missing, null or of the
// wrong type keeps the field's current value (older files lack newer fields).
//
//   JsonField(j, "Coins", Coins);

#include <nlohmann/json.hpp>

template <class V>
bool JsonField(const nlohmann::ordered_json& j, const char* key, V& out) {
    if (!j.is_object()) return false;
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) return false;
    try {
        V value = out;
        it->get_to(value);
        out = std::move(value);
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}
