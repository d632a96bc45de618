/*
 * Runs the home screen: it fills the player card and badges from the profile, builds the queue of
 * start-up commands and leads the play buttons to a match. Start subscribes to the events before
 * Initialize builds the queue, whose StartMenu callback unlocks the play buttons. A press stores
 * the game mode in the profile, passes through the booster selection or directly to the search,
 * then an optional ad, and LoadGameplay reads the mode back to choose the multiplayer queue or the
 * next single-player level. Work that may finish after the menu is gone holds a weak copy of
 * alive_ and checks it before touching the controller.
 */
#include "menus/MenuController.h"

#include <algorithm>
#include <cctype>

#include "engine/Application.h"
#include "engine/Log.h"
#include "framework/GEvents.h"
#include "framework/Trace.h"
#include "gameflow/consent/Cookies.h"
#include "framework/images/DownloadImageManager.h"
#include "framework/remote/RemoteConfigManager.h"
#include "gameflow/currency/CurrencyUI.h"
#include "gameflow/flow/GameFlow.h"
#include "player/profile/CurrencyManager.h"
#include "match3/duel/GameController_Template.h"
#include "match3/levels/SinglePlayerController.h"
#include "menus/SettingsMenuPanel.h"
#include "menus/VelmorCommands.h"
#include "online/multiplayer/ISignInService.h"
#include "online/multiplayer/VelmorMultiplayer.h"
#include "online/searching/SearchingPopUp.h"
#include "ui/localization/Localization.h"
#include "ui/popups/PopUps.h"
#include "ui/sound/SoundSystem.h"
#include "ui/toasts/Toast.h"
#include "ui/widgets/TButton.h"

namespace {

// Null without a flow and also when the flow has no profile yet, so callers test the result before
// use.
Profile* CurrentProfile() {
    // A quitting run has no flow to answer (a start-up command may resume during the teardown).
    GameFlow_Template* flow = GameFlow_Template::isInstaceNull() ? nullptr : GameFlow_Template::i();
    return flow ? flow->Profile.get() : nullptr;
}

// Without a manager the answer is UNKNOWN rather than zero, so a missing manager can be told from
// an empty balance.
int Currency(const char* key) {
    CurrencyManager* cm = CurrencyManager::i();
    return cm ? cm->GetCurrency(key) : CurrencyManager::UNKNOWN;
}

void CloseCookies() {
    if (Cookies* c = Cookies::i()) c->CloseCookies();
}

// An unset service counts as no new level.
bool NewLevel() {
    auto& f = MenuServices::Get().NewLevel;
    return f && f();
}

}  // namespace

// ------------------------------------------------------------------ template

MenuController* MenuController_Template::i() {
    // The weak reference empties when the controller is destroyed, so the next call searches the
    // scene again. The result is null when no menu is loaded.
    if (MenuController* m = _instance.Get()) return m;
    _instance = engine::FindObjectOfType<MenuController>();
    return _instance.Get();
}

void MenuController_Template::Awake() {
    // The first menu to wake keeps the place. The downcast relies on this object being a
    // MenuController, so the template is not meant to be a component by itself.
    if (!_instance.Get()) _instance = static_cast<MenuController*>(this);
    if (GameFlow_Template* flow = GameFlow_Template::isInstaceNull() ? nullptr : GameFlow_Template::i()) flow->MenuLoaded();
    GEvent_InitializeBackground e;
    e.FireEvent();
}

void MenuController_Template::OnDestroy() {
    // Only the registered menu clears the reference; the end of a duplicate leaves the first one
    // in place.
    if (_instance.Get() == this) _instance = nullptr;
}

void MenuController_Template::OnEnable() {
    if (!BackToExit) return;
    // A first press made before the menu was disabled does not count towards quitting after it
    // returns.
    BackToExit_firstClick = false;
    if (!subscribedBack_) {
        backToken_ = GameFlow_Template::OnAndroidBackButtonPress.Add([this](bool popUp) { BackToExit_method(popUp); }, this);
        subscribedBack_ = true;
    }
}

