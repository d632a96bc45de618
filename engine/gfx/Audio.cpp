/*
 * Turns JSON sound definitions into samples and plays them on numbered channels through a
 * replaceable backend. SoundBank hands out clips whose length comes from planning the notes; the
 * samples are synthesised at the first samples() call, which during playback comes from the mixer
 * backend building its chunk. AudioChannel works out playing state from Audio's clock and not from
 * the device, so it needs Audio::Advance to move on and behaves alike with either backend.
 */
#include "engine/gfx/Audio.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace engine {

// ---- clips ---------------------------------------------------------------

void AudioClip::Render() const {
    // Concurrent first callers wait here for one rendering. samples_ is not changed afterwards, so
    // samples() can return a reference without a lock.
    std::call_once(once_, [this] {
        if (render_) samples_ = render_();
        render_ = nullptr;
        // The length told before rendering is the length played.
        samples_.resize(sampleCount_, 0.0f);
        // Stored last with release order: a thread that loads true in samples() also sees the
        // finished samples.
        rendered_.store(true, std::memory_order_release);
    });
}

// ---- recorder --------------------------------------------------------------

void RecordingAudioBackend::Play(int channel, const ClipPtr& clip, float volume, float pitch,
                                 bool loop, double now) {
    std::string alias = clip ? clip->name() : "";
    entries_.push_back({Entry::Play, alias, channel, volume, pitch, loop, now});
    // Kept for a later Stop to name the clip; it stays after the clip has run out.
    current_[channel] = alias;
}

void RecordingAudioBackend::Stop(int channel, double now) {
    auto it = current_.find(channel);
    std::string alias = it != current_.end() ? it->second : "";
    entries_.push_back({Entry::Stop, alias, channel, 0, 0, false, now});
    current_.erase(channel);
}

// ---- SDL_mixer -------------------------------------------------------------

struct MixerAudioBackend::ChunkData {
    // chunk.abuf points into this buffer, so it must not be resized once the chunk is built.
    std::vector<Sint16> pcm;
    Mix_Chunk chunk{};
};

std::size_t MixerAudioBackend::ChunkBytes() const {
    std::size_t bytes = 0;
    for (const auto& [key, data] : chunks_)
        if (data) bytes += data->pcm.size() * sizeof(Sint16);
    return bytes;
}

// A failed step leaves ok_ false and the reason in error_, and Play, Stop and SetVolume then do
// nothing. starts_ is sized even so, which lets MixerStarts skip the ok_ test.
MixerAudioBackend::MixerAudioBackend(int channels)
    : channels_(channels), starts_(static_cast<std::size_t>(std::max(channels, 0)), 0) {
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error_ = SDL_GetError();
            return;
        }
        // Set before the mixer opens, so the destructor gives the subsystem back even if a later
        // step fails.
        ownsAudioInit_ = true;
    }
    if (Mix_OpenAudio(AudioClip::kSampleRate, AUDIO_S16SYS, 2, 1024) != 0) {
        error_ = Mix_GetError();
        return;
    }
    Uint16 format = 0;
    // The device may differ from the rate and channel count asked for, and Chunk builds for the
    // values read here. The format must match, because pcm is handed over unconverted.
    if (Mix_QuerySpec(&deviceRate_, &format, &deviceChannels_) == 0 || format != AUDIO_S16SYS) {
        error_ = "unexpected audio format";
        Mix_CloseAudio();
        return;
    }
    Mix_AllocateChannels(channels_);
    ok_ = true;
}

