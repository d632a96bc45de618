/*
 * Builds boards from fixed seeds, plays them by a rule that uses no randomness of its own, and
 * compares the resulting text with pinned results. One test checks it against sections of a
 * fixture file keyed by case title, another folds much longer traces into a length and a hash. The
 * last test replays nothing: it reads the fixture and compares the opening boards of both colour
 * sets. Play and ReadFixture have to agree on the text format to the last newline, because the
 * sections are compared as whole strings.
 */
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
    // The title is the key of a fixture section, for example "seed -1 rank 6 enemy". It is used
    // both when writing and when looking up, so a change of wording makes every stored section
    // unfindable until the fixture is rewritten.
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
    // Each seed gives a player case directly followed by its enemy case, so the 8 pairs become 16
    // cases. This is also the order of the sections when the fixture is rewritten.
    for (const auto& [seed, rank] : seeds)
        for (bool enemy : {false, true}) out.push_back({seed, rank, enemy});
    return out;
}

constexpr D kDirections[] = {D::Top, D::Bottom, D::Left, D::Right};

std::string Play(const GoldenCase& c) {
    StandaloneBoardController ctl(c.seed);
    ctl.boosterColors = {1, 4};
    // Rank 8 has start colour lists of its own; the other ranks share the normal ones.
    const auto& colors =
        c.rank == 8 ? (c.enemy ? Board::EnemyStartLevel8Colors : Board::PlayerStartLevel8Colors)
                    : (c.enemy ? Board::EnemyStartNormalColors : Board::PlayerStartNormalColors);
    auto board = Board::Create(7, 7, 3, colors, {}, ctl, {c.rank, 2, 8});
    board->SetupActionTiles({}, 0);
    std::string out = "initial\n" + board->ToString() + "\nswaps";
    for (int step = 0; step < 12; ++step) {
        ctl.player = step % 2;
        // 196 is 7 columns x 7 rows x 4 directions, so n numbers every swap once. Step 6 starts at
        // 222 % 196 = 26, which decodes to x = 0, y = 6 and direction index 2, Left. The moving
        // start keeps the steps from all favouring the top left corner.
        const int start = (step * 37) % 196;
        int result = Board::INVALID;
        // The first swap that Move accepts ends the search, so the trace also depends on which
        // swaps are refused before it. After 196 refusals the step is written as "none".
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
        // Without the shuffle a blocked board would give "none" in the steps that follow. The word
        // goes into the text, so a change in when boards count as blocked shows up too.
        if (!board->IsPlayable()) {
            board->Shuffle(false);
            out += " shuffle";
        }
    }
    out += "\npoints " + std::to_string(ctl.points[0]) + " " + std::to_string(ctl.points[1]) +
           " charge " + std::to_string(ctl.boosterPoints[0]) + " " +
           std::to_string(ctl.boosterPoints[1]);
    // The closing newline matters: ReadFixture puts one after each line it reads, so text without
    // it would never equal its own section.
    out += "\nfinal\n" + board->ToString() + "\n";
    return out;
}

// The path is relative, so the tests have to run from the directory it starts in.
const char* kFixture = "match3/board/tests/fixtures/board_golden.txt";

// Splits the file at lines that start with "=== ". A file that can't be opened gives an empty map
// rather than an error, which the caller has to check.
std::map<std::string, std::string> ReadFixture() {
    std::map<std::string, std::string> sections;
    std::ifstream in(kFixture);
    std::string line, title, body;
    while (std::getline(in, line)) {
        if (line.rfind("=== ", 0) == 0) {
            // A section is stored only when the next header arrives. At the first header the title
            // is still empty, so nothing is stored and any text before it is dropped.
            if (!title.empty()) sections[title] = body;
            title = line.substr(4);
            body.clear();
        } else {
            body += line + "\n";
        }
    }
    // No header follows the last section, so it is stored here.
    if (!title.empty()) sections[title] = body;
    return sections;
}

// Long traces of swaps and cascades on single-player boards (every obstacle
// kind, the jail and its keys, a special-tile pool) and on online boards of
// every obstacle rank: every cell, special (in table order), obstacle layer and
// report after each step, pinned by length and FNV-1a hash. Any change to what
// the rules do, or to the order they do it in, shows here.
std::string ObstacleTraceDump(const Board& b, const StandaloneBoardController& c) {
    std::string s = b.ToString() + "\nFrozen:";
    // The entries are written in the order ForEach visits them and are not sorted, so a change of
    // that order alone alters the hash.
    b.FROZEN_COORDINATES.ForEach([&](const Board::Cell& k, int v) {
        s += " " + std::to_string(k.x) + "," + std::to_string(k.y) + "=" + std::to_string(v);
    });
    s += "\nLocked:";
    for (const auto& k : b.LOCKED_COORDINATES)
        s += " " + std::to_string(k.x) + "," + std::to_string(k.y);
    s += "\nctl " + std::to_string(c.points[0]) + " " + std::to_string(c.points[1]) + " " +
         std::to_string(c.tilesRemoved) + " " + std::to_string(c.specialsMade) + " " +
         std::to_string(c.boosterPoints[0]) + "\n";
    return s;
}

