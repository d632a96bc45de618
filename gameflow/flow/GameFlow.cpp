/*
 * Takes the game from the splash to the home or match scene, and keeps the player's profile and
 * the current level session loaded, saved and in step. Start-up comes in two modules: Data Load
 * calls Initialize, which reads settings, session and profile in that order, and Start Game calls
 * StartGame, which waits for the splash, gets a guest account for a new profile and ends in
 * FinishSplash. Later scene changes go through ChangeScene. Finished sessions move into the
 * profile's level history, and the profile is saved before the session file is deleted. Outside
 * systems are reached through the callbacks in GameFlowServices, which may be unset and are tested
 * before use.
 */
#include "gameflow/flow/GameFlow.h"

#include <cstdlib>
#include <string_view>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "framework/Trace.h"
#include "framework/VelmorController.h"
#include "framework/VelmorInitializer.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/GameFlowHooks.h"
#include "player/profile/ProfileServices.h"
#include "framework/GEvents.h"
#include "framework/remote/RemoteConfigManager.h"
#include "framework/tables/DBReader.h"
#include "framework/save/SaveFiles.h"
#include "match3/duel/ProfileSugarTime.h"

GameFlow_Template* GameFlow_Template::_instance = nullptr;
bool GameFlow_Template::_isTest = false;
// Empty until SetDevelopmentBuild is called; while empty, the build type and the environment
// decide.
std::optional<bool> GameFlow_Template::_development;
std::string GameFlow_Template::_developerScene;
// This and the next member are references to BackKey's own objects, so a listener added under
// either name is the same listener, and clearing one clears both.
Signal<bool>& GameFlow_Template::OnAndroidBackButtonPress = BackKey::OnPress;
std::function<bool()>& GameFlow_Template::IsAnyPopUpActive = BackKey::IsAnyPopUpActive;

namespace {
// Waiting longer than this for the module loader starts the developer scene anyway.
constexpr double kDeveloperSceneWait = 10.0;
}  // namespace

bool GameFlow_Template::DevelopmentBuild() {
    // An explicit value wins over the build type and the environment, and holds until
    // ResetStaticState clears it.
    if (_development) return *_development;
#ifdef NDEBUG
    return false;  // a release build never turns the developer tools on
#else
    // A development build runs as the release game with GAME_DEVELOPMENT=0.
    const char* env = std::getenv("GAME_DEVELOPMENT");
    // Just the exact text 0 switches development off; an unset variable, an empty one or a word
    // such as false leaves it on.
    return !(env && std::string_view(env) == "0");
#endif
}

void GameFlow_Template::SetDevelopmentBuild(bool development) {
    _development = development;
}

// Tells whether a flow could be found, without creating one and without remembering the one it
// finds. Callers use it ahead of i() when they must not cause a test flow to be made.
bool GameFlow_Template::isInstaceNull() {
    if (_instance) return false;
    return engine::Engine::TryCurrent() == nullptr ||
           engine::FindObjectOfType<GameFlow_Template>() == nullptr;
}

// Finds a flow and remembers it, but never creates one. Unlike i() it ignores a requested quit, so
// the profile can still be reached during the last frame.
GameFlow_Template* GameFlow_Template::Existing() {
    if (_instance) return _instance;
    if (!engine::Engine::TryCurrent()) return nullptr;
    if (auto* found = engine::FindObjectOfType<GameFlow_Template>()) _instance = found;
    return _instance;
}

GameFlow_Template* GameFlow_Template::i() {
    // Tested before _instance, so once a quit is requested callers get null even though the flow
    // still exists. They must be ready for that.
    if (engine::Application::QuitRequested()) return nullptr;
    if (_instance) return _instance;
    if (!engine::Engine::TryCurrent()) return nullptr;
    if (auto* found = engine::FindObjectOfType<GameFlow_Template>()) {
        _instance = found;
        return found;
    }
    if (!DevelopmentBuild()) {
        Trace::LogError("GameFlow: no game flow exists (a release build makes no test instance)");
        return nullptr;
    }
    engine::GameObject* go = engine::GameObject::Create("GameFlow (test)");
    auto* flow = go->AddComponent<GameFlow_Template>();
    _instance = flow;
    _isTest = true;
    // This path does not go through LoadData, so the test flow needs a blank profile of its own.
    // Together with _isTest, which makes the pause and quit handlers return early, Saveable =
    // false marks it as one not to be stored.
    flow->Profile = std::make_shared<::Profile>(flow->Behaviour.VersionCode);
    flow->Profile->Saveable = false;
    return flow;
}

// Works before a flow exists: the live settings come first, then settings loaded just for this
// call, then Portrait.
Orientation GameFlow_Template::GB_Default_Orientation() {
    if (_instance) return _instance->Behaviour.default_Orientation;
    if (auto gb = GameBehaviour::Load()) return gb->default_Orientation;
    return Orientation::Portrait;
}

// Forgets the flow but does not destroy its component, so objects left in a scene can be found
// again by Existing or i().
void GameFlow_Template::ResetStaticState() {
    _instance = nullptr;
    _isTest = false;
    _development.reset();
    _developerScene.clear();
    OnAndroidBackButtonPress.Clear();
    IsAnyPopUpActive = nullptr;
    GameFlowServices::Reset();
    LevelNavigation::Current() = nullptr;
}

void GameFlow_Template::Awake() {
    // The first flow to wake becomes the instance. A second one is left alone but stays passive:
    // it starts no developer scene and ignores pause and quit.
    if (!_instance) _instance = this;
    if (_instance == this) LevelNavigation::Current() = this;
}

