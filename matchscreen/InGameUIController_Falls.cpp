// Tiles moving between cells: one tile's fall with its bounce, the fall and
// refill after a removal, and the shuffle that pairs every view with its new cell.

#include "matchscreen/InGameUIController.h"

#include <algorithm>
#include <map>

#include "engine/Time.h"
#include "framework/Haldo.h"
#include "framework/Trace.h"

using engine::Routine;
using Cell = Board::Cell;

// Runs one tile's fall as a routine of its own. FallAndFillNewTiles starts one for each moving
// view and waits until animatingFalligTiles is down to zero, so every way out of here has to lower
// that count exactly once, and the caller must have counted the tile before starting it.
Routine InGameUIController::FallTile(float delay, Tile* tile) {
    if (delay > 0) co_await engine::WaitForSeconds(delay);
    Log("fall-start " + std::to_string(tile->x) + "," + std::to_string(tile->y));
    // A negative lasty means the view was parked above the board as a refill, and it then starts
    // with the invisible variant of the animation.
    const bool onBoard = tile->lasty >= 0;
    const float rows = static_cast<float>(tile->y - tile->lasty);
    // Besides skipping the animation, this early exit keeps rows above zero for the two divisions
    // below.
    if (rows <= 0) {
        // Nothing to fall: the view lands where it is.
        tile->InterpolatePosition(1);
        tile->Animate("Empty");
        --animatingFalligTiles;
        co_return;
    }
    // t runs from 0 to 1 over the whole fall, not over cells, so gravity is divided by the rows to
    // fall: a four-row fall gains t at a quarter of the rate of a one-row fall.
    const float acceleration = utilsData.gravityAcceleration / rows;
    float velocity = 0, t = 0;
    int stage = 0;
    engine::Keyframe bounce = utilsData.gravityKeys[1];
    // The overshoot is scaled the same way. With a bounce distance of 0.2, a two-row fall peaks at
    // 1.1 and a four-row fall at 1.05, which is 0.2 of a cell in both cases.
    bounce.value = 1 + utilsData.gravityDistanceBounce / rows;
    engine::AnimationCurve curve({utilsData.gravityKeys[0], bounce, utilsData.gravityKeys[2]});
    curve.SetCurveLinear();
    while (t < 1) {
        const float dt = engine::Time::DeltaTime();
        // The tile speeds up until the bounce key and slows down after it. The floor of 0.05 keeps
        // t advancing when the braking has used up the velocity, so the loop still ends, and the
        // cap makes the last sample exactly 1.
        velocity += acceleration * dt * (t < bounce.time ? 1.f : -1.f);
        t = std::min(t + dt * std::max(velocity, 0.05f), 1.f);
        tile->InterpolatePosition(curve.Evaluate(t));
        if (stage == 0 && tile->PercentPositionY() < 0.15f) {
            tile->Animate(onBoard ? "FallStart" : "FallStartInvisible");
            stage = 1;
        }
        // The bounce is reached only through stage 1. This is a separate test, not an else, so one
        // long frame can play both the start and the bounce.
        if (stage == 1 && t >= bounce.time) {
            tile->Animate("FallBounce");
            PlaySound("fall_tile");
            stage = 2;
        }
        co_await engine::NextFrame();
    }
    tile->Animate("Empty");
    --animatingFalligTiles;
}

// ---------------------------------------------------------------- falls and refills

