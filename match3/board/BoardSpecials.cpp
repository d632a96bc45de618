// Special tiles: shape recognition, the six effects, firing and combinations.
#include <algorithm>
#include <cstdint>

#include "match3/board/Board.h"

namespace {

using Cell = Board::Cell;
using CellList = Board::CellList;

// Sorts row by row, then shifts the cells so that the smallest x and y are 0: (4, 2), (3, 2)
// becomes (0, 0), (1, 0). The sort key is distinct for each cell only while x lies between 0 and
// boardWidth - 1.
CellList Normalise(const CellList& cells, int boardWidth) {
    CellList out = cells;
    std::sort(out.begin(), out.end(), [boardWidth](const Cell& a, const Cell& b) {
        return a.x + a.y * boardWidth < b.x + b.y * boardWidth;
    });
    if (out.empty()) return out;
    int minX = out[0].x;
    int minY = out[0].y;
    for (const Cell& c : out) {
        minX = std::min(minX, c.x);
        minY = std::min(minY, c.y);
    }
    for (Cell& c : out) {
        c.x -= minX;
        c.y -= minY;
    }
    return out;
}

struct ShapeVariant {
    CellList cells;
    int w = 1;
    int h = 1;
};

struct ShapeEntry {
    Board::Transforms kind;
    size_t size;
    std::vector<ShapeVariant> variants;
};

// The six shapes in registration order with their tried orientations.
const std::vector<ShapeEntry>& Shapes(const Board& board) {
    // Built once, from the board of the first call; later calls get the same table whatever board
    // they pass. transformCoordinates and transformRotables must therefore be filled before the
    // first recognition.
    static const std::vector<ShapeEntry> shapes = [&board] {
        std::vector<ShapeEntry> out;
        for (const auto& [kind, cells] : board.transformCoordinates) {
            ShapeEntry e{kind, cells.size(), {}};
            const bool rotable =
                std::find(board.transformRotables.begin(), board.transformRotables.end(), kind) !=
                board.transformRotables.end();
            CellList shape = cells;
            // Each turn rotates the previous result, so four variants cover the quarter turns, the
            // unturned one first. Extents are measured after the turn, because width and height
            // change places.
            for (int turn = 0; turn < (rotable ? 4 : 1); ++turn) {
                if (turn > 0) shape = Board::Rotate(shape, board.width);
                e.variants.push_back(
                    {shape, Board::CoordinatesWidth(shape), Board::CoordinatesHeight(shape)});
            }
            out.push_back(std::move(e));
        }
        return out;
    }();
    return shapes;
}

}  // namespace

Board::CellList Board::Vectorize(const CellList& cells) const {
    return Normalise(cells, width);
}

