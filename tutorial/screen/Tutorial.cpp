/*
 * Keeps a registry of enabled tutorials by alias and takes each one through start, finish and
 * cancel. StartTutorial shows the panel and starts the parts; when the last has reported, the
 * start events and waiting callbacks run. FinishTutorial asks the idle parts to leave, and their
 * last report leads to CompleteFinish, which hides the panel and tells the listeners. Each start
 * and finish has a round number, so that late reports can be told apart. The registry and its
 * listener lists are static and unlocked, so calls belong on one thread.
 */
#include "tutorial/screen/Tutorial.h"

#include <algorithm>

#include "framework/Trace.h"
#include "gameflow/flow/GameFlow.h"

namespace {

// Created on first use, so code that subscribes during static initialisation finds the list ready.
std::vector<Tutorial::TutRegisterDelegate>& RegisteredListeners() {
    static std::vector<Tutorial::TutRegisterDelegate> list;
    return list;
}
std::vector<Tutorial::TutRegisterDelegate>& UnRegisteredListeners() {
    static std::vector<Tutorial::TutRegisterDelegate> list;
    return list;
}

template <class H>
void AddOnce(std::vector<H>& list, const H& h) {
    if (!h || std::find(list.begin(), list.end(), h) != list.end()) return;
    list.push_back(h);
}
// Matches the handler object, not the function in it: to unsubscribe, keep the pointer that was
// subscribed. A new handler made from the same function matches nothing and is ignored.
template <class H>
void RemoveOne(std::vector<H>& list, const H& h) {
    auto it = std::find(list.begin(), list.end(), h);
    if (it != list.end()) list.erase(it);
}

void Raise(const std::vector<Tutorial::TutRegisterDelegate>& list, Tutorial* t) {
    // Handlers may subscribe or unsubscribe while they run, which would invalidate a loop over the
    // list itself. The copied pointers also keep each function alive, so one removed halfway
    // through is still called this time.
    const auto copy = list;
    for (const auto& d : copy)
        if (d && *d) (*d)(t);
}

void Raise(const std::vector<Tutorial::Handler>& list) {
    const auto copy = list;
    for (const auto& h : copy)
        if (h && *h) (*h)();
}

}  // namespace

// ------------------------------------------------------------------ registry

Tutorial::Registry& Tutorial::i() {
    static Registry registry;
    return registry;
}

Tutorial::RegisterTutorialResolutionEnum Tutorial::_RegisterTutorial(Tutorial* tut) {
    if (!tut) return RegisterTutorialResolutionEnum::TutorialIsNull;
    const std::string alias = tut->GetAlias();
    if (IsTutorial(alias)) return RegisterTutorialResolutionEnum::TutorialNameRepeated;
    // Entered before the listeners run, so they can already find it by alias. The entry keeps its
    // own copy of the alias, while OnDisable looks up the current one; the alias must therefore
    // not change while registered.
    i().emplace_back(alias, tut);
    Raise(RegisteredListeners(), tut);
    return RegisterTutorialResolutionEnum::Sucess;
}

Tutorial::UnRegisterTutorialResolutionEnum Tutorial::_UnregisterTutorial(Tutorial* tut) {
    if (!tut) return UnRegisterTutorialResolutionEnum::TutorialIsNull;
    return _UnregisterTutorial(tut->GetAlias());
}

Tutorial::UnRegisterTutorialResolutionEnum Tutorial::_UnregisterTutorial(const std::string& alias) {
    Registry& r = i();
    auto it = std::find_if(r.begin(), r.end(), [&](const auto& e) { return e.first == alias; });
    if (it == r.end()) return UnRegisterTutorialResolutionEnum::TutorialDidntExitsAlready;
    // Taken out first, as erasing invalidates the iterator. The listeners run after the erase and
    // no longer find the alias.
    Tutorial* removed = it->second;
    r.erase(it);
    if (removed) Raise(UnRegisteredListeners(), removed);
    return UnRegisterTutorialResolutionEnum::Sucess;
}

Tutorial* Tutorial::GetTutorial(const std::string& alias) {
    for (const auto& [key, tut] : i())
        if (key == alias) return tut;
    return nullptr;
}

bool Tutorial::IsTutorial(const std::string& alias) {
    return GetTutorial(alias) != nullptr;
}

bool Tutorial::IsAnyTutorialActive() {
    return !ActiveTutorials().empty();
}

// Returns a separate list, so a caller can go through it while tutorials register or leave.
std::vector<Tutorial*> Tutorial::ActiveTutorials() {
    std::vector<Tutorial*> out;
    for (const auto& [key, tut] : i())
        if (tut && tut->isActive()) out.push_back(tut);
    return out;
}

std::vector<Tutorial*> Tutorial::AllTutorials() {
    std::vector<Tutorial*> out;
    for (const auto& [key, tut] : i()) out.push_back(tut);
    return out;
}

