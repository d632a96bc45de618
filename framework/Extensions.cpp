/*
 * Formats time spans as countdown text and converts a currency dictionary to JSON. The time
 * formats share Split, which breaks a span into calendar-style parts, and Pad, which adds a
 * leading zero; they differ in which parts they show.
 */
#include "framework/Extensions.h"

#include <cmath>

namespace {

// One tick is 100 nanoseconds.
constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kTicksPerMinute = 60 * kTicksPerSecond;
constexpr std::int64_t kTicksPerHour = 60 * kTicksPerMinute;
constexpr std::int64_t kTicksPerDay = 24 * kTicksPerHour;

struct Parts {
    std::int64_t days, hours, minutes, seconds;
    double totalHours;
};

// Hours, minutes and seconds wrap at their next unit, but totalHours does not. A span of 93,784
// seconds gives 1 day, 2 hours, 3 minutes, 4 seconds and about 26.05 total hours.
Parts Split(Extensions::TimeSpan t) {
    const std::int64_t ticks = t.count();
    return {ticks / kTicksPerDay, (ticks / kTicksPerHour) % 24, (ticks / kTicksPerMinute) % 60,
            (ticks / kTicksPerSecond) % 60, static_cast<double>(ticks) / kTicksPerHour};
}

// A component of 9 or less gets a "0" in front.
std::string Pad(std::int64_t v) {
    return (v <= 9 ? "0" : "") + std::to_string(v);
}

}  // namespace

std::string Extensions::ToString_DaysToSeconds_digitalFormat(TimeSpan t) {
    Parts p = Split(t);
    std::string out;
    if (p.days != 0) out += std::to_string(p.days) + "d ";
    return out + Pad(p.hours) + ":" + Pad(p.minutes) + ":" + Pad(p.seconds);
}

// Days are folded into the hours, so 93,784 seconds reads "26h 03m 04s".
std::string Extensions::ToString_HourToSeconds_hmsFormat(TimeSpan t) {
    Parts p = Split(t);
    auto hours = static_cast<std::int64_t>(std::floor(p.totalHours));
    return Pad(hours) + "h " + Pad(p.minutes) + "m " + Pad(p.seconds) + "s";
}

// Shows minutes within the hour only: 93,784 seconds gives "03:04", with the day and hours
// dropped.
std::string Extensions::ToString_DaysToSeconds_msFormat(TimeSpan t) {
    Parts p = Split(t);
    return Pad(p.minutes) + ":" + Pad(p.seconds);
}

std::string Extensions::ToString_DaysToSeconds_msFormat_scaled(TimeSpan t) {
    Parts p = Split(t);
    return Pad(p.minutes) + "<size=80%>M</size> " + Pad(p.seconds) + "<size=80%>S</size>";
}

// Zero parts are left out wherever they stand, except seconds: 86,404 seconds gives "1d 04s".
std::string Extensions::ToString_DaysToSeconds_hmsFormat(TimeSpan t) {
    Parts p = Split(t);
    std::string out;
    if (p.days != 0) out += std::to_string(p.days) + "d ";
    if (p.hours != 0) out += Pad(p.hours) + "h ";
    if (p.minutes != 0) out += Pad(p.minutes) + "m ";
    return out + Pad(p.seconds) + "s";
}

nlohmann::ordered_json Extensions::ToFirebaseDBSerialized(
    const SerializedCurrencyDictionary* dictionary) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    // A null dictionary yields an empty JSON object, not a JSON null.
    if (dictionary == nullptr) return out;
    for (const auto& [key, amount] : *dictionary) out[key] = amount;
    return out;
}
