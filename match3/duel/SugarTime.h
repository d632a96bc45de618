#pragma once

// Bookkeeping of the x2 mode: won games in a row switch it on for a number of
// games; when those are used up it stays locked for some hours (from the
// online time of the last x2 game). Kept in the profile; counted by the duel
// controller after every match.

#include <cstdint>
#include <functional>
#include <optional>

struct SugarCounts {
    bool active = false;
    int gamesCounter = 0;  // won games towards activation (0 while active)
    int gamesLeft = 0;     // games the active mode still lasts (0 while inactive)
    bool operator==(const SugarCounts&) const = default;
};

struct SugarTimeLedger {
    SugarCounts current;
    SugarCounts last;  // before the last counted game
    bool locked = false;
    std::optional<std::int64_t> lockEndGmtTicks;  // 100-ns ticks
    bool animate = false;
};

struct SugarTimeSettings {
    int gamesToActive = 0;  // SUGAR_MODE_GAMES_TO_ACTIVE
    int gamesAmount = 0;    // SUGAR_MODE_GAMES_AMOUNT
    int lockedHours = 0;    // SUGAR_MODE_LOCKED_TIME
};

// Asks for the online GMT time; the answer (nothing when it did not arrive)
// may come later, on the main thread.
using OnlineTimeRequest = std::function<void(std::function<void(std::optional<std::int64_t>)>)>;

namespace SugarTime {

constexpr std::int64_t kTicksPerHour = 36'000'000'000;

// Counts one finished game; a game counted while the lock lasts changes nothing.
void AddVictory(SugarTimeLedger& ledger, const SugarTimeSettings& settings,
                const OnlineTimeRequest& now);
void AddDefeat(SugarTimeLedger& ledger, const SugarTimeSettings& settings,
               const OnlineTimeRequest& now);
void Reset(SugarTimeLedger& ledger);
void Unlock(SugarTimeLedger& ledger);

}  // namespace SugarTime