MixerAudioBackend::~MixerAudioBackend() {
    if (ok_) {
        // The mixer reads straight from the pcm buffers, so playback ends before the chunks are
        // freed.
        Mix_HaltChannel(-1);
        Mix_CloseAudio();
    }
    chunks_.clear();
    if (ownsAudioInit_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

MixerAudioBackend::ChunkData* MixerAudioBackend::Chunk(const ClipPtr& clip, float pitch) {
    // Pitch is keyed in thousandths: 1.0 and 1.0004 both give 1000 and share whichever chunk was
    // built first.
    int pitchKey = static_cast<int>(std::lround(pitch * 1000));
    auto key = std::make_pair(clip.get(), pitchKey);
    auto it = chunks_.find(key);
    if (it != chunks_.end()) return it->second.get();
    auto data = std::make_unique<ChunkData>();
    const auto& src = clip->samples();
    // Resample: a pitch p plays the clip p times faster (and higher).
    double step = static_cast<double>(AudioClip::kSampleRate) * pitch / deviceRate_;
    // With a 44100 Hz device and pitch 2, step is 2 and 1000 samples become 500 frames.
    std::size_t outFrames = step > 0 ? static_cast<std::size_t>(src.size() / step) : 0;
    data->pcm.resize(outFrames * static_cast<std::size_t>(deviceChannels_));
    for (std::size_t i = 0; i < outFrames; ++i) {
        // Linear interpolation: with step 1.5, frame 1 falls at 1.5, halfway between samples 1 and
        // 2. At the last sample b repeats a.
        double pos = i * step;
        std::size_t i0 = static_cast<std::size_t>(pos);
        double f = pos - static_cast<double>(i0);
        float a = i0 < src.size() ? src[i0] : 0.0f;
        float b = i0 + 1 < src.size() ? src[i0 + 1] : a;
        float v = static_cast<float>(a + (b - a) * f);
        auto s = static_cast<Sint16>(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
        for (int c = 0; c < deviceChannels_; ++c) data->pcm[i * deviceChannels_ + c] = s;
    }
    // Zero tells SDL_mixer that it does not own the buffer; the vector frees it.
    data->chunk.allocated = 0;
    data->chunk.abuf = reinterpret_cast<Uint8*>(data->pcm.data());
    data->chunk.alen = static_cast<Uint32>(data->pcm.size() * sizeof(Sint16));
    data->chunk.volume = MIX_MAX_VOLUME;
    // The cache key holds the clip's address. Keeping the clip alive stops a new clip from reusing
    // that address and finding this chunk.
    keep_.push_back(clip);
    ChunkData* raw = data.get();
    chunks_[key] = std::move(data);
    return raw;
}

void MixerAudioBackend::Play(int channel, const ClipPtr& clip, float volume, float pitch, bool loop,
                             double) {
    if (!ok_ || !clip || channel < 0 || channel >= channels_ || pitch <= 0) return;
    ChunkData* d = Chunk(clip, pitch);
    if (d->pcm.empty()) return;
    // Set before the start, so the sound begins at its own volume; 0.8 gives 102 of 128.
    Mix_Volume(channel,
               static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
    if (Mix_PlayChannel(channel, &d->chunk, loop ? -1 : 0) < 0)
        error_ = Mix_GetError();
    else
        ++starts_[static_cast<std::size_t>(channel)];
}

void MixerAudioBackend::Stop(int channel, double) {
    if (ok_ && channel >= 0 && channel < channels_) Mix_HaltChannel(channel);
}

void MixerAudioBackend::SetVolume(int channel, float volume) {
    if (ok_ && channel >= 0 && channel < channels_)
        Mix_Volume(channel,
                   static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
}

bool MixerAudioBackend::MixerPlaying(int channel) const {
    return ok_ && channel >= 0 && channel < channels_ && Mix_Playing(channel) != 0;
}

int MixerAudioBackend::MixerStarts(int channel) const {
    return channel >= 0 && channel < channels_ ? starts_[static_cast<std::size_t>(channel)] : 0;
}

// ---- channels --------------------------------------------------------------

void AudioChannel::Play() {
    if (!clip || !audio_) return;
    playing_ = clip;
    start_ = audio_->now();
    // Copied because the public fields may change while the clip sounds, and isPlaying and time
    // must follow what the backend was given.
    playPitch_ = pitch;
    playLoop_ = loop;
    audio_->backend().Play(index_, clip, volume, pitch, loop, start_);
}

void AudioChannel::PlayOneShot(const ClipPtr& c, float volumeScale) {
    if (!c || !audio_) return;
    playing_ = c;
    start_ = audio_->now();
    playPitch_ = pitch;
    // A one-shot takes over the channel as Play does, but ignores `loop` and leaves `clip` alone.
    playLoop_ = false;
    audio_->backend().Play(index_, c, volume * volumeScale, pitch, false, start_);
}

void AudioChannel::Stop() {
    if (!audio_) return;
    audio_->backend().Stop(index_, audio_->now());
    playing_.reset();
}

// A 2 second clip at pitch 2 counts as playing for 1 second. playing_ is not cleared when the clip
// runs out, so test this method instead of the pointer.
bool AudioChannel::isPlaying() const {
    if (!playing_ || !audio_) return false;
    if (playLoop_) return true;
    return (audio_->now() - start_) * playPitch_ < playing_->length();
}

float AudioChannel::time() const {
    if (!isPlaying()) return 0;
    double t = (audio_->now() - start_) * playPitch_;
    // A looping 2 second clip at pitch 1.5 has run 4.5 after 3 seconds, which wraps to 0.5. fmod
    // by a zero length would give NaN.
    if (playLoop_ && playing_->length() > 0)
        t = std::fmod(t, static_cast<double>(playing_->length()));
    return static_cast<float>(t);
}

// Changes the sound already playing; assigning the volume field alone waits for the next play.
void AudioChannel::SetVolume(float v) {
    volume = v;
    if (audio_) audio_->backend().SetVolume(index_, v);
}

Audio& Audio::Get() {
    static Audio a;
    return a;
}

Audio::Audio() : backend_(std::make_unique<RecordingAudioBackend>()) {}

// The old backend gets its stops before it is replaced. Null installs a recorder, so backend_ is
// never null and backend() can dereference it.
void Audio::UseBackend(std::unique_ptr<IAudioBackend> backend) {
    if (backend_) StopAll();
    backend_ = backend ? std::move(backend) : std::make_unique<RecordingAudioBackend>();
    for (auto& [i, ch] : channels_) ch->playing_.reset();
}

// Indexes out of range share the end channels: -1 gives 0 and 64 gives 63. References last until
// Reset.
AudioChannel& Audio::Channel(int index) {
    index = std::clamp(index, 0, 63);
    auto& slot = channels_[index];
    if (!slot) {
        slot = std::make_unique<AudioChannel>();
        slot->audio_ = this;
        slot->index_ = index;
    }
    return *slot;
}

// Clips that have run out get a stop too, since playing_ is still set.
void Audio::StopAll() {
    for (auto& [i, ch] : channels_)
        if (ch->playing_) ch->Stop();
}

void Audio::Reset() {
    channels_.clear();
    backend_ = std::make_unique<RecordingAudioBackend>();
    now_ = 0;
}

// ---- synthesis -------------------------------------------------------------

namespace {

// Equal temperament around A4, MIDI note 69. "C#5" is 0 + 1 semitones in octave 5, so MIDI 73 and
// about 554 Hz. A name without a letter A to G or an octave gives 0, which ParseNote replaces.
float NoteFrequency(const std::string& name) {
    // "A4", "C#5", "Eb3"
    static const int kBase[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (name.empty() || name[0] < 'A' || name[0] > 'G') return 0;
    int semis = kBase[name[0] - 'A'];
    std::size_t i = 1;
    if (i < name.size() && (name[i] == '#' || name[i] == 'b')) {
        semis += name[i] == '#' ? 1 : -1;
        ++i;
    }
    if (i >= name.size()) return 0;
    int octave = std::atoi(name.c_str() + i);
    int midi = (octave + 1) * 12 + semis;
    return 440.0f * std::pow(2.0f, (midi - 69) / 12.0f);
}

enum class Waveform { Sine, Square, Triangle, Saw, Noise };

Waveform WaveformNamed(const std::string& w) {
    if (w == "square") return Waveform::Square;
    if (w == "triangle") return Waveform::Triangle;
    if (w == "saw") return Waveform::Saw;
    if (w == "noise") return Waveform::Noise;
    return Waveform::Sine;
}

float Wave(Waveform w, double phase, std::uint32_t& noise) {
    double p = phase - std::floor(phase);
    if (w == Waveform::Square) return p < 0.5 ? 0.6f : -0.6f;
    if (w == Waveform::Triangle) return static_cast<float>(p < 0.5 ? 4 * p - 1 : 3 - 4 * p);
    if (w == Waveform::Saw) return static_cast<float>(2 * p - 1) * 0.6f;
    if (w == Waveform::Noise) {
        // A xorshift step; the state must start nonzero, since zero would stay zero.
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        return static_cast<float>(noise & 0xFFFF) / 32768.0f - 1.0f;
    }
    return static_cast<float>(std::sin(2 * 3.14159265358979 * p));
}

struct Note {
    double start, dur, f0, f1;
    Waveform wave;
    double attack, decay, sustain, release, gain, vibrato;
};

void Render(const Note& n, std::vector<float>& out) {
    const double rate = AudioClip::kSampleRate;
    std::size_t first = static_cast<std::size_t>(n.start * rate);
    // The release follows dur. PlanSound repeats this truncation to foresee the size, so change
    // both together or the told length no longer matches the rendering.
    std::size_t count = static_cast<std::size_t>((n.dur + n.release) * rate);
    if (out.size() < first + count) out.resize(first + count, 0.0f);
    double phase = 0;
    std::uint32_t noise = 0x9E3779B9u;
    for (std::size_t i = 0; i < count; ++i) {
        double t = i / rate;
        double k = n.dur > 0 ? std::min(1.0, t / n.dur) : 1.0;
        // An exponential glide, even to the ear: 440 to 880 passes 622 halfway. ParseNote keeps
        // both ends positive for this division.
        double f = n.f0 * std::pow(n.f1 / n.f0, k);
        if (n.vibrato > 0) f *= 1.0 + 0.01 * std::sin(2 * 3.14159265358979 * n.vibrato * t);
        // Summed per sample, because f * t would make the phase jump whenever f changes.
        phase += f / rate;
        double env;
        // With attack 0.005, decay 0.05, sustain 0.7, dur 0.1 and release 0.05, the level is 0.85
        // at 0.03 s and 0.35 at 0.125 s.
        if (t < n.attack)
            env = t / n.attack;
        else if (t < n.attack + n.decay)
            env = 1 - (1 - n.sustain) * (t - n.attack) / n.decay;
        else if (t < n.dur)
            env = n.sustain;
        else
            env = n.release > 0 ? n.sustain * (1 - (t - n.dur) / n.release) : 0;
        out[first + i] += static_cast<float>(Wave(n.wave, phase, noise) * env * n.gain);
    }
}

// Most values come from the note, then from defaults, then from the built-in number. A track
// passes itself as defaults, so its wave or gain applies to each token. `freqEnd` is read from the
// note alone.
Note ParseNote(const nlohmann::json& j, double start, const nlohmann::json& defaults) {
    auto get = [&](const char* key, double def) {
        if (j.contains(key)) return j[key].get<double>();
        if (defaults.contains(key)) return defaults[key].get<double>();
        return def;
    };
    Note n;
    n.start = start;
    n.dur = std::max(0.0, get("dur", 0.1));
    if (j.contains("note"))
        n.f0 = NoteFrequency(j["note"].get<std::string>());
    else
        n.f0 = get("freq", 440);
    n.f1 = j.contains("freqEnd") ? j["freqEnd"].get<double>() : n.f0;
    if (n.f0 <= 0) n.f0 = 1;
    if (n.f1 <= 0) n.f1 = n.f0;
    n.wave = WaveformNamed(j.value("wave", defaults.value("wave", std::string("sine"))));
    n.attack = std::max(0.0005, get("attack", 0.005));
    n.decay = std::max(0.0005, get("decay", 0.05));
    n.sustain = std::clamp(get("sustain", 0.7), 0.0, 1.0);
    n.release = std::max(0.0, get("release", 0.05));
    n.gain = get("gain", 0.5);
    n.vibrato = get("vibrato", 0);
    return n;
}

// The notes of a definition in rendering order, and the sample count before a loop's trim.
struct SoundPlan {
    nlohmann::json def;
    std::vector<Note> notes;
    std::size_t size = 0;
};

SoundPlan PlanSound(const std::string& text) {
    SoundPlan plan;
    plan.def = nlohmann::json::parse(text);
    const nlohmann::json& def = plan.def;
    auto add = [&plan](Note n) {
        const double rate = AudioClip::kSampleRate;
        const std::size_t end = static_cast<std::size_t>(n.start * rate) +
                                static_cast<std::size_t>((n.dur + n.release) * rate);
        plan.size = std::max(plan.size, end);
        plan.notes.push_back(std::move(n));
    };
    const nlohmann::json empty = nlohmann::json::object();
    if (def.contains("notes")) {
        for (const auto& n : def["notes"]) add(ParseNote(n, n.value("start", 0.0), empty));
    }
    if (def.contains("tracks")) {
        double bpm = def.value("bpm", 120.0);
        // At the defaults a beat is 0.5 s, a step 0.25 s, and a note held for 0.8 of it lasts 0.2
        // s.
        double beat = 60.0 / std::max(1.0, bpm);
        int repeat = std::max(1, def.value("repeat", 1));
        for (const auto& tr : def["tracks"]) {
            double step = tr.value("step", 0.5) * beat;
            std::istringstream seq(tr.value("seq", std::string()));
            std::vector<std::string> tokens;
            for (std::string tok; seq >> tok;) tokens.push_back(tok);
            double t = 0;
            for (int r = 0; r < repeat; ++r) {
                for (const auto& tok : tokens) {
                    // A rest adds no note but still moves t on: in "C4 - E4" the second note
                    // starts two steps in.
                    if (tok != "-" && tok != ".") {
                        nlohmann::json n = {{"note", tok}, {"dur", step * tr.value("hold", 0.8)}};
                        add(ParseNote(n, t, tr));
                    }
                    t += step;
                }
            }
            // Counts whole steps, so a trailing rest lengthens the sound with silence.
            plan.size = std::max(plan.size, static_cast<std::size_t>(t * AudioClip::kSampleRate));
        }
    }
    return plan;
}

// A `length` of 2 gives 88200 samples whatever the notes need, cutting or padding with silence.
std::size_t TrimmedSize(const SoundPlan& plan) {
    // Loops must end where they start: a loop is trimmed to its exact length.
    if (plan.def.contains("length"))
        return static_cast<std::size_t>(plan.def["length"].get<double>() * AudioClip::kSampleRate);
    return plan.size;
}

}  // namespace

std::vector<float> SynthesizeSound(const std::string& text) {
    const SoundPlan plan = PlanSound(text);
    std::vector<float> out(plan.size, 0.0f);
    for (const Note& n : plan.notes) Render(n, out);
    float volume = plan.def.value("volume", 1.0f);
    float peak = 0;
    for (float s : out) peak = std::max(peak, std::fabs(s));
    // Only peaks above 1 are scaled down: peak 2 at volume 0.8 gives k 0.4 and a loudest sample of
    // 0.8, while peak 0.5 ends at 0.4. A tail trimmed below still counts towards the peak.
    float k = peak > 1.0f ? volume / peak : volume;
    for (float& s : out) s *= k;
    out.resize(TrimmedSize(plan), 0.0f);
    return out;
}

std::size_t SynthesizedLength(const std::string& text) {
    return TrimmedSize(PlanSound(text));
}

SoundBank& SoundBank::Get() {
    static SoundBank bank;
    return bank;
}

SoundBank::SoundBank() {
    std::ifstream in(std::filesystem::path(GAME_RESOURCES_DIR) / "Sounds" / "SoundBank.json");
    if (in) {
        std::stringstream ss;
        ss << in.rdbuf();
        // Caught here because Get() builds the bank as a static, and the exception would otherwise
        // reach whoever asked for a sound.
        try {
            LoadDefinitions(ss.str());
        } catch (const std::exception&) {
            SDL_Log("Sounds/SoundBank.json is malformed; no sounds");
        }
    }
}

void SoundBank::LoadDefinitions(const std::string& text) {
    // Parsed and checked before the maps are touched, so unparsable text leaves the bank as it
    // was.
    nlohmann::json j = nlohmann::json::parse(text);
    if (!j.is_object()) throw std::invalid_argument("sound bank: expected an object of sounds");
    for (auto& [name, def] : j.items()) {
        defs_[name] = def.dump();
        // Makes the next Clip() use the new definition; clips already handed out keep the old one.
        clips_.erase(name);
    }
}

ClipPtr SoundBank::Clip(const std::string& name) {
    auto it = clips_.find(name);
    if (it != clips_.end()) return it->second;
    auto d = defs_.find(name);
    if (d == defs_.end()) return nullptr;
    // Rendered on its first use: a bank of dozens of sounds is not synthesised at start-up
    // for the few a screen plays. Its length is known at once (from its notes, not its samples).
    std::size_t length = 0;
    // On failure the length stays 0 and the empty clip is cached all the same, so the message is
    // not logged again at each request.
    try {
        length = SynthesizedLength(d->second);
    } catch (const std::exception& e) {
        SDL_Log("Sounds/SoundBank.json: the sound %s cannot be rendered (%s)", name.c_str(), e.what());
    }
    auto clip = std::make_shared<const AudioClip>(name, length, [name, def = d->second] {
        try {
            return SynthesizeSound(def);
        } catch (const std::exception&) {
            return std::vector<float>();  // said when its length was read
        }
    });
    clips_[name] = clip;
    return clip;
}

// Rendered() is asked first, because samples() would render a clip just to measure it.
std::size_t SoundBank::ClipBytes() const {
    std::size_t bytes = 0;
    for (const auto& [name, clip] : clips_)
        if (clip && clip->Rendered()) bytes += clip->samples().size() * sizeof(float);
    return bytes;
}

std::vector<std::string> SoundBank::Names() const {
    std::vector<std::string> names;
    for (const auto& [n, d] : defs_) names.push_back(n);
    return names;
}

}  // namespace engine
