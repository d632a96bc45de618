#pragma once
// The one place the widgets play sounds by alias.

#include <string>

namespace UiSound {
// Whether a sound service is there to play through.
bool Running();
// Plays the alias once with its stored values.
void Play(const std::string& alias);
}  // namespace UiSound
