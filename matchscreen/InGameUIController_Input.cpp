// The match screen's input: the local player's swipes and taps, the computer's
// actions from the pending-action slot, the board blocker, the not-your-turn
// notice, and the slide of a swap (valid or refused) before its cascade.

#include "matchscreen/InGameUIController.h"

#include <algorithm>
#include <chrono>

#include "engine/Time.h"
#include "framework/GEvents.h"
#include "framework/Trace.h"
#include "match3/bot/Bot.h"
#include "match3/duel/DuelEvents.h"
#include "matchscreen/InGameUIControllerDetail.h"

using engine::GameObject;
using engine::Routine;
using Cell = Board::Cell;
using GS = GameController::GameStates;
using ingame_ui_detail::Show;

namespace {

// Rows are counted downward, so Top lowers y and Bottom raises it. Move adds this step to the
// swiped cell to find its partner: a swipe to the Right at (3, 4) gives {1, 0} and so the cell (4,
// 4).
Cell Offset(Board::Directions d) {
    switch (d) {
        case Board::Directions::Left: return {-1, 0};
        case Board::Directions::Right: return {1, 0};
        case Board::Directions::Top: return {0, -1};
        case Board::Directions::Bottom: return {0, 1};
        default: return {0, 0};
    }
}

}  // namespace

void InGameUIController::RunPendingAction() {
    // An action waits while the board animates: it runs on the first quiet frame.
    if (!canCrush || slot_.IsActionNull()) {
        // With a computer opponent an empty slot does not end the call, because the block below
        // first waits for the bot to deal with the latest snapshot and the slot is read only after
        // that.
        if (!(waitForComputer && bot_ && canCrush)) return;
    }
    if (waitForComputer && bot_ && bot_->IsRunning() && gc_->GameState() == GS::Play &&
        CurrentPlayer() == 1 && !gc_->InAction()) {
        const auto snap = gc_->LatestSnapshot();
        if (snap && snap->player == 1 && snap->state == GS::Play) {
            bot_->WaitProcessed(snap->serial, std::chrono::seconds(10));
            // Think time runs from the first frame that sees a given serial. With
            // computerThinkSeconds at 1.5 and a new serial first seen at 20.0 s, each call returns
            // here until 21.5 s and the slot stays untouched; a newer serial starts the count
            // again.
            if (heldSerial_ != snap->serial) {
                heldSerial_ = snap->serial;
                heldSince_ = engine::Time::SinceStart();
            }
            if (engine::Time::SinceStart() - heldSince_ < computerThinkSeconds) return;
        }
    }
    if (!canCrush) return;
    bool dropped = false;
    // The present side and turn serial are passed in to be matched with those SetAction stored, so
    // that an action handed over in another turn is reported as dropped and does not run.
    auto action = slot_.Take(gc_->PlayerSide(), gc_->TurnSerial(), &dropped);
    if (dropped) Trace::LogWarning("InGameUIController: an action for another turn was dropped");
    if (action) action();
}

void InGameUIController::SetAction(std::function<void()> action, int) {
    // The action is stamped with the side and turn serial of the moment it is handed over, not of
    // the moment it runs. The unnamed int argument is ignored.
    slot_.Set(gc_ ? gc_->PlayerSide() : 0, gc_ ? gc_->TurnSerial() : 0, std::move(action));
}

void InGameUIController::UpdateNotYourTurn() {
    if (notYourTurnTimer > 0) notYourTurnTimer -= engine::Time::DeltaTime();
}