void GameFlow_Template::OnDestroy() {
    if (_sceneListener) engine::SceneManager::RemoveListener(_sceneListener);
    _sceneListener = 0;
    if (_waitingForMatch) GEvent_OnMatchGameFoundSuccess::UnregisterListener(this);
    // Shared pointers are cleared only where they point at this object, so destroying a second
    // flow leaves the live one registered.
    if (LevelNavigation::Current() == this) LevelNavigation::Current() = nullptr;
    if (_instance == this) {
        _instance = nullptr;
        _isTest = false;
    }
}

void GameFlow_Template::Update() {
    // Runs ahead of the instance test below. Listeners are told whether a pop-up is showing, so
    // they can leave the key to it.
    if (!NoAndroidBack && engine::Input::BackKeyDown()) {
        OnAndroidBackButtonPress.Invoke(BackKey::PopUpShowing());
    }
    if (_developerScene.empty() || _developerSceneStarted || !_dataLoaded || this != _instance)
        return;
    // The module loader counts as finished once its controller object no longer exists.
    const bool loaderDone = engine::FindObjectOfType<VelmorController>() == nullptr;
    // Unscaled time keeps this limit working when the game's time scale is zero. With data loaded
    // at second 4, the scene starts after second 14 even if the loader is still there.
    const bool waitedTooLong =
        engine::Time::UnscaledSinceStart() - _dataLoadedAt > kDeveloperSceneWait;
    if (!loaderDone && !waitedTooLong) return;
    if (!loaderDone)
        Trace::LogWarning("GameFlow: the module loader has not finished; starting scene " +
                          _developerScene + " anyway");
    // Set before the load is tried, so a scene that fails to load is reported once and not tried
    // again in each frame.
    _developerSceneStarted = true;
    // The developer scene stands in for the first arrival in the home scene.
    CheckIfNewProfile();
    if (!ChangeScene(_developerScene, LoadingMode::Sync, nullptr))
        Trace::LogError("GameFlow: scene " + _developerScene + " could not be loaded");
}

void GameFlow_Template::DumpState(nlohmann::json& out) const {
    out["dataLoaded"] = _dataLoaded;
    out["test"] = _isTest && _instance == this;
    out["state"] = _state;
    out["waitingForMatch"] = _waitingForMatch;
    if (CurrentSession) {
        out["session"] = {{"new", CurrentSession->NewSession},
                          {"finished", CurrentSession->FinishedSession},
                          {"level", CurrentSession->Parameters().ID}};
    }
    if (Profile) {
        out["newProfile"] = Profile->NewProfile;
        out["ChosenLanguage"] = static_cast<int>(Profile->Settings.ChosenLanguage);
        out["MasterSoundVolume"] = Profile->Settings.MasterSoundVolume();
        out["MasterMusicVolume"] = Profile->Settings.MasterMusicVolume();
        out["rank"] = Profile->CurrentRank();
        // Stays -1 when the profile has no tutorial entry, which keeps that case apart from a real
        // step 0.
        int step = -1;
        if (Profile->Currency) Profile->Currency->TryGetValue(CurrencyManager::TUTORIAL, step);
        out["tutorialStep"] = step;
    }
}


// ---------------------------------------------------------------- services

GameFlowServices& GameFlowServices::Get() {
    // Built on first use, so it is ready for code that runs before main as well.
    static GameFlowServices s;
    return s;
}

void GameFlowServices::Reset() {
    // Assigning a whole fresh object also resets callbacks that are added to the struct later.
    Get() = GameFlowServices{};
}

namespace {
std::string Tr(const std::string& key) {
    // Without a translator the key itself is shown, so the text is never empty because of a
    // missing service.
    auto& t = GameFlowServices::Get().Translate;
    return t ? t(key) : key;
}
}  // namespace

// ---------------------------------------------------------------- start-up

void GameFlow_Template::Initialize(std::function<void()> callback) {
    // Loaded additively so that the splash scene stays, and skipped when the scene is unknown or
    // already there. This happens before the splash test, so it also applies to a start from
    // another scene.
    if (engine::SceneManager::IsRegistered(loadingSceneName) &&
        !engine::SceneManager::GetSceneByName(loadingSceneName))
        engine::SceneManager::LoadScene(loadingSceneName, engine::LoadSceneMode::Additive);
    Trace::Log("GF: Initialize...");
    // In any scene but the splash nothing is loaded. _dataLoaded stays false, which also keeps
    // Update from starting the developer scene.
    if (CurrentSceneName() != splashSceneName) {
        Trace::Log("GF: No estamos en la SPLASH SCREEN. ¿Estamos en Testing? Abortando Awake de GF...");
        return;
    }
    // One listener serves every scene change. It looks up _instance when it is called instead of
    // capturing this flow, and the guard prevents a second registration if Initialize runs again.
    if (!_sceneListener)
        _sceneListener = engine::SceneManager::AddActiveSceneChangedListener(
            [](const std::string&, engine::Scene&) {
                GameFlow_Template* gf = _instance;
                if (!gf || !gf->unicoCallback) return;
                // The callback is taken out and the member cleared before the call, because the
                // callback may itself change scene and store a new one. Clearing afterwards would
                // wipe that new callback.
                auto cb = std::move(gf->unicoCallback);
                gf->unicoCallback = nullptr;
                cb();
            });
    LoadData();
    _state = "initialized";
    auto& s = GameFlowServices::Get();
    if (s.HasSplashCanvas && s.HasSplashCanvas() && s.StartSplashAnimation) s.StartSplashAnimation();
    if (callback) callback();
}

