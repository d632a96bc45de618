#pragma once

// Checks on what the online layer reads from the database: another device or
// client wrote it, so nothing in it is trusted.

#include <string>
#include <string_view>

#include "match3/records/GameData.h"

namespace matchchecks {

// A game id as the matching service makes them: 32 lower-case hexadecimal digits.
bool IsGameId(std::string_view id);

// A read match is playable by `ownUserId`: its "id" is the announced one, its
// two player ids are distinct, non-empty and include the own one, and
// "player" names one of them. `why` says what is wrong.
bool CheckAnnouncedGame(const GameData& game, const std::string& announcedId,
                        const std::string& ownUserId, std::string* why);

// A non-finite turn time becomes 0 (NaN, -inf) or maxTime (+inf).
float ClampTurnTime(float t, float maxTime);

// Longest texts kept of a record read from another client (in bytes, cut at a
// UTF-8 character boundary).
inline constexpr std::size_t kMaxNameBytes = 48;
inline constexpr std::size_t kMaxIdBytes = 64;
inline constexpr std::size_t kMaxUrlBytes = 2048;

std::string BoundText(std::string text, std::size_t maxBytes);
// An http(s) address without spaces or control characters, else "".
std::string SafePhotoUrl(const std::string& url);
// Bounds the other player's texts and drops a photo address that is not http(s).
void SanitizeOpponent(VelmorUser& user);

}  // namespace matchchecks
