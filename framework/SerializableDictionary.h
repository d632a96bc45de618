#pragma once

// A dictionary stored as two parallel arrays "_keys" and "_values" (pair i is the
// i-th key with the i-th value). In memory it is a SlotDictionary (slot order:
// insertion order unless entries were removed).
//
//   SerializedCurrencyDictionary coins;
//   coins["Coins"] = 100;
//   nlohmann::ordered_json j = coins;        // {"_keys":["Coins"],"_values":[100]}
//   auto back = j.get<SerializedCurrencyDictionary>();
//
// Reading: a key stored twice keeps its last value; missing values read as the
// value type's default; extra values are ignored; when either array is absent (or
// null) the dictionary is left as it was; a number that does not fit its type
// (1e300 as an int) refuses the whole dictionary (std::invalid_argument). Writing an empty
// dictionary writes both arrays as null.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "framework/JsonNumber.h"
#include "framework/SlotDictionary.h"

// Marker base of every serializable dictionary.
class DrawableDictionary {
  public:
    virtual ~DrawableDictionary() = default;
};

template <typename TKey, typename TValue>
class SerializableDictionary : public DrawableDictionary {
  public:
    using Dict = SlotDictionary<TKey, TValue>;
    using value_type = typename Dict::value_type;
    using Pair = std::pair<TKey, TValue>;

    std::size_t Count() const { return _dict ? _dict->Count() : 0; }
    void Add(const TKey& key, TValue value) { Inner().Add(key, std::move(value)); }
    void Add(const Pair& pair) { Add(pair.first, pair.second); }
    // Read by key; throws std::out_of_range when the key is missing.
    const TValue& At(const TKey& key) const {
        if (!_dict) throw std::out_of_range("The given key was not present in the dictionary.");
        return _dict->At(key);
    }
    TValue& At(const TKey& key) {
        if (!_dict) throw std::out_of_range("The given key was not present in the dictionary.");
        return _dict->At(key);
    }
    // Write by key: adds or replaces.
    void Set(const TKey& key, TValue value) { Inner().Set(key, std::move(value)); }
    // Adds a default value when the key is missing (the std::map convention).
    TValue& operator[](const TKey& key) { return Inner()[key]; }
    bool ContainsKey(const TKey& key) const { return _dict && _dict->ContainsKey(key); }
    bool TryGetValue(const TKey& key, TValue& value) const {
        if (!_dict) {
            value = TValue{};
            return false;
        }
        return _dict->TryGetValue(key, value);
    }
    bool Remove(const TKey& key) { return _dict && _dict->Remove(key); }
    bool Contains(const Pair& pair) const {
        if (!_dict) return false;
        const TValue* v = _dict->Find(pair.first);
        return v && *v == pair.second;
    }
    bool Remove(const Pair& pair) { return Contains(pair) && _dict->Remove(pair.first); }
    void CopyTo(std::vector<Pair>& array, std::size_t index) const {
        if (!_dict) return;
        if (array.size() < index + _dict->Count()) array.resize(index + _dict->Count());
        for (const auto& kv : *_dict) array[index++] = Pair(kv.first, kv.second);
    }
    bool IsReadOnly() const { return false; }
    void Clear() {
        if (_dict) _dict->Clear();
    }
    // Reading either collection creates the inner dictionary when absent.
    std::vector<TKey> Keys() { return Inner().Keys(); }
    std::vector<TValue> Values() { return Inner().Values(); }
    bool HasInnerDictionary() const { return _dict.has_value(); }

    typename Dict::iterator begin() { return _dict ? _dict->begin() : typename Dict::iterator(); }
    typename Dict::iterator end() { return _dict ? _dict->end() : typename Dict::iterator(); }
    typename Dict::const_iterator begin() const {
        return _dict ? std::as_const(*_dict).begin() : typename Dict::const_iterator();
    }
    typename Dict::const_iterator end() const {
        return _dict ? std::as_const(*_dict).end() : typename Dict::const_iterator();
    }