// The order matters. The settings come first because both loads read them, and the session comes
// before the profile because CheckVersion saves CurrentSession along with the migrated profile.
void GameFlow_Template::LoadData() {
    if (auto gb = GameBehaviour::Load()) Behaviour = *gb;
    LoadSession();
    LoadProfile();
    _dataLoaded = true;
    _dataLoadedAt = engine::Time::UnscaledSinceStart();
}

void GameFlow_Template::LoadProfile() {
    auto profile = std::make_shared<::Profile>(Behaviour.VersionCode);
    // The starting currencies go in before Load is called on the same object. With ForceNewProfile
    // nothing is loaded and they are what the new profile begins with.
    if (CurrencyManager* m = CurrencyManager::i()) profile->Currency = m->GetInitalCurrency_Dictionary();
    if (Behaviour.ForceNewProfile) {
        profile->UpdateBD = true;
    } else {
        *profile = profile->Load();
    }
    Profile = std::move(profile);
    // A VersionCode of -1 in the settings switches the migration off.
    if (Behaviour.VersionCode != Profile->VersionCode && Behaviour.VersionCode != -1) CheckVersion();
    if (!Profile->FirstSave) Profile->Save();
    Profile->CheckLastConnection();
    Profile->CheckLastChallengeData();
    // Called last, so the handler sees the profile after migration and after the date checks.
    if (auto& loaded = GameFlowServices::Get().ProfileLoaded) loaded(*Profile);
}

void GameFlow_Template::CheckVersion() {
    Profile->UpdateBD = true;
    Trace::Log("GF: Se encontró discordancia de versiones");
    // Moves up one version at a time, so each step can rely on the one before. A profile at 1 with
    // a game at 3 runs AdaptGame(2) and then AdaptGame(3). A profile newer than the game skips the
    // loop and keeps its number.
    for (int v = Profile->VersionCode + 1; v <= Behaviour.VersionCode; ++v) {
        Trace::Log("GF: Adaptando Perfil: " + std::to_string(v - 1) + " -> " + std::to_string(v));
        AdaptGame(v);
        Profile->VersionCode = v;
    }
    Profile->Save();
    if (CurrentSession) CurrentSession->Save();
}

// Only the step to version 3 changes anything: it moves the avatars to new names. Lists of one or
// two unlocked avatars are rewritten by count, other sizes stay as they are, and a chosen avatar
// other than Dog1 becomes Dog002.
void GameFlow_Template::AdaptGame(int version) {
    if (version != 3 || !Profile || !Profile->User) return;
    VelmorUser& u = *Profile->User;
    VelmorUser::StringList& unlocked = u.UnlockedAvatars();
    if (unlocked.size() == 2)
        unlocked = {"Dog001", "Dog002"};
    else if (unlocked.size() == 1)
        unlocked = {"Dog001"};
    const bool dog1 = u.AvatarName() == "Dog1";
    u.SetAvatar(dog1 ? "Dog001" : "Dog002");
}

void GameFlow_Template::StartGame() {
    // Consistency check of a started session: the duel has no levels map, so a running
    // session is always booked as lost at the end of the splash.
    _state = "splash running";
    StartCoroutine([this]() -> engine::Routine {
        auto& s = GameFlowServices::Get();
        if (s.HasSplashCanvas && s.HasSplashCanvas() && s.SplashAnimationFinished) {
            // A local copy, so the wait keeps a valid function even if the services are reset
            // meanwhile.
            auto finished = s.SplashAnimationFinished;
            co_await engine::WaitUntil([finished] { return finished(); });
        }
        if (Behaviour.WaitAfterAnimation > 0) {
            Trace::Log("GF: Esperando " + std::to_string(Behaviour.WaitAfterAnimation) +
                       " segundos tras animación de Splash");
            double counter = 0;
            // Adds up frame times and so ends on the first frame at or past the limit: at 1/60 s
            // per frame a wait of 0.04 s takes three frames. Either branch lets at least one frame
            // pass, so FinishSplash never runs inside the StartGame call.
            while (counter < Behaviour.WaitAfterAnimation) {
                co_await engine::NextFrame();
                counter += engine::Time::DeltaTime();
            }
        } else {
            co_await engine::NextFrame();
        }
        if (!_developerScene.empty()) co_return;  // the developer start takes over
        // The NewProfile flag stays set here; CheckIfNewProfile clears it later, once the player
        // is past the splash.
        if (Profile && Profile->NewProfile) {
            GEvent_GF_NewUser e;
            auto& lang = GameFlowServices::Get().LanguageCode;
            e.lang = lang ? lang() : "en";
            e.FireEvent();
            CreateGuestUser();
        } else {
            FinishSplash();
        }
    });
}

// Without an account service the start simply goes on. Otherwise success leads to FinishSplash,
// and failure to an advice whose callback comes back here.
void GameFlow_Template::CreateGuestUser() {
    _state = "creating guest account";
    auto& create = GameFlowServices::Get().CreateNewGuestUser;
    if (!create) {
        FinishSplash();
        return;
    }
    GameFlow_Template* self = this;
    create([self] { self->FinishSplash(); }, [self] { self->OnCreateGuestUserFailed(); });
}

