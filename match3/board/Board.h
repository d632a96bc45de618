#pragma once

// The match-3 board: integer cell codes, the special-tile table, the obstacle
// layers and the rules that change them. Nothing here draws: a screen reads the
// board after each step and animates the difference. Every scan order, sort and
// random draw is fixed, so two devices that build a board from the same seed
// and apply the same swaps get the same board.
//
// A board draws its random numbers from, and reports to, its controller
// (IBoardController); the duel controller is one, the computer opponent's
// private copy gets another with its own generator. `Board::instance` is the
// current board of the match; the static accessors forward to it. Rules never
// touch `instance`: they work on the board object they are called on.
//
// Driving one action (screen and headless driver make the same calls in the
// same order; a screen animates between the steps, a driver runs them back to
// back):
//
//   int result = board.Move(x, y, direction);       // ERROR -1, INVALID 0, VALID 1
//   if (result == Board::VALID) {
//       Board::MatchList matches = board.FindMatches();
//       while (!matches.empty()) {
//           board.ResolveMatches(matches);  // fires specials, empties cells, counts
//           // ... animate removals (read matches[i].transform, the layers,
//           //     board.emptyActionCoordinates) ...
//           board.Fall();                   // drop tiles (animate)
//           board.Fill();                   // seeded refill (animate)
//           matches = board.FindMatches();
//       }
//       // the action is over; when !board.IsPlayable(): board.Shuffle(false)
//   }
//
// An INVALID swap leaves the board as it was (only userInput changes).

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "match3/board/MatchGenerator.h"
#include "match3/board/SlotMap.h"

class Board;
class IBoardController;
class IBoardView;

enum class BoardLogLevel { Log, Warning, Error };

// Where the board's log lines go (connected to the game's log by its owner).
class IBoardLog {
  public:
    virtual ~IBoardLog() = default;
    virtual void Write(BoardLogLevel level, std::string_view text) = 0;
};

// Settings the rules read: the local player's rank (which obstacles an online
// board gets) and the bomb radii (squared distances, from the in-game remote
// settings BOMBA_NORMAL_RADIO and BOMBA_DOBLE_RADIO).
struct BoardRules {
    int userRank = 0;
    int normalBombRadius = 0;
    int doubleBombRadius = 0;
    bool operator==(const BoardRules&) const = default;
};

class Board {
  public:
    // ---- Codes and enumerations (values are fixed: records and levels use them)
    static constexpr int EMPTY = -1;
    static constexpr int DISABLED = -2;
    static constexpr int ACTION = -3;

    enum class Colores : int {
        Rojo = 0,
        Azul = 1,
        Verde = 2,
        Naranja = 3,
        Rosa = 4,
        Amarillo = 5,
        Cualquiera = 6
    };
    enum class Transforms : int {
        None = 0,
        Horizontal4 = -4,
        Vertical4 = -5,
        Horizontal5 = -6,
        Vertical5 = -7,
        L212 = -8,
        T32 = -9
    };
    enum class Espciales : int {
        None = 0,
        Sol = 1,
        Hielo = 2,
        Caja = 3,
        PelotaBasquet = 4,
        Salchicha = 5,
        Pina = 6,
        Llave = 7
    };
    enum class Directions : int { Top = 0, Bottom = 1, Left = 2, Right = 3, None = 4 };
    enum class Patterns : int { XXO = 0, XOX = 1, OXX = 2, None = 3 };

    // Move results.
    static constexpr int ERROR = -1;
    static constexpr int INVALID = 0;
    static constexpr int VALID = 1;

    static constexpr int BASKET_BALL_POINTS = 3;
    static constexpr int JAIL_POINTS = 10;
    static constexpr int SUN_POINTS = 10;
    static constexpr int SAUSAGE_POINTS = 50;
    static constexpr int BASKET_BALL_COLOR = 3;
    static constexpr int SUN_COLOR = 5;
    // Obstacle kind names (the grid marks colourless obstacles with ACTION).
    static constexpr int EXTRA_POINTS = -3;
    static constexpr int FROZEN = -4;
    static constexpr int LOCKED = -5;
    static constexpr int BOX = -6;
    static constexpr int ACUMULATOR = -7;

    static constexpr int kSausageMaxCharge = 5;
    static constexpr int kShuffleAttemptLimit = 1000;

