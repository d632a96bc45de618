#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "match3/board/Board.h"
#include "match3/board/tests/BoardTestUtil.h"

// Golden boards: for a table of seeds, the initial dump of a 7 x 7 online
// board in both colour sets and the dump after a fixed way of choosing swaps,
// pinned in fixtures/board_golden.txt. GAME_UPDATE_GOLDEN=1 rewrites the file.

using D = Board::Directions;

namespace {

struct GoldenCase {
    int32_t seed;
    int rank;
    bool enemy;
    std::string Title() const {
        return "seed " + std::to_string(seed) + " rank " + std::to_string(rank) +
               (enemy ? " enemy" : " player");
    }
};

std::vector<GoldenCase> Cases() {
    const std::pair<int32_t, int> seeds[] = {{0, 0},         {1, 5},        {-1, 6},
                                             {42, 7},        {2024, 9},     {123456789, 10},
                                             {INT32_MIN, 8}, {987654321, 3}};
    std::vector<GoldenCase> out;
    for (const auto& [seed, rank] : seeds)
        for (bool enemy : {false, true}) out.push_back({seed, rank, enemy});
    return out;
}

constexpr D kDirections[] = {D::Top, D::Bottom, D::Left, D::Right};

std::string Play(const GoldenCase& c) {
    StandaloneBoardController ctl(c.seed);
    ctl.boosterColors = {1, 4};
    const auto& colors =
        c.rank == 8 ? (c.enemy ? Board::EnemyStartLevel8Colors : Board::PlayerStartLevel8Colors)
                    : (c.enemy ? Board::EnemyStartNormalColors : Board::PlayerStartNormalColors);
    auto board = Board::Create(7, 7, 3, colors, {}, ctl, {c.rank, 2, 8});
    board->SetupActionTiles({}, 0);
    std::string out = "initial\n" + board->ToString() + "\nswaps";
    for (int step = 0; step < 12; ++step) {
        ctl.player = step % 2;
        const int start = (step * 37) % 196;
        int result = Board::INVALID;
        for (int k = 0; k < 196 && result != Board::VALID; ++k) {
            const int n = (start + k) % 196;
            const int x = n / 28, y = (n / 4) % 7;
            const D d = kDirections[n % 4];
            result = board->Move(x, y, d);
            if (result == Board::VALID)
                out += " " + std::to_string(x) + "," + std::to_string(y) + "," +
                       std::to_string(static_cast<int>(d));
        }
        if (result != Board::VALID) out += " none";
        RunCascade(*board);
        if (!board->IsPlayable()) {
            board->Shuffle(false);
            out += " shuffle";
        }
    }
    out += "\npoints " + std::to_string(ctl.points[0]) + " " + std::to_string(ctl.points[1]) +
           " charge " + std::to_string(ctl.boosterPoints[0]) + " " +
           std::to_string(ctl.boosterPoints[1]);
    out += "\nfinal\n" + board->ToString() + "\n";
    return out;
}

const char* kFixture = "match3/board/tests/fixtures/board_golden.txt";

std::map<std::string, std::string> ReadFixture() {
    std::map<std::string, std::string> sections;
    std::ifstream in(kFixture);
    std::string line, title, body;
    while (std::getline(in, line)) {
        if (line.rfind("=== ", 0) == 0) {
            if (!title.empty()) sections[title] = body;
            title = line.substr(4);
            body.clear();
        } else {
            body += line + "\n";
        }
    }
    if (!title.empty()) sections[title] = body;
    return sections;
}

}  // namespace

TEST(BoardGolden, SeedsGiveThePinnedBoards) {
    if (const char* update = std::getenv("GAME_UPDATE_GOLDEN"); update && *update == '1') {
        std::ofstream out(kFixture);
        for (const GoldenCase& c : Cases()) out << "=== " << c.Title() << "\n" << Play(c);
        GTEST_SKIP() << "fixture rewritten";
    }
    const auto sections = ReadFixture();
    ASSERT_FALSE(sections.empty()) << "missing fixture " << kFixture;
    for (const GoldenCase& c : Cases()) {
        const auto it = sections.find(c.Title());
        ASSERT_NE(it, sections.end()) << c.Title();
        const std::string actual = Play(c);
        EXPECT_EQ(actual, it->second) << c.Title() << "\n--- expected ---\n"
                                      << it->second << "--- actual ---\n"
                                      << actual;
    }
}

TEST(BoardGolden, InitialBoardsOfTheTwoDevicesDifferOnlyByColoursZeroAndTwo) {
    const auto sections = ReadFixture();
    for (const GoldenCase& c : Cases()) {
        if (c.enemy) continue;
        GoldenCase other = c;
        other.enemy = true;
        auto initial = [&sections](const GoldenCase& g) {
            const std::string& s = sections.at(g.Title());
            return s.substr(0, s.find("\nTransforms:"));
        };
        std::string mine = initial(c);
        std::string theirs = initial(other);
        // Skip the colour-set line, exchange 0 and 2 in the cells.
        mine = mine.substr(mine.find('\n', mine.find("Valid values")));
        theirs = theirs.substr(theirs.find('\n', theirs.find("Valid values")));
        for (char& ch : mine) ch = ch == '0' ? '2' : ch == '2' ? '0' : ch;
        EXPECT_EQ(mine, theirs) << c.Title();
    }
}
