/*
 * Fetches remote settings, turns their texts into typed models and keeps these in a saved profile
 * cache that the typed getters read. Initialize settles the dependency check,
 * InitializeRemoteConfig gives the client the built-in defaults and starts the fetch, and a
 * coroutine passes the finished task to CompleteFetch. Success and failure both end in
 * Init_RCMODELS, which compares version codes and decides whether the cache stays, takes the
 * defaults or takes the fetched values. Cache, update event and progress flags are static, so they
 * outlive a manager until ResetStaticState.
 */
#include "framework/remote/RemoteConfigManager.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "engine/Log.h"
#include "framework/Trace.h"

int GenericHandler::Add(std::function<void()> fn) {
    // Ids come from a growing counter and are not handed out again, so removing an old id cannot
    // hit a newer listener.
    const int id = nextId_++;
    listeners_.emplace_back(id, std::move(fn));
    return id;
}

void GenericHandler::Remove(int id) {
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                    [id](const auto& l) { return l.first == id; }),
                     listeners_.end());
}

void GenericHandler::Invoke() const {
    // Iterates over a copy, so a listener may add or remove listeners while it runs. One removed
    // during the round is still called in that round.
    const auto snapshot = listeners_;
    for (const auto& [id, fn] : snapshot)
        if (fn) fn();
}

namespace rcvalue {

namespace {

// A decimal number written with a fraction or an exponent ("2.0", "1e3").
bool DecimalText(const char* begin, const char* end) {
    // Looks at the characters only, so "1-e" passes here and is refused by the parse that follows.
    // Its use is to keep out words such as "inf" and "nan", which from_chars would accept as a
    // double.
    if (begin == end) return false;
    for (const char* c = begin; c < end; ++c)
        if (!std::isdigit(static_cast<unsigned char>(*c)) && *c != '.' && *c != 'e' && *c != 'E' &&
            *c != '-' && *c != '+')
            return false;
    return true;
}

}  // namespace

// Tries a whole number first, then a decimal text with an integral value: "2.0" gives 2, "2.5" is
// Format and "1e30" is Overflow. Use out only on Ok; for "2.5" the first try has already left 2 in
// it.
Parse ParseInt64(const std::string& text, int64_t& out) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && *begin == ' ') ++begin;
    // from_chars takes a leading minus but no plus.
    if (begin < end && *begin == '+') ++begin;
    const auto [ptr, ec] = std::from_chars(begin, end, out);
    if (ec == std::errc::result_out_of_range) return Parse::Overflow;
    // from_chars stops at the first character it cannot use, so "2.0" reads 2 with ptr at the dot
    // and goes on to the decimal branch.
    if (ec == std::errc() && ptr == end && begin != end) return Parse::Ok;
    // An integral float reads as its integer: remote editors write 2 as 2.0.
    if (!DecimalText(begin, end)) return Parse::Format;
    double value = 0;
    const auto [fptr, fec] = std::from_chars(begin, end, value);
    if (fec == std::errc::result_out_of_range) return Parse::Overflow;
    if (fec != std::errc() || fptr != end) return Parse::Format;
    if (value != std::trunc(value)) return Parse::Format;
    // The bounds differ on purpose: -2^63 fits an int64_t but 2^63 does not, and casting a double
    // outside the range is undefined.
    if (!(value >= -0x1p63 && value < 0x1p63)) return Parse::Overflow;
    out = static_cast<int64_t>(value);
    return Parse::Ok;
}

Parse ParseInt32(const std::string& text, int& out) {
    int64_t wide = 0;
    const Parse p = ParseInt64(text, wide);
    if (p != Parse::Ok) return p;
    // Checked before the cast, so 4294967297 is reported as Overflow and does not wrap to 1.
    if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
        return Parse::Overflow;
    out = static_cast<int>(wide);
    return Parse::Ok;
}

Parse ParseDouble(const std::string& text, double& out) {
    // strtod consumes nothing of an empty text, and the end check below would then let it pass as
    // 0.
    if (text.empty()) return Parse::Format;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it, so a leftover ERANGE would be
    // blamed on this number.
    errno = 0;
    out = std::strtod(text.c_str(), &end);
    // The whole text must be used up: "3.5x" is refused.
    if (end != text.c_str() + text.size()) return Parse::Format;
    if (errno == ERANGE) return Parse::Overflow;
    return Parse::Ok;
}

}  // namespace rcvalue

