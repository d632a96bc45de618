/*
 * Runs the home screen's start-up steps as coroutines that a CommandQueue awaits in turn.
 * MakeHomeCommands builds the list, and each command either forwards to a function stored in the
 * shared MenuServices object, or shows a pop-up or fires an event and suspends until a callback
 * completes its Waiter. Only the new-level value, the blocker, the offer origins and the final
 * callback are fixed when the list is built; profile, rank, points and settings are read when a
 * command executes. A command whose condition fails returns without suspending, so the queue moves
 * on.
 */
#include "menus/VelmorCommands.h"

#include <algorithm>
#include <exception>

#include "framework/GEvents.h"
#include "framework/Trace.h"
#include "framework/remote/RemoteConfigManager.h"
#include "gameflow/flow/GameFlow.h"
#include "player/profile/CurrencyManager.h"
#include "menus/Match3Manager.h"
#include "online/multiplayer/ISignInService.h"
#include "ui/popups/PopUps.h"

int MenuChallenge::GetNumRewards(int points) const {
    int n = 0;
    for (int p : rewardPoints) {
        // Stops at the first threshold above the points rather than skipping it. With {10, 20,
        // 40}, 39 points give 2.
        if (p > points) break;
        ++n;
    }
    return n;
}

MenuServices& MenuServices::Get() {
    static MenuServices s;
    return s;
}

void MenuServices::Reset() {
    // Assigns over the one instance, so references obtained from Get() stay valid while the
    // functions in it become empty.
    Get() = MenuServices{};
    // The close actions are static members outside MenuServices, so the assignment above does not
    // clear them.
    NewLevelPopUp::DoOnClose = nullptr;
    LoginPopUp::DoOnClose = nullptr;
}

namespace {

// Gives a non-owning pointer, null when there is no flow or the flow has no profile; callers check
// it before use.
Profile* CurrentProfile() {
    // A quitting run has no flow to answer (a start-up command may resume during the teardown).
    GameFlow_Template* flow = GameFlow_Template::isInstaceNull() ? nullptr : GameFlow_Template::i();
    return flow ? flow->Profile.get() : nullptr;
}

bool NewLevelFlag() {
    auto& f = MenuServices::Get().NewLevel;
    return f && f();
}

// A one-shot completion and the callback that sets it.
struct Waiter {
    engine::TaskCompletionSource<> done;
    std::function<void()> Callback() const {
        // The lambda keeps its own copy of the completion source instead of a pointer to the
        // Waiter, so it can still be called after the waiting coroutine's frame is gone.
        auto d = done;
        return [d] { d.SetResult(); };
    }
};

// Shows a one-instance pop-up whose static close action completes the wait; an alias the
// manager does not know completes at once.
engine::Task<void> ShowAndWait(const char* alias, std::function<void()>& doOnClose) {
    if (!PopUp_Template::HasAdvancedPopUp(alias)) {
        Trace::LogWarning(std::string("Menu: the pop-up ") + alias + " is not available; the start-up goes on");
        co_return;
    }
    Waiter w;
    // Set before showing, so a close during the call below still ends the wait. The reference
    // survives the suspension because both callers pass a static member.
    doOnClose = w.Callback();
    PopUp_Template::ShowAdvancedPopUp(alias);
    co_await w.done.GetTask();
}

// Fires a payload with a callback; no listener completes at once.
template <class Payload>
engine::Task<void> FireAndWait(const char* what) {
    if (Payload::ListenerCount() == 0) {
        Trace::LogWarning(std::string("Menu: nothing listens to ") + what + "; the start-up goes on");
        co_return;
    }
    Waiter w;
    Payload e;
    e.callback = w.Callback();
    // A listener may run the callback inside this call; the task is then already complete when it
    // is awaited.
    e.FireEvent();
    co_await w.done.GetTask();
}

}  // namespace