void MenuController_Template::OnDisable() {
    if (BackToExit && subscribedBack_) {
        GameFlow_Template::OnAndroidBackButtonPress.Remove(backToken_);
        subscribedBack_ = false;
    }
}

// The first press arms the exit and shows a hint; a second one within BackToExit_Time seconds
// quits. A press made while a pop-up is open neither arms nor quits.
void MenuController_Template::BackToExit_method(bool HayPopUp) {
    if (HayPopUp) return;
    if (BackToExit_firstClick) {
        engine::LogInfo("Menu: the back key pressed twice; quitting");
        engine::Application::Quit();
        return;
    }
    BackToExit_firstClick = true;
    // OnEnable can clear the flag while an earlier timer is still pending. Left running, that
    // timer would disarm the new press too early.
    if (resetBack_) StopCoroutine(resetBack_);
    const double wait = BackToExit_Time;
    resetBack_ = StartCoroutine([this, wait]() -> engine::Routine {
        // Real time, so a paused or slowed game clock does not stretch the window.
        co_await engine::WaitForSecondsRealtime(wait);
        BackToExit_firstClick = false;
    });
    Toast::ShowToast(Localization::TranslateNoError(BackToExit_Localization_Key));
}

// Goes straight to the game scene whatever the index; MenuController has its own version, which
// searches first.
void MenuController_Template::PlayButtonClicked(int LevelIndex) {
    CloseCookies();
    if (GameFlow_Template::isInstaceNull()) {
        Trace::LogError("No se encontró una instancia de GameFlow\nEmpieza el juego desde el Splash!");
        return;
    }
    GameFlow_Template* gf = GameFlow_Template::i();
    (void)LevelIndex;
    gf->ChangeScene(GameFlow_Template::gameSceneName, LoadingMode::LoadingScreen, nullptr);
}

// ------------------------------------------------------------------ controller

MenuController::MenuController(const MenuController& o)
    : ComponentT(o),
      playButton(o.playButton),
      multiPlayerButton(o.multiPlayerButton),
      settingsMenuPanel(o.settingsMenuPanel),
      nameText(o.nameText),
      expText(o.expText),
      coinsText(o.coinsText),
      userPhoto(o.userPhoto),
      settingsAlertsText(o.settingsAlertsText),
      blockerGO(o.blockerGO),
      questButton(o.questButton),
      rouletteButton(o.rouletteButton),
      marketButton(o.marketButton),
      trophiesButton(o.trophiesButton),
      ranksButton(o.ranksButton),
      connectButton(o.connectButton),
      debugButtons(o.debugButtons) {}

// After a copy the fields still point at the source's objects, and each is redirected here to its
// counterpart in the clone. A new reference field needs an entry both here and in the copy
// constructor, or the clone loses it or drives the original's widgets.
void MenuController::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(playButton);
    map.RemapField(multiPlayerButton);
    map.RemapField(settingsMenuPanel);
    map.RemapField(nameText);
    map.RemapField(expText);
    map.RemapField(coinsText);
    map.RemapField(userPhoto);
    map.RemapField(settingsAlertsText);
    map.RemapField(blockerGO);
    map.RemapField(questButton);
    map.RemapField(rouletteButton);
    map.RemapField(marketButton);
    map.RemapField(trophiesButton);
    map.RemapField(ranksButton);
    map.RemapField(connectButton);
    map.RemapField(debugButtons);
}

void MenuController::Awake() { MenuController_Template::Awake(); }

void MenuController::Start() {
    // Listening starts before Initialize, so an update fired while the menu is being set up is not
    // missed.
    SuscribeEvents();
    // The card shows the avatar when the player has no photo: it follows the chooser.
    avatarToken_ = GEvent_OnAvatarSelected::RegisterListener([this](GEvent_OnAvatarSelected&) { SetPlayerData(); }, this);
    ShowAliasButtons();
    Initialize();
    // Comes after Initialize, so the card and pop-up state are already set when the restore offer
    // appears.
    OfferPendingRestore();
    if (SoundSystem* s = SoundSystem::i()) s->PlayMusicAlias("musicHome", false, 0, 0, nullptr);
    if (auto& f = MenuServices::Get().FireScreenAnalitycs) f(Currency(CurrencyManager::GAMES), "Home");
}

