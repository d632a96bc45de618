// The cascade: each step of CascadeLoop animated in the headless driver's order
// (removal, fall and refill, end of action, shuffle), with the tutorial's pauses,
// and the four removal routines (plain match, new special, exploding special, both).

#include "matchscreen/InGameUIController.h"

#include <algorithm>

#include "engine/Time.h"
#include "framework/Trace.h"
#include "matchscreen/ComboMessages.h"

using engine::GameObject;
using engine::Routine;
using engine::Vector3;
using Cell = Board::Cell;
using GS = GameController::GameStates;

// ---------------------------------------------------------------- the cascade

Routine InGameUIController::AnimateCommon(std::shared_ptr<CascadeLoop> loop, bool startsWithFall) {
    // Input stays closed from here until the loop has ended, since the steps below suspend many
    // times while the views lag behind the model.
    canCrush = false;
    ++cascades;
    if (startsWithFall) {
        // With no match to remove first, the model already has holes to fill, so one fall is shown
        // before the loop looks for matches.
        transformLocations = Board::GetTransformLocations();
        FillAvailableTiles();
        co_await FallAndFillNewTiles(*loop);
    }
    while (loop->Running()) {
        // Specials and free cells are recorded before loop->Next() resolves the step. Afterwards
        // the model has emptied cells and added new specials, and the removal routines need the
        // earlier state to tell old specials from new ones.
        transformLocations = Board::GetTransformLocations();
        FillAvailableTiles();
        if (!loop->Matches().empty()) {
            loop->Next();  // Resolved
            stepLog.push_back("Resolved");
            matches = loop->Matches();
            // Each trigger is read once per step: its lesson clears it, and the step's further
            // matches of that kind still show theirs.
            const Board::MatchList step = matches;
            if (TutorialTransformEnabled && ExecuteTutorialTransform) {
                for (const auto& m : step) {
                    if (m.transform == Board::Transforms::None) continue;
                    ExecuteTutorialTransform(m.Cells());
                    co_await WaitTutorialRelease();
                }
            }
            if (TutorialRompeVerdeEnabled && ExecuteTutorialRompeVerde) {
                for (const auto& m : step) {
                    if (m.value != static_cast<int>(Board::Colores::Verde)) continue;
                    ExecuteTutorialRompeVerde(m.Cells());
                    co_await WaitTutorialRelease();
                }
            }
            co_await RemoveMatches();
            co_await FallAndFillNewTiles(*loop);
            continue;
        }
        // Reached only when no matches are left. The lesson starts when player 0's booster points
        // equal their maximum, and it holds the cascade until released.
        if (TutorialBoosterEnabled && ExecuteTutorialBooster &&
            gc_->BoostersPoints()[0] == gc_->BoostersPointsMax()[0]) {
            ExecuteTutorialBooster();
            co_await WaitTutorialRelease();
        }
        loop->Next();  // ActionFinished
        stepLog.push_back("ActionFinished");
        co_await ComboMessages::Show();
        // The layout is recorded before the next step because that step may shuffle the model, and
        // Shuffle needs the old places to animate from.
        OldLayout old = RecordLayout();
        const CascadeLoop::Step s = loop->Next();
        if (s == CascadeLoop::Step::Shuffled) {
            stepLog.push_back("Shuffled");
            co_await Shuffle(true, std::move(old));
            // A shuffle is a step of its own, so the loop has to be advanced once more to reach
            // its end.
            loop->Next();
        }
        stepLog.push_back("Done");
        break;
    }
    canCrush = true;
    // The blocker is lifted only for player 0, and not while the turn is changing or once the last
    // round has passed.
    if (CurrentPlayer() == 0 && gc_->GameState() != GS::ChangeTurn &&
        gc_->Round() <= GameController::ROUNDS)
        SetBlocker(false);
    if (TutorialExecuteAfterMove && ExecuteNextTutorialPhase) {
        // The flag is cleared before the call, so that the phase being started can set it again
        // for a later move.
        TutorialExecuteAfterMove = false;
        ExecuteNextTutorialPhase();
    }
}

