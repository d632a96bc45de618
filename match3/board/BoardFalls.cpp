// Falls and seeded refills.
#include "match3/board/Board.h"

#include <algorithm>

// Drops tiles into emptied cells, then draws new contents for the cells still empty; a cascade
// calls Fall before Fill. Fall works out the movement on plain integers, column by column, and
// afterwards replays only the moves that may carry a special or an obstacle against the coordinate
// tables, so cell codes and tables end up agreeing. Locked cells stay put and tiles jump over
// them. Fill takes its obstacles out of ACTION_TILES_LEFT and registers each in its own layer.
// Both keep a fixed order, because table order and the sequence of random draws are part of the
// result two devices must share.
int Board::LockedInColumn(int x) const {
    int n = 0;
    for (const Cell& c : LOCKED_COORDINATES)
        if (c.x == x && !(c == Cell{-1, -1})) ++n;
    return n;
}

void Board::Fall() {
    if (width <= 0 || height <= 0) return;
    // Everything below indexes by x + y * width, so a size mismatch must stop here before a read
    // or write goes out of bounds.
    if (values.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
        Report(BoardLogLevel::Error, "Board: cells do not match the board size; no fall");
        return;
    }
    // The locked cells never move during a fall: look them up once.
    std::vector<int>& locked = scratchLocked_;
    // One buffer holds two tables: a locked flag per cell, then a tail of width counters with the
    // number of locked cells in each column.
    locked.assign(values.size() + static_cast<size_t>(width), 0);
    int* const perColumn = locked.data() + values.size();
    for (const Cell& c : LOCKED_COORDINATES) {
        if (!InBoard(c)) continue;
        locked[Index(c)] = 1;
        ++perColumn[c.x];
    }
    // The layers that fall with their tiles, fixed for the whole fall.
    const bool single = controller_->IsSinglePlayer();
    const int rank = rules.userRank;
    const FallLayers layers{single || rank == 5, single || rank == 6, single || rank == 9,
                            single || rank == 10};
    // Cells whose falling tile may carry a special or an obstacle: a superset,
    // kept so while tiles move. Only their moves touch the tables.
    std::vector<char>& carries = scratchObstacleCells_;
    carries.assign(values.size(), 0);
    auto mark = [&](const Cell& c) {
        if (InBoard(c)) carries[static_cast<size_t>(Index(c))] = 1;
    };
    transformsLocations.ForEach([&](const Cell& c, const Special&) { mark(c); });
    if (layers.basket)
        for (const Cell& c : EXTRA_POINTS_COORDINATES) mark(c);
    if (layers.ice) FROZEN_COORDINATES.ForEach([&](const Cell& c, int) { mark(c); });
    if (layers.boxAndSun) {
        for (const Cell& c : BOX_COORDINATES) mark(c);
        for (const Cell& c : SUN_COORDINATES) mark(c);
    }
    if (layers.sausage) ACUMULATOR_VALUES.ForEach([&](const Cell& c, int) { mark(c); });

    // A fall is passes over the board, row by row from the top, each moving
    // every tile whose target (the cell below, or past the locked cells below
    // it) is empty. Tiles move only within their column, so each column runs
    // its own passes; the moves that touch the tables are then replayed in
    // the order of the board-wide passes (pass, row, column).
    const int w = width;
    const int h = height;
    std::vector<FallMove>& carried = scratchFallMoves_;
    carried.clear();
    std::vector<int>& col = scratchColumn_;
    std::vector<char>& colCarries = scratchColumnCarries_;
    col.resize(static_cast<size_t>(h));
    colCarries.resize(static_cast<size_t>(h));
    for (int x = 0; x < w; ++x) {
        bool anyEmpty = false;
        for (int y = 0; y < h; ++y) {
            const size_t i = static_cast<size_t>(x + y * w);
            col[static_cast<size_t>(y)] = values[i];
            colCarries[static_cast<size_t>(y)] = carries[i];
            anyEmpty |= values[i] == EMPTY;
        }
        // Without an empty cell nothing in the column can move, and its values need no writing
        // back.
        if (!anyEmpty) continue;
        const int below = perColumn[x];
        // Rows go downwards, so a tile that moves is met again in the same pass and keeps dropping
        // until blocked. With A, B, empty, empty from the top, pass 0 takes B from row 1 to row 3,
        // pass 1 takes A from row 0 to row 2, and pass 2 moves nothing and ends the loop.
        for (int pass = 0;; ++pass) {
            bool moved = false;
            for (int y = 0; y <= h - 2; ++y) {
                const int from = x + y * w;
                if (locked[static_cast<size_t>(from)] || col[static_cast<size_t>(y)] == EMPTY)
                    continue;
                // The jump adds the locked count of the whole column, so it lands just past the
                // block when the column's locked cells are contiguous. With rows 3 and 4 locked, a
                // tile in row 2 goes to 2 + 1 + 2 = 5. The row limit of h - 2 keeps from + w
                // inside the array.
                const int target = locked[static_cast<size_t>(from + w)] ? y + 1 + below : y + 1;
                if (target >= h || col[static_cast<size_t>(target)] != EMPTY) continue;
                col[static_cast<size_t>(target)] = col[static_cast<size_t>(y)];
                col[static_cast<size_t>(y)] = EMPTY;
                if (colCarries[static_cast<size_t>(y)]) {
                    carried.push_back({pass, y, x, target});
                    // The source flag stays set, so a plain tile passing through later may be
                    // recorded too; its replay finds no entry and changes nothing.
                    colCarries[static_cast<size_t>(target)] = 1;
                }
                moved = true;
            }
            if (!moved) break;
        }
        for (int y = 0; y < h; ++y)
            values[static_cast<size_t>(x + y * w)] = col[static_cast<size_t>(y)];
    }
    // Moves were collected column by column. Replaying removes and re-adds entries, which affects
    // table order, so the board-wide order has to be restored first. A column visits a row once
    // per pass, so no two moves compare equal and the unstable sort is still deterministic.
    std::sort(carried.begin(), carried.end(), [](const FallMove& a, const FallMove& b) {
        if (a.pass != b.pass) return a.pass < b.pass;
        if (a.y != b.y) return a.y < b.y;
        return a.x < b.x;
    });
    for (const FallMove& m : carried) {
        const Cell fromCell{m.x, m.y};
        const Cell to{m.x, m.target};
        if (const Special* s = transformsLocations.Find(fromCell)) {
            // Copied before the removals, since s points into the table being changed.
            const Special special = *s;
            transformsLocations.Remove(fromCell);
            transformsLocations.Remove(to);
            transformsLocations.Add(to, special);
        }
        FallActionTile(fromCell, to, layers);
    }
}