// The amount is drawn by the CurrencyUI on the label's own object; a label without one is left
// unchanged.
void MenuController::RefreshCoins() {
    if (engine::Label* l = coinsText.Get())
        if (auto* counter = l->gameObject()->GetComponent<CurrencyUI>()) counter->InstantUpdate();
}

void MenuController::OnDisable() {
    MenuController_Template::OnDisable();
    // Always: a listener left behind would call a destroyed controller at the next visit.
    UnsuscribeEvents();
    if (avatarToken_) GEvent_OnAvatarSelected::UnregisterListener(avatarToken_);
    // This token is kept apart from the other three because the user-data listener renews those on
    // each update, while the avatar listener can stay. Emptying it makes a second disable
    // harmless.
    avatarToken_ = {};
}

// The roulette and user listeners are registered at every rank, the search listener only from rank
// 2: a rank 1 player has two tokens here, a rank 2 player three.
void MenuController::SuscribeEvents() {
    userToken_ = GEvent_OnUserDataUpdated::RegisterListener(
        [this](GEvent_OnUserDataUpdated&) {
            SetPlayerData();
            RefreshCoins();
            ShowConnectButton();
            // The new data may carry another rank, and the search listener is decided only at
            // registration: moving from 1 to 2 must add it. Removing first prevents double
            // listeners. The event replaces its own listener while it is being fired, so its
            // dispatch must tolerate that.
            UnsuscribeEvents();
            SuscribeEvents();
        },
        this);
    rouletteToken_ = GEvent_OnRouletteAmountUpdated::RegisterListener(
        [this](GEvent_OnRouletteAmountUpdated&) { SetSettingsAlerts(); }, this);
    Profile* p = CurrentProfile();
    if (p && p->CurrentRank() > 1)
        searchToken_ =
            GEvent_OnSearchGameInitialized::RegisterListener([this](GEvent_OnSearchGameInitialized&) { OnSearchGameListener(); }, this);
}

void MenuController::UnsuscribeEvents() {
    if (userToken_) GEvent_OnUserDataUpdated::UnregisterListener(userToken_);
    if (rouletteToken_) GEvent_OnRouletteAmountUpdated::UnregisterListener(rouletteToken_);
    if (searchToken_) GEvent_OnSearchGameInitialized::UnregisterListener(searchToken_);
    // Empty tokens are skipped by the tests above, so repeated calls do nothing, and rank 1 needs
    // no special case.
    userToken_ = rouletteToken_ = searchToken_ = {};
}

void MenuController::ShowAliasButtons() {
    // A button whose pop-up does not exist yet would do nothing: it stays hidden.
    auto alias = [](engine::Weak<TButton>& b, const char* a) {
        if (TButton* t = b.Get()) t->gameObject()->SetActive(PopUp_Template::HasAdvancedPopUp(a));
    };
    alias(questButton, PopUp::QUEST_ADV_POPUP);
    alias(rouletteButton, PopUp::ROULETTE_ADV_POPUP);
    alias(marketButton, PopUp::MARKET_ADV_POPUP);
    alias(trophiesButton, PopUp::TROPHIES_POPUP);
    alias(ranksButton, PopUp::RANKS_POPUP);
    ShowConnectButton();
    if (engine::GameObject* d = debugButtons.Get()) d->SetActive(GameFlow_Template::DevelopmentBuild());
}

void MenuController::ShowConnectButton() {
    // Only a guest is offered the connection, and only when a sign-in service exists.
    if (TButton* c = connectButton.Get()) {
        Profile* p = CurrentProfile();
        // A missing profile or user counts as not linked, so the button can be visible before the
        // player record exists; ConnectWithFB ignores the press until then.
        const bool linked = p && p->User && !p->User->FacebookID().empty();
        c->gameObject()->SetActive(SignInServices::Provided() && !linked);
    }
}

