/*
 * Converts the exchanged match state to and from JSON. Writing stores events under their list
 * index as text. Reading first has EventList turn either stored shape into one ordered list of
 * pointers, then builds an event from each. A wrong overall shape fails the read, while a bad
 * single event is only reported.
 */
#include "match3/records/MatchData.h"

#include <algorithm>

nlohmann::ordered_json MatchData::GetSerializedData() const {
    nlohmann::ordered_json j;
    j["player"] = player;
    j["turnTime"] = turnTime;
    // Starting from an explicit object makes a match without events write {} instead of null.
    nlohmann::ordered_json list = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < events.size(); ++i)
        if (events[i]) list[std::to_string(i)] = events[i]->GetSerializedData();
    j["events"] = std::move(list);
    j["gameFinished"] = gameFinished;
    return j;
}

namespace {

// The database hands a map keyed "0".."n-1" back as an array; accept both forms.
bool EventList(const nlohmann::json& events, std::size_t limit,
               std::vector<const nlohmann::json*>* out) {
    if (events.is_array()) {
        for (const auto& e : events) {
            if (out->size() == limit) break;
            // These pointers refer into the caller's JSON, which must outlive the list.
            out->push_back(&e);
        }
        return true;
    }
    if (!events.is_object()) return false;
    // Looking keys up by number keeps the event order; walking the map would follow text order,
    // with "10" before "2".
    for (std::size_t i = 0; i < events.size() && i < limit; ++i) {
        auto it = events.find(std::to_string(i));
        if (it == events.end()) return false;
        out->push_back(&*it);
    }
    return true;
}

}  // namespace

std::optional<MatchData> MatchData::Read(const nlohmann::json& value, std::string* error) {
    if (value.is_null()) {
        if (error) *error = "empty match data";
        return std::nullopt;
    }
    if (!value.is_object()) {
        if (error) *error = "match data is not an object";
        return std::nullopt;
    }
    MatchData data;
    // A missing field or one of the wrong type keeps its default instead of failing the read.
    if (auto it = value.find("player"); it != value.end() && it->is_string())
        data.player = it->get<std::string>();
    if (auto it = value.find("turnTime"); it != value.end() && it->is_number())
        data.turnTime = it->get<float>();
    if (auto it = value.find("gameFinished"); it != value.end() && it->is_boolean())
        data.gameFinished = it->get<bool>();
    // "isAgainstBot" is the device's own: a stored one is not taken.
    if (auto it = value.find("events"); it != value.end()) {
        std::vector<const nlohmann::json*> list;
        // The one extra element lets a caller see that a record exceeds kMaxEvents.
        if (!EventList(*it, kMaxEvents + 1, &list)) {
            if (error) *error = "\"events\" is not an array";
            return std::nullopt;
        }
        const std::size_t count = list.size();
        data.events.reserve(count);
        bool named = false;
        for (std::size_t i = 0; i < count; ++i) {
            std::string why;
            data.events.push_back(MatchEvent::Read(*list[i], nullptr, &why));
            // Only the first reason is kept. The read still succeeds, so a filled error alone does
            // not mean failure.
            if (!why.empty() && !named && error) {
                *error = "event " + std::to_string(i) + ": " + why;
                named = true;
            }
        }
    }
    return data;
}
