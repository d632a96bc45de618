/*
 * Turns clips and aliases into play requests and hands them to a pool of sound channels and one
 * music channel. An alias goes through the SoundStore, which picks one of the matching entries at
 * random; the entry becomes a config, and PlayClipCustom or PlayMusicCustom passes it to a
 * channel, whose own queue rule decides what happens if it is busy. Master volumes reach the
 * channels through two signals, one for sounds and one for music. At startup the initializer
 * creates the store and the system on one persistent object, then loads their settings; Initialize
 * builds the channels, so nothing sounds before it has run.
 */
#include "ui/sound/SoundSystem.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/gfx/Audio.h"
#include "framework/Trace.h"
#include "framework/VelmorInitializer.h"
#include "player/profile/GameFlowHooks.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"

// Set by Awake or found on demand by i(), and cleared by OnDestroy.
SoundSystem* SoundSystem::_instance = nullptr;

// Without a sound system the struct's own initial values stand: volume 1, pitch 1, music looping.
SoundDefaults SoundDefaults::Current() {
    SoundDefaults d;
    if (SoundSystem* s = SoundSystem::i()) {
        d.volume = s->defaultVolume;
        d.pitch = s->defaultPitch;
        d.musicLoop = s->defaultMusicLoop;
    }
    return d;
}

// ---- settings ------------------------------------------------------------------

std::optional<SoundSettings> SoundSettings::FromJson(const nlohmann::ordered_json& j) {
    // A missing key keeps the struct's initial value, while a value of the wrong type throws and
    // discards the settings as a whole.
    try {
        SoundSettings s;
        s.MusicChannel = j.value("MusicChannel", s.MusicChannel);
        s.NumberOfSoundChannels = j.value("NumberOfSoundChannels", s.NumberOfSoundChannels);
        s.masterMusicVolume = j.value("masterMusicVolume", s.masterMusicVolume);
        s.masterSoundVolume = j.value("masterSoundVolume", s.masterSoundVolume);
        s.defaultVolume = j.value("defaultVolume", s.defaultVolume);
        s.defaultPitch = j.value("defaultPitch", s.defaultPitch);
        s.defaultQueueBehaviour =
            static_cast<QueueBehaviour_default>(j.value("defaultQueueBehaviour", 2));
        s.defaultMusicLoop = j.value("defaultMusicLoop", s.defaultMusicLoop);
        return s;
    } catch (const std::exception& e) {
        Trace::LogError(std::string("SoundSystem: the settings are unreadable: ") + e.what());
        return std::nullopt;
    }
}

namespace {

// Fills the part that sounds and musics share; the caller reads the loop value of a music. An
// entry whose clip is not found is logged but kept, so a lookup can return an entry with a null
// clip, which the PlayClipCustom and PlayMusicCustom functions turn away.
void ReadEntry(const nlohmann::ordered_json& e, SoundParity& p) {
    p.Alias = e.value("Alias", std::string("none"));
    p.useDefaults = e.value("useDefaults", true);
    p.volume = e.value("volume", 1.0f);
    p.pitch = e.value("pitch", 1.0f);
    p.queue = static_cast<QueueBehaviour>(e.value("queue", 0));
    const std::string clip = e.value("clip", std::string());
    if (!clip.empty()) p.clip = engine::SoundBank::Get().Clip(clip);
    if (!p.clip)
        Trace::LogError("SoundStore: the alias " + p.Alias + " names no clip of the sound bank (" +
                        clip + ")");
}

}  // namespace

std::optional<SoundStoreSettings> SoundStoreSettings::FromJson(const nlohmann::ordered_json& j) {
    try {
        SoundStoreSettings s;
        // Both lists must be present, though either may be empty: at() throws on a missing key.
        // One malformed entry likewise rejects the whole store.
        for (const auto& e : j.at("Sounds")) {
            SoundParity p;
            ReadEntry(e, p);
            s.Sounds.push_back(std::move(p));
        }
        for (const auto& e : j.at("Musics")) {
            MusicParity p;
            ReadEntry(e, p);
            // A missing loop value reads as 0, Use_Default, which the config later resolves
            // through the defaults.
            p.loop = static_cast<LoopBehaviour>(e.value("loop", 0));
            s.Musics.push_back(std::move(p));
        }
        return s;
    } catch (const std::exception& e) {
        Trace::LogError(std::string("SoundStore: the store is unreadable: ") + e.what());
        return std::nullopt;
    }
}

