/*
 * Implements a date and time as a count of 100-nanosecond ticks since 0001-01-01 together with a
 * kind: UTC, local or unspecified. Calendar fields are not stored but worked out from the ticks
 * through day-number conversions. The current time comes from a replaceable clock shared by the
 * whole process, or from the system clock if none is set. Local conversions ask the C library for
 * the offset at a given instant. ToBinary packs ticks and kind into 64 bits and FromBinary unpacks
 * them, while the parsers accept fixed-width text and return no value on a mismatch.
 */
#include "framework/time/DateTime.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace {

// The low 62 bits hold ticks and the top two hold the kind.
constexpr int64_t kTicksMask = 0x3FFF'FFFF'FFFF'FFFF;
constexpr uint64_t kUtcFlag = 0x4000'0000'0000'0000ULL;
constexpr uint64_t kLocalFlag = 0x8000'0000'0000'0000ULL;
// 2^62, one above the mask. Adding it lets a slightly negative tick count fit in the 62 bits.
constexpr int64_t kTicksCeiling = 0x4000'0000'0000'0000;

constexpr std::array<const char*, 7> kDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Rounds towards minus infinity, where C++ division rounds towards zero: -1 / 400 gives -1 here
// instead of 0. Dates before an era or the epoch depend on it.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // Years are counted from March, which puts the leap day last, so January and February belong
    // to the year before.
    y -= m <= 2;
    const int64_t era = FloorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    // Days since 1 March: 1 March gives 0 and 1 April gives 31.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    return era * 146097 + doe - 719468;
}

struct Civil {
    int year, month, day;
};

// Inverse of DaysFromCivil, using the same years that start in March.
Civil CivilFromDays(int64_t z) {
    z += 719468;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    // Takes out the leap days so that dividing by 365 gives a year from 0 to 399. The last day of
    // an era, 146096, becomes 145999 and yields 399.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = yoe + era * 400;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // Month 0 is March, so 9 is December and 10 is January, which the next line moves into the
    // following calendar year.
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {static_cast<int>(y + (m <= 2)), m, d};
}

// Days since 0001-01-01 for the date part of ticks.
int64_t DayNumber(int64_t ticks) {
    return ticks / TimeSpan::TicksPerDay;
}
int64_t UnixDays(int64_t ticks) {
    return DayNumber(ticks) - DateTime::UnixEpochTicks / TimeSpan::TicksPerDay;
}

// Guards g_clock, which one thread may replace while another reads the time.
std::mutex g_clockMutex;
std::function<int64_t()> g_clock;

int64_t SystemUtcTicks() {
    using namespace std::chrono;
    const auto since = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    return DateTime::UnixEpochTicks + since / 100;
}

int64_t ClockUtcTicks() {
    std::function<int64_t()> clock;
    {
        // The clock is copied under the lock but called after it is released, so a clock that
        // itself calls SetUtcClock does not deadlock.
        std::lock_guard lock(g_clockMutex);
        clock = g_clock;
    }
    return clock ? clock() : SystemUtcTicks();
}

int64_t Clamp(int64_t ticks) {
    if (ticks < 0) return 0;
    if (ticks > DateTime::MaxTicks) return DateTime::MaxTicks;
    return ticks;
}

// Accepts exactly count ASCII digits, with no sign or space, and writes out only on success.
bool ParseDigits(std::string_view s, size_t pos, size_t count, int& out) {
    if (pos + count > s.size()) return false;
    int v = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = s[pos + i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

}  // namespace

// Ticks outside 0 to MaxTicks are moved to the nearer end instead of being refused.
DateTime::DateTime(int64_t ticks, DateTimeKind kind) : ticks_(Clamp(ticks)), kind_(kind) {}

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, int millisecond,
                   DateTimeKind kind)
    : kind_(kind) {
    // Fields are not checked here, so a day past the end of the month runs on: 31 April becomes 1
    // May. The parsers check their ranges before constructing.
    const int64_t days = DaysFromCivil(year, month, day) + UnixEpochTicks / TimeSpan::TicksPerDay;
    ticks_ = Clamp(days * TimeSpan::TicksPerDay + hour * TimeSpan::TicksPerHour +
                   minute * TimeSpan::TicksPerMinute + second * TimeSpan::TicksPerSecond +
                   millisecond * TimeSpan::TicksPerMillisecond);
}

// An empty function brings the system clock back.
void DateTime::SetUtcClock(std::function<int64_t()> clock) {
    std::lock_guard lock(g_clockMutex);
    g_clock = std::move(clock);
}

DateTime DateTime::UtcNow() {
    return DateTime(ClockUtcTicks(), DateTimeKind::Utc);
}

DateTime DateTime::Now() {
    // The clock is read once, so the offset belongs to the same instant as the time.
    const int64_t utc = ClockUtcTicks();
    return DateTime(utc + LocalOffsetAtUtc(utc).Ticks, DateTimeKind::Local);
}

