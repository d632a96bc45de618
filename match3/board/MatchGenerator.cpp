/*
 * Expands a seed into the generator's table and resets both read positions, so equal seeds give
 * equal draws.
 */
#include "match3/board/MatchGenerator.h"

namespace {

int32_t Wrap(uint32_t v) {
    return static_cast<int32_t>(v);
}
int32_t Sub(int32_t a, int32_t b) {
    return Wrap(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t Add(int32_t a, int32_t b) {
    return Wrap(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

MatchGenerator::MatchGenerator(int32_t seed) {
    Reseed(seed);
}

void MatchGenerator::Reseed(int32_t seed) {
    seedArray_.fill(0);
    // INT32_MIN has no positive int32_t counterpart, so negating it would overflow. Seeds 5 and -5
    // build the same table.
    const int32_t subtraction = seed == INT32_MIN ? MBIG : (seed < 0 ? -seed : seed);
    int32_t mj = Sub(MSEED, subtraction);
    seedArray_[55] = mj;
    int32_t mk = 1;
    for (int i = 1; i < 55; ++i) {
        // 21 and 55 share no factor, so i = 1 to 54 reaches each slot 1 to 54 once: 21, 42, 8 and
        // so on.
        const int ii = (21 * i) % 55;
        seedArray_[ii] = mk;
        mk = Sub(mj, mk);
        if (mk < 0) mk = Add(mk, MBIG);
        mj = seedArray_[ii];
    }
    for (int k = 1; k < 5; ++k) {
        for (int i = 1; i < 56; ++i) {
            seedArray_[i] = Sub(seedArray_[i], seedArray_[1 + (i + 30) % 55]);
            if (seedArray_[i] < 0) seedArray_[i] = Add(seedArray_[i], MBIG);
        }
    }
    inext_ = 0;
    inextp_ = 21;
}
