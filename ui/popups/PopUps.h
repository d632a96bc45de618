#pragma once
// The pop-up manager (module "PopUps"): pooled simple pop-ups answered once through a
// callback, and one live instance per alias of the advanced pop-ups.
//
//   PopUp_Template::ShowPopUp("GDPR", [](PopUpResponse r) { ... });   // Yes, No, Ok, ClickOutside
//   PopUp_Template::ShowAdvancedPopUp(PopUp::MARKET_ADV_POPUP);
//   PopUp_Template::ReplaceAdvancedPopUp(*this, PopUp::MARKET_ADV_POPUP);  // from an open one
//   if (PopUp_Template::IsAnyPopUpActive()) ...;
//
// A simple pop-up whose preset stops time holds the game clock at scale 0 (and the physics
// step at 0) while it shows; with several such pop-ups open the clock comes back, to the
// values it had before the first, when the last one closes. The back key closes an open
// simple pop-up with No (reported once) unless its preset disables the back key, and closes
// the open advanced pop-ups that allow it.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Graphic.h"
#include "framework/GEvent.h"
#include "framework/VelmorInitializer.h"
#include "ui/popups/PopUpSettings.h"

class TButton;

// One pooled simple pop-up (at the root of its template).
class PopUpObject : public engine::ComponentT<PopUpObject> {
  public:
    engine::Weak<engine::GameObject> MainPanel, BackgroundPanel, YesNoPanel, OkPanel;
    engine::Weak<engine::Label> _OkText, _YesText, _NoText;
    engine::Weak<engine::GameObject> _TitlePanel;
    engine::Weak<engine::Label> _TitleText;
    engine::Weak<engine::GameObject> _ContentPanel;
    engine::Weak<engine::Label> _ContentText;
    engine::Weak<engine::Image> _ContentImage;
    engine::Weak<engine::Animator> Animator;
    std::string AnimatorControlBool;
    std::string OpeningStateName, ClosingStateName;
    // The template's buttons, bound to ButtonOK, ButtonYes, ButtonNo and ButtonOutside.
    engine::Weak<TButton> OkButton, YesButton, NoButton, OutsideButton;
    bool ButtonsActive = true;
    std::shared_ptr<PopUpPreset> myConfig;
    float openingTime = 0, closingTime = 0;

    bool InUse() const { return MainPanel && MainPanel->ActiveSelf(); }
    void Show(std::shared_ptr<PopUpPreset> preset);
    void ButtonOK();
    void ButtonYes();
    void ButtonNo();
    void ButtonOutside();
    void OnAndroidBackPress(bool popUpShowing);
    void Close(bool fire, PopUpResponse response);
    void Destroy();
    // resume: the clock as it was before the first time-stopping pop-up; else stopped.
    void StopTime(bool resume);
    void DisableButtons() { ButtonsActive = false; }
    void EnableButtons() { ButtonsActive = true; }
    void GetTimesFromAnimator();
    void ChoseType();
    void FillTexts(bool translate);

    // How many shown pop-ups hold the clock stopped.
    static int TimeStops();

    void Awake() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;
    PopUpObject() = default;
    PopUpObject(const PopUpObject& o);
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    void fireResponse(PopUpResponse response);
    void Unsubscribe();
    std::string Text(const std::string& s, bool translate) const;
    GEventListenerToken backToken_;
    bool holdsTimeStop_ = false;
    bool bound_ = false;
};

// Base of the one-instance pop-ups.
class AdvancedPopUp : public engine::Component {
  public:
    bool AndroidBackClosable = false;
    // Plays the closing; at its end calls the pop-up's close callback and deactivates itself.
    virtual void ClosePopUp() = 0;
    // Called right after the manager activated the pop-up: fill and play the opening.
    virtual void InitializePopUp() = 0;

  protected:
    AdvancedPopUp() = default;
    AdvancedPopUp(const AdvancedPopUp&) = default;
};

class PopUp;

class PopUp_Template : public engine::Component {
  public:
    static inline engine::Weak<PopUp> _local;
    static inline std::shared_ptr<PopUpSettings> Settings;
    static inline std::shared_ptr<AdvancedPopUpSettings> AdvSettings;
    static inline engine::Weak<engine::GameObject> PoolGameObject;
    static inline std::optional<std::map<std::string, std::vector<engine::Weak<PopUpObject>>>> PrefabsPool;
    static inline std::optional<std::map<std::string, int>> AmountOfPrefabs;
    static inline bool initializated = false;
    static inline engine::Weak<engine::Camera> AdvPopUpCamera;

    // Alias to the live advanced pop-up, in the settings' order.
    std::vector<std::pair<std::string, engine::Weak<AdvancedPopUp>>> AdvancedPopUps;

