/*
 * Checks the audio channels, the sound synthesiser and the sound bank mostly through a recording
 * backend, so playback can be tested without a device. Time moves by the seconds passed to
 * Advance, which lets the tests state exactly when a clip ends. Audio and SoundBank are singletons
 * shared by the tests: those that play sounds call Reset first, and those that load definitions
 * use names of their own. The bank tests follow a definition from its JSON text to a clip, whose
 * samples are compared with a direct synthesis or with a formula.
 */
#include "engine/gfx/Audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

using namespace engine;

namespace {
// The samples are a constant level, since these tests look only at length and name: 0.5 s gives
// 22050 samples, and the name is what the recorder reports as the alias.
ClipPtr Beep(const char* name, float seconds) {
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
    fx.PlayOneShot(click, 0.5f);
    EXPECT_TRUE(fx.isPlaying());
    a.Advance(0.25);
    // A channel's time counts from its own start: the click began at 0.25 s on the audio clock,
    // which now reads 0.5 s.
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
    // Two plays and the explicit stop of the music. The click running out by itself adds no entry.
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].kind, RecordingAudioBackend::Entry::Play);
    EXPECT_EQ(e[0].alias, "MusicMenu");
    EXPECT_EQ(e[0].channel, 0);
    EXPECT_TRUE(e[0].loop);
    EXPECT_FLOAT_EQ(e[0].volume, 0.4f);
    EXPECT_EQ(e[1].alias, "Click");
    EXPECT_EQ(e[1].channel, 1);
    // The channel's volume times the one-shot's scale, 0.8 * 0.5.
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
    a.Advance(0.4);
    EXPECT_TRUE(ch.isPlaying());
    // time() is a position in the clip, not elapsed time: 0.4 s at pitch 2 reaches 0.8 s. The 1 s
    // clip therefore ends after 0.5 s, before the 0.51 s reached below.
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
        // The peak must be loud enough to hear yet stay within full scale.
        EXPECT_GT(peak, 0.05f) << n;
        EXPECT_LE(peak, 1.0f) << n;
    }
    EXPECT_EQ(bank.Clip("NoSuchSound"), nullptr);
    // Valid JSON, but a list where an object of named sounds is needed.
    EXPECT_THROW(bank.LoadDefinitions("[1,2]"), std::exception);
}

TEST(SoundBank, RendersNotesAtTheirFrequency) {
    auto s = SynthesizeSound(R"({"notes":[{"freq":441,"dur":0.5,"attack":0.001,"decay":0.001,
        "sustain":1,"release":0,"gain":0.5}]})");
    ASSERT_GE(s.size(), static_cast<std::size_t>(0.5 * AudioClip::kSampleRate));
    int crossings = 0;
    for (std::size_t i = 1; i < s.size(); ++i) crossings += (s[i - 1] < 0) != (s[i] < 0);
    EXPECT_NEAR(crossings, 441, 6);  // two crossings per cycle over half a second
}

TEST(MixerAudio, PlaysASynthesisedSoundThroughSdlMixer) {
    // Must be set before the backend is constructed, so that a machine without a sound device can
    // run the test. A driver already chosen in the environment is kept.
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    Audio& a = Audio::Get();
    a.Reset();
    auto backend = std::make_unique<MixerAudioBackend>();
    ASSERT_TRUE(backend->ok()) << backend->error();
    // Ownership moves into Audio below, so this raw pointer is taken first; it is not used after
    // the final Reset.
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

namespace {
// One held note of a wave at 441 Hz (a period of exactly 100 samples), its envelope flat
// after the first 2 ms.
std::string HeldNote(const std::string& wave) {
    return R"({"volume":1,"notes":[{"freq":441,"dur":0.1,"attack":0.001,"decay":0.001,"sustain":1,)"
           R"("release":0,"gain":0.5,"wave":")" +
           wave + R"("}]})";
}
}  // namespace

TEST(SoundBank, EachWaveHasItsShape) {
    struct Case {
        const char* wave;
        float (*shape)(double p);  // at phase p in [0, 1), gain 1
    };
    const Case cases[] = {
        {"sine", [](double p) { return static_cast<float>(std::sin(2 * 3.14159265358979 * p)); }},
        {"square", [](double p) { return p < 0.5 ? 0.6f : -0.6f; }},
        {"triangle", [](double p) { return static_cast<float>(p < 0.5 ? 4 * p - 1 : 3 - 4 * p); }},
        {"saw", [](double p) { return static_cast<float>(2 * p - 1) * 0.6f; }},
        {"organ", [](double p) { return static_cast<float>(std::sin(2 * 3.14159265358979 * p)); }},  // unknown: sine
    };
    for (const Case& c : cases) {
        const auto s = SynthesizeSound(HeldNote(c.wave));
        ASSERT_EQ(s.size(), static_cast<std::size_t>(0.1 * AudioClip::kSampleRate)) << c.wave;
        double phase = 0;
        for (std::size_t i = 0; i < s.size(); ++i) {
            // The step comes before the comparison, so sample i lies at phase (i + 1) / 100:
            // sample 224 is at 2.25, a quarter period, where the sine gives 0.5 * 1. Square and
            // saw jump at 0.5 or at the wrap, where the rounding of this running sum decides the
            // side; computing the phase as a product could move a sample across the jump.
            phase += 441.0 / AudioClip::kSampleRate;
            // The envelope settles within about 88 samples; 200 leaves a margin.
            if (i < 200) continue;  // attack and decay
            ASSERT_NEAR(s[i], 0.5f * c.shape(phase - std::floor(phase)), 1e-4) << c.wave << " sample " << i;
        }
    }
    // Noise: not periodic, spread over the whole range.
    const auto noise = SynthesizeSound(HeldNote("noise"));
    int repeats = 0;
    float low = 1, high = -1;
    // Compares each sample with the one a period later. Of 4110 pairs, a periodic wave would match
    // nearly all, noise only by chance.
    for (std::size_t i = 200; i + 100 < noise.size(); ++i) {
        repeats += std::abs(noise[i] - noise[i + 100]) < 1e-6f;
        low = std::min(low, noise[i]);
        high = std::max(high, noise[i]);
    }
    EXPECT_LT(repeats, 20);
    // With gain 0.5 the range is -0.5 to 0.5, so noise must reach 80 % of it on both sides.
    EXPECT_LT(low, -0.4f);
    EXPECT_GT(high, 0.4f);
}