// ---- store ---------------------------------------------------------------------

void SoundStore::Initialize(SettingsAsset mySettings) {
    // Only keeps the asset. Parsing waits for the first settings() call, and dropping the cached
    // result makes that call read the new asset.
    SoundStoreSettings_Object = std::move(mySettings);
    _settings.reset();
}

void SoundStore::Initialize(SoundStoreSettings settings) {
    // Ready-made settings need no parsing, so the asset is let go.
    SoundStoreSettings_Object.reset();
    _settings = std::make_shared<const SoundStoreSettings>(std::move(settings));
}

// Parses the asset on first use and caches the result. The returned pointer belongs to _settings,
// so do not hold it across an Initialize call. It is null when there is no asset or the asset
// cannot be read.
const SoundStoreSettings* SoundStore::settings() {
    if (!_settings && SoundStoreSettings_Object) {
        if (auto s = SoundStoreSettings::FromJson(*SoundStoreSettings_Object))
            _settings = std::make_shared<const SoundStoreSettings>(std::move(*s));
    }
    return _settings.get();
}

std::vector<SoundParity> SoundStore::Sounds() {
    const SoundStoreSettings* s = settings();
    return s ? s->Sounds : std::vector<SoundParity>{};
}

std::vector<MusicParity> SoundStore::Musics() {
    const SoundStoreSettings* s = settings();
    return s ? s->Musics : std::vector<MusicParity>{};
}

// Several entries may share an alias; all exact matches are returned in store order, and the list
// is empty if there are none.
std::vector<SoundParity> SoundStore::LookForAlias(const std::string& alias) {
    std::vector<SoundParity> out;
    if (const SoundStoreSettings* s = settings())
        for (const auto& e : s->Sounds)
            if (e.Alias == alias) out.push_back(e);
    return out;
}

std::vector<MusicParity> SoundStore::LookForAliasMusic(const std::string& alias) {
    std::vector<MusicParity> out;
    if (const SoundStoreSettings* s = settings())
        for (const auto& e : s->Musics)
            if (e.Alias == alias) out.push_back(e);
    return out;
}

// An empty store and an unknown alias both give nullopt, so a returned list holds at least one
// entry. Only the empty store is logged, and only in debug.
std::optional<std::vector<SoundParity>> SoundStore::GetAllAlias(const std::string& alias) {
    const SoundStoreSettings* s = settings();
    if (!s || s->Sounds.empty()) {
        if (SoundSystem::debug) Trace::LogWarning("El Store de Sonidos esta vacío!");
        return std::nullopt;
    }
    auto list = LookForAlias(alias);
    if (list.empty()) return std::nullopt;
    return list;
}

std::optional<std::vector<MusicParity>> SoundStore::GetAllMusicAlias(const std::string& alias) {
    const SoundStoreSettings* s = settings();
    if (!s || s->Musics.empty()) {
        if (SoundSystem::debug) Trace::LogWarning("El Store de Música esta vacío!");
        return std::nullopt;
    }
    auto list = LookForAliasMusic(alias);
    if (list.empty()) return std::nullopt;
    return list;
}

// Entries sharing an alias act as variants: with three under one name, each call draws one of the
// three. The result is a copy, so callers can alter it without touching the store.
std::optional<SoundParity> SoundStore::GetAlias(const std::string& alias) {
    auto list = GetAllAlias(alias);
    if (!list) return std::nullopt;
    return MusicExtensions::RandomItem(*list);
}

std::optional<MusicParity> SoundStore::GetMusicAlias(const std::string& alias) {
    auto list = GetAllMusicAlias(alias);
    if (!list) return std::nullopt;
    return MusicExtensions::RandomItem(*list);
}

// ---- manager -------------------------------------------------------------------

SoundSystem* SoundSystem::i() {
    // The search result is cached until the object is destroyed. With no current engine it returns
    // null before searching, which lets SoundDefaults::Current work without one.
    if (_instance) return _instance;
    if (!engine::Engine::TryCurrent()) return nullptr;
    _instance = engine::FindObjectOfType<SoundSystem>();
    return _instance;
}

