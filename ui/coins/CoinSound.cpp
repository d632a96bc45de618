/*
 * Passes coin sounds to the sound system, or drops them when none exists.
 */
#include "ui/coins/CoinSound.h"

#include "ui/sound/SoundSystem.h"

void PlayCoinSound(const std::string& alias) {
    if (SoundSystem* s = SoundSystem::i()) s->PlayClipAlias(alias, false, 0, 0, nullptr);
}
