/*
 * Turns match events into JSON with a fixed key order and back. Writing starts from a shared head
 * that holds the id, and a kind then adds its own fields and its type name. Reading enters at
 * MatchEvent::Read, which tries ReadKnown and wraps the element in a MatchUnknown when that gives
 * null, so the caller gets an event either way. The helpers report failure through their return
 * value and put the reason in an error string, which may be null.
 */
#include "match3/records/MatchEvent.h"

#include <array>
#include <climits>

namespace {

constexpr std::array<std::pair<Board::Directions, const char*>, 5> kDirections{{
    {Board::Directions::Top, "Top"},
    {Board::Directions::Bottom, "Bottom"},
    {Board::Directions::Left, "Left"},
    {Board::Directions::Right, "Right"},
    {Board::Directions::None, "None"},
}};

// Leaves *out untouched on failure, so a caller's default survives. A float such as 1.5 or a text
// such as "1" is refused, not converted.
bool ReadInt64(const nlohmann::json& obj, const char* key, std::int64_t* out, std::string* error) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_number_integer()) {
        if (error) *error = std::string("event key \"") + key + "\" is missing or not an integer";
        return false;
    }
    // The library keeps a non-negative number from parsed text as unsigned, so a value above
    // INT64_MAX would wrap in the signed read below: 18446744073709551615 would become -1.
    if (it->is_number_unsigned() &&
        it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
        if (error) *error = std::string("event key \"") + key + "\" is outside 64 bits";
        return false;
    }
    *out = it->get<std::int64_t>();
    return true;
}

// Narrows after the 64-bit read, so 4294967296 is refused here instead of being cut down to 0.
bool ReadInt32(const nlohmann::json& obj, const char* key, int* out, std::string* error) {
    std::int64_t v = 0;
    if (!ReadInt64(obj, key, &v, error)) return false;
    if (v < INT_MIN || v > INT_MAX) {
        if (error) *error = std::string("event key \"") + key + "\" is outside 32 bits";
        return false;
    }
    *out = static_cast<int>(v);
    return true;
}

// Puts "id" in first. ordered_json keeps insertion order, so the order of the callers' assignments
// is the order of the written keys.
nlohmann::ordered_json Head(const MatchEvent& e) {
    nlohmann::ordered_json j;
    j["id"] = e.id;
    return j;
}

}  // namespace

const char* DirectionName(Board::Directions d) {
    for (const auto& [k, n] : kDirections)
        if (k == d) return n;
    return "None";
}

// Matching is exact and case-sensitive: "top" gives nullopt, while "None" is a valid name and
// gives Directions::None.
std::optional<Board::Directions> DirectionFromName(std::string_view name) {
    for (const auto& [k, n] : kDirections)
        if (name == n) return k;
    return std::nullopt;
}

nlohmann::ordered_json MatchMove::GetSerializedData() const {
    auto j = Head(*this);
    j["x"] = x;
    j["y"] = y;
    j["direction"] = DirectionName(direction);
    j["type"] = Kind();
    return j;
}

nlohmann::ordered_json MatchTennisBall::GetSerializedData() const {
    auto j = Head(*this);
    j["x"] = x;
    j["y"] = y;
    j["type"] = Kind();
    return j;
}

nlohmann::ordered_json MatchBooster::GetSerializedData() const {
    auto j = Head(*this);
    j["x"] = x;
    j["y"] = y;
    j["type"] = Kind();
    return j;
}

nlohmann::ordered_json MatchShuffle::GetSerializedData() const {
    auto j = Head(*this);
    j["type"] = Kind();
    return j;
}

nlohmann::ordered_json MatchTurnFinish::GetSerializedData() const {
    auto j = Head(*this);
    j["type"] = Kind();
    return j;
}

nlohmann::ordered_json MatchSurrender::GetSerializedData() const {
    auto j = Head(*this);
    j["type"] = Kind();
    return j;
}

nlohmann::ordered_json MatchUnfollowable::GetSerializedData() const {
    auto j = Head(*this);
    j["type"] = Kind();
    return j;
}

nlohmann::ordered_json MatchUnknown::GetSerializedData() const {
    // Goes through text to get from the plain json of raw to an ordered_json. Fields this code
    // does not know survive, with their keys in the sorted order raw holds them in.
    return nlohmann::ordered_json::parse(raw.dump());
}

