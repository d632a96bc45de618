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
    bool moved = true;
    while (moved) {
        moved = false;
        for (int y = 0; y <= height - 2; ++y) {
            for (int x = 0; x < width; ++x) {
                const int from = Index(x, y);
                if (locked[from]) continue;
                const bool lockedBelow = locked[from + width] != 0;
                const int target = lockedBelow ? y + 1 + perColumn[x] : y + 1;
                const int targetIndex = x + width * target;
                if (Value(targetIndex) != EMPTY || values[from] == EMPTY) continue;
                const Cell fromCell{x, y};
                const Cell to{x, target};
                values[targetIndex] = values[from];
                values[from] = EMPTY;
                if (const Special* s = transformsLocations.Find(fromCell)) {
                    const Special special = *s;
                    transformsLocations.Remove(fromCell);
                    transformsLocations.Remove(to);
                    transformsLocations.Add(to, special);
                }
                FallActionTile(fromCell, to);
                moved = true;
            }
        }
    }
}

void Board::FallActionTile(Cell from, Cell to) {
    const bool single = controller_->IsSinglePlayer();
    const int rank = rules.userRank;
    if (single || rank == 5) FallActionListTile(from, to, EXTRA_POINTS_COORDINATES);
    if (single || rank == 6) FallActionDictionaryTile(from, to, FROZEN_COORDINATES);
    if (single || rank == 9) {
        FallActionListTile(from, to, BOX_COORDINATES);
        FallActionListTile(from, to, SUN_COORDINATES);
    }
    if (single || rank == 10) FallActionDictionaryTile(from, to, ACUMULATOR_VALUES);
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
