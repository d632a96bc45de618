/*
 * Carries one play request from PlayClip to its finish callback on a single audio output. PlayClip
 * settles the queue rule, then discards, queues or starts the request, and starting it launches
 * EndOfClip, which waits on game time, fades out, fires the callback and calls CheckQueue for the
 * next request. The two coroutine handles, currentWait and currentFade, are shared state: whatever
 * takes over the output stops both first, and a routine clears its own handle before running
 * callbacks. Volumes here are relative to the master, and AudioVolume converts to and from the
 * output's volume.
 */
#include "ui/sound/SoundChannels.h"

#include <algorithm>
#include <cmath>

#include "engine/Time.h"
#include "framework/Trace.h"

bool SoundSource::debug = false;

SoundConfig::SoundConfig(engine::ClipPtr clip, float volume, float pitch, float fadeIn,
                         float fadeOut, QueueBehaviour queue, std::function<void()> onFinish,
                         std::string alias)
    : Alias(std::move(alias)),
      Volume(volume),
      Pitch(pitch),
      Clip(std::move(clip)),
      FadeInTime(fadeIn),
      FadeOutTime(fadeOut),
      OnClipFinish(std::move(onFinish)),
      Queue(queue) {}

// The defaults are read once, here, so a later change to them does not reach a request already
// built. Queue stays Use_Default and is settled in PlayClip.
SoundConfig::SoundConfig(engine::ClipPtr clip) : Clip(std::move(clip)) {
    const SoundDefaults d = SoundDefaults::Current();
    Volume = d.volume;
    Pitch = d.pitch;
}

SoundConfig::SoundConfig(const SoundParity& entry) : Alias(entry.Alias), Clip(entry.clip) {
    if (entry.useDefaults) {
        const SoundDefaults d = SoundDefaults::Current();
        Volume = d.volume;
        Pitch = d.pitch;
        // An entry that uses the defaults loses its own queue rule too, not just its volume and
        // pitch.
        Queue = QueueBehaviour::Use_Default;
    } else {
        Volume = entry.volume;
        Pitch = entry.pitch;
        Queue = entry.queue;
    }
}

namespace {
bool LoopOf(LoopBehaviour loop) {
    switch (loop) {
        case LoopBehaviour::Loop: return true;
        case LoopBehaviour::NoLoop: return false;
        // Catches Use_Default and also numbers outside the enum, since the store casts its loop
        // value from a plain integer.
        default: return SoundDefaults::Current().musicLoop;
    }
}
}  // namespace

MusicConfig::MusicConfig(engine::ClipPtr clip, float volume, float pitch, float fadeIn,
                         float fadeOut, QueueBehaviour queue, std::function<void()> onFinish,
                         std::string alias, LoopBehaviour loop)
    : SoundConfig(std::move(clip), volume, pitch, fadeIn, fadeOut, queue, std::move(onFinish),
                  std::move(alias)),
      Loop(LoopOf(loop)) {}

// useDefaults wins over the entry's loop value: an entry marked NoLoop still loops if it uses the
// defaults and musicLoop is true.
MusicConfig::MusicConfig(const MusicParity& entry)
    : SoundConfig(static_cast<const SoundParity&>(entry)),
      Loop(entry.useDefaults ? SoundDefaults::Current().musicLoop : LoopOf(entry.loop)) {}

// ---- channel -------------------------------------------------------------------

void SoundSource::Initialize(engine::AudioChannel* audioOutput, float initialMasterVolume,
                             Signal<float>& ChangeVolumenEvent,
                             std::function<QueueBehaviour()> defaultQueueCallback) {
    // The listener holds a weak handle, so a master change after this channel is destroyed finds
    // null and does nothing.
    engine::Weak<SoundSource> self(this);
    ChangeVolumenEvent.Add(
        [self](float master) {
            if (SoundSource* s = self.Get()) s->VolumeChange(master);
        },
        this);
    output = audioOutput;
    Queue.clear();
    myMasterVolume = initialMasterVolume;
    GetDefaultQueueBehaviour = std::move(defaultQueueCallback);
}

float SoundSource::AudioVolume() const {
    if (!output) return 0;
    const float out = output->volume;
    if (out == 0 && myMasterVolume == 0) return 0;
    // Undoes the master scaling: an output at 0.4 under a master of 0.8 reads as 0.5. A master of
    // zero gives infinity, which the next check turns into 0.
    const float v = out / myMasterVolume;
    if (!std::isfinite(v)) return 0;
    return std::clamp(v, 0.0f, 1.0f);
}

void SoundSource::AudioVolume(float value) {
    if (!output) return;
    float v = myMasterVolume * value;
    if (std::isnan(v)) v = 0;
    output->SetVolume(std::clamp(v, 0.0f, 1.0f));
}

void SoundSource::Log(const std::string& text, const SoundConfig& c) const {
    if (!debug) return;
    Trace::Log("Channel @ " + (gameObject() ? gameObject()->Name() : std::string()) + text +
               (c.Clip ? c.Clip->name() : std::string()));
}

