#pragma once

// The game-flow object: owns the loaded player profile and the current level session, runs
// the start-up from the splash into the home scene (or a newcomer's first match), performs
// every scene change, raises the back key and saves on pause and quit.
//
//   GameFlow_Template* gf = GameFlow_Template::i();        // the flow (or a test instance)
//   Profile& p = *gf->Profile;
//   gf->ChangeScene("Menu", LoadingMode::LoadingScreen, nullptr);
//   auto token = GameFlow_Template::OnAndroidBackButtonPress.Add([](bool popUpShowing) {...});
//
// Modules (RegisterGameFlowModules): "GameFlow: Data Load" adds the flow to the loader's host,
// loads the "GameBehaviour" settings, the session and the profile, and reports ready;
// "GameFlow: Start Game" runs StartGame; "Basic Scenes" is empty. A development build answers
// i() with a test instance (an unsaveable profile) when no flow exists; a release build
// answers none and logs an error.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/BackKey.h"
#include "framework/GEvent.h"
#include "framework/Signal.h"
#include "player/profile/LevelNavigation.h"
#include "player/profile/LevelSession.h"
#include "player/profile/Profile.h"
#include "player/settings/GameBehaviour.h"

// A finished session is handed over (with the "Money" balance).
struct GEvent_GF_PlayerFinishSession : GEvent<GEvent_GF_PlayerFinishSession> {
    LevelSession* session = nullptr;
    int CurrentCoins = 0;
};

// What the game flow needs of later subsystems; their modules install these.
struct GameFlowServices {
    // Creates the guest account (the multiplayer facade); exactly one of the two runs.
    std::function<void(std::function<void()> completed, std::function<void()> failed)>
        CreateNewGuestUser;
    // Puts the player into the matchmaking queue.
    std::function<void()> AddPlayerToQueue;
    // Leaves the queue (the search was cancelled); not awaited.
    std::function<void()> RemovePlayerFromQueue;
    // Splash canvas: whether one exists, starts its animation, answers whether it finished.
    std::function<bool()> HasSplashCanvas;
    std::function<void()> StartSplashAnimation;
    std::function<bool()> SplashAnimationFinished;
    // The loading screen's LoadScene; false when it refused the request.
    std::function<bool(const std::string& target, std::function<void()> callback)> LoadingScreen;
    // Translates a localization key.
    std::function<std::string(const std::string&)> Translate;
    // The first short code of the selected language.
    std::function<std::string()> LanguageCode;
    // The home-scene controller shows the new-profile panel.
    std::function<void(Profile&)> ShowNewProfile;
    // Runs just before the match scene of a found newcomer match loads (the match screen's
    // loading-level analytics).
    std::function<void()> LoadingLevel;
    // The profile has been read (or made) at start-up: whatever acts for its record follows it.
    std::function<void(Profile&)> ProfileLoaded;
    static GameFlowServices& Get();
    static void Reset();
};

// A component's event: a copy (a cloned component) starts without handlers.
template <typename... Args>
struct FlowSignal : Signal<Args...> {
    FlowSignal() = default;
    FlowSignal(const FlowSignal&) : Signal<Args...>() {}
    FlowSignal& operator=(const FlowSignal&) { return *this; }
};

class GameFlow_Template : public engine::ComponentT<GameFlow_Template>, public ILevelNavigation {
  public:
    static constexpr const char* splashSceneName = "Splash";
    static constexpr const char* menuSceneName = "Menu";
    static constexpr const char* loadingSceneName = "LoadingScene";
    static constexpr const char* levelsMenuSceneName = "LevelsMenu";
    static constexpr const char* IAPMarketScene = "IAPMarket";
    static constexpr const char* gameSceneName = "Game";

    // The loaded player profile; present once "GameFlow: Data Load" has reported ready.
    std::shared_ptr<::Profile> Profile;
    // The current level session; present once the data is loaded.
    std::shared_ptr<LevelSession> CurrentSession;
    // The game-flow settings in force (the defaults until loaded).
    GameBehaviour Behaviour;
    // While set, the back key raises nothing.
    bool NoAndroidBack = false;
    // The first pause notification of the run raises no pause event.
    bool IgnoreFirstPause = true;
    // The one pending callback of a scene change without the loading screen.
    std::function<void()> unicoCallback;

    FlowSignal<> OnStartSession;
    FlowSignal<> OnBeforeSessionFinish;
    FlowSignal<> OnAfterSessionFinish;
    FlowSignal<> OnMenuLevelsSceneLoaded;
    FlowSignal<> OnMenuSceneLoaded;
    FlowSignal<::Profile&> OnProfileChanged;

    // Raised when the back key went down this frame, with whether a pop-up was showing: the
    // framework's BackKey::OnPress, under its old name.
    static Signal<bool>& OnAndroidBackButtonPress;
    // Answers whether any pop-up is showing (BackKey::IsAnyPopUpActive); the pop-up manager
    // installs it.
    static std::function<bool()>& IsAnyPopUpActive;