void GameFlow_Template::OnCreateGuestUserFailed() {
    GEvent_ShowNoConnectionAdvice e;
    GameFlow_Template* self = this;
    // Both advices offer a retry of the guest account, so the start never stays on them.
    e.callback = [self] { self->CreateGuestUser(); };
    // The device has a network, so the server is at fault and the advice gets its own text.
    // Offline, the event keeps its default text.
    if (engine::Application::InternetReachability() != engine::NetworkReachability::NotReachable)
        e.descriptionText = Tr("<SERVER_CONNECTION_ISSUE_DES>");
    e.FireEvent();
}

void GameFlow_Template::FinishSplash() {
    Trace::Log("GF: Comprobación de Session...");
    _state = "splash finished";
    // Started but not finished means the last run broke off during a level. Its result is merged
    // into the profile as a technical loss before the session is dropped.
    if (CurrentSession && !CurrentSession->NewSession && !CurrentSession->FinishedSession) {
        Trace::Log("GF: Hay una Sesion empezada, se la damos por perdida al jugador y la eliminamos...");
        CurrentSession->IsTechnicalResult = true;
        CurrentSession->TechnicalResult = ConnectionIssuesResult::TECHNICAL_LOSS;
        Profile->MergeSessionResults(*CurrentSession);
        // The online time may arrive much later, when ModifyProfile has already put another
        // profile object in place. A weak pointer neither keeps the old object alive nor touches
        // it after its end.
        std::weak_ptr<::Profile> weak = Profile;
        const auto& online = ProfileServices::Get().OnlineTime;
        OnlineDateRequest now;
        if (online)
            now = [online, weak](std::function<void(std::optional<DateTime_Online>)> done) {
                online([done, weak](const DateTime_Online& t) {
                    done(t);
                    if (auto p = weak.lock()) p->Save();  // a lock end that arrives later
                });
            };
        ProfileSugarTime::AddSugarTimeDefeat(*Profile, RemoteConfigManager::GamePlaySettings(), now);
        // Booked: on disk before the session file goes, so a kill now loses nothing.
        Profile->Save();
        // Passing false keeps the session out of the level history; its result was already merged
        // above.
        SessionDiscard(false);
    }
    GEvent_GF_AfterSplash after;
    after.FireEvent();
    // Goes straight to a level, ahead of the network and newcomer tests. The -1 asks GoToGame to
    // choose the level.
    if (Behaviour.AvoidMenuScene) {
        Trace::Log("GF: Vamos a GAME");
        GoToGame(-1);
        return;
    }
    if (engine::Application::InternetReachability() == engine::NetworkReachability::NotReachable) {
        GEvent_ShowNoConnectionAdvice e;
        GameFlow_Template* self = this;
        // A retry runs the whole method again. The broken session has been replaced by then, so
        // its loss is not booked twice.
        e.callback = [self] { self->FinishSplash(); };
        e.FireEvent();
        return;
    }
    if (IsNewcomer()) {
        // A newcomer does not pass through the menu, so the new profile has to be settled here
        // instead of in MenuLoaded.
        CheckIfNewProfile();
        QueueNewcomer();
        return;
    }
    Trace::Log("GF: No hay Sesión, vamos al Menu...");
    ChangeScene(menuSceneName, Behaviour.SplashToMenu_LoadingScreen, nullptr);
}

// A newcomer has a rank of at most 1 and a tutorial step below the configured limit. With a limit
// of 3, step 2 still counts and step 3 does not. A missing profile is no newcomer, and a missing
// currency manager counts as step 0.
bool GameFlow_Template::IsNewcomer() const {
    if (!Profile || Profile->CurrentRank() > 1) return false;
    CurrencyManager* m = CurrencyManager::i();
    const int tutorial = m ? m->GetCurrency(CurrencyManager::TUTORIAL) : 0;
    return tutorial < RemoteConfigManager::TutorialSettings().BOOSTERS_MENU_TUTORIAL_LEVEL;
}

void GameFlow_Template::QueueNewcomer() {
    _state = "waiting for a match";
    // The flag keeps the listener from being registered twice, while the queue request below is
    // sent on every call.
    if (!_waitingForMatch) {
        _waitingForMatch = true;
        GEvent_OnMatchGameFoundSuccess::RegisterListener(
            [](GEvent_OnMatchGameFoundSuccess&) {
                // Looks up the instance when the event arrives, so nothing is called once the flow
                // is gone.
                if (_instance) _instance->ChangeSceneToGameListener();
            },
            this);
    }
    if (auto& q = GameFlowServices::Get().AddPlayerToQueue) q();
}

void GameFlow_Template::ChangeSceneToGameListener() {
    // Lets only the first match found through; the flag is cleared and the listener removed before
    // the scene changes.
    if (!_waitingForMatch) return;
    _waitingForMatch = false;
    GEvent_OnMatchGameFoundSuccess::UnregisterListener(this);
    CurrencyManager* m = CurrencyManager::i();
    const int tutorial = m ? m->GetCurrency(CurrencyManager::TUTORIAL) : 0;
    _state = "running";
    if (auto& loading = GameFlowServices::Get().LoadingLevel) loading();
    // At tutorial step 0 the match loads in the background without the loading screen; later steps
    // use it.
    ChangeScene(gameSceneName, tutorial == 0 ? LoadingMode::ASync : LoadingMode::LoadingScreen, nullptr);
}

