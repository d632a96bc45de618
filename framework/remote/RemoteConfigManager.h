#pragma once

// Module "Remote Config": the typed remote settings, one model per remote key.
//
//   const InGame_RCSettings& g = RemoteConfigManager::InGameSettings();  // zero state until
//   applied int v = RemoteConfigManager_Template::GetValue<int>("LAST_APP_VERSION");
//   RemoteConfigManager_Template::OnUpdated.Add([] { ... });            // after a successful fetch
//
// Start: Initialize(settings, versionCode, forceNewProfile, callback) hands the
// defaults to the remote-configuration client and makes one fetch (five-second
// cache expiry), checked once per frame. Either way the models are then applied
// under the "LAST_APP_VERSION" rule from the cache "cloud_data" and the callback
// (the module's ready report) runs once. When the online services' dependency
// check fails, the same failed-fetch road runs at once.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "engine/Object.h"
#include "framework/config/RemoteConfigModels.h"
#include "framework/remote/RemoteConfigSettings.h"
#include "framework/remote/RemoteConfig_Profile.h"
#include "platform/remoteconfig/RemoteConfigClient.h"

enum class RCValueSource_ex { StaticValue = 0, RemoteValue = 1, DefaultValue = 2, Error = 3 };

// A parameterless notification; listeners added or removed during a firing take
// effect from the next one.
class GenericHandler {
  public:
    int Add(std::function<void()> fn);
    void Remove(int id);
    void Invoke() const;
    void Clear() { listeners_.clear(); }
    std::size_t Count() const { return listeners_.size(); }

  private:
    std::vector<std::pair<int, std::function<void()>>> listeners_;
    int nextId_ = 1;
};

class RemoteConfigManager_Template : public engine::Component {
  public:
    using DefaultValue = std::variant<int, std::string>;
    using DefaultsMap = std::vector<std::pair<std::string, DefaultValue>>;

    static inline bool isRemoteConfigInitialized = false;
    static inline bool firstUpdate = false;
    static inline bool UpToDate = false;
    static inline bool tried = false;
    static inline std::shared_ptr<RemoteConfigSettings> mySettings;
    static inline GenericHandler OnUpdated;
    static inline std::shared_ptr<RemoteConfig_Profile> Profile_RCSettings;

    std::function<void()> firstInitCallback;
    int Profile_VersionCode = 0;
    bool ForceNewProfile = false;

    // The online services' dependency check, as the module sees it: whether it
    // has passed, and a way to hear its outcome once (true: passed). The module
    // wires these to the online-services gate; by default the check counts as passed.
    static inline std::function<bool()> DependencyChecked;
    static inline std::function<void(std::function<void(bool valid)>)> WaitDependencyCheck;

    virtual void Initialize(std::shared_ptr<RemoteConfigSettings> so, int AppProfileVersion,
                            bool forceNewProfile, std::function<void()> Callback);
    virtual DefaultsMap GetDefaults(const RemoteConfigSettings& settings) const;
    virtual std::shared_ptr<RemoteConfigModel> Deserialize_RCModel(
        const std::string& key, const std::string& value) const = 0;

    // Starts the fetch (run once the dependencies are valid).
    void InitializeRemoteConfig();
    // The failed-check road: models from the held values or the cache, then ready.
    void DependencyCheckFailed();

    // Fetched models, and the default models through `defaults`, in defaults order.
    std::vector<std::shared_ptr<RemoteConfigModel>> Get_RC_InitialSettings(
        const DefaultsMap& CSV_defaults,
        std::vector<std::shared_ptr<RemoteConfigModel>>& defaults) const;
    bool SetSetting(const std::shared_ptr<RemoteConfigModel>& model);

    template <class T>
    static T GetValue(const std::string& id) {
        RCValueSource_ex source;
        return GetValue<T>(id, source);
    }
    template <class T>
    static T GetValue(const std::string& id, RCValueSource_ex& source);
    // Answers false before the first successful fetch and for unknown keys.
    template <class T>
    static bool TryGetValue(const std::string& id, T& value) {
        if (!isRemoteConfigInitialized) {
            Trace_LogError("RemoteConfig Error! Firebase Not Initialized");
            return false;
        }
        if (!KeyExists(id)) {
            Trace_LogError("RemoteConfig Error! " + id + " Cannot be found on the RemoteConfig");
            return false;
        }
        RCValueSource_ex source;
        value = GetValue<T>(id, source);
        return source != RCValueSource_ex::Error;
    }
    static bool KeyExists(const std::string& id);
    static std::vector<std::string> GetAllKeys();

    // Forgets the static state (a fresh run in tests).
    static void ResetStaticState();

    void OnDisable() override;
    void DumpState(nlohmann::json& out) const override;

  protected:
    RemoteConfigManager_Template() = default;
    RemoteConfigManager_Template(const RemoteConfigManager_Template& other) = default;

  private:
    engine::Routine WaitForFetch();
    void CompleteFetch(const platform::FetchTask& task);
    void Init_RCMODELS(bool afterFailure);
    void HandDefaultsToClient();
    void ReportReady();
    bool ClientHoldsRemoteValues() const;
    void UpdateValues();

    static void Trace_Log(const std::string& text);
    static void Trace_LogWarning(const std::string& text);
    static void Trace_LogError(const std::string& text);
    static void EngineLogWarning(const std::string& text);
    static std::string ClientText(const std::string& id, RCValueSource_ex& source,
                                  platform::ConfigValue& value);
    template <class T>
    static T DefaultFor(const std::string& id, RCValueSource_ex& source);

    DefaultsMap defaults_;
    std::shared_ptr<platform::FetchTask> fetchTask_;
    int updatedSubscription_ = 0;
    bool waitingDependencies_ = false;
};

