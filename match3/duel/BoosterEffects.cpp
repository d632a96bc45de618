/*
 * Works out which cells a booster takes on the board model and reports them through a callback. A
 * booster name selects a function that lists the hit cells, that list is filtered and reversed
 * into the broken cells, and only then are sausages charged. Boosters that pick their own place
 * draw from the board controller's generator, so the number and order of draws are part of the
 * result.
 */
#include "match3/duel/BoosterEffects.h"

#include "framework/Trace.h"
#include "framework/config/RemoteConfigModels.h"
#include "player/boosters/BoosterBase.h"

namespace BoosterCells {

// The limit is compared with the squared distance: 1 gives a plus of five cells, 2 a full 3x3
// block. Only board cells are scanned, so a centre in the corner with limit 2 yields four cells
// and no bounds check is needed.
Cells WithinRadius(const Board& board, int x, int y, int squaredRadius) {
    Cells cells;
    for (int cx = 0; cx < board.width; ++cx)
        for (int cy = 0; cy < board.height; ++cy) {
            const int dx = cx - x, dy = cy - y;
            if (dx * dx + dy * dy <= squaredRadius) cells.emplace_back(cx, cy);
        }
    return cells;
}

Cells LataDeComida(Board& board, int squaredRadius) {
    IBoardController& rng = board.Controller();
    // The two draws are separate statements because C++ leaves the evaluation order of function
    // arguments open, and swapping them would change the centre.
    const int x = rng.Random(1, board.width - 1);
    const int y = rng.Random(1, board.height - 1);
    return WithinRadius(board, x, y, squaredRadius);
}

Cells KingDog(const Board& board, int x, int y, int squaredRadius) {
    return WithinRadius(board, x, y, squaredRadius);
}

Cells Ovni(const Board& board, int x, int y, int squaredRadius) {
    return WithinRadius(board, x, y, squaredRadius);
}

Cells Frisbee(const Board& board, int x, int y) {
    Cells cells;
    // A target off the board takes nothing; without this check the loops would still list cells
    // outside it.
    if (!board.InBoard(x, y)) return cells;
    for (int cx = 0; cx < board.width; ++cx) cells.emplace_back(cx, y);
    for (int cy = 0; cy < board.height; ++cy) cells.emplace_back(x, cy);
    return cells;
}

Cells Aspirador(Board& board) {
    const int r = board.Controller().Random(0, board.height);
    Cells cells;
    for (int cx = 0; cx < board.width; ++cx) cells.emplace_back(cx, r);
    return cells;
}

Cells AgujeroNegro(const Board& board, int x, int y) {
    Cells cells;
    if (!board.InBoard(x, y)) return cells;
    const int code =
        board.HasTransform(x, y) ? board.TransformAt(x, y).color : board.CellValue(x, y);
    // Negative codes other than ACTION take nothing, otherwise every cell sharing that code would
    // be hit.
    if (code < 0 && code != Board::ACTION) return cells;
    for (int cx = 0; cx < board.width; ++cx)
        for (int cy = 0; cy < board.height; ++cy)
            if (board.CellValue(cx, cy) == code && !board.HasTransform(cx, cy))
                cells.emplace_back(cx, cy);
    return cells;
}

// The first hit alone decides, which is the one with the lowest x and then the lowest y. The empty
// check must come first, since front() on an empty vector is undefined.
bool ChargesSausages(const Board& board, const Cells& hits) {
    return !hits.empty() && board.AcumulatorAtCell({hits.front().first, hits.front().second});
}

std::vector<std::pair<Board::Cell, int>> ChargeSausages(Board& board, const Cells& hits) {
    std::vector<std::pair<Board::Cell, int>> charged;
    for (const auto& [x, y] : hits) {
        const Board::Cell c{x, y};
        if (!board.AcumulatorAtCell(c)) continue;
        charged.emplace_back(c, board.AddAcumulatorCharge(c));
    }
    return charged;
}

Cells ForBooster(const std::string& name, Board& board, int x, int y) {
    const auto& s = Boosters::Settings();
    if (name == "Lata de Comida") return LataDeComida(board, s.LATA_DE_COMIDA_RADIUS);
    if (name == "Aspirador") return Aspirador(board);
    if (name == "King Dog") return KingDog(board, x, y, s.KING_DOG_RADIUS);
    if (name == "Frisbee") return Frisbee(board, x, y);
    if (name == "Ovni") return Ovni(board, x, y, s.OVNI_RADIUS);
    if (name == "Agujero Negro") return AgujeroNegro(board, x, y);
    return {};
}

// The indexes refer to `cells` in its given order, not to the reversed list from RemoveCommon.
// Being descending, they can be erased one after another without shifting those still to come.
std::vector<int> CommonSkipIndex(const Board& board, const Cells& cells) {
    std::vector<int> skip;
    for (int i = static_cast<int>(cells.size()) - 1; i >= 0; --i) {
        const auto& [x, y] = cells[static_cast<std::size_t>(i)];
        if (board.JailAt(x, y)) skip.push_back(i);
    }
    return skip;
}

Cells RemoveCommon(const Board& board, const Cells& cells) {
    Cells out;
    for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
        const Board::Cell c{it->first, it->second};
        if (board.AcumulatorAtCell(c) && board.AcumulatorAt(c.x, c.y) <= 4) continue;
        out.push_back(*it);
    }
    return out;
}

}  // namespace BoosterCells

void RunModelBoosterEffect(const std::string& name, int x, int y,
                           const std::function<void(const BoosterCells::Cells&)>& callback) {
    if (Board::instance == nullptr) {
        Trace::LogError("Boosters: '" + name + "' used without a board");
        callback({});
        return;
    }
    Board& board = *Board::instance;
    const BoosterCells::Cells hits = BoosterCells::ForBooster(name, board, x, y);
    // This must run before the charging below: a sausage at charge 4 is left out here and then
    // rises to 5, whereas charging first would report it as broken. Charging uses `hits`, because
    // `broken` no longer holds the low sausages.
    BoosterCells::Cells broken = BoosterCells::RemoveCommon(board, hits);
    if (name == "Agujero Negro" && BoosterCells::ChargesSausages(board, hits))
        BoosterCells::ChargeSausages(board, hits);
    callback(broken);
}

void RegisterModelBoosterEffects() {
    for (const char* name :
         {"Lata de Comida", "Aspirador", "King Dog", "Frisbee", "Ovni", "Agujero Negro"})
        Boosters::SetEffect(name, [](BoosterBase& booster, int x, int y,
                                     Boosters::Callback callback) {
            // Capturing `callback` by reference works because RunModelBoosterEffect calls it
            // before returning. A deferred call would need its own copy.
            RunModelBoosterEffect(booster.Name(), x, y,
                                  [&](const BoosterCells::Cells& cells) { callback(cells); });
        });
}