Routine InGameUIController::FallAndFillNewTiles(CascadeLoop& loop) {
    Board& b = gc_->GetBoard();
    // The emptied cells are listed before the loop is stepped, because their views are the ones
    // reused as refills.
    const Board::CellList empties = Board::EmptyCoordinates();
    for (auto& t : boardData.tiles) t->Reset();
    std::vector<Tile*> newTiles, moving;
    std::map<int, int> perColumn;
    for (const Cell& c : empties) {
        Tile* t = GetTile(c);
        if (!t) {
            Trace::LogError("InGameUIController: no view at the emptied cell (" + std::to_string(c.x) +
                            ", " + std::to_string(c.y) + ")");
            continue;
        }
        // k counts the emptied cells already met in this column, so the reused views stack upwards
        // above the board: the first goes to row -1, the second to row -2.
        const int k = perColumn[c.x]++;
        t->SetPosition(c.x, -(k + 1), true);
        newTiles.push_back(t);
        moving.push_back(t);
    }
    // The matching below reads the board's values as they stand after this step, so the emptied
    // views must already be lifted out.
    loop.Next();  // Fell
    stepLog.push_back("Fell");
    // Works up each column from the bottom and gives every surviving view the lowest unclaimed
    // cell that holds its value. If A, B, gap, C has become gap, A, B, C, then C stays in row 3, B
    // goes from 1 to 2 and A from 0 to 1. The free flags stop two views of equal value from
    // claiming one cell.
    for (int x = 0; x < b.width; ++x) {
        std::vector<bool> free(static_cast<std::size_t>(b.height), true);
        for (int r = b.height - 1; r >= 0; --r) {
            Tile* v = nullptr;
            for (auto& t : boardData.tiles)
                if (t->lastx == x && t->lasty == r &&
                    std::find(newTiles.begin(), newTiles.end(), t.get()) == newTiles.end()) {
                    v = t.get();
                    break;
                }
            if (!v) continue;
            // A locked view does not fall; it claims its own cell so that views from higher rows
            // are matched elsewhere.
            if (Board::IsLocked(x, r)) {
                free[static_cast<std::size_t>(r)] = false;
                continue;
            }
            int found = -1;
            for (int row = b.height - 1; row >= 0; --row)
                if (free[static_cast<std::size_t>(row)] && b.values[b.Index(x, row)] == v->value) {
                    found = row;
                    break;
                }
            if (found < 0) {
                Trace::LogWarning("InGameUIController: a falling view found no cell in column " +
                                  std::to_string(x));
                continue;
            }
            // A view already in its cell is left out of moving, so it is neither counted nor
            // animated.
            if (found != v->lasty) {
                v->SetPosition(x, found, false);
                moving.push_back(v);
            }
            free[static_cast<std::size_t>(found)] = false;
        }
    }
    // Recovers k from the parked row (-1 gives 0, -2 gives 1) and lands the view in the k-th empty
    // cell from the bottom. With rows 0 and 1 empty, -1 lands in row 1 and -2 in row 0, so both
    // fall two rows. This must precede the next step, since it looks for cells that are still
    // EMPTY.
    for (Tile* t : newTiles) {
        const int k = -t->y - 1;
        int seen = 0;
        for (int row = b.height - 1; row >= 0; --row) {
            if (b.values[b.Index(t->x, row)] != Board::EMPTY) continue;
            if (seen++ == k) {
                t->SetPosition(t->x, row, false);
                break;
            }
        }
    }
    loop.Next();  // Filled
    stepLog.push_back("Filled");
    for (Tile* t : newTiles) DressFromModel(*t, false);
    // The start delay grows with the height above the lowest moving view and with the column. With
    // a reference of 4, a view from row 4 in column 0 starts at once, and one from row 2 in column
    // 1 waits three delay units.
    int reference = 0;
    for (Tile* t : moving) reference = std::max(reference, t->lasty);
    // Set in full before the first start, because each FallTile lowers it when it ends.
    animatingFalligTiles = static_cast<int>(moving.size());
    for (Tile* t : moving)
        StartCoroutine(FallTile(utilsData.gravityDelayTiles * (reference - t->lasty + t->x), t));
    if (animatingFalligTiles > 0) co_await engine::WaitUntil([this] { return animatingFalligTiles <= 0; });
}

// ---------------------------------------------------------------- shuffles

InGameUIController::OldLayout InGameUIController::RecordLayout() const {
    // Shuffle compares two of these snapshots, the caller's and its own, to pair each special cell
    // with its new place.
    OldLayout o;
    o.specials = Board::GetTransformLocations();
    o.basket = Board::GetExtraPointsCoordinates();
    o.ice = Board::GetFrozenCoordinates();
    o.locked = Board::GetLockedCoordinates();
    o.boxes = Board::GetBoxCoordinates();
    o.suns = Board::GetSunCoordinates();
    o.sausages = Board::GetAcumulatorCoordinates();
    return o;
}

