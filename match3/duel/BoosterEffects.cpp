#include "match3/duel/BoosterEffects.h"

#include "framework/Trace.h"
#include "framework/config/RemoteConfigModels.h"
#include "match3/boosters/BoosterBase.h"

namespace BoosterCells {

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
    const int color =
        board.HasTransform(x, y) ? board.TransformAt(x, y).color : board.CellValue(x, y);
    if (color < 0) return cells;
    for (int cx = 0; cx < board.width; ++cx)
        for (int cy = 0; cy < board.height; ++cy)
            if (board.CellValue(cx, cy) == color) cells.emplace_back(cx, cy);
    return cells;
}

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

void RegisterModelBoosterEffects() {
    auto effect = [](auto cells) {
        return [cells](BoosterBase& booster, int x, int y, Boosters::Callback callback) {
            if (Board::instance == nullptr) {
                Trace::LogError("Boosters: '" + booster.Name() + "' used without a board");
                callback({});
                return;
            }
            Board& board = *Board::instance;
            callback(BoosterCells::RemoveCommon(board, cells(board, x, y)));
        };
    };
    Boosters::SetEffect("Lata de Comida", effect([](Board& b, int, int) {
                            return BoosterCells::LataDeComida(
                                b, Boosters::Settings().LATA_DE_COMIDA_RADIUS);
                        }));
    Boosters::SetEffect("Aspirador",
                        effect([](Board& b, int, int) { return BoosterCells::Aspirador(b); }));
    Boosters::SetEffect("King Dog", effect([](Board& b, int x, int y) {
                            return BoosterCells::KingDog(b, x, y,
                                                         Boosters::Settings().KING_DOG_RADIUS);
                        }));
    Boosters::SetEffect(
        "Frisbee", effect([](Board& b, int x, int y) { return BoosterCells::Frisbee(b, x, y); }));
    Boosters::SetEffect("Ovni", effect([](Board& b, int x, int y) {
                            return BoosterCells::Ovni(b, x, y, Boosters::Settings().OVNI_RADIUS);
                        }));
    Boosters::SetEffect("Agujero Negro", effect([](Board& b, int x, int y) {
                            return BoosterCells::AgujeroNegro(b, x, y);
                        }));
}