void SoundSystem::Awake() {
    if (isPersistent) {
        // Among persistent systems the first one wins and a later one destroys its own object. A
        // system that is not persistent takes the slot over instead.
        if (_instance && _instance != this) {
            engine::Destroy(gameObject());
            return;
        }
        _instance = this;
        engine::DontDestroyOnLoad(gameObject());
    } else {
        _instance = this;
    }
}

void SoundSystem::OnDestroy() {
    // The check matters for a duplicate removed by Awake: its destruction must not clear the
    // surviving instance.
    if (_instance == this) _instance = nullptr;
}

// Clamps before storing, so 1.4 becomes 1, then signals each sound channel, whose VolumeChange
// rescales its output. Music listens to a separate signal.
void SoundSystem::MasterSoundVolume(float v) {
    masterSoundVolume = std::clamp(v, 0.0f, 1.0f);
    _onSound->Invoke(masterSoundVolume);
}

void SoundSystem::MasterMusicVolume(float v) {
    masterMusicVolume = std::clamp(v, 0.0f, 1.0f);
    _onMusic->Invoke(masterMusicVolume);
}

void SoundSystem::InitializeVolumes(float soundVolume, float musicVolume) {
    MasterSoundVolume(soundVolume);
    MasterMusicVolume(musicVolume);
}

// A null asset leaves the settings as they were, and a null store is looked up by FillReferences
// on this same object.
void SoundSystem::Initialize(SettingsAsset mySettings, SoundStore* soundstore) {
    SoundSystemSetttings_Object = mySettings;
    if (mySettings) settings = SoundSettings::FromJson(*mySettings);
    soundStore = soundstore;
    FillReferences();
}

// Copies the loaded settings over the working fields. The master volumes are assigned directly and
// no signal is sent, so existing channels do not hear of them here; the setters do that.
void SoundSystem::ReDoSettings() {
    if (!settings) return;
    defaultMusicLoop = settings->defaultMusicLoop;
    defaultPitch = settings->defaultPitch;
    defaultQueueBehaviour = settings->defaultQueueBehaviour;
    defaultVolume = settings->defaultVolume;
    masterMusicVolume = settings->masterMusicVolume;
    masterSoundVolume = settings->masterSoundVolume;
    MusicChannel = settings->MusicChannel;
    MusicMixerGroup = settings->MusicMixerGroup;
    NewSoundMixerGroup = settings->NewSoundMixerGroup;
    NumberOfSoundChannels = settings->NumberOfSoundChannels;
}

// n counts from 1 while audio channels count from 0: "SoundChannel-1" plays on channel 0.
SoundSource* SoundSystem::MakeChannel(engine::GameObject* child, int n) {
    child->SetName("SoundChannel-" + std::to_string(n));
    SoundSource* s = child->AddComponent<SoundSource>();
    // The default queue rule is passed as a callback and asked for at play time, so a changed
    // default applies to later requests without rebuilding the channels.
    s->Initialize(&engine::Audio::Get().Channel(n - 1), masterSoundVolume, *_onSound,
                  [this] { return GetDefaultBehaviour(); });
    sources.push_back(s);
    return s;
}

// Matches the child objects to NumberOfSoundChannels: existing children are reused, surplus ones
// destroyed and missing ones created. With 3 children and 5 channels wanted, 3 are reused and 2
// added.
void SoundSystem::FillReferences() {
    if (!soundStore) soundStore = GetComponent<SoundStore>();
    childs = gameObject()->Children();
    sources.clear();
    int n = 0;
    // Surplus children are collected first because erasing from childs inside the loop over it
    // would invalidate the iteration.
    std::vector<engine::GameObject*> extra;
    for (engine::GameObject* child : childs) {
        if (n < NumberOfSoundChannels)
            MakeChannel(child, ++n);
        else
            extra.push_back(child);
    }
    for (auto it = extra.rbegin(); it != extra.rend(); ++it) {
        childs.erase(std::find(childs.begin(), childs.end(), *it));
        engine::Destroy(*it);
    }
    while (n < NumberOfSoundChannels) {
        engine::GameObject* child = engine::GameObject::Create("SoundChannel", gameObject());
        MakeChannel(child, ++n);
        childs.push_back(child);
    }
    if (MusicChannel) {
        engine::GameObject* child = engine::GameObject::Create("MusicChannel", gameObject());
        musicSource = child->AddComponent<MusicSource>();
        // The sound channels occupy indices 0 to NumberOfSoundChannels - 1, so music takes the
        // next one: with 8 sound channels it plays on index 8.
        musicSource->Initialize(&engine::Audio::Get().Channel(NumberOfSoundChannels),
                                masterMusicVolume, *_onMusic,
                                [this] { return GetDefaultBehaviour(); });
        childs.push_back(child);
    }
}

