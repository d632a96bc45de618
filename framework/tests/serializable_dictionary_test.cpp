/*
 * Checks a slot-based dictionary, whose enumeration order depends on which slots are free, and a
 * wrapper that is stored in JSON as two parallel arrays, _keys and _values. Results are mostly
 * compared through Enumerate, so order counts as well as content. The wrapper's tests fill it
 * through map-like calls, convert it to JSON and read it back with get or from_json. Reading is
 * tested both where it replaces the earlier pairs and where it must leave them alone.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "framework/SerializableDictionary.h"
#include "framework/SlotDictionary.h"

using Pairs = std::vector<std::pair<std::string, int>>;

// Copies the pairs out in iteration order, so that comparing the result with a vector also pins
// the order. It needs only range iteration and first/second, and so serves both dictionary types.
template <typename D>
Pairs Enumerate(const D& d) {
    Pairs out;
    for (const auto& kv : d) out.emplace_back(kv.first, kv.second);
    return out;
}

TEST(SlotDictionary, NewEntryReusesMostRecentlyFreedSlot) {
    SlotDictionary<std::string, int> d;
    // Count() is evaluated before the entry is added, so a to d get the values 0 to 3, equal to
    // their slot positions.
    for (auto k : {"a", "b", "c", "d"}) d.Add(k, static_cast<int>(d.Count()));
    d.Remove("b");
    d.Remove("d");
    d.Add("x", 10);  // slot of "d" (freed last)
    d.Add("y", 11);  // slot of "b"
    d.Add("z", 12);  // a new slot at the end
    // Enumeration follows slots, not insertion time: x was added before y, yet it sits in slot 3
    // while y sits in slot 1.
    EXPECT_EQ(Enumerate(d), (Pairs{{"a", 0}, {"y", 11}, {"c", 2}, {"x", 10}, {"z", 12}}));
    d.Clear();
    d.Add("q", 1);
    EXPECT_EQ(Enumerate(d), (Pairs{{"q", 1}}));
    // The copy owns its entries: adding r to it leaves d with one.
    SlotDictionary<std::string, int> copy = d;
    copy["r"] = 2;
    EXPECT_EQ(d.Count(), 1u);
    EXPECT_EQ(copy.Count(), 2u);
}

TEST(SerializableDictionary, NeverFilledDictionary) {
    SerializedCurrencyDictionary d;
    EXPECT_EQ(d.Count(), 0u);
    EXPECT_TRUE(Enumerate(d).empty());
    EXPECT_FALSE(d.ContainsKey("a"));
    // Starts at 5 so that the 0 below shows that a failed lookup overwrites the output with the
    // default value.
    int v = 5;
    EXPECT_FALSE(d.TryGetValue("a", v));
    EXPECT_EQ(v, 0);
    EXPECT_FALSE(d.Remove("a"));
    EXPECT_FALSE(d.Contains({"a", 0}));
    EXPECT_THROW(d.At("a"), std::out_of_range);
    // With no inner dictionary the arrays stay without a value and are written as null, which
    // differs from the empty arrays of a cleared dictionary.
    d.OnBeforeSerialize();
    EXPECT_FALSE(d._keys.has_value());
    EXPECT_FALSE(d._values.has_value());
    nlohmann::json j = d;
    EXPECT_TRUE(j["_keys"].is_null());
    EXPECT_TRUE(j["_values"].is_null());
    EXPECT_FALSE(d.HasInnerDictionary());
    EXPECT_TRUE(d.Keys().empty());  // creates the inner dictionary
    EXPECT_TRUE(d.HasInnerDictionary());
    EXPECT_EQ(d.Count(), 0u);
}

TEST(SerializableDictionary, RoundTripKeepsPairsAndInsertionOrder) {
    SerializedCurrencyDictionary d;
    d.Add("Coins", 100);
    d["Gems"] = 5;
    d.Set("Tutorial", 3);
    // Add refuses an existing key, while operator[] and Set also insert a missing one. The dump
    // below still shows 100 for Coins.
    EXPECT_THROW(d.Add("Coins", 1), std::invalid_argument);
    nlohmann::ordered_json j = d;
    EXPECT_EQ(j.dump(), R"({"_keys":["Coins","Gems","Tutorial"],"_values":[100,5,3]})");
    auto back = j.get<SerializedCurrencyDictionary>();
    EXPECT_EQ(Enumerate(back), (Pairs{{"Coins", 100}, {"Gems", 5}, {"Tutorial", 3}}));
    // After reading, the pairs live only in the inner dictionary and the stored arrays are
    // released.
    EXPECT_FALSE(back._keys.has_value());
}

TEST(SerializableDictionary, StoredFormReadRules) {
    struct Case {
        const char* json;
        Pairs expected;
    };
    const Case cases[] = {
        {R"({"_keys":["a","b","a"],"_values":[1,2,3]})", {{"a", 3}, {"b", 2}}},  // last wins
        {R"({"_keys":["a","b"],"_values":[1]})", {{"a", 1}, {"b", 0}}},          // default value
        {R"({"_keys":["a"],"_values":[1,2,3]})", {{"a", 1}}},                    // extras ignored
        {R"({"_keys":[],"_values":[]})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto d = nlohmann::json::parse(c.json).get<SerializedCurrencyDictionary>();
        EXPECT_EQ(Enumerate(d), c.expected);
    }
}

TEST(SerializableDictionary, AbsentArrayLeavesDictionaryUnchanged) {
    SerializedCurrencyDictionary d;
    d["kept"] = 1;
    // Both arrays must be present before anything is replaced. A null array, as in the next call,
    // counts as absent.
    from_json(nlohmann::json::parse(R"({"_keys":["x"]})"), d);
    EXPECT_EQ(Enumerate(d), (Pairs{{"kept", 1}}));
    from_json(nlohmann::json::parse(R"({"_keys":null,"_values":[4]})"), d);
    EXPECT_EQ(Enumerate(d), (Pairs{{"kept", 1}}));
    from_json(nlohmann::json::parse(R"({"_keys":["x"],"_values":[4]})"),
              d);  // an existing one is cleared
    EXPECT_EQ(Enumerate(d), (Pairs{{"x", 4}}));
    EXPECT_THROW(from_json(nlohmann::json::parse(R"({"_keys":[1],"_values":[4]})"), d),
                 nlohmann::json::exception);
}

TEST(SerializableDictionary, PairCollectionOperations) {
    SerializedCurrencyDictionary d;
    d.Add({"a", 1});
    d.Add({"b", 2});
    EXPECT_TRUE(d.Contains({"a", 1}));
    EXPECT_FALSE(d.Contains({"a", 2}));
    // The pair type is spelled out because a braced "a", 2 could also build a std::string from a
    // pointer and a length. This overload removes the entry only if the value matches too.
    EXPECT_FALSE(d.Remove(std::pair<std::string, int>{"a", 2}));
    EXPECT_TRUE(d.Remove(std::pair<std::string, int>{"a", 1}));
    d.Add("c", 3);  // reuses the slot of "a"
    std::vector<std::pair<std::string, int>> arr(1);
    // Copying starts at index 1, so the vector grows from one element to three and element 0 keeps
    // its default pair.
    d.CopyTo(arr, 1);
    EXPECT_EQ(arr, (Pairs{{"", 0}, {"c", 3}, {"b", 2}}));
    EXPECT_FALSE(d.IsReadOnly());
}

namespace {
struct NamedDictionary : SerializableDictionary<std::string, std::string> {};
SERIALIZABLE_DICTIONARY_JSON(NamedDictionary)
}  // namespace

TEST(SerializableDictionary, NamedSubclassUsesTheStoredForm) {
    NamedDictionary d;
    d["k"] = "v";
    nlohmann::ordered_json j = d;
    EXPECT_EQ(j.dump(), R"({"_keys":["k"],"_values":["v"]})");
    auto back = j.get<NamedDictionary>();
    EXPECT_EQ(back.At("k"), "v");
}

TEST(SerializableDictionary, NumbersTheValueTypeCannotHoldRefuseTheDictionary) {
    using Json = nlohmann::ordered_json;
    // 2147483648 is one more than the largest int. The leading 1 is valid, so the refusal comes
    // after a good element and must still leave the old content whole.
    for (const char* values :
         {"[1, 1e300]", "[1, -1e300]", "[1, 2147483648]", "[1, 2.5]", "[1, \"2\"]"}) {
        SCOPED_TRACE(values);
        const Json j =
            Json::parse(std::string(R"({"_keys": ["a", "b"], "_values": )") + values + "}");
        SerializedCurrencyDictionary d;
        d["kept"] = 5;
        EXPECT_THROW(from_json(j, d), std::invalid_argument);
        EXPECT_EQ(d.Count(), 1u);
        EXPECT_EQ(d.At("kept"), 5);
    }
    // 3.0 is a floating-point number in JSON but has no fraction, so it is accepted as 3.
    const auto d =
        Json::parse(R"({"_keys": ["a"], "_values": [3.0]})").get<SerializedCurrencyDictionary>();
    EXPECT_EQ(d.At("a"), 3);
}
