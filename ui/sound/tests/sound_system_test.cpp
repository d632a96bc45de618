/*
 * Exercises SoundSystem through its calls: which channel a sound gets, lookup by alias, master
 * volumes, stopping, music replacement, debug logging and the shipped settings. Most tests hand
 * MakeSystem a SoundStoreSettings filled in memory, start clips and step time with Frames where
 * playback has to advance. Expected channels are given by their index in sources, so they depend
 * on the creation order and on which channels are already busy. The last test needs no SoundSystem
 * and reads the shipped settings asset instead.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <algorithm>

#include "engine/Log.h"
#include "engine/Resources.h"
#include "framework/Trace.h"
#include "ui/sound/tests/SoundTestSupport.h"

namespace {

using sound_test::Clip;
using sound_test::Entry;
using sound_test::MusicEntry;

class SoundSystemTest : public sound_test::Env {};

TEST_F(SoundSystemTest, BuildsFiveChannelsAndTheMusicChannel) {
    SoundSystem* s = MakeSystem({});
    std::vector<std::string> names;
    for (auto* child : s->gameObject()->Children()) names.push_back(child->Name());
    // The vectors are compared in order, so the five sound channels must be created first and the
    // music channel after them.
    EXPECT_EQ(names, (std::vector<std::string>{"SoundChannel-1", "SoundChannel-2", "SoundChannel-3",
                                               "SoundChannel-4", "SoundChannel-5", "MusicChannel"}));
    EXPECT_EQ(s->sources.size(), 5u);
    ASSERT_NE(s->musicSource, nullptr);
    EXPECT_EQ(SoundSystem::i(), s);
}

TEST_F(SoundSystemTest, SixSoundsAtOnce) {
    SoundStoreSettings store;
    store.Sounds = {Entry("a", Clip("a", 1.0f)), Entry("short", Clip("short", 0.5f))};
    SoundSystem* s = MakeSystem(store);
    // No frame passes between these plays, so the five channels fill in index order and all have
    // the same time left.
    for (int k = 0; k < 5; ++k) EXPECT_EQ(s->PlayClipAlias("a"), s->sources[static_cast<std::size_t>(k)]);
    // Equal time left everywhere: the sixth takes channel 1.
    EXPECT_EQ(s->PlayClipAlias("short"), s->sources[0]);
    EXPECT_EQ(s->sources[0]->LastClipPlayed->Alias, "short");
    Frames(6);
    // Channel 1 now has the least time left.
    s->sources[3]->PlayClip(std::make_shared<SoundConfig>(Clip("b", 0.2f)));
    // The 0.2 s clip was started directly on the fourth channel, past the channel choice. It now
    // has less left than the 0.5 s clip on the first, so it is the one to be taken over.
    EXPECT_EQ(s->GetFreeAudioSource(), s->sources[3]);
    // An unknown alias gives null and takes over no channel.
    EXPECT_EQ(s->PlayClipAlias("none-such"), nullptr);
}

TEST_F(SoundSystemTest, EqualAliasesAreDrawnAtRandom) {
    SoundStoreSettings store;
    store.Sounds = {Entry("click", Clip("c1", 0.1f)), Entry("click", Clip("c2", 0.1f))};
    SoundSystem* s = MakeSystem(store);
    std::map<std::string, int> seen;
    // An even draw gives each clip about 100 of 200 plays with a standard deviation near 7, so a
    // limit of 60 lies more than five deviations away and a chance failure is very unlikely.
    for (int k = 0; k < 200; ++k) {
        SoundSource* src = s->PlayClipAlias("click");
        ASSERT_NE(src, nullptr);
        ++seen[src->LastClipPlayed->Clip->name()];
        // Stopped at once so that the plays do not pile up on the five channels.
        src->StopPlaying();
    }
    EXPECT_GT(seen["c1"], 60);
    EXPECT_GT(seen["c2"], 60);
}

TEST_F(SoundSystemTest, MasterVolumesAreClampedAndReachEveryChannel) {
    SoundSystem* s = MakeSystem({});
    std::vector<float> heard;
    // Collects each value sent, so the comparison below checks both the clamped value and that a
    // single change is reported once.
    s->OnMusicMasterVolumeChanged().Add([&](float v) { heard.push_back(v); });
    s->MasterMusicVolume(1.5f);
    EXPECT_FLOAT_EQ(s->MasterMusicVolume(), 1.0f);
    EXPECT_EQ(heard, std::vector<float>{1.0f});
    EXPECT_FLOAT_EQ(s->musicSource->myMasterVolume, 1.0f);
    // The first value goes to the sound channels, the second to the music channel; -2 is raised to
    // 0, the lower end of the range.
    s->InitializeVolumes(0.25f, -2.0f);
    for (auto* src : s->sources) EXPECT_FLOAT_EQ(src->myMasterVolume, 0.25f);
    EXPECT_FLOAT_EQ(s->musicSource->myMasterVolume, 0.0f);
}

TEST_F(SoundSystemTest, StopClipAndStopClipAlias) {
    auto one = Clip("one", 2.0f), two = Clip("two", 2.0f);
    SoundStoreSettings store;
    store.Sounds = {Entry("pair", one), Entry("pair", two), Entry("idle", Clip("idle", 1.0f))};
    SoundSystem* s = MakeSystem(store);
    int calls = 0;
    // Nothing plays this clip, so the callback must not run.
    s->StopClip(store.Sounds[2].clip, 0, [&] { ++calls; });
    EXPECT_EQ(calls, 0);
    // Playing by alias would draw one of the two "pair" clips at random; naming the clips makes
    // sure that both are playing. StopClipAlias then has to find both, and calls back once for
    // each.
    s->PlayClipCustom(one);
    s->PlayClipCustom(two);
    s->StopClipAlias("pair", 0, [&] { ++calls; });
    Frames(2);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(s->sources[0]->InUse());
    EXPECT_FALSE(s->sources[1]->InUse());
}

TEST_F(SoundSystemTest, PlayingQueriesAndMusicReplacement) {
    SoundStoreSettings store;
    store.Sounds = {Entry("click", Clip("click", 0.5f))};
    store.Musics = {MusicEntry("home", Clip("home", 2.0f)), MusicEntry("game", Clip("game", 2.0f))};
    SoundSystem* s = MakeSystem(store);
    s->PlayClipAlias("click");
    EXPECT_TRUE(s->IsPlayingSound("click"));
    EXPECT_EQ(s->SearchSoundSourcePlayingThisAlias("click"), s->sources[0]);
    // The result tells whether a playing sound with that alias was found to fade.
    EXPECT_TRUE(s->FadeSound("click", 0.1f, 0.0f, nullptr));
    EXPECT_FALSE(s->FadeSound("other", 0.1f, 0.0f, nullptr));
    s->PlayMusicAlias("home");
    EXPECT_TRUE(s->IsPlayingMusic("home"));
    Frames(60);
    s->PlayMusicAlias("game", 1.0f, 1.0f, LoopBehaviour::Loop, QueueBehaviour::Queue, 0, 0, nullptr);
    // The new track counts as the playing one straight after the call, even with
    // QueueBehaviour::Queue.
    EXPECT_TRUE(s->IsPlayingMusic("game"));
    EXPECT_FALSE(s->IsPlayingMusic("home"));
    Frames(150);  // past the end: it loops
    EXPECT_TRUE(s->IsPlayingMusic("game"));
    s->StopMusic(0, nullptr);
    Frames(2);
    EXPECT_FALSE(s->IsPlayingMusic("game"));
}

TEST_F(SoundSystemTest, DiagnosticsOnlyWhileDebugIsOn) {
    SoundStoreSettings store;
    store.Sounds = {Entry("a", Clip("a", 1.0f))};
    SoundSystem* s = MakeSystem(store);
    std::vector<std::string> logs;
    Trace::SetEcho(true);
    // The sink refers to the local logs, so the previous one must be back before the test ends.
    // The checks in between are EXPECTs, which do not leave the function early.
    auto previous = engine::SetLogSink([&](engine::LogLevel, std::string_view m) { logs.emplace_back(m); });
    auto logged = [&](const std::string& part) {
        return std::any_of(logs.begin(), logs.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    };
    EXPECT_EQ(s->PlayClipAlias("missing"), nullptr);
    EXPECT_FALSE(logged("Alias: missing not found"));
    SoundSystem::debug = true;
    EXPECT_EQ(s->PlayClipAlias("missing"), nullptr);
    s->PlayClipAlias("a");
    // The flag is static and would stay on for later tests.
    SoundSystem::debug = false;
    engine::SetLogSink(previous);
    EXPECT_TRUE(logged("Alias: missing not found"));
    EXPECT_TRUE(logged("Channel @ SoundChannel-1 is Ready, Playing Clip: a"));
}

TEST_F(SoundSystemTest, EveryShippedAliasHasADistinctClip) {
    auto json = engine::Resources::LoadJson("SoundStoreSettings");
    ASSERT_TRUE(json);
    // Goes through text to turn the loaded value into an ordered_json for FromJson.
    auto store = SoundStoreSettings::FromJson(nlohmann::ordered_json::parse(json->dump()));
    ASSERT_TRUE(store);
    std::vector<std::string> wanted = {
        "click", "noclick", "buy", "gameFound", "coin", "ovni", "frisbee", "aspiradora", "kingdog",
        "lata_comida", "agujero_negro", "swap_tile", "match3", "create_transform",
        "explode_transform_generic", "explode_magnet", "explode_bomb", "fall_tile", "open_popup",
        "close_popup", "sausage_0", "sausage_1", "sausage_2", "sausage_3", "sausage_4", "sausage_5",
        "newLevel", "rouletteTick", "rouletteWin", "sugarTimeBar", "sugarTimeSplash",
        "incrementPoint", "boneSound", "youWin", "lose", "basket_ball", "freeze", "box_to_sun",
        "jail_open", "key_1", "key_2", "key_3", "key_4", "PopUp_open", "PopUp_close"};
    std::map<std::string, const SoundParity*> byAlias;
    // If an alias occurs twice, the last entry is the one checked.
    for (const auto& e : store->Sounds) byAlias[e.Alias] = &e;
    std::map<std::vector<float>, std::string> distinct;
    for (const auto& alias : wanted) {
        auto it = byAlias.find(alias);
        ASSERT_NE(it, byAlias.end()) << "no store entry for " << alias;
        ASSERT_TRUE(it->second->clip) << alias << " has no clip";
        EXPECT_GT(it->second->clip->length(), 0.0f) << alias;
        // The samples are the key, so a clip with identical sound is not inserted, and d then
        // points to the alias that had it first.
        auto [d, fresh] = distinct.emplace(it->second->clip->samples(), alias);
        EXPECT_TRUE(fresh) << alias << " sounds like " << d->second;
    }
    for (const char* music : {"musicHome", "musicGameplay"}) {
        bool found = false;
        for (const auto& m : store->Musics)
            found |= m.Alias == music && m.clip && m.clip->length() > 10.0f;
        EXPECT_TRUE(found) << music;
    }
}

}  // namespace