void GameFlow_Template::CheckIfNewProfile() {
    if (!Profile || !Profile->NewProfile) return;
    Trace::Log("GF: Se encontró un nuevo Profile al entrar al Menú...");
    // Cleared and saved before anyone is told, so the new profile is handled once even if the game
    // ends during the panel.
    Profile->NewProfile = false;
    Profile->Save();
    OnProfileChanged.Invoke(*Profile);
    if (Behaviour.NewProfilePanel) {
        // The panel opens a frame later, and the profile may have been replaced by then; in that
        // case nothing is shown.
        std::weak_ptr<::Profile> weak = Profile;
        StartCoroutine([weak]() -> engine::Routine {
            co_await engine::NextFrame();
            auto& show = GameFlowServices::Get().ShowNewProfile;
            if (auto p = weak.lock(); p && show) show(*p);
        });
    }
}

void GameFlow_Template::MenuLoaded() {
    _state = "running";
    CheckIfNewProfile();
    // Picks up the finished session that BackToMenu leaves behind when it is called without
    // discard, and moves it into the history one frame later.
    if (CurrentSession && CurrentSession->FinishedSession && !CurrentSession->NewSession) {
        Trace::Log("GF: Se encontró una sesión caducada al entrar al menú, lanzando Session Dispose...");
        const bool noUI = Profile && Profile->NewProfile;
        StartCoroutine([this, noUI]() -> engine::Routine {
            co_await engine::NextFrame();
            SessionDispose(noUI, false);
        });
    }
    OnMenuSceneLoaded.Invoke();
}

// Puts a copy in place instead of editing the current object. A raw Profile pointer taken earlier,
// for example through the hooks, must therefore not be kept across this call.
void GameFlow_Template::ModifyProfile(const ::Profile& modified) {
    Profile = std::make_shared<::Profile>(modified);
    Profile->Save();
    OnProfileChanged.Invoke(*Profile);
}

// ---------------------------------------------------------------- scenes

std::string GameFlow_Template::CurrentSceneName() {
    // With no active scene the name is empty and matches no real scene.
    engine::Scene* s = engine::SceneManager::GetActiveScene();
    return s ? s->Name() : std::string();
}

bool GameFlow_Template::IsGameScene(const std::string& name) const {
    if (name == gameSceneName) return true;
    // Levels can bring a scene of their own, so the scene of a started session counts as a game
    // scene too.
    return CurrentSession && !CurrentSession->NewSession &&
           CurrentSession->Parameters().SceneName == name;
}

// Returns true when the change was accepted, not when the new scene is up. An unknown scene is
// refused before anything is touched, so a callback still waiting from an earlier change survives.
bool GameFlow_Template::ChangeScene(const std::string& sceneName, LoadingMode mode,
                                    std::function<void()> callback) {
    if (!engine::SceneManager::IsRegistered(sceneName)) {
        Trace::LogError("GF: the scene '" + sceneName + "' is not part of this build; staying here");
        return false;
    }
    switch (mode) {
        case LoadingMode::ASync:
        case LoadingMode::Sync:
            Trace::Log("GF: Cargando Escena: " + sceneName);
            // Stored before the load begins, since the scene listener takes it from here when the
            // active scene changes. It replaces a callback still waiting, and a null one clears
            // it.
            unicoCallback = std::move(callback);
            if (mode == LoadingMode::ASync)
                engine::SceneManager::LoadSceneAsync(sceneName);
            else
                engine::SceneManager::LoadScene(sceneName);
            break;
        case LoadingMode::LoadingScreen: {
            Trace::Log("GF: Cargando Escena: " + sceneName + " con Loading Scene");
            auto& ls = GameFlowServices::Get().LoadingScreen;
            // The loading screen receives the callback itself, so unicoCallback is not used on
            // this path.
            if (!ls || !ls(sceneName, std::move(callback))) {
                // A refused change changes nothing: no scene-change event either.
                Trace::LogWarning("GF: the loading screen is missing or busy; the change to " +
                                  sceneName + " was dropped");
                return false;
            }
            break;
        }
    }
    GEvent_GF_SceneChange e;
    e.sceneName = sceneName;
    e.FireEvent();
    return true;
}

bool GameFlow_Template::ChangeScene(int sceneIndex, LoadingMode mode, std::function<void()> callback) {
    return ChangeScene(engine::SceneManager::NameOfBuildIndex(sceneIndex), mode, std::move(callback));
}

// ---------------------------------------------------------------- sessions

std::shared_ptr<LevelSession> GameFlow_Template::NewSessionObject() const {
    return std::make_shared<LevelSession>(Behaviour.SessionPersists);
}

void GameFlow_Template::LoadSession() {
    auto session = NewSessionObject();
    if (!Behaviour.ForceNewSession) *session = session->Load();
    // Set after the load, because the assignment above overwrites the whole object, this flag
    // included.
    session->Saveable = Behaviour.SessionPersists;
    CurrentSession = std::move(session);
    if (!CurrentSession->FirstSave) CurrentSession->Save();
}

// Makes a session when there is none. The pointer belongs to CurrentSession and must not be kept
// across a call that stores or discards the session.
LevelSession* GameFlow_Template::Session() {
    if (!CurrentSession) {
        Trace::LogWarning("No se encontró una sesión activa, Generando una nueva");
        LoadSession();
    }
    return CurrentSession.get();
}

void GameFlow_Template::StoreSession() {
    if (!CurrentSession) return;
    // An unfinished session reaches the history only if the settings ask for it. The change is
    // made in memory, so callers have to save the profile afterwards.
    if (CurrentSession->FinishedSession || Behaviour.SaveAbortedLevelsOnHistory)
        Profile->LevelHistory().push_back(LevelProfile(*CurrentSession));
    CurrentSession = NewSessionObject();
    Trace::Log("GF: Session Almacenada con Exito...");
}

