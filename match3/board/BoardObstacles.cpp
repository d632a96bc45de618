// Obstacle tiles: set-up, swaps, reactions to resolutions and boosters.
#include <algorithm>

#include "match3/board/Board.h"

namespace {
// Lies outside the board, so it can't be mistaken for a real cell. It marks a collected key in
// LOCKED_COORDINATES and is also what DrawFreeCell returns when it finds nothing.
const Board::Cell kCollected{-1, -1};

bool ListHas(const Board::CellList& list, Board::Cell c) {
    return std::find(list.begin(), list.end(), c) != list.end();
}

// Removes one entry at most and does nothing when the cell isn't listed.
void RemoveFirst(Board::CellList& list, Board::Cell c) {
    auto it = std::find(list.begin(), list.end(), c);
    if (it != list.end()) list.erase(it);
}
}  // namespace

bool Board::InLockedList(Cell c) const {
    return ListHas(LOCKED_COORDINATES, c);
}

// The position has a meaning: 0 is the jail, higher positions are its keys, and -1 means not
// locked. Pass real cells, because kCollected would match a key that is already collected.
int Board::LockedIndexOf(Cell c) const {
    for (size_t i = 0; i < LOCKED_COORDINATES.size(); ++i)
        if (LOCKED_COORDINATES[i] == c) return static_cast<int>(i);
    return -1;
}

bool Board::RankIs(int rank) const {
    return rules.userRank == rank;
}

// A single-player board can hold all layers at once; otherwise the user's rank picks the one in
// use.
bool Board::UsesLayer(int rank) const {
    return controller_->IsSinglePlayer() || rules.userRank == rank;
}

// The order of the tests decides which kind wins if a cell is in more than one list. A box that
// has opened is found in SUN_COORDINATES instead, so its kind changes with it.
Board::Espciales Board::ActionAt(Cell c) const {
    if (ListHas(EXTRA_POINTS_COORDINATES, c)) return Espciales::PelotaBasquet;
    if (FROZEN_COORDINATES.Contains(c)) return Espciales::Hielo;
    const int locked = LockedIndexOf(c);
    if (locked == 0) return Espciales::Pina;
    if (locked > 0) return Espciales::Llave;
    if (ListHas(BOX_COORDINATES, c)) return Espciales::Caja;
    if (ListHas(SUN_COORDINATES, c)) return Espciales::Sol;
    if (ACUMULATOR_VALUES.Contains(c)) return Espciales::Salchicha;
    return Espciales::None;
}

bool Board::MovableAt(int x, int y) const {
    const Espciales kind = ActionAt({x, y});
    return std::find(NON_MOVABLE_ACTIONS.begin(), NON_MOVABLE_ACTIONS.end(), kind) ==
           NON_MOVABLE_ACTIONS.end();
}

// Looks at the four direct neighbours and not at diagonals. Keys, boxes and sausages use it to
// react to a match beside them.
bool Board::IsEmptyAround(Cell c) const {
    return CellValue(c.x, c.y - 1) == EMPTY || CellValue(c.x, c.y + 1) == EMPTY ||
           CellValue(c.x - 1, c.y) == EMPTY || CellValue(c.x + 1, c.y) == EMPTY;
}

// ---- Set-up

Board::Cell Board::DrawFreeCell() {
    const int cells = width * height;
    // Draws until a cell without an obstacle turns up. The limit keeps a full board from looping
    // forever, and callers recognise the failure by testing the result with InBoard.
    for (int attempt = 0; attempt < 100000; ++attempt) {
        const Cell c = CoordinateOf(controller_->Random(0, cells));
        if (ActionAt(c) == Espciales::None) return c;
    }
    Report(BoardLogLevel::Error, "Board: no free cell for an obstacle");
    return kCollected;
}

void Board::SetupActionTiles(const std::vector<FichaNecesaria>& goals, int specialPercentage) {
    if (controller_->IsSinglePlayer())
        InitializeActionTilesSinglePlayer(goals, specialPercentage);
    else
        InitializeActionTilesMultiplayer();
}