void SoundSource::PlayClip(SoundConfigPtr soundConfig) {
    if (!soundConfig || !output || !soundConfig->Clip) return;
    const float V = soundConfig->Volume;
    // The rule is written back into the shared request, so a request that is played again keeps
    // the rule settled the first time.
    if (soundConfig->Queue == QueueBehaviour::Use_Default)
        soundConfig->Queue =
            GetDefaultQueueBehaviour ? GetDefaultQueueBehaviour() : QueueBehaviour::NoQueue;
    if (InUse()) {
        if (soundConfig->Queue == QueueBehaviour::Discard) {
            Log(" is Full, Discarding Clip: ", *soundConfig);
            return;
        }
        if (soundConfig->Queue == QueueBehaviour::Queue) {
            Log(" is Full, Queuing Clip: ", *soundConfig);
            Queue.push_back(std::move(soundConfig));
            return;
        }
    }
    // Only idle channels and NoQueue requests get here. Stopping the wait means a replaced clip
    // never reaches its OnClipFinish, and stopping the old fade keeps it from overwriting the new
    // clip's volume.
    StopCoroutine(currentWait);
    currentWait = {};
    if (output->isPlaying()) output->Stop();
    StopCoroutine(currentFade);
    currentFade = {};
    if (soundConfig->FadeInTime > 0) {
        soundConfig->FadeInTime = std::clamp(soundConfig->FadeInTime, 0.0f, soundConfig->Clip->length());
        StartFade(0, V, soundConfig->FadeInTime, nullptr);
    } else {
        AudioVolume(V);
    }
    output->pitch = soundConfig->Pitch;
    Log(" is Ready, Playing Clip: ", *soundConfig);
    output->PlayOneShot(soundConfig->Clip);
    LastClipPlayed = soundConfig;
    currentWait = StartCoroutine(EndOfClip(soundConfig));
}

// Waits out the clip, leaving room for the fade-out, then polls the output until it is really
// silent. The callback runs before the queue is looked at, so a clip started by the callback
// already holds the channel when CheckQueue runs.
engine::Routine SoundSource::EndOfClip(SoundConfigPtr config) {
    const float length = config->Clip->length();
    float T = length;
    if (config->FadeOutTime > 0) {
        // The fade-out may not overlap the fade-in: for a 3 s clip with a fade-in of 1 s, a
        // fade-out of 5 s becomes 2 s and starts after 1 s.
        config->FadeOutTime =
            std::clamp(config->FadeOutTime, 0.0f, std::max(0.0f, length - config->FadeInTime));
        T -= config->FadeOutTime;
    }
    co_await engine::WaitForSeconds(T);
    if (config->FadeOutTime > 0) {
        StopCoroutine(currentFade);
        currentFade = {};
        StartFade(AudioVolume(), 0, config->FadeOutTime, nullptr);
        co_await engine::WaitWhile([this] { return currentFade.IsRunning(); });
    }
    while (output && output->isPlaying()) co_await engine::NextFrame();
    // This routine is done: a play from the callbacks must not stop it midway.
    currentWait = {};
    if (debug)
        Trace::Log("Channel @ " + gameObject()->Name() + " Finished Playing: " + config->Clip->name());
    config->FireOnClipFinish();
    CheckQueue(false);
}

void SoundSource::StartFade(float from, float to, float duration, std::function<void()> done) {
    // With nothing to fade, the callback runs at once, inside this call, and no coroutine starts.
    if (from == to) {
        AudioVolume(to);
        currentFade = {};
        if (done) done();
        return;
    }
    currentFade = StartCoroutine(Fade(from, to, duration, std::move(done)));
}

engine::Routine SoundSource::Fade(float from, float to, float duration,
                                  std::function<void()> done) {
    AudioVolume(from);
    const bool rising = to > from;
    float t = 0;
    float previous = from;
    for (;;) {
        co_await engine::NextFrame();
        t += engine::Time::DeltaTime();
        if (duration <= 0) break;
        const float now = from + (to - from) * std::min(t / duration, 1.0f);
        AudioVolume(now);
        // Looks one equal step ahead and ends the fade if that step would reach the target. From 0
        // to 1 over 1 s with 0.25 s frames, the step at 0.75 predicts 1.0, so the fade jumps to 1
        // there.
        const float next = now + (now - previous);
        if (rising ? next >= to : next <= to) break;
        previous = now;
    }
    AudioVolume(to);
    // The handle is cleared before the callback because the callback may call StopPlaying, which
    // would otherwise stop the routine it runs in.
    currentFade = {};
    if (done) done();
}

void SoundSource::FadeTo(float time, float volume, std::function<void()> OnFadeFinish) {
    StopCoroutine(currentFade);
    currentFade = {};
    StartFade(AudioVolume(), std::clamp(volume, 0.0f, 1.0f), time, std::move(OnFadeFinish));
}

