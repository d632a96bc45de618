#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Bit tricks on boards of at most 64 cells, one bit a cell.
namespace cellbits {

// Bit k of the result is byte k (0 or 1) of the 64 flags.
inline uint64_t PackFlags(const uint8_t (&flags)[64]) {
    uint64_t bits = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (int k = 0; k < 8; ++k) {
            uint64_t chunk;
            std::memcpy(&chunk, flags + 8 * k, sizeof chunk);
            bits |= ((chunk * 0x0102040810204080ull) >> 56) << (8 * k);
        }
    } else {
        for (int k = 0; k < 64; ++k) bits |= static_cast<uint64_t>(flags[k]) << k;
    }
    return bits;
}

// A board of width w and height h (both 1 .. 8) as bits x + y * w (row by
// row) turned into bits x * h + y (column by column).
inline uint64_t RowsToColumns(uint64_t rows, int w, int h) {
    const uint64_t rowMask = (uint64_t{1} << w) - 1;
    // Rows spread to a stride of 8: bit 8 * y + x.
    uint64_t m = 0;
    for (int y = 0; y < h; ++y) m |= (rows >> (y * w) & rowMask) << (8 * y);
    // Transpose of the 8 x 8 bit matrix: bit 8 * y + x moves to bit 8 * x + y.
    uint64_t t = (m ^ (m >> 7)) & 0x00AA00AA00AA00AAull;
    m ^= t ^ (t << 7);
    t = (m ^ (m >> 14)) & 0x0000CCCC0000CCCCull;
    m ^= t ^ (t << 14);
    t = (m ^ (m >> 28)) & 0x00000000F0F0F0F0ull;
    m ^= t ^ (t << 28);
    // Columns packed back to a stride of h.
    const uint64_t columnMask = (uint64_t{1} << h) - 1;
    uint64_t out = 0;
    for (int x = 0; x < w; ++x) out |= (m >> (8 * x) & columnMask) << (x * h);
    return out;
}

}  // namespace cellbits
