#pragma once

// Sound channels: one engine::AudioChannel each, playing one request at a time, with a queue
// rule for requests that arrive while busy, fades and an end-of-clip wait on game time.
//
//   auto cfg = std::make_shared<SoundConfig>(clip, 1.0f, 1.0f, 0.5f, 0.0f,
//                                            QueueBehaviour::Queue, [] { Done(); }, "click");
//   source->PlayClip(cfg);                 // queued when the channel is busy
//   source->FadeTo(1.0f, 0.3f, nullptr);   // from the present volume to 0.3 over one second
//   source->StopPlaying(0.5f, [] {...});   // fades out, stops, then the callbacks
//
// The music channel (MusicSource) plays a looping request again when it ends, and a new
// music always replaces a looping one.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/gfx/Audio.h"
#include "engine/gfx/Random.h"
#include "framework/Signal.h"

enum class QueueBehaviour { Use_Default = 0, Queue = 1, NoQueue = 2, Discard = 3 };
enum class LoopBehaviour { Use_Default = 0, Loop = 1, NoLoop = 2 };

// The values a request made "with the defaults" takes (the sound system's, or these).
struct SoundDefaults {
    float volume = 1;
    float pitch = 1;
    bool musicLoop = true;
    static SoundDefaults Current();
};

// One alias entry of the store.
struct SoundParity {
    std::string Alias = "none";
    bool useDefaults = true;
    engine::ClipPtr clip;
    float volume = 1;
    float pitch = 1;
    QueueBehaviour queue = QueueBehaviour::Use_Default;

    SoundParity() = default;
    explicit SoundParity(engine::ClipPtr c) : Alias(c ? c->name() : "none"), clip(std::move(c)) {}
    virtual ~SoundParity() = default;
    SoundParity(const SoundParity&) = default;
    SoundParity& operator=(const SoundParity&) = default;
};

struct MusicParity : SoundParity {
    LoopBehaviour loop = LoopBehaviour::Use_Default;
    using SoundParity::SoundParity;
};

// One play request.
class SoundConfig {
  public:
    std::string Alias;
    float Volume = 1;
    float Pitch = 1;
    engine::ClipPtr Clip;
    float FadeInTime = 0;
    float FadeOutTime = 0;
    std::function<void()> OnClipFinish;
    QueueBehaviour Queue = QueueBehaviour::Use_Default;

    SoundConfig() = default;
    SoundConfig(engine::ClipPtr clip, float volume, float pitch, float fadeIn, float fadeOut,
                QueueBehaviour queue, std::function<void()> onFinish, std::string alias);
    // The defaults' volume and pitch.
    explicit SoundConfig(engine::ClipPtr clip);
    // The entry's clip and alias; its values unless it uses the defaults.
    explicit SoundConfig(const SoundParity& entry);
    SoundConfig(const SoundConfig&) = default;
    SoundConfig& operator=(const SoundConfig&) = default;
    virtual ~SoundConfig() = default;

    void FireOnClipFinish() const {
        if (OnClipFinish) OnClipFinish();
    }
};

class MusicConfig : public SoundConfig {
  public:
    bool Loop = true;

    MusicConfig() : Loop(SoundDefaults::Current().musicLoop) {}
    MusicConfig(engine::ClipPtr clip, float volume, float pitch, float fadeIn, float fadeOut,
                QueueBehaviour queue, std::function<void()> onFinish, std::string alias,
                LoopBehaviour loop);
    explicit MusicConfig(engine::ClipPtr clip)
        : SoundConfig(std::move(clip)), Loop(SoundDefaults::Current().musicLoop) {}
    explicit MusicConfig(const SoundConfig& c) : SoundConfig(c), Loop(SoundDefaults::Current().musicLoop) {}
    explicit MusicConfig(const MusicParity& entry);
    MusicConfig(const MusicConfig&) = default;
    MusicConfig& operator=(const MusicConfig&) = default;
};

using SoundConfigPtr = std::shared_ptr<SoundConfig>;

// A sound channel: a component on its own child object of the sound system.
class SoundSource : public engine::ComponentT<SoundSource> {
  public:
    engine::AudioChannel* output = nullptr;
    SoundConfigPtr LastClipPlayed;
    std::deque<SoundConfigPtr> Queue;
    float myMasterVolume = 1;
    engine::Coroutine currentWait;
    engine::Coroutine currentFade;
    std::function<QueueBehaviour()> GetDefaultQueueBehaviour;
    // Diagnostics (SoundSystem::debug is the same switch).
    static bool debug;

    // Listens to the master-volume event, keeps the output, the master and the default rule.
    virtual void Initialize(engine::AudioChannel* audioOutput, float initialMasterVolume,
                            Signal<float>& ChangeVolumenEvent,
                            std::function<QueueBehaviour()> defaultQueueCallback);
    bool InUse() const { return output && output->isPlaying(); }
    // Volume relative to the master.
    float AudioVolume() const;
    void AudioVolume(float value);

    virtual void PlayClip(SoundConfigPtr soundConfig);
    virtual void Next();
    virtual void CheckQueue(bool loop);
    void StopPlaying();
    void StopPlaying(float FadeOut, std::function<void()> OnFinish);
    // Fades from the present volume to `volume`.
    void FadeTo(float time, float volume, std::function<void()> OnFadeFinish);
    // What is left of the playing clip plus the queued clips, in seconds.
    float TimeRemaining() const;
    void VolumeChange(float MasterVolume);
    bool FadeRunning() const { return currentFade.IsRunning(); }

    void DumpState(nlohmann::json& out) const override;

  protected:
    // Runs a fade between two volumes (relative to the master) over `duration` seconds.
    void StartFade(float from, float to, float duration, std::function<void()> done);
    // The music channel drops one-sided fades of a request it repeats.
    virtual void AdjustRepeatedFades(SoundConfig&) {}
    void Log(const std::string& text, const SoundConfig& c) const;

  private:
    engine::Routine EndOfClip(SoundConfigPtr config);
    engine::Routine Fade(float from, float to, float duration, std::function<void()> done);
};

class MusicSource : public engine::ComponentT<MusicSource, SoundSource> {
  public:
    void PlayClip(SoundConfigPtr soundConfig) override;
    void CheckQueue(bool loop) override;
    void AddMusicToQueue(std::shared_ptr<MusicConfig> musicConfig) {
        Queue.push_back(std::move(musicConfig));
    }

  protected:
    void AdjustRepeatedFades(SoundConfig& c) override;
};

namespace MusicExtensions {
// An element at a uniformly drawn index; the empty value for an empty list.
template <class T>
T RandomItem(const std::vector<T>& list) {
    if (list.empty()) return T{};
    return list[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(list.size())))];
}
}  // namespace MusicExtensions