void InGameUIController::SpawnNotYourTurn() {
    // The timer set below keeps repeated swipes from stacking notices: after one appears, further
    // calls do nothing until UpdateNotYourTurn has counted the half second down.
    if (CurrentPlayer() == 0 || notYourTurnTimer > 0) return;
    if (!notYourTurnPrefab || !notYourTurnParent) return;
    GameObject* notice = engine::Instantiate(notYourTurnPrefab, notYourTurnParent);
    auto* rt = engine::RectTransform::Of(notice);
    rt->anchoredPosition = {0, 0};
    rt->localScale = {1, 1, 1};
    if (auto* l = notice->GetComponentInChildren<engine::Label>(true)) l->SetText(T("<NOT_YOUR_TURN>"));
    notice->SetActive(true);
    notYourTurnTimer = 0.5f;
    Log("not-your-turn");
}

void InGameUIController::SetBlocker(bool on) {
    Show(boardData.boardBlocker, on);
}

// ---------------------------------------------------------------- swaps

int InGameUIController::Move(int x, int y, Board::Directions direction) {
    // A result of -2 means the swap was turned away here, before the model was asked; any other
    // result is the model's own.
    if (!gc_) return -2;
    if (gc_->ActionsLeft() <= 0) return -2;
    // An empty list permits every swap. A swap outside a filled list returns before the list is
    // cleared, so the restriction still holds for the next try.
    if (!TutorialPermitMoves.empty() &&
        std::find(TutorialPermitMoves.begin(), TutorialPermitMoves.end(),
                  std::tuple{x, y, direction}) == TutorialPermitMoves.end())
        return -2;
    TutorialPermitMoves.clear();
    HideHint();
    const GS state = gc_->GameState();
    if (!(state == GS::Tutorial || (state == GS::Play && enableSwipe))) return -2;
    if (!canCrush) return -2;  // an animation still runs
    const int r = gc_->Move(x, y, direction);
    if (r == Board::ERROR) return r;
    const Cell d = Offset(direction);
    Tile* touch = GetTile(x, y);
    Tile* swap = GetTile(x + d.x, y + d.y);
    if (r == Board::VALID) {
        GEvent_SwipeTile swipe;
        swipe.x = x;
        swipe.y = y;
        swipe.direction = direction;
        swipe.FireEvent();
        auto loop = std::make_shared<CascadeLoop>(*gc_);
        loop->BeginSwap();
        // Closes the gate that both Move and RunPendingAction test, so no second swap can start
        // while this one is being shown.
        canCrush = false;
        // The model has already made the swap by now, so its cascade must still be played even
        // though there are no two tiles to slide.
        if (!touch || !swap) {
            ++missingViews;
            Trace::LogError("InGameUIController: no view at a swapped cell (" + std::to_string(x) +
                            ", " + std::to_string(y) + "); the cascade plays without the slide");
            StartCoroutine(AnimateCommon(loop, false));
            return r;
        }
        // The two views trade cells here, while the visible movement is left to Slide, which
        // interpolates them frame by frame.
        touch->SetPosition(x + d.x, y + d.y, false);
        swap->SetPosition(x, y, false);
        StartCoroutine(AnimateTurn(touch, swap, loop));
    } else {
        if (!touch || !swap) {
            ++missingViews;
            Trace::LogError("InGameUIController: no view at a swapped cell; the refused swap is not shown");
            // Sends the same completion event that ends AnimateInvalidTurn, so listeners hear the
            // end of a refused swap even when nothing could be shown.
            GEvent_OnExecutionEventCompleted completed;
            completed.FireEvent();
            return r;
        }
        touch->SetPosition(x + d.x, y + d.y, false);
        swap->SetPosition(x, y, false);
        canCrush = false;
        StartCoroutine(AnimateInvalidTurn(touch, swap, x, y, d.x, d.y));
    }
    return r;
}

void InGameUIController::HideHint() {
    if (HideTutorialHint) HideTutorialHint();
    if (HideTutorialHighlight) HideTutorialHighlight();
}

void InGameUIController::Click(int x, int y) {
    // The tapped cell is the screen's own; the board's swap input stays the model's.
    lastTapped_ = {x, y};
    // A copy runs: the step may clear or re-arm the slot while it runs.
    const TileClickedVoid action = tileClickedAction;
    if (action && action(x, y)) {
        tileClickedAction = nullptr;
        GEvent_ClickTile click;
        click.x = x;
        click.y = y;
        click.FireEvent();
    }
}

