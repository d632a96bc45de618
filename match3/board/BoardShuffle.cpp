// Random fills, rearrangements and the possible-move probe.
#include <algorithm>

#include "match3/board/Board.h"

namespace {
bool ListHas(const Board::CellList& list, Board::Cell c) {
    return std::find(list.begin(), list.end(), c) != list.end();
}
}  // namespace

// ---- Drawing cells

Board::Drawn Board::RamdomValue(float transformPercent, float actionPercent) {
    Drawn d;
    RamdomValue(transformPercent, actionPercent, d);
    return d;
}

// Makes its draws in one DrawCell call before deciding anything, so both percentages leave the
// request unchanged. validValues must not be empty because it is indexed without a check; the
// other two lists may be empty, and then their kind falls back to None.
void Board::RamdomValue(float transformPercent, float actionPercent, Drawn& d) {
    const int transforms = static_cast<int>(validTransformValues.size());
    const int actions = static_cast<int>(ACTION_TILES_LEFT.size());
    const IBoardController::CellDraws drawn =
        controller_->DrawCell(static_cast<int>(validValues.size()), transforms, actions);
    const int color = validValues[drawn.color];
    const float r1 = drawn.first;
    const float r2 = drawn.second;
    const Transforms t =
        transforms > 0 ? validTransformValues[drawn.transform].transform : Transforms::None;
    const Espciales e = actions > 0 ? ACTION_TILES_LEFT[drawn.action].kind : Espciales::None;

    // An action beats a transform, so a cell gets at most one of them. With transformPercent 0.05,
    // actionPercent 0, r1 0.03 and r2 0.5, the action test fails and the drawn transform is kept.
    const bool action = r2 < actionPercent;
    d.kind = action ? e : Espciales::None;
    d.transform = action ? Transforms::None : (r1 < transformPercent ? t : Transforms::None);
    // Only None and Hielo keep the drawn colour. Suns and basket balls have codes of their own,
    // and the remaining kinds share ACTION, so value alone cannot tell those apart.
    switch (d.kind) {
        case Espciales::None:
        case Espciales::Hielo:
            d.value = color;
            break;
        case Espciales::Sol:
            d.value = SUN_COLOR;
            break;
        case Espciales::PelotaBasquet:
            d.value = BASKET_BALL_COLOR;
            break;
        default:
            d.value = ACTION;
            break;
    }
}

int Board::RamdomValueOld() {
    return validValues[controller_->Random(0, static_cast<int>(validValues.size()))];
}

// The draw happens whatever canBeTransform says, so the flag drops a drawn transform without
// changing how many numbers are used.
void Board::SetRandomValue(int x, int y, bool canBeTransform) {
    const Drawn d = RamdomValue(0.05f, 0.0f);
    values[Index(x, y)] = d.value;
    if (d.transform != Transforms::None && canBeTransform) SetCell(x, y, d.value, d.transform);
}

void Board::FillRandomly() {
    if (controller_->IsTutorial()) {
        FillRandomlyOld();
        return;
    }
    transformsLocations.Clear();
    // The nesting decides which draw lands in which cell: a whole column is filled before the next
    // one starts.
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) SetRandomValue(x, y, true);
}

void Board::FillRandomlyOld() {
    for (int i = 0; i < width * height; ++i) values[i] = RamdomValueOld();
}

// ---- Shuffles

void Board::Shuffle(bool fillRandomly) {
    MatchList found;
    // Each rearrangement deals the same tiles again, and some sets of tiles have no acceptable
    // layout, so an unbounded loop might never end.
    for (int attempt = 0; attempt < kShuffleAttemptLimit; ++attempt) {
        if (fillRandomly)
            FillRandomly();
        else
            RandomlyDistribute();
        FindMatches(found);
        if (IsPlayable() && found.empty()) return;
    }
    Report(BoardLogLevel::Error,
           "Board: no playable arrangement without a match found; keeping the last attempt");
}

