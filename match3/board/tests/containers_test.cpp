/*
 * Checks the sort, the slot map and the cell bit helpers, mostly by running them beside a slower,
 * simpler model and demanding identical results. The sort is compared with Reference down to the
 * order of equal keys, and SlotMap::Move with the remove and add calls it stands for, played on a
 * twin map. RowsToColumns is compared with a cell-by-cell loop. Random cases come from fixed
 * seeds, so a failing round can be reproduced.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "match3/board/CellBits.h"
#include "match3/board/IntrospectiveSort.h"
#include "match3/board/SlotMap.h"

namespace {

// Equality includes the tag while CompareKeys ignores it, so comparing two sorted vectors also
// compares where equal keys ended up.
struct Item {
    int key;
    int tag;  // identifies equal keys
    bool operator==(const Item&) const = default;
};

int CompareKeys(const Item& a, const Item& b) {
    return a.key < b.key ? -1 : a.key > b.key;
}

// Reference: a plain transcription of the algorithm with explicit index
// arithmetic (threshold 16, median of three at lo, lo + (hi - lo) / 2, hi,
// the right part first, heap sort when the budget is spent).
class Reference {
  public:
    explicit Reference(std::vector<Item> v) : a(std::move(v)) {}
    std::vector<Item> Sorted(int depth) {
        if (a.size() > 1) Range(0, static_cast<int>(a.size()) - 1, depth);
        return a;
    }

  private:
    bool Greater(int i, int j) { return CompareKeys(a[i], a[j]) > 0; }
    // Only a strictly greater key is swapped, so equal keys keep their places here.
    void CompareSwap(int i, int j) {
        if (i != j && Greater(i, j)) std::swap(a[i], a[j]);
    }
    void Range(int lo, int hi, int depth) {
        if (hi <= lo) return;
        const int n = hi - lo + 1;
        if (n == 2) return CompareSwap(lo, hi);
        if (n == 3) {
            CompareSwap(lo, lo + 1);
            CompareSwap(lo, lo + 2);
            CompareSwap(lo + 1, lo + 2);
            return;
        }
        // The shift stops at the first key that is not greater than t, so equal keys stay in order
        // within this range.
        if (n <= 16) {
            for (int i = lo + 1; i <= hi; ++i) {
                Item t = a[i];
                int j = i - 1;
                for (; j >= lo && CompareKeys(t, a[j]) < 0; --j) a[j + 1] = a[j];
                a[j + 1] = t;
            }
            return;
        }
        // The budget is looked at only for ranges above 16; shorter ones have already been sorted,
        // even at depth 0.
        if (depth == 0) return Heap(lo, hi);
        const int m = lo + (hi - lo) / 2;
        CompareSwap(lo, m);
        CompareSwap(lo, hi);
        CompareSwap(m, hi);
        // The pivot is copied because the next line moves it to hi - 1. The three swaps left a[lo]
        // <= pivot <= a[hi], so the ends need no scan, and a[lo] and the parked pivot stop the two
        // scans without bounds checks.
        const Item pivot = a[m];
        std::swap(a[m], a[hi - 1]);
        int i = lo, j = hi - 1;
        // Both scans stop on keys equal to the pivot and swap them, which reorders equal keys but
        // splits evenly. With 17 equal items the scans cross at i = 8, j = 7, leaving 8 items on
        // either side of the pivot.
        for (;;) {
            do ++i;
            while (CompareKeys(a[i], pivot) < 0);
            do --j;
            while (CompareKeys(pivot, a[j]) < 0);
            if (i >= j) break;
            std::swap(a[i], a[j]);
        }
        std::swap(a[i], a[hi - 1]);
        // Index i holds the pivot in its final place and is left out of both parts. The parts are
        // disjoint and depth is passed by value, so the order of these two calls does not affect
        // the result.
        Range(i + 1, hi, depth - 1);
        Range(lo, i - 1, depth - 1);
    }
    // 1-based max-heap over a[lo..hi].
    void Sift(int i, int n, int lo) {
        // Node i lives at a[lo + i - 1]. The item d is held aside while larger children move up,
        // then written once into the gap. On a tie the left child is taken, and d stops above an
        // equal child; both choices decide the order of equal keys.
        Item d = a[lo + i - 1];
        while (2 * i <= n) {
            int child = 2 * i;
            if (child < n && CompareKeys(a[lo + child - 1], a[lo + child]) < 0) ++child;
            if (CompareKeys(d, a[lo + child - 1]) >= 0) break;
            a[lo + i - 1] = a[lo + child - 1];
            i = child;
        }
        a[lo + i - 1] = d;
    }
    void Heap(int lo, int hi) {
        const int n = hi - lo + 1;
        // Nodes above n / 2 have no children, so building starts at the last parent. Afterwards
        // the maximum goes to the end and the heap shrinks by one before sifting, so it is not
        // pulled back in.
        for (int i = n / 2; i >= 1; --i) Sift(i, n, lo);
        for (int i = n; i > 1; --i) {
            std::swap(a[lo], a[lo + i - 1]);
            Sift(1, i - 1, lo);
        }
    }
    std::vector<Item> a;
};

// Twice the floor of log2(n), and 0 for n below 2. For n = 17 the loop stops at f = 4, since 32 >
// 17, giving 8. The value matters because running out of budget switches to heap sort, which
// orders equal keys differently.
int StandardDepth(size_t n) {
    int f = 0;
    while ((size_t{2} << f) <= n) ++f;
    return 2 * f;
}

}  // namespace

TEST(IntrospectiveSort, MatchesReferenceOrderForEqualKeys) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 400; ++round) {
        // Sizes run from 17 to 196, above the insertion sort limit, so the whole range is
        // partitioned or heap sorted.
        const int n = 17 + static_cast<int>(rng() % 180);
        const int keys = 1 + static_cast<int>(rng() % 8);  // many equal keys
        std::vector<Item> items;
        for (int i = 0; i < n; ++i) items.push_back({static_cast<int>(rng() % keys), i});
        // std::sort may arrange equal keys in its own way; both sorters receive the same items, so
        // the comparison still holds.
        if (round % 4 == 1)
            std::sort(items.begin(), items.end(), [](auto& a, auto& b) { return a.key < b.key; });
        if (round % 4 == 2) std::reverse(items.begin(), items.end());

        std::vector<Item> sorted = items;
        IntrospectiveSort(sorted, CompareKeys);
        ASSERT_EQ(sorted, Reference(items).Sorted(StandardDepth(items.size()))) << "n " << n;
        ASSERT_TRUE(std::is_sorted(sorted.begin(), sorted.end(),
                                   [](auto& a, auto& b) { return a.key < b.key; }));

        // The heap-sort fallback, forced by a spent budget.
        std::vector<Item> heaped = items;
        // Budget 0 heap sorts the whole range at once; 1 and 2 allow that many levels of
        // partitioning before parts still above 16 are heap sorted.
        IntrospectiveSortWithDepth(heaped, CompareKeys, round % 3);
        ASSERT_EQ(heaped, Reference(items).Sorted(round % 3)) << "n " << n;
    }
}

TEST(IntrospectiveSort, IsNotStableAndShortRangesFollowTheirRules) {
    // Insertion sort keeps equal keys in order; a partitioned range need not.
    std::vector<Item> small{{2, 0}, {1, 1}, {2, 2}, {1, 3}};
    IntrospectiveSort(small, CompareKeys);
    EXPECT_EQ(small, (std::vector<Item>{{1, 1}, {1, 3}, {2, 0}, {2, 2}}));

    // The first pair is equal and stays, the second swaps tags 0 and 2, the third is equal again,
    // so tag 1 ends before tag 0.
    std::vector<Item> three{{1, 0}, {1, 1}, {0, 2}};
    IntrospectiveSort(three, CompareKeys);  // (0,1) then (0,2) then (1,2)
    EXPECT_EQ(three, (std::vector<Item>{{0, 2}, {1, 1}, {1, 0}}));

    // Tags start ascending within each key, so a stable sort would keep them so; one descending
    // pair proves otherwise.
    std::vector<Item> big;
    for (int i = 0; i < 40; ++i) big.push_back({i % 2, i});
    IntrospectiveSort(big, CompareKeys);
    bool stable = true;
    for (size_t i = 1; i < big.size(); ++i)
        if (big[i].key == big[i - 1].key && big[i].tag < big[i - 1].tag) stable = false;
    EXPECT_FALSE(stable);
}

TEST(SlotMap, NewEntryReusesMostRecentlyFreedSlot) {
    SlotMap<int, char> m;
    for (int k = 1; k <= 5; ++k) m.Add(k, static_cast<char>('a' + k));
    // Keys 1 to 5 occupy slots 0 to 4, so these removals free slot 1 and then slot 3, and the last
    // freed is reused first.
    m.Remove(2);
    m.Remove(4);
    m.Add(9, 'x');  // takes 4's slot
    m.Add(8, 'y');  // takes 2's slot
    m.Add(7, 'z');  // after the last
    EXPECT_EQ(m.Keys(), (std::vector<int>{1, 8, 3, 9, 5, 7}));
    EXPECT_FALSE(m.Add(3, 'q'));
    EXPECT_EQ(*m.Find(3), 'd');

    const SlotMap<int, char> copy = m.Compacted();
    EXPECT_EQ(copy.Keys(), m.Keys());
    EXPECT_TRUE(copy.SameEntries(m));

    // Clear must also forget the free slots, or the next keys would not start from the first slot.
    m.Clear();
    m.Add(4, 'a');
    m.Add(6, 'b');
    EXPECT_EQ(m.Keys(), (std::vector<int>{4, 6}));
    EXPECT_EQ(m.Count(), 2);
}

// Keys that share a filter bit (cells 8 apart, a negative coordinate) stay
// apart: removing one leaves the other found, removing both finds neither.
TEST(SlotMap, CellKeysSharingAFilterBitAreStillToldApart) {
    struct Cell {
        int x = 0, y = 0;
        bool operator==(const Cell&) const = default;
        int SlotBit() const { return (x & 7) | (y & 7) << 3; }
    };
    struct Case {
        Cell a, b;
    };
    // In the first three pairs both cells give the same bit: -1 & 7 is 7, so {-1, 2} and {7, 2}
    // both give 23. The last pair gives 18 and 27, the case without sharing.
    const Case cases[] = {{{0, 0}, {8, 0}}, {{-1, 2}, {7, 2}}, {{3, 9}, {3, 1}}, {{2, 2}, {3, 3}}};
    for (const Case& c : cases) {
        SlotMap<Cell, int> m;
        EXPECT_FALSE(m.Contains(c.a));
        m.Add(c.a, 1);
        // With a shared bit the filter lets this lookup through, and only the key comparison can
        // reject it.
        EXPECT_FALSE(m.Contains(c.b));
        m.Add(c.b, 2);
        ASSERT_NE(m.Find(c.a), nullptr);
        ASSERT_NE(m.Find(c.b), nullptr);
        EXPECT_EQ(*m.Find(c.b), 2);
        // The filter has to be rebuilt from the remaining entries; simply clearing the removed
        // key's bit would hide the other cell.
        m.Remove(c.a);
        EXPECT_FALSE(m.Contains(c.a));
        ASSERT_NE(m.Find(c.b), nullptr);
        EXPECT_EQ(*m.Find(c.b), 2);
        m.Remove(c.b);
        EXPECT_FALSE(m.Contains(c.b));
        m.Add(c.b, 3);  // the freed slot again
        EXPECT_EQ(*m.Find(c.b), 3);
        EXPECT_FALSE(m.Contains(c.a));
        const SlotMap<Cell, int> copy = m.Compacted();
        EXPECT_TRUE(copy.Contains(c.b));
        m.Clear();
        EXPECT_FALSE(m.Contains(c.b));
        m.Add(c.a, 4);
        EXPECT_EQ(*m.Find(c.a), 4);
    }
}

namespace {

// Moving an entry leaves the map exactly as removing it, removing the target
// and adding it there would (slots, free slots, filter), whatever the map held:
// random tables of a few cells, moves onto free, held and the same cells.
TEST(SlotMap, MoveLeavesTheMapAsRemoveRemoveAddWould) {
    struct Cell {
        int x = 0, y = 0;
        bool operator==(const Cell&) const = default;
        int SlotBit() const { return (x & 7) | (y & 7) << 3; }
    };
    std::mt19937 random(11);
    // Only 12 different cells exist, so duplicate adds and moves onto held cells come up often.
    auto cell = [&] { return Cell{static_cast<int>(random() % 4), static_cast<int>(random() % 3)}; };
    int moved = 0, onto = 0;
    for (int round = 0; round < 200; ++round) {
        SlotMap<Cell, int> moving, reference;
        for (int step = 0; step < 30; ++step) {
            const Cell a = cell(), b = cell();
            switch (random() % 3) {
                case 0:
                    moving.Add(a, step);
                    reference.Add(a, step);
                    break;
                case 1:
                    moving.Remove(a);
                    reference.Remove(a);
                    break;
                default: {
                    const int* value = reference.Find(a);
                    const bool held = value != nullptr;
                    if (held) {
                        // The value is copied first because Remove resets the slot that the
                        // pointer refers to.
                        const int kept = *value;
                        onto += reference.Contains(b) && !(a == b);
                        // If b is held, its slot is freed last and so is the one Add takes,
                        // leaving a's slot free. If b is free or equals a, the entry returns to
                        // a's slot.
                        reference.Remove(a);
                        reference.Remove(b);
                        reference.Add(b, kept);
                        ++moved;
                    }
                    EXPECT_EQ(moving.Move(a, b), held);
                }
            }
            // This equality covers slot layout, free list order, count and filter, so it is
            // stricter than SameEntries.
            ASSERT_TRUE(moving == reference) << "round " << round << ", step " << step;
        }
    }
    // The table reached both kinds of move.
    EXPECT_GT(moved, 100);
    EXPECT_GT(onto, 20);
}

}  // namespace

namespace {

// Every cell of boards up to 8 x 8, shapes that are not square included: the
// column-wise bits must hold the same cells as the row-wise ones.
TEST(CellBits, RowsToColumnsMovesEveryCell) {
    std::mt19937_64 random(7);
    const int shapes[][2] = {{1, 1}, {7, 7}, {8, 8}, {3, 5}, {5, 3}, {8, 2}, {2, 8}, {1, 8}, {8, 1}};
    for (const auto& shape : shapes) {
        const int w = shape[0], h = shape[1];
        for (int round = 0; round < 50; ++round) {
            // Shifting a 64-bit value by 64 is undefined, so the full 8 x 8 board gets its mask
            // separately.
            const uint64_t all = w * h == 64 ? ~uint64_t{0} : (uint64_t{1} << (w * h)) - 1;
            const uint64_t rows = random() & all;
            // Bit x + y * w moves to x * h + y: on a 3 x 5 board, cell (2, 1) goes from bit 5 to
            // bit 11.
            uint64_t expected = 0;
            for (int x = 0; x < w; ++x)
                for (int y = 0; y < h; ++y)
                    if (rows >> (x + y * w) & 1u) expected |= uint64_t{1} << (x * h + y);
            EXPECT_EQ(cellbits::RowsToColumns(rows, w, h), expected) << w << " x " << h;
        }
    }
}

TEST(CellBits, PackFlagsKeepsEachFlagsPlace) {
    uint8_t flags[64] = {};
    // The chosen places are the first and last flags and both sides of a byte boundary and of the
    // 32-bit middle.
    for (int k : {0, 7, 8, 31, 32, 63}) flags[k] = 1;
    EXPECT_EQ(cellbits::PackFlags(flags), (uint64_t{1} << 0) | (uint64_t{1} << 7) |
                                               (uint64_t{1} << 8) | (uint64_t{1} << 31) |
                                               (uint64_t{1} << 32) | (uint64_t{1} << 63));
}

}  // namespace