// GetFreeAudioSource ranks busy channels by this value. A 3 s clip at 1 s with a 2 s clip queued
// gives 4.
float SoundSource::TimeRemaining() const {
    if (!InUse()) return 0;
    float L = 0;
    if (output->clip)
        L = output->clip->length();
    else if (LastClipPlayed && LastClipPlayed->Clip)
        L = LastClipPlayed->Clip->length();
    float result = L - output->time();
    for (const auto& q : Queue)
        if (q && q->Clip) result += q->Clip->length();
    return result;
}

// Silent stop: the queue is dropped and no finish callback fires.
void SoundSource::StopPlaying() {
    if (output && output->isPlaying()) output->Stop();
    StopCoroutine(currentWait);
    StopCoroutine(currentFade);
    currentWait = {};
    currentFade = {};
    Queue.clear();
}

void SoundSource::StopPlaying(float FadeOut, std::function<void()> OnFinish) {
    if (!InUse()) {
        if (OnFinish) OnFinish();
        return;
    }
    float left = 0;
    if (LastClipPlayed && LastClipPlayed->Clip)
        left = std::max(0.0f, LastClipPlayed->Clip->length() - output->time());
    // The fade is cut to what is left of the clip, so it cannot outlast the sound.
    FadeOut = std::clamp(FadeOut, 0.0f, left);
    StopCoroutine(currentFade);
    currentFade = {};
    // Held separately because OnFinish may start another clip and replace LastClipPlayed before
    // the old request's callback fires.
    SoundConfigPtr last = LastClipPlayed;
    StartFade(AudioVolume(), 0, FadeOut, [this, OnFinish, last] {
        StopPlaying();
        if (OnFinish) OnFinish();
        if (last) last->FireOnClipFinish();
    });
}

void SoundSource::Next() {
    if (Queue.empty()) return;
    // The output must be stopped first: while it is in use, PlayClip could queue the next request
    // again instead of starting it.
    if (output && output->isPlaying()) output->Stop();
    StopCoroutine(currentWait);
    StopCoroutine(currentFade);
    currentWait = {};
    currentFade = {};
    CheckQueue(false);
}

void SoundSource::CheckQueue(bool loop) {
    if (!loop) {
        if (Queue.empty()) return;
        SoundConfigPtr first = Queue.front();
        Queue.pop_front();
        PlayClip(first);
        return;
    }
    // When looping, the last request is replayed and the queue is left alone, unless nothing has
    // played yet.
    if (!LastClipPlayed && !Queue.empty()) {
        LastClipPlayed = Queue.front();
        Queue.pop_front();
    }
    if (!LastClipPlayed) return;
    AdjustRepeatedFades(*LastClipPlayed);
    PlayClip(LastClipPlayed);
}

void SoundSource::VolumeChange(float MasterVolume) {
    myMasterVolume = MasterVolume;
    // A running fade is left alone, as its next step multiplies by the new master anyway.
    if (!currentFade.IsRunning() && LastClipPlayed && output)
        output->SetVolume(std::clamp(LastClipPlayed->Volume * MasterVolume, 0.0f, 1.0f));
}

void SoundSource::DumpState(nlohmann::json& out) const {
    out["lastAlias"] = LastClipPlayed ? LastClipPlayed->Alias : std::string();
    out["playing"] = InUse();
    out["volume"] = output ? output->volume : 0.0f;
    out["master"] = myMasterVolume;
    out["queued"] = Queue.size();
    if (output) {
        out["output"] = output->index();
        if (auto* mixer = dynamic_cast<engine::MixerAudioBackend*>(&engine::Audio::Get().backend()))
        {
            out["mixerPlaying"] = mixer->MixerPlaying(output->index());
            out["mixerStarts"] = mixer->MixerStarts(output->index());
        }
    }
}

// ---- music channel -------------------------------------------------------------

namespace {
bool Looping(const SoundConfigPtr& c) {
    auto* m = dynamic_cast<const MusicConfig*>(c.get());
    return m && m->Loop;
}
}  // namespace

void MusicSource::PlayClip(SoundConfigPtr soundConfig) {
    // A looping music would keep a queued request waiting forever, so the new request's rule, even
    // Discard, is overridden. Behind a music that does not loop, the rule stands.
    if (soundConfig && InUse() && (!LastClipPlayed || Looping(LastClipPlayed)))
        soundConfig->Queue = QueueBehaviour::NoQueue;
    SoundSource::PlayClip(std::move(soundConfig));
}

void MusicSource::CheckQueue(bool) {
    // Ignores the argument: the last request decides. Looping gives false for null and for a
    // request that is not a MusicConfig.
    SoundSource::CheckQueue(Looping(LastClipPlayed));
}

void MusicSource::AdjustRepeatedFades(SoundConfig& c) {
    // A repeat keeps its fades only if it has both. A lone fade is zeroed in the shared request,
    // so it is heard at most on the first pass.
    if (c.FadeInTime > 0 && c.FadeOutTime <= 0) c.FadeInTime = 0;
    if (c.FadeOutTime > 0 && c.FadeInTime <= 0) c.FadeOutTime = 0;
}
