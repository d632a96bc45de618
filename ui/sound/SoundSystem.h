#pragma once

// The sound system (module "SoundSystem"): the persistent object "_SoundSystem" with the alias
// store and the manager, five sound channels "SoundChannel-1".."5" and "MusicChannel".
//
//   SoundSystem::i()->PlayClipAlias("click");              // a free channel, the entry's values
//   SoundSystem::i()->PlayMusicAlias("musicHome");         // loops until replaced or stopped
//   SoundSystem::i()->FadeMusic(0.75f, 0, nullptr);
//   SoundSystem::i()->MasterSoundVolume(0.5f);             // every sound channel follows
//
// Aliases and their clips are "Sounds/SoundStoreSettings.json" (clips by name from the sound
// bank). The built-in values below are in force ("SoundSystemSettings" is loaded and kept but
// not applied unless ReDoSettings is called); the master volumes come from the profile.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/SettingsResources.h"
#include "framework/Signal.h"
#include "ui/sound/SoundChannels.h"

enum class QueueBehaviour_default { Queue = 1, NoQueue = 2, Discard = 3 };

struct SoundSettings {
    static constexpr const char* folder = "Assets/VelmorPlugins/SoundFrameWork/Resources";
    static constexpr const char* fileName = "SoundSystemSettings.asset";
    static std::string AssetLocation() { return std::string(folder) + "/" + fileName; }
    bool MusicChannel = true;
    int NumberOfSoundChannels = 5;
    float masterMusicVolume = 1;
    float masterSoundVolume = 1;
    float defaultVolume = 1;
    float defaultPitch = 1;
    QueueBehaviour_default defaultQueueBehaviour = QueueBehaviour_default::NoQueue;
    bool defaultMusicLoop = true;
    std::string MusicMixerGroup;
    std::string NewSoundMixerGroup;
    static std::optional<SoundSettings> FromJson(const nlohmann::ordered_json& j);
};

struct SoundStoreSettings {
    static constexpr const char* folder = "Assets/VelmorPlugins/SoundFrameWork/Resources";
    static constexpr const char* fileName = "SoundStoreSettings.asset";
    static std::string AssetLocation() { return std::string(folder) + "/" + fileName; }
    std::vector<SoundParity> Sounds;
    std::vector<MusicParity> Musics;
    // Entries name their clips ("clip") in the sound bank; an unknown clip is logged and
    // leaves the entry without one. None for JSON that does not fit.
    static std::optional<SoundStoreSettings> FromJson(const nlohmann::ordered_json& j);
};

class SoundStore : public engine::ComponentT<SoundStore> {
  public:
    static constexpr const char* prefsPathFromResources = "SoundStoreSettings";
    SettingsAsset SoundStoreSettings_Object;

    void Initialize(SettingsAsset mySettings);
    // Tests and tools: a store over these entries.
    void Initialize(SoundStoreSettings settings);
    const SoundStoreSettings* settings();
    std::vector<SoundParity> Sounds();
    std::vector<MusicParity> Musics();

    std::vector<SoundParity> LookForAlias(const std::string& alias);
    std::vector<MusicParity> LookForAliasMusic(const std::string& alias);
    std::optional<std::vector<SoundParity>> GetAllAlias(const std::string& alias);
    std::optional<std::vector<MusicParity>> GetAllMusicAlias(const std::string& alias);
    std::optional<SoundParity> GetAlias(const std::string& alias);
    std::optional<MusicParity> GetMusicAlias(const std::string& alias);

  private:
    std::shared_ptr<const SoundStoreSettings> _settings;
};

class SoundSystem : public engine::ComponentT<SoundSystem> {
  public:
    using ChangeVolumeHandler = std::function<void(float)>;

    // Diagnostics: while true the system and its channels log their decisions.
    static inline bool& debug = SoundSource::debug;
    static constexpr const char* prefsPathFromResources = "SoundSystemSettings";

    bool isPersistent = true;
    std::vector<SoundSource*> sources;
    MusicSource* musicSource = nullptr;
    std::vector<engine::GameObject*> childs;
    SoundStore* soundStore = nullptr;
    bool MusicChannel = true;
    int NumberOfSoundChannels = 5;
    float masterMusicVolume = 1;
    float masterSoundVolume = 1;
    float defaultVolume = 1;
    float defaultPitch = 1;
    QueueBehaviour_default defaultQueueBehaviour = QueueBehaviour_default::NoQueue;
    bool defaultMusicLoop = true;
    std::string MusicMixerGroup;
    std::string NewSoundMixerGroup;
    SettingsAsset SoundSystemSetttings_Object;
    std::optional<SoundSettings> settings;

