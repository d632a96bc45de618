#pragma once

// Module "Rate": asks the player to rate the game in the store. The home screen's start-up
// queue awaits CheckRate(true) on each arrival; the prompt (the simple pop-up preset named by
// the settings) shows when the number of stored level sessions is one of the rate levels, at
// most once per level session, and never again once the player has said yes. Yes opens the
// store page.
//
//   co_await RateManager_Template::i()->CheckRate(true);      // done once the prompt answered
//   bool due = RateManager_Template::i()->CheckRatePopup(false, {});   // a query, shows nothing
//
// The rate levels are the settings asset's list, replaced once at initialisation by the remote
// "RATE_LEVELS" of the game-play settings. Without a settings asset the module still reports
// ready but never prompts (logged).

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Task.h"
#include "framework/SettingsResources.h"
#include "framework/VelmorInitializer.h"

class RateSettings {
  public:
    static constexpr const char* folder = "Assets/VelmorPlugins/Rate/Resources";
    static constexpr const char* fileName = "RateSettings.asset";
    static constexpr const char* AssetLocation = "Assets/VelmorPlugins/Rate/Resources/RateSettings.asset";

    std::vector<int> RateLevels;
    std::string PopUpPreset_first;
    std::string PopUpPreset_second_Android;
    std::string PopUpPreset_second_IOS;

    // Not an object: false with `error`. A field that is missing keeps its default; a field of
    // the wrong kind (or a level that is not a whole number) is an error.
    static bool Read(const nlohmann::ordered_json& j, RateSettings& out, std::string* error);
};

class RateManager_Template : public engine::Component {
  public:
    static constexpr const char* prefsPathFromResources = "RateSettings";

    // The stored singleton; when none is stored, the first RateManager among the loaded objects.
    static RateManager_Template* i();
    static RateManager_Template* instance() { return i(); }

    void Awake() override;
    void OnDestroy() override;

    // Keeps the asset; the first readable one becomes the settings. Null or unreadable: the
    // module stays without settings and never prompts (logged).
    virtual void Initialize(SettingsAsset mySettings);

    const std::vector<int>& LevelsToShowRatePopUp() const { return settings.RateLevels; }
    const std::string& FirstPopUp_PresetAlias() const { return settings.PopUpPreset_first; }
    const std::string& SecondPopUp_PresetAlias_Android() const { return settings.PopUpPreset_second_Android; }
    const std::string& SecondPopUp_PresetAlias_IOS() const { return settings.PopUpPreset_second_IOS; }
    bool HasSettings() const { return hasSettings_; }

    virtual bool RatePopUpOnThisLevel() const = 0;
    virtual void RatePopUpOnThisLevel(bool value) = 0;
    virtual int CurrentLevelID() const = 0;
    virtual bool NewSession() const = 0;
    virtual bool RatePopUpSeen() const = 0;
    virtual void RatePopUpSeen(bool value) = 0;

    // Shows the prompt when it is due and answers whether it did; with ShowPopUp false answers
    // whether the current level is a rate level, showing nothing. `response` runs once the
    // shown prompt has answered, whatever the answer; never when nothing was shown.
    bool CheckRatePopup(bool ShowPopUp, std::function<void()> response);
    // Done once the prompt answered; when nothing shows (or ShowPopUp is false), at once.
    engine::Task<void> CheckRate(bool ShowPopUp);

    // Forgets the singleton (a fresh run).
    static void ResetStaticState();

    void DumpState(nlohmann::json& out) const override;

  protected:
    SettingsAsset RateSettings_Object;
    RateSettings settings;
    bool hasSettings_ = false;
    int shown_ = 0;   // prompts shown in this run

  private:
    static inline engine::Weak<RateManager_Template> instance_;
};

// The game's manager: the state lives in the profile and the current level session, reached
// through the hooks below (the game flow's, filled at start-up).
class RateManager : public engine::ComponentT<RateManager, RateManager_Template> {
  public:
    struct Hooks {
        std::function<bool*()> RatePopUpSeen;          // the profile's flag; null: no profile
        std::function<bool*()> RatePopUpOnThisLevel;   // the level session's flag; null: none
        std::function<bool()> NewSession;
        std::function<int()> LevelCount;               // entries of the profile's level history
        std::function<std::vector<int>()> RemoteRateLevels;   // the remote "RATE_LEVELS"
    };
    static Hooks& Services();

    void Initialize(SettingsAsset mySettings) override;

    bool RatePopUpOnThisLevel() const override;
    void RatePopUpOnThisLevel(bool value) override;
    int CurrentLevelID() const override;
    bool NewSession() const override;
    bool RatePopUpSeen() const override;
    void RatePopUpSeen(bool value) override;
};

class RateInitializer : public VelmorInitializerT<RateInitializer> {
  public:
    static constexpr const char* Name = "Rate";
    static constexpr bool isRequiredVelmor = false;
    static constexpr const char* ScriptingSymbol = "VM_RAT";
    static std::vector<std::string> Dependencies() { return {"Linker", "PopUps"}; }
    void Initialize(VelmorInitParameters parameters) override;
};

// Registers the module (and forgets an earlier run's manager).
void RegisterRateModules();
