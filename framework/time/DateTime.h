#pragma once

// Dates as the game stores and exchanges them: 100-nanosecond ticks since
// 0001-01-01 00:00:00 of a wall clock, plus the kind of that clock.
//
//   DateTime now = DateTime::Now();                 // local kind
//   int64_t stored = now.ToBinary();                // what records write
//   DateTime back = DateTime::FromBinary(stored);   // same instant, local kind
//
// Binary form: ticks in bits 0-61, bit 62 = UTC, bit 63 = local. A local value
// stores the UTC ticks of the same instant and reads back in the device's
// current time zone (POSIX TZ rules: tests set the TZ variable and call tzset).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// A signed span of ticks.
struct TimeSpan {
    int64_t Ticks = 0;

    static constexpr int64_t TicksPerMillisecond = 10'000;
    static constexpr int64_t TicksPerSecond = 10'000'000;
    static constexpr int64_t TicksPerMinute = 60 * TicksPerSecond;
    static constexpr int64_t TicksPerHour = 60 * TicksPerMinute;
    static constexpr int64_t TicksPerDay = 24 * TicksPerHour;

    constexpr TimeSpan() = default;
    constexpr explicit TimeSpan(int64_t ticks) : Ticks(ticks) {}
    constexpr TimeSpan(int hours, int minutes, int seconds)
        : Ticks(hours * TicksPerHour + minutes * TicksPerMinute + seconds * TicksPerSecond) {}

    static constexpr TimeSpan FromSeconds(double s) {
        return TimeSpan(static_cast<int64_t>(s * static_cast<double>(TicksPerSecond)));
    }
    static constexpr TimeSpan FromMinutes(int64_t m) { return TimeSpan(m * TicksPerMinute); }
    static constexpr TimeSpan FromHours(int64_t h) { return TimeSpan(h * TicksPerHour); }
    static constexpr TimeSpan FromDays(int64_t d) { return TimeSpan(d * TicksPerDay); }
    static constexpr TimeSpan Zero() { return TimeSpan(); }

    constexpr double TotalSeconds() const {
        return static_cast<double>(Ticks) / static_cast<double>(TicksPerSecond);
    }
    constexpr double TotalMinutes() const {
        return static_cast<double>(Ticks) / static_cast<double>(TicksPerMinute);
    }
    constexpr double TotalHours() const {
        return static_cast<double>(Ticks) / static_cast<double>(TicksPerHour);
    }

    constexpr TimeSpan operator+(TimeSpan o) const { return TimeSpan(Ticks + o.Ticks); }
    constexpr TimeSpan operator-(TimeSpan o) const { return TimeSpan(Ticks - o.Ticks); }
    constexpr TimeSpan operator-() const { return TimeSpan(-Ticks); }
    constexpr auto operator<=>(const TimeSpan&) const = default;
};

enum class DateTimeKind { Unspecified = 0, Utc = 1, Local = 2 };

class DateTime {
  public:
    static constexpr int64_t MaxTicks = 3'155'378'975'999'999'999;  // 9999-12-31 23:59:59.9999999
    static constexpr int64_t UnixEpochTicks = 621'355'968'000'000'000;

    constexpr DateTime() = default;
    // Clamped to the valid range.
    explicit DateTime(int64_t ticks, DateTimeKind kind = DateTimeKind::Unspecified);
    DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
             int millisecond = 0, DateTimeKind kind = DateTimeKind::Unspecified);

    static constexpr DateTime MinValue() { return DateTime(); }
    static DateTime MaxValue() { return DateTime(MaxTicks); }

    // Device clock: local kind / UTC kind.
    static DateTime Now();
    static DateTime UtcNow();

    // Replaces the device clock (answers UTC ticks); an empty function restores
    // the system clock. For tests of clock-driven code.
    static void SetUtcClock(std::function<int64_t()> clock);

    int64_t Ticks() const { return ticks_; }
    DateTimeKind Kind() const { return kind_; }

    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const;
    int Minute() const;
    int Second() const;
    int Millisecond() const;
    int DayOfYear() const;
    int DayOfWeek() const;  // 0 = Sunday
    DateTime Date() const;  // midnight of the same day, same kind

    int64_t ToBinary() const;
    static DateTime FromBinary(int64_t data);
    // The instant a binary value stands for, as UTC ticks, without any zone
    // lookup (a local value stores them; a value of no stated zone is taken as is).
    static int64_t UtcTicksFromBinary(int64_t data);
    // The local-kind binary value of a UTC instant (exact also in the repeated
    // hour when daylight time ends, where a local wall time is ambiguous).
    static int64_t LocalBinaryFromUtc(int64_t utcTicks);

    // Unspecified counts as local for ToUniversalTime and as UTC for
    // ToLocalTime, as a wall clock of no stated zone is usually taken.
    DateTime ToUniversalTime() const;
    DateTime ToLocalTime() const;
    DateTime WithKind(DateTimeKind kind) const { return DateTime(ticks_, kind); }

    // Offset of the device's time zone at a UTC instant / at a local wall time.
    static TimeSpan LocalOffsetAtUtc(int64_t utcTicks);
    static TimeSpan LocalOffsetAtLocal(int64_t localTicks);

    // "ddd, dd MMM yyyy HH:mm:ss 'GMT'" (the HTTP date form); unspecified kind.
    static std::optional<DateTime> ParseHttpDate(std::string_view text);
    std::string ToHttpDate() const;
    // Exactly "dd/MM/yyyy HH:mm:ss" (two-digit fields, four-digit year, invariant); unspecified
    // kind. A text of any other shape or an impossible date (31/04) gives nothing.
    static std::optional<DateTime> ParseDayMonthYear(std::string_view text);
    // "yyyy-MM-dd HH:mm:ss.fff" for logs.
    std::string ToString() const;

    DateTime operator+(TimeSpan span) const { return DateTime(ticks_ + span.Ticks, kind_); }
    DateTime operator-(TimeSpan span) const { return DateTime(ticks_ - span.Ticks, kind_); }
    TimeSpan operator-(const DateTime& other) const { return TimeSpan(ticks_ - other.ticks_); }
    DateTime& operator+=(TimeSpan span) { return *this = *this + span; }

    // Compares wall-clock ticks only, whatever the kinds.
    bool operator==(const DateTime& o) const { return ticks_ == o.ticks_; }
    auto operator<=>(const DateTime& o) const { return ticks_ <=> o.ticks_; }

  private:
    int64_t ticks_ = 0;
    DateTimeKind kind_ = DateTimeKind::Unspecified;
};