// Nullopt covers both a missing store and an unknown alias; the play functions treat them alike.
std::optional<SoundParity> SoundSystem::GetSoundByAlias(const std::string& alias) {
    if (!soundStore) {
        if (debug) Trace::LogWarning("No se encontró el SoundStore!");
        return std::nullopt;
    }
    return soundStore->GetAlias(alias);
}

std::optional<std::vector<SoundParity>> SoundSystem::GetAllSoundByAlias(const std::string& alias) {
    if (!soundStore) {
        if (debug) Trace::LogWarning("No se encontró el SoundStore!");
        return std::nullopt;
    }
    return soundStore->GetAllAlias(alias);
}

std::optional<MusicParity> SoundSystem::GetMusicByAlias(const std::string& alias) {
    if (!soundStore) {
        if (debug) Trace::LogWarning("No se encontró el SoundStore!");
        return std::nullopt;
    }
    return soundStore->GetMusicAlias(alias);
}

// Prefers the first idle channel. If all are busy, it takes the one with the least left to play,
// queue included: with 2.0, 0.7 and 1.5 s left it is the second. On a tie the earlier channel
// stays. Null means there are no channels.
SoundSource* SoundSystem::GetFreeAudioSource() {
    if (sources.empty()) return nullptr;
    for (SoundSource* s : sources)
        if (!s->InUse()) return s;
    SoundSource* best = sources.front();
    float bestTime = best->TimeRemaining();
    for (SoundSource* s : sources) {
        const float t = s->TimeRemaining();
        if (t < bestTime) {
            best = s;
            bestTime = t;
        }
    }
    return best;
}

// ---- playing -------------------------------------------------------------------

SoundSource* SoundSystem::PlayClipCustom(SoundConfigPtr config) {
    if (!config || !config->Clip) {
        if (debug) Trace::LogError(config ? "Clip is null" : "SoundConfig is null");
        return nullptr;
    }
    // The other sound-playing functions end here. A returned channel does not prove that the clip
    // started: when all are busy, the request's rule may have queued or discarded it.
    SoundSource* s = GetFreeAudioSource();
    if (s) s->PlayClip(std::move(config));
    return s;
}

SoundSource* SoundSystem::PlayClipCustom(engine::ClipPtr clip) {
    if (!clip) {
        if (debug) Trace::LogError("AudioClip is null");
        return nullptr;
    }
    return PlayClipCustom(std::make_shared<SoundConfig>(std::move(clip)));
}

SoundSource* SoundSystem::PlayClipCustom(engine::ClipPtr clip, float volumen) {
    if (!clip) {
        if (debug) Trace::LogError("AudioClip is null");
        return nullptr;
    }
    // Pitch comes from the defaults and the queue rule stays Use_Default; only the volume is
    // replaced.
    auto c = std::make_shared<SoundConfig>(std::move(clip));
    c->Volume = volumen;
    return PlayClipCustom(std::move(c));
}

SoundSource* SoundSystem::PlayClipCustom(engine::ClipPtr clip, float volumen, float pitch,
                                         float fadeInTime, float fadeOutTime,
                                         std::function<void()> onFinish, QueueBehaviour queue) {
    if (!clip) {
        if (debug) Trace::LogError("AudioClip is null");
        return nullptr;
    }
    auto c = std::make_shared<SoundConfig>(std::move(clip));
    c->Volume = volumen;
    // A pitch below -3 asks for the default pitch: -4 is replaced, while -3 itself is used as
    // given.
    c->Pitch = pitch < -3 ? defaultPitch : pitch;
    c->FadeInTime = fadeInTime;
    c->FadeOutTime = fadeOutTime;
    c->OnClipFinish = std::move(onFinish);
    c->Queue = queue;
    return PlayClipCustom(std::move(c));
}

