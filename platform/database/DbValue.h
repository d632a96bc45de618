#pragma once

// The online database's plain value tree: string-keyed maps, lists, 64-bit
// integers, doubles, booleans, strings and null.
//
// Stored ("canonical") form: lists are kept as maps keyed "0".."n-1", null
// children and empty maps are dropped, integral doubles become integers. The
// read form turns a map whose keys are exactly "0".."n-1" back into a list.
//
// JSON goes through an exact codec: 64-bit integers never pass through a double.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

// Child order of the database: keys that are 32-bit integers first, by value,
// then every other key in byte order.
struct DbKeyLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

// A key written as a 32-bit integer in canonical decimal form.
std::optional<std::int32_t> DbIntegerKey(std::string_view key);

class DbValue {
  public:
    using Map = std::map<std::string, DbValue, DbKeyLess>;
    using List = std::vector<DbValue>;
    enum class Type { Null, Bool, Int, Double, String, Map, List };

    DbValue() = default;
    DbValue(std::nullptr_t) {}
    DbValue(bool b) : v_(b) {}
    DbValue(int i) : v_(static_cast<std::int64_t>(i)) {}
    DbValue(long i) : v_(static_cast<std::int64_t>(i)) {}
    DbValue(long long i) : v_(static_cast<std::int64_t>(i)) {}
    DbValue(unsigned i) : v_(static_cast<std::int64_t>(i)) {}
    DbValue(float f) : v_(static_cast<double>(f)) {}
    DbValue(double d) : v_(d) {}
    DbValue(const char* s) : v_(std::string(s)) {}
    DbValue(std::string s) : v_(std::move(s)) {}
    DbValue(std::string_view s) : v_(std::string(s)) {}
    DbValue(Map m) : v_(std::move(m)) {}
    DbValue(List l) : v_(std::move(l)) {}

    Type type() const { return static_cast<Type>(v_.index()); }
    bool IsNull() const { return type() == Type::Null; }
    bool IsBool() const { return type() == Type::Bool; }
    bool IsInt() const { return type() == Type::Int; }
    bool IsDouble() const { return type() == Type::Double; }
    bool IsNumber() const { return IsInt() || IsDouble(); }
    bool IsString() const { return type() == Type::String; }
    bool IsMap() const { return type() == Type::Map; }
    bool IsList() const { return type() == Type::List; }

    // Typed access; the wrong type gives the fallback.
    bool AsBool(bool fallback = false) const;
    std::int64_t AsInt(std::int64_t fallback = 0) const;
    double AsDouble(double fallback = 0) const;  // integers convert
    const std::string& AsString() const;         // "" unless a string
    const Map& AsMap() const;                    // empty unless a map
    const List& AsList() const;                  // empty unless a list
    Map& MutableMap();                           // makes this a map when it is not
    List& MutableList();                         // makes this a list when it is not

    // Direct children: map entries or list elements; 0 for scalars.
    std::size_t ChildrenCount() const;

    // The value at a relative path of keys; a null value when missing.
    const DbValue& At(const std::vector<std::string>& path) const;
    const DbValue* Find(const std::vector<std::string>& path) const;
    // Replaces the value at a relative path, creating maps on the way; a null
    // value deletes it. Works on the canonical form (keeps it canonical).
    void SetAt(const std::vector<std::string>& path, DbValue value);

    DbValue Normalized() const;
    DbValue ReadForm() const;
    // A finite number everywhere and keys fit for the database (non-empty, no
    // "/", ".", "#", "$", "[", "]"); the error names the offending place.
    bool Validate(std::string* error) const;

    // Exact JSON text in database child order. Null gives "null".
    std::string Dump() const;
    static std::optional<DbValue> Parse(std::string_view json, std::string* error = nullptr);

    friend bool operator==(const DbValue& a, const DbValue& b) { return a.v_ == b.v_; }
    friend bool operator!=(const DbValue& a, const DbValue& b) { return !(a == b); }

  private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, Map, List> v_;
};

// A database path: its keys, split on "/". Every key must be fit for the
// database; an empty key (as in "users/" + "" + "/currentGame") is refused so a
// path never collapses to a whole collection.
struct DbPath {
    std::vector<std::string> keys;

    // allowTrailingSlash lets one final "/" stand for the node itself, as
    // collection reads write it ("users/").
    static std::optional<DbPath> Parse(std::string_view text, bool allowTrailingSlash,
                                       std::string* error);
    std::string ToString() const;
    bool IsPrefixOf(const DbPath& other) const;  // also when equal
    std::vector<std::string> RelativeTo(const DbPath& ancestor) const;
    friend bool operator==(const DbPath&, const DbPath&) = default;
};

bool DbKeyIsValid(std::string_view key);

}  // namespace platform
