#include "app/Modules.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Object.h"
#include "engine/gfx/Audio.h"
#include "engine/gfx/Random.h"
#include "framework/BasicTools.h"
#include "framework/FrameworkRandom.h"
#include "framework/GEvents.h"
#include "framework/Trace.h"
#include "framework/VelmorController.h"
#include "framework/images/DownloadImageManager.h"
#include "framework/images/ImageDictionaryInitialize.h"
#include "framework/remote/RemoteConfigInitializer.h"
#include "framework/remote/RemoteConfigManager.h"
#include "framework/tables/TablesInitializer.h"
#include "framework/time/TimeSystem.h"
#include "gameflow/flow/GameFlow.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/CurrencyModule.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "player/settings/GameBehaviour.h"
#include "online/analytics/Analytics.h"
#include "online/database/FirebaseDBManager.h"
#include "online/gate/Firebase_Template.h"
#include "online/multiplayer/VelmorMultiplayer.h"
#include "ui/coins/ParticleManager.h"
#include "ui/gestures/TouchManager.h"
#include "ui/localization/Localization.h"
#include "ui/screen/ResolutionChecker.h"
#include "ui/sound/SoundSystem.h"
#include "ui/popups/PopUps.h"
#include "ui/toasts/Toast.h"
#include "framework/content/AddressableAssetsManager.h"
#include "framework/links/Linker.h"
#include "menus/Match3Manager.h"
#include "menus/MenuController.h"
#include "menus/VelmorCommands.h"
#include "monetization/ads/AdManager.h"
#include "monetization/ads/HouseAdCard.h"
#include "monetization/purchases/IAPManager.h"
#include "monetization/offers/InternalAdsManager.h"
#include "progression/challenges/ChallengesManager.h"
#include "gameflow/rewards/RewardPanel.h"
#include "online/login/LoginPopUp.h"
#include "online/searching/SearchingPopUp.h"
#include "online/auth/AuthManager.h"
#include "online/auth/AuthSignInService.h"
#include "online/social/FB_Controller.h"
#include "online/social/LoginDialog.h"
#include "platform/social/SocialSdk.h"
#include "monetization/purchases/MarketPopUp.h"
#include "platform/store/HouseStore.h"
#include "monetization/purchases/PurchaseSheetView.h"
#include "engine/Application.h"