namespace VelmorCommands {

engine::Task<void> InitializeArenasUICommand::Execute() {
    auto& f = MenuServices::Get().InitializeArenasUI;
    if (!f) co_return;
    // The function is called in place, so a coroutine lambda stored there reads its captures from
    // MenuServices. It must not be replaced until this task ends.
    co_await f(newLevel);
}

engine::Task<void> ShowUnlockPopUpCommand::Execute() {
    // Done before the checks, so the blocker is switched off even on a visit that shows no pop-up.
    // The weak reference covers a blocker destroyed while the queue was running.
    if (engine::GameObject* b = blockerGO.Get()) b->SetActive(false);
    if (!NewLevelFlag()) co_return;
    Profile* p = CurrentProfile();
    Match3Manager* m = Match3Manager::i();
    if (!p || !m || !m->GetUnlockData(p->CurrentRank())) co_return;
    co_await ShowAndWait(PopUp::NEW_LEVEL_POPUP, NewLevelPopUp::DoOnClose);
}

engine::Task<void> SpecialOfferCommand::Execute() {
    auto& f = MenuServices::Get().CheckSpecialOffer;
    if (!f) co_return;
    co_await f(origin);
}

engine::Task<void> BoostersOfferCommand::Execute() {
    auto& f = MenuServices::Get().CheckBoosterInterstitial;
    if (!f) co_return;
    co_await f(origin);
}

engine::Task<void> CheckRatePopUpCommand::Execute() {
    auto& f = MenuServices::Get().CheckRate;
    if (!f) co_return;
    co_await f(true);
}

engine::Task<void> LoginPopUpCommand::Execute() {
    Profile* p = CurrentProfile();
    if (!p) co_return;
    if (p->User && !p->User->FacebookID().empty()) co_return;
    // Without a sign-in service the prompt could lead nowhere.
    if (!SignInServices::Provided()) co_return;
    CurrencyManager* cm = CurrencyManager::i();
    const int games = cm ? cm->GetCurrency(CurrencyManager::GAMES) : CurrencyManager::UNKNOWN;
    const auto& levels = RemoteConfigManager::GamePlaySettings().FB_LOGIN_LEVELS;
    // An exact match, not a minimum: with levels {5, 10}, 7 games show no prompt.
    if (std::find(levels.begin(), levels.end(), games) == levels.end()) co_return;
    co_await ShowAndWait(PopUp::LOGIN_POPUP, LoginPopUp::DoOnClose);
}

engine::Task<void> AnimateSugarTimeCommand::Execute() {
    co_await FireAndWait<GEvent_AnimateSugarTime>("the x2-mode bar");
}

engine::Task<void> AnimateChallengesUICommand::Execute() {
    auto& f = MenuServices::Get().CurrentChallenge;
    if (!f || !f()) co_return;
    co_await FireAndWait<GEvent_AnimateChallengeUI>("the challenge button");
}

engine::Task<void> ShowChallengesPopUpCommand::Execute() {
    auto& f = MenuServices::Get().CurrentChallenge;
    std::optional<MenuChallenge> c = f ? f() : std::nullopt;
    if (!c) co_return;
    Profile* p = CurrentProfile();
    if (!p) co_return;
    const int reached = c->GetNumRewards(p->ChallengePoints());
    // Claims are compared by count. With thresholds {10, 20, 40} and 25 points two rewards are
    // reached, so one claim shows the pop-up and two claims skip it.
    if (static_cast<int>(p->RewardsClaimed().size()) >= reached) co_return;
    co_await FireAndWait<GEvent_ShowChallengePopUp>("the challenge pop-up");
}

engine::Task<void> GenericCallbackCommand::Execute() {
    if (!onCompleted) {
        Trace::LogWarning("Menu: a generic command without a callback completes at once");
        co_return;
    }
    bool ok = false;
    try {
        ok = onCompleted();
    } catch (const std::exception& e) {
        Trace::LogError(
            std::string("Error al intentar ejecutar un comando generico de la cola de comandos (") + e.what() + ")");
        // Ends the command normally after logging, so the exception does not reach the queue. A
        // handler may co_return but may not co_await.
        co_return;
    } catch (...) {
        Trace::LogError("Error al intentar ejecutar un comando generico de la cola de comandos (unknown)");
        co_return;
    }
    if (!ok) Trace::LogWarning("Menu: a generic command answered false; the queue goes on");
}

}  // namespace VelmorCommands

std::vector<CommandQueue::Command> MakeHomeCommands(bool newLevel, engine::GameObject* blocker,
                                                    std::function<bool()> startMenu) {
    using namespace VelmorCommands;
    // The callback stays last because startMenu must run after every earlier wait has ended.
    return {
        std::make_shared<InitializeArenasUICommand>(newLevel),
        std::make_shared<ShowUnlockPopUpCommand>(blocker),
        std::make_shared<SpecialOfferCommand>(OriginEnums::MENU),
        std::make_shared<BoostersOfferCommand>(OriginEnums::MENU),
        std::make_shared<CheckRatePopUpCommand>(),
        std::make_shared<LoginPopUpCommand>(),
        std::make_shared<AnimateSugarTimeCommand>(),
        std::make_shared<AnimateChallengesUICommand>(),
        std::make_shared<ShowChallengesPopUpCommand>(),
        std::make_shared<GenericCallbackCommand>(std::move(startMenu)),
    };
}