// Starts one routine per match, all running side by side, and returns when each has counted itself
// out of waitingRemoveMatches. The count is set before any of them starts, so an early finish
// cannot be overwritten.
Routine InGameUIController::RemoveMatches() {
    waitingRemoveMatches = static_cast<int>(matches.size());
    auto& empties = Board::EmptyActionCoordinates();
    // emptyActionSeen_ outlives the call, so an entry handled in one step is not animated again in
    // the next.
    for (; emptyActionSeen_ < empties.size(); ++emptyActionSeen_)
        StartCoroutine(AnimateEmptyLeft(empties[emptyActionSeen_]));
    const Board::MatchList list = matches;
    for (const auto& m : list) {
        // Two questions choose the routine: does the match hold a special recorded before the
        // step, and does it create one. A match of four that includes an old special answers yes
        // to both and gets the combined routine.
        const bool e = ExplotesTransform(m);
        if (m.transform == Board::Transforms::None)
            StartCoroutine(e ? MatchExplotaTransformacion(m) : MatchNormal(m));
        else
            StartCoroutine(e ? MatchCreaExplotaTransformacion(m) : MatchCreaTransformacion(m));
    }
    for (const auto& [cell, charge] : Board::GetAcumulatorCoordinates().Entries()) {
        (void)charge;
        Tile* t = GetTile(cell);
        // Clearing the flag plays the sound once per change. The sound's number is one below the
        // charge, so a charge of 3 plays "sausage_2".
        if (t && t->acumulatorChanged) {
            t->acumulatorChanged = false;
            PlaySound("sausage_" + std::to_string(t->acumulatorValue - 1));
        }
    }
    if (waitingRemoveMatches > 0)
        co_await engine::WaitUntil([this] { return waitingRemoveMatches <= 0; });
}

// Shows the removal for one cell of the board's empty-action list. The cell is withdrawn from
// availableTiles first so that no explosion claims it too. This routine does not count in
// waitingRemoveMatches, so RemoveMatches does not wait for it.
Routine InGameUIController::AnimateEmptyLeft(Cell cell) {
    RemoveAvailable(cell);
    Tile* tile = GetTile(cell);
    if (!tile) co_return;
    for (auto* icon : {boardData.tileAnimationIcon, boardData.tileAnimationIcon2, boardData.tileAnimationIcon3})
        if (icon) icon->sprite = tile->GetSprite();
    const std::string action = tile->action;
    GameObject* copy = SpawnTileAnimation(*tile, "MatchNormal", false);
    if (tile->hasToFadeOut) tile->Animate("FadeOut");
    TileExplosion(copy ? copy->GetComponent<engine::Animator>() : nullptr, 0, cell, action, "Explosion");
    co_await engine::NextFrame();
}

// ---------------------------------------------------------------- the four removal routines

Routine InGameUIController::MatchNormal(Board::Match match) {
    PlaySound("match3");
    const auto origin = SwapOrigin(match);
    float maxDelay = 0;
    for (const Cell& c : match.Cells()) {
        Tile* tile = GetTile(c);
        if (!tile) continue;
        // The icons are shared by all copies, so they are set again for each tile just before its
        // copy is made.
        for (auto* icon : {boardData.tileAnimationIcon, boardData.tileAnimationIcon2, boardData.tileAnimationIcon3})
            if (icon) icon->sprite = tile->GetSprite();
        const std::string action = tile->action;
        GameObject* copy = SpawnTileAnimation(*tile, "MatchNormal", false);
        // Read after the copy is made, because SpawnTileAnimation sets hasToFadeOut and clears it
        // for ice and boxes, whose tile stays on the board.
        if (tile->hasToFadeOut) tile->Animate("FadeOut");
        const float delay = origin ? DelayForTile(origin->x, origin->y, tile->x, tile->y) : 0;
        maxDelay = std::max(maxDelay, delay);
        TileExplosion(copy ? copy->GetComponent<engine::Animator>() : nullptr, delay, {tile->x, tile->y},
                      action, "Explosion");
    }
    // The wait covers the most delayed tile. A negative configured delay counts as zero, so it
    // cannot cut the wave short.
    const float wait = maxDelay + std::max(0.f, utilsData.afterNormalMatchDelay);
    if (wait > 0) co_await engine::WaitForSeconds(wait);
    --waitingRemoveMatches;
}

