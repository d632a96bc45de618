/*
 * Checks the calendar fields, binary form, zone conversion, HTTP date reading and replaceable
 * clock of DateTime against times worked out by hand. Values mostly travel out through ToBinary
 * and back through FromBinary, so an error in either direction breaks the comparison. The process
 * time zone and the injected clock are global state: tests whose result depends on the zone set it
 * through ZoneGuard, which puts the former one back at the end of its scope.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "framework/time/DateTime.h"
#include "framework/time/tests/MidnightChanges.h"

namespace {

// Sets the process time zone for one test (POSIX TZ form: "XXX-2" is UTC+2).
class ZoneGuard {
  public:
    explicit ZoneGuard(const char* tz) {
        // The old value is copied into a string because the pointer from getenv may no longer hold
        // after setenv. had_ tells a variable that was unset from one that was set but empty, so
        // the destructor can restore either state.
        if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~ZoneGuard() {
        if (had_)
            ::setenv("TZ", old_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

  private:
    std::string old_;
    bool had_ = false;
};

// The two top bits of the binary form carry the kind and the bits below them the ticks. With
// neither bit set the value is Unspecified.
constexpr uint64_t kLocal = 0x8000'0000'0000'0000ULL;
constexpr uint64_t kUtc = 0x4000'0000'0000'0000ULL;

TEST(DateTimeTest, CivilFieldsAndTicks) {
    const DateTime d(2026, 12, 20, 5, 0, 30, 250);
    EXPECT_EQ(d.Year(), 2026);
    EXPECT_EQ(d.Month(), 12);
    EXPECT_EQ(d.Day(), 20);
    EXPECT_EQ(d.Hour(), 5);
    EXPECT_EQ(d.Second(), 30);
    EXPECT_EQ(d.Millisecond(), 250);
    EXPECT_EQ(d.DayOfWeek(), 0);  // a Sunday
    // 2026 is no leap year: 365 days less the 11 left after 20 December give 354.
    EXPECT_EQ(d.DayOfYear(), 354);
    EXPECT_EQ(DateTime(1970, 1, 1).Ticks(), DateTime::UnixEpochTicks);
    EXPECT_EQ(DateTime(1, 1, 1).Ticks(), 0);
    EXPECT_EQ(DateTime(2024, 2, 29).DayOfYear(), 60);
    EXPECT_EQ(DateTime(9999, 12, 31, 23, 59, 59, 999).Year(), 9999);
}

TEST(DateTimeTest, BinaryFormByZone) {
    // The local wall time 2026-12-20 06:00:30 in three zones.
    struct Case {
        const char* tz;
        int offsetHours;
    } cases[] = {{"UTC0", 0}, {"XXX-2", 2}, {"XXX+5", -5}};
    const DateTime wall(2026, 12, 20, 6, 0, 30, 0, DateTimeKind::Local);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tz);
        ZoneGuard zone(c.tz);
        const int64_t bin = wall.ToBinary();
        const uint64_t bits = static_cast<uint64_t>(bin);
        EXPECT_TRUE(bits & kLocal);
        EXPECT_FALSE(bits & kUtc);
        // A Local value is stored as UTC ticks. In zone "XXX-2" the wall time 06:00:30 is stored
        // as 04:00:30, in "XXX+5" as 11:00:30.
        EXPECT_EQ(static_cast<int64_t>(bits & ~kLocal),
                  wall.Ticks() - c.offsetHours * TimeSpan::TicksPerHour);
        const DateTime back = DateTime::FromBinary(bin);
        EXPECT_EQ(back, wall);
        EXPECT_EQ(back.Kind(), DateTimeKind::Local);
        EXPECT_EQ(wall.ToUniversalTime().Hour(), (6 - c.offsetHours + 24) % 24);

        const DateTime utc(2026, 12, 20, 6, 0, 30, 0, DateTimeKind::Utc);
        // Utc and Unspecified ticks are stored unshifted, so these results must be the same in all
        // three zones.
        EXPECT_EQ(static_cast<uint64_t>(utc.ToBinary()), static_cast<uint64_t>(utc.Ticks()) | kUtc);
        EXPECT_EQ(DateTime::FromBinary(utc.ToBinary()).Kind(), DateTimeKind::Utc);
        const DateTime plain(2026, 12, 20, 6, 0, 30);
        EXPECT_EQ(plain.ToBinary(), plain.Ticks());
        EXPECT_EQ(DateTime::FromBinary(plain.ToBinary()).Kind(), DateTimeKind::Unspecified);
    }
}

TEST(DateTimeTest, LocalValueReadsBackInTheCurrentZone) {
    // Written at UTC+2, noon is stored as 10:00 UTC. The inner scope ends the first guard before
    // the second one starts, so the two restore the zone in the right order.
    int64_t bin = 0;
    {
        ZoneGuard zone("XXX-2");
        bin = DateTime(2026, 1, 10, 12, 0, 0, 0, DateTimeKind::Local).ToBinary();
    }
    ZoneGuard zone("XXX+3");
    const DateTime moved = DateTime::FromBinary(bin);
    EXPECT_EQ(moved.Hour(), 7);  // 10:00 UTC seen at UTC-3
}

TEST(DateTimeTest, InstantOfABinaryNeedsNoZone) {
    ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
    // 02:30 local happens twice on 2026-10-25; the stored instants stay ordered.
    const DateTime first(DateTime(2026, 10, 25, 0, 30, 0).Ticks(), DateTimeKind::Utc);
    // Summer time ends at 01:00 UTC that day. 00:30 UTC is 02:30 at UTC+2, and 01:30 UTC is again
    // 02:30 at UTC+1, so only the stored instants can tell the two apart.
    const DateTime second = first + TimeSpan::FromHours(1);
    const int64_t a = DateTime::LocalBinaryFromUtc(first.Ticks());
    const int64_t b = DateTime::LocalBinaryFromUtc(second.Ticks());
    EXPECT_EQ(DateTime::FromBinary(a).Hour(), 2);
    EXPECT_EQ(DateTime::FromBinary(b).Hour(), 2);
    EXPECT_LT(DateTime::UtcTicksFromBinary(a), DateTime::UtcTicksFromBinary(b));
    EXPECT_EQ(DateTime::UtcTicksFromBinary(a), first.Ticks());
    EXPECT_EQ(DateTime::UtcTicksFromBinary(second.ToBinary()), second.Ticks());
}

TEST(DateTimeTest, LocalMinimumWrapsBelowZero) {
    ZoneGuard zone("XXX-2");
    // 00:30 on the first day at UTC+2 lies one and a half hours before tick zero in UTC. The
    // stored ticks wrap, and reading has to undo the wrap.
    const DateTime early(1, 1, 1, 0, 30, 0, 0, DateTimeKind::Local);
    const int64_t bin = early.ToBinary();
    EXPECT_EQ(DateTime::FromBinary(bin), early);
}

TEST(DateTimeTest, DaylightSavingUsesTheOffsetOfThatDate) {
    ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(DateTime::LocalOffsetAtUtc(DateTime(2026, 1, 15, 12, 0, 0).Ticks()),
              TimeSpan::FromHours(1));
    EXPECT_EQ(DateTime::LocalOffsetAtUtc(DateTime(2026, 7, 15, 12, 0, 0).Ticks()),
              TimeSpan::FromHours(2));
    const DateTime summer(2026, 7, 15, 12, 0, 0, 0, DateTimeKind::Local);
    EXPECT_EQ(DateTime::FromBinary(summer.ToBinary()), summer);
}

TEST(DateTimeTest, SkippedWallTimeMovesForwardWithinItsDay) {
    for (const auto& c : kMidnightChanges) {
        SCOPED_TRACE(c.zone);
        ZoneGuard zone(c.tz);
        // 00:30 does not exist on these days, because the clock jumps from 00:00 to 01:00. Going
        // back to 23:30 instead would put the value on the day before and upset checks that
        // compare days.
        const DateTime skipped(c.day.Ticks() + TimeSpan(0, 30, 0).Ticks, DateTimeKind::Local);
        const DateTime back = DateTime::FromBinary(skipped.ToBinary());
        EXPECT_EQ(back, skipped + TimeSpan::FromHours(1));  // 01:30 of the same day
        EXPECT_EQ(back.DayOfYear(), c.day.DayOfYear());
        // Wall times on either side of the gap keep their value.
        for (const TimeSpan at : {TimeSpan(-1, 0, 0), TimeSpan(1, 0, 0), TimeSpan(12, 0, 0)}) {
            // The three offsets give 23:00 of the day before, 01:00 as the first valid time after
            // the gap, and noon.
            const DateTime t(c.day.Ticks() + at.Ticks, DateTimeKind::Local);
            EXPECT_EQ(DateTime::FromBinary(t.ToBinary()), t);
        }
    }
}

TEST(DateTimeTest, HttpDateParsing) {
    const auto d = DateTime::ParseHttpDate("Sun, 20 Dec 2026 05:00:00 GMT");
    ASSERT_TRUE(d);
    EXPECT_EQ(*d, DateTime(2026, 12, 20, 5, 0, 0));
    EXPECT_EQ(d->Kind(), DateTimeKind::Unspecified);
    EXPECT_EQ(d->ToHttpDate(), "Sun, 20 Dec 2026 05:00:00 GMT");
    // Apart from the empty one, the strings each break one rule: wrong weekday for the date,
    // unknown month name, hour out of range, zone other than GMT, a day February lacks, and the
    // older long-weekday form.
    for (const char* bad : {"", "Mon, 20 Dec 2026 05:00:00 GMT", "Sun, 20 Dez 2026 05:00:00 GMT",
                            "Sun, 20 Dec 2026 25:00:00 GMT", "Sun, 20 Dec 2026 05:00:00 UTC",
                            "Sun, 31 Feb 2026 05:00:00 GMT", "Sunday, 20-Dec-26 05:00:00 GMT"})
        EXPECT_FALSE(DateTime::ParseHttpDate(bad)) << bad;
}

TEST(DateTimeTest, InjectedClockDrivesNow) {
    ZoneGuard zone("XXX-1");
    const DateTime at(2026, 12, 20, 5, 0, 0);
    // The clock function holds a reference to a local variable, so it has to be replaced before
    // the test returns. An empty function brings the system clock back.
    DateTime::SetUtcClock([&] { return at.Ticks(); });
    EXPECT_EQ(DateTime::UtcNow(), at);
    EXPECT_EQ(DateTime::Now(), at + TimeSpan::FromHours(1));
    EXPECT_EQ(DateTime::Now().Kind(), DateTimeKind::Local);
    DateTime::SetUtcClock({});
    EXPECT_GT(DateTime::UtcNow().Year(), 2000);
}

}  // namespace
