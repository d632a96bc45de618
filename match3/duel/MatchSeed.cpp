/*
 * Reduces a match id to a 32-bit number that depends only on its UTF-16 code units. A UTF-8 id is
 * first converted and then hashed by the same walk, so both overloads agree for the same text. The
 * functions share no state.
 */
#include "match3/duel/MatchSeed.h"

std::int32_t MatchIdHash(std::u16string_view id) {
    std::uint32_t first = 5381;
    std::uint32_t second = 5381;
    for (std::size_t i = 0; i < id.size(); i += 2) {
        if (id[i] == 0) break;
        first = (first * 33u) ^ static_cast<std::uint32_t>(id[i]);
        if (i + 1 >= id.size() || id[i + 1] == 0) break;
        second = (second * 33u) ^ static_cast<std::uint32_t>(id[i + 1]);
    }
    // The sums are unsigned so that overflow wraps in a defined way. An empty id leaves both
    // accumulators at 5381 and yields 371857150.
    return static_cast<std::int32_t>(first + second * 1566083941u);
}

std::int32_t MatchIdHash(std::string_view utf8Id) {
    return MatchIdHash(Utf8ToUtf16(utf8Id));
}

std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    while (i < s.size()) {
        const unsigned char b = byte(i);
        std::uint32_t cp = 0xFFFD;
        std::size_t len = 1;
        std::uint32_t min = 0;
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2, cp = b & 0x1F, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3, cp = b & 0x0F, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4, cp = b & 0x07, min = 0x10000;
        } else {
            len = 0;
        }
        if (len == 0) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The length is checked first, so a sequence cut off by the end of the text is never read
        // past it.
        bool ok = i + len <= s.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (byte(i + k) & 0x3F);
        }
        // The minimum rejects overlong forms: C0 80 decodes to 0, which is below 0x80. Only one
        // byte is skipped on failure, so the leftover 80 then gives a second U+FFFD.
        if (!ok || (len > 1 && cp < min) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // Values beyond 16 bits become a surrogate pair: U+1F600 leaves 0xF600, which gives D83D
        // and DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}