Routine InGameUIController::MatchCreaTransformacion(Board::Match match) {
    PlaySound("create_transform");
    std::optional<Cell> pivot;
    // The new special is the one the board lists now but the record from before the step does not.
    // Its cell is the pivot on which the match gathers.
    for (const auto& [cell, special] : Board::GetTransformLocations().Entries()) {
        (void)special;
        if (!transformLocations.Contains(cell) && match.Contains(cell)) {
            pivot = cell;
            break;
        }
    }
    if (!pivot) {
        Trace::LogWarning("InGameUIController: a special-tile match without its new special");
        pivot = match.Cells().front();
    }
    Tile* pivotTile = GetTile(*pivot);
    if (pivotTile) pivotTile->UpdateSprite(false);
    const Vector3 finalPosition = pivotTile ? TileCentre(*pivotTile) : Vector3{};
    if (boardData.tileAnimationIcon) boardData.tileAnimationIcon->sprite = GetSpriteFor(match.value);
    if (boardData.tileAnimationIcon2) boardData.tileAnimationIcon2->sprite = GetSpriteFor(match.value);
    // The third icon carries the special's picture, the first two the plain one. They are set once
    // before the loop because every copy of this match shows the same value.
    if (boardData.tileAnimationIcon3)
        boardData.tileAnimationIcon3->sprite = GetTransformSpriteFor(match.value, match.transform);
    // Weak handles, because a copy may be destroyed while the gathering is suspended between
    // frames; such a copy is skipped. Both vectors are filled together, so an index means the same
    // copy in each.
    std::vector<engine::Weak<engine::RectTransform>> movements;
    std::vector<Vector3> initial;
    engine::Weak<GameObject> pivotCopy;
    for (const Cell& c : match.Cells()) {
        Tile* tile = GetTile(c);
        if (!tile) continue;
        GameObject* copy = SpawnTileAnimation(*tile, "MatchCreaTransformacion", false);
        if (tile->hasToFadeOut) tile->Animate("FadeOut");
        if (!copy) continue;
        auto* anim = copy->GetComponent<engine::Animator>();
        if (c == *pivot) {
            pivotCopy = copy;
            if (anim) anim->Play("TransformPivot");
        } else if (anim) {
            anim->Play("TransformGeneral");
        }
        auto* rt = engine::RectTransform::Of(copy);
        movements.push_back(rt);
        initial.push_back(rt->position());
    }
    co_await engine::WaitForSeconds(0.25);
    Log("gather:start");
    float progress = 0;
    while (progress < 1) {
        // Four times the frame time makes the gathering last a quarter of a second: at 0.05 s per
        // frame, progress goes up by 0.2 and five updates finish it. The cap makes the last update
        // evaluate the curve at exactly 1.
        progress = std::min(progress + 4 * engine::Time::DeltaTime(), 1.f);
        const float w = boardData.transformCurve.Evaluate(progress);
        for (std::size_t i = 0; i < movements.size(); ++i)
            if (auto* rt = movements[i].Get())
                rt->SetPosition(initial[i] + (finalPosition - initial[i]) * w);
        if (progress < 1) co_await engine::NextFrame();
    }
    Log("gather:end");
    ExtraAction(finalPosition);
    co_await engine::WaitForSeconds(std::max(0.f, utilsData.afterCreateSpecialDelay) + 0.41666666f);
    if (auto* go = pivotCopy.Get()) engine::Destroy(go);
    if (pivotTile) pivotTile->Animate("Empty");
    --waitingRemoveMatches;
}