void MenuController::Initialize() {
    SetPlayerData();
    SetSettingsAlerts();
    if (engine::GameObject* b = blockerGO.Get()) b->SetActive(NewLevel());
    RefreshCoins();
    // The level table must be filled from the remote settings before LoadNextSinglePlayerLevel
    // asks it for the next level.
    SinglePlayerController::InitializeAllLevels(RemoteConfigManager::SinglePlayerSettings().LEVELS);
    Profile* p = CurrentProfile();
    // Without a profile the player is treated as a newcomer.
    const int rank = p ? p->CurrentRank() : 1;
    const int tutorialLevel = RemoteConfigManager::TutorialSettings().BOOSTERS_MENU_TUTORIAL_LEVEL;
    // A newcomer whose tutorial counter stands exactly at the booster step gets the selection at
    // once. This path returns before the home queue is built, so StartMenu is not called from it.
    if (rank <= 1 && Currency(CurrencyManager::TUTORIAL) == tutorialLevel) {
        PopUp_Template::ShowAdvancedPopUp(PopUp::BOOSTERS_POPUP);
        // StartMenu normally honours this flag; this path does not reach it, so the test is
        // repeated here.
        if (QuitWhenReady) engine::Application::Quit();
        return;
    }
    // Unlike the tutorial case, the queue is still built after this pop-up. The flag is used up
    // only when the setting is on; otherwise it stays set.
    if (ComesFromGame && RemoteConfigManager::SinglePlayerSettings().FROM_GAME_TO_BOOSTER_SELECT) {
        ComesFromGame = false;
        PopUp_Template::ShowAdvancedPopUp(PopUp::BOOSTERS_POPUP);
    }
    std::weak_ptr<bool> alive = alive_;
    queue_ = std::make_unique<CommandQueue>(MakeHomeCommands(NewLevel(), blockerGO.Get(), [this, alive] {
        // The queue's callback may run after the controller is destroyed. It then answers true,
        // the same value StartMenu gives, without touching the menu.
        return alive.lock() ? StartMenu() : true;
    }));
}

void MenuController::SetPlayerData() {
    // The controller and the weak flag are passed as parameters, not captured: the lambda is a
    // temporary that dies at the end of this statement, while parameters are kept in the
    // coroutine's frame across the wait.
    std::weak_ptr<bool> alive = alive_;
    // Started, not awaited; the photo arrives on the main thread.
    [](MenuController* self, std::weak_ptr<bool> alive) -> engine::Task<void> {
        Profile* p = CurrentProfile();
        if (!p || !p->User) co_return;
        if (engine::Label* n = self->nameText.Get()) n->SetText(p->User->Username());
        // Copies, so the id and address stay valid during the download even if the user's data
        // changes meanwhile.
        const std::string uid = p->User->UserId(), url = p->User->PhotoURL();
        engine::SpritePtr photo;
        // A player without a photo address shows the avatar.
        if (DownloadImageManager* d = DownloadImageManager::i(); d && !url.empty())
            photo = co_await d->GetImageAsync(uid, url);
        // The menu may have been left during the download, so this test must come before any
        // further use of self.
        if (!alive.lock()) co_return;
        if (engine::Image* img = self->userPhoto.Get()) {
            // The photo wins, then the avatar; with neither, the picture already shown stays.
            if (photo)
                img->sprite = photo;
            else if (auto avatar = p->User->AvatarImage())
                img->sprite = std::static_pointer_cast<engine::Sprite>(avatar);
        }
        // Written after the wait, so with a slow download the name appears before the experience.
        if (engine::Label* e = self->expText.Get()) e->SetText(std::to_string(p->CurrentExp()));
    }(this, alive);
}

void MenuController::SetSettingsAlerts() {
    // With 3 spins and the roulette available the badge shows "3"; with 0 it is hidden, although
    // the text is still written.
    const int n = Currency(CurrencyManager::ROULETTE);
    if (engine::Label* l = settingsAlertsText.Get()) {
        // Free spins are shown only where the roulette can be opened.
        if (engine::GameObject* badge = l->gameObject()->Parent())
            badge->SetActive(n > 0 && PopUp_Template::HasAdvancedPopUp(PopUp::ROULETTE_ADV_POPUP));
        l->SetText(std::to_string(n));
    }
}