void Tutorial::SubscribeRegistered(const TutRegisterDelegate& d) { AddOnce(RegisteredListeners(), d); }
void Tutorial::UnsubscribeRegistered(const TutRegisterDelegate& d) { RemoveOne(RegisteredListeners(), d); }
void Tutorial::SubscribeUnRegistered(const TutRegisterDelegate& d) { AddOnce(UnRegisteredListeners(), d); }
void Tutorial::UnsubscribeUnRegistered(const TutRegisterDelegate& d) { RemoveOne(UnRegisteredListeners(), d); }

// Listeners get no un-registered call for the tutorials dropped here.
void Tutorial::ResetStaticState() {
    i().clear();
    RegisteredListeners().clear();
    UnRegisteredListeners().clear();
}

// ------------------------------------------------------------------ one tutorial

bool Tutorial::isActive() const {
    engine::GameObject* panel = MainPanel.Get();
    return panel && panel->ActiveSelf();
}

bool Tutorial::isAnimating() const {
    return std::any_of(Components.begin(), Components.end(),
                       [](const TutorialComponent* c) { return c && c->IsAnimating(); });
}

void Tutorial::SetTarget_UIElement(engine::RectTransform* Target) {
    // Parts that don't implement ITutorialComponentHasTarget fail the cast and are left alone.
    for (TutorialComponent* c : Components)
        if (auto* t = dynamic_cast<ITutorialComponentHasTarget*>(c)) {
            t->Target().Type = AnimPositionType::UI_Element;
            t->Target().RectTransform = Target;
        }
}

void Tutorial::SetTarget_WorldElement(engine::RectTransform* Target) {
    for (TutorialComponent* c : Components)
        if (auto* t = dynamic_cast<ITutorialComponentHasTarget*>(c)) {
            t->Target().Type = AnimPositionType::World_Element;
            // World targets go into Transform, UI targets into RectTransform; the type set above
            // tells which one applies.
            t->Target().Transform = Target;
        }
}

void Tutorial::RunAndClear(std::vector<std::function<void()>>& pending) {
    // Cleared before running: a callback may start the tutorial again.
    std::vector<std::function<void()>> run;
    run.swap(pending);
    for (auto& fn : run)
        if (fn) fn();
}

void Tutorial::StartTutorial(std::function<void()> AfterAnimationsCallback,
                             std::function<void()> WhenTutorialFinishesCallback) {
    if (isActive()) {
        Trace::LogWarning("Tutorial '" + Alias + "': Ha sido llamado. Pero ya estaba activo!.");
        return;
    }
    const bool hasAfter = static_cast<bool>(AfterAnimationsCallback);
    // Copied rather than moved, because the branch without parts still passes it to
    // FinishTutorial.
    if (hasAfter) _AfterAnimationsCallback.push_back(AfterAnimationsCallback);
    if (WhenTutorialFinishesCallback) _WhenTutorialFinishesCallback.push_back(std::move(WhenTutorialFinishesCallback));
    if (engine::GameObject* panel = MainPanel.Get()) panel->SetActive(true);
    if (Components.empty()) {
        Trace::LogError("Tutorial '" + Alias + "': No hay componentes!. Abortando Tutorial");
        // Withdrawn because FinishTutorial receives it instead; left here, it would run again
        // after a later start. With no parts the finish completes at once, running the
        // when-finished callback first and this one after it.
        if (hasAfter) _AfterAnimationsCallback.pop_back();
        FinishTutorial(std::move(AfterAnimationsCallback));
        return;
    }
    // Set to the full number before any part starts, since a part may report from inside
    // StartComponent. With five parts, an immediate first report leaves 4 instead of ending the
    // start early. Null entries are counted too and report for themselves in the loop.
    pendingStarts_ = static_cast<int>(Components.size());
    const unsigned round = ++startRound_;
    // The last report runs outside callbacks, possibly within this loop, and they may change
    // Components.
    const std::vector<TutorialComponent*> parts = Components;
    for (TutorialComponent* c : parts) {
        if (!c) {
            OnStartHandler(round);
            continue;
        }
        c->StartComponent(this, [this, round] { OnStartHandler(round); });
    }
}

void Tutorial::OnStartHandler(unsigned round) {
    // A report left over from an earlier start does not count for this one.
    if (round != startRound_ || pendingStarts_ <= 0) return;
    if (--pendingStarts_ > 0) return;
    // The parts learn of the start first, then the listeners, then the one-time callbacks. A
    // finish requested during the animations comes last, so a start is always announced before its
    // finish.
    for (TutorialComponent* c : Components)
        if (c) c->TutorialStartedAfterAnimations();
    RaiseStartEvents();
    RunAndClear(_AfterAnimationsCallback);
    if (SetToFinish) FinishTutorial(nullptr);
}