TimeSpan DateTime::LocalOffsetAtUtc(int64_t utcTicks) {
    // Flooring puts a fraction of a second before 1970 into the earlier second.
    const std::time_t secs =
        static_cast<std::time_t>(FloorDiv(utcTicks - UnixEpochTicks, TimeSpan::TicksPerSecond));
    std::tm tm{};
    // If the library cannot convert the instant, the offset is zero and local time equals UTC.
    if (!localtime_r(&secs, &tm)) return TimeSpan();
    return TimeSpan(static_cast<int64_t>(tm.tm_gmtoff) * TimeSpan::TicksPerSecond);
}

TimeSpan DateTime::LocalOffsetAtLocal(int64_t localTicks) {
    // The first guess treats the wall time as UTC and can be wrong near a change. Take a zone
    // going from +1 to +2 at 01:00 UTC. For 01:30 local, the guess is +2, the second look (23:30
    // UTC) gives +1 and the third (00:30 UTC) confirms +1. The skipped 02:30 gives +2, +1, +2, so
    // the smaller +1 is used and the instant reads as 03:30.
    const TimeSpan guess = LocalOffsetAtUtc(localTicks);
    const TimeSpan second = LocalOffsetAtUtc(localTicks - guess.Ticks);
    if (second == guess) return guess;
    // Near a change of offset: take the offset that maps back onto this wall time.
    const TimeSpan third = LocalOffsetAtUtc(localTicks - second.Ticks);
    if (third == second) return second;
    // A wall time skipped when the clocks went forward: the offset in force before
    // the change (the smaller one), so the instant lands later on the same day.
    return std::min(second, third);
}

int DateTime::Year() const {
    return CivilFromDays(UnixDays(ticks_)).year;
}
int DateTime::Month() const {
    return CivilFromDays(UnixDays(ticks_)).month;
}
int DateTime::Day() const {
    return CivilFromDays(UnixDays(ticks_)).day;
}
int DateTime::Hour() const {
    // Plain division and remainder are enough because the constructors keep ticks at zero or
    // above.
    return static_cast<int>(ticks_ / TimeSpan::TicksPerHour % 24);
}
int DateTime::Minute() const {
    return static_cast<int>(ticks_ / TimeSpan::TicksPerMinute % 60);
}
int DateTime::Second() const {
    return static_cast<int>(ticks_ / TimeSpan::TicksPerSecond % 60);
}
int DateTime::Millisecond() const {
    return static_cast<int>(ticks_ / TimeSpan::TicksPerMillisecond % 1000);
}
int DateTime::DayOfYear() const {
    const Civil c = CivilFromDays(UnixDays(ticks_));
    // Counts from 1, so 1 January is day 1.
    return static_cast<int>(UnixDays(ticks_) - DaysFromCivil(c.year, 1, 1)) + 1;
}
int DateTime::DayOfWeek() const {
    // 0001-01-01 was a Monday; adding 1 makes Sunday 0, which matches the order of kDayNames.
    return static_cast<int>((DayNumber(ticks_) + 1) % 7);
}
DateTime DateTime::Date() const {
    return DateTime(ticks_ - ticks_ % TimeSpan::TicksPerDay, kind_);
}

int64_t DateTime::ToBinary() const {
    switch (kind_) {
        case DateTimeKind::Utc:
            return static_cast<int64_t>(static_cast<uint64_t>(ticks_) | kUtcFlag);
        case DateTimeKind::Local: {
            // A local time is stored as its UTC instant, so a reader in another time zone gets the
            // same moment in its own wall time.
            int64_t utc = ticks_ - LocalOffsetAtLocal(ticks_).Ticks;
            // East of Greenwich, the first hours of year 1 fall below zero in UTC. Wrapping them
            // keeps the sign from spilling into the flag bits.
            if (utc < 0) utc += kTicksCeiling;
            return static_cast<int64_t>(static_cast<uint64_t>(utc) | kLocalFlag);
        }
        case DateTimeKind::Unspecified:
            break;
    }
    return ticks_;
}

DateTime DateTime::FromBinary(int64_t data) {
    const uint64_t bits = static_cast<uint64_t>(data);
    // Tested before the UTC flag, so data with both top bits set is read as local.
    if (bits & kLocalFlag) {
        int64_t utc = data & kTicksMask;
        // A value within a day of the ceiling is a wrapped negative count, so the wrap is undone
        // before the offset is added.
        if (utc > kTicksCeiling - TimeSpan::TicksPerDay) utc -= kTicksCeiling;
        return DateTime(utc + LocalOffsetAtUtc(utc).Ticks, DateTimeKind::Local);
    }
    if (bits & kUtcFlag) return DateTime(data & kTicksMask, DateTimeKind::Utc);
    return DateTime(data & kTicksMask, DateTimeKind::Unspecified);
}

