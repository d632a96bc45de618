/*
 * Runs queued tutorial phases one at a time and turns their flag and end actions into changes on
 * the match screen. A step takes the head, arms the next phase's hook and executes the one taken,
 * whose end action may step the queue again. Attach has to come first: ui_ is null before it and
 * after OnDestroy, and the flag setters then do nothing.
 */
#include "tutorial/TutorialDriver.h"

#include "engine/Log.h"
#include "match3/duel/GameController.h"
#include "matchscreen/InGameUIController.h"

using GS = GameController::GameStates;

// A second call reuses the component and its queue, and only points it at the screen again.
TutorialDriver* TutorialDriver::Attach(InGameUIController& ui) {
    TutorialDriver* d = ui.GetComponent<TutorialDriver>();
    if (!d) d = ui.gameObject()->AddComponent<TutorialDriver>();
    d->ui_ = &ui;
    ui.ExecuteNextTutorialPhase = d->Bind(&TutorialDriver::ExecuteNextTutorialPhase);
    return d;
}

GameController* TutorialDriver::Controller() const {
    return ui_ ? ui_->Controller() : nullptr;
}

TutorialPhase& TutorialDriver::Add(std::shared_ptr<TutorialPhase> phase) {
    TutorialPhases.push_back(std::move(phase));
    return *TutorialPhases.back();
}

TutorialDriver::Action TutorialDriver::Bind(void (TutorialDriver::*operation)()) {
    engine::Weak<TutorialDriver> self = this;
    return [self, operation] {
        if (TutorialDriver* d = self.Get()) (d->*operation)();
    };
}

void TutorialDriver::ExecuteNextTutorialPhase() {
    if (TutorialPhases.empty()) return;
    GameController* gc = Controller();
    if (gc) gc->SetGameState(GS::Tutorial);
    // Held here: the phase may run the driver again (an end action that runs at once).
    std::shared_ptr<TutorialPhase> phase = std::move(TutorialPhases.front());
    // Removed and counted before Execute, so a nested call finds the next phase at the head and
    // not this emptied entry.
    TutorialPhases.pop_front();
    ++taken_;
    // With phases A and B queued, taking A arms B, and taking B starts the opponent. Both happen
    // before the taken phase shows anything.
    if (TutorialPhases.empty()) {
        if (IComputerOpponent* bot = gc ? gc->ComputerOpponent() : nullptr) bot->Start(1);
    } else {
        TutorialPhases.front()->SetFlag();
    }
    phase->Execute();
}

void TutorialDriver::SetTutorialRefBool() {
    if (ui_) ui_->TutorialRefBool->value = true;
}

void TutorialDriver::SetTutorialExecuteBeforeEverything() {
    if (ui_) ui_->TutorialExecuteBeforeEverything = true;
}

void TutorialDriver::SetTutorialExecuteAfterTurnAnimation() {
    if (ui_) ui_->TutorialExecuteAfterTurnAnimation = true;
}

void TutorialDriver::SetTutorialExecuteBeforeTurnAnimation() {
    if (ui_) ui_->TutorialExecuteBeforeTurnAnimation = true;
}

void TutorialDriver::SetTutorialExecuteWhileMove() {
    if (ui_) ui_->TutorialExecuteWhileMove = true;
}

void TutorialDriver::SetTutorialExecuteAfterMove() {
    if (ui_) ui_->TutorialExecuteAfterMove = true;
}

void TutorialDriver::OnDestroy() {
    TutorialPhases.clear();
    ui_ = nullptr;
}

void TutorialDriver::DumpState(nlohmann::json& out) const {
    std::vector<std::string> queued;
    for (const auto& p : TutorialPhases) queued.emplace_back(p->Kind());
    out["phases"] = queued;
    out["taken"] = taken_;
}