// Launches the match's own specials, shows its remaining tiles, then follows the chain of specials
// those explosions hit. It counts itself out only when its counter is back to zero and no hit
// special is left.
Routine InGameUIController::MatchExplotaTransformacion(Board::Match match) {
    PlaySound("create_transform");
    // Each launch counts its own explosions.
    auto counter = std::make_shared<int>(0);
    std::vector<std::pair<Cell, Board::Special>> executed;
    const auto& input = Board::UserInput();
    const auto offsets = Board::TransformOffsets();
    std::vector<std::pair<Cell, Board::Special>> entries;
    for (const auto& [cell, special] : transformLocations.Entries()) entries.emplace_back(cell, special);
    const int n = match.Count();
    for (const auto& [key, special] : entries) {
        if (!match.Contains(key)) continue;
        // Both counts go up before the launch, because LaunchExplosion or the explosion's routine
        // takes them down again.
        ++*counter;
        ++waitingSpecialAnimations;
        // When two cells are combined, both explosions start from the match's second cell;
        // otherwise each starts from its own. The offset belonging to the swapped cell is added on
        // top.
        Cell centre = n == 2 ? match.Cells()[1] : key;
        Cell off{0, 0};
        if (key == input[0]) off = offsets[0];
        else if (key == input[1]) off = offsets[1];
        LaunchExplosion(special.transform, centre.x + off.x, centre.y + off.y, special.color, n == 2,
                        counter);
        executed.emplace_back(key, special);
    }
    for (const auto& [key, special] : executed) {
        switch (special.transform) {
            case Board::Transforms::Horizontal5:
            case Board::Transforms::Vertical5: PlaySound("explode_magnet"); break;
            case Board::Transforms::T32: PlaySound("explode_bomb"); break;
            default: PlaySound("explode_transform_generic"); break;
        }
        // A launched special leaves the record, or the chain search below would find its emptied
        // cell and launch it a second time.
        transformLocations.Remove(key);
    }
    const auto origin = SwapOrigin(match);
    float maxDelay = 0;
    // Only cells still free get a copy here; those already claimed by an explosion are shown by
    // that explosion.
    const std::vector<Cell> free = availableTiles;
    for (const Cell& c : free) {
        if (!match.Contains(c)) continue;
        Tile* tile = GetTile(c);
        if (!tile) continue;
        for (auto* icon : {boardData.tileAnimationIcon, boardData.tileAnimationIcon2, boardData.tileAnimationIcon3})
            if (icon) icon->sprite = tile->GetSprite();
        const std::string action = tile->action;
        GameObject* copy = SpawnTileAnimation(*tile, "MatchExplotaTransformacion", false);
        if (tile->hasToFadeOut) tile->Animate("FadeOut");
        const float delay = origin ? DelayForTile(origin->x, origin->y, tile->x, tile->y) : 0;
        maxDelay = std::max(maxDelay, delay);
        TileExplosion(copy ? copy->GetComponent<engine::Animator>() : nullptr, delay, {tile->x, tile->y},
                      action, "Explosion");
    }
    co_await engine::WaitForSeconds(maxDelay + 0.5f);
    while (*counter > 0) co_await engine::NextFrame();
    Board& b = gc_->GetBoard();
    bool found = true;
    while (found) {
        found = false;
        std::vector<Cell> launched;
        std::vector<std::pair<Cell, Board::Special>> chain;
        for (const auto& [cell, special] : transformLocations.Entries()) chain.emplace_back(cell, special);
        for (const auto& [key, special] : chain) {
            // The model is already resolved, so a recorded special whose cell is now empty was hit
            // in this step and has to explode. One whose cell still has a value was not reached.
            if (b.values[b.Index(key.x, key.y)] != Board::EMPTY) continue;
            found = true;
            ++*counter;
            ++waitingSpecialAnimations;
            LaunchExplosion(special.transform, key.x, key.y, special.color, false, counter);
            launched.push_back(key);
        }
        // Removing the launched keys ends the search: every pass that finds something shrinks the
        // record, and a pass that finds nothing stops the loop.
        for (const Cell& k : launched) transformLocations.Remove(k);
        while (*counter > 0) co_await engine::NextFrame();
    }
    --waitingRemoveMatches;
}

// Runs the exploding and the creating routine side by side for one match.
Routine InGameUIController::MatchCreaExplotaTransformacion(Board::Match match) {
    const auto& cells = match.Cells();
    // The match's plain cells are withdrawn first, so neither the exploding routine nor an
    // explosion's claim animates them; the creating routine gathers them on the pivot. Cells with
    // an old special stay available.
    for (auto it = cells.rbegin(); it != cells.rend(); ++it)
        if (!transformLocations.Contains(*it)) RemoveAvailable(*it);
    // Each child routine counts itself out at its end, so each needs a count of its own besides
    // the one RemoveMatches gave this match.
    ++waitingRemoveMatches;
    StartCoroutine(MatchExplotaTransformacion(match));
    ++waitingRemoveMatches;
    StartCoroutine(MatchCreaTransformacion(match));
    if (waitingRemoveMatches > 1) co_await engine::WaitUntil([this] { return waitingRemoveMatches <= 1; });
    --waitingRemoveMatches;
}
