#pragma once

#include <memory>

#include "framework/Haldo.h"
#include "match3/board/Board.h"

namespace Haldo {

using RefBoolPtr = std::shared_ptr<Utils::RefBool>;

// Whether removing a tile (colour, form, obstacle kind) counts for a goal: the
// colour matches when the goal asks for any colour or the same one; a plain
// goal also needs the same form; an ice goal a removed ice tile of that
// colour; any other obstacle goal a removed tile of that obstacle.
bool CompareWithTileRemoved(const Board::FichaNecesaria& goal, int color, Board::Transforms form,
                            Board::Espciales especial);

}  // namespace Haldo