    // Raised with the new (clamped) master volume; every channel of the kind listens.
    Signal<float>& OnSoundMasterVolumeChanged() { return *_onSound; }
    Signal<float>& OnMusicMasterVolumeChanged() { return *_onMusic; }

    // The stored instance, else the first one found in the loaded scenes (then stored).
    static SoundSystem* i();
    static SoundSystem* instance() { return i(); }
    static void i(SoundSystem* s) { _instance = s; }

    float MasterSoundVolume() const { return masterSoundVolume; }
    void MasterSoundVolume(float v);
    float MasterMusicVolume() const { return masterMusicVolume; }
    void MasterMusicVolume(float v);
    void InitializeVolumes(float soundVolume, float musicVolume);

    void Initialize(SettingsAsset mySettings, SoundStore* soundstore);
    QueueBehaviour GetDefaultBehaviour() const {
        return static_cast<QueueBehaviour>(static_cast<int>(defaultQueueBehaviour));
    }
    void ReDoSettings();

    std::optional<SoundParity> GetSoundByAlias(const std::string& alias);
    std::optional<std::vector<SoundParity>> GetAllSoundByAlias(const std::string& alias);
    std::optional<MusicParity> GetMusicByAlias(const std::string& alias);
    SoundSource* GetFreeAudioSource();

    SoundSource* PlayClipCustom(engine::ClipPtr clip);
    SoundSource* PlayClipCustom(SoundConfigPtr config);
    SoundSource* PlayClipCustom(engine::ClipPtr clip, float volumen);
    SoundSource* PlayClipCustom(engine::ClipPtr clip, float volumen, float pitch, float fadeInTime,
                                float fadeOutTime, std::function<void()> onFinish,
                                QueueBehaviour queue);
    SoundSource* PlayClipAlias(const std::string& Alias, bool UseDefaultValues = false,
                               float fadeIn = 0, float fadeOut = 0,
                               std::function<void()> OnFinish = nullptr);
    SoundSource* PlayClipAlias(const std::string& Alias, float volume, float pitch,
                               QueueBehaviour queue, float fadeIn, float fadeOut,
                               std::function<void()> OnFinish);
    MusicSource* PlayMusicCustom(engine::ClipPtr clip);
    MusicSource* PlayMusicCustom(std::shared_ptr<MusicConfig> config);
    MusicSource* PlayMusicCustom(engine::ClipPtr clip, float volumen);
    MusicSource* PlayMusicCustom(engine::ClipPtr clip, float volumen, bool loop, float pitch,
                                 float fadeInTime, float fadeOutTime,
                                 std::function<void()> onFinish, QueueBehaviour queue);
    MusicSource* PlayMusicAlias(const std::string& Alias, bool UseDefaultValues = false,
                                float fadeIn = 0, float fadeOut = 0,
                                std::function<void()> OnFinish = nullptr);
    MusicSource* PlayMusicAlias(const std::string& Alias, float volume, float pitch,
                                LoopBehaviour loop, QueueBehaviour queue, float fadeIn,
                                float fadeOut, std::function<void()> OnFinish);

    void FadeMusic(float time, float targetVolume, std::function<void()> OnFinish);
    void FadeSound(SoundSource* source, float time, float targetVolume,
                   std::function<void()> Onfinish);
    bool FadeSound(const std::string& Alias, float time, float targetVolume,
                   std::function<void()> Onfinish);
    SoundSource* SearchSoundSourcePlayingThisAlias(const std::string& alias);
    bool IsPlayingMusic(const std::string& Alias) const;
    bool IsPlayingSound(const std::string& Alias) const;
    void StopClip(const engine::ClipPtr& clip, float fadeOut, std::function<void()> OnFinish);
    void StopClipAlias(const std::string& alias, float fadeOut, std::function<void()> OnFinish);
    void StopMusic(float fadeOut, std::function<void()> OnFinish);

    void Awake() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;

    // Forgets the stored instance (a new run, tests).
    static void ResetStaticState() { _instance = nullptr; }

  private:
    void FillReferences();
    SoundSource* MakeChannel(engine::GameObject* child, int n);
    static SoundSystem* _instance;
    std::shared_ptr<Signal<float>> _onSound = std::make_shared<Signal<float>>();
    std::shared_ptr<Signal<float>> _onMusic = std::make_shared<Signal<float>>();
};

// Module "SoundSystem" (symbol "VM_SND", not required, after "GameFlow: Data Load").
void RegisterSoundModules();
