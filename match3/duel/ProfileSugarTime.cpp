/*
 * Counts finished games towards a limited mode held in the profile. A run of victories switches
 * the mode on, games played while it is active use it up whatever their outcome, and the last of
 * them locks it. Victory and defeat share Count, which may finish in a later callback and
 * therefore holds the profile by pointer.
 */
#include "match3/duel/ProfileSugarTime.h"

namespace ProfileSugarTime {

namespace {

void Count(Profile* p, const GamePlay_RCSettings& settings, const OnlineDateRequest& now,
           bool victory) {
    if (p->isSugarTimeLocked) {
        if (!now) return;
        // Copied because the answer may arrive after the caller's reference has ended.
        const GamePlay_RCSettings s = settings;
        now([p, s, now, victory](std::optional<DateTime_Online> time) {
            // The lock is tested again since an earlier answer may have cleared it while this one
            // was pending.
            if (!time || !p->isSugarTimeLocked) return;
            // A lock without a lock end counts as run out.
            if (!p->sugarTimeLockedTimer || time->GMT > p->sugarTimeLockedTimer->GMT) {
                // Unlocking comes first; otherwise the nested Count would take the locked branch
                // and ask for the time again.
                UnlockSugarTimeMode(*p);
                Count(p, s, now, victory);
            }
        });
        return;
    }
    p->lastSugarTimeState = p->currentSugarTimeState;
    SugarTimeState& c = p->currentSugarTimeState;
    if (c.active) {
        if (c.gamesLeft <= 1) {
            p->isSugarTimeLocked = true;
            p->sugarTimeLockedTimer.reset();
            c = SugarTimeState{};
            p->lastSugarTimeState = c;
            p->Animate = true;
            if (now) {
                const TimeSpan hours(settings.SUGAR_MODE_LOCKED_TIME, 0, 0);
                now([p, hours](std::optional<DateTime_Online> time) {
                    // Until an answer arrives the lock has no end; if it was cleared meanwhile, no
                    // end is written.
                    if (!time || !p->isSugarTimeLocked) return;
                    DateTime_Online end(time->GMT + hours, time->Local + hours,
                                        time->Offline + hours);
                    p->sugarTimeLockedTimer = end;
                });
            }
        } else {
            c = SugarTimeState{true, 0, c.gamesLeft - 1};
            p->Animate = false;
        }
        return;
    }
    if (victory) {
        // With 3 games to activate, the counter goes 1, 2 and the third victory in a row activates
        // the mode without using up a granted game.
        const int counter = c.gamesCounter + 1;
        c = counter >= settings.SUGAR_MODE_GAMES_TO_ACTIVE
                ? SugarTimeState{true, 0, settings.SUGAR_MODE_GAMES_AMOUNT}
                : SugarTimeState{false, counter, 0};
    } else {
        // A single defeat throws away the whole run.
        c = SugarTimeState{};
    }
    p->Animate = true;
}

}  // namespace

void AddSugarTimeVictory(Profile& profile, const GamePlay_RCSettings& s,
                         const OnlineDateRequest& now) {
    Count(&profile, s, now, true);
}

void AddSugarTimeDefeat(Profile& profile, const GamePlay_RCSettings& s,
                        const OnlineDateRequest& now) {
    Count(&profile, s, now, false);
}

void ResetSugarTimeState(Profile& profile) {
    profile.currentSugarTimeState = SugarTimeState{};
}

void UnlockSugarTimeMode(Profile& profile) {
    profile.isSugarTimeLocked = false;
    profile.sugarTimeLockedTimer.reset();
}

}  // namespace ProfileSugarTime