SoundSource* SoundSystem::PlayClipAlias(const std::string& Alias, bool UseDefaultValues,
                                        float fadeIn, float fadeOut,
                                        std::function<void()> OnFinish) {
    std::optional<SoundParity> entry = GetSoundByAlias(Alias);
    if (!entry) {
        if (debug) Trace::LogWarning("Alias: " + Alias + " not found");
        return nullptr;
    }
    // The flag can only force the defaults on. When it is false, the entry's own useDefaults still
    // decides.
    if (UseDefaultValues) entry->useDefaults = true;
    auto c = std::make_shared<SoundConfig>(*entry);
    c->FadeInTime = fadeIn;
    c->FadeOutTime = fadeOut;
    c->OnClipFinish = std::move(OnFinish);
    return PlayClipCustom(std::move(c));
}

SoundSource* SoundSystem::PlayClipAlias(const std::string& Alias, float volume, float pitch,
                                        QueueBehaviour queue, float fadeIn, float fadeOut,
                                        std::function<void()> OnFinish) {
    std::optional<SoundParity> entry = GetSoundByAlias(Alias);
    if (!entry) {
        if (debug) Trace::LogWarning("Alias: " + Alias + " not found");
        return nullptr;
    }
    // Only the clip is taken from the entry; its stored volume, pitch and queue rule are ignored.
    // The alias goes into the config so that the lookups by alias can find the playing sound.
    return PlayClipCustom(std::make_shared<SoundConfig>(entry->clip, volume, pitch, fadeIn,
                                                        fadeOut, queue, std::move(OnFinish),
                                                        Alias));
}

MusicSource* SoundSystem::PlayMusicCustom(std::shared_ptr<MusicConfig> config) {
    if (!config || !config->Clip) {
        if (debug) Trace::LogError(config ? "AudioClip is null" : "musicConfig is null");
        return nullptr;
    }
    // Without a music channel the request is dropped and null is returned. With one, MusicSource
    // may override the queue rule to replace a looping music.
    if (musicSource) musicSource->PlayClip(std::move(config));
    return musicSource;
}

MusicSource* SoundSystem::PlayMusicCustom(engine::ClipPtr clip) {
    if (!clip) {
        if (debug) Trace::LogError("AudioClip is null");
        return nullptr;
    }
    // Whether it loops comes from defaultMusicLoop, read when the config is built.
    return PlayMusicCustom(std::make_shared<MusicConfig>(std::move(clip)));
}

MusicSource* SoundSystem::PlayMusicCustom(engine::ClipPtr clip, float volumen) {
    if (!clip) {
        if (debug) Trace::LogError("AudioClip is null");
        return nullptr;
    }
    auto c = std::make_shared<MusicConfig>(std::move(clip));
    c->Volume = volumen;
    return PlayMusicCustom(std::move(c));
}

MusicSource* SoundSystem::PlayMusicCustom(engine::ClipPtr clip, float volumen, bool loop,
                                          float pitch, float fadeInTime, float fadeOutTime,
                                          std::function<void()> onFinish, QueueBehaviour queue) {
    if (!clip) {
        if (debug) Trace::LogError("AudioClip is null");
        return nullptr;
    }
    auto c = std::make_shared<MusicConfig>(std::move(clip));
    c->Volume = volumen;
    // Replaces the default loop choice that the constructor has just filled in.
    c->Loop = loop;
    c->Pitch = pitch < -3 ? defaultPitch : pitch;
    c->FadeInTime = fadeInTime;
    c->FadeOutTime = fadeOutTime;
    c->OnClipFinish = std::move(onFinish);
    c->Queue = queue;
    return PlayMusicCustom(std::move(c));
}

