/*
 * Turns time records into JSON and back, storing each date as one 64-bit binary number. Writing
 * takes the numbers straight from the dates; reading fills the number fields first and then
 * rebuilds the dates from them. The number fields are therefore only a staging area, and
 * OnBeforeSerialize need not run before to_json.
 */
#include "framework/time/TimeRecords.h"

#include "framework/JsonNumber.h"

namespace {
// Leaves out unchanged when j is no object, the key is missing or the value is no integer, so a
// partial record keeps what the target already held.
void ReadLong(const nlohmann::ordered_json& j, const char* key, int64_t& out) {
    if (!j.is_object()) return;
    const auto it = j.find(key);
    if (it != j.end() && it->is_number_integer()) JsonNumberTo(*it, out);
}
}  // namespace

DateTime_Online::DateTime_Online(DateTime gmt, DateTime local, DateTime offline)
    : GMT(gmt), Local(local), Offline(offline) {}

DateTime_Online::DateTime_Online(DateTime gmt, DateTime local)
    : DateTime_Online(gmt, local, DateTime::Now()) {}

void DateTime_Online::OnBeforeSerialize() {
    _GMTLong = GMT.ToBinary();
    _LocalLong = Local.ToBinary();
    _offlineLong = Offline.ToBinary();
}

void DateTime_Online::OnAfterDeserialize() {
    GMT = DateTime::FromBinary(_GMTLong);
    Local = DateTime::FromBinary(_LocalLong);
    Offline = DateTime::FromBinary(_offlineLong);
}

void to_json(nlohmann::ordered_json& j, const DateTime_Online& d) {
    j = nlohmann::ordered_json::object();
    j["_GMTLong"] = d.GMT.ToBinary();
    j["_LocalLong"] = d.Local.ToBinary();
    j["_offlineLong"] = d.Offline.ToBinary();
}

void from_json(const nlohmann::ordered_json& j, DateTime_Online& d) {
    ReadLong(j, "_GMTLong", d._GMTLong);
    ReadLong(j, "_LocalLong", d._LocalLong);
    ReadLong(j, "_offlineLong", d._offlineLong);
    // The dates are stale until this runs. In a fresh record a missing key leaves 0, which becomes
    // the date with zero ticks, 0001-01-01.
    d.OnAfterDeserialize();
}

TimeState::TimeState(DateTime localtime, DateTime gmttime, DateTime offlinetime)
    : LocalTime(localtime), OfflineTime(offlinetime), GMTTime(gmttime) {}

TimeState::TimeState(DateTime localtime, DateTime gmttime)
    : TimeState(localtime, gmttime, DateTime::Now()) {}

// DateTime_Online lists GMT first but TimeState takes local first. All are plain DateTime values,
// so the compiler would not notice a swap.
TimeState::TimeState(const DateTime_Online& o) : TimeState(o.Local, o.GMT, o.Offline) {}

DateTime TimeState::GetTime(bool Local, bool AvoidOnline) const {
    if (AvoidOnline) return OfflineTime;
    return Local ? LocalTime : GMTTime;
}

void TimeState::OnBeforeSerialize() {
    _sessionFinished_binary = OfflineTime.ToBinary();
    _LocalLong = LocalTime.ToBinary();
    _GMTLong = GMTTime.ToBinary();
}

void TimeState::OnAfterDeserialize() {
    OfflineTime = DateTime::FromBinary(_sessionFinished_binary);
    LocalTime = DateTime::FromBinary(_LocalLong);
    GMTTime = DateTime::FromBinary(_GMTLong);
}

void to_json(nlohmann::ordered_json& j, const TimeState& t) {
    j = nlohmann::ordered_json::object();
    j["_sessionFinished_binary"] = t.OfflineTime.ToBinary();
    j["_LocalLong"] = t.LocalTime.ToBinary();
    j["_GMTLong"] = t.GMTTime.ToBinary();
}

void from_json(const nlohmann::ordered_json& j, TimeState& t) {
    ReadLong(j, "_sessionFinished_binary", t._sessionFinished_binary);
    ReadLong(j, "_LocalLong", t._LocalLong);
    ReadLong(j, "_GMTLong", t._GMTLong);
    // Rebuilds all three dates, including those whose key was absent.
    t.OnAfterDeserialize();
}
