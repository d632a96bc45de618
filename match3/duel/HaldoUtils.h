#pragma once

#include <memory>

#include "match3/board/Board.h"

namespace Haldo::Utils {

// A flag shared between whoever starts a wait and whoever ends it.
struct RefBool {
    bool value = false;
    explicit RefBool(bool v = false) : value(v) {}
};
using RefBoolPtr = std::shared_ptr<RefBool>;

// Whether removing a tile (colour, form, obstacle kind) counts for a goal.
bool CompareWithTileRemoved(const Board::FichaNecesaria& goal, int color, Board::Transforms form,
                            Board::Espciales especial);

}  // namespace Haldo::Utils