TEST(SoundBank, AClipRendersOnItsFirstUseWithTheSamplesOfItsDefinition) {
    SoundBank& bank = SoundBank::Get();
    const std::string def = HeldNote("triangle");
    bank.LoadDefinitions(R"({"firstUseTone":)" + def + "}");
    // Other tests may have rendered clips already, so only the growth from here is checked.
    const std::size_t before = bank.ClipBytes();
    ClipPtr clip = bank.Clip("firstUseTone");
    ASSERT_TRUE(clip);
    EXPECT_FALSE(clip->Rendered());
    EXPECT_EQ(bank.ClipBytes(), before);
    EXPECT_EQ(bank.Clip("firstUseTone"), clip);  // one clip per name

    // Its length is known before it is rendered: a play that needs no samples (the recorder)
    // lasts its whole length without rendering it.
    EXPECT_FLOAT_EQ(clip->length(), 0.1f);
    Audio& a = Audio::Get();
    a.Reset();
    AudioChannel& ch = a.Channel(4);
    ch.PlayOneShot(clip);
    EXPECT_TRUE(ch.isPlaying());
    a.Advance(0.09);
    EXPECT_TRUE(ch.isPlaying());
    a.Advance(0.02);
    EXPECT_FALSE(ch.isPlaying());
    a.Reset();

    // The first call of samples() renders the clip, so the checks of Rendered and ClipBytes must
    // follow it. The bank then grows by 4410 floats.
    EXPECT_EQ(clip->samples(), SynthesizeSound(def));
    EXPECT_TRUE(clip->Rendered());
    EXPECT_EQ(bank.ClipBytes(), before + clip->samples().size() * sizeof(float));
}

TEST(SoundBank, EveryGameSoundIsAsLongAsItsRenderedSamples) {
    SoundBank& bank = SoundBank::Get();
    for (const auto& n : bank.Names()) {
        ClipPtr c = bank.Clip(n);
        ASSERT_TRUE(c) << n;
        // Read before samples() so that it is the predicted length, which rendering must not
        // change.
        const float told = c->length();
        // Rounded, not truncated: a float length times the rate can land just under the whole
        // number.
        EXPECT_EQ(static_cast<std::size_t>(std::lround(told * AudioClip::kSampleRate)), c->samples().size()) << n;
        EXPECT_FLOAT_EQ(c->length(), told) << n;
    }
    // Notes past a loop's trimmed length, and tracks longer than their notes.
    for (const char* def : {R"({"length":0.05,"notes":[{"freq":300,"dur":0.2}]})",
                            R"({"bpm":240,"repeat":2,"tracks":[{"seq":"C4 - - -","step":0.5,"hold":0.2}]})",
                            R"({"notes":[{"freq":300,"start":0.3,"dur":0.01,"release":0},{"freq":200,"dur":0.1}]})"})
        EXPECT_EQ(SynthesizedLength(def), SynthesizeSound(def).size()) << def;
}

TEST(SoundBank, ThreadsAskingForANewClipAtOnceGetTheSameSamples) {
    SoundBank& bank = SoundBank::Get();
    bank.LoadDefinitions(R"({"sharedTone":)" + HeldNote("saw") + "}");
    ClipPtr clip = bank.Clip("sharedTone");
    const std::vector<float>* seen[4] = {};
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, and the slots are read after the joins, so they need
    // no lock.
    for (auto& s : seen) threads.emplace_back([&clip, &s] { s = &clip->samples(); });
    for (auto& t : threads) t.join();
    for (auto* s : seen) {
        // Compares addresses: the threads must share one buffer, not hold equal copies.
        EXPECT_EQ(s, &clip->samples());
        EXPECT_EQ(s->size(), static_cast<std::size_t>(0.1 * AudioClip::kSampleRate));
    }
}

TEST(SoundBank, ADefinitionThatCannotRenderGivesASilentClipNotACrash) {
    SoundBank& bank = SoundBank::Get();
    // The JSON is well formed and loads; the text in place of a frequency matters only on
    // rendering. The clip therefore exists, unlike that of an unknown name, which is null.
    bank.LoadDefinitions(R"({"brokenTone":{"notes":[{"freq":"high","dur":0.1}]}})");
    ClipPtr clip = bank.Clip("brokenTone");
    ASSERT_TRUE(clip);
    EXPECT_NO_THROW(EXPECT_TRUE(clip->samples().empty()));
    EXPECT_FLOAT_EQ(clip->length(), 0.0f);
}
