/*
 * Holds the player's quests and their conditions, and turns both into JSON and back. Conditions
 * live in one typed list per kind, apart from the quests, and are matched to a quest by UniqueID
 * when asked for. Quest lists are filled in on first access, with defaults from QuestServices
 * where it offers them. Copying a profile goes through the same JSON as saving, so a field left
 * out of ToJson or FromJson is lost in copies as well as in saves.
 */
#include "player/quests/QuestProfile.h"

#include <algorithm>

#include "framework/Trace.h"

using Json = nlohmann::ordered_json;

// ---- QuestProfile_Template ----

std::shared_ptr<Quest> QuestProfile_Template::CurrentLevelsQuest() {
    // The callback may be unset, in which case the result is null and callers must allow for it.
    const auto& first = QuestServices::Get().FirstLevelsMenuQuest;
    if (!_CurrentLevelsQuest) {
        _CurrentLevelsQuest = first ? first() : nullptr;
        return _CurrentLevelsQuest;
    }
    // A held quest with ID 0 doesn't count as settled: each later call asks for a new one until
    // the ID is something else.
    if (_CurrentLevelsQuest->ID() == 0) _CurrentLevelsQuest = first ? first() : nullptr;
    return _CurrentLevelsQuest;
}

QuestList& QuestProfile_Template::ActiveQuestList() {
    // Unset and empty differ: defaults are made only for an unset list, so a list that has been
    // emptied stays empty. The returned reference points into the optional, so don't hold it
    // across a FromJson, which may reset or recreate the list.
    if (!_ActiveQuestList) {
        const auto& make = QuestServices::Get().GenerateDefaultListOfQuest;
        std::optional<QuestList> list = make ? make() : std::nullopt;
        _ActiveQuestList = list ? std::move(*list) : QuestList{};
    }
    return *_ActiveQuestList;
}

QuestList& QuestProfile_Template::CompletedQuestList() {
    if (!_CompletedQuestList) _CompletedQuestList.emplace();
    return *_CompletedQuestList;
}

void QuestProfile_Template::AddIfValid(const Quest& q, const std::shared_ptr<QuestCondition>& cond,
                                       QuestConditionList& result) {
    // The result shares the condition with the profile, so changes made through it reach the
    // stored one.
    if (cond && cond->UniqueID() == q.UniqueID()) result.push_back(cond);
}

// ---- QuestProfile ----

namespace {

// An unset list simply adds nothing, so callers needn't test which kinds are in use.
template <class C>
void Collect(const QuestProfile::Kind<C>& list, const Quest& quest, QuestConditionList& out) {
    if (!list) return;
    for (const auto& c : *list) QuestProfile_Template::AddIfValid(quest, c, out);
}

// Returns the very object the list holds, so whatever the caller then sets on it is what gets
// saved.
template <class C>
std::shared_ptr<QuestCondition> Append(QuestProfile::Kind<C>& list) {
    if (!list) list.emplace();
    auto c = std::make_shared<C>();
    list->push_back(c);
    return c;
}

// Writes null for an unset list and [] for an empty one, so that ReadConditions can restore the
// difference.
template <class C>
Json ConditionsJson(const QuestProfile::Kind<C>& list) {
    if (!list) return Json(nullptr);
    Json out = Json::array();
    for (const auto& c : *list) {
        // A null entry keeps its place in the saved array, but ReadConditions skips it, so it is
        // gone after a load or a copy.
        if (!c) {
            out.push_back(nullptr);
            continue;
        }
        Json one;
        c->ToJson(one);
        out.push_back(std::move(one));
    }
    return out;
}

// A missing key or a value of the wrong type leaves the list as it was; null unsets it; an array
// replaces it entirely. For example, [{...}, null, 5] yields one condition, as entries that aren't
// objects are skipped.
template <class C>
void ReadConditions(const Json& j, const char* key, QuestProfile::Kind<C>& list) {
    const auto it = j.find(key);
    if (it == j.end()) return;
    if (it->is_null()) {
        list.reset();
        return;
    }
    if (!it->is_array()) {
        Trace::LogWarning(std::string("Save: the stored \"") + key +
                          "\" is not a list; it keeps its value");
        return;
    }
    list.emplace();
    for (const auto& one : *it) {
        if (!one.is_object()) continue;
        auto c = std::make_shared<C>();
        c->FromJson(one);
        list->push_back(std::move(c));
    }
}

Json QuestJson(const std::shared_ptr<Quest>& q) {
    if (!q) return Json(nullptr);
    Json j;
    q->ToJson(j);
    return j;
}

Json QuestsJson(const std::optional<QuestList>& list) {
    if (!list) return Json(nullptr);
    Json out = Json::array();
    for (const auto& q : *list) out.push_back(QuestJson(q));
    return out;
}

std::shared_ptr<Quest> ReadQuest(const Json& j) {
    if (!j.is_object()) return nullptr;
    auto q = std::make_shared<Quest>();
    q->FromJson(j);
    return q;
}

// Follows the same rules as ReadConditions, but keeps the old list without a warning when the
// value is not an array.
void ReadQuests(const Json& j, const char* key, std::optional<QuestList>& list) {
    const auto it = j.find(key);
    if (it == j.end()) return;
    if (it->is_null()) {
        list.reset();
        return;
    }
    if (!it->is_array()) return;
    list.emplace();
    for (const auto& one : *it)
        if (auto q = ReadQuest(one)) list->push_back(std::move(q));
}

}  // namespace

