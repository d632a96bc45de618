#pragma once

// What each booster does to the board model: the cells it takes, the draws it
// makes from the match generator (in this order, on both devices) and the
// cells it reports as broken. The match screen animates these cells; the
// headless driver reports them at once.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "match3/board/Board.h"

namespace BoosterCells {

using Cells = std::vector<std::pair<int, int>>;

// Cells within a squared distance of (x, y), column by column (x outer).
Cells WithinRadius(const Board& board, int x, int y, int squaredRadius);
// Lata de Comida: draws the centre x in [1, width - 1) then y in [1, height - 1).
Cells LataDeComida(Board& board, int squaredRadius);
// King Dog and Ovni: around the target.
Cells KingDog(const Board& board, int x, int y, int squaredRadius);
Cells Ovni(const Board& board, int x, int y, int squaredRadius);
// Frisbee: the target's row, then its column (the target listed twice).
Cells Frisbee(const Board& board, int x, int y);
// Aspirador: one row drawn in [0, height).
Cells Aspirador(Board& board);
// Agujero Negro: every cell holding the target tile's code: its colour (a
// special tile's own colour), or ACTION for a sausage, the jail or a key, which
// hits every cell of that code. Special tiles are never hit.
Cells AgujeroNegro(const Board& board, int x, int y);
// The black hole on the sausage path (its first hit cell is a sausage): every
// hit sausage is charged by one, after the broken list was taken. Returns the
// sausages charged with their new charges.
bool ChargesSausages(const Board& board, const Cells& hits);
std::vector<std::pair<Board::Cell, int>> ChargeSausages(Board& board, const Cells& hits);

// The cells booster `name` takes at (x, y), with its draws from the match
// generator; empty for an unknown name.
Cells ForBooster(const std::string& name, Board& board, int x, int y);

// Positions of jail cells in `cells`, from the last to the first (not animated).
std::vector<int> CommonSkipIndex(const Board& board, const Cells& cells);
// The reported cells: reversed, without sausages of charge 4 or less.
Cells RemoveCommon(const Board& board, const Cells& cells);

}  // namespace BoosterCells

// Installs immediate model effects for the six boosters in the registry.
void RegisterModelBoosterEffects();
// The immediate model effect of booster `name` on the current board: its
// cells, the black hole's sausage charges, then `callback` with the broken cells.
void RunModelBoosterEffect(const std::string& name, int x, int y,
                           const std::function<void(const BoosterCells::Cells&)>& callback);