// Moves one or two tiles along the swipe curve in about a quarter of a second, as t grows by four
// per second. The end test is taken before t advances, so the final position is applied once more
// on a closing frame: with frames of 0.1 s, t is 0.4, 0.8, 1 and 1 again. The second tile may be
// null and is then left where it is.
Routine InGameUIController::Slide(Tile* a, Tile* b) {
    float t = 0;
    while (true) {
        const bool last = t >= 1;
        t = std::min(t + engine::Time::DeltaTime() * 4, 1.f);
        const float v = boardData.swipeCurve.Evaluate(t);
        a->InterpolatePosition(v);
        if (b) b->InterpolatePosition(v);
        if (last) break;
        co_await engine::NextFrame();
    }
}

Routine InGameUIController::AnimateTurn(Tile* touch, Tile* swap, std::shared_ptr<CascadeLoop> loop) {
    FireMoveAnalytic(CurrentPlayer());
    SetBlocker(true);
    if (gc_->GameState() != GS::Special) ActionsAnimation();
    matches = loop->Matches();
    transformLocations = Board::GetTransformLocations();
    FillAvailableTiles();
    const bool combineTwo = IsMatchCombineTwoSpecials();
    touch->swiping = true;
    // Both views already hold their new cells, but the comparison still works because a sideways
    // swap leaves the two rows equal.
    const std::string state = std::string("Swipe") + (touch->y == swap->y ? "Horizontal" : "Vertical");
    touch->Animate(state);
    swap->Animate(state);
    PlaySound("swap_tile");
    Log("slide");
    // When two specials combine, only the touched tile slides; its partner stays in place and
    // fades out below.
    co_await Slide(touch, combineTwo ? nullptr : swap);
    if (TutorialExecuteWhileMove && ExecuteNextTutorialPhase) {
        // The flag is cleared before the step starts, so the step runs once and may arm the flag
        // again for later. The cascade is held back until the tutorial releases it.
        TutorialExecuteWhileMove = false;
        ExecuteNextTutorialPhase();
        co_await WaitTutorialRelease();
    }
    touch->touched = false;
    touch->swiping = false;
    if (combineTwo) {
        StartCoroutine(swap->AnimateAfterFrames("FadeOut", 1));
        RemoveAvailable(Board::UserInput()[0]);
    }
    co_await AnimateCommon(loop, false);
}

// Plays a refused swap as two slides, there and back. Move has already given the views each
// other's cells, so the first slide shows the swap; x, y and dx, dy then restore the original
// cells for the second. The model is not touched.
Routine InGameUIController::AnimateInvalidTurn(Tile* touch, Tile* swap, int x, int y, int dx,
                                               int dy) {
    SetBlocker(true);
    touch->swiping = true;
    const std::string state = std::string("Swipe") + (touch->y == swap->y ? "Horizontal" : "Vertical");
    touch->Animate(state);
    swap->Animate(state);
    PlaySound("swap_tile");
    Log("slide");
    co_await Slide(touch, swap);
    touch->SetPosition(x, y, false);
    swap->SetPosition(x + dx, y + dy, false);
    Log("pause");
    co_await engine::WaitForSeconds(1.0 / 60);
    touch->Animate(state);
    swap->Animate(state);
    PlaySound("swap_tile");
    Log("slide");
    co_await Slide(touch, swap);
    touch->touched = false;
    touch->swiping = false;
    GEvent_OnExecutionEventCompleted completed;
    completed.FireEvent();
    Log("completed");
    // On the opponent's turn the blocker stays on, since the local player may not swipe then
    // anyway.
    if (CurrentPlayer() == 0) SetBlocker(false);
    // Reopened last, so listeners of the completion event still find canCrush false while they
    // run.
    canCrush = true;
}
