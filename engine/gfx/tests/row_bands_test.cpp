// Large pixel loops are split into bands of rows run side by side: every row must be done once
// whatever the split, and a copy drawn in bands must give the pixels of the same copy drawn
// whole, for turned, flipped, clipped, modulated, blended and added pictures alike.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/gfx/ChannelTables.h"
#include "engine/gfx/RowBands.h"
#include "engine/gfx/ShineBand.h"
#include "engine/gfx/SoftwareBlit.h"
#include "engine/gfx/tests/PixelCompare.h"
#include "engine/gfx/Surface.h"

using namespace engine;

namespace {

using pixeltest::Pixel;

// Checks RowBands from two sides. The RowBandsPool tests build pools of their own and count which
// rows their callbacks are handed, while the copy, table and shine tests draw through the pool
// behind RowBands::Shared(). Those drawings go through Compare, which sets the shared threshold to
// 0 to split the loops and to LONG_MAX to keep them whole, then compares two targets that began
// with equal noise. The shared threshold outlives a test, so the fixture's TearDown sets it back.
SurfacePtr Argb(int w, int h) { return SurfacePtr(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888)); }

// Noise in every channel; with `holes`, clear and opaque pixels among the part-clear ones.
SurfacePtr NoisePicture(int w, int h, std::uint32_t seed, bool holes) {
    SurfacePtr s = Argb(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Unsigned arithmetic wraps at 32 bits, so a seed gives the same picture on each call;
            // Compare relies on this for its three equal targets.
            seed = seed * 1664525u + 1013904223u;
            std::uint32_t p = seed;
            // Colour bits stay under a zeroed alpha, so a loop that wrongly used them would show.
            // The clear test comes first: (0,0) meets both conditions and ends clear, while (13,0)
            // gives 13 % 9 = 4 and 39 % 13 = 0 and ends opaque.
            if (holes && (x + 2 * y) % 9 == 0) p &= 0x00FFFFFF;
            else if (holes && (3 * x + y) % 13 == 0) p |= 0xFF000000;
            Pixel(s.get(), x, y) = p;
        }
    return s;
}

// The banded surface goes first and the whole one second, since the labels follow that order.
int Differences(SDL_Surface* a, SDL_Surface* b, std::string& first) {
    return pixeltest::Differences(a, b, first, "bands", "whole");
}

// Linux lists a process's threads under /proc/self/task, and comm holds a thread's name, at most
// 15 characters. A thread that ends between the listing and the read leaves an empty string.
std::vector<std::string> ThreadNames() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(e.path() / "comm");
        std::string name;
        std::getline(in, name);
        names.push_back(name);
    }
    return names;
}

TEST(RowBandsPool, EveryRowOnceWhateverTheCount) {
    RowBands pool(3);
    // Run splits once the stated work reaches the threshold, so 0 lets even a work of 1 be split.
    pool.SetThreshold(0);
    for (int rows : {1, 2, 3, 7, 15, 16, 17, 64, 1001}) {
        // Bands may run on several threads at once, so the counters are atomic; they start at
        // zero.
        std::vector<std::atomic<int>> hits(static_cast<std::size_t>(rows));
        pool.Run(rows, 1, [&](int first, int last) {
            // A failed ASSERT in the lambda leaves only that call, before the loop could index
            // outside hits. Bands are half open and must not be empty.
            ASSERT_LE(0, first);
            ASSERT_LT(first, last);
            ASSERT_LE(last, rows);
            for (int y = first; y < last; ++y) hits[static_cast<std::size_t>(y)]++;
        });
        for (int y = 0; y < rows; ++y) ASSERT_EQ(hits[static_cast<std::size_t>(y)].load(), 1) << rows << " rows, row " << y;
    }
}

