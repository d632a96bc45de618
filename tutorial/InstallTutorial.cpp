#include "tutorial/InstallTutorial.h"

#include <memory>

#include "engine/Log.h"
#include "matchscreen/BoostersPopUp.h"
#include "matchscreen/InGameUIController.h"
#include "tutorial/TutorialDriver.h"
#include "tutorial/TutorialPhases.h"
#include "tutorial/coach/CoachDialog.h"
#include "tutorial/coach/HighlightMove.h"
#include "tutorial/hint/Hint.h"

namespace {

// The open booster pop-up, whose tree holds the lesson's overlays.
engine::GameObject* BoostersPopUpRoot() {
    BoostersPopUp* popup = engine::FindObjectOfType<BoostersPopUp>();
    return popup ? popup->gameObject() : nullptr;
}

void InstallBoostersLesson() {
    namespace S = BoosterSelectionServices;
    // The coach explains the screen, a page every `seconds`, then runs `done`.
    S::coachDialog = [](std::vector<std::string> texts, float seconds, std::function<void()> done) {
        if (!TutorialBoostersCoachDialog::instance)
            if (engine::GameObject* root = BoostersPopUpRoot()) TutorialBoostersCoachDialog::Build(root);
        if (!TutorialBoostersCoachDialog::instance) {
            engine::LogError("Tutorial: no booster pop-up for the coach; the lesson goes on without it");
            if (done) done();
            return;
        }
        // A lesson starts with the hand at rest. The pop-up outlives its openings, and the last
        // lesson's play press hid the hint's whole object; without this its hand never came again.
        if (TutorialBoostersHint* hint = TutorialBoostersHint::instance) {
            if (hint->maskPivot) hint->maskPivot->gameObject()->SetActive(false);
            if (hint->mask.gameObject) hint->mask.gameObject->SetActive(false);
            if (hint->textMesh) hint->textMesh->gameObject()->SetActive(false);
            hint->gameObject()->SetActive(true);
        }
        TutorialBoostersCoachDialog::SetWaitTime(seconds);
        auto phase = std::make_shared<BoostersCoachDialogPhase>(std::move(texts));
        phase->SetEndAction(std::move(done));
        phase->Execute();
    };
    // The hand on the first normal card's play button (`world`), the rest of the pop-up masked.
    S::showHint = [](engine::Vector3 world) {
        if (!TutorialBoostersHint::instance)
            if (engine::GameObject* root = BoostersPopUpRoot()) TutorialBoostersHint::Build(root);
        if (!TutorialBoostersHint::instance) {
            engine::LogError("Tutorial: no booster pop-up for the hand");
            return;
        }
        TutorialBoostersHint::PlaceAt(world);
        auto phase = std::make_shared<BoostersScreenPhase>(engine::Vector2{world.x, world.y}, "", true);
        phase->Execute();
    };
    S::hideHint = [] { TutorialBoostersHint::Hide(true); };
}

}  // namespace

void InstallTutorialMatch(InGameUIController& ui) {
    Hint::Build(ui);
    HighlightMove::Build(ui);
    CoachDialog::Build(ui);
    TutorialDriver* d = TutorialDriver::Attach(ui);
    engine::Weak<TutorialDriver> self = d;
    ui.InitializeTutorial = d->Bind(&TutorialDriver::InitializeTutorial);
    ui.ExecuteTutorialTransform = [self](const Board::CellList& cells) {
        if (TutorialDriver* t = self.Get()) t->ExecuteTutorialTransform(cells);
    };
    ui.ExecuteTutorialRompeVerde = [self](const Board::CellList& cells) {
        if (TutorialDriver* t = self.Get()) t->ExecuteTutorialRompeVerde(cells);
    };
    ui.ExecuteTutorialBooster = d->Bind(&TutorialDriver::ExecuteTutorialBooster);
    ui.HideTutorialHint = [] { Hint::Hide(false); };
    ui.HideTutorialHighlight = [] { HighlightMove::Hide(); };
}

void InstallTutorial() {
    InGameUIController::TutorialInstaller = [](InGameUIController& ui) { InstallTutorialMatch(ui); };
    InstallBoostersLesson();
}
