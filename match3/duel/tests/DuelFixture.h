#pragma once

#include <memory>
#include <string>

#include "match3/board/StandaloneBoardController.h"
#include "player/boosters/BoosterBase.h"
#include "match3/duel/BoosterEffects.h"
#include "match3/duel/HeadlessDriver.h"

// One device of a match: its profile and session, its headless screen, the
// records it sends and its controller.
struct Device {
    LocalDuelHost host;
    HeadlessMatchScreen screen;
    RecordingSink sink;
    std::unique_ptr<GameController> gc;

    explicit Device(const std::string& userId) {
        host.userId = userId;
        gc = std::make_unique<GameController>(host, screen, &sink);
        screen.Attach(*gc);
    }
    void Start(const GameData& game) {
        gc->Activate();
        gc->Initialize(game);
    }
    Board& board() { return gc->GetBoard(); }
};

inline Booster_RCSettings& TestBoosterSettings() {
    static Booster_RCSettings s = [] {
        Booster_RCSettings b;
        b.POINTS_LATA_DE_COMIDA = 6;
        b.POINTS_ASPIRADOR = 6;
        b.POINTS_KING_DOG = 8;
        b.POINTS_FRISBEE = 8;
        b.POINTS_OVNI = 8;
        b.POINTS_AGUJERO_NEGRO = 10;
        b.KING_DOG_RADIUS = 2;
        b.LATA_DE_COMIDA_RADIUS = 2;
        b.OVNI_RADIUS = 4;
        b.BOT_RANK_LATA_DE_COMIDA = 1;
        b.BOT_RANK_ASPIRADOR = 1;
        b.BOT_RANK_KING_DOG = 3;
        b.BOT_RANK_FRISBEE = 5;
        b.BOT_RANK_OVNI = 7;
        b.BOT_RANK_AGUJERO_NEGRO = 9;
        return b;
    }();
    return s;
}

inline void InstallBoosters() {
    Boosters::SetSettingsSource([] { return &TestBoosterSettings(); });
    RegisterModelBoosterEffects();
}

inline GameData MakeGame(const std::string& id, const std::string& first, const std::string& second,
                         const std::string& starter, bool againstBot,
                         const std::string& boosterFirst = "Aspirador",
                         const std::string& boosterSecond = "Frisbee") {
    GameData g;
    g.id = id;
    g.players[0] = VelmorUser(first, first);
    g.players[1] = VelmorUser(second, second);
    g.players[0].SetBoosterID(boosterFirst);
    g.players[1].SetBoosterID(boosterSecond);
    g.players[0].SetLevel(3);
    g.players[1].SetLevel(3);
    g.data.player = starter;
    g.data.turnTime = 20;
    g.data.isAgainstBot = againstBot;
    return g;
}

// The first swap (x, then y, then direction) that the board plays as valid,
// probed on a copy that draws from a generator of its own.
inline bool FirstValidSwap(const Board& board, int* x, int* y, Board::Directions* d) {
    StandaloneBoardController probeController(1);
    Board probe(board);
    probe.SetController(probeController);
    constexpr Board::Directions dirs[] = {Board::Directions::Top, Board::Directions::Bottom,
                                          Board::Directions::Left, Board::Directions::Right};
    for (int px = 0; px < board.width; ++px)
        for (int py = 0; py < board.height; ++py)
            for (Board::Directions pd : dirs) {
                const int r = probe.Move(px, py, pd);
                probe.CopyStateFrom(board);
                if (r == Board::VALID) {
                    *x = px, *y = py, *d = pd;
                    return true;
                }
            }
    return false;
}

// The board with colours 0 and 2 exchanged, as the other device sees it.
inline std::vector<int> Exchanged(const std::vector<int>& values) {
    std::vector<int> out = values;
    for (int& v : out) v = v == 0 ? 2 : v == 2 ? 0 : v;
    return out;
}