TEST(RowBandsPool, LoopsOneAfterAnotherNeverMixTheirBands) {
    // Helpers still finishing one loop while the next starts must not take the next one's
    // bands for the last one's work (nor the other way round).
    RowBands pool(3);
    pool.SetThreshold(0);
    std::vector<int> rowsOf(64);
    for (int k = 0; k < 3000; ++k) {
        // 37 shares no factor with 64, so 64 loops in a row take each count from 1 to 64 once: k =
        // 0, 1, 2 give 1, 38 and 11 rows.
        const int rows = 1 + (k * 37) % 64;
        // Both counters live in this turn of the loop and are captured by reference, so Run must
        // not return before its last band has ended.
        std::atomic<long> sum{0};
        std::atomic<int> calls{0};
        pool.Run(rows, 1, [&, k](int first, int last) {
            for (int y = first; y < last; ++y) sum += y + 1000L * k;
            ++calls;
        });
        // The loop number is part of each row's share. For k = 2 there are 11 rows: 0 to 10 add up
        // to 55, and 2000 * 11 more makes 22055. A row lost, done twice or run with another loop's
        // k shifts the total.
        ASSERT_EQ(sum.load(), long(rows) * (rows - 1) / 2 + 1000L * k * rows) << "loop " << k;
        ASSERT_GE(calls.load(), 1);
    }
}

TEST(RowBandsPool, SmallLoopsRunWholeOnTheCaller) {
    RowBands pool(2);
    std::vector<std::pair<int, int>> calls;
    const std::thread::id me = std::this_thread::get_id();
    bool elsewhere = false;
    // One below the threshold is the largest work still run whole; the next test splits at the
    // threshold itself. calls and elsewhere are plain variables, which holds only while the
    // callback stays on this thread.
    pool.Run(500, RowBands::kDefaultThreshold - 1, [&](int first, int last) {
        calls.emplace_back(first, last);
        elsewhere |= std::this_thread::get_id() != me;
    });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_pair(0, 500));
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(pool.Started(), 0);  // no thread for work that never needed one
}

