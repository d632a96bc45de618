/*
 * Initialize keeps the usable records of the remote list and reads the settings; a lookup then
 * picks the first record that runs at the online time, and Store caches it in currentChallenge
 * with its images and tint. CurrentChallenge answers from that cache, GetActiveChallenge refreshes
 * it, and while the clock is unknown a background lookup refreshes it later. The points live in
 * the profile; the cached challenge only sets their cap. The initializer adds the manager first
 * and initialises it once the settings loader answers, so until then the list is empty.
 */
#include "progression/challenges/ChallengesManager.h"

#include <algorithm>
#include <limits>

#include "framework/DebugEvent.h"
#include "framework/Trace.h"
#include "framework/remote/RemoteConfigManager.h"
#include "framework/time/TimeSystem.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"

namespace {

// The first record that runs at `gmt`.
std::optional<ChallengeData> FirstRunning(const std::vector<ChallengeData>& list,
                                          const DateTime& gmt) {
    for (const ChallengeData& c : list)
        if (c.RunsAt(gmt)) return c;
    return std::nullopt;
}

}  // namespace

ChallengesManager* ChallengesManager::i() {
    if (ChallengesManager* m = _instance.Get()) return m;
    // The weak reference reads as null once the manager is destroyed, so a later call searches
    // again instead of answering a dead object.
    _instance = engine::FindObjectOfType<ChallengesManager>();
    return _instance.Get();
}

void ChallengesManager::ResetStaticState() {
    _instance = nullptr;
}

// The registration is found by its owner, so that a copy of the manager never takes the
// original's away.
ChallengesManager::~ChallengesManager() { DebugEvent::UnregisterListener(this); }

void ChallengesManager::OnDestroy() { DebugEvent::UnregisterListener(this); }

void ChallengesManager::Initialize(SettingsAsset asset) {
    // The first manager initialised stays the singleton while it lives; a later one works but does
    // not replace it.
    if (!_instance.Get()) _instance = this;
    initialized_ = true;
    // Removing the owner's registration first keeps a second Initialize from leaving two
    // listeners, which would handle each theme twice.
    DebugEvent::UnregisterListener(this);
    DebugEvent::RegisterListener([this](DebugEvent& e) { OnDebugEvent(e); }, this);

    challenges.clear();
    for (const ChallengeData& c : RemoteConfigManager::ChallengesSettings().CHALLENGES) {
        const std::string problem = ChallengeRecordProblem(c);
        if (!problem.empty()) {
            Trace::LogError("Challenges: the challenge \"" + c.id + "\" is left out: " + problem);
            // One bad record costs only itself; the rest of the list still loads.
            continue;
        }
        challenges.push_back(c);
    }

    // Starting from fresh settings means that a second Initialize without an asset does not keep
    // the images of the first.
    settings = ChallengesSettings();
    hasSettings_ = false;
    std::string error;
    std::vector<std::string> warnings;
    if (!asset) {
        Trace::LogError(std::string("Challenges: no settings \"") + prefsPathFromResources +
                        "\"; the default images are shown and no challenge ids are known");
    } else if (!ChallengesSettings::Read(*asset, settings, &error, &warnings)) {
        Trace::LogError("Challenges: " + error +
                        "; the default images are shown and no challenge ids are known");
    } else {
        hasSettings_ = true;
        for (const std::string& w : warnings) Trace::LogError("Challenges: settings: " + w);
    }
}

std::optional<ChallengeData> ChallengesManager::CurrentChallenge() {
    // The cached challenge is answered without checking its end date, so an ended one stays until
    // a new lookup. With nothing cached, each call looks again.
    if (currentChallenge) return currentChallenge;
    return GetActiveChallenge();
}

std::optional<ChallengeData> ChallengesManager::GetChallengeData(const DateTime_Online& now) const {
    return FirstRunning(challenges, now.GMT);
}

