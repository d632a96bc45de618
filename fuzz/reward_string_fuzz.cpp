// Reward strings from remote settings and store data ("100c200", "1;0;2;;5", a
// plain amount), with and without a store id.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "player/profile/RewardData.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietEnvironment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const char* store : {"", "booster_black_hole", "roulette"}) {
        for (const RewardData& r : RewardData::Deserialize_Rewards(text, store)) {
            nlohmann::ordered_json j = r;
            if (!j.get<RewardData>().SameFields(r)) __builtin_trap();
        }
    }
    return 0;
}
