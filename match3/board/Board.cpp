/*
 * Holds the state of a match-three grid: a flat array of cell values, with specials and other
 * per-cell layers kept beside it and looked up by cell. Create and Initialize both construct a
 * board and pass it to Setup, which sizes and clears the grid before Shuffle runs. Initialize also
 * makes its board the shared one that Current returns. A board keeps the address of the controller
 * it was given, so the controller must outlive it. The rest reads cells, copies or compares whole
 * states, and prints them.
 */
#include "match3/board/Board.h"

#include <cstdio>

const std::vector<int16_t> Board::PlayerStartNormalColors{0, 1, 2, 3, 4, 5};
// The player's list with 0 and 2 swapped, so the same position in both lists can mean a different
// colour. The Level8 pair follows the same pattern without colour 4.
const std::vector<int16_t> Board::EnemyStartNormalColors{2, 1, 0, 3, 4, 5};
const std::vector<int16_t> Board::PlayerStartLevel8Colors{0, 1, 2, 3, 5};
const std::vector<int16_t> Board::EnemyStartLevel8Colors{2, 1, 0, 3, 5};
const std::vector<Board::Espciales> Board::NON_MOVABLE_ACTIONS{
    Espciales::Hielo, Espciales::Pina, Espciales::Llave, Espciales::Caja, Espciales::Salchicha};

// Does not own the board it points to; the owner is the pointer inside OwnedCurrent.
Board* Board::instance = nullptr;

namespace {
// The static is created at the first call, so it does not depend on the initialization order of
// other files.
std::unique_ptr<Board>& OwnedCurrent() {
    static std::unique_ptr<Board> current;
    return current;
}
}  // namespace

bool Board::Match::Contains(Cell c) const {
    for (const Cell& m : *coordinates)
        if (m == c) return true;
    return false;
}

// Compares each pair of cells by squared distance, so matches that share a cell or touch along an
// edge are neighbours, and diagonal contact is not enough. (2, 3) and (3, 3) give 1 and count; (2,
// 3) and (3, 4) give 2 and do not.
bool Board::Match::IsNeighbour(const Match& other) const {
    for (const Cell& a : *coordinates) {
        for (const Cell& b : *other.coordinates) {
            const int dx = a.x - b.x;
            const int dy = a.y - b.y;
            if (dx * dx + dy * dy <= 1) return true;
        }
    }
    return false;
}

Board::Board(IBoardController& controller, Rules r) : rules(r), controller_(&controller) {
    RegisterTransforms();
}