void GameFlow_Template::SessionDispose(bool noUI, bool fromMenu) {
    if (!CurrentSession) {
        Trace::LogError("SessionDispose no encuentra una sesión activa!.\n Abortando...");
        return;
    }
    // This and the menu test only warn; the session is disposed of in either case.
    if (!CurrentSession->FinishedSession) Trace::LogWarning("La sesión no se marcó como terminada.");
    if (fromMenu && !IsMenuScene()) Trace::LogWarning("SessionDispose debe ser llamado desde el Menu");
    (void)noUI;
    // The file name has to be read first, since StoreSession replaces the session it comes from.
    const std::string file = CurrentSession->SAVE_FILE();
    // Stored and saved before the file goes: a kill in between loses nothing.
    StoreSession();
    if (Profile) Profile->Save();
    SaveFiles::DeleteSavedFile(file);
    if (Profile) OnProfileChanged.Invoke(*Profile);
}

// With store set, the session goes through StoreSession and the profile is saved before the file
// is deleted. Without it, the file is deleted and the session replaced, and the history is left
// alone.
void GameFlow_Template::SessionDiscard(bool store) {
    const std::string file = CurrentSession ? CurrentSession->SAVE_FILE() : LevelSession().SAVE_FILE();
    if (store) {
        StoreSession();
        if (Profile) Profile->Save();
        SaveFiles::DeleteSavedFile(file);
        if (Profile) OnProfileChanged.Invoke(*Profile);
    } else {
        SaveFiles::DeleteSavedFile(file);
        CurrentSession = NewSessionObject();
    }
}

void GameFlow_Template::FinishSession(bool discardOldSession) {
    if (!CurrentSession) CurrentSession = NewSessionObject();
    // A session that was started but not marked as finished is replaced by a fresh object here, so
    // the block below deals with finished ones only.
    if (!CurrentSession->NewSession && !CurrentSession->FinishedSession)
        CurrentSession = NewSessionObject();
    CurrentSession->LevelFinished = DateTime::Now();
    if (!CurrentSession->NewSession && CurrentSession->FinishedSession) {
        // Listeners are told before the session is stored, while CurrentSession still holds the
        // finished level.
        OnBeforeSessionFinish.Invoke();
        GEvent_GF_PlayerFinishSession e;
        // A borrowed pointer, good only while the event is being handled: storing the session
        // below replaces the object.
        e.session = CurrentSession.get();
        CurrencyManager* m = CurrencyManager::i();
        e.CurrentCoins = m ? m->GetCurrency(CurrencyManager::MONEY) : 0;
        e.FireEvent();
        if (discardOldSession)
            SessionDiscard(true);
        else
            SessionDispose(true, false);
        OnAfterSessionFinish.Invoke();
    }
    if (!CurrentSession) CurrentSession = NewSessionObject();
}

int GameFlow_Template::NumberOfLevels() {
    // A negative value means the count has not been read yet; after that the table is not asked
    // again.
    if (_numberOfLevels < 0) _numberOfLevels = DBReader_Template::GetNumberOfLevelParameters();
    return _numberOfLevels;
}

int GameFlow_Template::MaxTile() {
    return DBReader_Template::GetMaxTile();
}

int GameFlow_Template::LevelsAtTile(int tile) {
    auto ids = DBReader_Template::GetLevelsAtTile(tile);
    // An unknown tile counts as having no levels.
    return ids ? static_cast<int>(ids->size()) : 0;
}

void GameFlow_Template::GoToGame(int level_id) {
    // With an empty history the first level is 1; otherwise the profile picks the next one and may
    // answer with the negative codes handled in GoToGame_Internal.
    if (level_id == -1)
        level_id = Profile->LevelHistory().empty() ? 1 : Profile->GetNextLevel_ID(isGameScene());
    if (Behaviour.UseMenuLevels) {
        auto place = DBReader_Template::GetRelativeLevelAndTile(level_id);
        if (place) {
            // The level is the final one of its tile when its relative number equals the third
            // value. A level with no known place falls through to the plain call with zeros.
            GoToGame_Internal(level_id, false, (*place)[0], (*place)[1], (*place)[0] == (*place)[2]);
            return;
        }
    }
    GoToGame_Internal(level_id, false, 0, 0, false);
}

