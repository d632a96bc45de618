/*
 * Decides when the rating prompt is due, shows it through the pop-up module and turns a yes into a
 * stored flag and an opened store page. At start-up the initializer adds the manager to the
 * loader's object and hands it the settings asset, whose level list the remote list then replaces.
 * CheckRate wraps CheckRatePopup in a task that the prompt's answer completes. The player's state
 * is reached through the hooks; a hook that is not set reads as false or 0, and a write through it
 * is dropped.
 */
#include "progression/rate/RateManager.h"

#include <algorithm>
#include <memory>

#include "framework/Trace.h"
#include "framework/links/Linker.h"
#include "ui/popups/PopUps.h"

// ---- settings ----

bool RateSettings::Read(const nlohmann::ordered_json& j, RateSettings& out, std::string* error) {
    // Returns false so that a failing check can report and leave in one statement; a null `error`
    // just loses the text.
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!j.is_object()) return fail("the settings are not an object");
    // Fields are collected in a local and moved to `out` only at the end, so a failure halfway
    // leaves `out` untouched: [3, 4.5] has already stored 3 here when 4.5 is refused.
    RateSettings s;
    if (auto it = j.find("RateLevels"); it != j.end()) {
        if (!it->is_array()) return fail("\"RateLevels\" is not a list");
        for (const auto& level : *it) {
            // The test is on the JSON number's kind, not its value: 4.5 is refused, and so is 3.0,
            // which the parser holds as a floating-point number.
            if (!level.is_number_integer()) return fail("\"RateLevels\" holds " + level.dump() + ", not a whole number");
            s.RateLevels.push_back(level.get<int>());
        }
    }
    for (auto [key, field] : {std::pair{"PopUpPreset_first", &s.PopUpPreset_first},
                              std::pair{"PopUpPreset_second_Android", &s.PopUpPreset_second_Android},
                              std::pair{"PopUpPreset_second_IOS", &s.PopUpPreset_second_IOS}}) {
        auto it = j.find(key);
        if (it == j.end()) continue;
        if (!it->is_string()) return fail(std::string("\"") + key + "\" is not a text");
        *field = it->get<std::string>();
    }
    out = std::move(s);
    return true;
}

// ---- the base ----

RateManager_Template* RateManager_Template::i() {
    // The weak reference is empty once its object is destroyed, so a stale singleton falls through
    // to the search. A search that finds nothing stores null, and the next call searches again.
    if (RateManager_Template* m = instance_.Get()) return m;
    RateManager_Template* found = engine::FindObjectOfType<RateManager>();
    instance_ = found;
    return found;
}

void RateManager_Template::ResetStaticState() { instance_ = nullptr; }

void RateManager_Template::Awake() {
    // The first manager awake keeps the place; a second one does not displace it.
    if (!instance_.Get()) instance_ = this;
}

void RateManager_Template::OnDestroy() {
    // Only the stored manager clears the reference, so destroying a duplicate leaves the singleton
    // in place.
    if (instance_.Get() == this) instance_ = nullptr;
}

void RateManager_Template::Initialize(SettingsAsset mySettings) {
    RateSettings_Object = mySettings;
    // Once settings are loaded a later asset is kept but not parsed. After a failed attempt the
    // flag is still false, so a later call can still supply them.
    if (hasSettings_) return;
    if (!mySettings) {
        Trace::LogError(std::string("Rate: no settings \"") + prefsPathFromResources +
                        "\"; the rate prompt is off");
        return;
    }
    std::string error;
    // On failure `settings` keeps its empty level list, so no level matches and no prompt becomes
    // due.
    if (!RateSettings::Read(*mySettings, settings, &error)) {
        Trace::LogError("Rate: settings \"" + std::string(prefsPathFromResources) + "\": " + error +
                        "; the rate prompt is off");
        return;
    }
    hasSettings_ = true;
}

