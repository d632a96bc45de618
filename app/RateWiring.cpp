#include "app/RateWiring.h"

#include "framework/remote/RemoteConfigManager.h"
#include "gameflow/flow/GameFlow.h"
#include "menus/VelmorCommands.h"
#include "progression/rate/RateManager.h"

void WireRate() {
    RegisterRateModules();
    auto& hooks = RateManager::Services();
    hooks = {};
    hooks.RatePopUpSeen = []() -> bool* {
        GameFlow_Template* flow = GameFlow_Template::Existing();
        return flow && flow->Profile ? &flow->Profile->RatePopUpSeen : nullptr;
    };
    hooks.RatePopUpOnThisLevel = []() -> bool* {
        GameFlow_Template* flow = GameFlow_Template::Existing();
        return flow && flow->CurrentSession ? &flow->CurrentSession->RatePopUpOnThisLevel : nullptr;
    };
    hooks.NewSession = [] {
        GameFlow_Template* flow = GameFlow_Template::Existing();
        return flow && flow->CurrentSession && flow->CurrentSession->NewSession;
    };
    hooks.LevelCount = [] {
        GameFlow_Template* flow = GameFlow_Template::Existing();
        return flow && flow->Profile ? static_cast<int>(flow->Profile->LevelHistory().size()) : 0;
    };
    hooks.RemoteRateLevels = [] { return RemoteConfigManager::GamePlaySettings().RATE_LEVELS; };
    MenuServices::Get().CheckRate = [](bool showPopUp) -> engine::Task<void> {
        RateManager_Template* rate = RateManager_Template::i();
        if (rate) return rate->CheckRate(showPopUp);
        engine::TaskCompletionSource<> none;   // no module: nothing to wait for
        none.SetResult();
        return none.GetTask();
    };
}
