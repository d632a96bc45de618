/*
 * Behaviour behind the remote configuration records: lookups in the parallel-array dictionary, the
 * leaf readers and writers for JSON fields, and the challenge queries. The record templates visit
 * each field and end in these Read and Write overloads, where a value that does not fit leaves the
 * field alone instead of failing the whole record. Reading therefore says nothing about whether a
 * challenge makes sense; ChallengeRecordProblem judges that separately. The progress queries
 * rebuild their thresholds from the raw reward objects on each call, so nothing is cached that
 * could go stale when rewards change.
 */
#include "framework/config/RemoteConfigModels.h"

#include <cmath>
#include <cstdint>
#include <limits>

bool CurrencyDictionaryData::TryGetValue(std::string_view name, int& value) const {
    const size_t n = std::min(_keys.size(), _values.size());
    bool found = false;
    // The scan goes on after a match so that the last duplicate wins: keys a, b, a with values 1,
    // 2, 3 give 3 for a. Without a match the caller's value stays untouched.
    for (size_t i = 0; i < n; ++i) {
        if (_keys[i] == name) {
            value = _values[i];
            found = true;
        }
    }
    return found;
}

bool CurrencyDictionaryData::ContainsKey(std::string_view name) const {
    int ignored = 0;
    return TryGetValue(name, ignored);
}

int CurrencyDictionaryData::Count() const {
    const size_t n = std::min(_keys.size(), _values.size());
    int count = 0;
    for (size_t i = 0; i < n; ++i) {
        bool repeated = false;
        // Only a key's first occurrence is counted, so a, b, a counts as 2. The nested scan makes
        // the cost quadratic in the number of pairs.
        for (size_t k = 0; k < i && !repeated; ++k) repeated = _keys[k] == _keys[i];
        if (!repeated) ++count;
    }
    return count;
}

namespace rcjson {

void Read(const RCJson& j, int& out) {
    if (j.is_number_integer()) {
        const int64_t v = j.get<int64_t>();
        if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
            out = static_cast<int>(v);
    } else if (j.is_number_unsigned()) {
        const uint64_t v = j.get<uint64_t>();
        if (v <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
            out = static_cast<int>(v);
    } else if (j.is_number_float()) {
        const double v = j.get<double>();
        // A float counts only when it is whole and in range: 3.0 reads as 3, while 3.5 leaves the
        // field as it was.
        if (std::isfinite(v) && v == std::trunc(v) && v >= std::numeric_limits<int32_t>::min() &&
            v <= std::numeric_limits<int32_t>::max())
            out = static_cast<int>(v);
    }
}

// A number beyond the float range is a wrong type, not infinity.
void Read(const RCJson& j, float& out) {
    if (!j.is_number()) return;
    const double v = j.get<double>();
    if (std::isfinite(v) && std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max()))
        out = static_cast<float>(v);
}

void Read(const RCJson& j, bool& out) {
    if (j.is_boolean()) out = j.get<bool>();
}

void Read(const RCJson& j, std::string& out) {
    if (j.is_string()) out = j.get<std::string>();
}

void Read(const RCJson& j, RCJson& out) {
    out = j;
}

void Read(const RCJson& j, MarketTypeEnum& out) {
    // Starting from the current value lets a mistyped field survive the cast back. An integer that
    // matches no enumerator is still stored, so users of the enum need a fallback case.
    int v = static_cast<int>(out);
    Read(j, v);
    out = static_cast<MarketTypeEnum>(v);
}

RCJson Write(int v) {
    return v;
}
// The float widens to double in the JSON value, so 0.1f is written with the extra digits of its
// nearest float.
RCJson Write(float v) {
    return v;
}
RCJson Write(bool v) {
    return v;
}
RCJson Write(const std::string& v) {
    return v;
}
RCJson Write(const RCJson& v) {
    return v;
}
RCJson Write(MarketTypeEnum v) {
    return static_cast<int>(v);
}

}  // namespace rcjson

// ---- challenges ----