    // ---- Value types
    struct Cell {
        int x = 0;
        int y = 0;
        bool operator==(const Cell&) const = default;
        Cell operator+(const Cell& o) const { return {x + o.x, y + o.y}; }
        // The cell's bit in a table's filter of keys (distinct on boards up to 8 x 8).
        int SlotBit() const { return (x & 7) | (y & 7) << 3; }
    };
    using CellList = std::vector<Cell>;

    // A special tile's entry: the colour its cell keeps and its kind.
    struct Special {
        int color = 0;
        Transforms transform = Transforms::None;
        bool operator==(const Special&) const = default;
    };
    using TransformTable = SlotMap<Cell, Special>;

    // One run (or merged group of runs) of one colour. Copies share one cell
    // list, as the rules expect.
    struct Match {
        int value = 0;
        std::shared_ptr<CellList> coordinates = std::make_shared<CellList>();
        Transforms transform = Transforms::None;

        Match() = default;
        Match(int v, CellList cells, Transforms t = Transforms::None)
            : value(v), coordinates(std::make_shared<CellList>(std::move(cells))), transform(t) {}
        // Takes the given list as its cells (never null).
        Match(int v, std::shared_ptr<CellList> cells, Transforms t)
            : value(v), coordinates(std::move(cells)), transform(t) {}

        const CellList& Cells() const { return *coordinates; }
        int Count() const { return static_cast<int>(coordinates->size()); }
        bool Contains(Cell c) const;
        // Some cell of this match equals or shares an edge with one of other's.
        bool IsNeighbour(const Match& other) const;
    };
    using MatchList = std::vector<Match>;

    // A probe for possible moves.
    struct Pattern {
        int x = 0;
        int y = 0;
        int value = -1;
        Directions direction = Directions::None;
        Patterns pattern = Patterns::None;
    };

    // One single-player goal.
    struct FichaNecesaria {
        int cantidadNecesaria = 0;
        Colores color = Colores::Rojo;
        Transforms fichaCombinada = Transforms::None;
        Espciales fichaEspecial = Espciales::None;
        bool operator==(const FichaNecesaria&) const = default;
    };

    // The effect of one kind of special tile: (board, x, y, colour, combined).
    using BoardAction = void (*)(Board&, int, int, int, bool);

    struct TransformCount {
        Transforms transform = Transforms::None;
        int count = 0;
        bool operator==(const TransformCount&) const = default;
    };
    struct ActionCount {
        Espciales kind = Espciales::None;
        int count = 0;
        bool operator==(const ActionCount&) const = default;
    };

    using Rules = BoardRules;

    // ---- Colour sets (the order matters: a draw picks a position)
    static const std::vector<int16_t> PlayerStartNormalColors;
    static const std::vector<int16_t> EnemyStartNormalColors;
    static const std::vector<int16_t> PlayerStartLevel8Colors;
    static const std::vector<int16_t> EnemyStartLevel8Colors;
    // Obstacles a possible-move probe may not move.
    static const std::vector<Espciales> NON_MOVABLE_ACTIONS;

    // ---- Fields, in declaration order
    int width = 0;
    int height = 0;
    int minMatch = 3;
    std::vector<int> values;
    std::vector<int16_t> validValues;
    std::vector<TransformCount> validTransformValues;
    std::vector<std::pair<Transforms, BoardAction>> transformActions;
    std::vector<std::pair<Transforms, CellList>> transformCoordinates;
    std::vector<Transforms> transformRotables;
    // The cells of the last swap; written by Move only (never by taps: taps are not
    // sent to the other device, and specials are placed from these cells).
    std::array<Cell, 2> userInput{};
    bool matchCombineTwoSpecials = false;
    Cell transformZeroOffset{};
    Cell transformOneOffset{};
    TransformTable transformsLocations;
    std::vector<int> patternValues;
    std::vector<ActionCount> ACTION_TILES_LEFT;
    int POINTS_FOR_ACTION_TILES = 0;
    CellList EXTRA_POINTS_COORDINATES;
    SlotMap<Cell, int> FROZEN_COORDINATES;
    CellList LOCKED_COORDINATES;
    CellList BOX_COORDINATES;
    CellList SUN_COORDINATES;
    SlotMap<Cell, int> ACUMULATOR_VALUES;
    CellList boosterTilesCounted;
    CellList ORIGINAL_EXTRA_POINTS_COORDINATES;
    SlotMap<Cell, int> ORIGINAL_FROZEN_COORDINATES;
    CellList ORIGINAL_BOX_COORDINATES;
    CellList ORIGINAL_SUN_COORDINATES;
    // Keys, boxes, sausages and the jail that reacted to an emptied neighbour
    // rather than to a hit on their own cell; the screen reads and empties it.
    CellList emptyActionCoordinates;
    Rules rules;

