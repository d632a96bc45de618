#include "player/profile/ProfileServices.h"

#include "framework/FrameworkRandom.h"

ProfileServices& ProfileServices::Get() {
    static ProfileServices services;
    return services;
}

void ProfileServices::Reset() {
    Get() = ProfileServices{};
}

int ProfileServices::Random(int count) {
    return count <= 0 ? 0 : FrameworkRandom::Range(0, count);
}