MusicSource* SoundSystem::PlayMusicAlias(const std::string& Alias, bool UseDefaultValues,
                                         float fadeIn, float fadeOut,
                                         std::function<void()> OnFinish) {
    std::optional<MusicParity> entry = GetMusicByAlias(Alias);
    if (!entry) {
        if (debug) Trace::LogWarning("Alias: " + Alias + " not found");
        return nullptr;
    }
    if (UseDefaultValues) entry->useDefaults = true;
    // The constructor settles looping from the entry or the defaults, so this overload has no loop
    // argument. Fades and callback are not part of an entry and are set afterwards.
    auto c = std::make_shared<MusicConfig>(*entry);
    c->FadeInTime = fadeIn;
    c->FadeOutTime = fadeOut;
    c->OnClipFinish = std::move(OnFinish);
    return PlayMusicCustom(std::move(c));
}

MusicSource* SoundSystem::PlayMusicAlias(const std::string& Alias, float volume, float pitch,
                                         LoopBehaviour loop, QueueBehaviour queue, float fadeIn,
                                         float fadeOut, std::function<void()> OnFinish) {
    std::optional<MusicParity> entry = GetMusicByAlias(Alias);
    if (!entry) {
        if (debug) Trace::LogWarning("Alias: " + Alias + " not found");
        return nullptr;
    }
    // A loop value of Use_Default is resolved inside the MusicConfig constructor.
    return PlayMusicCustom(std::make_shared<MusicConfig>(entry->clip, volume, pitch, fadeIn,
                                                         fadeOut, queue, std::move(OnFinish),
                                                         Alias, loop));
}

// ---- control -------------------------------------------------------------------

void SoundSystem::FadeMusic(float time, float targetVolume, std::function<void()> OnFinish) {
    // The fade starts from the volume heard now. OnFinish is not called if there is no music
    // channel.
    if (musicSource) musicSource->FadeTo(time, targetVolume, std::move(OnFinish));
}

void SoundSystem::FadeSound(SoundSource* source, float time, float targetVolume,
                            std::function<void()> Onfinish) {
    if (source) source->FadeTo(time, targetVolume, std::move(Onfinish));
}

// Fades the first channel found playing the alias, even if others play it too. False means that
// none did, and the callback is then dropped.
bool SoundSystem::FadeSound(const std::string& Alias, float time, float targetVolume,
                            std::function<void()> Onfinish) {
    SoundSource* s = SearchSoundSourcePlayingThisAlias(Alias);
    if (!s) return false;
    s->FadeTo(time, targetVolume, std::move(Onfinish));
    return true;
}

SoundSource* SoundSystem::SearchSoundSourcePlayingThisAlias(const std::string& alias) {
    // LastClipPlayed stays set after its clip has ended, so InUse is needed to tell a sounding
    // clip from a finished one.
    for (SoundSource* s : sources)
        if (s->LastClipPlayed && s->InUse() && s->LastClipPlayed->Alias == alias) return s;
    return nullptr;
}

bool SoundSystem::IsPlayingMusic(const std::string& Alias) const {
    return musicSource && musicSource->LastClipPlayed &&
           musicSource->LastClipPlayed->Alias == Alias && musicSource->InUse();
}

bool SoundSystem::IsPlayingSound(const std::string& Alias) const {
    for (const SoundSource* s : sources)
        if (s->LastClipPlayed && s->LastClipPlayed->Alias == Alias && s->InUse()) return true;
    return false;
}

void SoundSystem::StopClip(const engine::ClipPtr& clip, float fadeOut,
                           std::function<void()> OnFinish) {
    if (!clip) return;
    // Stops only the first channel playing this clip. The return must follow at once because
    // OnFinish has been moved away. If no channel plays the clip, OnFinish is not called.
    for (SoundSource* s : sources)
        if (s->LastClipPlayed && s->LastClipPlayed->Clip == clip && s->InUse()) {
            s->StopPlaying(fadeOut, std::move(OnFinish));
            return;
        }
}

void SoundSystem::StopClipAlias(const std::string& alias, float fadeOut,
                                std::function<void()> OnFinish) {
    if (!soundStore) return;
    // Each variant of the alias is stopped in turn, and each gets its own copy of OnFinish, so
    // with two variants sounding it can run twice.
    for (const SoundParity& e : soundStore->LookForAlias(alias)) StopClip(e.clip, fadeOut, OnFinish);
}