// Deals the tiles to new cells first, then re-attaches each layer by scanning for a cell whose new
// code suits it. The layers are rebuilt in a fixed order because later ones avoid cells claimed by
// earlier ones.
void Board::RandomlyDistribute() {
    const std::vector<int> kept = values;
    std::fill(values.begin(), values.end(), EMPTY);
    // The specials are walked from this copy, since the live table is cleared here and refilled
    // during the walk.
    const TransformTable keptTable = transformsLocations.Compacted();
    transformsLocations.Clear();

    // Indices into kept whose tile has not been dealt yet.
    std::vector<int> sources;
    sources.reserve(values.size());
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) sources.push_back(Index(x, y));

    for (const Cell& l : LOCKED_COORDINATES) {
        if (l == Cell{-1, -1} || !InBoard(l)) continue;
        values[Index(l)] = ACTION;
        // A locked cell's old tile leaves the pool so that it is not dealt elsewhere. A coordinate
        // listed twice is no longer found the second time, hence the end() check.
        auto it = std::find(sources.begin(), sources.end(), Index(l));
        if (it != sources.end()) sources.erase(it);
    }

    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            if (InLockedList({x, y})) continue;
            if (sources.empty()) break;
            // The result indexes sources directly, so it must stay below sources.size(). Erasing
            // the pick uses each tile once: from sources 4, 7, 9, s = 1 deals kept[7] and leaves
            // 4, 9.
            const int s = controller_->Random(0, static_cast<int>(sources.size()));
            values[Index(x, y)] = kept[sources[s]];
            sources.erase(sources.begin() + s);
        }
    }

    // The first cell, column by column, that the predicate accepts.
    auto firstCell = [this](auto&& accept, Cell& out) {
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < height; ++y)
                if (accept(Cell{x, y}, values[Index(x, y)])) {
                    out = {x, y};
                    return true;
                }
        return false;
    };

    // A special first looks for a free cell of its colour other than its old one. If colour 2 now
    // lies at (0,0) and (3,1) and the special was at (0,0), it moves to (3,1). If only its old
    // cell is left, it stays there.
    keptTable.ForEach([&](const Cell& old, const Special& sp) {
        Cell to;
        if (firstCell(
                [&](Cell c, int code) {
                    return code == sp.color && !(c == old) && !transformsLocations.Contains(c);
                },
                to)) {
            transformsLocations.Add(to, sp);
        } else if (!transformsLocations.Contains(old)) {
            transformsLocations.Add(old, sp);
        } else if (firstCell(
                       [&](Cell c, int code) {
                           return code >= 0 && code <= 5 && !transformsLocations.Contains(c) &&
                                  !InLockedList(c);
                       },
                       to)) {
            // Its old cell already took another special: the first free coloured cell.
            transformsLocations.Add(to, sp);
        } else {
            Report(BoardLogLevel::Error, "Board: a special tile found no cell after a shuffle");
        }
    });

    // The old list gives only the number of baskets to place. One that finds no free cell is left
    // out, so the new list can be shorter.
    CellList baskets;
    for (size_t i = 0; i < EXTRA_POINTS_COORDINATES.size(); ++i) {
        Cell to;
        if (firstCell(
                [&](Cell c, int code) {
                    return code == BASKET_BALL_COLOR && !ListHas(baskets, c) &&
                           !transformsLocations.Contains(c);
                },
                to))
            baskets.push_back(to);
    }
    EXTRA_POINTS_COORDINATES = std::move(baskets);

    // A cell carries one obstacle: ice and suns skip cells that an earlier
    // layer took (single-player boards carry several kinds).
    SlotMap<Cell, int> ice;
    FROZEN_COORDINATES.ForEach([&](const Cell&, int color) {
        Cell to;
        if (firstCell(
                [&](Cell c, int code) {
                    return code == color && !ice.Contains(c) && !transformsLocations.Contains(c) &&
                           !ListHas(EXTRA_POINTS_COORDINATES, c);
                },
                to))
            ice.Add(to, color);
    });
    // Replaced only after the walk, which still reads the old map.
    FROZEN_COORDINATES = std::move(ice);

    // Boxes and sausages re-attach to colourless cells; the jail, its keys and
    // cells the other layer took are not theirs.
    CellList boxes;
    for (size_t i = 0; i < BOX_COORDINATES.size(); ++i) {
        Cell to;
        if (firstCell(
                [&](Cell c, int code) {
                    return code == ACTION && !ListHas(boxes, c) && !InLockedList(c);
                },
                to))
            boxes.push_back(to);
    }
    // Must be stored before the sausages are placed: both layers want ACTION cells, and the
    // sausages test this list.
    BOX_COORDINATES = std::move(boxes);

    // Runs after baskets and ice because it checks their new positions.
    CellList suns;
    for (size_t i = 0; i < SUN_COORDINATES.size(); ++i) {
        Cell to;
        if (firstCell(
                [&](Cell c, int code) {
                    return code == SUN_COLOR && !ListHas(suns, c) &&
                           !transformsLocations.Contains(c) &&
                           !ListHas(EXTRA_POINTS_COORDINATES, c) && !FROZEN_COORDINATES.Contains(c);
                },
                to))
            suns.push_back(to);
    }
    SUN_COORDINATES = std::move(suns);

    SlotMap<Cell, int> sausages;
    ACUMULATOR_VALUES.ForEach([&](const Cell&, int charge) {
        Cell to;
        if (firstCell(
                [&](Cell c, int code) {
                    return code == ACTION && !sausages.Contains(c) && !InLockedList(c) &&
                           !ListHas(BOX_COORDINATES, c);
                },
                to))
            sausages.Add(to, charge);
    });
    ACUMULATOR_VALUES = std::move(sausages);
}