void Board::RegisterTransforms() {
    transformActions = {{Transforms::Horizontal4, &Board::Horizontal4},
                        {Transforms::Vertical4, &Board::Vertical4},
                        {Transforms::Horizontal5, &Board::Horizontal5},
                        {Transforms::Vertical5, &Board::Vertical5},
                        {Transforms::L212, &Board::L212},
                        {Transforms::T32, &Board::T32}};
    // Offsets from the shape's first cell, with y growing downwards. L212 goes down three cells
    // and then right two; T32 is a row of three with two more cells below its middle. A new shape
    // needs an entry here and in transformActions.
    transformCoordinates = {{Transforms::Horizontal4, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
                            {Transforms::Vertical4, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
                            {Transforms::Horizontal5, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
                            {Transforms::Vertical5, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}},
                            {Transforms::L212, {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}}},
                            {Transforms::T32, {{0, 0}, {1, 0}, {2, 0}, {1, 1}, {1, 2}}}};
    // Only the bent shapes are listed; the straight ones have separate horizontal and vertical
    // entries instead.
    transformRotables = {Transforms::L212, Transforms::T32};
    userInput = {Cell{0, 0}, Cell{0, 0}};
    transformZeroOffset = {0, 0};
    transformOneOffset = {0, 0};
}

// Leaves the shared board alone: the caller owns the result, and Current does not return it.
std::unique_ptr<Board> Board::Create(int w, int h, int min, const std::vector<int16_t>& colors,
                                     const std::vector<TransformCount>& pool,
                                     IBoardController& controller, Rules r) {
    auto board = std::make_unique<Board>(controller, r);
    board->Setup(w, h, min, colors, pool);
    return board;
}

Board& Board::Initialize(int w, int h, int min, const std::vector<int16_t>& colors,
                         const std::vector<TransformCount>& pool, IBoardController& controller,
                         Rules r) {
    auto board = std::make_unique<Board>(controller, r);
    // The new board is current while it fills (rules never read instance, but
    // callbacks of the controller may).
    instance = board.get();
    // Taking ownership destroys the previous shared board, so references from an earlier
    // Initialize or Current must not be used after this.
    OwnedCurrent() = std::move(board);
    instance->Setup(w, h, min, colors, pool);
    return *instance;
}

void Board::Setup(int w, int h, int min, const std::vector<int16_t>& colors,
                  const std::vector<TransformCount>& pool) {
    // A negative size becomes 0, which keeps the cell count below from turning into a huge
    // unsigned number.
    width = w < 0 ? 0 : w;
    minMatch = min;
    height = h < 0 ? 0 : h;
    validValues = colors;
    validTransformValues = pool;
    values.assign(static_cast<size_t>(width) * height, EMPTY);
    // Returning here skips Shuffle, so with cells but no colours the grid stays filled with EMPTY.
    if (validValues.empty() || width == 0 || height == 0) {
        Report(BoardLogLevel::Error, "Board: no colours or no cells; the board stays empty");
        return;
    }
    Shuffle(true);
}

namespace {
// Answers for a board that has no controller: no draws, nothing counted.
class NoController : public IBoardController {
  public:
    // Every draw gives its lower bound, so results are the same each time.
    int Random(int min, int) override { return min; }
    float RandomFloat(float min, float) override { return min; }
    int PlatformRandom(int min, int) override { return min; }
    int Player() const override { return 0; }
    std::array<int, 2> BoostersColors() const override { return {-100, -100}; }
    bool IsSinglePlayer() const override { return false; }
    bool IsTutorial() const override { return false; }
    void TileRemoved(int, Board::Transforms, Board::Espciales, int, int) override {}
    void SpecialMatchMade(Board::Transforms) override {}
    void IncrementPoints(Board&) override {}
    void IncrementBoosterPoints(int) override {}
};
}  // namespace

Board& Board::Current() {
    if (instance) return *instance;
    // Static accessors used before any match set a board up: an empty board
    // answers (DISABLED everywhere) instead of a crash.
    static NoController none;
    // Declared after its controller and therefore destroyed before it, so the stored address stays
    // valid at exit. Setup is never called on this board, and every caller shares the same one.
    static Board empty(none);
    static bool reported = false;
    if (!reported) {
        reported = true;
        empty.Report(BoardLogLevel::Error, "Board: no current board; an empty board answers");
    }
    return empty;
}

// The controller, the log and the shape tables are not copied: the target keeps its own. A field
// added to the board's state must be added here too, and to SameState if it should count as a
// difference.
void Board::CopyStateFrom(const Board& o) {
    width = o.width;
    height = o.height;
    minMatch = o.minMatch;
    values = o.values;
    validValues = o.validValues;
    validTransformValues = o.validTransformValues;
    userInput = o.userInput;
    matchCombineTwoSpecials = o.matchCombineTwoSpecials;
    transformZeroOffset = o.transformZeroOffset;
    transformOneOffset = o.transformOneOffset;
    transformsLocations = o.transformsLocations;
    ACTION_TILES_LEFT = o.ACTION_TILES_LEFT;
    POINTS_FOR_ACTION_TILES = o.POINTS_FOR_ACTION_TILES;
    EXTRA_POINTS_COORDINATES = o.EXTRA_POINTS_COORDINATES;
    FROZEN_COORDINATES = o.FROZEN_COORDINATES;
    LOCKED_COORDINATES = o.LOCKED_COORDINATES;
    BOX_COORDINATES = o.BOX_COORDINATES;
    SUN_COORDINATES = o.SUN_COORDINATES;
    ACUMULATOR_VALUES = o.ACUMULATOR_VALUES;
    boosterTilesCounted = o.boosterTilesCounted;
    ORIGINAL_EXTRA_POINTS_COORDINATES = o.ORIGINAL_EXTRA_POINTS_COORDINATES;
    ORIGINAL_FROZEN_COORDINATES = o.ORIGINAL_FROZEN_COORDINATES;
    ORIGINAL_BOX_COORDINATES = o.ORIGINAL_BOX_COORDINATES;
    ORIGINAL_SUN_COORDINATES = o.ORIGINAL_SUN_COORDINATES;
    emptyActionCoordinates = o.emptyActionCoordinates;
    rules = o.rules;
}

// Compares less than CopyStateFrom copies: the user input, the rules, the points for action tiles
// and the ORIGINAL_ lists, among others, can differ between boards that are reported equal.
bool Board::SameState(const Board& o) const {
    return width == o.width && height == o.height && minMatch == o.minMatch && values == o.values &&
           validValues == o.validValues && validTransformValues == o.validTransformValues &&
           transformsLocations.SameEntries(o.transformsLocations) &&
           ACTION_TILES_LEFT == o.ACTION_TILES_LEFT &&
           EXTRA_POINTS_COORDINATES == o.EXTRA_POINTS_COORDINATES &&
           FROZEN_COORDINATES.SameEntries(o.FROZEN_COORDINATES) &&
           LOCKED_COORDINATES == o.LOCKED_COORDINATES && BOX_COORDINATES == o.BOX_COORDINATES &&
           SUN_COORDINATES == o.SUN_COORDINATES &&
           ACUMULATOR_VALUES.SameEntries(o.ACUMULATOR_VALUES);
}

// An index outside the grid reads as DISABLED, so callers can probe past the ends without a check
// of their own.
int Board::Value(int index) const {
    if (index < 0 || index >= static_cast<int>(values.size())) return DISABLED;
    return values[index];
}

// Cells are stored row by row: on a board 8 wide, (3, 2) is index 3 + 2 * 8 = 19. Only that sum is
// range-checked, so x itself must be within the row.
int Board::Value(int x, int y) const {
    return Value(x + y * width);
}

int Board::Value(int index, const std::vector<int>& array) const {
    if (index < 0 || index >= static_cast<int>(array.size())) return DISABLED;
    return array[index];
}

// The array must have this board's row layout, since the index is computed from the board's own
// width.
int Board::Value(int x, int y, const std::vector<int>& array) const {
    return Value(x + y * width, array);
}

// The inverse of the row layout: with width 8, index 19 gives q = 2 and x = 19 - 16 = 3. The width
// test avoids a division by zero on an empty board.
Board::Cell Board::CoordinateOf(int index) const {
    if (width <= 0) return {0, 0};
    const int q = index / width;
    return {index - width * q, q};
}

Board::CellList Board::EmptyPositions() const {
    CellList out;
    // The cells come out column by column, from the top down, not in storage order.
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            if (values[Index(x, y)] == EMPTY) out.push_back({x, y});
    return out;
}

int Board::EmptyCount() const {
    int n = 0;
    for (int v : values)
        if (v == EMPTY) ++n;
    return n;
}

// With Transforms::None only the value changes, and a special already on the cell stays;
// RemoveTransformAt clears it.
void Board::SetCell(int x, int y, int value, Transforms transform) {
    if (!InBoard(x, y)) {
        Report(BoardLogLevel::Warning, "Board: Set outside the board ignored");
        return;
    }
    values[Index(x, y)] = value;
    if (transform != Transforms::None) {
        // The old entry is removed first, so the new special replaces it.
        transformsLocations.Remove({x, y});
        transformsLocations.Add({x, y}, Special{value, transform});
    }
}

void Board::RemoveTransformAt(int x, int y) {
    transformsLocations.Remove({x, y});
}

// Returns a copy, or a default Special when the cell has none, so callers need no null check.
Board::Special Board::TransformAt(int x, int y) const {
    const Special* s = transformsLocations.Find({x, y});
    return s ? *s : Special{};
}

Board::Cell Board::DirectionOffset(Directions d) {
    switch (d) {
        case Directions::Top:
            return {0, -1};
        case Directions::Bottom:
            return {0, 1};
        case Directions::Left:
            return {-1, 0};
        case Directions::Right:
            return {1, 0};
        default:
            return {0, 0};
    }
}

const char* Board::TransformName(Transforms t) {
    switch (t) {
        case Transforms::None:
            return "None";
        case Transforms::Horizontal4:
            return "Horizontal4";
        case Transforms::Vertical4:
            return "Vertical4";
        case Transforms::Horizontal5:
            return "Horizontal5";
        case Transforms::Vertical5:
            return "Vertical5";
        case Transforms::L212:
            return "L212";
        case Transforms::T32:
            return "T32";
    }
    // Reached only for a value outside the enumerators; the switch has no default.
    return "None";
}

std::string Board::ToString() const {
    // Built by appending (operator+ on temporaries trips a false -Wrestrict
    // in optimised GCC 12 builds).
    std::string s;
    s.reserve(64 + values.size() * 3);
    auto num = [&s](int v) { s += std::to_string(v); };
    s += "Width: ";
    num(width);
    s += ", Height: ";
    num(height);
    s += "\nValid values:";
    for (int16_t c : validValues) {
        s += ' ';
        num(c);
    }
    for (int i = 0; i < static_cast<int>(values.size()); ++i) {
        // Starts a new line before each row, including the first, which separates the grid from
        // the colours.
        if (width > 0 && i % width == 0) s += '\n';
        // The extra space stands where a minus sign would be, so 3 and -1 take the same width.
        if (values[i] >= 0) s += ' ';
        num(values[i]);
        s += ' ';
    }
    s += "\nTransforms:";
    transformsLocations.ForEach([&](const Cell& c, const Special& sp) {
        s += '\n';
        num(c.x);
        s += ' ';
        num(c.y);
        s += ' ';
        num(sp.color);
        s += ' ';
        s += TransformName(sp.transform);
    });
    // Shared by the layers that are plain cell lists. Frozen and locked cells are not printed, so
    // equal texts do not prove equal boards.
    auto layer = [&](const char* title, const CellList& cells) {
        s += title;
        for (const Cell& c : cells) {
            s += '\n';
            num(c.x);
            s += ' ';
            num(c.y);
        }
    };
    layer("\nBasket:", EXTRA_POINTS_COORDINATES);
    layer("\nBox:", BOX_COORDINATES);
    layer("\nSun:", SUN_COORDINATES);
    s += "\nSausage:";
    ACUMULATOR_VALUES.ForEach([&](const Cell& c, int charge) {
        s += '\n';
        num(c.x);
        s += ' ';
        num(c.y);
        s += ' ';
        num(charge);
    });
    return s;
}

void Board::Report(BoardLogLevel level, std::string_view text) const {
    if (log_) {
        log_->Write(level, text);
        return;
    }
    // Without a log, plain Log messages are dropped and the rest go to stderr. The length is
    // passed explicitly because a string_view need not end in a null character.
    if (level != BoardLogLevel::Log)
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}