// The JSON round trip builds new quest and condition objects, where copying the members would
// share the pointers between both profiles.
QuestProfile::QuestProfile(const QuestProfile& other) : QuestProfile_Template() {
    Json j;
    other.ToJson(j);
    FromJson(j);
}

QuestProfile& QuestProfile::operator=(const QuestProfile& other) {
    if (this == &other) return *this;
    // Taken before this profile is reset; the self-assignment test above keeps that reset from
    // touching the source.
    Json j;
    other.ToJson(j);
    *this = QuestProfile();
    FromJson(j);
    return *this;
}

// The order is fixed by kind, and by list position within a kind, not by when conditions were
// added: a hint added before a tile still comes after it.
QuestConditionList QuestProfile::GetMyListOfConditions(Quest& quest) {
    QuestConditionList out;
    Collect(list_levels, quest, out);
    Collect(list_tile, quest, out);
    Collect(list_hint, quest, out);
    Collect(list_share, quest, out);
    Collect(list_shop, quest, out);
    Collect(list_play, quest, out);
    Collect(list_rush, quest, out);
    Collect(list_flash, quest, out);
    Collect(list_superflash, quest, out);
    Collect(list_hidden, quest, out);
    return out;
}

// Only a rush condition is copied; the others come back as the same object. Changes to a returned
// rush therefore don't reach the one passed in.
std::shared_ptr<QuestCondition> QuestProfile::FixInterfaces(
    const std::shared_ptr<QuestCondition>& condition) {
    if (!condition) return nullptr;
    if (const auto rush = std::dynamic_pointer_cast<QuestCondition_Rush>(condition))
        return std::make_shared<QuestCondition_Rush>(*rush);
    return condition;
}

// The match is exact and case-sensitive. An unknown kind returns null and changes no list. A new
// kind must also be added to IsConditionKind, the two JSON methods and GetMyListOfConditions.
std::shared_ptr<QuestCondition> QuestProfile::AddConditionHere(const std::string& type) {
    if (type == "SUPERFLASH") return Append(list_superflash);
    if (type == "SHARE") return Append(list_share);
    if (type == "TILE") return Append(list_tile);
    if (type == "LEVELS") return Append(list_levels);
    if (type == "HINT") return Append(list_hint);
    if (type == "FLASH") return Append(list_flash);
    if (type == "HIDDEN") return Append(list_hidden);
    if (type == "SHOP") return Append(list_shop);
    if (type == "PLAY") return Append(list_play);
    if (type == "RUSH") return Append(list_rush);
    return nullptr;
}