// Works on its own copy, so the records in the list stay without images. The lookups go by c.id,
// which must be final before the call.
ChallengeData ChallengesManager::WithImages(ChallengeData c) const {
    c.SetChallengeImage(settings.GetTitleImage(c.id));
    c.SetBoneImage(settings.GetBoneImage(c.id));
    c.SetTrophyImage(settings.GetTrophyImage(c.id));
    c.SetLightbackColor(settings.GetLightbackColor(c.id));
    return c;
}

void ChallengesManager::Store(std::optional<ChallengeData> found) {
    // An empty result clears the cache as well, which is how an ended challenge disappears when no
    // other runs.
    currentChallenge = found ? std::optional(WithImages(std::move(*found))) : std::nullopt;
}

std::optional<ChallengeData> ChallengesManager::GetActiveChallenge() {
    // With no records the answer is none whatever the time, so the clock is not asked for.
    if (challenges.empty()) {
        currentChallenge.reset();
        return currentChallenge;
    }
    if (const auto now = TimeSystem::OnlineTimeNow()) {
        Store(GetChallengeData(*now));
        return currentChallenge;
    }
    // The online clock is being fetched: the one found last stands until it arrives.
    LookAgainWhenTheClockArrives();
    return currentChallenge;
}

void ChallengesManager::LookAgainWhenTheClockArrives() {
    // One lookup at a time: callers that ask every frame while the clock is missing do not each
    // start another.
    if (lookingUp_) return;
    lookingUp_ = true;
    engine::Weak<ChallengesManager> self(this);
    FindActiveChallengeAsync().Then(
        [self](const engine::Task<std::optional<ChallengeData>>& t) {
            // The manager may be destroyed before the clock answers; the result is then dropped.
            ChallengesManager* m = self.Get();
            if (!m) return;
            m->lookingUp_ = false;
            m->Store(t.Result());
        });
}

engine::Task<std::optional<ChallengeData>> ChallengesManager::FindActiveChallengeAsync() {
    // A copy: the manager may be gone when the clock answers.
    std::vector<ChallengeData> list = challenges;
    if (list.empty()) co_return std::nullopt;
    // From here on only locals are used, because the wait can outlast the manager.
    const DateTime_Online now = co_await TimeSystem::GetDateTimeOnlineAsync(false);
    co_return FirstRunning(list, now.GMT);
}