namespace {

// The game flow's guest account and matchmaking queue are the multiplayer facade's.
void WireGameFlowToMultiplayer() {
    GameFlowServices& s = GameFlowServices::Get();
    s.CreateNewGuestUser = [](std::function<void()> ok, std::function<void()> failed) {
        if (VelmorMultiplayer* m = VelmorMultiplayer::i())
            m->CreateNewGuestUser(std::move(ok), std::move(failed));
        else if (failed)
            failed();
    };
    s.AddPlayerToQueue = [] {
        if (VelmorMultiplayer* m = VelmorMultiplayer::i()) m->AddPlayerToQueue();
    };
    s.RemovePlayerFromQueue = [] {
        if (VelmorMultiplayer* m = VelmorMultiplayer::i()) m->RemovePlayerFromQueue();
    };
}

// The database client acts as the login saved for the profile record's uid:
// from its start when the profile is read already, else once the game flow has read it, and
// again after the splash.
void WireDatabaseLoginToProfile() {
    FirebaseDBManager_Template::ProfileUserId = []() -> std::string {
        Profile* p = ProfileServices::Get().Profile_();
        return p && p->User ? p->User->UserId() : std::string();
    };
    static GEventListenerToken afterSplash = GEvent_GF_AfterSplash::RegisterListener(
        [](GEvent_GF_AfterSplash&) {
            if (FirebaseDBManager_Template* db = FirebaseDBManager_Template::i()) db->UseProfileLogin();
        });
    (void)afterSplash;
    // Read once the database is up: the profile's own login from then on.
    GameFlowServices::Get().ProfileLoaded = [](Profile&) {
        if (FirebaseDBManager_Template* db = FirebaseDBManager_Template::i()) db->UseProfileLogin();
    };
}

// The purchase manager's module, and what the profile and the menus ask of it.
void WirePurchases() {
    RegisterIAPModules();
    ProfileServices::Get().AmountOfCurrencyGained = [](const std::string& product) {
        IAPManager* m = IAPManager::i();
        return m ? m->AmountOfCurrencyGained(product) : 0;
    };
    MenuServices::Get().RestorePurchases = [] {
        if (IAPManager* m = IAPManager::i()) m->RestorePurchases();
    };
}

// What the profile asks of the online record and the match module's avatars.
void WireProfileToOwners() {
    ProfileServices& s = ProfileServices::Get();
    // The online record is rewritten after a change only for a player linked to a social
    // account; a guest's record goes with its experience changes (the user directory's own).
    s.PushUserRecord = [] {
        if (VelmorMultiplayer* m = VelmorMultiplayer::i()) m->UpdateUserProfileData();
    };
    // The rank reached goes to the social network as its level-achieved event.
    s.LogAchieveLevelEvent = [](float level) { FB_Controller::LogAchieveLevelEvent(level); };
    // The record's "currencies" are the device's balances.
    VelmorUser::BalanceReader = [](const std::string& key) {
        CurrencyManager* m = CurrencyManager::i();
        return m ? m->GetCurrency(key) : CurrencyManager::UNKNOWN;
    };
    // An avatar's name is the name of its picture in the match module's list.
    s.AvatarNames = [] {
        std::vector<std::string> names;
        Match3Manager* m = Match3Manager::i();
        if (const std::vector<engine::SpritePtr>* list = m ? m->GetAvatarImages() : nullptr)
            for (const engine::SpritePtr& sprite : *list)
                if (sprite && !sprite->name.empty()) names.push_back(sprite->name);
        return names;
    };
}

// The social network's server side as the game reaches it: through the account service beside
// the database, once the database module has its client (until then it cannot be reached).
class ServiceSocialServer final : public platform::social::ISocialServer {
  public:
    using SocialResult = platform::social::SocialResult;
    using SocialAccountInfo = platform::social::SocialAccountInfo;
    void Use(std::shared_ptr<platform::social::ISocialServer> server) {
        std::lock_guard lock(mutex_);
        server_ = std::move(server);
    }
    SocialResult TestAccounts(std::vector<SocialAccountInfo>* out) override {
        auto s = Server();
        return s ? s->TestAccounts(out) : Unreachable();
    }
    SocialResult IssueToken(const std::string& account, const std::vector<std::string>& permissions,
                            std::string* token) override {
        auto s = Server();
        return s ? s->IssueToken(account, permissions, token) : Unreachable();
    }
    SocialResult Verify(const std::string& token, SocialAccountInfo* account) override {
        auto s = Server();
        return s ? s->Verify(token, account) : Unreachable();
    }
    SocialResult Revoke(const std::string& token) override {
        auto s = Server();
        return s ? s->Revoke(token) : Unreachable();
    }
    SocialResult Graph(const std::string& token, const std::string& query, std::string* json) override {
        auto s = Server();
        return s ? s->Graph(token, query, json) : Unreachable();
    }

  private:
    std::shared_ptr<platform::social::ISocialServer> Server() {
        std::lock_guard lock(mutex_);
        return server_;
    }
    static SocialResult Unreachable() { return SocialResult::Fail("the social network cannot be reached"); }
    std::mutex mutex_;
    std::shared_ptr<platform::social::ISocialServer> server_;
};

int g_socialServerOwner = 0;

// The social network (its accounts and tokens are the account service's: the tokens outlive a
// restart), the login dialog, and sign-in through the "Authentication" module.
void WireSocialNetwork() {
    using namespace platform::social;
    SocialSdk::Reset();
    SocialSdk& sdk = SocialSdk::Get();
    auto server = std::make_shared<ServiceSocialServer>();
    sdk.SetServer(server);
    FirebaseDBManager_Template::OnClientReady.Remove(&g_socialServerOwner);
    FirebaseDBManager_Template::OnClientReady.Add(
        [server](FirebaseDBManager_Template* db) { server->Use(db ? db->SocialServer() : nullptr); },
        &g_socialServerOwner);
    sdk.SetDialog(std::make_shared<LoginDialogView>());
    sdk.SetAppName("Match Duel");
    SignInServices::Install(std::make_shared<AuthSignInService>());
    // While the dialog shows, Escape is its own (its Cancel), not the screen's below.
    LoginDialog::OnShowing = [](bool showing) {
        static bool before = false;
        GameFlow_Template* flow = GameFlow_Template::i();
        if (!flow) return;
        if (showing) before = flow->NoAndroidBack;
        flow->NoAndroidBack = showing || before;
    };
}

// The house store (its catalogue from resources, its folder beside the game's data) with the
// window's purchase sheet; tests put a scripted sheet in its place after the start. While the
// sheet shows, Escape is its own (its Cancel), not the screen's below.
void WirePurchaseStore() {
    auto store = std::make_shared<platform::store::HouseStore>();
    store->SetSheet(std::make_shared<PurchaseSheetView>());
    platform::store::PurchaseStore::Install(std::move(store));
    PurchaseSheet::OnShowing = [](bool showing) {
        static bool before = false;
        GameFlow_Template* flow = GameFlow_Template::i();
        if (!flow) return;
        if (showing) before = flow->NoAndroidBack;
        flow->NoAndroidBack = showing || before;
    };
}

}  // namespace