void GameFlow_Template::GoToGame_Internal(int level_id, bool discardOldSession, int level_relative,
                                          int tile, bool finalLevel) {
    // Once the game is beaten, LoadLevel0 sends every normal id to level 0. Negative ids are left
    // out because they are codes, not levels.
    if (level_id == 0 || (Profile->GameBeated() &&
                          Behaviour.EndGame_Behaviour == EndGameBehaviourEnum::LoadLevel0 &&
                          level_id >= 0)) {
        level_id = 0;
        level_relative = 0;
        tile = 0;
        finalLevel = false;
    }
    // Read before the session or the scene changes, as both can alter the answer; it decides the
    // loading mode at the end.
    const bool fromGame = isGameScene();
    if (!CurrentSession) CurrentSession = NewSessionObject();
    if (level_id == -1)
        level_id = Profile->LevelHistory().empty() ? 1 : Profile->GetNextLevel_ID(fromGame);
    // Tiles hold five levels in this fallback: level 13 on tile 2 becomes 13 - 2 * 5 = 3. On tile
    // 0 the relative number is the id itself.
    if (level_relative == 0) level_relative = level_id - tile * 5;
    // A session is resumed only if sessions persist, it is started and unfinished, and its level
    // is the one asked for. In the other cases it is finished first.
    if (!Behaviour.SessionPersists || Behaviour.BackFromGameDiscardsSession ||
        CurrentSession->NewSession || CurrentSession->FinishedSession) {
        FinishSession(discardOldSession);
    } else if (CurrentSession->Parameters().ID == level_id) {
        Trace::Log("GF: Se ha encontrado una sesion anterior compatible con este nivel! La retomamos");
    } else {
        Trace::Log("GF: Se ha encontrado una sesion anterior, pero es OTRO nivel, finalizamos la sesión anterior y generamos unanueva");
        FinishSession(discardOldSession);
    }
    // The codes -3 and -2 mean that no level is left and lead to the levels map or the menu. They
    // are handled after the old session has been finished, so its result is stored on these paths
    // too.
    if (level_id == -3) {
        ChangeScene(levelsMenuSceneName, Behaviour.GameToMenu_LoadingScreen, nullptr);
        Trace::Log("GF: GoToGame llamado: No se encontrarón mas niveles, volviendo al mapa...");
        return;
    }
    if (level_id == -2) {
        ChangeScene(menuSceneName, Behaviour.GameToMenu_LoadingScreen, nullptr);
        Trace::Log("GF: GoToGame llamado: No se encontrarón mas niveles, volviendo al menú...");
        return;
    }
    // An id the level table does not know has no scene to load: back home with a fresh session.
    if (level_id > 0 && !DBReader_Template::GetLevelParameters(level_id)) {
        Trace::LogError("GF: GoToGame: the level " + std::to_string(level_id) +
                        " is not in the level table; back to the menu");
        if (CurrentSession->NewSession) CurrentSession = NewSessionObject();
        ChangeScene(menuSceneName, Behaviour.GameToMenu_LoadingScreen, nullptr);
        return;
    }
    Trace::Log("GF: GoToGame llamado: Iniciando nueva sesión y cargando siguiente nivel...");
    bool lastLevel = Behaviour.UseMenuLevels ? finalLevel : false;
    if (level_id == NumberOfLevels() && (Behaviour.UseMenuLevels || !Behaviour._infinite_Levels)) {
        Trace::Log("ENDGAME: Se trata del ultimo nivel!");
        lastLevel = false;
    }
    // A resumed session is not new and skips this block, so it keeps its progress and no event
    // announces it.
    if (CurrentSession->NewSession) {
        CurrentSession->StartSession(level_id, level_relative, tile, lastLevel);
        CurrentSession->Save();
        GEvent_GF_PlayerGoesIntoNewSession e;
        e.level_id = level_id;
        e.FireEvent();
    }
    ChangeScene(CurrentSession->Parameters().SceneName,
                fromGame ? Behaviour.GameToGame_LoadingScreen : Behaviour.MenuToGame_LoadingScreen,
                nullptr);
}

void GameFlow_Template::BackToMenu(bool discard) {
    if (!Behaviour.SessionPersists || Behaviour.BackFromGameDiscardsSession) {
        CurrentSession->FinishedSession = true;
        CurrentSession->LevelFinished = DateTime::Now();
        CurrentSession->Save();
        // Despite its name, SessionDiscard(true) stores the session at once. Without discard the
        // finished session stays saved as current, and MenuLoaded stores it later.
        if (discard) {
            Trace::Log("GF: BackToMenu llamado: Descartando sessión y volviendo al Menú...");
            SessionDiscard(true);
        } else {
            Trace::Log("GF: BackToMenu llamado: Volviendo al Menú...");
        }
    } else {
        Trace::Log("GF: La Sesion NO se descarta al volver al Menu!");
    }
    // Newcomers do not see the menu between matches; they go back into the queue and wait for the
    // next one.
    if (IsNewcomer()) {
        QueueNewcomer();
        return;
    }
    ChangeScene(menuSceneName, Behaviour.GameToMenu_LoadingScreen, nullptr);
}

void GameFlow_Template::BackToLevelsMenu(bool) {
    if (!Behaviour.SessionPersists || Behaviour.BackFromGameDiscardsSession) {
        CurrentSession->FinishedSession = true;
        CurrentSession->LevelFinished = DateTime::Now();
        CurrentSession->Save();
        // Unlike BackToMenu this goes through FinishSession, so the finish events fire and the
        // session is stored before the map loads.
        FinishSession(false);
    } else {
        Trace::Log("GF: La Sesion NO se descarta al volver al Menu!");
    }
    ChangeScene(levelsMenuSceneName, Behaviour.MenuToGame_LoadingScreen, nullptr);
}

int GameFlow_Template::AddBackKeyListener(std::function<void(bool)> fn) {
    // The listener's id is handed out as a plain int; RemoveBackKeyListener builds the token again
    // from it.
    return static_cast<int>(OnAndroidBackButtonPress.Add(std::move(fn)).id);
}

void GameFlow_Template::RemoveBackKeyListener(int token) {
    GEventListenerToken t;
    t.id = static_cast<decltype(t.id)>(token);
    OnAndroidBackButtonPress.Remove(t);
}

// ---------------------------------------------------------------- pause and quit

