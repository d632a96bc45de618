#pragma once

#include <array>
#include <cstdint>
#include <typeinfo>
#include <vector>

#include "match3/board/Board.h"
#include "match3/board/MatchGenerator.h"

// A board controller of its own: a seeded match generator, a side to move and
// plain tallies of what the board reports. Serves headless tools, tests and a
// private copy of a board that must not draw from the match's generator.
class StandaloneBoardController : public IBoardController {
  public:
    struct Removal {
        int color;
        Board::Transforms transform;
        Board::Espciales especial;
        int x;
        int y;
        bool operator==(const Removal&) const = default;
    };

    explicit StandaloneBoardController(int32_t seed = 0, int32_t platformSeed = 0)
        : generator(seed), platform(platformSeed) {}

    int Random(int min, int max) override {
        ++draws;
        return generator.NextInt(min, max);
    }
    float RandomFloat(float min, float max) override {
        ++draws;
        return generator.NextFloat(min, max);
    }
    CellDraws DrawCell(int colors, int transforms, int actions) override {
        // A subclass may answer Random or RandomFloat its own way (a scripted
        // test does): only this class's own draws are taken in one go.
        if (typeid(*this) != typeid(StandaloneBoardController))
            return IBoardController::DrawCell(colors, transforms, actions);
        draws += 3 + (transforms > 0) + (actions > 0);
        return DrawCellFrom(generator, colors, transforms, actions);
    }
    int PlatformRandom(int min, int max) override { return platform.NextInt(min, max); }
    int Player() const override { return player; }
    std::array<int, 2> BoostersColors() const override { return boosterColors; }
    bool IsSinglePlayer() const override { return singlePlayer; }
    bool IsTutorial() const override { return tutorial; }
    void TileRemoved(int color, Board::Transforms transform, Board::Espciales especial, int x,
                     int y) override {
        ++tilesRemoved;
        if (recordRemovals) removals.push_back({color, transform, especial, x, y});
    }
    void SpecialMatchMade(Board::Transforms transform) override {
        ++specialsMade;
        if (recordRemovals) specials.push_back(transform);
    }
    void IncrementPoints(Board& board) override {
        if (player == 0 || player == 1)
            points[player] += board.EmptyCount() + board.GetPointsForActionTiles();
    }
    void IncrementBoosterPoints(int quantity) override {
        if (player == 0 || player == 1) boosterPoints[player] += quantity;
    }

    MatchGenerator generator;
    MatchGenerator platform;
    int player = 0;
    std::array<int, 2> boosterColors{-100, -100};
    bool singlePlayer = false;
    bool tutorial = false;

    int64_t draws = 0;
    std::array<int, 2> points{};
    std::array<int, 2> boosterPoints{};
    int tilesRemoved = 0;
    int specialsMade = 0;
    // While this is false the counters still advance but both lists stay as they are, so long runs
    // do not grow memory.
    bool recordRemovals = false;
    std::vector<Removal> removals;
    std::vector<Board::Transforms> specials;
};
