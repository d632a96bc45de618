#include "ui/widgets/UiSound.h"

#include "engine/gfx/Audio.h"

namespace UiSound {

bool Running() {
    return true;
}

void Play(const std::string& alias) {
    // Interface sounds take the top channels, clear of the music and game sounds.
    static int next = 0;
    if (engine::ClipPtr clip = engine::SoundBank::Get().Clip(alias)) {
        engine::Audio::Get().Channel(56 + next).PlayOneShot(clip);
        next = (next + 1) % 8;
    }
}

}  // namespace UiSound
