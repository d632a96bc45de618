/*
 * Exercises single sound and music channels without the sound system above them. Each test builds
 * a channel over an audio output, hands it requests, advances the engine by counted frames and
 * then checks volume, queue, finish callbacks and the recorded plays. The frame counts assume 60
 * frames a second, so changing the frame step breaks the expected values. The base fixture resets
 * the audio around each test, so plays are counted from zero.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/sound/tests/SoundTestSupport.h"

namespace {

using sound_test::Clip;

class SoundChannels : public sound_test::Env {
  protected:
    // The last argument is the channel's fallback queue behaviour, so a Use_Default request acts
    // as NoQueue here.
    template <class T = SoundSource>
    T* Channel(int index) {
        engine::GameObject* go = engine::GameObject::Create("Channel" + std::to_string(index));
        T* s = go->AddComponent<T>();
        s->Initialize(&engine::Audio::Get().Channel(index), 1.0f, master,
                      [] { return QueueBehaviour::NoQueue; });
        return s;
    }
    static SoundConfigPtr Request(engine::ClipPtr clip, QueueBehaviour q = QueueBehaviour::Use_Default,
                                  std::function<void()> done = nullptr) {
        // Naming the clip beside std::move(clip) works because the move is only a cast until
        // make_shared builds the config. The clip's name becomes the alias, which tests read back
        // through LastClipPlayed.
        return std::make_shared<SoundConfig>(std::move(clip), 1.0f, 1.0f, 0.0f, 0.0f, q,
                                             std::move(done), clip ? clip->name() : "");
    }
    Signal<float> master;
};

TEST_F(SoundChannels, FadeOutIsClampedToWhatTheFadeInLeaves) {
    SoundSource* s = Channel(0);
    auto c = Request(Clip("two", 2.0f));
    c->FadeInTime = 0.5f;
    c->FadeOutTime = 3.0f;
    s->PlayClip(c);
    EXPECT_FLOAT_EQ(s->AudioVolume(), 0.0f);  // a fade in rises from silence
    Frames(1);
    // The channel rewrites the request itself: 2.0 s of clip less 0.5 s of fade in leaves 1.5 s of
    // the 3.0 s asked for.
    EXPECT_FLOAT_EQ(c->FadeOutTime, 1.5f);
    Frames(29);  // 0.5 s: faded in, fade out starts now
    EXPECT_NEAR(s->AudioVolume(), 1.0f, 0.05f);
    Frames(45);  // 1.25 s: half of the 1.5 s fade out
    EXPECT_NEAR(s->AudioVolume(), 0.5f, 0.06f);
    // 121 frames in all, just past the clip's 2.0 s.
    Frames(46);
    EXPECT_FLOAT_EQ(s->AudioVolume(), 0.0f);
}

TEST_F(SoundChannels, AQueuedRequestStartsAfterTheFinishCallback) {
    SoundSource* s = Channel(0);
    std::vector<std::string> order;
    s->PlayClip(Request(Clip("first", 1.0f), QueueBehaviour::NoQueue, [&] { order.push_back("first done"); }));
    s->PlayClip(Request(Clip("second", 0.5f), QueueBehaviour::Queue, [&] { order.push_back("second done"); }));
    EXPECT_EQ(s->Queue.size(), 1u);
    // The queue counts too: 1.0 s left of the first plus 0.5 s for the second.
    EXPECT_NEAR(s->TimeRemaining(), 1.5f, 0.01f);
    Frames(30);
    EXPECT_EQ(s->LastClipPlayed->Alias, "first");
    // 65 frames is about 1.08 s, after the first ends at 1.0 s and before the second ends near 1.5
    // s.
    Frames(35);
    EXPECT_EQ(order, std::vector<std::string>{"first done"});
    EXPECT_EQ(s->LastClipPlayed->Alias, "second");
    ASSERT_EQ(Plays().size(), 2u);
    EXPECT_NEAR(Plays()[1].time, 1.0, 0.05);
    Frames(40);
    EXPECT_EQ(order, (std::vector<std::string>{"first done", "second done"}));
    EXPECT_FALSE(s->InUse());
}

TEST_F(SoundChannels, BusyChannelRules) {
    struct Case {
        QueueBehaviour queue;
        std::string nowPlaying;
        std::size_t queued;
    } cases[] = {{QueueBehaviour::Discard, "a", 0},
                 {QueueBehaviour::Queue, "a", 1},
                 {QueueBehaviour::NoQueue, "b", 0},
                 {QueueBehaviour::Use_Default, "b", 0}};
    int index = 0;
    for (const auto& c : cases) {
        // A fresh channel per case keeps one case's playing clip and queue out of the next.
        SoundSource* s = Channel(index++);
        s->PlayClip(Request(Clip("a", 1.0f)));
        s->PlayClip(Request(Clip("b", 1.0f), c.queue));
        EXPECT_EQ(s->LastClipPlayed->Alias, c.nowPlaying) << static_cast<int>(c.queue);
        EXPECT_EQ(s->Queue.size(), c.queued) << static_cast<int>(c.queue);
    }
}

TEST_F(SoundChannels, FadeToGoesFromThePresentVolumeToTheTarget) {
    SoundSource* s = Channel(0);
    auto c = Request(Clip("long", 5.0f));
    c->Volume = 0.8f;
    s->PlayClip(c);
    bool done = false;
    s->FadeTo(1.0f, 0.3f, [&] { done = true; });
    Frames(30);
    // Halfway through one second from 0.8 to 0.3: 0.8 - 0.25 = 0.55.
    EXPECT_NEAR(s->AudioVolume(), 0.55f, 0.03f);
    Frames(31);
    EXPECT_TRUE(done);
    EXPECT_FLOAT_EQ(s->AudioVolume(), 0.3f);
    s->FadeTo(0.5f, 0.9f, nullptr);
    Frames(31);
    EXPECT_FLOAT_EQ(s->AudioVolume(), 0.9f);
}

TEST_F(SoundChannels, StopWithAFadeOnAnIdleChannelCallsBackAtOnce) {
    SoundSource* s = Channel(0);
    int finished = 0, clipFinished = 0;
    s->StopPlaying(0.5f, [&] { ++finished; });
    EXPECT_EQ(finished, 1);
    s->PlayClip(Request(Clip("a", 2.0f), QueueBehaviour::NoQueue, [&] { ++clipFinished; }));
    s->StopPlaying(0.5f, [&] { ++finished; });
    // 20 frames is 0.33 s, still inside the 0.5 s fade, so the callback must wait.
    Frames(20);
    EXPECT_EQ(finished, 1);
    Frames(15);
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(clipFinished, 1);
    EXPECT_FALSE(s->InUse());
    // Runs past the clip's natural 2 s end to show that stopping early does not lead to a second
    // finish callback.
    Frames(120);
    EXPECT_EQ(clipFinished, 1);
}

TEST_F(SoundChannels, MasterVolumeScalesTheOutput) {
    SoundSource* s = Channel(0);
    auto c = Request(Clip("a", 3.0f));
    c->Volume = 0.6f;
    s->PlayClip(c);
    master.Invoke(0.5f);
    // The output gets 0.6 * 0.5 = 0.3, while AudioVolume reports the volume before the master is
    // applied.
    EXPECT_FLOAT_EQ(s->output->volume, 0.3f);
    EXPECT_FLOAT_EQ(s->AudioVolume(), 0.6f);
    master.Invoke(0.0f);
    EXPECT_FLOAT_EQ(s->AudioVolume(), 0.0f);
    // The 0.6 must survive a master of zero, so it cannot be recovered from the output's volume
    // alone.
    master.Invoke(1.0f);
    EXPECT_FLOAT_EQ(s->AudioVolume(), 0.6f);
}

TEST_F(SoundChannels, LoopingMusicFadesInOnlyTheFirstTime) {
    MusicSource* m = Channel<MusicSource>(5);
    auto c = std::make_shared<MusicConfig>(Clip("loop", 1.0f), 1.0f, 1.0f, 0.5f, 0.0f,
                                           QueueBehaviour::Use_Default, nullptr, "loop",
                                           LoopBehaviour::Loop);
    m->PlayClip(c);
    Frames(15);
    EXPECT_NEAR(m->AudioVolume(), 0.5f, 0.05f);
    Frames(50);  // past the end: played again
    EXPECT_TRUE(m->InUse());
    // About 0.08 s into the second pass; a repeated 0.5 s fade would give roughly 0.17 here.
    EXPECT_FLOAT_EQ(m->AudioVolume(), 1.0f);
    EXPECT_EQ(Plays().size(), 2u);
    Frames(60);
    EXPECT_EQ(Plays().size(), 3u);
}

TEST_F(SoundChannels, ANewMusicReplacesALoopingOneAtOnce) {
    MusicSource* m = Channel<MusicSource>(5);
    m->PlayClip(std::make_shared<MusicConfig>(Clip("loop", 3.0f), 1.0f, 1.0f, 0.0f, 0.0f,
                                              QueueBehaviour::Use_Default, nullptr, "loop",
                                              LoopBehaviour::Loop));
    Frames(10);
    // Asks for Queue, yet starts at once: a looping piece has no end to wait for.
    m->PlayClip(std::make_shared<MusicConfig>(Clip("next", 3.0f), 1.0f, 1.0f, 0.0f, 0.0f,
                                              QueueBehaviour::Queue, nullptr, "next",
                                              LoopBehaviour::NoLoop));
    EXPECT_EQ(m->LastClipPlayed->Alias, "next");
    EXPECT_TRUE(m->Queue.empty());
    // A non-looping one is waited for by a queued one.
    m->PlayClip(std::make_shared<MusicConfig>(Clip("after", 1.0f), 1.0f, 1.0f, 0.0f, 0.0f,
                                              QueueBehaviour::Queue, nullptr, "after",
                                              LoopBehaviour::NoLoop));
    EXPECT_EQ(m->LastClipPlayed->Alias, "next");
    // "next" lasts 3 s, or 180 frames, so 185 carries playback into "after".
    Frames(185);
    EXPECT_EQ(m->LastClipPlayed->Alias, "after");
}

TEST_F(SoundChannels, RandomItem) {
    EXPECT_EQ(MusicExtensions::RandomItem(std::vector<int>{7}), 7);
    // An empty list yields the type's default value, 0 for int.
    EXPECT_EQ(MusicExtensions::RandomItem(std::vector<int>{}), 0);
}

}  // namespace
