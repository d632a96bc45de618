/*
 * Holds the single shared hook table and supplies zero models when a settings hook is unset or
 * returns nullptr.
 */
#include "player/profile/ProfileServices.h"

#include "framework/FrameworkRandom.h"

ProfileServices& ProfileServices::Get() {
    static ProfileServices services;
    return services;
}

void ProfileServices::Reset() {
    // Assigns into the same instance, so references from earlier Get() calls remain valid.
    Get() = ProfileServices{};
}

const Experience_RCSettings& ProfileServices::ExperienceModel() const {
    static const Experience_RCSettings zero{};
    const Experience_RCSettings* s = Experience ? Experience() : nullptr;
    return s ? *s : zero;
}

const GamePlay_RCSettings& ProfileServices::GamePlayModel() const {
    static const GamePlay_RCSettings zero{};
    const GamePlay_RCSettings* s = GamePlay ? GamePlay() : nullptr;
    return s ? *s : zero;
}

int ProfileServices::Random(int count) {
    // A count of 0 also yields 0, so check for an empty list before indexing.
    return count <= 0 ? 0 : FrameworkRandom::Range(0, count);
}
