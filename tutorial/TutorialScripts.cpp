// The three scripted tutorial matches and the lessons that the player's moves
// trigger: the first special tile, the first green match, the first full booster bar.
// Cells are (x, y), x from the left, y = 0 the top row.

#include "tutorial/TutorialDriver.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "match3/duel/GameController.h"
#include "matchscreen/InGameUIController.h"
#include "matchscreen/MatchServices.h"
#include "tutorial/TutorialPhases.h"
#include "tutorial/coach/HighlightMove.h"
#include "tutorial/hint/Hint.h"

using GS = GameController::GameStates;
using Colores = Board::Colores;

namespace {

std::string T(const std::string& key) {
    return MatchServices::Translate(key);
}

// The search resumes after the inserted text, so a replacement that itself contains `what` is not
// replaced again. `what` must not be empty, since an empty string is found at every position.
std::string ReplaceAll(std::string s, const std::string& what, const std::string& with) {
    for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
    return s;
}

void SetActive(engine::GameObject* go, bool on) {
    if (go) go->SetActive(on);
}

}  // namespace

void TutorialDriver::SetCell(int x, int y, Colores colour) {
    if (GameController* gc = Controller())
        gc->GetBoard().SetCell(x, y, static_cast<int>(colour), Board::Transforms::None);
}

// The guard here also covers the three scripts, which use ui_ and Controller() without checking
// them.
void TutorialDriver::InitializeTutorial() {
    GameController* gc = Controller();
    if (!ui_ || !gc || !gc->IsTutorialMatch()) return;
    SetActive(ui_->tutorialBooster[0], false);
    SetActive(ui_->tutorialBooster[1], true);
    for (auto* l : ui_->boostersData.texts)
        if (l) SetActive(l->gameObject(), false);
    switch (gc->Host().GetCurrency("Tutorial")) {
        case 0: InitializePartida1(); break;
        case 1: InitializePartida2(); break;
        case 3: InitializePartida3(); break;
        default: break;  // the booster-screen step has no match of its own
    }
}

void TutorialDriver::InitializePartida1() {
    GameController& gc = *Controller();
    SetCell(4, 0, Colores::Azul);
    // The driver arms a phase only when the one before it is taken, so nothing arms the first. The
    // script sets that hook itself.
    ui_->TutorialExecuteBeforeEverything = true;
    ui_->TutorialTransformEnabled = true;
    int goal = 0;
    if (gc.FichasNecesarias().empty())
        engine::LogError("Tutorial: the first tutorial level has no goal; the welcome counts 0 tiles");
    else
        goal = gc.FichasNecesarias().front().cantidadNecesaria;
    // Only the first goal is quoted. With a goal of 12 and 20 actions left, {X} in the translated
    // page becomes 12 and {Y} becomes 20.
    std::string page2 = ReplaceAll(T("<TUTORIAL_BIENVENIDA_2>"), "{X}", std::to_string(goal));
    page2 = ReplaceAll(page2, "{Y}", std::to_string(gc.ActionsLeft()));
    InGameUIController::END_LEVEL_ANALYTICS = {"GAMEANAL3_1_2"};
    // Emptying the queue first keeps a repeated call from queuing the script twice.
    TutorialPhases.clear();
    // Closing the coach only releases the waiting screen. The hand comes later, at the hook that
    // its flag action armed when this phase was taken.
    Add(std::make_shared<CoachDialogPhase>(std::vector<std::string>{T("<TUTORIAL_BIENVENIDA>"), page2}))
        .SetEndAction(Bind(&TutorialDriver::SetTutorialRefBool));
    // The swap goes up one cell, as y grows downwards. The end action steps the driver at once, so
    // the highlight below appears in the same call as the hand.
    Add(std::make_shared<HintPhase>(Cell{3, 6}, Cell{3, 5}, "", true, false))
        .SetFlagAction(Bind(&TutorialDriver::SetTutorialExecuteAfterTurnAnimation))
        .SetEndAction(Bind(&TutorialDriver::ExecuteNextTutorialPhase));
    // The corners span columns 1 to 3 and rows 5 to 6, which include both cells of the swap.
    // Taking this phase leaves one more in the queue, so the driver does not start the computer
    // opponent here.
    Add(std::make_shared<HighlightMovePhase>(Cell{1, 5}, Cell{3, 6}, "", true, false, false))
        .SetEndAction(Bind(&TutorialDriver::SetHintAutomatic));
    // Tutorial matches never change turns: this last phase stays queued for the whole match.
    Add(std::make_shared<CoachDialogPhase>(std::vector<std::string>{T("<TUTORIAL_CONTINUA_COACH>")}))
        .SetFlagAction(Bind(&TutorialDriver::SetTutorialExecuteBeforeTurnAnimation))
        .SetEndAction(Bind(&TutorialDriver::SetTutorialRefBool));
}

