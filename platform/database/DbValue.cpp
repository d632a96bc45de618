/*
 * Implements the value tree, its child order, its JSON codec and its paths. Text enters through
 * Parse, which checks nesting depth, lets the JSON library read it and copies the result into
 * DbValue nodes; Dump walks the tree back into text. Parse keeps lists, nulls and doubles such as
 * 5.0 as written, so the stored form arises only where Normalized runs, either directly or through
 * SetAt, and ReadForm turns fitting maps back into lists. Map order, list lookup by key and the
 * list test in ReadForm all rest on DbIntegerKey's strict notion of an integer key.
 */
#include "platform/database/DbValue.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/JsonLimits.h"
#include "engine/Log.h"

namespace platform {

namespace {

// The typed accessors return references, so a value of the wrong type needs something lasting to
// refer to.
const std::string kEmptyString;
const DbValue::Map kEmptyMap;
const DbValue::List kEmptyList;

void AppendEscaped(std::string& out, const std::string& s) {
    // The replace handler writes U+FFFD for bytes that are not valid UTF-8; the library's default
    // would throw in the middle of a dump.
    out += nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void AppendDouble(std::string& out, double d) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof(buf), d);
    std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    out += text;
    // to_chars gives the shortest text that reads back to the same double, so 5.0 comes out as
    // "5". The added ".0" makes it parse as a double again rather than an integer; "1e+22" already
    // has its mark.
    if (text.find_first_of(".eE") == std::string_view::npos) out += ".0";
}

void DumpTo(std::string& out, const DbValue& v) {
    switch (v.type()) {
        case DbValue::Type::Null:
            out += "null";
            break;
        case DbValue::Type::Bool:
            out += v.AsBool() ? "true" : "false";
            break;
        case DbValue::Type::Int:
            out += std::to_string(v.AsInt());
            break;
        case DbValue::Type::Double:
            AppendDouble(out, v.AsDouble());
            break;
        case DbValue::Type::String:
            AppendEscaped(out, v.AsString());
            break;
        case DbValue::Type::Map: {
            out += '{';
            bool first = true;
            for (const auto& [k, child] : v.AsMap()) {
                if (!first) out += ',';
                first = false;
                AppendEscaped(out, k);
                out += ':';
                DumpTo(out, child);
            }
            out += '}';
            break;
        }
        case DbValue::Type::List: {
            out += '[';
            bool first = true;
            for (const auto& child : v.AsList()) {
                if (!first) out += ',';
                first = false;
                DumpTo(out, child);
            }
            out += ']';
            break;
        }
    }
}

DbValue FromJson(const nlohmann::json& j) {
    switch (j.type()) {
        case nlohmann::json::value_t::boolean:
            return DbValue(j.get<bool>());
        case nlohmann::json::value_t::number_integer:
            return DbValue(static_cast<long long>(j.get<std::int64_t>()));
        case nlohmann::json::value_t::number_unsigned: {
            auto u = j.get<std::uint64_t>();
            // The parser reports non-negative integers as unsigned. Up to 9223372036854775807 they
            // fit the signed type exactly; from 9223372036854775808 on they become doubles and may
            // lose low digits.
            if (u <= static_cast<std::uint64_t>(INT64_MAX))
                return DbValue(static_cast<long long>(u));
            return DbValue(static_cast<double>(u));
        }
        case nlohmann::json::value_t::number_float:
            return DbValue(j.get<double>());
        case nlohmann::json::value_t::string:
            return DbValue(j.get<std::string>());
        case nlohmann::json::value_t::object: {
            DbValue::Map m;
            // Filling the Map re-sorts the children by DbKeyLess, so "2" comes before "10"
            // whatever order the text had.
            for (auto it = j.begin(); it != j.end(); ++it) m[it.key()] = FromJson(it.value());
            return DbValue(std::move(m));
        }
        case nlohmann::json::value_t::array: {
            DbValue::List l;
            l.reserve(j.size());
            for (const auto& e : j) l.push_back(FromJson(e));
            return DbValue(std::move(l));
        }
        default:
            return DbValue();
    }
}

// The finite test comes first, and the bound keeps the later cast to a 64-bit integer exact and in
// range: 3.0 passes, 2.5 and 2^53 itself do not.
bool IsIntegral(double d) {
    // Exactly representable integers only (|d| below 2^53).
    return std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9007199254740992.0;
}

}  // namespace