void GameFlow_Template::SaveAndQuit() {
    // Saves but does not end the game; a pause comes here as well. When sessions do not persist,
    // the current one is closed through SessionDiscard and a new object takes its place.
    if (CurrentSession) {
        if (Behaviour.SessionPersists)
            CurrentSession->Save();
        else
            SessionDiscard(true);
    }
    if (Profile) Profile->Save();
}

void GameFlow_Template::OnApplicationPause(bool paused) {
    // Passive second flows and the test flow neither save nor announce anything.
    if (this != _instance || _isTest) return;
    // Saving comes before the IgnoreFirstPause test, so an ignored pause drops only the event and
    // not the player's progress.
    if (paused) SaveAndQuit();
    if (IgnoreFirstPause) {
        IgnoreFirstPause = false;
        return;
    }
    Trace::Log("APP PAUSE");
    GEvent_GF_AppPause e;
    e.pause = paused;
    e.FireEvent();
}

void GameFlow_Template::OnApplicationQuit() {
    if (this != _instance || _isTest) return;
    SaveAndQuit();
}

namespace {

// Puts the flow on the loader's host object and loads its data. CurrencySystem has to come first
// because LoadProfile asks the currency manager for the starting currencies.
class GameFlowDataLoadInitializer : public VelmorInitializerT<GameFlowDataLoadInitializer> {
  public:
    static constexpr const char* Name = "GameFlow: Data Load";
    static constexpr bool isRequiredVelmor = true;
    static constexpr const char* ScriptingSymbol = "VM_GF";
    static std::vector<std::string> Dependencies() { return {"CurrencySystem", "Challenges"}; }

    void Initialize(VelmorInitParameters p) override {
        if (!p.gameObject) {
            Trace::LogError("GameFlow: Data Load needs the loader's host object");
            return;
        }
        auto* flow = p.gameObject->GetComponent<GameFlow_Template>();
        // A flow already on the host is used again, so a second one is not added beside it.
        if (!flow) flow = p.gameObject->AddComponent<GameFlow_Template>();
        // The loader's callback is passed on and runs once session and profile are loaded, so
        // modules depending on this one find them ready.
        flow->Initialize(p.Callback);
    }
};

class GameFlowStartGameInitializer : public VelmorInitializerT<GameFlowStartGameInitializer> {
  public:
    static constexpr const char* Name = "GameFlow: Start Game";
    static constexpr bool isRequiredVelmor = false;
    static constexpr const char* ScriptingSymbol = "VM_GF";
    static std::vector<std::string> Dependencies() { return {"Requireds", "Ads Initial Interstitial"}; }

    void Initialize(VelmorInitParameters p) override {
        // The null test comes first because i() alone could create a test flow in a development
        // build.
        if (GameFlow_Template* flow = GameFlow_Template::isInstaceNull() ? nullptr : GameFlow_Template::i()) flow->StartGame();
        // StartGame only starts a coroutine, so the loader moves on without waiting for the splash
        // to end.
        if (p.Callback) p.Callback();
    }
};

// Does no work of its own. It gives other modules one name to depend on that stands for both flow
// modules.
class BasicScenesInitializer : public VelmorInitializerT<BasicScenesInitializer> {
  public:
    static constexpr const char* Name = "Basic Scenes";
    static constexpr bool isRequiredVelmor = false;
    static constexpr const char* ScriptingSymbol = "VM_BS";
    static std::vector<std::string> Dependencies() {
        return {"GameFlow: Data Load", "GameFlow: Start Game"};
    }
    void Initialize(VelmorInitParameters p) override {
        if (p.Callback) p.Callback();
    }
};

}  // namespace

void InstallGameFlowHooks() {
    // The profile, settings and session stay reachable in the frame a quit ends: answers
    // that arrive then (a new account's user, a reward) reach the profile the quit saves.
    const auto existing = [] { return GameFlow_Template::Existing(); };
    // Hooks let profile code reach the flow without including it. They look the flow up on each
    // call, so they stay valid when it is destroyed or replaced, and give null when there is none.
    ProfileServices& s = ProfileServices::Get();
    s.CurrentProfile = [existing]() -> Profile* {
        GameFlow_Template* flow = existing();
        return flow ? flow->Profile.get() : nullptr;
    };
    s.Behaviour = [existing]() -> const GameBehaviour* {
        GameFlow_Template* flow = existing();
        return flow ? &flow->Behaviour : nullptr;
    };
    GameFlowHooks& h = GameFlowHooks::Get();
    h.Exists = [] { return !GameFlow_Template::isInstaceNull(); };
    h.IsTestInstance = [] { return GameFlow_Template::isThisInstanceTest(); };
    h.DefaultOrientation = [] { return GameFlow_Template::GB_Default_Orientation(); };
    h.CurrentSession = [existing]() -> LevelSession* {
        GameFlow_Template* flow = existing();
        return flow ? flow->CurrentSession.get() : nullptr;
    };
    // As the searching pop-up always did: a development build makes its test flow here.
    h.ChangeToGameScene = [](LoadingMode mode) {
        GameFlow_Template* flow = GameFlow_Template::i();
        return flow && flow->ChangeScene(GameFlow_Template::gameSceneName, mode, nullptr);
    };
}

// The hooks go in before the modules are attached, so they are in place when the first module
// runs.
void RegisterGameFlowModules() {
    InstallGameFlowHooks();
    GameFlowDataLoadInitializer::AttachToInitialization();
    GameFlowStartGameInitializer::AttachToInitialization();
    BasicScenesInitializer::AttachToInitialization();
}
