#pragma once
// Small image files that declare large sizes, for tests of the decoders' bounds.
//
//   std::string png = imagebombs::Png(12000, 12000, true);   // ~115 KB, decodes to 12000x12000
//   std::string cut = imagebombs::Png(60000, 60000, false);  // the header and a few rows only
//   std::string svg = imagebombs::Svg(12000, 12000);         // about a hundred bytes

#include <algorithm>
#include <cstdint>
#include <string>

namespace imagebombs {

inline std::uint32_t Crc32(const std::string& bytes) {
    std::uint32_t table[256];
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

inline void Be32(std::string& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xFF);
}

inline void Chunk(std::string& out, const char* type, const std::string& data) {
    Be32(out, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    Be32(out, Crc32(body));
}

// A zlib stream of `count` zero bytes in one fixed-code deflate block: a literal, then
// matches of 258 bytes at distance 1, then literals.
inline std::string ZeroStream(std::uint64_t count) {
    std::string out = "\x78\x01";
    std::uint32_t acc = 0;
    int bits = 0;
    const auto put = [&](std::uint32_t v, int n) {  // LSB first
        acc |= v << bits;
        bits += n;
        while (bits >= 8) {
            out += static_cast<char>(acc & 0xFF);
            acc >>= 8;
            bits -= 8;
        }
    };
    const auto code = [&](std::uint32_t c, int n) {  // Huffman codes go MSB first
        for (int i = n - 1; i >= 0; --i) put((c >> i) & 1, 1);
    };
    put(1, 1);  // the last block
    put(1, 2);  // fixed codes
    std::uint64_t left = count;
    if (left > 0) {
        code(0x30, 8);  // literal 0
        --left;
    }
    for (; left >= 258; left -= 258) {
        code(0xC5, 8);  // length 258
        code(0, 5);     // distance 1
    }
    for (; left > 0; --left) code(0x30, 8);
    code(0, 7);  // end of block
    if (bits > 0) put(0, 8 - bits);
    const std::uint32_t adler = static_cast<std::uint32_t>((count % 65521) << 16) | 1u;
    Be32(out, adler);
    return out;
}

// A black 1-bit grey PNG; `whole`: every row, else at most 4 KB of them (a decoder that trusts
// the header has already made the whole surface when it finds the data short).
inline std::string Png(std::uint32_t width, std::uint32_t height, bool whole) {
    std::string out = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    Be32(ihdr, width);
    Be32(ihdr, height);
    ihdr += std::string("\x01\x00\x00\x00\x00", 5);  // depth 1, grey, deflate, no filter, no interlace
    Chunk(out, "IHDR", ihdr);
    const std::uint64_t row = 1 + (std::uint64_t{width} + 7) / 8;
    Chunk(out, "IDAT", ZeroStream(whole ? row * height : std::min<std::uint64_t>(row * std::min<std::uint32_t>(height, 4), 4096)));
    Chunk(out, "IEND", "");
    return out;
}

inline std::string Svg(int width, int height) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
           "\" height=\"" + std::to_string(height) + "\"><rect width=\"9\" height=\"9\"/></svg>";
}

}  // namespace imagebombs