    // ---- Construction
    // A board with no cells yet; Setup fills it. The controller must outlive
    // the board (or be replaced with SetController before the next rule runs).
    Board(IBoardController& controller, Rules rules = {});
    Board(const Board&) = default;
    Board& operator=(const Board&) = default;

    // Creates a board, fills it at random until it has a move and no match.
    static std::unique_ptr<Board> Create(int width, int height, int minMatch,
                                         const std::vector<int16_t>& colors,
                                         const std::vector<TransformCount>& transformPool,
                                         IBoardController& controller, Rules rules = {});
    // Creates a board as Create does and makes it the current board.
    static Board& Initialize(int width, int height, int minMatch,
                             const std::vector<int16_t>& colors,
                             const std::vector<TransformCount>& transformPool,
                             IBoardController& controller, Rules rules = {});
    // Steps 2 to 4 of the set-up on this board (sizes, colour set, pool, fill).
    void Setup(int width, int height, int minMatch, const std::vector<int16_t>& colors,
               const std::vector<TransformCount>& transformPool);

    // Copies every rule-relevant field of `other` into this board, reusing its
    // storage (controller, log and view stay this board's).
    void CopyStateFrom(const Board& other);
    // Same cells, special table (in order), obstacle layers and pools.
    bool SameState(const Board& other) const;

    IBoardController& Controller() const { return *controller_; }
    void SetController(IBoardController& controller) { controller_ = &controller; }
    void SetLog(IBoardLog* log) { log_ = log; }
    void SetView(IBoardView* view) { view_ = view; }
    IBoardView* View() const { return view_; }

    // ---- The current board
    static Board* instance;
    static Board& Current();  // instance; must exist