TEST(RowBandsPool, HelpersStartWithTheFirstSplitLoopAndCarryNames) {
    RowBands pool(2);
    EXPECT_EQ(pool.Started(), 0);
    std::atomic<int> rows{0};
    pool.Run(400, RowBands::kDefaultThreshold, [&](int first, int last) { rows += last - first; });
    EXPECT_EQ(rows.load(), 400);
    EXPECT_EQ(pool.Started(), 2);
    const std::vector<std::string> names = ThreadNames();
    // The list also holds the test's own thread, so the helpers are looked for by name and other
    // entries are ignored.
    for (const char* name : {"row-band-0", "row-band-1"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

TEST(RowBandsPool, LoopInsideABandRunsOnItsCaller) {
    RowBands pool(3);
    pool.SetThreshold(0);
    std::vector<std::atomic<int>> hits(40 * 30);
    pool.Run(40, 1, [&](int first, int last) {
        // Each outer row starts a loop on the pool that is already running it, so a Run that
        // waited for busy helpers could hang here. Cell (y, x) is counted at y * 30 + x, for
        // example row 2, column 5 at 65.
        for (int y = first; y < last; ++y)
            pool.Run(30, 1, [&](int a, int b) {
                for (int x = a; x < b; ++x) hits[static_cast<std::size_t>(y * 30 + x)]++;
            });
    });
    for (std::size_t i = 0; i < hits.size(); ++i) ASSERT_EQ(hits[i].load(), 1) << i;
}

TEST(RowBandsPool, WithoutHelpersEverythingRunsOnTheCaller) {
    RowBands pool(0);
    pool.SetThreshold(0);
    int calls = 0;
    // The threshold of 0 and the large work both call for a split; only the lack of helpers keeps
    // the loop in one call.
    pool.Run(300, 1L << 30, [&](int first, int last) {
        ++calls;
        EXPECT_EQ(first, 0);
        EXPECT_EQ(last, 300);
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(pool.Started(), 0);
}

TEST(RowBandsPool, ForkedCopyRunsLoopsOnItsCaller) {
    // A game started as a forked child of a process that drew before: its helpers are gone.
    RowBands pool(2);
    pool.SetThreshold(0);
    std::atomic<int> rows{0};
    pool.Run(200, 1, [&](int first, int last) { rows += last - first; });
    // The helpers must have started before the fork. fork copies only the calling thread, so the
    // child inherits a pool that has started two helpers, neither of which runs there.
    ASSERT_EQ(pool.Started(), 2);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::vector<int> hits(300, 0);
        pool.Run(300, 1, [&](int first, int last) {
            for (int y = first; y < last; ++y) ++hits[static_cast<std::size_t>(y)];
        });
        bool once = true;
        for (int h : hits) once &= h == 1;
        // _exit leaves without running destructors, exit handlers or the rest of the tests in the
        // child. The exit code carries the result to the parent, with 3 for a row missed or done
        // twice.
        _exit(once ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WEXITSTATUS means something only after a normal exit; a child ended by a signal stops the
    // test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The engine's copies, drawn once split into as many bands as the pool makes and once whole.
class BandedAgainstWhole : public ::testing::Test {
  protected:
    // Compare leaves the shared pool at LONG_MAX, which would keep later loops in this process
    // from splitting.
    void TearDown() override { RowBands::Shared().SetThreshold(RowBands::kDefaultThreshold); }
    // draw is called twice, on different targets, so it must do the same work both times and
    // return true when it has drawn.
    template <class Draw>
    void Compare(Draw draw) {
        SurfacePtr banded = NoisePicture(431, 389, 777, false), whole = NoisePicture(431, 389, 777, false);
        SurfacePtr before = NoisePicture(431, 389, 777, false);
        RowBands::Shared().SetThreshold(0);
        ASSERT_TRUE(draw(banded.get()));
        RowBands::Shared().SetThreshold(LONG_MAX);
        ASSERT_TRUE(draw(whole.get()));
        std::string first;
        EXPECT_EQ(Differences(banded.get(), whole.get(), first), 0) << first;
        EXPECT_GT(Differences(banded.get(), before.get(), first), 1000);  // it drew
    }
};

// Cases that stop after turn get alpha blending, no modulation and a clip of the whole target.
// That clip repeats the 431 by 389 of the targets in Compare, so the two must change together.
struct TurnCase {
    const char* name;
    TurnedCopy turn;
    SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
    SDL_Color mod{255, 255, 255, 255};
    SDL_Rect clip{0, 0, 431, 389};
};
void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.name; }
// WithParamInterface adds just the parameter; TestWithParam would bring a second ::testing::Test
// base beside the fixture's own.
class BandedTurn : public BandedAgainstWhole, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(BandedTurn, SamePixelsAsDrawnWhole) {
    const TurnCase& c = GetParam();
    SurfacePtr picture = NoisePicture(c.turn.at.w, c.turn.at.h, 4242, true);
    Compare([&](SDL_Surface* target) { return BlitTurned(picture.get(), target, c.turn, c.clip, c.mode, c.mod); });
}

// Quarter turns, also written as 540 and -90, stand beside angles between them. PastEveryEdge
// covers -120 to 480 across and -90 to 430 down before turning, so it overhangs the 431 by 389
// target on all sides.
INSTANTIATE_TEST_SUITE_P(
    Turns, BandedTurn,
    ::testing::Values(TurnCase{"Quarter", {{60, 40, 300, 260}, 90, {150, 130}, false, false}},
                      TurnCase{"Half", {{60, 40, 300, 260}, 180, {150, 130}, false, false}},
                      TurnCase{"ThreeQuartersFlippedX", {{60, 40, 300, 260}, 270, {150, 130}, true, false}},
                      TurnCase{"FlippedBoth", {{60, 40, 300, 260}, 360 + 180, {10, 20}, true, true}},
                      TurnCase{"Angle", {{60, 40, 300, 260}, 31.5, {150, 130}, false, false}},
                      TurnCase{"AngleBack", {{60, 40, 300, 260}, -38.667, {150, 130}, false, false}},
                      TurnCase{"OffCentreFlippedY", {{60, 40, 300, 260}, 123.4, {12.5f, 200.25f}, false, true}},
                      TurnCase{"PastEveryEdge", {{-120, -90, 600, 520}, 47, {300, 260}, true, false}},
                      TurnCase{"Clipped", {{60, 40, 300, 260}, 12, {150, 130}, false, false}, SDL_BLENDMODE_BLEND,
                               {255, 255, 255, 255}, {101, 77, 203, 151}},
                      TurnCase{"Modulated", {{60, 40, 300, 260}, 65, {150, 130}, false, false}, SDL_BLENDMODE_BLEND,
                               {180, 255, 90, 140}},
                      TurnCase{"Added", {{60, 40, 300, 260}, -4, {150, 130}, false, false}, SDL_BLENDMODE_ADD,
                               {255, 255, 255, 217}},
                      TurnCase{"AddedQuarter", {{60, 40, 300, 260}, -90, {150, 130}, false, true}, SDL_BLENDMODE_ADD,
                               {40, 200, 255, 255}}),
    [](const ::testing::TestParamInfo<TurnCase>& i) { return std::string(i.param.name); });

struct CopyCase {
    const char* name;
    SDL_Rect from;
    int x, y;
    SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
    SDL_Color mod{255, 255, 255, 255};
    SDL_Rect clip{0, 0, 431, 389};
};
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }
class BandedCopy : public BandedAgainstWhole, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(BandedCopy, SamePixelsAsDrawnWhole) {
    const CopyCase& c = GetParam();
    SurfacePtr picture = NoisePicture(333, 301, 99, true);
    Compare([&](SDL_Surface* target) {
        return BlitPixelAlpha(picture.get(), c.from, target, c.x, c.y, c.clip, c.mode, c.mod);
    });
}

// Cut copies must start at the right source pixel in each band: PastTopLeft loses 57 columns and
// 41 rows, leaving 276 by 260, and PastBottomRight keeps 230 by 212.
INSTANTIATE_TEST_SUITE_P(
    Copies, BandedCopy,
    ::testing::Values(CopyCase{"Whole", {0, 0, 333, 301}, 40, 30},
                      CopyCase{"PastTopLeft", {0, 0, 333, 301}, -57, -41},
                      CopyCase{"PastBottomRight", {0, 0, 333, 301}, 201, 177},
                      CopyCase{"Part", {13, 7, 251, 203}, 61, 83},
                      CopyCase{"Clipped", {0, 0, 333, 301}, 40, 30, SDL_BLENDMODE_BLEND, {255, 255, 255, 255},
                               {90, 51, 117, 233}},
                      CopyCase{"Modulated", {0, 0, 333, 301}, 40, 30, SDL_BLENDMODE_BLEND, {255, 128, 30, 170}},
                      CopyCase{"Added", {0, 0, 333, 301}, 40, 30, SDL_BLENDMODE_ADD, {200, 255, 255, 230}}),
    [](const ::testing::TestParamInfo<CopyCase>& i) { return std::string(i.param.name); });

TEST_F(BandedAgainstWhole, TableFillsAsDrawnWhole) {
    // One table of no simple form (a byte at a time) and one of the form blended four pixels
    // at a time.
    ChannelTables scrambled, linear;
    std::uint32_t seed = 5;
    for (int k = 0; k < 4; ++k)
        for (int v = 0; v < 256; ++v) {
            seed = seed * 1664525u + 1013904223u;
            scrambled.byte[k][v] = static_cast<std::uint8_t>(seed >> 24);
            // The largest entry is 30 + 190 = 220, at k = 3 and v = 255, so no value wraps in the
            // byte and the table stays linear.
            linear.byte[k][v] = static_cast<std::uint8_t>(10 * k + (v * (100 + 30 * k)) / 255);
        }
    LinearBytes form;
    // Makes sure the two tables differ in form; otherwise both passes could take the same route
    // and leave the other one untested.
    ASSERT_TRUE(FindLinear(linear, form));
    ASSERT_FALSE(FindLinear(scrambled, form));
    for (const ChannelTables* t : {&scrambled, &linear})
        Compare([&](SDL_Surface* target) {
            // The rectangle hangs over the left and bottom edges: columns 0 to 379 and rows 13 to
            // 388 lie on the target.
            ApplyChannelTables(target, {-20, 13, 400, 500}, *t);
            return true;
        });
}

TEST_F(BandedAgainstWhole, ShineMaskPaintsAsPaintedWhole) {
    SurfacePtr picture = NoisePicture(431, 389, 31, true);
    // The second pair starts below 0 (0.05 - 0.3), and the third is a thin band from 0.91 to 0.95.
    for (auto [centre, half] : {std::pair{0.5f, 0.125f}, {0.05f, 0.3f}, {0.93f, 0.02f}})
        Compare([&](SDL_Surface* target) {
            PaintShineBand(picture.get(), target, centre, half);
            return true;
        });
}

}  // namespace