// Accepts exactly the text std::to_string would give for the number, so two different keys never
// stand for the same integer. That lets DbKeyLess compare by value without treating distinct keys
// as equal.
std::optional<std::int32_t> DbIntegerKey(std::string_view key) {
    // The longest fitting key is "-2147483648", 11 characters. The limit also means the digits
    // below cannot overflow the 64-bit value before the 32-bit range is tested.
    if (key.empty() || key.size() > 11) return std::nullopt;
    std::size_t i = key[0] == '-' ? 1 : 0;
    // A lone "-" has no digits.
    if (i == key.size()) return std::nullopt;
    if (key[i] == '0' && (key.size() > i + 1 || i == 1)) return std::nullopt;  // "01", "-0"
    for (std::size_t k = i; k < key.size(); ++k)
        if (key[k] < '0' || key[k] > '9') return std::nullopt;
    std::int64_t v = 0;
    std::from_chars(key.data() + i, key.data() + key.size(), v);
    if (i == 1) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(v);
}

// Gives the order "-1", "2", "10", "01", "a": "01" is not a canonical integer, so it sorts among
// the plain strings. Changing this order changes Dump output and breaks the run test in ReadForm.
bool DbKeyLess::operator()(const std::string& a, const std::string& b) const {
    auto ia = DbIntegerKey(a);
    auto ib = DbIntegerKey(b);
    if (ia && ib) return *ia < *ib;
    if (ia) return true;
    if (ib) return false;
    return a < b;
}

bool DbKeyIsValid(std::string_view key) {
    if (key.empty()) return false;
    for (char c : key) {
        // Plain char may be signed; without the cast, bytes of 0x80 and above would count as below
        // 0x20 and every non-ASCII key would be refused.
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '/' || c == '.' || c == '#' || c == '$' || c == '[' ||
            c == ']')
            return false;
    }
    return true;
}

bool DbValue::AsBool(bool fallback) const {
    return IsBool() ? std::get<bool>(v_) : fallback;
}
std::int64_t DbValue::AsInt(std::int64_t fallback) const {
    // Doubles are not converted, so even a stored 2.5 gives the fallback; AsDouble, by contrast,
    // accepts both number types.
    return IsInt() ? std::get<std::int64_t>(v_) : fallback;
}
double DbValue::AsDouble(double fallback) const {
    if (IsDouble()) return std::get<double>(v_);
    if (IsInt()) return static_cast<double>(std::get<std::int64_t>(v_));
    return fallback;
}
const std::string& DbValue::AsString() const {
    return IsString() ? std::get<std::string>(v_) : kEmptyString;
}
const DbValue::Map& DbValue::AsMap() const {
    return IsMap() ? std::get<Map>(v_) : kEmptyMap;
}
const DbValue::List& DbValue::AsList() const {
    return IsList() ? std::get<List>(v_) : kEmptyList;
}
DbValue::Map& DbValue::MutableMap() {
    // Whatever was held before is discarded, list elements included. SetAtImpl normalizes a list
    // first so that its elements survive as map entries.
    if (!IsMap()) v_ = Map{};
    return std::get<Map>(v_);
}
DbValue::List& DbValue::MutableList() {
    if (!IsList()) v_ = List{};
    return std::get<List>(v_);
}

std::size_t DbValue::ChildrenCount() const {
    if (IsMap()) return AsMap().size();
    if (IsList()) return AsList().size();
    return 0;
}

