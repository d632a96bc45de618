#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Seed of an online match, computed alike on both devices from the match id.
// The walk runs over UTF-16 code units: two accumulators start at 5381, the
// units are taken in pairs (first unit -> first accumulator, second -> second,
// acc = acc * 33 ^ unit), a zero unit or the end stops it, and the result is
// first + second * 1566083941 wrapped to 32 bits.
std::int32_t MatchIdHash(std::u16string_view id);
// The same over the UTF-16 form of a UTF-8 id (ill-formed bytes read as U+FFFD).
std::int32_t MatchIdHash(std::string_view utf8Id);

// UTF-8 to UTF-16 code units; an ill-formed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
