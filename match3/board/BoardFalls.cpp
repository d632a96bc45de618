// Falls and seeded refills.
#include "match3/board/Board.h"
#include "match3/board/CellBits.h"

#include <algorithm>
#include <bit>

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
    if (values.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
        Report(BoardLogLevel::Error, "Board: cells do not match the board size; no fall");
        return;
    }
    // The layers that fall with their tiles, fixed for the whole fall.
    const bool single = controller_->IsSinglePlayer();
    const int rank = rules.userRank;
    const FallLayers layers{single || rank == 5, single || rank == 6, single || rank == 9,
                            single || rank == 10};
    if (FitsCellMask()) {
        FallMasked(layers);
        return;
    }
    // The locked cells never move during a fall: look them up once.
    std::vector<int>& locked = scratchLocked_;
    locked.assign(values.size() + static_cast<size_t>(width), 0);
    int* const perColumn = locked.data() + values.size();
    for (const Cell& c : LOCKED_COORDINATES) {
        if (!InBoard(c)) continue;
        locked[Index(c)] = 1;
        ++perColumn[c.x];
    }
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
        bool anyCarries = false;
        for (int y = 0; y < h; ++y) {
            const size_t i = static_cast<size_t>(x + y * w);
            col[static_cast<size_t>(y)] = values[i];
            colCarries[static_cast<size_t>(y)] = carries[i];
            anyEmpty |= values[i] == EMPTY;
            anyCarries |= carries[i] != 0;
        }
        if (!anyEmpty) continue;
        const int below = perColumn[x];
        if (below == 0 && !anyCarries) {
            // Nothing locked and nothing carried: the passes end with the
            // column's tiles in their order at the bottom, empties above.
            int write = h - 1;
            for (int y = h - 1; y >= 0; --y) {
                const int code = col[static_cast<size_t>(y)];
                if (code != EMPTY) values[static_cast<size_t>(x + write-- * w)] = code;
            }
            for (; write >= 0; --write) values[static_cast<size_t>(x + write * w)] = EMPTY;
            continue;
        }
        for (int pass = 0;; ++pass) {
            bool moved = false;
            for (int y = 0; y <= h - 2; ++y) {
                const int from = x + y * w;
                if (locked[static_cast<size_t>(from)] || col[static_cast<size_t>(y)] == EMPTY)
                    continue;
                const int target = locked[static_cast<size_t>(from + w)] ? y + 1 + below : y + 1;
                if (target >= h || col[static_cast<size_t>(target)] != EMPTY) continue;
                col[static_cast<size_t>(target)] = col[static_cast<size_t>(y)];
                col[static_cast<size_t>(y)] = EMPTY;
                if (colCarries[static_cast<size_t>(y)]) {
                    carried.push_back({pass, y, x, target});
                    colCarries[static_cast<size_t>(target)] = 1;
                }
                moved = true;
            }
            if (!moved) break;
        }
        for (int y = 0; y < h; ++y)
            values[static_cast<size_t>(x + y * w)] = col[static_cast<size_t>(y)];
    }
    std::sort(carried.begin(), carried.end(), [](const FallMove& a, const FallMove& b) {
        if (a.pass != b.pass) return a.pass < b.pass;
        if (a.y != b.y) return a.y < b.y;
        return a.x < b.x;
    });
    for (const FallMove& m : carried) {
        const Cell fromCell{m.x, m.y};
        const Cell to{m.x, m.target};
        transformsLocations.Move(fromCell, to);
        FallActionTile(fromCell, to, layers);
    }
}

bool Board::FitsCellMask() const {
    return width > 0 && height > 0 && width <= 16 && height <= 16 && width * height <= 64 &&
           static_cast<int>(values.size()) == width * height;
}

uint64_t Board::CellMask(const CellList& cells) const {
    uint64_t mask = 0;
    for (const Cell& c : cells)
        if (InBoard(c)) mask |= uint64_t{1} << (c.x * height + c.y);
    return mask;
}