// The suggested swap brings the green tile of (2, 0) down to (2, 1), beside the green one at (3,
// 1).
void TutorialDriver::InitializePartida2() {
    SetCell(2, 0, Colores::Verde);
    SetCell(3, 0, Colores::Naranja);
    SetCell(3, 1, Colores::Verde);
    SetCell(0, 3, Colores::Verde);
    SetCell(6, 3, Colores::Rosa);
    ui_->TutorialExecuteAfterTurnAnimation = true;
    ui_->TutorialTransformEnabled = true;
    InGameUIController::END_LEVEL_ANALYTICS = {"GAMEANAL3_2_2"};
    TutorialPhases.clear();
    Add(std::make_shared<HintPhase>(Cell{2, 0}, Cell{2, 1}, "", true, false))
        .SetEndAction(Bind(&TutorialDriver::ExecuteNextTutorialPhase));
    // This is the last phase, so taking it empties the queue and starts the opponent, in the same
    // call that showed the hand.
    Add(std::make_shared<HighlightMovePhase>(Cell{0, 0}, Cell{3, 1}, "", true, false, false))
        .SetEndAction(Bind(&TutorialDriver::SetHintAutomatic));
}

// Runs for step 3 but moves the step to 2 straight away, so another InitializeTutorial during the
// match would find 2 and run no script.
void TutorialDriver::InitializePartida3() {
    // From here on the match plays at the booster-screen step: losing it brings that lesson back.
    Controller()->Host().SetCurrency("Tutorial", 2);
    // Swapping the red tile of (1, 4) with the green one of (2, 4) leaves column 1 green at rows
    // 3, 4 and 6.
    SetCell(1, 3, Colores::Verde);
    SetCell(1, 4, Colores::Rojo);
    SetCell(1, 6, Colores::Verde);
    SetCell(2, 4, Colores::Verde);
    SetCell(4, 2, Colores::Azul);
    SetCell(5, 2, Colores::Verde);
    SetCell(6, 1, Colores::Verde);
    ui_->TutorialBoosterEnabled = true;
    ui_->TutorialRompeVerdeEnabled = true;
    ui_->TutorialExecuteAfterTurnAnimation = true;
    InGameUIController::END_LEVEL_ANALYTICS = {"GAMEANAL3_3_2"};
    TutorialPhases.clear();
    Add(std::make_shared<HintPhase>(Cell{2, 4}, Cell{1, 4}, "", true, false))
        .SetEndAction(Bind(&TutorialDriver::ExecuteNextTutorialPhase));
    // Without an end action, hiding this highlight leads nowhere by itself. Taking it arms the
    // after-move hook of the second hand, which is where the script goes on.
    Add(std::make_shared<HighlightMovePhase>(Cell{1, 3}, Cell{2, 6}, "", true, false, true));
    // The second swap takes the green tile of (5, 2) to (6, 2), right under the green one at (6,
    // 1).
    Add(std::make_shared<HintPhase>(Cell{5, 2}, Cell{6, 2}, "", true, false))
        .SetFlagAction(Bind(&TutorialDriver::SetTutorialExecuteAfterMove))
        .SetEndAction(Bind(&TutorialDriver::ExecuteNextTutorialPhase));
    Add(std::make_shared<HighlightMovePhase>(Cell{5, 0}, Cell{6, 2}, "", true, false, true))
        .SetEndAction(Bind(&TutorialDriver::SetHintAutomatic));
}

void TutorialDriver::ExecuteTutorialTransform(const Board::CellList& cells) {
    GameController* gc = Controller();
    if (!ui_ || !gc) return;
    // The other side's special tiles only let the cascade go on; the lesson waits for the player's.
    if (gc->PlayerSide() == 1) {
        SetTutorialRefBool();
        return;
    }
    // Switched off only after the side check, so a special tile of the other side does not use up
    // the lesson.
    ui_->TutorialTransformEnabled = false;
    const Board& b = gc->GetBoard();
    // Starts with inverted corners, so the first cell replaces both and later ones widen the box.
    // Cells (2, 3), (4, 3) and (3, 5) give (2, 3) to (4, 5).
    Cell from{b.width, b.height}, to{-1, -1};
    for (const Cell& c : cells) {
        from = {std::min(from.x, c.x), std::min(from.y, c.y)};
        to = {std::max(to.x, c.x), std::max(to.y, c.y)};
    }
    // Not permanent, and it blocks input while shown; its end action releases the screen.
    HighlightMove::Show(Bind(&TutorialDriver::SetTutorialRefBool), from, to, T("<TUTORIAL_MOVIMIENTO_EXTRA>"),
                        false, true, false);
}

// The cell list is ignored because the area is fixed to the column that the first swap of
// InitializePartida3 completes in green.
void TutorialDriver::ExecuteTutorialRompeVerde(const Board::CellList&) {
    if (!ui_) return;
    ui_->TutorialRompeVerdeEnabled = false;
    HighlightMove::Show(Bind(&TutorialDriver::SetTutorialRefBool), {1, 3}, {1, 6}, T("<TUTORIAL_ROMPE_VERDE>"),
                        false, true, true);
}

void TutorialDriver::ExecuteTutorialBooster() {
    GameController* gc = Controller();
    if (!ui_ || !gc) return;
    ui_->TutorialBoosterEnabled = false;
    // This lesson does not go through the phase queue, so it sets the state that
    // ExecuteNextTutorialPhase would otherwise set.
    gc->SetGameState(GS::Tutorial);
    // Equal cells point at the booster button and permit no swipe.
    Hint::Show({0, 0}, {0, 0}, "", true, false);
    // Released by the booster press (the duel hides the hint and the highlight) or by a swipe.
    HighlightMove::Show(Bind(&TutorialDriver::SetTutorialRefBool), {0, 0}, {0, 0}, T("<TUTORIAL_BOOSTER_LLENO>"),
                        true, false, false);
}

void TutorialDriver::SetHintAutomatic() {
    Hint::EnableAutomatic(true);
}
