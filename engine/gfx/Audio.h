#pragma once
// Audio: clips held in memory, channels with volume and pitch, and two backends —
// SDL_mixer for the window build and a recorder that plays nothing (headless and tests).
//
//   auto& audio = engine::Audio::Get();
//   audio.UseBackend(std::make_unique<engine::RecordingAudioBackend>());
//   auto clip = engine::SoundBank::Get().Clip("Click");
//   engine::AudioChannel& ch = audio.Channel(0);
//   ch.volume = 0.8f;  ch.PlayOneShot(clip);
//   audio.Advance(dt);   // once per frame with the unscaled frame time
// Playing state and position follow the unscaled frame clock: a clip plays for
// length / pitch seconds unless it loops.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

class AudioClip {
  public:
    static constexpr int kSampleRate = 44100;
    AudioClip(std::string name, std::vector<float> mono)
        : name_(std::move(name)), sampleCount_(mono.size()), samples_(std::move(mono)) {
        rendered_.store(true, std::memory_order_release);
    }
    // A clip of sampleCount samples made by render on first use of samples() (once; a caller
    // on another thread meanwhile waits for the same samples).
    AudioClip(std::string name, std::size_t sampleCount, std::function<std::vector<float>()> render)
        : name_(std::move(name)), sampleCount_(sampleCount), render_(std::move(render)) {}
    const std::string& name() const { return name_; }
    float length() const { return static_cast<float>(sampleCount_) / kSampleRate; }
    const std::vector<float>& samples() const {
        if (!rendered_.load(std::memory_order_acquire)) Render();
        return samples_;
    }
    // Its samples exist (made at construction or by a first use).
    bool Rendered() const { return rendered_.load(std::memory_order_acquire); }

  private:
    void Render() const;

    std::string name_;
    std::size_t sampleCount_ = 0;
    mutable std::function<std::vector<float>()> render_;
    mutable std::once_flag once_;
    mutable std::vector<float> samples_;
    mutable std::atomic<bool> rendered_{false};
};
using ClipPtr = std::shared_ptr<const AudioClip>;

class IAudioBackend {
  public:
    virtual ~IAudioBackend() = default;
    virtual void Play(int channel, const ClipPtr& clip, float volume, float pitch, bool loop,
                      double now) = 0;
    virtual void Stop(int channel, double now) = 0;
    virtual void SetVolume(int channel, float volume) = 0;
};

// Plays nothing; keeps every play and stop.
class RecordingAudioBackend : public IAudioBackend {
  public:
    struct Entry {
        enum Kind { Play, Stop } kind;
        std::string alias;  // clip name ("" for stops of an idle channel)
        int channel;
        float volume;
        float pitch;
        bool loop;
        double time;  // unscaled seconds since the audio clock started
    };
    void Play(int channel, const ClipPtr& clip, float volume, float pitch, bool loop,
              double now) override;
    void Stop(int channel, double now) override;
    void SetVolume(int, float) override {}
    const std::vector<Entry>& entries() const { return entries_; }
    void Clear() { entries_.clear(); }

  private:
    std::vector<Entry> entries_;
    std::map<int, std::string> current_;
};

// SDL_mixer output. Pitch is produced by a resampled chunk cached per clip and pitch.
class MixerAudioBackend : public IAudioBackend {
  public:
    // Opens the audio device (SDL_INIT_AUDIO is initialised if needed). ok() tells
    // whether it worked; error() says why not.
    explicit MixerAudioBackend(int channels = 32);
    ~MixerAudioBackend() override;
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    void Play(int channel, const ClipPtr& clip, float volume, float pitch, bool loop,
              double now) override;
    void Stop(int channel, double now) override;
    void SetVolume(int channel, float volume) override;
    bool MixerPlaying(int channel) const;
    // How many plays the mixer accepted on this channel (a short clip may be over by the
    // time anyone looks).
    int MixerStarts(int channel) const;
    // Bytes of the mixer's chunks (one per clip and pitch played).
    std::size_t ChunkBytes() const;

  private:
    struct ChunkData;
    ChunkData* Chunk(const ClipPtr& clip, float pitch);
    bool ok_ = false;
    bool ownsAudioInit_ = false;
    int channels_;
    int deviceRate_ = AudioClip::kSampleRate;
    int deviceChannels_ = 2;
    std::string error_;
    std::map<std::pair<const AudioClip*, int>, std::unique_ptr<ChunkData>> chunks_;
    std::vector<ClipPtr> keep_;
    std::vector<int> starts_;
};

class Audio;

// One output line: what a sound channel component drives.
class AudioChannel {
  public:
    float volume = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    ClipPtr clip;

    void Play();  // plays `clip` from its start
    void PlayOneShot(const ClipPtr& c, float volumeScale = 1.0f);
    void Stop();
    bool isPlaying() const;
    float time() const;  // seconds into the clip (scaled by pitch), 0 when idle
    void SetVolume(float v);
    int index() const { return index_; }

  private:
    friend class Audio;
    Audio* audio_ = nullptr;
    int index_ = 0;
    ClipPtr playing_;
    double start_ = 0;
    float playPitch_ = 1;
    bool playLoop_ = false;
};

class Audio {
  public:
    static Audio& Get();
    // Default: the recording backend.
    void UseBackend(std::unique_ptr<IAudioBackend> backend);
    IAudioBackend& backend() { return *backend_; }
    RecordingAudioBackend* recorder() {
        return dynamic_cast<RecordingAudioBackend*>(backend_.get());
    }
    AudioChannel& Channel(int index);  // created on first use (0..63)
    void Advance(double unscaledDt) { now_ += unscaledDt; }
    double now() const { return now_; }
    void StopAll();
    void Reset();  // back to a fresh recorder, clock 0, no channels

  private:
    Audio();
    std::unique_ptr<IAudioBackend> backend_;
    std::map<int, std::unique_ptr<AudioChannel>> channels_;
    double now_ = 0;
};

// Synthesised sounds, described in "Sounds/SoundBank.json" under the resources folder
// and rendered to memory on first use.
class SoundBank {
  public:
    static SoundBank& Get();
    ClipPtr Clip(const std::string& name);  // null for an unknown name
    std::vector<std::string> Names() const;
    // Bytes of the samples of the clips rendered so far (a clip renders on its first use).
    std::size_t ClipBytes() const;
    // Loads definitions from JSON text (replaces same-named ones); throws on malformed input.
    void LoadDefinitions(const std::string& jsonText);

  private:
    SoundBank();
    std::map<std::string, std::string> defs_;  // name -> JSON of the definition
    std::map<std::string, ClipPtr> clips_;
};

// Renders one sound definition (see SoundBank.json) to samples.
std::vector<float> SynthesizeSound(const std::string& jsonDefinition);
// The number of samples SynthesizeSound gives, without rendering them.
std::size_t SynthesizedLength(const std::string& jsonDefinition);

}  // namespace engine