namespace {

// The element as a MatchUnknown: its id when one reads, its type when it is text.
std::shared_ptr<MatchEvent> Unknown(const nlohmann::json& e, std::string problem) {
    auto u = std::make_shared<MatchUnknown>();
    u->raw = e;
    u->problem = std::move(problem);
    if (e.is_object()) {
        std::int64_t id = 0;
        if (ReadInt64(e, "id", &id, nullptr)) {
            u->id = id;
            u->hasId = true;
        }
        if (auto t = e.find("type"); t != e.end() && t->is_string()) u->type = t->get<std::string>();
    }
    return u;
}

std::shared_ptr<MatchEvent> ReadKnown(const nlohmann::json& e, bool* unknownKind,
                                      std::string* error);

}  // namespace

std::shared_ptr<MatchEvent> MatchEvent::Read(const nlohmann::json& e, bool* skipped,
                                             std::string* error) {
    bool unknownKind = false;
    std::string why;
    auto event = ReadKnown(e, &unknownKind, &why);
    if (skipped) *skipped = event == nullptr;
    if (event) return event;
    // An unknown kind leaves the caller's error as it was; its empty problem is what later tells
    // it from a malformed element.
    if (error && !unknownKind) *error = why;
    return Unknown(e, unknownKind ? std::string() : why);
}

namespace {

// unknownKind must not be null. It turns true when the type matches no class here; a null result
// without it means a malformed element, with the reason in error.
std::shared_ptr<MatchEvent> ReadKnown(const nlohmann::json& e, bool* unknownKind,
                                      std::string* error) {
    if (!e.is_object()) {
        if (error) *error = "event is not an object";
        return nullptr;
    }
    auto typeIt = e.find("type");
    if (typeIt == e.end()) {
        if (error) *error = "event has no \"type\"";
        return nullptr;
    }
    std::shared_ptr<MatchEvent> event;
    // A "type" that is not text, such as 7, becomes the empty string, matches no kind and so
    // counts as unknown instead of malformed.
    const std::string type = typeIt->is_string() ? typeIt->get<std::string>() : std::string();
    if (type == "MatchMove")
        event = std::make_shared<MatchMove>();
    else if (type == "MatchTennisBall")
        event = std::make_shared<MatchTennisBall>();
    else if (type == "MatchBooster")
        event = std::make_shared<MatchBooster>();
    else if (type == "MatchShuffle")
        event = std::make_shared<MatchShuffle>();
    else if (type == "MatchTurnFinish")
        event = std::make_shared<MatchTurnFinish>();
    else if (type == "MatchSurrender")
        event = std::make_shared<MatchSurrender>();
    else if (type == "MatchUnfollowable")
        event = std::make_shared<MatchUnfollowable>();
    // Decided before "id" is read, so an unknown kind without a readable id is still no error.
    if (!event) {
        *unknownKind = true;
        return nullptr;
    }
    if (!ReadInt64(e, "id", &event->id, error)) return nullptr;
    event->type = type;
    auto readCell = [&](int* x, int* y) {
        return ReadInt32(e, "x", x, error) && ReadInt32(e, "y", y, error);
    };
    // Kinds without a cell fall through these casts and need nothing beyond the id. A new kind
    // with fields needs a branch here as well as its name above.
    if (auto* m = dynamic_cast<MatchMove*>(event.get())) {
        if (!readCell(&m->x, &m->y)) return nullptr;
        auto d = e.find("direction");
        std::optional<Board::Directions> dir;
        if (d != e.end() && d->is_string()) dir = DirectionFromName(d->get<std::string>());
        if (!dir) {
            if (error) *error = "event \"direction\" names no direction";
            return nullptr;
        }
        m->direction = *dir;
    } else if (auto* t = dynamic_cast<MatchTennisBall*>(event.get())) {
        if (!readCell(&t->x, &t->y)) return nullptr;
    } else if (auto* b = dynamic_cast<MatchBooster*>(event.get())) {
        if (!readCell(&b->x, &b->y)) return nullptr;
    }
    return event;
}

}  // namespace