void RemoteConfigManager_Template::Trace_Log(const std::string& text) {
    Trace::Log(text);
}
void RemoteConfigManager_Template::Trace_LogWarning(const std::string& text) {
    Trace::LogWarning(text);
}
void RemoteConfigManager_Template::Trace_LogError(const std::string& text) {
    Trace::LogError(text);
}
// Goes to the engine's log instead of Trace; Init_RCMODELS uses it for its NOT UPDATING messages.
void RemoteConfigManager_Template::EngineLogWarning(const std::string& text) {
    engine::LogWarning(text);
}

std::string RemoteConfigManager_Template::ClientText(const std::string& id,
                                                     RCValueSource_ex& source,
                                                     platform::ConfigValue& value) {
    value = platform::RemoteConfigClient::Instance().GetValue(id);
    switch (value.source) {
        case platform::ValueSource::Static:
            source = RCValueSource_ex::StaticValue;
            break;
        case platform::ValueSource::Remote:
            source = RCValueSource_ex::RemoteValue;
            break;
        case platform::ValueSource::Default:
            source = RCValueSource_ex::DefaultValue;
            break;
    }
    return value.text;
}

bool RemoteConfigManager_Template::KeyExists(const std::string& id) {
    const auto keys = platform::RemoteConfigClient::Instance().Keys();
    return std::find(keys.begin(), keys.end(), id) != keys.end();
}

std::vector<std::string> RemoteConfigManager_Template::GetAllKeys() {
    return platform::RemoteConfigClient::Instance().Keys();
}

// Static state survives the manager. Without this, a set "tried" would keep a later manager from
// fetching. It also drops the listeners and both dependency hooks, which have to be installed
// again.
void RemoteConfigManager_Template::ResetStaticState() {
    isRemoteConfigInitialized = false;
    firstUpdate = false;
    UpToDate = false;
    tried = false;
    mySettings.reset();
    OnUpdated.Clear();
    Profile_RCSettings.reset();
    DependencyChecked = nullptr;
    WaitDependencyCheck = nullptr;
}

// Stores its inputs and then goes one of three ways: start the fetch now, wait for the dependency
// check to answer, or fall back to the held settings.
void RemoteConfigManager_Template::Initialize(std::shared_ptr<RemoteConfigSettings> so,
                                              int AppProfileVersion, bool forceNewProfile,
                                              std::function<void()> Callback) {
    Profile_VersionCode = AppProfileVersion;
    ForceNewProfile = forceNewProfile;
    mySettings = std::move(so);
    firstInitCallback = std::move(Callback);
    // A repeated call would otherwise leave two subscriptions; 0 stands for none.
    if (updatedSubscription_) OnUpdated.Remove(updatedSubscription_);
    updatedSubscription_ = OnUpdated.Add([this] { UpdateValues(); });

    // With no check installed, the dependencies count as met.
    const bool valid = !DependencyChecked || DependencyChecked();
    if (valid) {
        // Both flags are static, so a second manager does not fetch again either.
        if (!isRemoteConfigInitialized && !tried) InitializeRemoteConfig();
        return;
    }
    if (!WaitDependencyCheck) {
        DependencyCheckFailed();
        return;
    }
    // Set before the call, because the check may answer from inside it, and the lambda ignores an
    // answer while the flag is off.
    waitingDependencies_ = true;
    engine::Weak<RemoteConfigManager_Template> self(this);
    WaitDependencyCheck([self](bool passed) {
        auto* manager = self.Get();
        // Ignores an answer for a destroyed or disabled manager, and a second answer to the same
        // wait.
        if (!manager || !manager->waitingDependencies_) return;
        manager->waitingDependencies_ = false;
        if (passed) {
            if (!isRemoteConfigInitialized && !tried) manager->InitializeRemoteConfig();
        } else {
            manager->DependencyCheckFailed();
        }
    });
}

// Only the String type uses StringValue; each other type is passed on as its IntValue.
RemoteConfigManager_Template::DefaultsMap RemoteConfigManager_Template::GetDefaults(
    const RemoteConfigSettings& settings) const {
    DefaultsMap defaults;
    for (const auto& [key, value] : settings.DefaultsDictionary) {
        if (value.Type == RC_DefaultsValueTypes::String)
            defaults.emplace_back(key, value.StringValue);
        else
            defaults.emplace_back(key, value.IntValue);
    }
    return defaults;
}