void Tutorial::FinishTutorial(std::function<void()> afterAnimationsCallback) {
    // With parts still animating, the first request is only noted, its callback queued, and
    // OnStartHandler takes it up after the enter animations. A call that finds SetToFinish already
    // set goes straight on.
    if (isAnimating() && !SetToFinish) {
        SetToFinish = true;
        if (afterAnimationsCallback) _WhenTutorialFinishesCallback.push_back(std::move(afterAnimationsCallback));
        return;
    }
    SetToFinish = false;
    // Recorded before the exit animations, so breaking them off doesn't lose the completion.
    if (AutoMarkCompleted) MarkTutorialAsCompleted();
    if (afterAnimationsCallback) _WhenTutorialFinishesCallback.push_back(std::move(afterAnimationsCallback));
    // A part still animating is neither asked to end nor waited for, but CompleteFinish notifies
    // it like the others. The list is complete before the first EndComponent, so immediate reports
    // meet the right count.
    std::vector<TutorialComponent*> idle;
    for (TutorialComponent* c : Components)
        if (c && !c->IsAnimating()) idle.push_back(c);
    const unsigned round = ++endRound_;
    pendingEnds_ = static_cast<int>(idle.size());
    // With no part to report back, OnEndHandler would never be called.
    if (idle.empty()) {
        CompleteFinish();
        return;
    }
    for (TutorialComponent* c : idle) c->EndComponent([this, round] { OnEndHandler(round); });
}

void Tutorial::OnEndHandler(unsigned round) {
    if (round != endRound_ || pendingEnds_ <= 0) return;
    if (--pendingEnds_ > 0) return;
    CompleteFinish();
}

// The panel is hidden before the events and callbacks, so they see the tutorial as inactive and
// may start it again; StartTutorial refuses while the panel shows.
void Tutorial::CompleteFinish() {
    for (TutorialComponent* c : Components)
        if (c) c->TutorialFinishedAfterAnimations();
    if (engine::GameObject* panel = MainPanel.Get()) panel->SetActive(false);
    RaiseFinishEvents();
    RunAndClear(_WhenTutorialFinishesCallback);
}

// Ends at once: no exit animations, and the alias is not marked as completed.
void Tutorial::CancelTutorial(bool fireEvents) {
    for (TutorialComponent* c : Components)
        if (c) c->TutorialFinishedAfterAnimations();
    if (engine::GameObject* panel = MainPanel.Get()) panel->SetActive(false);
    // Reports still on their way belong to no round now.
    ++endRound_;
    pendingEnds_ = 0;
    if (fireEvents) {
        RaiseFinishEvents();
        RunAndClear(_WhenTutorialFinishesCallback);
    }
}

// Changes the profile in memory, leaving the save to the caller, as AvatarTipController::Finished
// does. Without a game flow or profile nothing is recorded or logged.
void Tutorial::MarkTutorialAsCompleted() {
    if (GameFlow_Template::isInstaceNull()) return;
    GameFlow_Template* gf = GameFlow_Template::i();
    if (gf && gf->Profile) gf->Profile->CompleteTutorial(Alias);
}

void Tutorial::RaiseStartEvents() {
    Raise(_onTutorialStart);
    InvokeSceneEvent(StartedTutorialEvent);
}

void Tutorial::RaiseFinishEvents() {
    // Handlers subscribed in code run before the scene's own event, as they do at the start.
    Raise(_onFinishTutorial);
    InvokeSceneEvent(FinishedTutorialEvent);
}

void Tutorial::SubscribeStart(const Handler& h) { AddOnce(_onTutorialStart, h); }
void Tutorial::UnsubscribeStart(const Handler& h) { RemoveOne(_onTutorialStart, h); }
void Tutorial::SubscribeFinish(const Handler& h) { AddOnce(_onFinishTutorial, h); }
void Tutorial::UnsubscribeFinish(const Handler& h) { RemoveOne(_onFinishTutorial, h); }

void Tutorial::Awake() {
    // A panel left showing would make isActive true and StartTutorial refuse, so MainPanel has to
    // be assigned before the object wakes.
    if (engine::GameObject* panel = MainPanel.Get(); panel && panel->ActiveSelf()) panel->SetActive(false);
}

void Tutorial::OnEnable() {
    // A repeated alias only brings a warning: the tutorial still works through its own pointer,
    // but a lookup by alias finds the earlier one.
    switch (_RegisterTutorial(this)) {
        case RegisterTutorialResolutionEnum::TutorialNameRepeated:
            Trace::LogWarning("Tutorial: Tutorial Already Existing");
            break;
        case RegisterTutorialResolutionEnum::TutorialIsNull:
            Trace::LogError("Tutorial: Register Failed-> Is null");
            break;
        case RegisterTutorialResolutionEnum::Sucess:
            break;
    }
}

void Tutorial::OnDisable() {
    // Only the registry's own entry goes: a duplicate that never took the alias leaves the
    // tutorial registered first in place.
    if (GetTutorial(GetAlias()) != this) return;
    if (_UnregisterTutorial(this) == UnRegisterTutorialResolutionEnum::TutorialIsNull)
        Trace::LogError("Tutorial: Un-Register Failed-> Is null");
}

void Tutorial::DumpState(nlohmann::json& out) const {
    out["alias"] = Alias;
    out["active"] = isActive();
    out["animating"] = isAnimating();
    out["setToFinish"] = SetToFinish;
    // Compares the object, so a duplicate whose alias belongs to another tutorial shows false.
    out["registered"] = GetTutorial(Alias) == this;
}