// Writes the layout ToBinary uses for a local time, but from UTC ticks. No time zone lookup is
// involved, so an hour repeated when clocks go back stays unambiguous.
int64_t DateTime::LocalBinaryFromUtc(int64_t utcTicks) {
    int64_t utc = Clamp(utcTicks);
    if (utc < 0) utc += kTicksCeiling;
    return static_cast<int64_t>(static_cast<uint64_t>(utc) | kLocalFlag);
}

// Returns the stored ticks without any zone lookup. They are UTC for data flagged UTC or local;
// unspecified data carries no offset, so its ticks come back as they were.
int64_t DateTime::UtcTicksFromBinary(int64_t data) {
    int64_t ticks = data & kTicksMask;
    if ((static_cast<uint64_t>(data) & kLocalFlag) && ticks > kTicksCeiling - TimeSpan::TicksPerDay)
        ticks -= kTicksCeiling;
    return ticks;
}

// An unspecified time is taken as local here, whereas ToLocalTime takes it as UTC. Converting one
// there and back therefore does not cancel out by kind alone.
DateTime DateTime::ToUniversalTime() const {
    if (kind_ == DateTimeKind::Utc) return *this;
    return DateTime(ticks_ - LocalOffsetAtLocal(ticks_).Ticks, DateTimeKind::Utc);
}

DateTime DateTime::ToLocalTime() const {
    if (kind_ == DateTimeKind::Local) return *this;
    return DateTime(ticks_ + LocalOffsetAtUtc(ticks_).Ticks, DateTimeKind::Local);
}

// Reads by fixed position. The length is tested first, which keeps the later indexes in bounds.
std::optional<DateTime> DateTime::ParseHttpDate(std::string_view s) {
    // "Sun, 20 Dec 2026 05:00:00 GMT"
    if (s.size() != 29 || s.substr(3, 2) != ", " || s[7] != ' ' || s[11] != ' ' || s[16] != ' ' ||
        s[19] != ':' || s[22] != ':' || s.substr(25) != " GMT")
        return std::nullopt;
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    if (!ParseDigits(s, 5, 2, day) || !ParseDigits(s, 12, 4, year) ||
        !ParseDigits(s, 17, 2, hour) || !ParseDigits(s, 20, 2, minute) ||
        !ParseDigits(s, 23, 2, second))
        return std::nullopt;
    int month = 0;
    // The comparison is case-sensitive, and month stays 0 if no name matches.
    for (int i = 0; i < 12; ++i)
        if (s.substr(8, 3) == kMonthNames[static_cast<size_t>(i)]) month = i + 1;
    if (month == 0 || year < 1 || hour > 23 || minute > 59 || second > 59 || day < 1)
        return std::nullopt;
    static constexpr std::array<int, 12> kDays{31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The table gives February 29 days, so 29 February is refused separately outside leap years:
    // valid in 2000, not in 1900.
    if (day > kDays[static_cast<size_t>(month - 1)] || (month == 2 && day == 29 && !leap))
        return std::nullopt;
    DateTime parsed(year, month, day, hour, minute, second);
    // The weekday must agree with the date: 20 Dec 2026 is a Sunday, so the same text starting
    // with Mon is refused.
    if (s.substr(0, 3) != kDayNames[static_cast<size_t>(parsed.DayOfWeek())]) return std::nullopt;
    return parsed;
}

// The day comes before the month, so the sample is 1 March. There is no weekday to check the date
// against.
std::optional<DateTime> DateTime::ParseDayMonthYear(std::string_view s) {
    // "01/03/2021 00:00:00"
    if (s.size() != 19 || s[2] != '/' || s[5] != '/' || s[10] != ' ' || s[13] != ':' ||
        s[16] != ':')
        return std::nullopt;
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    if (!ParseDigits(s, 0, 2, day) || !ParseDigits(s, 3, 2, month) || !ParseDigits(s, 6, 4, year) ||
        !ParseDigits(s, 11, 2, hour) || !ParseDigits(s, 14, 2, minute) ||
        !ParseDigits(s, 17, 2, second))
        return std::nullopt;
    if (year < 1 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    static constexpr std::array<int, 12> kDays{31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > kDays[static_cast<size_t>(month - 1)] || (month == 2 && day == 29 && !leap))
        return std::nullopt;
    return DateTime(year, month, day, hour, minute, second);
}

// Prints the stored fields without converting them, so a local time must go through
// ToUniversalTime first for the GMT suffix to be true. Names come from the tables above and do not
// vary with the locale.
std::string DateTime::ToHttpDate() const {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                  kDayNames[static_cast<size_t>(DayOfWeek())], Day(),
                  kMonthNames[static_cast<size_t>(Month() - 1)], Year(), Hour(), Minute(),
                  Second());
    return buf;
}

// Ticks below a millisecond are cut off and the kind is not shown, so the text cannot restore the
// exact value.
std::string DateTime::ToString() const {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", Year(), Month(), Day(),
                  Hour(), Minute(), Second(), Millisecond());
    return buf;
}
