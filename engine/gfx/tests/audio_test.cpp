/*
 * Drives the shared Audio object along a scripted timeline and compares what its recording backend
 * stored with what the channels report. Time in those tests moves through Advance, so nothing
 * waits for real playback. The sound bank's clips are checked as raw samples, and one test swaps
 * in a backend that plays through SDL_mixer. Audio is a singleton, so the tests that use it start
 * with Reset to shed what an earlier one left.
 */
#include "engine/gfx/Audio.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace engine;

namespace {
ClipPtr Beep(const char* name, float seconds) {
    // The sample count alone sets the length: 0.5 s is half of kSampleRate samples, all at 0.1.
    return std::make_shared<const AudioClip>(
        name, std::vector<float>(static_cast<std::size_t>(seconds * AudioClip::kSampleRate), 0.1f));
}
}  // namespace

TEST(Audio, RecorderKeepsEveryPlayAndStopOfAScriptedSequence) {
    Audio& a = Audio::Get();
    a.Reset();
    auto click = Beep("Click", 0.5f);
    auto music = Beep("MusicMenu", 2.0f);
    AudioChannel& fx = a.Channel(1);
    AudioChannel& bgm = a.Channel(0);
    bgm.clip = music;
    bgm.loop = true;
    bgm.volume = 0.4f;
    bgm.Play();
    a.Advance(0.25);
    fx.volume = 0.8f;
    // The one-shot's volume multiplies the channel's: 0.8 * 0.5 = 0.4, the figure recorded below.
    fx.PlayOneShot(click, 0.5f);
    EXPECT_TRUE(fx.isPlaying());
    a.Advance(0.25);
    EXPECT_NEAR(fx.time(), 0.25f, 1e-4);
    a.Advance(0.3);
    EXPECT_FALSE(fx.isPlaying());  // 0.5 s clip, 0.55 s later
    EXPECT_TRUE(bgm.isPlaying());  // looping
    EXPECT_NEAR(bgm.time(), 0.8f, 1e-4);
    bgm.Stop();
    EXPECT_FALSE(bgm.isPlaying());

    auto* rec = a.recorder();
    ASSERT_NE(rec, nullptr);
    const auto& e = rec->entries();
    // Two plays and one stop. The click ran out by itself, and that adds no entry.
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].kind, RecordingAudioBackend::Entry::Play);
    EXPECT_EQ(e[0].alias, "MusicMenu");
    EXPECT_EQ(e[0].channel, 0);
    EXPECT_TRUE(e[0].loop);
    EXPECT_FLOAT_EQ(e[0].volume, 0.4f);
    EXPECT_EQ(e[1].alias, "Click");
    EXPECT_EQ(e[1].channel, 1);
    EXPECT_FLOAT_EQ(e[1].volume, 0.4f);
    EXPECT_DOUBLE_EQ(e[1].time, 0.25);
    EXPECT_EQ(e[2].kind, RecordingAudioBackend::Entry::Stop);
    EXPECT_EQ(e[2].alias, "MusicMenu");
    EXPECT_NEAR(e[2].time, 0.8, 1e-9);
}

TEST(Audio, PitchShortensPlayback) {
    Audio& a = Audio::Get();
    a.Reset();
    AudioChannel& ch = a.Channel(3);
    ch.pitch = 2.0f;
    ch.PlayOneShot(Beep("Swap", 1.0f));
    // time() counts seconds of the clip, so 0.4 s at pitch 2 reads 0.8. Another 0.11 s makes 1.02,
    // past the end of the 1 s clip.
    a.Advance(0.4);
    EXPECT_TRUE(ch.isPlaying());
    EXPECT_NEAR(ch.time(), 0.8f, 1e-4);
    a.Advance(0.11);
    EXPECT_FALSE(ch.isPlaying());
    EXPECT_FLOAT_EQ(a.recorder()->entries().at(0).pitch, 2.0f);
}

TEST(SoundBank, SynthesisesTheGameSounds) {
    SoundBank& bank = SoundBank::Get();
    auto names = bank.Names();
    ASSERT_GE(names.size(), 8u);
    for (const auto& n : names) {
        ClipPtr c = bank.Clip(n);
        ASSERT_TRUE(c) << n;
        EXPECT_GT(c->length(), 0.02f) << n;
        float peak = 0;
        for (float s : c->samples()) peak = std::max(peak, std::abs(s));
        EXPECT_GT(peak, 0.05f) << n;
        EXPECT_LE(peak, 1.0f) << n;
    }
    EXPECT_EQ(bank.Clip("NoSuchSound"), nullptr);
    EXPECT_THROW(bank.LoadDefinitions("[1,2]"), std::exception);
}

TEST(SoundBank, RendersNotesAtTheirFrequency) {
    auto s = SynthesizeSound(R"({"notes":[{"freq":441,"dur":0.5,"attack":0.001,"decay":0.001,
        "sustain":1,"release":0,"gain":0.5}]})");
    ASSERT_GE(s.size(), static_cast<std::size_t>(0.5 * AudioClip::kSampleRate));
    int crossings = 0;
    // A crossing is a sign change between neighbouring samples, with zero counted as positive. 441
    // Hz for 0.5 s is 220.5 cycles, hence about 441 crossings.
    for (std::size_t i = 1; i < s.size(); ++i) crossings += (s[i - 1] < 0) != (s[i] < 0);
    EXPECT_NEAR(crossings, 441, 6);  // two crossings per cycle over half a second
}

TEST(MixerAudio, PlaysASynthesisedSoundThroughSdlMixer) {
    // Must come before the backend is built, which is when the driver matters. SDL's dummy driver
    // needs no sound device; a driver already named in the environment is kept.
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    Audio& a = Audio::Get();
    a.Reset();
    auto backend = std::make_unique<MixerAudioBackend>();
    ASSERT_TRUE(backend->ok()) << backend->error();
    // Taken before the move, which leaves backend null. The pointer is used only until the Reset
    // at the end.
    MixerAudioBackend* mixer = backend.get();
    a.UseBackend(std::move(backend));
    AudioChannel& ch = a.Channel(2);
    ch.pitch = 1.5f;
    ch.PlayOneShot(SoundBank::Get().Clip("coin"));
    EXPECT_TRUE(mixer->MixerPlaying(2));
    EXPECT_TRUE(mixer->error().empty()) << mixer->error();
    ch.Stop();
    EXPECT_FALSE(mixer->MixerPlaying(2));
    a.Reset();
}