TEST(BoardGolden, ObstacleAndSpecialTracesArePinned) {
    using E = Board::Espciales;
    using T = Board::Transforms;
    using F = Board::FichaNecesaria;
    const auto any = Board::Colores::Cualquiera;
    std::string out;
    for (int seed = 0; seed < 8; ++seed) {
        for (int mode = 0; mode < 7; ++mode) {
            StandaloneBoardController ctl(seed * 7919 + 3, 7);
            // Modes 0 and 1 are the single-player boards, and only mode 0 gets a pool of specials.
            // Modes 2 to 6 are online boards of ranks 5, 6, 7, 9 and 10, taken from the table
            // below.
            const bool single = mode == 0 || mode == 1;
            ctl.singlePlayer = single;
            ctl.boosterColors = {1, 4};
            const int ranks[] = {0, 0, 5, 6, 7, 9, 10};
            std::vector<Board::TransformCount> pool;
            if (mode == 0)
                pool = {{T::T32, 9}, {T::Horizontal5, 9}, {T::L212, 9}, {T::Vertical4, 9},
                        {T::Horizontal4, 9}};
            auto b = Board::Create(7, 7, 3, Board::PlayerStartNormalColors, pool, ctl,
                                   {ranks[mode], 2, 8});
            if (single)
                b->SetupActionTiles({F{2, any, T::None, E::Pina}, F{6, any, T::None, E::Hielo},
                                     F{4, any, T::None, E::Caja}, F{2, any, T::None, E::Salchicha},
                                     F{4, any, T::None, E::PelotaBasquet},
                                     F{3, any, T::None, E::Sol}},
                                    80);
            else
                b->SetupActionTiles({}, 0);
            out += "=== " + std::to_string(seed) + " " + std::to_string(mode) + "\n" +
                   ObstacleTraceDump(*b, ctl);
            for (int step = 0; step < 25; ++step) {
                ctl.player = step % 2;
                int result = Board::INVALID;
                const int start = (step * 53 + seed) % 196;
                for (int k = 0; k < 196 && result != Board::VALID; ++k) {
                    const int n = (start + k) % 196;
                    result = b->Move(n / 28, (n / 4) % 7, kDirections[n % 4]);
                    // Refused swaps are recorded as well, so a swap that changes from one kind of
                    // refusal to another is noticed even if the same swap is played in the end.
                    out += std::to_string(result);
                }
                // The cascade is written out here so that the number of matches in each round can
                // go into the trace. Fall has to come before Fill, so that tiles drop into the
                // gaps before new ones are made.
                Board::MatchList m = b->FindMatches();
                while (!m.empty()) {
                    b->ResolveMatches(m);
                    b->Fall();
                    b->Fill();
                    out += "|" + std::to_string(m.size());
                    m = b->FindMatches();
                }
                if (!b->IsPlayable()) {
                    b->Shuffle(false);
                    out += " shuffle";
                }
                out += "\n" + ObstacleTraceDump(*b, ctl);
            }
        }
    }
    std::uint64_t hash = 1469598103934665603ull;
    // Reading the bytes as unsigned char keeps the hash the same on platforms where char is
    // signed. The product wraps at 64 bits, which is well defined for unsigned types.
    for (unsigned char ch : out) {
        hash ^= ch;
        hash *= 1099511628211ull;
    }
    // The length is checked apart from the hash: if only the hash differs, the trace changed
    // without growing or shrinking.
    EXPECT_EQ(out.size(), 488145u);
    EXPECT_EQ(hash, 16542335208039827397ull);
}

}  // namespace

TEST(BoardGolden, SeedsGiveThePinnedBoards) {
    if (const char* update = std::getenv("GAME_UPDATE_GOLDEN"); update && *update == '1') {
        std::ofstream out(kFixture);
        for (const GoldenCase& c : Cases()) out << "=== " << c.Title() << "\n" << Play(c);
        // The skip leaves the test here, so a run that rewrites the fixture is reported as skipped
        // and never as a passed comparison.
        GTEST_SKIP() << "fixture rewritten";
    }
    const auto sections = ReadFixture();
    ASSERT_FALSE(sections.empty()) << "missing fixture " << kFixture;
    for (const GoldenCase& c : Cases()) {
        const auto it = sections.find(c.Title());
        // A missing section ends the test at once, whereas differing text below is only noted, so
        // one run lists every board that changed.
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
        // Each player case builds its enemy partner itself, so visiting the enemy cases would only
        // repeat the pairs.
        if (c.enemy) continue;
        GoldenCase other = c;
        other.enemy = true;
        auto initial = [&sections](const GoldenCase& g) {
            const std::string& s = sections.at(g.Title());
            // The first "Transforms:" belongs to the initial dump, so the cut drops the swaps, the
            // points and the final board.
            return s.substr(0, s.find("\nTransforms:"));
        };
        std::string mine = initial(c);
        std::string theirs = initial(other);
        // Skip the colour-set line, exchange 0 and 2 in the cells.
        mine = mine.substr(mine.find('\n', mine.find("Valid values")));
        theirs = theirs.substr(theirs.find('\n', theirs.find("Valid values")));
        // Both digits are exchanged in one pass: "0 1 2" becomes "2 1 0". Two replacements in a
        // row would merge the colours. Every 0 and 2 character left in the text is changed, not
        // only those in cells.
        for (char& ch : mine) ch = ch == '0' ? '2' : ch == '2' ? '0' : ch;
        EXPECT_EQ(mine, theirs) << c.Title();
    }
}