// Makes the same layer choice as Fall; the two must agree, or an obstacle would stay behind when
// its tile moves.
void Board::FallActionTile(Cell from, Cell to) {
    const bool single = controller_->IsSinglePlayer();
    const int rank = rules.userRank;
    FallActionTile(from, to,
                   {single || rank == 5, single || rank == 6, single || rank == 9, single || rank == 10});
}

void Board::FallActionTile(Cell from, Cell to, const FallLayers& layers) {
    if (layers.basket) FallActionListTile(from, to, EXTRA_POINTS_COORDINATES);
    if (layers.ice) FallActionDictionaryTile(from, to, FROZEN_COORDINATES);
    if (layers.boxAndSun) {
        FallActionListTile(from, to, BOX_COORDINATES);
        FallActionListTile(from, to, SUN_COORDINATES);
    }
    if (layers.sausage) FallActionDictionaryTile(from, to, ACUMULATOR_VALUES);
}

// Moves the first entry equal to from and puts it at the end of the list, so falling changes the
// list order as well as the cell. Nothing happens when from is not listed.
void Board::FallActionListTile(Cell from, Cell to, CellList& list) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == from) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            list.push_back(to);
            return;
        }
    }
}

void Board::FallActionDictionaryTile(Cell from, Cell to, SlotMap<Cell, int>& map) {
    if (map.Empty()) return;
    const int* v = map.Find(from);
    if (!v) return;
    // The charge or ice value is read out before Remove, and any entry at the target gives way to
    // the falling one.
    const int value = *v;
    map.Remove(from);
    map.Remove(to);
    map.Add(to, value);
}

int Board::GetActionTilesLeftIndex(Espciales kind) const {
    for (size_t i = 0; i < ACTION_TILES_LEFT.size(); ++i)
        if (ACTION_TILES_LEFT[i].kind == kind) return static_cast<int>(i);
    return -1;
}

// Goes down each column, left to right. Every empty cell consumes draws from the match generator,
// so changing this order would give different boards from the same seed.
void Board::Fill() {
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            const int i = Index(x, y);
            if (values[i] != EMPTY) continue;
            const Drawn d = RamdomValue(0.05f, 0.25f);
            values[i] = d.value;
            if (d.transform != Transforms::None) {
                SetCell(x, y, d.value, d.transform);
                // A special tile takes no obstacle, so the pool is left alone.
                continue;
            }
            if (d.kind == Espciales::None) continue;
            const int entry = GetActionTilesLeftIndex(d.kind);
            if (entry >= 0) {
                // The entry is copied because erase invalidates it. What remains goes to the back:
                // a count of 3 returns last with 2, and a count of 1 disappears from the pool.
                const ActionCount drawn = ACTION_TILES_LEFT[entry];
                ACTION_TILES_LEFT.erase(ACTION_TILES_LEFT.begin() + entry);
                if (drawn.count - 1 > 0) ACTION_TILES_LEFT.push_back({drawn.kind, drawn.count - 1});
            }
            const Cell c{x, y};
            switch (d.kind) {
                case Espciales::Hielo:
                    FROZEN_COORDINATES.Remove(c);
                    // Ice keeps the drawn colour both in the cell and in its layer, while a box or
                    // sausage replaces it with ACTION and so has no colour to match.
                    FROZEN_COORDINATES.Add(c, d.value);
                    break;
                case Espciales::Caja:
                    BOX_COORDINATES.push_back(c);
                    values[i] = ACTION;
                    break;
                case Espciales::PelotaBasquet:
                    EXTRA_POINTS_COORDINATES.push_back(c);
                    break;
                case Espciales::Salchicha:
                    ACUMULATOR_VALUES.Remove(c);
                    // A new sausage starts with a charge of 1.
                    ACUMULATOR_VALUES.Add(c, 1);
                    values[i] = ACTION;
                    break;
                default:
                    break;
            }
        }
    }
}