// Keeps the defaults in defaults_ as well, because the model building and ClientHoldsRemoteValues
// walk the same list later. Integers are widened to 64 bits for the client, and for a repeated key
// the last entry wins there. Null settings give an empty list.
void RemoteConfigManager_Template::HandDefaultsToClient() {
    defaults_ = mySettings ? GetDefaults(*mySettings) : DefaultsMap{};
    std::map<std::string, platform::RemoteConfigClient::Default> forClient;
    for (const auto& [key, value] : defaults_) {
        if (const auto* number = std::get_if<int>(&value))
            forClient[key] = int64_t{*number};
        else
            forClient[key] = std::get<std::string>(value);
    }
    platform::RemoteConfigClient::Instance().SetDefaults(forClient);
}

void RemoteConfigManager_Template::InitializeRemoteConfig() {
    waitingDependencies_ = false;
    // Handed over before the fetch starts, so the client has the defaults whether or not the fetch
    // succeeds.
    HandDefaultsToClient();
    auto& client = platform::RemoteConfigClient::Instance();
    client.SetDeveloperMode(true);
    fetchTask_ = client.FetchAsync(5.0);
    Trace_Log("RemoteConfig configured! Updating...");
    // Set when the fetch starts, not when it ends, so an Initialize call in between does not start
    // another.
    tried = true;
    if (gameObject())
        StartCoroutine(WaitForFetch());
    else
        Trace_LogError("RC: the manager is not on an object; the fetch is never checked");
}

engine::Routine RemoteConfigManager_Template::WaitForFetch() {
    co_await engine::WaitUntil([this] { return !fetchTask_ || fetchTask_->IsCompleted(); });
    // Moved into a local that lives through the callbacks below: a fetch started by one of them
    // would replace the member but not the task being read.
    if (auto task = std::move(fetchTask_)) CompleteFetch(*task);
}

void RemoteConfigManager_Template::CompleteFetch(const platform::FetchTask& task) {
    if (task.Succeeded()) {
        // Must come before Init_RCMODELS, which reads its values through the client. Listeners are
        // told next, when the cache is settled, and the ready callback comes after them.
        platform::RemoteConfigClient::Instance().ActivateFetched();
        isRemoteConfigInitialized = true;
        Init_RCMODELS(false);
        OnUpdated.Invoke();
        ReportReady();
        Trace_Log("RemoteConfig Updated");
        return;
    }
    // A failed or cancelled fetch still prepares the cache and reports ready, so the start of the
    // game does not hang on the network. OnUpdated is not raised, and firstUpdate is left as it
    // was.
    Init_RCMODELS(true);
    if (task.IsCanceled())
        Trace_Log("RemoteConfig update task cancelled!");
    else
        Trace_Log("RemoteConfig update task Faulted! " + task.Error());
    ReportReady();
}

// InitializeRemoteConfig has not run on this path, so the defaults are handed over here. "tried"
// stays unset, which lets a later Initialize attempt the fetch.
void RemoteConfigManager_Template::DependencyCheckFailed() {
    Trace_LogWarning("RC: online services unavailable, using the held remote settings");
    HandDefaultsToClient();
    Init_RCMODELS(true);
    ReportReady();
}

void RemoteConfigManager_Template::ReportReady() {
    if (!firstInitCallback) return;
    // The member is emptied before the call, so one Initialize reports at most once and a callback
    // that calls Initialize again does not lose its new callback. A moved-from std::function has
    // no specified content, hence the explicit nullptr.
    auto callback = std::move(firstInitCallback);
    firstInitCallback = nullptr;
    callback();
}

// Looks at the text defaults only, since integers do not become models; a remote integer alone
// does not count.
bool RemoteConfigManager_Template::ClientHoldsRemoteValues() const {
    auto& client = platform::RemoteConfigClient::Instance();
    for (const auto& [key, value] : defaults_)
        if (std::holds_alternative<std::string>(value) &&
            client.GetValue(key).source == platform::ValueSource::Remote)
            return true;
    return false;
}