void SoundSystem::StopMusic(float fadeOut, std::function<void()> OnFinish) {
    // If the music channel is idle, OnFinish runs immediately. Otherwise it runs after the fade,
    // followed by the music's own finish callback.
    if (musicSource) musicSource->StopPlaying(fadeOut, std::move(OnFinish));
}

void SoundSystem::DumpState(nlohmann::json& out) const {
    out["masterSoundVolume"] = masterSoundVolume;
    out["masterMusicVolume"] = masterMusicVolume;
    out["channels"] = sources.size() + (musicSource ? 1 : 0);
    if (engine::RecordingAudioBackend* rec = engine::Audio::Get().recorder()) {
        nlohmann::json plays = nlohmann::json::array();
        const auto& entries = rec->entries();
        // Keeps the newest 200 entries: of 250, the dump starts at index 50. The comparison comes
        // first because the sizes are unsigned and a shorter list would wrap around.
        const std::size_t first = entries.size() > 200 ? entries.size() - 200 : 0;
        for (std::size_t k = first; k < entries.size(); ++k) {
            const auto& e = entries[k];
            plays.push_back({{"kind", e.kind == engine::RecordingAudioBackend::Entry::Play ? "play" : "stop"},
                             {"clip", e.alias},
                             {"channel", e.channel},
                             {"volume", e.volume},
                             {"time", e.time}});
        }
        out["recordedPlays"] = std::move(plays);
    }
}

// ---- module --------------------------------------------------------------------

namespace {

// Creates the system at startup and feeds it two separately loaded assets. The loads may finish in
// either order, since the system keeps just a pointer to the store and the store parses its asset
// on first use.
class SoundSystemInitializer : public VelmorInitializerT<SoundSystemInitializer> {
  public:
    static constexpr const char* Name = "SoundSystem";
    static constexpr bool isRequiredVelmor = false;
    static constexpr const char* ScriptingSymbol = "VM_SND";
    static std::vector<std::string> Dependencies() { return {"GameFlow: Data Load"}; }

    void Initialize(VelmorInitParameters p) override {
        if (!GameFlowHooks::Get().FlowExists()) return;
        engine::GameObject* go = engine::GameObject::Create("_SoundSystem");
        engine::DontDestroyOnLoad(go);
        SoundStore* store = go->AddComponent<SoundStore>();
        SoundSystem* system = go->AddComponent<SoundSystem>();
        if (!p.ScriptableObjectLoaderHelper) return;
        // Counts the two loads. The counter is shared because both handlers hold their own copy of
        // done; whichever finishes second brings it to 0 and runs the callback once.
        auto pending = std::make_shared<int>(2);
        auto done = [pending, cb = p.Callback] {
            if (--*pending == 0 && cb) cb();
        };
        // A load may finish after the object is gone. The handlers then skip their work but still
        // call done, so the count completes.
        engine::Weak<SoundSystem> weakSystem(system);
        engine::Weak<SoundStore> weakStore(store);
        // The live profile's volumes, as they are when the settings arrive.
        p.ScriptableObjectLoaderHelper(SoundSystem::prefsPathFromResources,
                                       [weakSystem, weakStore, done](SettingsAsset a) {
                                           if (SoundSystem* s = weakSystem.Get()) {
                                               s->Initialize(a, weakStore.Get());
                                               const ::Profile* profile =
                                                   ProfileServices::Get().Profile_();
                                               if (profile) {
                                                   // Set after Initialize so that the signals reach the
                                                   // channels it has just built. Without a profile the
                                                   // master volumes stay as they are.
                                                   s->MasterSoundVolume(profile->Settings.MasterSoundVolume());
                                                   s->MasterMusicVolume(profile->Settings.MasterMusicVolume());
                                               }
                                           }
                                           done();
                                       });
        p.ScriptableObjectLoaderHelper(SoundStore::prefsPathFromResources,
                                       [weakStore, done](SettingsAsset a) {
                                           if (SoundStore* s = weakStore.Get()) s->Initialize(a);
                                           done();
                                       });
    }
};

}  // namespace

// The initializer class is local to this file, so other code hooks it into startup through this
// call.
void RegisterSoundModules() {
    SoundSystemInitializer::AttachToInitialization();
}