namespace {

// The step's "UnlockPoints" when it is a whole number an int holds.
std::optional<int> UnlockPointsOf(const RCJson& step) {
    if (!step.is_object()) return std::nullopt;
    const auto it = step.find("UnlockPoints");
    if (it == step.end()) return std::nullopt;
    if (it->is_number_integer()) {
        // is_number_integer also holds for unsigned values, so these are split off first; one
        // above the int64 range would wrap if read as signed.
        if (it->is_number_unsigned()) {
            const auto u = it->get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
            return static_cast<int>(u);
        }
        const auto v = it->get<std::int64_t>();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(v);
    }
    if (it->is_number_float()) {
        const double d = it->get<double>();
        // Whole floats such as 20.0 are accepted, 20.5 is not. The range test must precede the
        // cast, which is undefined for values an int cannot hold.
        if (std::trunc(d) != d || d < std::numeric_limits<int>::min() ||
            d > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(d);
    }
    return std::nullopt;
}

}  // namespace

std::optional<DateTime> ChallengeData::InitDate() const {
    return DateTime::ParseDayMonthYear(initDate);
}

std::optional<DateTime> ChallengeData::EndDate() const {
    return DateTime::ParseDayMonthYear(endDate);
}

bool ChallengeData::RunsAt(const DateTime& gmt) const {
    const auto start = InitDate();
    const auto end = EndDate();
    return start && end && *start <= gmt && gmt < *end;
}

std::vector<int> ChallengeData::StepPoints() const {
    std::vector<int> points;
    points.reserve(rewards.size());
    // An unreadable step still yields an entry, which keeps indexes aligned with rewards.
    for (const RCJson& step : rewards) points.push_back(UnlockPointsOf(step).value_or(0));
    return points;
}

int ChallengeData::GetNumRewards(int points) const {
    int reached = 0;
    for (int threshold : StepPoints()) {
        // Stops at the first unmet threshold, so the count relies on rising order: 10, 50, 30 with
        // 40 points gives 1.
        if (points < threshold) break;
        ++reached;
    }
    return reached;
}

std::pair<int, int> ChallengeData::GetNearestRewards(int points) const {
    const std::vector<int> steps = StepPoints();
    if (steps.empty()) return {0, 0};
    // The strict comparison treats an exact hit as reached, as GetNumRewards does. With steps 10,
    // 50, 100, 5 points give (0, 10) and 50 points give (50, 100).
    for (size_t i = 0; i < steps.size(); ++i)
        if (steps[i] > points) return {i == 0 ? 0 : steps[i - 1], steps[i]};
    return {steps.back(), steps.back()};
}

std::string ChallengeRecordProblem(const ChallengeData& c) {
    if (c.id.empty()) return "it has no id";
    const auto start = c.InitDate();
    if (!start)
        return "its start \"" + c.initDate + "\" is not of the form " + ChallengeData::DATE_PARSED;
    const auto end = c.EndDate();
    if (!end)
        return "its end \"" + c.endDate + "\" is not of the form " + ChallengeData::DATE_PARSED;
    // Equal dates are rejected too, since RunsAt could never hold for an empty interval.
    if (!(*start < *end)) return "it ends (" + c.endDate + ") before it starts (" + c.initDate + ")";
    int previous = 0;
    for (size_t i = 0; i < c.rewards.size(); ++i) {
        const RCJson& step = c.rewards[i];
        const std::string which = "reward " + std::to_string(i + 1);
        if (!step.is_object()) return which + " is not an object";
        const auto key = step.find("Currency_Key");
        if (key == step.end() || !key->is_string() || key->get<std::string>().empty())
            return which + " has no Currency_Key";
        const auto points = UnlockPointsOf(step);
        if (!points || *points < 0) return which + " has no whole UnlockPoints of 0 or more";
        // Equal neighbouring thresholds pass; only a drop is refused.
        if (*points < previous) return which + " unlocks below the reward before it";
        previous = *points;
    }
    return "";
}