// Settles the cache by version code. With app version 5 and remote version 7, a cache filled
// before stays and an unfilled one takes the defaults. With remote version 5 or lower the fetched
// models are applied and UpToDate turns true, unless the update failed and the client holds no
// remote text for a filled cache.
void RemoteConfigManager_Template::Init_RCMODELS(bool afterFailure) {
    UpToDate = false;
    int remoteVersion = 1;
    bool versionReadable = true;
    // A version beyond what a version code holds is no version of any build: its values are
    // not applied (read narrowed, 4294967297 would pass as 1).
    std::optional<int64_t> outOfRange;
    if (KeyExists("LAST_APP_VERSION")) {
        RCValueSource_ex source;
        remoteVersion = GetValue<int>("LAST_APP_VERSION", source);
        versionReadable = source != RCValueSource_ex::Error;
        if (versionReadable) {
            RCValueSource_ex wideSource;
            const int64_t wide = GetValue<int64_t>("LAST_APP_VERSION", wideSource);
            if (wideSource != RCValueSource_ex::Error &&
                (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()))
                outOfRange = wide;
        }
    } else {
        Trace_LogError(
            "RC: LAST_APP_VERSION DOES NOT EXIST! USING 1 AS APP VERSION! PLEASE SET A "
            "LAST_APP_VERSION");
    }

    auto cache = std::make_shared<RemoteConfig_Profile>();
    // A forced new profile skips Load and starts blank, so settings saved earlier have no part in
    // the checks below.
    if (!ForceNewProfile) cache = std::make_shared<RemoteConfig_Profile>(cache->Load());
    // Published before the checks, so the early returns below still leave the getters with the
    // loaded settings. CacheHolds needs it in place too.
    Profile_RCSettings = cache;

    // Values under a version that cannot be read may be meant for a later build:
    // a cache that was filled before stays.
    if (!versionReadable && cache->UpdatedFirstTime) {
        EngineLogWarning("RC: LAST_APP_VERSION cannot be read, NOT UPDATING!");
        return;
    }
    if (outOfRange) {
        EngineLogWarning("RC: LAST_APP_VERSION " + std::to_string(*outOfRange) +
                         " is out of range, NOT UPDATING!");
        // An unfilled cache goes on and gets the built-in defaults further down, so the game does
        // not start without settings.
        if (cache->UpdatedFirstTime) return;
    }
    if (Profile_VersionCode < remoteVersion && cache->UpdatedFirstTime) {
        EngineLogWarning("RC: App Version is " + std::to_string(Profile_VersionCode) +
                         ", but RC Version is " + std::to_string(remoteVersion) +
                         ", NOT UPDATING!");
        return;
    }
    // Without any remote value held, a failure would only re-apply the built-in
    // defaults: a cache that was filled before stays as it is.
    if (afterFailure && cache->UpdatedFirstTime && !ClientHoldsRemoteValues()) {
        Trace_LogWarning(
            "RC: no remote values held after a failed update, keeping the cached settings");
        return;
    }

    std::vector<std::shared_ptr<RemoteConfigModel>> defaultModels;
    const auto fetchedModels = Get_RC_InitialSettings(defaults_, defaultModels);
    // Fetched values may be meant for a later build, while the defaults came with this one.
    if (outOfRange || Profile_VersionCode < remoteVersion) {
        for (const auto& model : defaultModels) SetSetting(model);
    } else {
        UpToDate = true;
        for (const auto& model : fetchedModels) SetSetting(model);
    }
    // Set before Save so that the flag is stored too; the next start then knows that this cache
    // was filled.
    cache->UpdatedFirstTime = true;
    cache->Save();
}

namespace {

// Whether the cached settings hold a model under the key.
bool CacheHolds(const std::string& key) {
    // Compares the key that each stored model reports itself and skips empty slots. With no cache
    // the answer is false.
    const auto& cache = RemoteConfigManager_Template::Profile_RCSettings;
    bool held = false;
    if (cache)
        cache->VisitSlots([&](const char*, const auto& slot) {
            if (slot && slot->key() == key) held = true;
        });
    return held;
}

}  // namespace

// Builds both lists in one pass over the text defaults and skips integers, which have no model. If
// a fetched text cannot be taken and the cache holds that key, nothing is added to the fetched
// list, so SetSetting is not called for it and the cached model stays.
std::vector<std::shared_ptr<RemoteConfigModel>>
RemoteConfigManager_Template::Get_RC_InitialSettings(
    const DefaultsMap& CSV_defaults,
    std::vector<std::shared_ptr<RemoteConfigModel>>& defaults) const {
    std::vector<std::shared_ptr<RemoteConfigModel>> fetched;
    defaults.clear();
    for (const auto& [key, value] : CSV_defaults) {
        const auto* text = std::get_if<std::string>(&value);
        if (!text) continue;
        auto model = Deserialize_RCModel(key, GetValue<std::string>(key));
        auto byDefault = Deserialize_RCModel(key, *text);
        // A fetched value that cannot be taken keeps the cached model; with none cached, the
        // default stands in.
        if (!model && byDefault && !CacheHolds(key)) model = byDefault;
        if (model) fetched.push_back(std::move(model));
        // Where the default stood in above, both lists share the same model object.
        if (byDefault) defaults.push_back(std::move(byDefault));
    }
    return fetched;
}