namespace {
void PlaceJail(Board& b) {
    // Both results go unused, as the jail has a fixed place. The calls still draw from the
    // controller's Random, so dropping them could change what later draws return.
    b.Controller().Random(1, b.width - 1);
    b.Controller().Random(1, b.height - 1);
    // The cross below reaches index 4 in both directions, which needs at least 5 columns and 5
    // rows.
    if (b.width < 5 || b.height < 5) {
        b.Report(BoardLogLevel::Error, "Board: the jail needs a board of at least 5 x 5");
        return;
    }
    using Cell = Board::Cell;
    // The order is a contract: the jail first, then its keys, in step with kKeyNames. Other
    // methods take position 0 for the jail and count four keys behind it.
    b.LOCKED_COORDINATES = {Cell{3, 3}, Cell{2, 3}, Cell{4, 3}, Cell{3, 2}, Cell{3, 4}};
    static const char* const kKeyNames[] = {"", "Left", "Right", "Top", "Bot"};
    for (size_t i = 0; i < b.LOCKED_COORDINATES.size(); ++i) {
        const Cell c = b.LOCKED_COORDINATES[i];
        b.RemoveTransformAt(c.x, c.y);
        // ACTION never forms part of a run, so jail and keys can't be matched like coloured tiles.
        b.values[b.Index(c)] = Board::ACTION;
        if (b.View())
            b.View()->ObstaclePlaced(c, i == 0 ? Board::Espciales::Pina : Board::Espciales::Llave,
                                     kKeyNames[i]);
    }
}
}  // namespace

void Board::InitializeActionTilesMultiplayer() {
    const int rank = rules.userRank;
    if (rank == 5) {
        // Takes the first basketball tiles in index order without any draw. A board with fewer
        // than three simply gets fewer.
        for (int i = 0; i < width * height && EXTRA_POINTS_COORDINATES.size() < 3; ++i) {
            if (values[i] != BASKET_BALL_COLOR) continue;
            const Cell c = CoordinateOf(i);
            EXTRA_POINTS_COORDINATES.push_back(c);
            if (view_) view_->ObstaclePlaced(c, Espciales::PelotaBasquet, "");
        }
    } else if (rank == 6) {
        for (int n = 0; n < 3; ++n) {
            const Cell c = DrawFreeCell();
            if (!InBoard(c)) return;
            // Ice stores the colour beneath it and leaves the cell value alone, so a frozen tile
            // can still be matched. The stored colour is what brings the tile back once the ice
            // breaks.
            FROZEN_COORDINATES.Add(c, values[Index(c)]);
            if (view_) view_->ObstaclePlaced(c, Espciales::Hielo, "");
        }
    } else if (rank == 7) {
        PlaceJail(*this);
    } else if (rank == 9) {
        for (int n = 0; n < 3; ++n) {
            const Cell c = DrawFreeCell();
            if (!InBoard(c)) return;
            BOX_COORDINATES.push_back(c);
            values[Index(c)] = ACTION;
            if (view_) view_->ObstaclePlaced(c, Espciales::Caja, "");
        }
    } else if (rank == 10) {
        const Cell c = DrawFreeCell();
        if (!InBoard(c)) return;
        // The sausage charge starts at 1, so a stored charge can be told from the 0 that
        // AcumulatorAt gives for a cell without one.
        ACUMULATOR_VALUES.Add(c, 1);
        values[Index(c)] = ACTION;
        if (view_) view_->ObstaclePlaced(c, Espciales::Salchicha, "");
    }
}