void RegisterGameModules() {
    // A fresh run (RunGame may run more than once in one process).
    VelmorController::ResetStaticState();
    Firebase_Template::ResetStaticState();
    Analytics_Template::ResetStaticState();
    AnalyticsServices::Reset();
    // The developer switch is decided once, before anything registers: what the build and the
    // environment say, or what a test set before the run. It holds for the whole run.
    const bool development = GameFlow_Template::DevelopmentBuild();
    GameFlow_Template::ResetStaticState();
    GameFlow_Template::SetDevelopmentBuild(development);
    Localization::ResetStaticState();
    RemoteConfigManager_Template::ResetStaticState();
    SoundSystem::ResetStaticState();
    engine::Audio::Get().StopAll();
    if (auto* recorder = engine::Audio::Get().recorder()) recorder->Clear();
    ResolutionChecker::ResetStaticState();
    TouchManager::ResetStaticState();
    ParticleManager::ResetStaticState();
    RemoteConfigManager_Template::ResetStaticState();
    AddressableAssetsManager::ResetStaticState();
    if (engine::Engine* e = engine::Engine::TryCurrent(); e && e->Headless()) Trace::SetEcho(true);
    // List picks and shuffles use the engine's shared generator.
    FrameworkRandom::SetSource([](int lo, int hi) { return engine::Random::Range(lo, hi); },
                               [](std::uint32_t seed) { engine::Random::InitState(seed); });

    RegisterFrameworkModules();
    RegisterImageDictionaryModules();
    RegisterOnlineGateModules();
    RegisterTimeModules();
    RegisterRemoteConfigModules();
    RegisterGameBehaviourSettings();
    RegisterTablesModules();
    RegisterOnlineDatabaseModules();
    RegisterAnalyticsModules();
    RegisterCurrencyModules();
    RegisterGameFlowModules();
    RegisterLocalizationModules();
    RegisterSoundModules();
    RegisterResolutionCheckerModules();
    RegisterParticleModules();
    RegisterPopUpModules();
    RegisterToastModules();
    RegisterAddressableAssetsModules();
    RegisterLinkerModules();
    RegisterFBInitModules();
    RegisterAuthModules();
    WireSocialNetwork();
    RegisterMultiplayerModules();
    WireGameFlowToMultiplayer();
    WireProfileToOwners();
    WireDatabaseLoginToProfile();
    RegisterMenusModules();
    RegisterAdsModules();
    // While a house ad shows, Escape is its Close, not the screen's below.
    HouseAdCard::OnHoldsInput = [](bool holding) {
        static bool before = false;
        GameFlow_Template* flow = GameFlow_Template::i();
        if (!flow) return;
        if (holding) before = flow->NoAndroidBack;
        flow->NoAndroidBack = holding || before;
    };
    WirePurchaseStore();
    WirePurchases();
    RegisterInternalAdsModules();
    RegisterChallengesModules();
    RegisterRewardScreens();
    RegisterSearchingPopUp();
    RegisterLoginPopUp();
    RegisterMarketPopUp();
}

engine::GameObject* AddModuleLoader() {
    engine::GameObject* host = engine::GameObject::Create("VelmorHost");
    host->AddComponent<VelmorController>();
    // The players' photos (home screen, search, match), kept for the whole run.
    host->AddComponent<DownloadImageManager>();
    return host;
}