bool RemoteConfigManager_Template::SetSetting(const std::shared_ptr<RemoteConfigModel>& model) {
    if (Profile_RCSettings) Profile_RCSettings->SetSetting(model);
    return true;
}

// The manager's own listener on OnUpdated, so the flag means that at least one update succeeded
// since the last reset.
void RemoteConfigManager_Template::UpdateValues() {
    firstUpdate = true;
}

// The listener captures this manager and the event is static, so it must be removed here. Clearing
// the waiting flag makes a late dependency answer do nothing.
void RemoteConfigManager_Template::OnDisable() {
    waitingDependencies_ = false;
    if (updatedSubscription_) OnUpdated.Remove(updatedSubscription_);
    updatedSubscription_ = 0;
}

void RemoteConfigManager_Template::DumpState(nlohmann::json& out) const {
    out["isRemoteConfigInitialized"] = isRemoteConfigInitialized;
    out["UpToDate"] = UpToDate;
    out["tried"] = tried;
    out["Profile_VersionCode"] = Profile_VersionCode;
}

namespace {

// Null means "nothing to take", for an empty text as well as for one that cannot be read;
// Get_RC_InitialSettings then decides what stands in.
template <class Model>
std::shared_ptr<RemoteConfigModel> Read(const std::string& value) {
    if (value.empty()) return nullptr;
    auto model = std::make_shared<Model>();
    if (!ReadRemoteModel(value, *model)) return nullptr;
    return model;
}

// "EXPERIENCE": the rank table needs the floor of rank 2 (at least two entries) and the three
// tables whole numbers only. A model that fails is not taken, with an error naming why.
std::shared_ptr<RemoteConfigModel> ReadExperience(const std::string& value) {
    // An empty value is refused quietly, without the error that the checks below log.
    if (value.empty()) return nullptr;
    const RCJson j = engine::ParseJsonWithin<RCJson>(value);
    // Holds the first reason found; once it is set, the later checks are skipped.
    std::string why;
    if (j.is_discarded() || !j.is_object()) why = "not a JSON object";
    for (const char* name : {"EXP_TO_NEXT_LEVEL", "EXP_WIN", "EXP_LOSE"}) {
        if (!why.empty()) break;
        const auto it = j.find(name);
        // A missing table is no fault at this point; for EXP_TO_NEXT_LEVEL the count check on the
        // finished model follows.
        if (it == j.end()) continue;
        const bool wholeNumbers =
            it->is_array() && std::all_of(it->begin(), it->end(), [](const RCJson& e) {
                // Unsigned numbers are tested first, because is_number_integer is true for them as
                // well and reading a huge one as int64_t would wrap: 18446744073709551615 would
                // become -1 and pass.
                if (e.is_number_unsigned()) return e.get<uint64_t>() <= uint64_t{std::numeric_limits<int>::max()};
                if (e.is_number_integer())
                    return e.get<int64_t>() >= std::numeric_limits<int>::min() &&
                           e.get<int64_t>() <= std::numeric_limits<int>::max();
                return false;
            });
        if (!wholeNumbers) why = std::string(name) + " is not a list of whole numbers";
    }
    auto model = std::make_shared<Experience_RCSettings>();
    if (why.empty() && !ReadRemoteModel(value, *model)) why = "not a JSON object";
    // An empty list passes the whole-number test above, so it is caught here, as is a list with a
    // single entry.
    if (why.empty() && model->EXP_TO_NEXT_LEVEL.size() < 2)
        why = "EXP_TO_NEXT_LEVEL holds " + std::to_string(model->EXP_TO_NEXT_LEVEL.size()) +
              " entries, at least 2 are needed";
    if (!why.empty()) {
        Trace::LogError("EXP: RC VARIABLE: EXPERIENCE not taken: " + why);
        return nullptr;
    }
    return model;
}

// The member pointer names the slot to read. With no cache or an empty slot, the answer is one
// shared default-built model per type, so callers need no null check. The reference points into
// the cache, which Init_RCMODELS replaces, so ask again after an update instead of keeping it.
template <class Model>
const Model& SlotOrEmpty(std::shared_ptr<Model> RemoteConfig_Profile::*slot) {
    static const Model empty;
    const auto& cache = RemoteConfigManager_Template::Profile_RCSettings;
    if (!cache || !((*cache).*slot)) return empty;
    return *((*cache).*slot);
}

}  // namespace