    // The flow; none once the application is quitting. See the top of this file.
    static GameFlow_Template* i();
    static GameFlow_Template* instance() { return i(); }
    static bool isInstaceNull();
    // The flow that exists, also in the frame a quit request ends (what that frame still
    // gives the profile is saved by the quit); never makes a test instance.
    static GameFlow_Template* Existing();
    static bool isThisInstanceTest() { return _isTest; }
    static Orientation GB_Default_Orientation();

    // Development builds (no NDEBUG) make a test instance when none exists and show the
    // developer buttons; GAME_DEVELOPMENT=0 runs one as the release game. Tests may switch it.
    static bool DevelopmentBuild();
    static void SetDevelopmentBuild(bool development);

    // A registered scene to start instead of the flow's own first scene change, once the
    // module loader has finished and the data is loaded (the --scene and --match options).
    static void SetDeveloperScene(std::string name) { _developerScene = std::move(name); }
    static const std::string& DeveloperScene() { return _developerScene; }

    // Loads the settings (resource "GameBehaviour"), the session and the profile.
    void LoadData();
    bool DataLoaded() const { return _dataLoaded; }
    // The module's start: LoadingScene added, the data loaded (only in "Splash"), the splash
    // animation started; then `callback`.
    void Initialize(std::function<void()> callback);
    // Consistency check, then the start-up routine (splash wait, guest account, FinishSplash).
    void StartGame();
    // The end of the splash; also the retry of the no-connection advice.
    void FinishSplash();
    // Every scene change. False when nothing was started (unregistered scene, refused).
    bool ChangeScene(const std::string& sceneName, LoadingMode mode, std::function<void()> callback);
    bool ChangeScene(int sceneIndex, LoadingMode mode, std::function<void()> callback);

    // Scene queries on the active scene.
    static std::string CurrentSceneName();
    bool IsSplashScene() const { return CurrentSceneName() == splashSceneName; }
    bool IsMenuScene() const { return CurrentSceneName() == menuSceneName; }
    bool IsLoadingScene() const { return CurrentSceneName() == loadingSceneName; }
    bool IsLevelsMenu() const { return CurrentSceneName() == levelsMenuSceneName; }
    bool isGameScene() const { return IsGameScene(CurrentSceneName()); }
    bool IsGameScene(const std::string& name) const;

    // The home scene is up: new-profile check, finished-session check, OnMenuSceneLoaded.
    void MenuLoaded();
    void FireOnMenuLevelsSceneLoaded() { OnMenuLevelsSceneLoaded.Invoke(); }
    void FireOnMenuSceneLoaded() { OnMenuSceneLoaded.Invoke(); }
    void FireOnStartSession() { OnStartSession.Invoke(); }
    void ModifyProfile(const ::Profile& modified);
    void CheckIfNewProfile();
    void CheckVersion();
    virtual void AdaptGame(int version);

    // Level sessions and navigation.
    void LoadSession();
    std::shared_ptr<LevelSession> NewSessionObject() const;
    void SessionDispose(bool noUI, bool fromMenu);
    void SaveAndQuit();
    // Whether the player still takes the newcomer road (rank 1, tutorial not done).
    bool IsNewcomer() const;
    void QueueNewcomer();

    // ILevelNavigation
    LevelSession* Session() override;
    std::shared_ptr<LevelSession> SharedSession() override {
        Session();
        return CurrentSession;
    }
    ::Profile* LiveProfile() override { return Profile.get(); }
    const GameBehaviour& Settings() const override { return Behaviour; }
    void FinishSession(bool discardOldSession) override;
    void SessionDiscard(bool store) override;
    void GoToGame(int level_id) override;
    void GoToGame_Internal(int level_id, bool discardOldSession, int level_relative, int tile,
                           bool finalLevel) override;
    void BackToMenu(bool discard) override;
    void BackToLevelsMenu(bool discard) override;
    int NumberOfLevels() override;
    int MaxTile() override;
    int LevelsAtTile(int tile) override;
    int AddBackKeyListener(std::function<void(bool)> fn) override;
    void RemoveBackKeyListener(int token) override;

    // Forgets statics between runs and tests.
    static void ResetStaticState();

    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;
    void DumpState(nlohmann::json& out) const override;

  private:
    void LoadProfile();
    void StoreSession();
    void OnCreateGuestUserFailed();
    void CreateGuestUser();
    void ChangeSceneToGameListener();
    static GameFlow_Template* _instance;
    static bool _isTest;
    static std::optional<bool> _development;
    static std::string _developerScene;
    bool _dataLoaded = false;
    bool _developerSceneStarted = false;
    bool _waitingForMatch = false;
    double _dataLoadedAt = 0;
    int _numberOfLevels = -1;
    int _sceneListener = 0;
    std::string _state = "created";
};


// What the rooms below ask of the flow: the live-profile and settings hooks of
// ProfileServices and every hook of GameFlowHooks (player/profile/GameFlowHooks.h).
void InstallGameFlowHooks();

// Modules "GameFlow: Data Load" (symbol "VM_GF", required, after "CurrencySystem" and
// "Challenges"), "GameFlow: Start Game" and "Basic Scenes"; installs the flow's hooks
// (InstallGameFlowHooks). The flow installs itself as the level navigation when it wakes.
void RegisterGameFlowModules();