// ---- Possible moves

bool Board::IsPlayable() {
    // The start stops where minMatch cells still fit: height 7 and minMatch 3 give starts 0 to 4.
    // A board shorter than minMatch skips the loop.
    for (int x = 0; x < width; ++x)
        for (int y = 0; y <= height - minMatch; ++y)
            if (IsValidPattern(GetPatternAt(x, y, Directions::Bottom))) return true;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x <= width - minMatch; ++x)
            if (IsValidPattern(GetPatternAt(x, y, Directions::Right))) return true;
    return false;
}

// Classifies the first three cells by which two agree: 2,2,5 gives XXO, 2,5,2 gives XOX and 5,2,2
// gives OXX, each with value 2. Three equal or three different codes leave None. patternValues is
// shared scratch that every call overwrites.
Board::Pattern Board::GetPatternAt(int x, int y, Directions direction) {
    const Cell step = DirectionOffset(direction);
    patternValues.clear();
    Cell c{x, y};
    for (int i = 0; i < minMatch; ++i, c = c + step) patternValues.push_back(CellValue(c));
    Pattern p{x, y, -1, direction, Patterns::None};
    if (patternValues.size() < 3) return p;
    const int a = patternValues[0];
    const int b = patternValues[1];
    const int cc = patternValues[2];
    if (a == b && a != cc) {
        p.value = a;
        p.pattern = Patterns::XXO;
    }
    if (a == cc && a != b) {
        p.value = a;
        p.pattern = Patterns::XOX;
    }
    if (b == cc && a != b) {
        p.value = b;
        p.pattern = Patterns::OXX;
    }
    return p;
}

// Finds the odd cell of the pattern, then asks whether a movable neighbour outside the pair can
// bring the missing value into it.
bool Board::IsValidPattern(const Pattern& p) const {
    if (p.pattern == Patterns::None) return false;
    const Cell step = DirectionOffset(p.direction);
    Cell gap{p.x, p.y};
    bool found = false;
    for (int i = 0; i < minMatch; ++i, gap = gap + step) {
        if (CellValue(gap) != p.value) {
            found = true;
            break;
        }
    }
    if (!found) return false;
    // The tile in the gap is swapped out, so it must be movable too.
    if (!MovableAt(gap.x, gap.y)) return false;

    auto offers = [&](Cell c) {
        return InBoard(c) && CellValue(c) == p.value && MovableAt(c.x, c.y);
    };
    // These are the neighbours across the line; those along it may belong to the pair itself.
    if (p.direction == Directions::Right) {
        if (offers({gap.x, gap.y - 1}) || offers({gap.x, gap.y + 1})) return true;
    } else {
        if (offers({gap.x + 1, gap.y}) || offers({gap.x - 1, gap.y})) return true;
    }
    // A gap at the end of the line has one more neighbour beyond it. For XXO starting at (1,4) to
    // the right, the gap is (3,4) and the extra candidate (4,4); for OXX they are (1,4) and (0,4).
    // In XOX the pair sits on both sides.
    switch (p.pattern) {
        case Patterns::XXO:
            return offers(gap + step);
        case Patterns::OXX:
            return offers({gap.x - step.x, gap.y - step.y});
        default:
            return false;
    }
}