// An empty path gives this node itself. The pointer leads into the tree, so it holds only until
// that part of the tree is changed or destroyed. A null child that is present is found, while a
// missing one gives nullptr; At makes both look alike.
const DbValue* DbValue::Find(const std::vector<std::string>& path) const {
    const DbValue* cur = this;
    for (const auto& key : path) {
        if (cur->IsMap()) {
            auto it = cur->AsMap().find(key);
            if (it == cur->AsMap().end()) return nullptr;
            cur = &it->second;
        } else if (cur->IsList()) {
            // List elements answer to the keys they would have as a map, so "1" finds the second
            // element while "01" and "-1" find nothing.
            auto idx = DbIntegerKey(key);
            if (!idx || *idx < 0 || static_cast<std::size_t>(*idx) >= cur->AsList().size())
                return nullptr;
            cur = &cur->AsList()[static_cast<std::size_t>(*idx)];
        } else {
            return nullptr;
        }
    }
    return cur;
}

const DbValue& DbValue::At(const std::vector<std::string>& path) const {
    static const DbValue kNull;
    const DbValue* v = Find(path);
    return v ? *v : kNull;
}

namespace {
// Returns true when the node became empty and should be dropped by its parent.
bool SetAtImpl(DbValue& node, const std::vector<std::string>& path, std::size_t i,
               DbValue&& value) {
    // The path is used up, so this node is the target. Reporting a null lets the caller's level
    // erase the entry.
    if (i == path.size()) {
        node = std::move(value);
        return node.IsNull();
    }
    // A list becomes a map keyed by index, so path keys can address its elements; nulls inside it
    // vanish and an empty list turns to null.
    if (node.IsList()) node = node.Normalized();
    if (!node.IsMap()) {
        // Deleting below a scalar changes nothing: the scalar stays, and no maps are built just to
        // hold a missing child.
        if (value.IsNull()) return node.IsNull();
        node = DbValue::Map{};
    }
    auto& m = node.MutableMap();
    auto it = m.find(path[i]);
    if (it == m.end()) {
        if (value.IsNull()) return m.empty();
        it = m.emplace(path[i], DbValue()).first;
    }
    // Emptiness travels upwards: in {"a":{"b":1}}, deleting a/b erases "b", leaves "a" empty,
    // erases that too and turns the root to null. The iterator stays valid because the recursion
    // touches only the child.
    if (SetAtImpl(it->second, path, i + 1, std::move(value))) m.erase(it);
    if (m.empty()) {
        node = DbValue();
        return true;
    }
    return false;
}
}  // namespace

void DbValue::SetAt(const std::vector<std::string>& path, DbValue value) {
    // The new value is normalized before the descent, so an empty map or a list of nulls already
    // counts as null and deletes the target.
    SetAtImpl(*this, path, 0, value.Normalized());
}

DbValue DbValue::Normalized() const {
    switch (type()) {
        case Type::Double: {
            double d = AsDouble();
            if (IsIntegral(d)) return DbValue(static_cast<long long>(d));
            return *this;
        }
        case Type::Map: {
            Map out;
            for (const auto& [k, child] : AsMap()) {
                DbValue n = child.Normalized();
                // Children are normalized before this test, so a map that holds only empty maps
                // disappears as well.
                if (!n.IsNull()) out.emplace(k, std::move(n));
            }
            if (out.empty()) return DbValue();
            return DbValue(std::move(out));
        }
        case Type::List: {
            Map out;
            const auto& l = AsList();
            for (std::size_t i = 0; i < l.size(); ++i) {
                DbValue n = l[i].Normalized();
                // Elements keep their original index as key: [5,null,7] becomes {"0":5,"2":7},
                // which ReadForm then leaves as a map because "1" is missing.
                if (!n.IsNull()) out.emplace(std::to_string(i), std::move(n));
            }
            if (out.empty()) return DbValue();
            return DbValue(std::move(out));
        }
        default:
            return *this;
    }
}