void Board::InitializeActionTilesSinglePlayer(const std::vector<FichaNecesaria>& goals,
                                              int percentage) {
    // The jail goes first because its cells are fixed; the random placement below then sees them
    // as taken. Several such goals still give one jail.
    for (const FichaNecesaria& g : goals) {
        if (g.fichaEspecial == Espciales::Pina) {
            PlaceJail(*this);
            break;
        }
    }
    for (const FichaNecesaria& g : goals) {
        const Espciales kind = g.fichaEspecial;
        const int n = g.cantidadNecesaria;
        if (kind == Espciales::Sol) {
            // Suns aren't placed directly, since they come out of opened boxes. A goal of n suns
            // is therefore noted as n boxes still to come.
            AddActionTilesLeft(Espciales::Caja, n);
            continue;
        }
        if (kind != Espciales::Hielo && kind != Espciales::Caja &&
            kind != Espciales::PelotaBasquet && kind != Espciales::Salchicha)
            continue;

        std::vector<int> candidates;
        // A basketball can only sit on a tile of its colour; for the other kinds each cell of the
        // board is a candidate.
        for (int i = 0; i < width * height; ++i)
            if (kind != Espciales::PelotaBasquet || values[i] == BASKET_BALL_COLOR)
                candidates.push_back(i);
        // How many to place now, from 0 up to the goal or the number of candidates, whichever is
        // smaller. With a goal of 5 and 40 candidates the call is (0, 6) and the result lies in 0
        // to 5.
        const int m =
            controller_->PlatformRandom(0, std::min(static_cast<int>(candidates.size()), n) + 1);
        int placed = 0;
        if (m > 0) {
            while (!candidates.empty()) {
                const int pick =
                    controller_->PlatformRandom(0, static_cast<int>(candidates.size()));
                const int index = candidates[pick];
                const Cell c = CoordinateOf(index);
                if (ActionAt(c) != Espciales::None) {
                    // Taken cells are dropped when they are drawn, including one filled earlier in
                    // this loop, which stays in the list until then. The list therefore shrinks
                    // and the loop ends even if fewer than m cells are free.
                    candidates.erase(candidates.begin() + pick);
                    continue;
                }
                switch (kind) {
                    case Espciales::PelotaBasquet:
                        EXTRA_POINTS_COORDINATES.push_back(c);
                        RemoveTransformAt(c.x, c.y);
                        break;
                    case Espciales::Hielo:
                        FROZEN_COORDINATES.Add(c, values[index]);
                        break;
                    case Espciales::Caja:
                        BOX_COORDINATES.push_back(c);
                        values[index] = ACTION;
                        RemoveTransformAt(c.x, c.y);
                        break;
                    default:  // Salchicha
                        ACUMULATOR_VALUES.Add(c, 1);
                        values[index] = ACTION;
                        RemoveTransformAt(c.x, c.y);
                        break;
                }
                if (view_) view_->ObstaclePlaced(c, kind, "");
                if (++placed == m) break;
            }
        }
        // The given percentage of what wasn't placed is kept for later, rounded down by the cast.
        // A goal of 9 with 4 placed and 50 percent gives 0.5 * 5 = 2.5, so 2.
        const float share = static_cast<float>(percentage) / 100.0f;
        const float rest = share * static_cast<float>(n - placed);
        AddActionTilesLeft(kind, static_cast<int>(rest));
    }
}

// Adds to the kind's existing entry instead of creating a second one. The updated entry moves to
// the end of the list, so indices obtained earlier may no longer fit.
void Board::AddActionTilesLeft(Espciales kind, int count) {
    const int i = GetActionTilesLeftIndex(kind);
    if (i >= 0) {
        const int total = ACTION_TILES_LEFT[i].count + count;
        ACTION_TILES_LEFT.erase(ACTION_TILES_LEFT.begin() + i);
        ACTION_TILES_LEFT.push_back({kind, total});
    } else {
        ACTION_TILES_LEFT.push_back({kind, count});
    }
}

// ---- Swaps

void Board::MoveActionTiles() {
    if (UsesLayer(5)) MoveActionListTiles(EXTRA_POINTS_COORDINATES);
    if (UsesLayer(9)) {
        MoveActionListTiles(BOX_COORDINATES);
        MoveActionListTiles(SUN_COORDINATES);
    }
}

// The layers store positions, so a swap of values has to be repeated in them or the obstacle would
// stay behind. It works on userInput, which Move has set.
void Board::MoveActionListTiles(CellList& list) {
    const bool has0 = ListHas(list, userInput[0]);
    const bool has1 = ListHas(list, userInput[1]);
    // With both cells listed, or neither, the swap leaves the set of positions the same.
    if (has0 == has1) return;
    const Cell from = has0 ? userInput[0] : userInput[1];
    const Cell to = has0 ? userInput[1] : userInput[0];
    RemoveFirst(list, from);
    list.push_back(to);
}

// ---- Reactions after a resolution

