#include "app/Modules.h"

#include "engine/Engine.h"
#include "engine/Object.h"
#include "engine/gfx/Audio.h"
#include "engine/gfx/Random.h"
#include "framework/BasicTools.h"
#include "framework/FrameworkRandom.h"
#include "framework/Trace.h"
#include "framework/VelmorController.h"
#include "framework/images/ImageDictionaryInitialize.h"
#include "framework/remote/RemoteConfigInitializer.h"
#include "framework/remote/RemoteConfigManager.h"
#include "framework/tables/TablesInitializer.h"
#include "framework/time/TimeSystem.h"
#include "gameflow/flow/GameFlow.h"
#include "player/profile/CurrencyModule.h"
#include "player/settings/GameBehaviour.h"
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
#include "menus/MenuController.h"
#include "monetization/ads/AdManager.h"
#include "gameflow/rewards/RewardPanel.h"
#include "online/searching/SearchingPopUp.h"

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

}  // namespace

void RegisterGameModules() {
    // A fresh run (RunGame may run more than once in one process).
    VelmorController::ResetStaticState();
    Firebase_Template::ResetStaticState();
    GameFlow_Template::ResetStaticState();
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
    RegisterMultiplayerModules();
    WireGameFlowToMultiplayer();
    RegisterMenusModules();
    RegisterAdsModules();
    RegisterRewardScreens();
    RegisterSearchingPopUp();
}

engine::GameObject* AddModuleLoader() {
    engine::GameObject* host = engine::GameObject::Create("VelmorHost");
    host->AddComponent<VelmorController>();
    return host;
}
