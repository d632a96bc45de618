#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "match3/board/Board.h"
#include "match3/board/StandaloneBoardController.h"

// Builds a board from rows of codes: a digit is a colour, "." is EMPTY and
// "X" is ACTION; cells are separated by spaces.
inline Board BoardFromRows(IBoardController& controller, const std::vector<std::string>& rows,
                           Board::Rules rules = {}) {
    Board board(controller, rules);
    board.height = static_cast<int>(rows.size());
    board.minMatch = 3;
    board.validValues = Board::PlayerStartNormalColors;
    for (const std::string& row : rows) {
        std::istringstream in(row);
        std::string token;
        int w = 0;
        while (in >> token) {
            ++w;
            if (token == ".")
                board.values.push_back(Board::EMPTY);
            else if (token == "X")
                board.values.push_back(Board::ACTION);
            else
                board.values.push_back(std::stoi(token));
        }
        board.width = w;
    }
    return board;
}

// The cells as rows of codes, in the same notation.
inline std::vector<std::string> Rows(const Board& board) {
    std::vector<std::string> out;
    for (int y = 0; y < board.height; ++y) {
        std::string row;
        for (int x = 0; x < board.width; ++x) {
            const int v = board.values[board.Index(x, y)];
            if (x) row += " ";
            row += v == Board::EMPTY ? "." : v == Board::ACTION ? "X" : std::to_string(v);
        }
        out.push_back(row);
    }
    return out;
}

// A controller whose match-generator draws can be scripted: queued integers
// and floats are answered first (in order), then the seeded generator takes
// over. Platform draws can be queued the same way.
class ScriptedController : public StandaloneBoardController {
  public:
    using StandaloneBoardController::StandaloneBoardController;

    int Random(int min, int max) override {
        if (!ints.empty()) {
            ++draws;
            const int v = ints.front();
            ints.erase(ints.begin());
            return v;
        }
        return StandaloneBoardController::Random(min, max);
    }
    float RandomFloat(float min, float max) override {
        if (!floats.empty()) {
            ++draws;
            const float v = floats.front();
            floats.erase(floats.begin());
            return v;
        }
        return StandaloneBoardController::RandomFloat(min, max);
    }
    int PlatformRandom(int min, int max) override {
        if (!platformInts.empty()) {
            const int v = platformInts.front();
            platformInts.erase(platformInts.begin());
            return v;
        }
        return StandaloneBoardController::PlatformRandom(min, max);
    }

    std::vector<int> ints;
    std::vector<float> floats;
    std::vector<int> platformInts;
};

// Runs the cascade after a valid swap: resolve, fall, fill until quiet.
inline int RunCascade(Board& board) {
    int steps = 0;
    Board::MatchList matches = board.FindMatches();
    while (!matches.empty()) {
        board.ResolveMatches(matches);
        board.Fall();
        board.Fill();
        matches = board.FindMatches();
        ++steps;
    }
    return steps;
}
