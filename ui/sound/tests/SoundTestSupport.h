#pragma once

// A headless engine with the presentation layer (it runs the audio clock), the recording
// audio backend, and a sound system over clips of known lengths.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/gfx/Audio.h"
#include "engine/gfx/UISystem.h"
#include "ui/sound/SoundSystem.h"

namespace sound_test {

inline engine::ClipPtr Clip(const std::string& name, float seconds) {
    return std::make_shared<const engine::AudioClip>(
        name, std::vector<float>(static_cast<std::size_t>(seconds * engine::AudioClip::kSampleRate),
                                 0.1f));
}

inline SoundParity Entry(const std::string& alias, engine::ClipPtr clip) {
    SoundParity p(std::move(clip));
    p.Alias = alias;
    return p;
}

inline MusicParity MusicEntry(const std::string& alias, engine::ClipPtr clip) {
    MusicParity p(std::move(clip));
    p.Alias = alias;
    return p;
}

class Env : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Audio::Get().Reset();
        SoundSystem::ResetStaticState();
        engine::UISystem::Get().Install(eng);
    }
    void TearDown() override {
        engine::UISystem::Get().Uninstall();
        SoundSystem::ResetStaticState();
        engine::Audio::Get().Reset();
    }
    // A manager with five sound channels and the music channel over this store.
    SoundSystem* MakeSystem(SoundStoreSettings store) {
        engine::GameObject* go = engine::GameObject::Create("_SoundSystem");
        SoundStore* s = go->AddComponent<SoundStore>();
        s->Initialize(std::move(store));
        SoundSystem* system = go->AddComponent<SoundSystem>();
        system->Initialize(nullptr, s);
        return system;
    }
    void Frames(int n) {
        for (int k = 0; k < n; ++k) eng.RunFrame();
    }
    std::vector<engine::RecordingAudioBackend::Entry> Plays() const {
        std::vector<engine::RecordingAudioBackend::Entry> out;
        for (const auto& e : engine::Audio::Get().recorder()->entries())
            if (e.kind == engine::RecordingAudioBackend::Entry::Play) out.push_back(e);
        return out;
    }
    engine::Engine eng;
};

}  // namespace sound_test