    // ---- Cells
    bool InBoard(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    bool InBoard(Cell c) const { return InBoard(c.x, c.y); }
    int Index(int x, int y) const { return x + y * width; }
    int Index(Cell c) const { return Index(c.x, c.y); }
    // The code at the index; DISABLED when the index is outside the array.
    int Value(int index) const;
    // The code at index x + y * width (only the array bounds are checked, so
    // (-1, y) reads the previous row: use CellValue for neighbours).
    int Value(int x, int y) const;
    int Value(int index, const std::vector<int>& array) const;
    int Value(int x, int y, const std::vector<int>& array) const;
    // The code at (x, y), DISABLED outside the board (a 2-D check).
    int CellValue(int x, int y) const { return InBoard(x, y) ? values[Index(x, y)] : DISABLED; }
    int CellValue(Cell c) const { return CellValue(c.x, c.y); }
    int GetValueOffset(int x, int y, int dx, int dy) const { return CellValue(x + dx, y + dy); }
    Cell CoordinateOf(int index) const;
    CellList EmptyPositions() const;
    int EmptyCount() const;

    // Writes the value (ignored outside the board). With a transform other
    // than None any special at the cell is replaced by (value, transform);
    // with None an existing special stays.
    void SetCell(int x, int y, int value, Transforms transform = Transforms::None);
    void RemoveTransformAt(int x, int y);
    bool HasTransform(int x, int y) const { return transformsLocations.Contains({x, y}); }
    bool HasTransform(Cell c) const { return transformsLocations.Contains(c); }
    // The special at the cell; {0, None} when there is none.
    Special TransformAt(int x, int y) const;
    TransformTable TransformLocations() const { return transformsLocations.Compacted(); }
    void AssignTransformLocations(const TransformTable& table) {
        transformsLocations = table.Compacted();
    }
    void ClearTransforms() { transformsLocations.Clear(); }
    std::array<Cell, 2> Offsets() const { return {transformZeroOffset, transformOneOffset}; }

    // The board dump.
    std::string ToString() const;

    // ---- Swaps, matches and cascades
    // A swap of (x, y) with its neighbour in the direction. Refused (ERROR)
    // when (x, y) is outside the board, the direction is None, or either cell
    // holds ice, a jail or key, a box or a sausage; INVALID when the
    // neighbour is outside the board or no match forms (the swap is undone).
    // `simulated` is accepted for the computer opponent's probes; the rules
    // are the same (its draws come from this board's controller).
    int Move(int x, int y, Directions direction, bool simulated = false);
    // What the swap would match, without keeping it; false when not possible.
    bool IsValid(int x, int y, Directions direction, MatchList& out);
    MatchList FindMatches();
    void FindMatches(MatchList& out);
    MatchList MergeMatches(MatchList horizontal, MatchList vertical);
    // The sort key of a match's colour: its position in the colour set
    // (negative codes stand before every colour).
    int ColourRank(int code) const;
    static void RemoveDuplicates(Match& match);
    void ResolveMatches(MatchList& matches);

    // ---- Special tiles
    Transforms GetTransformForMatch(const Match& match) const;
    // Recognition of a normalised cell list: (kind, index list).
    std::pair<Transforms, std::vector<int>> IsTransform(const CellList& normalised) const;
    CellList Vectorize(const CellList& cells) const;
    static CellList Rotate(const CellList& shape, int boardWidth);
    CellList Rotate(const CellList& shape) const { return Rotate(shape, width); }
    static int CoordinatesWidth(const CellList& cells);
    static int CoordinatesHeight(const CellList& cells);
    static CellList FilledTransform(int w);
    static CellList Offset(const CellList& cells, int dx, int dy);
    bool ResolveTransform(Cell cell, Cell offset, bool combined);
    void TransformRemoveTile(int x, int y);
    void CombineTwoSpecialsBoardModifications(Special first, Special second);
    void RemoveValidTransform(Transforms kind);
    // The six effects.
    static void Horizontal4(Board& board, int x, int y, int color, bool combined);
    static void Vertical4(Board& board, int x, int y, int color, bool combined);
    static void Horizontal5(Board& board, int x, int y, int color, bool combined);
    static void Vertical5(Board& board, int x, int y, int color, bool combined);
    static void L212(Board& board, int x, int y, int color, bool combined);
    static void T32(Board& board, int x, int y, int color, bool combined);
    static const char* TransformName(Transforms t);

    // ---- Falls and refills
    void Fall();
    void Fill();
    int LockedInColumn(int x) const;
    void FallActionTile(Cell from, Cell to);
    // Which obstacle layers a fall moves with their tiles.
    struct FallLayers {
        bool basket = false, ice = false, boxAndSun = false, sausage = false;
    };
    void FallActionTile(Cell from, Cell to, const FallLayers& layers);
    static void FallActionListTile(Cell from, Cell to, CellList& list);
    static void FallActionDictionaryTile(Cell from, Cell to, SlotMap<Cell, int>& map);
    int GetActionTilesLeftIndex(Espciales kind) const;

    // ---- Obstacles
    void SetupActionTiles(const std::vector<FichaNecesaria>& goals, int specialPercentage);
    void InitializeActionTilesMultiplayer();
    void InitializeActionTilesSinglePlayer(const std::vector<FichaNecesaria>& goals,
                                           int percentage);
    void AddActionTilesLeft(Espciales kind, int count);
    Espciales ActionAt(Cell cell) const;
    bool MovableAt(int x, int y) const;
    bool IsEmptyAround(Cell cell) const;
    void MoveActionTiles();
    void MoveActionListTiles(CellList& list);
    void ResolveMatchesForActionTiles(const MatchList& matches);
    void ResolveMatchesExtraPointsTiles(const MatchList& matches);
    void ResolveMatchesFrozenTiles(const MatchList& matches);
    void ResolveMatchesLockedTiles(const MatchList& matches);
    void ResolveMatchesBoxTiles(const MatchList& matches);
    void ResolveMatchesAcumulatorTiles(const MatchList& matches, bool fromBooster);
    // A booster hits the cell: true when an obstacle took the hit.
    bool ResolveBoosterHit(Cell cell);
    bool ResolveBoosterExtraPointsTile(Cell cell);
    bool ResolveBoosterFrozenTile(Cell cell);
    bool ResolveBoosterLockedTile(Cell cell);
    bool ResolveBoosterBoxTile(Cell cell);
    bool ResolveBoosterAcumulatorTile(Cell cell);
    void ClearBoosterTilesCounted() { boosterTilesCounted.clear(); }
    int GetPointsForActionTiles();
    static int GetActionPoints(std::string_view name);
    int AcumulatorAt(int x, int y) const;
    int AddAcumulatorCharge(Cell cell);
    bool LockedAt(int x, int y) const;
    bool JailAt(int x, int y) const;
    bool KeyAt(Cell cell) const;
    int KeysLeft() const;
    bool FrozenAt(Cell cell) const { return FROZEN_COORDINATES.Contains(cell); }
    bool AcumulatorAtCell(Cell cell) const { return ACUMULATOR_VALUES.Contains(cell); }
    bool AboveLocked(Cell cell) const;
    void StoreActionTiles();
    void RestoreActionTiles();

    // ---- Shuffles and move availability
    bool IsPlayable();
    Pattern GetPatternAt(int x, int y, Directions direction);
    bool IsValidPattern(const Pattern& pattern) const;
    void Shuffle(bool fillRandomly);
    void RandomlyDistribute();
    void FillRandomly();
    void FillRandomlyOld();
    void SetRandomValue(int x, int y, bool canBeTransform);
    struct Drawn {
        int value = 0;
        Transforms transform = Transforms::None;
        Espciales kind = Espciales::None;
    };
    Drawn RamdomValue(float transformPercent, float actionPercent);
    // The same draw into `out` (the refill's form: no struct comes back in
    // registers assembled from separate stores).
    void RamdomValue(float transformPercent, float actionPercent, Drawn& out);
    // One cell of Fill: a draw when the cell is empty.
    void FillCell(int x, int y);
    int RamdomValueOld();

    static Cell DirectionOffset(Directions d);

    // ---- Static accessors of the current board (thin forwards)
    static int Width() { return Current().width; }
    static int Height() { return Current().height; }
    static std::vector<int>& Values() { return Current().values; }
    static void Set(int x, int y, int value, Transforms transform) {
        Current().SetCell(x, y, value, transform);
    }
    static void RemoveTransform(int x, int y) { Current().RemoveTransformAt(x, y); }
    static bool IsTransform(int x, int y) { return Current().HasTransform(x, y); }
    static bool IsTransform(Cell c) { return Current().HasTransform(c); }
    static Special GetTransform(int x, int y) { return Current().TransformAt(x, y); }
    static TransformTable GetTransformLocations() { return Current().TransformLocations(); }
    static void SetTransformLocations(const TransformTable& t) {
        Current().AssignTransformLocations(t);
    }
    static void ClearTransformLocations() { Current().ClearTransforms(); }
    static CellList EmptyCoordinates() { return Current().EmptyPositions(); }
    static Cell IndexToCoordinate(int index) { return Current().CoordinateOf(index); }
    static std::array<Cell, 2>& UserInput() { return Current().userInput; }
    static std::array<Cell, 2> TransformOffsets() { return Current().Offsets(); }
    static int NormalBombRadius() { return Current().rules.normalBombRadius; }
    static int DoubleBombRadius() { return Current().rules.doubleBombRadius; }
    static int USER_RANK() { return Current().rules.userRank; }
    static MatchList Matches() { return Current().FindMatches(); }
    static int LockedNumberInColumn(int x) { return Current().LockedInColumn(x); }
    static void InitializeActionTiles(const std::vector<FichaNecesaria>& goals, int percentage) {
        Current().SetupActionTiles(goals, percentage);
    }
    static Espciales GetActionFor(Cell c) { return Current().ActionAt(c); }
    static bool IsMovableTile(int x, int y) { return Current().MovableAt(x, y); }
    static bool ResolveBoosterForActionTile(Cell c) { return Current().ResolveBoosterHit(c); }
    static void ResetBoosterTilesCounted() { Current().ClearBoosterTilesCounted(); }
    static CellList GetExtraPointsCoordinates() { return Current().EXTRA_POINTS_COORDINATES; }
    static SlotMap<Cell, int> GetFrozenCoordinates() {
        return Current().FROZEN_COORDINATES.Compacted();
    }
    static CellList GetLockedCoordinates() { return Current().LOCKED_COORDINATES; }
    static CellList GetBoxCoordinates() { return Current().BOX_COORDINATES; }
    static CellList GetSunCoordinates() { return Current().SUN_COORDINATES; }
    static SlotMap<Cell, int> GetAcumulatorCoordinates() {
        return Current().ACUMULATOR_VALUES.Compacted();
    }
    static int AcumulatorValue(int x, int y) { return Current().AcumulatorAt(x, y); }
    static int IncrementAcumulator(Cell c) { return Current().AddAcumulatorCharge(c); }
    static bool IsLocked(int x, int y) { return Current().LockedAt(x, y); }
    static bool IsJail(int x, int y) { return Current().JailAt(x, y); }
    static bool IsKey(Cell c) { return Current().KeyAt(c); }
    static int LockedKeysLeft() { return Current().KeysLeft(); }
    static bool IsFrozen(Cell c) { return Current().FrozenAt(c); }
    static bool IsAcumulator(Cell c) { return Current().AcumulatorAtCell(c); }
    static bool IsAboveLocked(Cell c) { return Current().AboveLocked(c); }
    static CellList& EmptyActionCoordinates() { return Current().emptyActionCoordinates; }

    void Report(BoardLogLevel level, std::string_view text) const;

  private:
    void RegisterTransforms();
    // Whether FindMatches would find a run (no pair appended, nothing kept).
    bool AnyRun() const;
    // Boards of up to 64 cells with runs of three: bit x + y * width of
    // `across` is set when the cell and its right neighbour hold one code
    // other than ACTION, of `down` when the cell and the one below do.
    struct PairMasks {
        uint64_t across = 0, down = 0;
    };
    bool UsesPairMasks() const;
    // Up to 16 x 16 and 64 cells: one bit a cell, column by column (bit
    // x * height + y), so that a column's cells are adjacent bits.
    bool FitsCellMask() const;
    uint64_t CellMask(const CellList& cells) const;
    template <class V>
    uint64_t CellMask(const SlotMap<Cell, V>& map) const;
    // Fall for boards that fit a cell mask (same moves, same table order).
    void FallMasked(const FallLayers& layers);
    PairMasks Pairs() const;
    // The cells of three or more in a line, from the pair masks.
    uint64_t RunStarts(const PairMasks& p, uint64_t& downStarts) const;
    // Appends the runs of FindMatches' scan (rows, then columns) from the masks.
    void AppendRuns(MatchList& out, const PairMasks& p, uint64_t acrossStarts,
                    uint64_t downStarts);
    // The ordering and merging of MergeMatches, done in place.
    void MergeInPlace(MatchList& list);
    // Cell lists for new matches come from lists no match holds any more.
    std::shared_ptr<CellList> TakeCellList();
    void Recycle(Match& match);
    void Recycle(MatchList& list);
    Match PairMatch();
    // Whether a run passes through the cell (the whole board when minMatch is not 3).
    bool RunThrough(Cell c) const;
    // The values were last seen holding no run (a memo of Move; never state).
    bool KnownQuiet() const;
    void RememberQuiet();
    // The shape formed by cells given as row bit masks of a W x H box.
    Transforms RecogniseMasks(const uint64_t* rows, int W, int H, int count,
                              std::vector<int>* indices, const CellList* cells) const;
    bool InLockedList(Cell c) const;
    int LockedIndexOf(Cell c) const;
    // Which obstacle layers the rules handle: every kind in single player,
    // else only the local rank's kind.
    bool UsesLayer(int rank) const;
    bool RankIs(int rank) const;
    Cell DrawFreeCell();
    void FireSpecialsInMatches(MatchList& matches, bool& anyFired);
    void RemoveSpecialIfAny(Cell c) { transformsLocations.Remove(c); }

    IBoardController* controller_ = nullptr;
    IBoardLog* log_ = nullptr;
    IBoardView* view_ = nullptr;

    // Scratch storage reused by the rules (never part of the state).
    std::vector<int> scratchValues_;
    std::vector<int> scratchLocked_;
    CellList scratchRun_;
    MatchList scratchHorizontal_;
    MatchList scratchVertical_;
    struct FallMove {
        int pass = 0, y = 0, x = 0, target = 0;
    };
    std::vector<char> scratchObstacleCells_;
    // While ResolveMatches runs: the cells holding an obstacle (else null).
    // A copy of the board never inherits it.
    struct Transient {
        const std::vector<char>* mask = nullptr;
        Transient() = default;
        Transient(const Transient&) {}
        Transient& operator=(const Transient&) { return *this; }
    } obstacleMask_;
    std::vector<FallMove> scratchFallMoves_;
    // A fall's carried moves on a board of at most 64 cells, each as one key
    // that sorts in the replay order: pass, row, column, then the target row.
    std::vector<uint64_t> scratchFallKeys_;
    std::vector<int> scratchColumn_;
    std::vector<char> scratchColumnCarries_;
    std::vector<int> quietValues_;
    int quietWidth_ = 0;
    bool quietKnown_ = false;
    // Cell lists of finished matches, ready for reuse; never shared with a
    // copy of the board.
    struct CellListPool {
        std::vector<std::shared_ptr<CellList>> lists;
        CellListPool() = default;
        CellListPool(const CellListPool&) {}
        CellListPool& operator=(const CellListPool&) { return *this; }
    } cellPool_;
    CellList scratchMergeCells_;
};

// What the board needs of the duel controller: random draws from the match
// generator, whose turn it is, the booster colours, the kind of match, and the
// reports of removed tiles, made specials, points and booster charge.
class IBoardController {
  public:
    virtual ~IBoardController() = default;
    // An integer in [min, max) from the match generator.
    virtual int Random(int min, int max) = 0;
    // A single-precision draw from the match generator.
    virtual float RandomFloat(float min, float max) = 0;
    // An integer in [min, max) from the platform's general-purpose generator
    // (single-player obstacle placement only).
    virtual int PlatformRandom(int min, int max) = 0;
    // The draws of one refilled cell, in this order: a colour position
    // Random(0, colors), two RandomFloat(0, 1), then a special's position
    // Random(0, transforms) when transforms > 0 and an obstacle's position
    // Random(0, actions) when actions > 0 (a position not drawn stays 0).
    // A controller may answer all five at once from the same generator, as
    // long as the numbers and their order stay those of the single calls.
    struct CellDraws {
        int color = 0;
        float first = 0.0f;
        float second = 0.0f;
        int transform = 0;
        int action = 0;
    };
    virtual CellDraws DrawCell(int colors, int transforms, int actions) {
        CellDraws d;
        d.color = Random(0, colors);
        d.first = RandomFloat(0.0f, 1.0f);
        d.second = RandomFloat(0.0f, 1.0f);
        if (transforms > 0) d.transform = Random(0, transforms);
        if (actions > 0) d.action = Random(0, actions);
        return d;
    }
    // DrawCell's numbers drawn straight from a generator (for a controller
    // whose Random and RandomFloat are that generator's NextInt and NextFloat).
    static CellDraws DrawCellFrom(MatchGenerator& g, int colors, int transforms, int actions) {
        CellDraws d;
        d.color = g.NextInt(0, colors);
        d.first = g.NextFloat(0.0f, 1.0f);
        d.second = g.NextFloat(0.0f, 1.0f);
        if (transforms > 0) d.transform = g.NextInt(0, transforms);
        if (actions > 0) d.action = g.NextInt(0, actions);
        return d;
    }
    // The side whose turn it is (0 = this device's player).
    virtual int Player() const = 0;
    virtual std::array<int, 2> BoostersColors() const = 0;
    virtual bool IsSinglePlayer() const = 0;
    virtual bool IsTutorial() const = 0;
    virtual void TileRemoved(int color, Board::Transforms transform, Board::Espciales especial,
                             int x, int y) = 0;
    virtual void SpecialMatchMade(Board::Transforms transform) = 0;
    // The resolution is counted: the controller reads board.EmptyCount() and
    // board.GetPointsForActionTiles().
    virtual void IncrementPoints(Board& board) = 0;
    virtual void IncrementBoosterPoints(int quantity) = 0;
};

// Optional hooks for the match screen's tile views (a board without a screen
// has none). Defaults do nothing.
class IBoardView {
  public:
    virtual ~IBoardView() = default;
    // An obstacle was placed at set-up (keyPosition: "Left", "Right", "Top",
    // "Bot" for a key, empty otherwise).
    virtual void ObstaclePlaced(Board::Cell, Board::Espciales, std::string_view /*keyPosition*/) {}
    // A sausage's charge went up.
    virtual void AcumulatorCharged(Board::Cell, int /*charge*/) {}
    // A tile's look or animation name ("Sausages" when a sausage is cleared).
    virtual void TileAction(Board::Cell, std::string_view /*action*/) {}
};
