/*
 * Decides whether one removed tile counts toward a goal, looking at the goal's obstacle kind first
 * and then at what that kind requires.
 */
#include "match3/duel/HaldoUtils.h"

namespace Haldo {

bool CompareWithTileRemoved(const Board::FichaNecesaria& goal, int color, Board::Transforms form,
                            Board::Espciales especial) {
    const bool colourMatches =
        goal.color == Board::Colores::Cualquiera || static_cast<int>(goal.color) == color;
    if (goal.fichaEspecial == Board::Espciales::None)
        return colourMatches && goal.fichaCombinada == form;
    if (goal.fichaEspecial == Board::Espciales::Hielo)
        return especial == Board::Espciales::Hielo && colourMatches;
    // Colour and form play no part here, even when the goal names a colour.
    return especial == goal.fichaEspecial;
}

}  // namespace Haldo
