/*
 * Builds the node to store for a match by folding the writer's events into the list already there,
 * so the other device's events survive. Events are paired by content, because an id may have been
 * renumbered on an earlier write; an appended event gets an id above those already held. Whether
 * anything was appended then decides whose player and turn time stand.
 */
#include "online/exchange/MatchRecordMerge.h"

#include <limits>
#include <optional>
#include <vector>

using platform::DbValue;

namespace {

DbValue ToDb(const nlohmann::ordered_json& j) {
    auto v = DbValue::Parse(j.dump());
    return v ? *v : DbValue();
}

// The stored "events" in list order: a list, or a map "0".."n-1".
std::vector<DbValue> StoredEvents(const DbValue& events) {
    std::vector<DbValue> out;
    if (events.IsList()) {
        for (const auto& e : events.AsList()) out.push_back(e);
    } else if (events.IsMap()) {
        const auto& map = events.AsMap();
        // Looked up by number because text order would put "10" before "2". The first gap ends the
        // list: keys 0, 1 and 3 give two events.
        for (std::size_t i = 0; i < map.size(); ++i) {
            auto it = map.find(std::to_string(i));
            if (it == map.end()) break;
            out.push_back(it->second);
        }
    }
    return out;
}

std::optional<std::int64_t> EventId(const DbValue& e) {
    const DbValue& id = e.At({"id"});
    if (id.IsInt()) return id.AsInt();
    return std::nullopt;
}

DbValue WithoutId(DbValue e) {
    if (e.IsMap()) e.MutableMap().erase("id");
    return e;
}

}  // namespace

DbValue MergeMatchData(const DbValue& stored, const MatchData& mine) {
    DbValue own = ToDb(mine.GetSerializedData());
    if (!stored.IsMap()) return own;

    std::vector<DbValue> events = StoredEvents(stored.At({"events"}));
    std::int64_t highest = std::numeric_limits<std::int64_t>::min();
    for (const auto& e : events)
        if (auto id = EventId(e); id && *id > highest) highest = *id;
    // Each stored event can answer once, so of two equal events of the writer with one stored, the
    // second is still appended.
    std::vector<bool> answered(events.size(), false);
    std::vector<DbValue> contents;
    contents.reserve(events.size());
    for (const auto& e : events) contents.push_back(WithoutId(e));

    bool appended = false;
    // Fixed before the loop: events grows below while answered and contents do not, and the
    // writer's events are not compared with one another.
    const std::size_t storedCount = events.size();
    for (const auto& ev : mine.events) {
        if (!ev) continue;
        DbValue e = ToDb(ev->GetSerializedData());
        const std::optional<std::int64_t> id = EventId(e);
        const DbValue content = WithoutId(e);
        bool isStored = false;
        for (std::size_t i = 0; i < storedCount && !isStored; ++i) {
            if (answered[i] || contents[i] != content) continue;
            const auto sid = EventId(events[i]);
            // A stored 7 answers the writer's 5 of the same content, as a renumbered copy. A
            // stored 3 does not: it is an earlier event that happens to look alike.
            if (id && sid && *sid < *id) continue;
            if (id.has_value() != sid.has_value()) continue;
            answered[i] = true;
            isStored = true;
        }
        if (isStored) continue;
        // With 7 as the highest, the writer's 6 becomes 8, while a 10 keeps its id and becomes the
        // new highest. When no event held has an id, numbering starts at 1.
        if (!id || *id <= highest) {
            if (highest == std::numeric_limits<std::int64_t>::max()) continue;
            const std::int64_t next =
                highest == std::numeric_limits<std::int64_t>::min() ? 1 : highest + 1;
            e.MutableMap()["id"] = DbValue(static_cast<long long>(next));
            highest = next;
        } else {
            highest = *id;
        }
        events.push_back(std::move(e));
        appended = true;
    }

    DbValue::Map out;
    const auto& was = stored.AsMap();
    auto keep = [&](const char* key) {
        auto it = was.find(key);
        return it == was.end() ? DbValue() : it->second;
    };
    // A writer that adds nothing may be behind, and its player could hand the turn back.
    out["player"] = appended || keep("player").IsNull() ? own.At({"player"}) : keep("player");
    out["turnTime"] =
        appended || !keep("turnTime").IsNumber() ? own.At({"turnTime"}) : keep("turnTime");
    DbValue::Map list;
    for (std::size_t i = 0; i < events.size(); ++i) list[std::to_string(i)] = events[i];
    out["events"] = DbValue(std::move(list));
    out["gameFinished"] = DbValue(mine.gameFinished || keep("gameFinished").AsBool(false));
    return DbValue(std::move(out));
}

platform::DatabaseClient::TransactionFunction MergeTransaction(MatchData mine) {
    // Each run merges the same captured state into the value it is given, so the function can be
    // run again when the node changed meanwhile.
    return [mine = std::move(mine)](platform::MutableData& data) {
        data.SetValue(MergeMatchData(data.Value(), mine));
        return platform::TransactionResult::Success(data);
    };
}