// Called through the home queue built in Initialize. The play buttons are unlocked before
// HomeStarted is told, so a listener finds them usable.
bool MenuController::StartMenu() {
    SetPlayButtonInteractable(true);
    if (auto& started = MenuServices::Get().HomeStarted) started();
    if (QuitWhenReady) engine::Application::Quit();
    return true;
}

void MenuController::SetPlayButtonInteractable(bool value) {
    if (TButton* b = playButton.Get()) b->Interactable(value);
    if (TButton* b = multiPlayerButton.Get()) b->Interactable(value);
}

void MenuController::PlayButtonClicked(int) {
    CloseCookies();
    Profile* p = CurrentProfile();
    if (!p) return;
    // The mode is stored before the routes part, because LoadGameplay reads it only after the
    // booster selection, the event and a possible ad.
    p->GameMode = GameTypes::Multiplayer;
    // With a booster step of 3, a rank 1 player at counter 2 searches directly, while one at
    // counter 3 is shown the booster selection.
    if (p->CurrentRank() <= 1 &&
        Currency(CurrencyManager::TUTORIAL) < RemoteConfigManager::TutorialSettings().BOOSTERS_MENU_TUTORIAL_LEVEL) {
        // A newcomer goes straight into the search, which gives the coach. The search event
        // has no listener at this rank (the booster cards' tutorial queues on it), so the
        // search runs here.
        OnSearchGameListener();
        return;
    }
    ShowBoostersOrSearch();
}

void MenuController::PlayButtonClickedSingle() {
    CloseCookies();
    if (Profile* p = CurrentProfile()) p->GameMode = GameTypes::Singleplayer;
    ShowBoostersOrSearch();
}

// Shared by both play buttons, which differ only in the mode they stored beforehand.
void MenuController::ShowBoostersOrSearch() {
    if (PopUp_Template::HasAdvancedPopUp(PopUp::BOOSTERS_POPUP)) {
        PopUp_Template::ShowAdvancedPopUp(PopUp::BOOSTERS_POPUP);
        return;
    }
    // Without the booster selection the play buttons search with the booster already chosen.
    GEvent_OnSearchGameInitialized e;
    // Reaches OnSearchGameListener through the event, so only while that listener is registered,
    // from rank 2 up.
    e.FireEvent();
}

// The checks run from the cheapest obstacle to the last choice: connection, search already open,
// profile, player record, booster. Nothing is queued or reported until all of them pass.
void MenuController::OnSearchGameListener() {
    if (engine::Application::InternetReachability() == engine::NetworkReachability::NotReachable) {
        Toast::ShowToast(Localization::Translate("<NO_INTERNET>"));
        return;
    }
    // Set once the searching pop-up is shown and cleared when it closes, so further presses do not
    // queue the player twice.
    if (searching) return;
    Profile* p = CurrentProfile();
    if (!p) return;
    if (!p->User) {
        // No player record yet (its creation failed or was skipped): nobody to queue.
        Toast::ShowToast(Localization::Translate("<REGISTER_USER_FAILED>"));
        return;
    }
    // The profile is asked to pick a booster first, and the id is read again afterwards; the
    // player is asked to choose only if it is still empty.
    if (p->User->BoosterID().empty()) p->SelectNextBooster();
    std::string booster = p->User->BoosterID();
    if (booster.empty()) {
        Toast::ShowToast("SELECCIONA UN BOOSTER PARA CONTINUAR");
        return;
    }
    // Only this copy for the analytics loses its spaces: "Color Bomb" is reported as "ColorBomb"
    // and the user's own id is untouched. The unsigned parameter matters, since isspace is
    // undefined for negative characters.
    booster.erase(std::remove_if(booster.begin(), booster.end(), [](unsigned char c) { return std::isspace(c); }),
                  booster.end());
    if (auto& f = MenuServices::Get().FireBoosterAnalitycs) f(p->CurrentRank(), booster);
    std::weak_ptr<bool> alive = alive_;
    // An ad can outlast the menu, hence the guard. With an ad service set, the match starts only
    // when that service calls this function.
    auto load = [this, alive] {
        if (alive.lock()) LoadGameplay();
    };
    if (auto& ads = MenuServices::Get().LaunchInterstitialBeforeGame)
        ads(load);
    else
        load();
}

