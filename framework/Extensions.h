#pragma once

// Small helpers shared by screens and game logic.
//
//   Extensions::ToString_DaysToSeconds_digitalFormat(std::chrono::seconds(65));   // "00:01:05"
//   std::optional<std::string> pick = Extensions::RandomItem(names, {});         // nullopt if
//   empty Extensions::Shuffle(list);

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <ratio>
#include <string>
#include <utility>
#include <vector>

#include "engine/Math.h"
#include "framework/FrameworkRandom.h"
#include "framework/SerializableDictionary.h"

class Extensions {
  public:
    // A signed duration in 100-nanosecond ticks; coarser std::chrono durations convert to it.
    using TimeSpan = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

    // [days + "d "] hh:mm:ss
    static std::string ToString_DaysToSeconds_digitalFormat(TimeSpan t);
    // total hours (days folded in) "h " mm "m " ss "s"
    static std::string ToString_HourToSeconds_hmsFormat(TimeSpan t);
    // mm:ss
    static std::string ToString_DaysToSeconds_msFormat(TimeSpan t);
    // mm<size=80%>M</size> ss<size=80%>S</size>
    static std::string ToString_DaysToSeconds_msFormat_scaled(TimeSpan t);
    // [days "d "][hh "h "][mm "m "]ss "s"
    static std::string ToString_DaysToSeconds_hmsFormat(TimeSpan t);

    static engine::Vector2 ToVector2(engine::Vector3 v) { return {v.x, v.y}; }
    static engine::Vector3 ToVector3(engine::Vector2 v, float z) { return {v.x, v.y, z}; }

    static bool IsEmpty(const SerializedCurrencyDictionary* dictionary) {
        return dictionary == nullptr || dictionary->Count() == 0;
    }
    // Each key with its amount, in the dictionary's order, for the online database.
    static nlohmann::ordered_json ToFirebaseDBSerialized(
        const SerializedCurrencyDictionary* dictionary);

    // For each element of compareList, the index of the first equal element of myList.
    template <typename T>
    static std::vector<int> ListOfIndexes(const std::vector<T>& myList,
                                          const std::vector<T>& compareList) {
        std::vector<int> out;
        for (const T& wanted : compareList) {
            for (std::size_t i = 0; i < myList.size(); ++i) {
                if (myList[i] == wanted) {
                    out.push_back(static_cast<int>(i));
                    break;
                }
            }
        }
        return out;
    }

    // A random index of myList that is not in nonRepeat (0 for an empty list). When
    // nonRepeat holds at least as many entries as myList, any index may come.
    template <typename T>
    static int RandomIndex(const std::vector<T>& myList, const std::vector<int>& nonRepeat) {
        const int count = static_cast<int>(myList.size());
        if (count == 0) return 0;
        int index = FrameworkRandom::Range(0, count);
        if (nonRepeat.empty() || nonRepeat.size() >= myList.size()) return index;
        while (Holds(nonRepeat, index)) index = FrameworkRandom::Range(0, count);
        return index;
    }
    // The element at RandomIndex; no item for an empty list.
    template <typename T>
    static std::optional<T> RandomItem(const std::vector<T>& myList,
                                       const std::vector<int>& nonRepeat) {
        if (myList.empty()) return std::nullopt;
        return myList[static_cast<std::size_t>(RandomIndex(myList, nonRepeat))];
    }
    template <typename T>
    static void Shuffle(std::vector<T>& list) {
        const int count = static_cast<int>(list.size());
        for (int i = 0; i < count; ++i) {
            int j = FrameworkRandom::Range(i, count);
            using std::swap;
            swap(list[static_cast<std::size_t>(i)], list[static_cast<std::size_t>(j)]);
        }
    }

  private:
    static bool Holds(const std::vector<int>& list, int value) {
        for (int v : list)
            if (v == value) return true;
        return false;
    }
};
