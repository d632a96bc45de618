/*
 * Converts between UTF-8 bytes and 32-bit code points, and maps lower-case letters to upper case.
 * Upper-casing a UTF-8 string decodes it, maps each code point on its own and encodes the result
 * through the append routine. No state is kept between calls.
 */
#include "engine/gfx/Utf8.h"

namespace engine {

std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    // Each output code point uses up at least one byte, so this is enough for the whole loop.
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // A stray continuation byte, a lead byte from 0xF8 up, or a sequence cut short by the end
        // of the input lands here.
        if (len == 0 || i + len > s.size()) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        // Keep the lead byte's payload bits; the loop adds six per continuation byte. E2 82 AC
        // gives 2, then 0x82, then 0x20AC.
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Smallest value allowed for each length, indexed by len, so overlong forms fail: C0 80
        // decodes to 0, below 0x80.
        static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(U'\uFFFD');
            // Step over the lead byte only, so a good character after a broken sequence survives:
            // E2 82 41 gives U+FFFD twice, then 'A'.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(len);
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string EncodeUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) AppendUtf8(out, c);
    return out;
}

char32_t ToUpper(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 32;
    if (c < 0xB5) return c;
    if (c == 0xB5) return 0x39C;                               // micro sign
    // 0xF7 is the division sign; subtracting 32 would make it the multiplication sign.
    if ((c >= 0xE0 && c <= 0xFE) && c != 0xF7) return c - 32;  // Latin-1
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x137) return c & ~char32_t{1};  // even upper, odd lower
    // Parity is swapped here, odd being upper: 0x13A becomes 0x139.
    if (c >= 0x139 && c <= 0x148) return (c % 2 == 0) ? c - 1 : c;
    if (c >= 0x14A && c <= 0x177) return c & ~char32_t{1};
    if (c >= 0x179 && c <= 0x17E) return (c % 2 == 0) ? c - 1 : c;
    if (c == 0x17F) return U'S';
    if (c >= 0x1CD && c <= 0x1DC) return (c % 2 == 0) ? c - 1 : c;
    if (c >= 0x1DE && c <= 0x1EF) return c & ~char32_t{1};
    if (c >= 0x200 && c <= 0x233) return c & ~char32_t{1};
    // Greek
    if (c == 0x3AC) return 0x386;
    if (c >= 0x3AD && c <= 0x3AF) return c - 37;
    // Final sigma must come before the range below, which would give the unassigned 0x3A2.
    if (c == 0x3C2) return 0x3A3;
    if (c >= 0x3B1 && c <= 0x3CB) return c - 32;
    if (c == 0x3CC) return 0x38C;
    if (c == 0x3CD || c == 0x3CE) return c - 63;
    // Cyrillic
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    if (c >= 0x460 && c <= 0x481) return c & ~char32_t{1};
    if (c >= 0x48A && c <= 0x4BF) return c & ~char32_t{1};
    if (c >= 0x4C1 && c <= 0x4CE) return (c % 2 == 0) ? c - 1 : c;
    if (c == 0x4CF) return 0x4C0;
    if (c >= 0x4D0 && c <= 0x52F) return c & ~char32_t{1};
    // Armenian
    if (c >= 0x561 && c <= 0x586) return c - 48;
    // Latin Extended Additional (Vietnamese and others)
    if (c >= 0x1E00 && c <= 0x1E95) return c & ~char32_t{1};
    if (c >= 0x1EA0 && c <= 0x1EFF) return c & ~char32_t{1};
    // Full-width Latin
    if (c >= 0xFF41 && c <= 0xFF5A) return c - 32;
    return c;
}

// The byte length can change: U+017F takes two bytes but becomes the one-byte 'S'.
std::string ToUpperUtf8(std::string_view text) {
    std::u32string cps = DecodeUtf8(text);
    for (auto& c : cps) c = ToUpper(c);
    return EncodeUtf8(cps);
}

}  // namespace engine
