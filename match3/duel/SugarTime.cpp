/*
 * Applies the counting rules to a plain ledger, with times as 64-bit ticks. AddVictory and
 * AddDefeat lead to Count, which updates an unlocked ledger at once; for a locked one it waits for
 * the online time and counts the game only if the lock has run out. Callbacks hold the ledger by
 * raw pointer, so it must outlive pending requests.
 */
#include "match3/duel/SugarTime.h"

#include <memory>

namespace SugarTime {

namespace {

void Count(SugarTimeLedger& ledger, const SugarTimeSettings& s, const OnlineTimeRequest& now,
           bool victory) {
    if (ledger.locked) {
        if (!now) return;
        // The lock is checked against the online time; once run out the game counts.
        SugarTimeLedger* l = &ledger;
        now([l, s, now, victory](std::optional<std::int64_t> time) {
            if (!time || !l->locked) return;
            // A time exactly equal to the lock end still leaves the ledger locked.
            if (!l->lockEndGmtTicks || *time > *l->lockEndGmtTicks) {
                Unlock(*l);
                Count(*l, s, now, victory);
            }
        });
        return;
    }
    ledger.last = ledger.current;
    if (ledger.current.active) {
        if (ledger.current.gamesLeft <= 1) {
            ledger.locked = true;
            ledger.lockEndGmtTicks.reset();
            ledger.current = {};
            // Replaces the copy taken above, so after locking both records are empty.
            ledger.last = ledger.current;
            ledger.animate = true;
            if (now) {
                SugarTimeLedger* l = &ledger;
                const int hours = s.lockedHours;
                now([l, hours](std::optional<std::int64_t> time) {
                    // The product is 64-bit because kTicksPerHour is: 2 hours add 72000000000
                    // ticks, more than a 32-bit int holds.
                    if (time && l->locked) l->lockEndGmtTicks = *time + hours * kTicksPerHour;
                });
            }
        } else {
            // With gamesAmount 3, gamesLeft goes from 3 to 2 to 1, and the third game takes the
            // locking branch.
            ledger.current = {true, 0, ledger.current.gamesLeft - 1};
            ledger.animate = false;
        }
        return;
    }
    if (victory) {
        const int counter = ledger.current.gamesCounter + 1;
        ledger.current = counter >= s.gamesToActive ? SugarCounts{true, 0, s.gamesAmount}
                                                    : SugarCounts{false, counter, 0};
    } else {
        ledger.current = {};
    }
    ledger.animate = true;
}

}  // namespace

void AddVictory(SugarTimeLedger& l, const SugarTimeSettings& s, const OnlineTimeRequest& now) {
    Count(l, s, now, true);
}

void AddDefeat(SugarTimeLedger& l, const SugarTimeSettings& s, const OnlineTimeRequest& now) {
    Count(l, s, now, false);
}

void Reset(SugarTimeLedger& l) {
    l.current = {};
}

void Unlock(SugarTimeLedger& l) {
    l.locked = false;
    l.lockEndGmtTicks.reset();
}

}  // namespace SugarTime