class RemoteConfigManager
    : public engine::ComponentT<RemoteConfigManager, RemoteConfigManager_Template> {
  public:
    RemoteConfigManager() = default;
    std::shared_ptr<RemoteConfigModel> Deserialize_RCModel(const std::string& key,
                                                           const std::string& value) const override;

    // The cache's models; a slot that was never filled reads as a zero-state model.
    static const GamePlay_RCSettings& GamePlaySettings();
    static const Experience_RCSettings& ExperienceSettings();
    static const Challenges_RCSettings& ChallengesSettings();
    static const Roulette_RCSettings& RouletteSettings();
    static const InternalAds_RCSettings& InternalAdsSettings();
    static const IAPS_RCSettings& IAPSSettings();
    static const InGame_RCSettings& InGameSettings();
    static const Booster_RCSettings& BoosterSettings();
    static const Bot_RCSettings& BotSettings();
    static const Tutorials_RCSettings& TutorialSettings();
    static const SinglePlayer_RCSettings& SinglePlayerSettings();
    static const ADS_RCSettings& ADSSettings();
};

// ---- typed values ------------------------------------------------------------

namespace rcvalue {
template <class T>
inline const char* TypeName() {
    if constexpr (std::is_same_v<T, bool>)
        return "Boolean";
    else if constexpr (std::is_same_v<T, int>)
        return "Int32";
    else if constexpr (std::is_same_v<T, int64_t>)
        return "Int64";
    else if constexpr (std::is_same_v<T, double>)
        return "Double";
    else if constexpr (std::is_same_v<T, float>)
        return "Single";
    else if constexpr (std::is_same_v<T, std::string>)
        return "String";
    else if constexpr (std::is_same_v<T, std::vector<uint8_t>>)
        return "Byte[]";
    else
        return typeid(T).name();
}
// Outcome of parsing a text as a number.
enum class Parse { Ok, Format, Overflow };
Parse ParseInt64(const std::string& text, int64_t& out);
Parse ParseInt32(const std::string& text, int& out);
Parse ParseDouble(const std::string& text, double& out);
}  // namespace rcvalue

template <class T>
T RemoteConfigManager_Template::DefaultFor(const std::string& id, RCValueSource_ex& source) {
    if (!mySettings) {
        Trace_LogWarning(
            "RC: RC Variable " + id +
            " was called before RC Initialization -> Forcing settings Load to access defaults");
        if (auto loaded = RemoteConfigSettings::Load())
            mySettings = std::make_shared<RemoteConfigSettings>(*loaded);
        if (!mySettings) {
            Trace_LogError("RC: RemoteConfigManager cannot load Defaults!");
            return T{};
        }
    }
    RC_DefaultsValue value;
    const bool has = mySettings->DefaultsDictionary.TryGetValue(id, value);
    if constexpr (std::is_same_v<T, int>) {
        if (has) {
            if (value.Type != RC_DefaultsValueTypes::Int)
                Trace_LogWarning("RC: Accesing to Defaults for " + id + " You asked for " +
                                 rcvalue::TypeName<T>() +
                                 " but defaults for this Variable are Set in STRING type");
            source = RCValueSource_ex::DefaultValue;
            return value.IntValue;
        }
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (has) {
            if (value.Type != RC_DefaultsValueTypes::String)
                Trace_LogWarning("RC: Accesing to Defaults for " + id + " You asked for " +
                                 rcvalue::TypeName<T>() +
                                 " but defaults for this Variable are Set in INT type");
            source = RCValueSource_ex::DefaultValue;
            return value.StringValue;
        }
    }
    Trace_LogWarning("RemoteConfig Error! " + id + " Cannot be found on the RemoteConfig");
    return T{};
}

template <class T>
T RemoteConfigManager_Template::GetValue(const std::string& id, RCValueSource_ex& source) {
    source = RCValueSource_ex::Error;
    if (!KeyExists(id)) return DefaultFor<T>(id, source);
    platform::ConfigValue value;
    const std::string text = ClientText(id, source, value);
    const auto fail = [&](rcvalue::Parse why) {
        if (why == rcvalue::Parse::Format)
            Trace_LogWarning("RemoteConfig Error: Cannot convert data on " + id + " to " +
                             rcvalue::TypeName<T>());
        else
            Trace_LogWarning("RemoteConfig Error: data on " + id + " is not " +
                             rcvalue::TypeName<T>());
        source = RCValueSource_ex::Error;
        return T{};
    };
    if constexpr (std::is_same_v<T, bool>) {
        std::string lower = text;
        for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "true" || text == "1") return true;
        if (lower == "false" || text == "0") return false;
        if (auto b = value.AsBool()) return *b;
        return fail(rcvalue::Parse::Format);
    } else if constexpr (std::is_same_v<T, double>) {
        if (auto d = value.AsDouble()) return *d;
        double out = 0;
        const auto p = rcvalue::ParseDouble(text, out);
        return p == rcvalue::Parse::Ok ? out : fail(p);
    } else if constexpr (std::is_same_v<T, int64_t>) {
        if (auto l = value.AsLong()) return *l;
        int64_t out = 0;
        const auto p = rcvalue::ParseInt64(text, out);
        return p == rcvalue::Parse::Ok ? out : fail(p);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return text;
    } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
        return value.AsBytes();
    } else if constexpr (std::is_same_v<T, int>) {
        if (auto l = value.AsLong())
            return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(*l)));
        int out = 0;
        const auto p = rcvalue::ParseInt32(text, out);
        return p == rcvalue::Parse::Ok ? out : fail(p);
    } else {
        Trace_LogWarning(std::string("RemoteConfig Error: Type ") + rcvalue::TypeName<T>() +
                         " Unsuported");
        source = RCValueSource_ex::Error;
        return T{};
    }
}
