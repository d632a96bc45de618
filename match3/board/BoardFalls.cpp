// Falls and seeded refills.
#include "match3/board/Board.h"

int Board::LockedInColumn(int x) const {
    int n = 0;
    for (const Cell& c : LOCKED_COORDINATES)
        if (c.x == x && !(c == Cell{-1, -1})) ++n;
    return n;
}

void Board::Fall() {
    if (width <= 0) return;
    // The locked cells never move during a fall: look them up once.
    std::vector<int>& locked = scratchLocked_;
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
    const int size = static_cast<int>(values.size());
    int* const v = values.data();
    // Cells that may hold a falling obstacle: a superset, kept so while tiles
    // move (the layers are only searched from such cells).
    std::vector<char>& mayHold = scratchObstacleCells_;
    mayHold.assign(values.size(), 0);
    auto mark = [&](const Cell& c) {
        if (InBoard(c)) mayHold[static_cast<size_t>(Index(c))] = 1;
    };
    if (layers.basket)
        for (const Cell& c : EXTRA_POINTS_COORDINATES) mark(c);
    if (layers.ice) FROZEN_COORDINATES.ForEach([&](const Cell& c, int) { mark(c); });
    if (layers.boxAndSun) {
        for (const Cell& c : BOX_COORDINATES) mark(c);
        for (const Cell& c : SUN_COORDINATES) mark(c);
    }
    if (layers.sausage) ACUMULATOR_VALUES.ForEach([&](const Cell& c, int) { mark(c); });
    // Tiles move only within their column, so a column that moved nothing in
    // one pass moves nothing in the next: only active columns are visited
    // (the moves, and their order, are those of a full scan).
    std::vector<char>& active = scratchActiveColumns_;
    active.assign(static_cast<size_t>(width), 0);
    for (int i = 0; i < size; ++i)
        if (v[i] == EMPTY) active[static_cast<size_t>(i % width)] = 1;
    std::vector<char>& movedIn = scratchMovedColumns_;
    bool moved = true;
    while (moved) {
        moved = false;
        movedIn.assign(static_cast<size_t>(width), 0);
        for (int y = 0; y <= height - 2; ++y) {
            for (int x = 0; x < width; ++x) {
                if (!active[static_cast<size_t>(x)]) continue;
                const int from = Index(x, y);
                if (locked[from] || v[from] == EMPTY) continue;
                const bool lockedBelow = locked[from + width] != 0;
                const int target = lockedBelow ? y + 1 + perColumn[x] : y + 1;
                const int targetIndex = x + width * target;
                if (targetIndex < 0 || targetIndex >= size || v[targetIndex] != EMPTY) continue;
                const Cell fromCell{x, y};
                const Cell to{x, target};
                v[targetIndex] = v[from];
                v[from] = EMPTY;
                if (!transformsLocations.Empty()) {
                    if (const Special* s = transformsLocations.Find(fromCell)) {
                        const Special special = *s;
                        transformsLocations.Remove(fromCell);
                        transformsLocations.Remove(to);
                        transformsLocations.Add(to, special);
                    }
                }
                if (mayHold[static_cast<size_t>(from)]) {
                    FallActionTile(fromCell, to, layers);
                    mayHold[static_cast<size_t>(targetIndex)] = 1;
                }
                movedIn[static_cast<size_t>(x)] = 1;
                moved = true;
            }
        }
        active.swap(movedIn);
    }
}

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

void Board::Fill() {
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            const int i = Index(x, y);
            if (values[i] != EMPTY) continue;
            const Drawn d = RamdomValue(0.05f, 0.25f);
            values[i] = d.value;
            if (d.transform != Transforms::None) {
                SetCell(x, y, d.value, d.transform);
                continue;
            }
            if (d.kind == Espciales::None) continue;
            const int entry = GetActionTilesLeftIndex(d.kind);
            if (entry >= 0) {
                const ActionCount drawn = ACTION_TILES_LEFT[entry];
                ACTION_TILES_LEFT.erase(ACTION_TILES_LEFT.begin() + entry);
                if (drawn.count - 1 > 0) ACTION_TILES_LEFT.push_back({drawn.kind, drawn.count - 1});
            }
            const Cell c{x, y};
            switch (d.kind) {
                case Espciales::Hielo:
                    FROZEN_COORDINATES.Remove(c);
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
                    ACUMULATOR_VALUES.Add(c, 1);
                    values[i] = ACTION;
                    break;
                default:
                    break;
            }
        }
    }
}