void ChallengesManager::AddChallengePoints(int points, bool animate) {
    Profile* profile = ProfileServices::Get().Profile_();
    if (!profile) {
        Trace::LogError("Challenges: no profile to add " + std::to_string(points) + " points to");
        return;
    }
    lastChallengePoints = profile->ChallengePoints();
    // Added in 64 bits and then clamped: 2147483647 + 5 would overflow an int, and here it stays
    // at 2147483647.
    const long long sum = static_cast<long long>(lastChallengePoints) + points;
    int total = static_cast<int>(
        std::clamp<long long>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    // Only the cached challenge counts; no lookup is made here. The check for rewards also keeps
    // back() off an empty track.
    if (currentChallenge && !currentChallenge->rewards.empty()) {
        // The last step is the highest, as records with an unsorted track are left out. With steps
        // 10, 50, 100 and 90 points, adding 30 gives 120 and is cut to 100. There is no lower
        // limit: 0 and -1 give -1.
        total = std::min(total, currentChallenge->StepPoints().back());
        animateChallenge = animate;
    }
    profile->ChallengePoints(total);
}

void ChallengesManager::ResetChallenge() {
    // The lookup comes before the profile's reset, so that a reset which asks for the current
    // challenge meets the new one and not the one that ended.
    GetActiveChallenge();
    if (Profile* profile = ProfileServices::Get().Profile_()) profile->ResetChallenge();
}

std::string ChallengesManager::ThemeChallengeId(const std::string& theme) {
    static const std::pair<const char*, const char*> kThemes[] = {
        {"Cheese", "CHEESE_RUN"},       {"GoldenRun", "GOLDEN_RUN"}, {"Halloween", "HALLOWEEN_RUN"},
        {"Jelly", "JELLY_RUN"},         {"VelmorRun", "TENTACLE_RUN"}, {"Watermelon", "WATERMELON_RUN"},
    };
    // The comparison is case-sensitive: "Halloween" gives "HALLOWEEN_RUN", while "halloween" comes
    // back unchanged.
    for (const auto& [name, id] : kThemes)
        if (theme == name) return id;
    return theme;
}

void ChallengesManager::OnDebugEvent(const DebugEvent& e) {
    if (!e.challengeTheme) return;
    // Called for its effect: it fills the cache when nothing has been looked up yet.
    CurrentChallenge();
    if (!currentChallenge) {
        Trace::LogWarning("Challenges: no challenge runs to take the theme " + *e.challengeTheme);
        return;
    }
    // The id changes first because WithImages looks everything up by it. Only the cached copy is
    // renamed, so the next lookup that reaches Store puts the list's own record back.
    currentChallenge->id = ThemeChallengeId(*e.challengeTheme);
    currentChallenge = WithImages(std::move(*currentChallenge));
}

std::vector<std::string> ChallengesManager::GetAllChallengesIDs() const {
    return settings.GetAllChallengesIDs();
}

std::string ChallengesManager::GetTrophyImage(const std::string& key) const {
    return settings.GetTrophyImage(key);
}

std::string ChallengesManager::GetTitleImage(const std::string& key) const {
    return settings.GetTitleImage(key);
}

std::string ChallengesManager::GetBoneImage(const std::string& key) const {
    return settings.GetBoneImage(key);
}

ChallengeColor ChallengesManager::GetLightbackColor(const std::string& key) const {
    return settings.GetLightbackColor(key);
}

void ChallengesManager::DumpState(nlohmann::json& out) const {
    out["initialized"] = initialized_;
    out["hasSettings"] = hasSettings_;
    out["challenges"] = challenges.size();
    out["knownIds"] = settings.GetAllChallengesIDs();
    // Reports the cache as it is and starts no lookup, so it shows null before the first one even
    // when a challenge runs.
    if (currentChallenge) {
        nlohmann::json c;
        c["id"] = currentChallenge->id;
        c["initDate"] = currentChallenge->initDate;
        c["endDate"] = currentChallenge->endDate;
        c["steps"] = currentChallenge->StepPoints();
        c["titleImage"] = currentChallenge->ChallengeImage();
        c["boneImage"] = currentChallenge->BoneImage();
        c["trophyImage"] = currentChallenge->TrophyImage();
        out["currentChallenge"] = c;
    } else {
        out["currentChallenge"] = nullptr;
    }
    out["animateChallenge"] = animateChallenge;
    out["lastChallengePoints"] = lastChallengePoints;
}

// ---- module ----

void ChallengesInitializer::Initialize(VelmorInitParameters parameters) {
    auto* manager = parameters.gameObject->AddComponent<ChallengesManager>();
    if (!parameters.ScriptableObjectLoaderHelper) {
        // Without a loader there is no asset to wait for: start with the defaults.
        Trace::LogError("Challenges: no settings loader");
        manager->Initialize(nullptr);
        if (parameters.Callback) parameters.Callback();
        return;
    }
    engine::Weak<ChallengesManager> weak(manager);
    // Copied out because the lambda may run after this function, and its parameters, are gone.
    auto callback = parameters.Callback;
    parameters.ScriptableObjectLoaderHelper(
        ChallengesManager::prefsPathFromResources, [weak, callback](SettingsAsset asset) {
            if (ChallengesManager* m = weak.Get()) m->Initialize(asset);
            // The callback runs even when the manager is gone, so whoever waits for this module is
            // still told.
            if (callback) callback();
        });
}

void RegisterChallengesModules() {
    ChallengesManager::ResetStaticState();
    ChallengesInitializer::AttachToInitialization();
}