void Board::ResolveMatchesForActionTiles(const MatchList& matches) {
    // The order shows when several layers are in use. Ice refills its cell before keys and boxes
    // look for EMPTY neighbours, so it doesn't set them off. A collected key leaves its cell
    // EMPTY, so a box beside it opens in the same pass.
    if (UsesLayer(5)) ResolveMatchesExtraPointsTiles(matches);
    if (UsesLayer(6)) ResolveMatchesFrozenTiles(matches);
    if (UsesLayer(7)) ResolveMatchesLockedTiles(matches);
    if (UsesLayer(9)) ResolveMatchesBoxTiles(matches);
    if (UsesLayer(10)) ResolveMatchesAcumulatorTiles(matches, false);
}

void Board::ResolveMatchesExtraPointsTiles(const MatchList&) {
    // Runs from the back so that an erase doesn't shift entries still to be visited. The ball goes
    // with its tile, and the cell stays EMPTY.
    for (int i = static_cast<int>(EXTRA_POINTS_COORDINATES.size()) - 1; i >= 0; --i) {
        const Cell c = EXTRA_POINTS_COORDINATES[i];
        if (CellValue(c) != EMPTY) continue;
        EXTRA_POINTS_COORDINATES.erase(EXTRA_POINTS_COORDINATES.begin() + i);
        POINTS_FOR_ACTION_TILES += BASKET_BALL_POINTS;
        controller_->TileRemoved(-1, Transforms::None, Espciales::PelotaBasquet, c.x, c.y);
    }
}

void Board::ResolveMatchesFrozenTiles(const MatchList&) {
    CellList broken;
    FROZEN_COORDINATES.ForEach([&](const Cell& c, int color) {
        if (CellValue(c) != EMPTY) return;
        // The hit breaks the ice and not the tile: the stored colour returns and the tile can be
        // matched again.
        values[Index(c)] = color;
        controller_->TileRemoved(color, Transforms::None, Espciales::Hielo, c.x, c.y);
        broken.push_back(c);
    });
    // Removed after the walk, because taking entries out inside ForEach would change the table
    // under it.
    for (const Cell& c : broken) FROZEN_COORDINATES.Remove(c);
}

void Board::ResolveMatchesLockedTiles(const MatchList&) {
    if (LOCKED_COORDINATES.empty()) return;
    const Cell jail = LOCKED_COORDINATES[0];
    // The jail can't be cleared by a hit. It gets ACTION back and stands until all four keys are
    // collected.
    if (CellValue(jail) == EMPTY) values[Index(jail)] = ACTION;
    int collected = 0;
    for (int i = static_cast<int>(LOCKED_COORDINATES.size()) - 1; i >= 1; --i) {
        const Cell key = LOCKED_COORDINATES[i];
        if (key == kCollected) {
            // Keys from earlier resolutions count too, so the four can be gathered over several
            // moves.
            ++collected;
            continue;
        }
        const bool hit = CellValue(key) == EMPTY;
        if (!hit && !IsEmptyAround(key)) continue;
        // Noted only when the key itself wasn't hit, that is when this method empties the cell
        // rather than the match or blast.
        if (!hit) emptyActionCoordinates.push_back(key);
        values[Index(key)] = EMPTY;
        // Overwritten rather than erased, so the jail stays at position 0 and the list keeps its
        // length for counting.
        LOCKED_COORDINATES[i] = kCollected;
        controller_->TileRemoved(-1, Transforms::None, Espciales::Llave, key.x, key.y);
        ++collected;
    }
    if (collected == 4) {
        // Emptying the list ends the layer: the check at the top returns from then on, so the jail
        // points are given once.
        LOCKED_COORDINATES.clear();
        emptyActionCoordinates.push_back(jail);
        values[Index(jail)] = EMPTY;
        POINTS_FOR_ACTION_TILES += JAIL_POINTS;
        controller_->TileRemoved(-1, Transforms::None, Espciales::Pina, jail.x, jail.y);
    }
}

