#pragma once
// The home scene's controller ("Menu"): fills the player card, runs the start-up command
// queue whose last command enables the play buttons, owns the home buttons and runs the
// search for a game (network and booster checks, the before-game interstitial, then a
// single-player level or the matchmaking queue with "SearchingPopUp"). The back key pressed
// twice within BackToExit_Time seconds of real time quits.

#include <memory>
#include <string>

#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/gfx/Graphic.h"
#include "framework/CommandQueue.h"
#include "framework/GEvent.h"
#include "framework/Signal.h"

class TButton;
class Profile;
class VelmorUser;
class SettingsMenuPanel;

class MenuController;

class MenuController_Template : public engine::Component {
  public:
    bool BackToExit = true;
    std::string BackToExit_Localization_Key = "<BACKTOEXIT>";
    float BackToExit_Time = 3;
    bool BackToExit_firstClick = false;
    // Ends the run at the first frame the menu takes input (the start-up benchmark).
    static inline bool QuitWhenReady = false;

    static MenuController* i();
    static MenuController* instance() { return i(); }

    virtual void PlayButtonClicked(int LevelIndex);
    virtual void ShowNewProfile(Profile& profile) = 0;
    void BackToExit_method(bool HayPopUp);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  protected:
    MenuController_Template() = default;
    MenuController_Template(const MenuController_Template&) : engine::Component() {}
    static inline engine::Weak<MenuController> _instance;
    engine::Coroutine resetBack_;
    GEventListenerToken backToken_;
    bool subscribedBack_ = false;
};

class MenuController : public engine::ComponentT<MenuController, MenuController_Template> {
  public:
    engine::Weak<TButton> playButton, multiPlayerButton;
    engine::Weak<SettingsMenuPanel> settingsMenuPanel;
    engine::Weak<engine::Label> nameText, expText, coinsText;
    engine::Weak<engine::Image> userPhoto;
    engine::Weak<engine::Label> settingsAlertsText;
    engine::Weak<engine::GameObject> blockerGO;
    // Buttons whose pop-up may not exist yet (hidden until the pop-up manager knows the alias).
    engine::Weak<TButton> questButton, rouletteButton, marketButton, trophiesButton, ranksButton;
    engine::Weak<TButton> connectButton;
    engine::Weak<engine::GameObject> debugButtons;
    bool searching = false;
    static inline bool ComesFromGame = false;

    void PlayButtonClicked(int LevelIndex) override;
    void PlayButtonClickedSingle();
    void ShowNewProfile(Profile&) override {}
    void ShowAvatarPopUp();
    void ShowQuestUI();
    void ShowRouletteUI();
    void ShowMarketUI();
    void ShowTrophyRoom();
    void ShowRanksPopUp();
    void ShowAchivementsUI();
    void ShowLeaderboardsUI();
    void ShowSettings();
    void GoToLevelsMenu();
    void LoadLevelsMenuDirectly();
    void ConnectWithFB();
    void ButtonTest1();
    void ButtonTest2();
    void ButtonTest3();
    bool StartMenu();
    void SetPlayButtonInteractable(bool value);
    void LoadSinglePlayerLevel(int page, int position);
    void LoadNextSinglePlayerLevel();
    // The search (the listener of GEvent_OnSearchGameInitialized above rank 1).
    void OnSearchGameListener();

    bool QueueBuilt() const { return static_cast<bool>(queue_); }
    bool QueueDone() const { return queue_ && !queue_->runningCommand() && queue_->Pending() == 0; }
    bool SearchListening() const { return static_cast<bool>(searchToken_); }

    void Awake() override;
    void Start() override;
    void OnDisable() override;
    void DumpState(nlohmann::json& out) const override;
    MenuController() = default;
    MenuController(const MenuController& o);
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    void SuscribeEvents();
    void UnsuscribeEvents();
    void Initialize();
    void SetPlayerData();
    void SetSettingsAlerts();
    void LoadGameplay();
    void OnLoginFacebookUserCompleted(bool found, const VelmorUser* user);
    // A record of the signed-in account that the start-up sign-in found and left untaken:
    // offered once through the restore panel (MenuServices::ShowRestoreData).
    void OfferPendingRestore();
    void ShowAliasButtons();
    void ShowConnectButton();
    void RefreshCoins();
    void ShowBoostersOrSearch();
    engine::Task<void> SetPlayerDataAsync();
    std::unique_ptr<CommandQueue> queue_;
    GEventListenerToken userToken_, rouletteToken_, searchToken_, avatarToken_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool readyQuitChecked_ = false;
};

// The home scene "Menu" and the menu pop-up templates.
void RegisterMenuScenes();
// The developer scene of the older settings panel, "SettingsManagerTest" (a development build's
// only).
void RegisterSettingsManagerTestScene();
// Module "Match3", the scenes and templates.
void RegisterMenusModules();
