#pragma once

#include <string>

// Plays a coin sound by alias through the sound system (default values off, no fades).
void PlayCoinSound(const std::string& alias);