    // Serializer hooks: fill the arrays from the dictionary before writing, and the
    // dictionary from the arrays after reading.
    void OnBeforeSerialize() {
        if (!_dict || _dict->Empty()) {
            _keys.reset();
            _values.reset();
            return;
        }
        _keys.emplace();
        _values.emplace();
        _keys->reserve(_dict->Count());
        _values->reserve(_dict->Count());
        for (const auto& kv : *_dict) {
            _keys->push_back(kv.first);
            _values->push_back(kv.second);
        }
    }
    void OnAfterDeserialize() {
        if (_keys && _values) {
            if (_dict)
                _dict->Clear();
            else
                _dict.emplace(_keys->size());
            for (std::size_t i = 0; i < _keys->size(); ++i)
                _dict->Set((*_keys)[i], i < _values->size() ? (*_values)[i] : TValue{});
        }
        _keys.reset();
        _values.reset();
    }

    std::optional<std::vector<TKey>> _keys;
    std::optional<std::vector<TValue>> _values;

  private:
    Dict& Inner() {
        if (!_dict) _dict.emplace();
        return *_dict;
    }
    std::optional<Dict> _dict;
};

template <typename BasicJson, typename K, typename V>
void to_json(BasicJson& j, const SerializableDictionary<K, V>& d) {
    j = BasicJson::object();
    if (d.Count() == 0) {
        j["_keys"] = nullptr;
        j["_values"] = nullptr;
        return;
    }
    BasicJson keys = BasicJson::array();
    BasicJson values = BasicJson::array();
    for (const auto& kv : d) {
        keys.push_back(kv.first);
        values.push_back(kv.second);
    }
    j["_keys"] = std::move(keys);
    j["_values"] = std::move(values);
}

template <typename BasicJson, typename K, typename V>
void from_json(const BasicJson& j, SerializableDictionary<K, V>& d) {
    if (!j.is_object())
        throw std::invalid_argument("a serializable dictionary must be a JSON object");
    auto keys = j.find("_keys");
    auto values = j.find("_values");
    // Numbers are taken only when they fit the key or value type.
    const auto read = [](const auto& array, auto& out) {
        std::remove_reference_t<decltype(*out)> items;
        if (!JsonReadChecked(array, items))
            throw std::invalid_argument(
                "a serializable dictionary holds a value of the wrong type or out of range");
        out = std::move(items);
    };
    if (keys != j.end() && !keys->is_null())
        read(*keys, d._keys);
    else
        d._keys.reset();
    if (values != j.end() && !values->is_null())
        read(*values, d._values);
    else
        d._values.reset();
    d.OnAfterDeserialize();
}

// A subclass that adds fields of its own needs JSON functions of its own; for a
// subclass that only fixes the types, declare its JSON form with
//   SERIALIZABLE_DICTIONARY_JSON(MyDictionary)
// next to the class (nlohmann would otherwise take it for a list of pairs).
#define SERIALIZABLE_DICTIONARY_JSON(Class)                               \
    inline void to_json(nlohmann::json& j, const Class& d) {              \
        to_json(j, static_cast<const Class::SerializableDictionary&>(d)); \
    }                                                                     \
    inline void to_json(nlohmann::ordered_json& j, const Class& d) {      \
        to_json(j, static_cast<const Class::SerializableDictionary&>(d)); \
    }                                                                     \
    inline void from_json(const nlohmann::json& j, Class& d) {            \
        from_json(j, static_cast<Class::SerializableDictionary&>(d));     \
    }                                                                     \
    inline void from_json(const nlohmann::ordered_json& j, Class& d) {    \
        from_json(j, static_cast<Class::SerializableDictionary&>(d));     \
    }

// The string-to-int dictionaries of the program (balances, counters, price lists).
using SerializedCurrencyDictionary = SerializableDictionary<std::string, int>;
using SerializedAmountOfAnalyticDictionary = SerializableDictionary<std::string, int>;
using SpecialGroupingAnalyticDictionary_int = SerializableDictionary<std::string, int>;
