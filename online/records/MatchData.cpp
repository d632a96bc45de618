/*
 * Converts the exchanged state of a match to JSON and back. Writing stores the events as a map
 * keyed by position, and reading accepts that map or a plain array. Reading is lenient with the
 * scalar fields but strict with the events, where one malformed element rejects the whole record.
 */
#include "online/records/MatchData.h"

nlohmann::ordered_json MatchData::GetSerializedData() const {
    nlohmann::ordered_json j;
    j["player"] = player;
    j["turnTime"] = turnTime;
    // Starts as an object so that a match without events writes {} and not null.
    nlohmann::ordered_json list = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < events.size(); ++i)
        if (events[i]) list[std::to_string(i)] = events[i]->GetSerializedData();
    j["events"] = std::move(list);
    j["gameFinished"] = gameFinished;
    return j;
}

namespace {

// The database hands a map keyed "0".."n-1" back as an array; accept both forms.
bool EventList(const nlohmann::json& events, std::vector<const nlohmann::json*>* out) {
    if (events.is_array()) {
        for (const auto& e : events) out->push_back(&e);
        return true;
    }
    if (!events.is_object()) return false;
    // Looks keys up by number because a json object iterates in text order, where "10" comes
    // before "2". Keys must run from "0" without a gap: "0" and "2" alone fail at "1". The
    // collected pointers lead into the caller's json, which must outlive them.
    for (std::size_t i = 0; i < events.size(); ++i) {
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
    if (auto it = value.find("player"); it != value.end() && it->is_string())
        data.player = it->get<std::string>();
    // A missing field or one of the wrong type keeps its default: a turnTime of "5" as text leaves
    // 0.
    if (auto it = value.find("turnTime"); it != value.end() && it->is_number())
        data.turnTime = it->get<float>();
    if (auto it = value.find("gameFinished"); it != value.end() && it->is_boolean())
        data.gameFinished = it->get<bool>();
    if (auto it = value.find("isAgainstBot"); it != value.end() && it->is_boolean())
        data.isAgainstBot = it->get<bool>();
    if (auto it = value.find("events"); it != value.end()) {
        std::vector<const nlohmann::json*> list;
        if (!EventList(*it, &list)) {
            if (error) *error = "\"events\" is not an array";
            return std::nullopt;
        }
        for (const nlohmann::json* e : list) {
            // A skipped element leaves no placeholder, so later events move up: three elements
            // with an unknown middle one give two events.
            bool skipped = false;
            auto event = MatchEvent::Read(*e, &skipped, error);
            if (event)
                data.events.push_back(std::move(event));
            else if (!skipped)
                return std::nullopt;
        }
    }
    return data;
}