void MenuController::LoadGameplay() {
    Profile* p = CurrentProfile();
    if (!p) return;
    // A newcomer's multiplayer search queues as well: rank 1 never waits in the queue and
    // meets the coach after "COACH_WAIT_TIME", as on the road from the splash.
    if (p->GameMode == GameTypes::Singleplayer) {
        // Single player leaves here, so it needs no multiplayer facade and never enters the queue.
        LoadNextSinglePlayerLevel();
        return;
    }
    VelmorMultiplayer* mp = VelmorMultiplayer::i();
    if (!mp) {
        Trace::LogError("Menu: no multiplayer facade; the search cannot start");
        return;
    }
    mp->AddPlayerToQueue();
    if (!PopUp_Template::HasAdvancedPopUp(PopUp::SEARCHING_POPUP)) {
        Trace::LogWarning("Menu: the searching pop-up is not available");
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    // DoOnClose is static and can outlive this controller, so it may reset the flag only while the
    // controller still exists.
    SearchingPopUp::DoOnClose = [this, alive] {
        if (alive.lock()) searching = false;
    };
    PopUp_Template::ShowAdvancedPopUp(PopUp::SEARCHING_POPUP);
    searching = true;
}

void MenuController::LoadSinglePlayerLevel(int page, int position) {
    Profile* p = CurrentProfile();
    if (!p || GameFlow_Template::isInstaceNull()) return;
    p->CurrentSinglePlayerLevel.page = page;
    p->CurrentSinglePlayerLevel.position = position;
    // The page and position are stored first, so that both this hook and the game scene can find
    // the chosen level in the profile.
    if (auto& f = MenuServices::Get().CreateSinglePlayerMatchData) f();
    GameFlow_Template::i()->ChangeScene(GameFlow_Template::gameSceneName, LoadingMode::LoadingScreen, nullptr);
}

void MenuController::LoadNextSinglePlayerLevel() {
    Profile* p = CurrentProfile();
    if (!p) return;
    // The search starts from the last level recorded in the profile, not from
    // CurrentSinglePlayerLevel, which is only written when a level is loaded.
    SingleLevel next = SinglePlayerController::GetNext(p->LastSinglePlayerLevel.page, p->LastSinglePlayerLevel.position);
    LoadSinglePlayerLevel(next.page, next.position);
}

// Does nothing for a player already linked, without a player record, or while another pop-up is
// open.
void MenuController::ConnectWithFB() {
    Profile* p = CurrentProfile();
    if (!p || !p->User || !p->User->FacebookID().empty()) return;
    if (PopUp_Template::IsAdvancedPopUpActive()) return;
    VelmorMultiplayer* mp = VelmorMultiplayer::i();
    if (!mp) {
        Toast::ShowToast(Localization::Translate("<REGISTER_USER_FAILED>"));
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    mp->SignIn(
        [this, alive](std::optional<VelmorUser> user) {
            // The pointer refers to the callback's own parameter and is valid only during this
            // call; code that needs the user later must copy it.
            if (alive.lock()) OnLoginFacebookUserCompleted(user.has_value(), user ? &*user : nullptr);
        },
        [] { Toast::ShowToast(Localization::Translate("<REGISTER_USER_FAILED>")); });
}

void MenuController::OnLoginFacebookUserCompleted(bool found, const VelmorUser* user) {
    // Captures nothing, so the restore dialog may keep it and call it even after the menu has
    // gone.
    auto fireUpdate = [] {
        GEvent_OnUserDataUpdated e;
        e.FireEvent();
    };
    // A found account leads to the restore choice and earns no coins. Without the dialog service
    // the update is fired at once, so the card is still refreshed.
    if (found && user) {
        if (auto& f = MenuServices::Get().ShowRestoreData)
            f(*user, fireUpdate);
        else
            fireUpdate();
        return;
    }
    if (CurrencyManager* cm = CurrencyManager::i())
        cm->AddCurrency_UpdateUIInstant(CurrencyManager::MONEY, RemoteConfigManager::GamePlaySettings().FB_COINS);
    // The coins are added and drawn before the event, so its listeners already see the new
    // balance.
    CurrencyUI::UpdateAllCurrencies();
    fireUpdate();
}

void MenuController::OfferPendingRestore() {
    VelmorMultiplayer* mp = VelmorMultiplayer::i();
    auto& show = MenuServices::Get().ShowRestoreData;
    // Without the dialog service the pending account is not cleared and can be offered on a later
    // visit.
    if (!mp || !show) return;
    std::optional<VelmorUser> pending = mp->PendingRestore();
    if (!pending) return;
    // Cleared before the dialog opens, so the offer is made once whatever the player answers. The
    // local copy keeps the account's data for the dialog.
    mp->ClearPendingRestore();
    Profile* p = CurrentProfile();
    if (p && p->User && p->User->UserId() == pending->UserId()) return;  // taken meanwhile
    show(*pending, [] {
        GEvent_OnUserDataUpdated e;
        e.FireEvent();
    });
}

void MenuController::ShowAvatarPopUp() { PopUp_Template::ShowAdvancedPopUp(PopUp::AVATAR_POPUP); }

void MenuController::ShowQuestUI() {
    CloseCookies();
    PopUp_Template::ShowAdvancedPopUp(PopUp::QUEST_ADV_POPUP);
}

void MenuController::ShowRouletteUI() {
    CloseCookies();
    // Set before the pop-up opens, so the value is already in place for whatever reads it from
    // there.
    GameController_Template::LastIDLevel = 1;
    PopUp_Template::ShowAdvancedPopUp(PopUp::ROULETTE_ADV_POPUP);
}

void MenuController::ShowMarketUI() {
    CloseCookies();
    PopUp_Template::ShowAdvancedPopUp(PopUp::MARKET_ADV_POPUP);
}

void MenuController::ShowTrophyRoom() {
    CloseCookies();
    PopUp_Template::ShowAdvancedPopUp(PopUp::TROPHIES_POPUP);
}

void MenuController::ShowRanksPopUp() {
    CloseCookies();
    PopUp_Template::ShowAdvancedPopUp(PopUp::RANKS_POPUP);
}

void MenuController::ShowAchivementsUI() { CloseCookies(); }
void MenuController::ShowLeaderboardsUI() { CloseCookies(); }

void MenuController::ShowSettings() {
    CloseCookies();
    if (SettingsMenuPanel* s = settingsMenuPanel.Get()) s->ShowSettings();
}

void MenuController::GoToLevelsMenu() {
    CloseCookies();
    if (!GameFlow_Template::isInstaceNull())
        GameFlow_Template::i()->ChangeScene(GameFlow_Template::levelsMenuSceneName, LoadingMode::ASync, nullptr);
}

void MenuController::LoadLevelsMenuDirectly() {
    CloseCookies();
    if (GameFlow_Template::isInstaceNull()) return;
    GameFlow_Template* gf = GameFlow_Template::i();
    // The loading mode comes from the flow's configuration here, whereas GoToLevelsMenu always
    // uses ASync.
    gf->ChangeScene(GameFlow_Template::levelsMenuSceneName, gf->Behaviour.MenuToMenuLevels_LoadingScreen, nullptr);
}

void MenuController::ButtonTest1() { engine::LogInfo("Debug1"); }
void MenuController::ButtonTest2() { engine::LogInfo("Debug2"); }
void MenuController::ButtonTest3() { engine::LogInfo("Debug3"); }

void MenuController::DumpState(nlohmann::json& out) const {
    out["queueBuilt"] = QueueBuilt();
    out["queueDone"] = QueueDone();
    out["searching"] = searching;
    out["searchListening"] = SearchListening();
    out["backArmed"] = BackToExit_firstClick;
    // The reference is tested first, so a missing button is reported as false instead of being
    // dereferenced.
    out["play"] = playButton && playButton->Interactable();
    out["multiPlayer"] = multiPlayerButton && multiPlayerButton->Interactable();
    out["comesFromGame"] = ComesFromGame;
}