template <class V>
uint64_t Board::CellMask(const SlotMap<Cell, V>& map) const {
    uint64_t mask = 0;
    map.ForEach([&](const Cell& c, const V&) {
        if (InBoard(c)) mask |= uint64_t{1} << (c.x * height + c.y);
    });
    return mask;
}

void Board::FallMasked(const FallLayers& layers) {
    const int w = width;
    const int h = height;
    auto bit = [](int i) { return uint64_t{1} << i; };
    // The board's empty cells, column by column (bit x * h + y).
    int* const v = values.data();
    uint64_t empty = 0;
    for (int x = 0, k = 0; x < w; ++x)
        for (int y = 0, i = x; y < h; ++y, i += w, ++k)
            empty |= static_cast<uint64_t>(v[i] == EMPTY) << k;
    if (empty == 0) return;
    // The locked cells never move during a fall (a cell listed twice counts twice).
    uint64_t locked = 0;
    int perColumn[16] = {};
    for (const Cell& c : LOCKED_COORDINATES) {
        if (!InBoard(c)) continue;
        locked |= bit(c.x * h + c.y);
        ++perColumn[c.x];
    }
    // Per table, the cells that may hold one of its entries (a superset, kept
    // so while entries move); their union marks the tiles that may carry
    // something, and only those tiles' moves are replayed on the tables.
    const uint64_t none = 0;
    uint64_t special = CellMask(transformsLocations);
    uint64_t basket = layers.basket ? CellMask(EXTRA_POINTS_COORDINATES) : none;
    uint64_t ice = layers.ice ? CellMask(FROZEN_COORDINATES) : none;
    uint64_t box = layers.boxAndSun ? CellMask(BOX_COORDINATES) : none;
    uint64_t sun = layers.boxAndSun ? CellMask(SUN_COORDINATES) : none;
    uint64_t sausage = layers.sausage ? CellMask(ACUMULATOR_VALUES) : none;
    const uint64_t carries = special | basket | ice | box | sun | sausage;

    // Each column runs the passes of the board-wide fall on its own (tiles
    // never leave their column); the carried moves are then replayed in the
    // board-wide order (pass, row, column).
    std::vector<uint64_t>& carried = scratchFallKeys_;
    carried.clear();
    auto key = [](int pass, int y, int x, int target) {
        return static_cast<uint64_t>(pass) << 32 | static_cast<uint64_t>(y) << 16 |
               static_cast<uint64_t>(x) << 8 | static_cast<uint64_t>(target);
    };
    const uint64_t rows = h >= 64 ? ~uint64_t{0} : (uint64_t{1} << h) - 1;  // one column's bits
    const uint64_t above = rows >> 1;                                        // rows 0 .. h - 2
    for (int x = 0; x < w; ++x) {
        const int shift = x * h;
        const uint64_t emptyRows = empty >> shift & rows;
        if (emptyRows == 0) continue;
        const uint64_t lockedRows = locked >> shift & rows;
        uint64_t carrying = carries >> shift & rows;
        if ((lockedRows | carrying) == 0) {
            // Nothing locked and nothing carried: the passes end with the
            // column's tiles in their order at the bottom, empties above.
            int write = x + (h - 1) * w;
            for (int i = write; i >= 0; i -= w)
                if (v[i] != EMPTY) {
                    v[write] = v[i];
                    write -= w;
                }
            for (; write >= 0; write -= w) v[write] = EMPTY;
            continue;
        }
        // The column as bits of its rows (bit y).
        uint64_t tiles = ~emptyRows & rows;
        if (lockedRows == 0) {
            // Without locked cells a pass moves exactly the tiles with an empty
            // cell below (the rest of the column is not yet touched when the
            // scan reaches them); each falls, a row a move, onto the next tile.
            for (int pass = 0;; ++pass) {
                uint64_t movers = tiles & ~(tiles >> 1) & above;
                if (movers == 0) break;
                const uint64_t before = tiles;
                while (movers != 0) {
                    const int y = std::countr_zero(movers);
                    movers &= movers - 1;
                    const uint64_t lower = before & (~uint64_t{0} << (y + 1));
                    const int land = (lower != 0 ? std::countr_zero(lower) : h) - 1;
                    v[x + land * w] = v[x + y * w];
                    v[x + y * w] = EMPTY;
                    tiles ^= bit(y) | bit(land);
                    for (int r = y; r < land; ++r)
                        if (carrying >> r & 1u) {
                            carried.push_back(key(pass, r, x, r + 1));
                            carrying |= bit(r + 1);
                        }
                }
            }
        } else {
            // The scan itself, visiting only the unlocked tiles.
            const int below = perColumn[x];
            for (int pass = 0;; ++pass) {
                bool moved = false;
                for (int y = 0;;) {
                    const uint64_t next = tiles & ~lockedRows & above & (~uint64_t{0} << y);
                    if (next == 0) break;
                    y = std::countr_zero(next);
                    const int target = (lockedRows >> (y + 1) & 1u) ? y + 1 + below : y + 1;
                    if (target < h && !(tiles >> target & 1u)) {
                        v[x + target * w] = v[x + y * w];
                        v[x + y * w] = EMPTY;
                        tiles ^= bit(y) | bit(target);
                        if (carrying >> y & 1u) {
                            carried.push_back(key(pass, y, x, target));
                            carrying |= bit(target);
                        }
                        moved = true;
                    }
                    ++y;
                }
                if (!moved) break;
            }
        }
    }
    if (carried.empty()) return;
    std::sort(carried.begin(), carried.end());
    for (const uint64_t m : carried) {
        const int mx = static_cast<int>(m >> 8 & 0xFF);
        const int my = static_cast<int>(m >> 16 & 0xFFFF);
        const int target = static_cast<int>(m & 0xFF);
        const Cell fromCell{mx, my};
        const Cell to{mx, target};
        const uint64_t fromBit = bit(mx * h + my);
        const uint64_t toBit = bit(mx * h + target);
        if ((special & fromBit) && transformsLocations.Move(fromCell, to)) special |= toBit;
        // The order of FallActionTile, each table skipped where it holds nothing.
        if (basket & fromBit) {
            FallActionListTile(fromCell, to, EXTRA_POINTS_COORDINATES);
            basket |= toBit;
        }
        if (ice & fromBit) {
            FallActionDictionaryTile(fromCell, to, FROZEN_COORDINATES);
            ice |= toBit;
        }
        if (box & fromBit) {
            FallActionListTile(fromCell, to, BOX_COORDINATES);
            box |= toBit;
        }
        if (sun & fromBit) {
            FallActionListTile(fromCell, to, SUN_COORDINATES);
            sun |= toBit;
        }
        if (sausage & fromBit) {
            FallActionDictionaryTile(fromCell, to, ACUMULATOR_VALUES);
            sausage |= toBit;
        }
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
    map.Move(from, to);
}

int Board::GetActionTilesLeftIndex(Espciales kind) const {
    for (size_t i = 0; i < ACTION_TILES_LEFT.size(); ++i)
        if (ACTION_TILES_LEFT[i].kind == kind) return static_cast<int>(i);
    return -1;
}

void Board::Fill() {
    const int w = width;
    const int h = height;
    if (w > 0 && h > 0 && w <= 8 && h <= 8 && static_cast<int>(values.size()) == w * h) {
        // The empty cells as bits in the order of the scan (column by column,
        // each from the top): only they are visited.
        uint8_t flags[64] = {};
        const int* v = values.data();
        for (int i = 0, n = w * h; i < n; ++i) flags[i] = v[i] == EMPTY;
        for (uint64_t empty = cellbits::RowsToColumns(cellbits::PackFlags(flags), w, h);
             empty != 0; empty &= empty - 1) {
            const int k = std::countr_zero(empty);
            const int x = k / h;
            FillCell(x, k - x * h);
        }
        return;
    }
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) FillCell(x, y);
}

void Board::FillCell(int x, int y) {
    const int i = Index(x, y);
    if (values[i] != EMPTY) return;
    Drawn d;
    RamdomValue(0.05f, 0.25f, d);
    values[i] = d.value;
    if (d.transform != Transforms::None) {
        SetCell(x, y, d.value, d.transform);
        return;
    }
    if (d.kind == Espciales::None) return;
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