DbValue DbValue::ReadForm() const {
    if (IsList()) {
        List out;
        for (const auto& e : AsList()) out.push_back(e.ReadForm());
        return DbValue(std::move(out));
    }
    if (!IsMap()) return *this;
    const auto& m = AsMap();
    bool consecutive = !m.empty();
    std::size_t i = 0;
    for (const auto& [k, child] : m) {
        // Integer keys come first and by value, so one pass that compares each key with the
        // running count is enough. {"0":..,"1":..} passes; a negative key, a gap or a word stops
        // it.
        if (k != std::to_string(i)) {
            consecutive = false;
            break;
        }
        ++i;
    }
    if (consecutive) {
        List out;
        out.reserve(m.size());
        for (const auto& [k, child] : m) out.push_back(child.ReadForm());
        return DbValue(std::move(out));
    }
    Map out;
    for (const auto& [k, child] : m) out.emplace(k, child.ReadForm());
    return DbValue(std::move(out));
}

// Stops at the first fault and fills error for that one only; error may be null and is left
// untouched on success. List elements need no key check, as their keys would be plain indexes.
bool DbValue::Validate(std::string* error) const {
    switch (type()) {
        case Type::Double:
            if (!std::isfinite(AsDouble())) {
                if (error) *error = "number is not finite";
                return false;
            }
            return true;
        case Type::Map:
            for (const auto& [k, child] : AsMap()) {
                if (!DbKeyIsValid(k)) {
                    if (error) *error = "invalid key \"" + k + "\"";
                    return false;
                }
                if (!child.Validate(error)) return false;
            }
            return true;
        case Type::List:
            for (const auto& child : AsList())
                if (!child.Validate(error)) return false;
            return true;
        default:
            return true;
    }
}

std::string DbValue::Dump() const {
    std::string out;
    DumpTo(out, *this);
    return out;
}

std::optional<DbValue> DbValue::Parse(std::string_view json, std::string* error) {
    // Stored records come from clients too; building, copying and printing a value recurse
    // once per level, so text nested deeper than any record of the game is refused unbuilt.
    const std::string text(json);
    // The depth check must come before the parse, since FromJson recurses over what the parser
    // built.
    if (!engine::JsonDepthWithin<nlohmann::json>(text, engine::kMaxJsonDepth)) {
        const std::string why =
            "JSON nested deeper than " + std::to_string(engine::kMaxJsonDepth) + " levels";
        engine::LogWarning("Database: value refused: " + why);
        if (error) *error = why;
        return std::nullopt;
    }
    // With exceptions turned off, bad text gives a discarded value, which FromJson would otherwise
    // turn into a plain null.
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) {
        if (error) *error = "invalid JSON";
        return std::nullopt;
    }
    return FromJson(j);
}

std::optional<DbPath> DbPath::Parse(std::string_view text, bool allowTrailingSlash,
                                    std::string* error) {
    DbPath p;
    // Only one slash is dropped: "users/" becomes the key "users", while "users//" still ends in
    // an empty key and is refused. A lone "/" becomes the root.
    if (allowTrailingSlash && !text.empty() && text.back() == '/') text.remove_suffix(1);
    if (text.empty()) return p;  // the root
    std::size_t start = 0;
    while (true) {
        auto end = text.find('/', start);
        std::string_view key = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Empty keys fail here too, which refuses "/a" and "a//b".
        if (!DbKeyIsValid(key)) {
            if (error)
                *error = key.empty() ? "empty key in path \"" + std::string(text) + "\""
                                     : "invalid key \"" + std::string(key) + "\" in path";
            return std::nullopt;
        }
        p.keys.emplace_back(key);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return p;
}

std::string DbPath::ToString() const {
    std::string out;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i) out += '/';
        out += keys[i];
    }
    return out;
}

// Compares whole keys, so "user" is no prefix of "users/u1"; the root, having no keys, is a prefix
// of every path.
bool DbPath::IsPrefixOf(const DbPath& other) const {
    if (keys.size() > other.keys.size()) return false;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] != other.keys[i]) return false;
    return true;
}

// The ancestor must be a prefix of this path, as only its length is used: "users/u1/name" relative
// to "users" gives "u1", "name". The result fits Find, At and SetAt.
std::vector<std::string> DbPath::RelativeTo(const DbPath& ancestor) const {
    return std::vector<std::string>(
        keys.begin() + static_cast<std::ptrdiff_t>(ancestor.keys.size()), keys.end());
}

}  // namespace platform