    static PopUp* local();
    static PopUp* i() { return local(); }

    static void Initialize(std::function<void()> callback);
    static void ShowPopUp(const std::string& alias, std::function<void(PopUpResponse)> callback);
    static void ShowPopUp(std::shared_ptr<PopUpPreset> preset);
    static PopUpPreset GetPreset(const std::string& alias);
    static PopUpObject* GetFreePrefab(const std::string& alias);
    static std::vector<engine::Weak<PopUpObject>>* GetConfigPool(const std::string& alias);
    // Opens the one-instance pop-up of the alias; false (and an error logged) when the manager
    // holds none, and then nothing on the screen changes.
    static bool ShowAdvancedPopUp(const std::string& alias);
    // Hands over from the open pop-up `from` to the one of `alias`: `from` closes only when
    // the other exists, so an unknown alias leaves the screen as it was (error logged).
    static bool ReplaceAdvancedPopUp(AdvancedPopUp& from, const std::string& alias);
    // Whether the manager exists and holds a one-instance pop-up under the alias.
    static bool HasAdvancedPopUp(const std::string& alias);
    static bool IsAnyPopUpActive();
    static bool IsStandartPopUpActive();
    static bool IsAdvancedPopUpActive();
    static bool IsAdvancedPopUpActive(const std::string& alias);
    static void CloseAllAdvancedPopUps(bool ignored = false);
    void CloseAllAdvancedPopUps_AndroidBack(bool ignored);
    void SettingsLoader(std::function<void(std::shared_ptr<PopUpSettings>)> receiver);
    void AdvancedSettingsLoader(std::function<void(std::shared_ptr<AdvancedPopUpSettings>)> receiver);
    void StartRechargeAdvancedPopUps(std::function<void()> callback);

    // Forgets the module's state (a fresh run).
    static void ResetStaticState();

    void OnEnable() override;
    void OnDisable() override;

  protected:
    PopUp_Template() = default;
    PopUp_Template(const PopUp_Template&) : engine::Component() {}

  protected:
    static void CreateGameObject();
    static void Initialize_Settings(std::function<void()> callback);
    static void Initialize_Pools();
    static PopUpObject* SpawnASinglePrefab(const PopUpPrefab& entry);
    static void InitializeAdvancedPopUps();
    engine::Routine ReChargeAdvancedPopUps(std::function<void()> callback);
    GEventListenerToken backToken_;
};

class PopUp : public engine::ComponentT<PopUp, PopUp_Template> {
  public:
    static constexpr const char* QUEST_ADV_POPUP = "QuestPopUp";
    static constexpr const char* MARKET_ADV_POPUP = "MarketPopUp";
    static constexpr const char* SETTINGS_ADV_POPUP = "SettingsPopUp";
    static constexpr const char* DAILYGIFT_ADV_POPUP = "DailyGiftPopUp";
    static constexpr const char* CURRENCYADS_ADV_POPUP = "CurrencyAdsPopUp";
    static constexpr const char* CHEST_ADV_POPUP = "ChestPopUp";
    static constexpr const char* ROULETTE_ADV_POPUP = "RoulettePopUp";
    static constexpr const char* LOGIN_POPUP = "LoginPopUp";
    static constexpr const char* SEARCHING_POPUP = "SearchingPopUp";
    static constexpr const char* CHALLENGES_POPUP = "ChallengesPopUp";
    static constexpr const char* BOOSTERS_POPUP = "BoostersPopUp";
    static constexpr const char* INTERNAL_ADS_POPUP = "InternalAdsPopUp";
    static constexpr const char* AVATAR_POPUP = "AvatarPopUp";
    static constexpr const char* SPECIAL_OFFER_POPUP = "SpecialOfferPopUp";
    static constexpr const char* NEW_LEVEL_POPUP = "NewLevelPopUp";
    static constexpr const char* TROPHIES_POPUP = "TrophiesPopUp";
    static constexpr const char* RANKS_POPUP = "RanksPopUp";
};

class PopUpInitializer : public VelmorInitializerT<PopUpInitializer> {
  public:
    static constexpr const char* Name = "PopUps";
    static constexpr bool isRequiredVelmor = true;
    static constexpr const char* ScriptingSymbol = "VM_POP";
    static std::vector<std::string> Dependencies() { return {"Localization"}; }
    void Initialize(VelmorInitParameters parameters) override;
};

// The pool and default pop-up templates ("PopUpPrefabs\PopUpPool", "PopUpPrefabs/PopUpObject").
void RegisterPopUpTemplates();
// Templates and the module initializer.
void RegisterPopUpModules();