void Board::ResolveMatchesBoxTiles(const MatchList&) {
    for (int i = static_cast<int>(BOX_COORDINATES.size()) - 1; i >= 0; --i) {
        const Cell c = BOX_COORDINATES[i];
        const bool hit = CellValue(c) == EMPTY;
        if (!hit && !IsEmptyAround(c)) continue;
        if (!hit) emptyActionCoordinates.push_back(c);
        // An opened box becomes a sun tile, not an EMPTY cell. It therefore doesn't open the box
        // next to it, and the sun loop below passes it over until a later hit empties it.
        values[Index(c)] = SUN_COLOR;
        SUN_COORDINATES.push_back(c);
        BOX_COORDINATES.erase(BOX_COORDINATES.begin() + i);
        controller_->TileRemoved(-1, Transforms::None, Espciales::Caja, c.x, c.y);
    }
    for (int i = static_cast<int>(SUN_COORDINATES.size()) - 1; i >= 0; --i) {
        const Cell c = SUN_COORDINATES[i];
        if (CellValue(c) != EMPTY) continue;
        SUN_COORDINATES.erase(SUN_COORDINATES.begin() + i);
        POINTS_FOR_ACTION_TILES += SUN_POINTS;
        controller_->TileRemoved(-1, Transforms::None, Espciales::Sol, c.x, c.y);
    }
}

// A sausage gains one charge for each pass that reaches it, by a direct hit or an EMPTY neighbour,
// and is collected by the first one after it is full. From 1 with a maximum of 3, two hits charge
// it and the third collects it.
void Board::ResolveMatchesAcumulatorTiles(const MatchList&, bool fromBooster) {
    // Works on a copy of the keys, as the loop removes entries from ACUMULATOR_VALUES.
    const CellList sausages = ACUMULATOR_VALUES.Keys();
    for (const Cell& c : sausages) {
        // A booster can call this once per cell it hits. The list keeps a sausage that has already
        // been counted from being charged again by those calls.
        if (fromBooster && ListHas(boosterTilesCounted, c)) continue;
        const bool hit = CellValue(c) == EMPTY;
        // Puts the obstacle back after a direct hit. The hit is kept in a variable because the
        // cell no longer shows it.
        if (hit) values[Index(c)] = ACTION;
        if (!hit && !IsEmptyAround(c)) continue;
        boosterTilesCounted.push_back(c);
        controller_->TileRemoved(-1, Transforms::None, Espciales::Salchicha, c.x, c.y);
        int* charge = ACUMULATOR_VALUES.Find(c);
        if (*charge < kSausageMaxCharge) {
            ++*charge;
            if (view_) view_->AcumulatorCharged(c, *charge);
        } else {
            if (view_) view_->TileAction(c, "Sausages");
            ACUMULATOR_VALUES.Remove(c);
            POINTS_FOR_ACTION_TILES += SAUSAGE_POINTS;
            values[Index(c)] = EMPTY;
            if (!hit) emptyActionCoordinates.push_back(c);
        }
    }
}

// ---- Booster hits

bool Board::ResolveBoosterHit(Cell c) {
    // Also keeps kCollected away from the locked list, where it would match a collected key.
    if (!InBoard(c)) return false;
    if (controller_->IsSinglePlayer()) {
        // The first layer that owns the cell handles the hit and the rest aren't asked. False
        // means no obstacle took it, so the hit is left to the caller.
        return ResolveBoosterExtraPointsTile(c) || ResolveBoosterFrozenTile(c) ||
               ResolveBoosterLockedTile(c) || ResolveBoosterBoxTile(c) ||
               ResolveBoosterAcumulatorTile(c);
    }
    switch (rules.userRank) {
        case 5:
            return ResolveBoosterExtraPointsTile(c);
        case 6:
            return ResolveBoosterFrozenTile(c);
        case 7:
            return ResolveBoosterLockedTile(c);
        case 9:
            return ResolveBoosterBoxTile(c);
        case 10:
            return ResolveBoosterAcumulatorTile(c);
        default:
            return false;
    }
}

// Like the other booster handlers, this empties the cell and runs the normal reaction, which goes
// by EMPTY cells and ignores its match list. The reaction covers the whole layer, so other emptied
// entries are handled as well.
bool Board::ResolveBoosterExtraPointsTile(Cell c) {
    if (!ListHas(EXTRA_POINTS_COORDINATES, c)) return false;
    values[Index(c)] = EMPTY;
    ResolveMatchesExtraPointsTiles({});
    return true;
}

bool Board::ResolveBoosterFrozenTile(Cell c) {
    if (!FROZEN_COORDINATES.Contains(c)) return false;
    values[Index(c)] = EMPTY;
    ResolveMatchesFrozenTiles({});
    return true;
}