// Picks the model type by exact key; only the experience settings have a stricter reader. An
// unknown key gives null and is left out of both lists, so a new kind of settings needs a line
// here besides its slot in the profile.
std::shared_ptr<RemoteConfigModel> RemoteConfigManager::Deserialize_RCModel(
    const std::string& key, const std::string& value) const {
    if (key == GamePlay_RCSettings::RC_KEY) return Read<GamePlay_RCSettings>(value);
    if (key == Experience_RCSettings::RC_KEY) return ReadExperience(value);
    if (key == Challenges_RCSettings::RC_KEY) return Read<Challenges_RCSettings>(value);
    if (key == Roulette_RCSettings::RC_KEY) return Read<Roulette_RCSettings>(value);
    if (key == InternalAds_RCSettings::RC_KEY) return Read<InternalAds_RCSettings>(value);
    if (key == IAPS_RCSettings::RC_KEY) return Read<IAPS_RCSettings>(value);
    if (key == InGame_RCSettings::RC_KEY) return Read<InGame_RCSettings>(value);
    if (key == Booster_RCSettings::RC_KEY) return Read<Booster_RCSettings>(value);
    if (key == Bot_RCSettings::RC_KEY) return Read<Bot_RCSettings>(value);
    if (key == Tutorials_RCSettings::RC_KEY) return Read<Tutorials_RCSettings>(value);
    if (key == SinglePlayer_RCSettings::RC_KEY) return Read<SinglePlayer_RCSettings>(value);
    if (key == ADS_RCSettings::RC_KEY) return Read<ADS_RCSettings>(value);
    return nullptr;
}

// This getter and those below differ only in the slot they name. They read the static cache, so
// before the first Init_RCMODELS they answer with the empty model.
const GamePlay_RCSettings& RemoteConfigManager::GamePlaySettings() {
    return SlotOrEmpty(&RemoteConfig_Profile::RC_GamePlaySettings);
}
const Experience_RCSettings& RemoteConfigManager::ExperienceSettings() {
    return SlotOrEmpty(&RemoteConfig_Profile::RC_ExperienceSettings);
}
const Challenges_RCSettings& RemoteConfigManager::ChallengesSettings() {
    return SlotOrEmpty(&RemoteConfig_Profile::RC_ChallengesSettings);
}
const Roulette_RCSettings& RemoteConfigManager::RouletteSettings() {
    return SlotOrEmpty(&RemoteConfig_Profile::RC_RouletteSettings);
}
const InternalAds_RCSettings& RemoteConfigManager::InternalAdsSettings() {
    return SlotOrEmpty(&RemoteConfig_Profile::RC_InternalAdsSettings);
}
const IAPS_RCSettings& RemoteConfigManager::IAPSSettings() {
    return SlotOrEmpty(&RemoteConfig_Profile::RC_IAPS);
}
const InGame_RCSettings& RemoteConfigManager::InGameSettings() {
    return SlotOrEmpty(&RemoteConfig_Profile::RC_INGAME);
}
const Booster_RCSettings& RemoteConfigManager::BoosterSettings() {
    return SlotOrEmpty(&RemoteConfig_Profile::RC_BOOSTER);
}
const Bot_RCSettings& RemoteConfigManager::BotSettings() {
    return SlotOrEmpty(&RemoteConfig_Profile::RC_BOT);
}
const Tutorials_RCSettings& RemoteConfigManager::TutorialSettings() {
    return SlotOrEmpty(&RemoteConfig_Profile::RC_TutorialsSettings);
}
const SinglePlayer_RCSettings& RemoteConfigManager::SinglePlayerSettings() {
    return SlotOrEmpty(&RemoteConfig_Profile::RC_SinglePlayerSettings);
}
const ADS_RCSettings& RemoteConfigManager::ADSSettings() {
    return SlotOrEmpty(&RemoteConfig_Profile::RC_ADSSettings);
}