bool RateManager_Template::CheckRatePopup(bool ShowPopUp, std::function<void()> response) {
    RateManager_Template* single = i();
    // This test also covers the query: after a yes it answers false even on a rate level.
    if (!single || RatePopUpSeen()) return false;
    const std::vector<int>& levels = single->LevelsToShowRatePopUp();
    const bool rateLevel = std::find(levels.begin(), levels.end(), CurrentLevelID()) != levels.end();
    // A query ends here, before the per-session flag is read or written, so it can still answer
    // true after the prompt was shown in this session.
    if (!ShowPopUp) return rateLevel;
    if (RatePopUpOnThisLevel() || !rateLevel) return false;
    // Without the pop-up module nothing would ever answer: show nothing rather than wait.
    if (!PopUp_Template::Settings) return false;
    // Set before the prompt opens, not when it is answered, so a second call while it is still
    // open returns false instead of stacking another one.
    RatePopUpOnThisLevel(true);
    ++shown_;
    // The answer comes later, when this manager may be gone; the weak reference then skips the
    // flag, while the link and `response` still get their turn.
    engine::Weak<RateManager_Template> self(this);
    PopUp_Template::ShowPopUp(single->SecondPopUp_PresetAlias_Android(),
                              [self, response = std::move(response)](PopUpResponse answer) {
                                  if (answer == PopUpResponse::Yes) {
                                      if (RateManager_Template* m = self.Get()) m->RatePopUpSeen(true);
                                      if (Linker_Template* links = Linker_Template::i()) links->OPEN_MARKET_LINK();
                                  }
                                  if (response) response();
                              });
    return true;
}

engine::Task<void> RateManager_Template::CheckRate(bool ShowPopUp) {
    engine::TaskCompletionSource<> done;
    const bool shown = CheckRatePopup(ShowPopUp, [done] { done.SetResult(); });
    // Nothing to wait for: done at once. (A timed wait that the game's end overtook would leave
    // the home queue's command suspended for good.)
    if (!shown || !ShowPopUp) done.SetResult();
    return done.GetTask();
}

void RateManager_Template::DumpState(nlohmann::json& out) const {
    out["hasSettings"] = hasSettings_;
    out["rateLevels"] = settings.RateLevels;
    out["preset"] = settings.PopUpPreset_second_Android;
    out["shown"] = shown_;
    out["seen"] = RatePopUpSeen();
    out["shownThisLevel"] = RatePopUpOnThisLevel();
    out["level"] = CurrentLevelID();
}

// ---- the game's manager ----

RateManager::Hooks& RateManager::Services() {
    static Hooks hooks;
    return hooks;
}

void RateManager::Initialize(SettingsAsset mySettings) {
    RateManager_Template::Initialize(mySettings);
    // The remote list is copied once; later remote updates leave it.
    if (hasSettings_ && Services().RemoteRateLevels) settings.RateLevels = Services().RemoteRateLevels();
}

bool RateManager::RatePopUpOnThisLevel() const {
    // Two things can be absent, the hook itself and the flag it points to; both read as "not
    // shown".
    bool* flag = Services().RatePopUpOnThisLevel ? Services().RatePopUpOnThisLevel() : nullptr;
    return flag && *flag;
}

void RateManager::RatePopUpOnThisLevel(bool value) {
    if (bool* flag = Services().RatePopUpOnThisLevel ? Services().RatePopUpOnThisLevel() : nullptr) *flag = value;
}

int RateManager::CurrentLevelID() const { return Services().LevelCount ? Services().LevelCount() : 0; }

bool RateManager::NewSession() const { return Services().NewSession && Services().NewSession(); }

bool RateManager::RatePopUpSeen() const {
    bool* flag = Services().RatePopUpSeen ? Services().RatePopUpSeen() : nullptr;
    return flag && *flag;
}

void RateManager::RatePopUpSeen(bool value) {
    if (bool* flag = Services().RatePopUpSeen ? Services().RatePopUpSeen() : nullptr) *flag = value;
}

// ---- the module ----

void RateInitializer::Initialize(VelmorInitParameters parameters) {
    RateManager* manager = parameters.gameObject ? parameters.gameObject->AddComponent<RateManager>() : nullptr;
    if (!parameters.ScriptableObjectLoaderHelper) {
        // Nothing to wait for: ready, without settings (the prompt stays off).
        if (manager) manager->Initialize(nullptr);
        if (parameters.Callback) parameters.Callback();
        return;
    }
    // The loader may answer after the manager is destroyed. `callback` runs even then, so start-up
    // is not held up, and it runs after Initialize, so whoever waits for it finds the settings in
    // place.
    engine::Weak<RateManager> weak(manager);
    auto callback = parameters.Callback;
    parameters.ScriptableObjectLoaderHelper(RateManager_Template::prefsPathFromResources,
                                            [weak, callback](SettingsAsset asset) {
                                                if (RateManager* m = weak.Get()) m->Initialize(asset);
                                                if (callback) callback();
                                            });
}

void RegisterRateModules() {
    // Reset first, so that i() does not hand out a manager stored by an earlier run.
    RateManager_Template::ResetStaticState();
    RateInitializer::AttachToInitialization();
}