// Adds to the profile that QuestServices supplies; null means either no profile or an unknown
// kind.
std::shared_ptr<QuestCondition> QuestProfile::AddCondition(const std::string& type) {
    QuestProfile* profile = QuestServices::Get().Profile_();
    return profile ? profile->AddConditionHere(type) : nullptr;
}

bool QuestProfile::IsConditionKind(const std::string& type) {
    static const char* kinds[] = {"SUPERFLASH", "SHARE", "TILE", "LEVELS", "HINT",
                                  "FLASH",      "HIDDEN", "SHOP", "PLAY",   "RUSH"};
    return std::any_of(std::begin(kinds), std::end(kinds),
                       [&](const char* k) { return type == k; });
}

void QuestProfile::ToJson(Json& j) const {
    j = Json::object();
    j["_CurrentLevelsQuest"] = QuestJson(_CurrentLevelsQuest);
    j["_ActiveQuestList"] = QuestsJson(_ActiveQuestList);
    j["_CompletedQuestList"] = QuestsJson(_CompletedQuestList);
    j["list_flash"] = ConditionsJson(list_flash);
    j["list_share"] = ConditionsJson(list_share);
    j["list_hidden"] = ConditionsJson(list_hidden);
    j["list_hint"] = ConditionsJson(list_hint);
    j["list_levels"] = ConditionsJson(list_levels);
    j["list_play"] = ConditionsJson(list_play);
    j["list_superflash"] = ConditionsJson(list_superflash);
    j["list_rush"] = ConditionsJson(list_rush);
    j["list_shop"] = ConditionsJson(list_shop);
    j["list_tile"] = ConditionsJson(list_tile);
    // Writes back the keys FromJson didn't recognise, so they survive a load and save. The
    // contains test lets the profile's own fields win over a kept key of the same name.
    for (auto it = _unknown.begin(); it != _unknown.end(); ++it)
        if (!j.contains(it.key())) j[it.key()] = it.value();
}

void QuestProfile::FromJson(const Json& j) {
    if (!j.is_object()) return;
    // Any value that isn't an object, null included, clears the current quest; a missing key keeps
    // it.
    if (const auto it = j.find("_CurrentLevelsQuest"); it != j.end())
        _CurrentLevelsQuest = ReadQuest(*it);
    ReadQuests(j, "_ActiveQuestList", _ActiveQuestList);
    ReadQuests(j, "_CompletedQuestList", _CompletedQuestList);
    ReadConditions(j, "list_flash", list_flash);
    ReadConditions(j, "list_share", list_share);
    ReadConditions(j, "list_hidden", list_hidden);
    ReadConditions(j, "list_hint", list_hint);
    ReadConditions(j, "list_levels", list_levels);
    ReadConditions(j, "list_play", list_play);
    ReadConditions(j, "list_superflash", list_superflash);
    ReadConditions(j, "list_rush", list_rush);
    ReadConditions(j, "list_shop", list_shop);
    ReadConditions(j, "list_tile", list_tile);
    // Rebuilt on each read, so unrecognised keys from an earlier load don't mix with these.
    _unknown = Json::object();
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        const bool known =
            std::any_of(std::begin(kQuestKeys), std::end(kQuestKeys),
                        [&](const char* k) { return key == k; }) ||
            std::any_of(std::begin(kListKeys), std::end(kListKeys),
                        [&](const char* k) { return key == k; });
        if (!known) _unknown[key] = it.value();
    }
}

void to_json(Json& j, const QuestProfile& q) { q.ToJson(j); }

void from_json(const Json& j, QuestProfile& q) {
    // Anything but an object leaves q untouched. Otherwise q is reset first, so missing keys end
    // at their defaults, where a direct FromJson would keep the old values.
    if (!j.is_object()) return;
    q = QuestProfile();
    q.FromJson(j);
}