bool Board::ResolveBoosterLockedTile(Cell c) {
    const int i = LockedIndexOf(c);
    if (i < 0) return false;
    // The jail absorbs the hit: it counts as handled but changes nothing, as only the keys open
    // it.
    if (i == 0) return true;
    values[Index(c)] = EMPTY;
    ResolveMatchesLockedTiles({});
    return true;
}

// A hit on a box turns it into a sun and stops there. It takes another hit on the same cell to
// collect that sun.
bool Board::ResolveBoosterBoxTile(Cell c) {
    if (!ListHas(BOX_COORDINATES, c) && !ListHas(SUN_COORDINATES, c)) return false;
    values[Index(c)] = EMPTY;
    ResolveMatchesBoxTiles({});
    return true;
}

bool Board::ResolveBoosterAcumulatorTile(Cell c) {
    if (!ACUMULATOR_VALUES.Contains(c)) return false;
    values[Index(c)] = EMPTY;
    ResolveMatchesAcumulatorTiles({}, true);
    return true;
}

// ---- Queries

int Board::GetPointsForActionTiles() {
    const int points = POINTS_FOR_ACTION_TILES;
    // Reading resets the total, so points are handed out once. A second call without new reactions
    // returns 0.
    POINTS_FOR_ACTION_TILES = 0;
    return points;
}

int Board::GetActionPoints(std::string_view name) {
    if (name == "Basket") return BASKET_BALL_POINTS;
    if (name == "Sun") return SUN_POINTS;
    if (name == "Jail") return JAIL_POINTS;
    if (name == "Sausages") return SAUSAGE_POINTS;
    return 0;
}

int Board::AcumulatorAt(int x, int y) const {
    const int* v = ACUMULATOR_VALUES.Find({x, y});
    return v ? *v : 0;
}

// Returns the new charge, or 0 if the cell holds no sausage. Nothing is collected here, even at a
// full charge; that happens at the next hit in ResolveMatchesAcumulatorTiles.
int Board::AddAcumulatorCharge(Cell c) {
    int* v = ACUMULATOR_VALUES.Find(c);
    if (!v) return 0;
    return ++*v;
}

bool Board::LockedAt(int x, int y) const {
    return InLockedList({x, y});
}

bool Board::JailAt(int x, int y) const {
    return !LOCKED_COORDINATES.empty() && LOCKED_COORDINATES[0] == Cell{x, y};
}

bool Board::KeyAt(Cell c) const {
    return LockedIndexOf(c) != 0;
}

// Counts the collected marks behind the jail: with two keys taken the result is 4 - 2 = 2. An
// empty list gives 4.
int Board::KeysLeft() const {
    int collected = 0;
    for (size_t i = 1; i < LOCKED_COORDINATES.size(); ++i)
        if (LOCKED_COORDINATES[i] == kCollected) ++collected;
    return 4 - collected;
}

// False as soon as a remaining jail or key cell lies in the same column at the same or a smaller
// y. Collected keys are skipped.
bool Board::AboveLocked(Cell c) const {
    for (const Cell& l : LOCKED_COORDINATES)
        if (!(l == kCollected) && l.x == c.x && l.y <= c.y) return false;
    return true;
}

// Takes copies, so later changes to the layers don't reach the stored state. Cell values aren't
// part of it, here or in RestoreActionTiles.
void Board::StoreActionTiles() {
    ORIGINAL_EXTRA_POINTS_COORDINATES = EXTRA_POINTS_COORDINATES;
    ORIGINAL_FROZEN_COORDINATES = FROZEN_COORDINATES.Compacted();
    ORIGINAL_BOX_COORDINATES = BOX_COORDINATES;
    ORIGINAL_SUN_COORDINATES = SUN_COORDINATES;
}

// Replaces these layers as a whole and keeps the stored copies, so the same state can be restored
// more than once.
void Board::RestoreActionTiles() {
    EXTRA_POINTS_COORDINATES = ORIGINAL_EXTRA_POINTS_COORDINATES;
    FROZEN_COORDINATES = ORIGINAL_FROZEN_COORDINATES.Compacted();
    BOX_COORDINATES = ORIGINAL_BOX_COORDINATES;
    SUN_COORDINATES = ORIGINAL_SUN_COORDINATES;
}
