// Boosters and helpers, the match screen's model side: the shuffle and tennis-ball
// helpers once accepted, a booster's target pick and its cascade. Their show is in
// BoosterScreen.cpp.

#include "matchscreen/InGameUIController.h"

#include "match3/duel/DuelEvents.h"
#include "matchscreen/InGameUIControllerDetail.h"

using engine::Routine;
using ingame_ui_detail::Show;

Routine InGameUIController::ShuffleHelperRoutine(OldLayout old) {
    co_await Shuffle(false, std::move(old));
    gc_->EndShuffleHelper();
    gc_->SetInAction(false);
    UpdateHelperButtons();
    canCrush = true;
    if (CurrentPlayer() == 0) SetBlocker(false);
}

Routine InGameUIController::HelperCascade(std::shared_ptr<CascadeLoop> loop, bool startsWithFall) {
    SetBlocker(true);
    co_await AnimateCommon(loop, startsWithFall);
}

bool InGameUIController::UseHelper(int player, DuelHelper helper, int x, int y) {
    if (!gc_ || !canCrush) return false;
    if (helper == DuelHelper::TennisBall) {
        if (!TennisBallHelper(player)) return false;
        Click(x, y);
        if (tileClickedAction) {
            // Refused (the jail, or off the board): the aim stops, the replay goes on.
            TennisBallHelperStop();
            return false;
        }
        return true;
    }
    if (helper == DuelHelper::Shuffle) return ShuffleHelper(player);
    return false;
}

void InGameUIController::StartTennisBallCascade(int x, int y) {
    auto loop = std::make_shared<CascadeLoop>(*gc_);
    loop->BeginTennisBall(x, y);
    canCrush = false;
    StartCoroutine(HelperCascade(loop, false));
}

bool InGameUIController::StartShuffleHelper() {
    gc_->UseHelper(DuelHelper::Shuffle, 0, 0);
    gc_->SetInAction(true);
    OldLayout old = RecordLayout();
    gc_->ShuffleBoard(false);
    GEvent_UseHelper used;
    used.helper = DuelHelper::Shuffle;
    used.FireEvent();
    canCrush = false;
    SetBlocker(true);
    StartCoroutine(ShuffleHelperRoutine(std::move(old)));
    return true;
}

void InGameUIController::ResolveBooster(Board::MatchList list) {
    auto loop = std::make_shared<CascadeLoop>(*gc_);
    const bool empty = list.empty();
    loop->BeginBooster(std::move(list));
    canCrush = false;
    StartCoroutine(HelperCascade(loop, empty));
}

void InGameUIController::ActivateBooster(std::function<void(int, int)> pick) {
    // The target is the next tap; any cell is accepted.
    const bool local = CurrentPlayer() == 0;
    Show(boosterControls.pickTileCancel, local);
    Show(boosterControls.tennisBallCancel, local);
    cancelPickTileAction = [this] { PickTileOut(); };
    Show(informationData.tilePicker, true);
    boosterPick_ = std::move(pick);
    tileClickedAction = [this](int x, int y) {
        auto p = std::move(boosterPick_);
        if (p) p(x, y);
        PickTileOut();
        return true;
    };
}