Board::CellList Board::Rotate(const CellList& shape, int boardWidth) {
    CellList n = Normalise(shape, boardWidth);
    const int h = CoordinatesHeight(n);
    CellList out;
    out.reserve(n.size());
    // A quarter turn: with h = 1, the row (0, 0) to (3, 0) becomes the column (0, 0) to (0, 3).
    // Subtracting from h - 1 keeps the new x from going negative.
    for (const Cell& c : n) out.push_back({h - 1 - c.y, c.x});
    std::sort(out.begin(), out.end(),
              [](const Cell& a, const Cell& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    return out;
}

// Measures from 0 and not from the smallest x, so cells at x 3 and 4 give 5. The true extent needs
// normalised cells.
int Board::CoordinatesWidth(const CellList& cells) {
    int w = 0;
    for (const Cell& c : cells) w = std::max(w, c.x);
    return cells.empty() ? 1 : w + 1;
}

int Board::CoordinatesHeight(const CellList& cells) {
    int h = 0;
    for (const Cell& c : cells) h = std::max(h, c.y);
    return cells.empty() ? 1 : h + 1;
}

Board::CellList Board::FilledTransform(int w) {
    CellList out;
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < w; ++x) out.push_back({x, y});
    return out;
}

Board::CellList Board::Offset(const CellList& cells, int dx, int dy) {
    CellList out = cells;
    for (Cell& c : out) {
        c.x += dx;
        c.y += dy;
    }
    return out;
}

// Fits the variants of each shape into an occupancy mask, where bit x of rows[y] marks an occupied
// cell. The shape only has to be contained, so extra cells don't prevent a fit. The search goes on
// after a fit, so the last fitting shape in table order decides.
Board::Transforms Board::RecogniseMasks(const uint64_t* rows, int W, int H, int count,
                                        std::vector<int>* indices, const CellList* cells) const {
    auto has = [rows](int x, int y) { return (rows[y] >> x & 1u) != 0; };
    Transforms result = Transforms::None;
    const ShapeVariant* fitted = nullptr;
    Cell fittedAt{};
    for (const ShapeEntry& shape : Shapes(*this)) {
        if (shape.size > static_cast<size_t>(count)) continue;
        bool found = false;
        for (const ShapeVariant& v : shape.variants) {
            if (v.w > W || v.h > H) continue;
            for (int dx = 0; dx <= W - v.w && !found; ++dx) {
                for (int dy = 0; dy <= H - v.h && !found; ++dy) {
                    bool all = true;
                    for (const Cell& c : v.cells)
                        if (!has(c.x + dx, c.y + dy)) {
                            all = false;
                            break;
                        }
                    if (all) {
                        found = true;
                        fitted = &v;
                        fittedAt = {dx, dy};
                    }
                }
            }
            if (found) break;
        }
        if (found) result = shape.kind;
    }
    if (indices && cells && fitted) {
        // The indices are positions in cells but follow the order of the shape's cells. fitted
        // points into the static table, so it is still valid after the search loops.
        for (const Cell& c : fitted->cells) {
            const Cell at = c + fittedAt;
            for (size_t i = 0; i < cells->size(); ++i)
                if ((*cells)[i] == at) indices->push_back(static_cast<int>(i));
        }
    }
    return result;
}

namespace {
constexpr int kMaskRows = 64;
}

std::pair<Board::Transforms, std::vector<int>> Board::IsTransform(const CellList& cells) const {
    std::vector<int> indices;
    const int W = CoordinatesWidth(cells);
    const int H = CoordinatesHeight(cells);
    // One uint64_t holds a row, so an x of 64 or more would have no bit.
    if (W > 64 || H > kMaskRows) return {Transforms::None, indices};
    uint64_t rows[kMaskRows] = {};
    for (const Cell& c : cells)
        if (c.x >= 0 && c.y >= 0) rows[c.y] |= uint64_t{1} << c.x;
    const Transforms t =
        RecogniseMasks(rows, W, H, static_cast<int>(cells.size()), &indices, &cells);
    return {t, indices};
}

Board::Transforms Board::GetTransformForMatch(const Match& match) const {
    const CellList& cells = match.Cells();
    if (cells.size() < 4) return Transforms::None;
    int minX = cells[0].x, minY = cells[0].y, maxX = minX, maxY = minY;
    for (const Cell& c : cells) {
        minX = std::min(minX, c.x);
        minY = std::min(minY, c.y);
        maxX = std::max(maxX, c.x);
        maxY = std::max(maxY, c.y);
    }
    const int W = maxX - minX + 1;
    const int H = maxY - minY + 1;
    if (W > 64 || H > kMaskRows) return IsTransform(Vectorize(cells)).first;
    // Subtracting the smallest x and y does the shift of Vectorize without copying or sorting. A
    // row of four from (3, 5) to (6, 5) gives W = 4, H = 1 and rows[0] = 15.
    uint64_t rows[kMaskRows] = {};
    for (const Cell& c : cells) rows[c.y - minY] |= uint64_t{1} << (c.x - minX);
    return RecogniseMasks(rows, W, H, static_cast<int>(cells.size()), nullptr, nullptr);
}

void Board::TransformRemoveTile(int x, int y) {
    if (!InBoard(x, y)) return;
    const int i = Index(x, y);
    const std::vector<char>* mask = obstacleMask_.mask;
    // Uses the mask when one is set and asks ActionAt otherwise. An obstacle's cell is emptied
    // without a TileRemoved call; for other tiles that call must come before the value is
    // overwritten, because it passes the value on.
    const bool obstacle = mask != nullptr ? (*mask)[static_cast<size_t>(i)] != 0
                                          : ActionAt({x, y}) != Espciales::None;
    if (!obstacle)
        controller_->TileRemoved(values[i], Transforms::None, Espciales::None, x, y);
    values[i] = EMPTY;
}

void Board::Horizontal4(Board& b, int, int y, int, bool) {
    // The row can lie off the board, because ResolveTransform adds an offset to the special's cell
    // before firing.
    if (y < 0 || y >= b.height) return;
    for (int cx = 0; cx < b.width; ++cx) b.TransformRemoveTile(cx, y);
}

void Board::Vertical4(Board& b, int x, int, int, bool) {
    if (x < 0 || x >= b.width) return;
    for (int cy = 0; cy < b.height; ++cy) b.TransformRemoveTile(x, cy);
}

void Board::Horizontal5(Board& b, int, int, int color, bool) {
    for (int cx = 0; cx < b.width; ++cx)
        for (int cy = 0; cy < b.height; ++cy)
            if (b.values[b.Index(cx, cy)] == color) b.TransformRemoveTile(cx, cy);
}

void Board::Vertical5(Board& b, int x, int y, int color, bool combined) {
    Horizontal5(b, x, y, color, combined);
}

void Board::L212(Board& b, int x, int y, int color, bool combined) {
    Horizontal4(b, x, y, color, combined);
    Vertical4(b, x, y, color, combined);
}

void Board::T32(Board& b, int x, int y, int, bool combined) {
    // The radius is compared with a squared distance, so it is itself a square: 2 covers the 3 by
    // 3 block, and 4 adds the four cells two steps away in a straight line, 13 in all.
    const int r = combined ? b.rules.doubleBombRadius : b.rules.normalBombRadius;
    for (int cx = 0; cx < b.width; ++cx)
        for (int cy = 0; cy < b.height; ++cy) {
            const int dx = cx - x;
            const int dy = cy - y;
            if (dx * dx + dy * dy <= r) b.TransformRemoveTile(cx, cy);
        }
}

bool Board::ResolveTransform(Cell cell, Cell offset, bool combined) {
    const Special* found = transformsLocations.Find(cell);
    if (!found) return false;
    // Copied by value, because Remove below resets the slot the pointer leads to, and the colour
    // and kind are still needed after it.
    const Special s = *found;
    const Cell at = cell + offset;
    for (const auto& [kind, action] : transformActions) {
        if (kind == s.transform) {
            action(*this, at.x, at.y, s.color, combined);
            break;
        }
    }
    transformsLocations.Remove(cell);
    controller_->TileRemoved(s.color, s.transform, Espciales::None, cell.x, cell.y);
    return true;
}

// Adjusts a pair before it fires so that the two effects don't cover the same cells. Two equal
// lines become a row and a column by turning the one at userInput[0]. L212 already clears its own
// row and column, so a line paired with it is shifted one step sideways. Other pairs stay as they
// are.
void Board::CombineTwoSpecialsBoardModifications(Special first, Special second) {
    using T = Transforms;
    auto isLine = [](T t) { return t == T::Horizontal4 || t == T::Vertical4; };
    auto lineOffset = [this](T line) {
        Cell offset = line == T::Horizontal4 ? Cell{0, 1} : Cell{1, 0};
        // The side is drawn even at an edge, so the number of draws doesn't depend on the
        // position. A Horizontal4 at row 0 that draws {0, -1} would leave the board and is turned
        // back to {0, 1}.
        if (controller_->Random(0, 2) == 0) offset = {-offset.x, -offset.y};
        if (!InBoard(userInput[1] + offset)) offset = {-offset.x, -offset.y};
        return offset;
    };
    if (first.transform == T::Horizontal4 && second.transform == T::Horizontal4) {
        if (Special* s = transformsLocations.Find(userInput[0])) s->transform = T::Vertical4;
    } else if (first.transform == T::Vertical4 && second.transform == T::Vertical4) {
        if (Special* s = transformsLocations.Find(userInput[0])) s->transform = T::Horizontal4;
    } else if (first.transform == T::L212 && isLine(second.transform)) {
        transformOneOffset = lineOffset(second.transform);
    } else if (isLine(first.transform) && second.transform == T::L212) {
        transformZeroOffset = lineOffset(first.transform);
    }
}

void Board::RemoveValidTransform(Transforms kind) {
    for (size_t i = 0; i < validTransformValues.size(); ++i) {
        if (validTransformValues[i].transform != kind) continue;
        // Uses up one of the kind's remaining count. At zero the entry goes, so RamdomValue can no
        // longer pick it; the return that follows keeps the loop from running on over shifted
        // entries.
        if (--validTransformValues[i].count <= 0)
            validTransformValues.erase(validTransformValues.begin() +
                                       static_cast<std::ptrdiff_t>(i));
        return;
    }
}