// Expects the model to be shuffled already: old is the layout recorded before that, while now is
// read here from the current board. The views still stand in their old places and are paired kind
// by kind, then moved together.
Routine InGameUIController::Shuffle(bool noMoreMoves, OldLayout old) {
    Board& b = gc_->GetBoard();
    transformLocations = old.specials;
    OldLayout now = RecordLayout();
    if (utilsData.boardBlack) {
        engine::Image* black = utilsData.boardBlack;
        black->gameObject()->SetActive(true);
        // Neither fade is awaited, so both run alongside the shuffle; the last step of the second
        // one switches the object off.
        StartCoroutine(Haldo::Utils::Animate(0, 1.f / 6, [black](float t) { black->color.a = 0.75f * t; }));
        StartCoroutine(Haldo::Utils::Animate(2.25f, 1.f / 6, [black](float t) {
            black->color.a = 0.75f * (1 - t);
            if (t >= 1) black->gameObject()->SetActive(false);
        }));
    }
    // Rebuilds the set of free target cells, which the placing below uses up.
    FillAvailableTiles();
    if (helpersData.shuffleAnimator) {
        helpersData.shuffleAnimator->gameObject()->SetActive(true);
        helpersData.shuffleAnimator->Play(noMoreMoves ? "ShuffleNoMoves" : "ShuffleTime");
    }
    Log(noMoreMoves ? "shuffle:ShuffleNoMoves" : "shuffle:ShuffleTime");
    if (noMoreMoves) co_await engine::WaitForSeconds(1.0);
    // The views grow in diagonal waves: the one at (0,0) starts at once, the one at (3,2) after
    // 0.2 seconds.
    for (auto& t : boardData.tiles) StartCoroutine(t->AnimateAfterSeconds("BigScale", 0.04f * (t->x + t->y)));
    co_await engine::WaitForSeconds(1.0);
    for (auto& t : boardData.tiles) t->FlushPosition();
    std::vector<Tile*> placed;
    // Finds the view by its old cell, sends it to the new one and withdraws that cell, so the pass
    // for ordinary tiles cannot hand it out again. The special kinds therefore have to be placed
    // before that pass.
    auto place = [&](Cell from, Cell to) {
        Tile* v = GetTileFromOld(from.x, from.y);
        if (!v) return;
        v->SetPosition(to.x, to.y, false);
        placed.push_back(v);
        RemoveAvailable(to);
    };
    for (const auto& [cell, special] : old.specials.Entries()) {
        std::optional<Cell> target;
        for (const auto& [nc, ns] : now.specials.Entries())
            if (ns == special) {
                target = nc;
                break;
            }
        if (!target) continue;
        place(cell, *target);
        // Removing the used target sends two equal specials to different cells.
        now.specials.Remove(*target);
    }
    // These cells carry nothing to tell them apart, so they are paired in list order. The second
    // list is taken by value and used up as a private copy.
    auto pairLists = [&](const Board::CellList& before, Board::CellList after) {
        for (const Cell& c : before) {
            if (after.empty()) break;
            place(c, after.front());
            after.erase(after.begin());
        }
    };
    // Pairs cells by equal number, so a view with count 2 goes to a new cell with count 2. One
    // without a match is left to the ordinary pass below.
    auto pairCounts = [&](const SlotMap<Cell, int>& before, SlotMap<Cell, int> after) {
        for (const auto& [cell, count] : before.Entries()) {
            std::optional<Cell> target;
            for (const auto& [nc, n] : after.Entries())
                if (n == count) {
                    target = nc;
                    break;
                }
            if (!target) continue;
            place(cell, *target);
            after.Remove(*target);
        }
    };
    pairLists(old.basket, now.basket);
    pairCounts(old.ice, now.ice);
    // Locked views keep their cells, which are withdrawn from the free set; an entry of (-1,-1) is
    // skipped.
    for (const Cell& c : old.locked) {
        if (c.x == -1 && c.y == -1) continue;
        Tile* v = GetTileFromOld(c.x, c.y);
        if (!v) continue;
        v->SetPosition(c.x, c.y, false);
        v->FlushPosition();
        placed.push_back(v);
        RemoveAvailable(c);
    }
    pairLists(old.boxes, now.boxes);
    pairLists(old.suns, now.suns);
    pairCounts(old.sausages, now.sausages);
    // Each view not yet placed takes the first free cell, column by column, that holds its value
    // and is not its own. If there is none, it keeps its coordinates.
    for (auto& t : boardData.tiles) {
        if (std::find(placed.begin(), placed.end(), t.get()) != placed.end()) continue;
        bool done = false;
        for (int x = 0; x < b.width && !done; ++x)
            for (int y = 0; y < b.height && !done; ++y) {
                if (x == t->x && y == t->y) continue;
                if (b.values[b.Index(x, y)] != t->value || !IsAvailable({x, y})) continue;
                t->SetPosition(x, y, false);
                RemoveAvailable({x, y});
                done = true;
            }
    }
    float t = 0;
    // All views glide together for about 0.29 seconds (1 / 3.5). The end test comes after the
    // interpolation, so the curve's final value is drawn too.
    while (true) {
        t = std::min(t + engine::Time::DeltaTime() * 3.5f, 1.f);
        const float v = boardData.shuffleCurve.Evaluate(t);
        for (auto& tile : boardData.tiles) tile->InterpolatePosition(v);
        if (t >= 1) break;
        co_await engine::NextFrame();
    }
    for (auto& tile : boardData.tiles) {
        tile->FlushPosition();
        tile->UpdateSprite(false);
        // The wave runs backwards here: (0,0) waits 0.48 seconds and (5,5) only 0.08.
        StartCoroutine(tile->AnimateAfterSeconds("NormalScale", 0.04f * (12 - tile->x - tile->y)));
    }
    co_await engine::WaitForSeconds(0.75);
}
