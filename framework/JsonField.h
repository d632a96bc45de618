#pragma once

// Reading one field of a saved record: a key that is missing or null keeps the
// field's current value (older files lack newer fields); a value of the wrong
// type, or a number the field cannot hold (1e300 in an int, 2.5 in an int),
// keeps it too, with a log line. An integral float such as 2.0 reads as 2.
//
//   JsonField(j, "Coins", Coins);

#include <nlohmann/json.hpp>
#include <string>

#include "framework/JsonNumber.h"
#include "framework/Trace.h"

template <class V>
bool JsonField(const nlohmann::ordered_json& j, const char* key, V& out) {
    if (!j.is_object()) return false;
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) return false;
    bool read = false;
    try {
        read = JsonReadChecked(*it, out);
    } catch (const nlohmann::json::exception&) {
        read = false;
    }
    if (!read)
        Trace::LogWarning(std::string("Save: the stored \"") + key +
                          "\" is of the wrong type or out of range; it keeps its value");
    return read;
}
