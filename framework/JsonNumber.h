#pragma once

// Reading JSON numbers into fields of a fixed width without undefined
// behaviour: a value is taken only when it fits the field.
//
//   int coins = 0;
//   if (!JsonNumberTo(j["Coins"], coins)) { /* kept; wrong type or out of range */ }
//
// Integer fields take integers in range and integral floats in range (2.0
// reads as 2); float fields take finite numbers within the float range; bool
// fields take only booleans. Enumerations read through their underlying type.
// JsonReadChecked applies the same rule to arrays and fixed arrays of numbers
// (all elements or nothing) and hands every other type to its JSON reader.

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <type_traits>
#include <vector>

namespace jsonnumber_detail {

template <class Json, class T>
bool IntegerFrom(const Json& j, T& out) {
    using L = std::numeric_limits<T>;
    if (j.is_number_unsigned()) {
        const uint64_t v = j.template get<uint64_t>();
        if (v > static_cast<uint64_t>(L::max())) return false;
        out = static_cast<T>(v);
        return true;
    }
    if (j.is_number_integer()) {
        const int64_t v = j.template get<int64_t>();
        if constexpr (std::is_unsigned_v<T>) {
            if (v < 0 || static_cast<uint64_t>(v) > static_cast<uint64_t>(L::max())) return false;
        } else {
            if (v < static_cast<int64_t>(L::min()) || v > static_cast<int64_t>(L::max()))
                return false;
        }
        out = static_cast<T>(v);
        return true;
    }
    if (j.is_number_float()) {
        const double v = j.template get<double>();
        if (!std::isfinite(v) || v != std::trunc(v)) return false;
        // The bounds as doubles: min is a power of two (exact); max + 1 is one too.
        const double low = static_cast<double>(L::min());
        const double highExclusive = std::ldexp(1.0, L::digits);
        if (v < low || v >= highExclusive) return false;
        out = static_cast<T>(v);
        return true;
    }
    return false;
}

}  // namespace jsonnumber_detail

template <class Json, class T>
requires(std::is_arithmetic_v<T> || std::is_enum_v<T>) bool JsonNumberTo(const Json& j, T& out) {
    if constexpr (std::is_same_v<T, bool>) {
        if (!j.is_boolean()) return false;
        out = j.template get<bool>();
        return true;
    } else if constexpr (std::is_enum_v<T>) {
        std::underlying_type_t<T> raw{};
        if (!JsonNumberTo(j, raw)) return false;
        out = static_cast<T>(raw);
        return true;
    } else if constexpr (std::is_integral_v<T>) {
        return jsonnumber_detail::IntegerFrom(j, out);
    } else {
        if (!j.is_number()) return false;
        const double v = j.template get<double>();
        if (!std::isfinite(v)) return false;
        if (std::fabs(v) > static_cast<double>(std::numeric_limits<T>::max())) return false;
        out = static_cast<T>(v);
        return true;
    }
}

// One value of a saved record: numbers (and arrays of them) as above; any
// other type through its JSON reader, which may throw.
template <class Json, class V>
bool JsonReadChecked(const Json& j, V& out);

namespace jsonnumber_detail {
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::bool_constant<!std::is_same_v<T, bool>> {};
template <class T>
struct IsArray : std::false_type {};
template <class T, std::size_t N>
struct IsArray<std::array<T, N>> : std::true_type {};
}  // namespace jsonnumber_detail

template <class Json, class V>
bool JsonReadChecked(const Json& j, V& out) {
    if constexpr (std::is_arithmetic_v<V> || std::is_enum_v<V>) {
        return JsonNumberTo(j, out);
    } else if constexpr (jsonnumber_detail::IsVector<V>::value) {
        if (!j.is_array()) return false;
        V items;
        items.reserve(j.size());
        for (const auto& element : j) {
            typename V::value_type item{};
            if (!JsonReadChecked(element, item)) return false;
            items.push_back(std::move(item));
        }
        out = std::move(items);
        return true;
    } else if constexpr (jsonnumber_detail::IsArray<V>::value) {
        if (!j.is_array() || j.size() != std::tuple_size_v<V>) return false;
        V items = out;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (!JsonReadChecked(j[i], items[i])) return false;
        out = std::move(items);
        return true;
    } else {
        V value = out;
        j.get_to(value);
        out = std::move(value);
        return true;
    }
}
