// Swaps, match finding and merging, resolution of a match list.
#include "match3/board/Board.h"
#include "match3/board/CellBits.h"
#include "match3/board/IntrospectiveSort.h"

#include <bit>
#include <cstring>

namespace {

// Accepts the four single-step directions and turns away anything else, such as a none value or a
// number cast to the enum.
bool IsDirection(Board::Directions d) {
    return d == Board::Directions::Top || d == Board::Directions::Bottom ||
           d == Board::Directions::Left || d == Board::Directions::Right;
}

// Three-way result for the sorts below. Comparing instead of returning a - b keeps extreme values
// from overflowing.
int Compare(int a, int b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

// Tries a swap and leaves it on the board only if it makes a run. ERROR means the swap is refused
// by a bad argument or an obstacle, INVALID means a disabled cell or no run, and VALID means the
// board is ready for FindMatches and then ResolveMatches.
int Board::Move(int x, int y, Directions direction, bool /*simulated*/) {
    if (!InBoard(x, y) || !IsDirection(direction)) {
        Report(BoardLogLevel::Warning,
               "Board: swap outside the board or without direction refused");
        return ERROR;
    }
    const Cell c0{x, y};
    const Cell c1 = c0 + DirectionOffset(direction);
    // Recorded before the obstacle checks, so a refused swap also replaces the previous pair.
    // PairMatch and ResolveMatches read these cells later.
    userInput[0] = c0;
    userInput[1] = c1;

    if (FrozenAt(c0) || FrozenAt(c1)) return ERROR;
    if (InLockedList(c0) || InLockedList(c1)) return ERROR;
    for (const Cell& b : BOX_COORDINATES)
        if (b == c0 || b == c1) return ERROR;
    if (AcumulatorAtCell(c0) || AcumulatorAtCell(c1)) return ERROR;

    if (CellValue(c0) == DISABLED || CellValue(c1) == DISABLED) return INVALID;

    // Clears what an earlier pair of specials left behind, so that it cannot affect how this swap
    // is resolved.
    transformZeroOffset = {0, 0};
    transformOneOffset = {0, 0};
    matchCombineTwoSpecials = false;

    const Special* s0 = transformsLocations.Find(c0);
    const Special* s1 = transformsLocations.Find(c1);
    // Two specials need no run. The codes stay unswapped, and the flag makes FindMatches add the
    // two cells as a match of their own until ResolveMatches clears it.
    if (s0 && s1) {
        CombineTwoSpecialsBoardModifications(*s0, *s1);
        matchCombineTwoSpecials = true;
        return VALID;
    }

    const int i0 = Index(c0);
    const int i1 = Index(c1);
    std::swap(values[i0], values[i1]);
    // The cheap test comes first: a run created by the swap must pass through one of the two
    // cells. Only when it finds nothing is the rest of the board considered.
    bool run = RunThrough(c0) || RunThrough(c1);
    if (!run) {
        std::swap(values[i0], values[i1]);
        // A board known to hold no run gains one only through the swapped cells.
        const bool quiet = KnownQuiet();
        if (!quiet) {
            // Other runs may already be standing elsewhere, and they also make the swap valid, so
            // the whole board is searched with the swap in place. It is undone again only if that
            // search fails.
            std::swap(values[i0], values[i1]);
            run = AnyRun();
            if (!run) std::swap(values[i0], values[i1]);
        }
        // The codes are back in their old places here, so these RunThrough calls test the board as
        // it was before the swap. If they find nothing either, that board holds no run at all, and
        // the next failed swap on it can skip AnyRun.
        if (!run) {
            // No run after the swap: any run before it went through the two cells.
            if (!quiet && !RunThrough(c0) && !RunThrough(c1)) RememberQuiet();
            return INVALID;
        }
    }
    // The specials are copied before the removals because s0 and s1 are pointers obtained from the
    // map that is about to change. At most one of them is set here, since a pair has already
    // returned above.
    const bool had0 = s0 != nullptr;
    const bool had1 = s1 != nullptr;
    const Special special0 = had0 ? *s0 : Special{};
    const Special special1 = had1 ? *s1 : Special{};
    transformsLocations.Remove(c0);
    transformsLocations.Remove(c1);
    // The special follows its tile: the one from c0 now belongs to c1, and the other way round.
    // Without this it would stay behind on the tile that came in.
    if (had0) transformsLocations.Add(c1, special0);
    if (had1) transformsLocations.Add(c0, special1);
    MoveActionTiles();
    return VALID;
}

// Previews a swap without keeping it. True means that the swap could be examined, not that it
// matches: the caller has to look at whether out holds anything.
bool Board::IsValid(int x, int y, Directions direction, MatchList& out) {
    out.clear();
    if (!IsDirection(direction)) return false;
    const Cell c0{x, y};
    const Cell c1 = c0 + DirectionOffset(direction);
    if (CellValue(c0) == DISABLED || CellValue(c1) == DISABLED) return false;
    transformZeroOffset = {0, 0};
    transformOneOffset = {0, 0};
    if (HasTransform(c0) && HasTransform(c1)) {
        // A pair of specials is reported as one two-cell match without searching the board. Its
        // value of 0 is a filler, not the colour of either cell.
        out.emplace_back(0, CellList{c0, c1}, Transforms::None);
        return true;
    }
    const int i0 = Index(c0);
    const int i1 = Index(c1);
    // FindMatches reads the live board, so the swap is made in place and undone straight after. An
    // early exit between the two swaps would leave the board changed.
    std::swap(values[i0], values[i1]);
    FindMatches(out);
    std::swap(values[i0], values[i1]);
    return true;
}

Board::MatchList Board::FindMatches() {
    MatchList out;
    FindMatches(out);
    return out;
}

// Hands out an empty list, reusing a pooled one where possible. Clearing a vector keeps its
// capacity, so repeated searches allocate less.
std::shared_ptr<Board::CellList> Board::TakeCellList() {
    auto& lists = cellPool_.lists;
    if (lists.empty()) return std::make_shared<CellList>();
    std::shared_ptr<CellList> cells = std::move(lists.back());
    lists.pop_back();
    cells->clear();
    return cells;
}

// Moves the match's list into the pool, which leaves match.coordinates null. The match must then
// be erased or overwritten before its cells are read again.
void Board::Recycle(Match& match) {
    // Only a list no other match (or caller) still holds can be reused.
    constexpr std::size_t kPoolLimit = 64;
    // Pooling a list that is still shared would let a later TakeCellList clear it under its other
    // holder. Once 64 lists are waiting, further ones are simply freed.
    if (match.coordinates && match.coordinates.use_count() == 1 &&
        cellPool_.lists.size() < kPoolLimit)
        cellPool_.lists.push_back(std::move(match.coordinates));
}

void Board::Recycle(MatchList& list) {
    for (Match& m : list) Recycle(m);
    list.clear();
}

// Builds the match for two swapped specials from userInput, so Move must have run first. The order
// matters: FireSpecialsInMatches takes the first cell as the origin and the second as the place
// where both go off.
Board::Match Board::PairMatch() {
    std::shared_ptr<CellList> cells = TakeCellList();
    cells->push_back(userInput[0]);
    cells->push_back(userInput[1]);
    return Match(CellValue(userInput[1]), std::move(cells), Transforms::None);
}

// True if the board fits one 64-bit word with cell (x, y) at bit x + y * width. The limit of 16 on
// the width also keeps the shifts by width and 2 * width below 64, where a shift would be
// undefined.
bool Board::UsesPairMasks() const {
    return minMatch == 3 && width > 0 && height > 0 && width <= 16 && height <= 16 &&
           width * height <= 64 && static_cast<int>(values.size()) == width * height;
}

using cellbits::PackFlags;

// Marks equal neighbours: an across bit pairs a cell with the one to its right, a down bit with
// the one below. A row 2 2 2 5 at the top left gives across bits 0 and 1. Call it only when
// UsesPairMasks holds, since the flag arrays have 64 places.
Board::PairMasks Board::Pairs() const {
    // Flags first (a plain loop the compiler vectorises), then bits.
    const int* v = values.data();
    const int w = width;
    const int n = w * height;
    uint8_t across[64] = {};
    uint8_t down[64] = {};
    // Testing one side against ACTION is enough, because the two codes must be equal anyway. This
    // loop also compares a row's last cell with the next row's first; those bits are masked off at
    // the end.
    for (int i = 0; i + 1 < n; ++i) across[i] = (v[i] == v[i + 1]) & (v[i] != ACTION);
    for (int i = 0; i + w < n; ++i) down[i] = (v[i] == v[i + w]) & (v[i] != ACTION);
    // The last cell of a row pairs with no cell across.
    uint64_t rowEnds = 0;
    for (int i = w - 1; i < n; i += w) rowEnds |= uint64_t{1} << i;
    return {PackFlags(across) & ~rowEnds, PackFlags(down)};
}

// Two pairs in succession make three equal cells, so a start is a pair whose next cell is paired
// too. Across bits 0 and 1 give a start at bit 0. A run of four has two starts, which AppendRuns
// joins.
uint64_t Board::RunStarts(const PairMasks& p, uint64_t& downStarts) const {
    // The last cell of a row never pairs across, so no run wraps to the next row.
    downStarts = p.down & (p.down >> width);
    return p.across & (p.across >> 1);
}

// Turns the masks into matches, across runs row by row and then down runs column by column. This
// is the order in which the scanning path of FindMatches lists them, so both paths hand
// MergeInPlace the same input.
void Board::AppendRuns(MatchList& out, const PairMasks& p, uint64_t acrossStarts,
                       uint64_t downStarts) {
    const int w = width;
    const int* v = values.data();
    // A run is a stretch of paired cells; its first cell is the lowest
    // covered cell left in its line.
    uint64_t across = acrossStarts | acrossStarts << 1 | acrossStarts << 2;
    // For four equal cells at bits 0 to 3 the starts are 0 and 1 and the covered bits 0 to 3. The
    // walk along the pairs goes from 0 to 3, emits four cells and clears those bits, so the run is
    // listed once.
    while (across != 0) {
        const int first = std::countr_zero(across);
        int last = first;
        while (p.across >> last & 1u) ++last;
        std::shared_ptr<CellList> cells = TakeCellList();
        const int y = first / w;
        for (int i = first; i <= last; ++i) cells->push_back({i - y * w, y});
        out.emplace_back(v[first], std::move(cells), Transforms::None);
        // Shifting a 64-bit value by 64 is undefined, so a run ending in bit 63 clears the mask
        // directly.
        across &= last >= 63 ? 0 : ~uint64_t{0} << (last + 1);
    }
    if (downStarts == 0) return;
    const uint64_t down = downStarts | downStarts << w | downStarts << (2 * w);
    // Neighbours in a column lie w bits apart, so taking the lowest set bit would mix the columns.
    // Each column is walked by itself instead.
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < height;) {
            const int first = x + y * w;
            if (!(down >> first & 1u)) {
                ++y;
                continue;
            }
            // Cells in the bottom row never have a down bit, which stops this walk inside the
            // board.
            int last = y;
            while (p.down >> (x + last * w) & 1u) ++last;
            std::shared_ptr<CellList> cells = TakeCellList();
            for (int k = y; k <= last; ++k) cells->push_back({x, k});
            out.emplace_back(v[first], std::move(cells), Transforms::None);
            // Continues below the run, so its remaining covered cells do not start a second match.
            y = last + 1;
        }
    }
}

// Fills out with the merged runs on the board, recycling the lists it held before. Small boards
// with minMatch 3 use the bit masks, others the line scan.
void Board::FindMatches(MatchList& out) {
    Recycle(out);
    if (UsesPairMasks()) {
        // Most calls end a cascade on a quiet board: the masks alone answer them.
        const PairMasks pairs = Pairs();
        uint64_t downStarts = 0;
        const uint64_t acrossStarts = RunStarts(pairs, downStarts);
        if (acrossStarts != 0 || downStarts != 0) {
            AppendRuns(out, pairs, acrossStarts, downStarts);
            MergeInPlace(out);
        }
        // Added after the merge so that the pair stays a separate match of two cells, even beside
        // a run of the same colour. The flag is left set, so repeated searches before
        // ResolveMatches add the pair each time.
        if (matchCombineTwoSpecials) out.push_back(PairMatch());
        return;
    }
    MatchList& vertical = scratchVertical_;
    MatchList& horizontal = scratchHorizontal_;
    vertical.clear();
    horizontal.clear();
    const int* v = values.data();

    // One line: `count` cells from `start` in steps of `step`. A run is a
    // stretch of one code other than ACTION; runs of minMatch or more are kept
    // with their cells in line order.
    const int w = width;
    const int action = ACTION;
    const int least = minMatch;
    auto scan = [this, v, w, action, least](MatchList& into, Cell start, Cell step, int count) {
        const int first = start.x + start.y * w;
        const int stride = step.x + step.y * w;
        int i = 0;
        while (i < count) {
            const int code = v[first + i * stride];
            int j = i + 1;
            if (code != action)
                while (j < count && v[first + j * stride] == code) ++j;
            if (code != action && j - i >= least) {
                std::shared_ptr<CellList> cells = TakeCellList();
                cells->reserve(static_cast<std::size_t>(j - i));
                for (int k = i; k < j; ++k)
                    cells->push_back({start.x + k * step.x, start.y + k * step.y});
                into.emplace_back(code, std::move(cells), Transforms::None);
            }
            // j is at least i + 1, so the scan advances even over ACTION cells and single tiles.
            i = j;
        }
    };

    for (int x = 0; x < width; ++x) scan(vertical, {x, 0}, {0, 1}, height);
    for (int y = 0; y < height; ++y) scan(horizontal, {0, y}, {1, 0}, width);

    if (!horizontal.empty() || !vertical.empty()) {
        // Horizontal runs go first although the vertical ones were scanned first, to match the
        // order of AppendRuns.
        for (Match& m : horizontal) out.push_back(std::move(m));
        for (Match& m : vertical) out.push_back(std::move(m));
        vertical.clear();
        horizontal.clear();
        MergeInPlace(out);
    }
    if (matchCombineTwoSpecials) out.push_back(PairMatch());
}

// Tells whether a run of three includes c, which must lie on the board. For another minMatch or a
// size mismatch it answers for the whole board instead, so true may then come from a run
// elsewhere.
bool Board::RunThrough(Cell c) const {
    if (minMatch != 3 || static_cast<int>(values.size()) != width * height) return AnyRun();
    const int* v = values.data();
    const int code = v[Index(c)];
    if (code == ACTION) return false;
    int left = 0, right = 0, up = 0, down = 0;
    while (left < 2 && c.x - left - 1 >= 0 && v[Index(c.x - left - 1, c.y)] == code) ++left;
    while (right < 2 && c.x + right + 1 < width && v[Index(c.x + right + 1, c.y)] == code) ++right;
    // With c itself, two equal neighbours make three. One on each side also counts, so c may be
    // the middle or an end of the run. Looking two cells each way is therefore enough.
    if (left + right >= 2) return true;
    while (up < 2 && c.y - up - 1 >= 0 && v[Index(c.x, c.y - up - 1)] == code) ++up;
    while (down < 2 && c.y + down + 1 < height && v[Index(c.x, c.y + down + 1)] == code) ++down;
    return up + down >= 2;
}

// Compares the board with the last one found to hold no run. Because the codes themselves are
// compared, code that changes cells has no flag to reset. The width is checked too, since the same
// codes in rows of another length can form runs.
bool Board::KnownQuiet() const {
    if (!quietKnown_ || quietWidth_ != width || quietValues_.size() != values.size()) return false;
    // Whole-array difference without an early exit (vectorised; no library call).
    const int* a = values.data();
    const int* b = quietValues_.data();
    unsigned differ = 0;
    // XOR gives 0 for equal codes, and OR keeps any difference found along the way.
    for (size_t i = 0, n = values.size(); i < n; ++i)
        differ |= static_cast<unsigned>(a[i] ^ b[i]);
    return differ == 0;
}

// Stores the current codes as a board without runs. The caller must have established that first,
// as Move does, because nothing is tested here.
void Board::RememberQuiet() {
    quietKnown_ = true;
    quietWidth_ = width;
    quietValues_ = values;
}

// Answers whether FindMatches would find a run, without building any lists. It picks the fastest
// test that fits the board size and minMatch.
bool Board::AnyRun() const {
    if (UsesPairMasks()) {
        uint64_t downStarts = 0;
        return RunStarts(Pairs(), downStarts) != 0 || downStarts != 0;
    }
    const int* v = values.data();
    if (minMatch == 3 && width > 0 && height > 0 &&
        static_cast<int>(values.size()) == width * height) {
        // Three equal codes in a line, ACTION never part of a run (the result
        // of the general walk below).
        const int w = width;
        // Stopping two rows short of the bottom keeps i + 2 * w inside the array. The across loop
        // likewise stops two cells short of the row end, so no run wraps into the next row.
        for (int y = 0; y + 2 < height; ++y)
            for (int i = y * w, end = i + w; i < end; ++i) {
                const int a = v[i];
                if (a == v[i + w] && a == v[i + 2 * w] && a != ACTION) return true;
            }
        for (int y = 0; y < height; ++y)
            for (int i = y * w, end = i + w - 2; i < end; ++i) {
                const int a = v[i];
                if (a == v[i + 1] && a == v[i + 2] && a != ACTION) return true;
            }
        return false;
    }
    // Counts equal codes along a line for other values of minMatch. An ACTION cell leaves
    // hasCurrent false, so a row of them restarts the count at each cell and never becomes a run.
    auto line = [this](Cell c, Cell step, int count) {
        bool hasCurrent = false;
        int current = 0;
        int length = 1;
        for (int i = 0; i < count; ++i, c = c + step) {
            const int code = values[Index(c)];
            if (hasCurrent && code == current) {
                if (++length >= minMatch) return true;
                continue;
            }
            length = 1;
            hasCurrent = code != ACTION;
            current = code;
        }
        return length >= minMatch;
    };
    for (int x = 0; x < width; ++x)
        if (line({x, 0}, {0, 1}, height)) return true;
    for (int y = 0; y < height; ++y)
        if (line({0, y}, {1, 0}, width)) return true;
    return false;
}

Board::MatchList Board::MergeMatches(MatchList horizontal, MatchList vertical) {
    MatchList list = std::move(horizontal);
    for (Match& m : vertical) list.push_back(std::move(m));
    MergeInPlace(list);
    return list;
}

// Joins touching matches of one colour, so that crossing runs become a single match, then orders
// the result by cell count.
void Board::MergeInPlace(MatchList& list) {
    // Ordered by the colour's position in the colour set rather than by its
    // code: the two devices of a match hold the same positions under
    // different codes (0 and 2 exchanged), and both must order alike.
    IntrospectiveSort(list, [this](const Match& a, const Match& b) {
        return Compare(ColourRank(a.value), ColourRank(b.value));
    });

    bool merged = true;
    // The search restarts after each join, because the grown match may now touch one that was
    // already passed over. The loop ends after a full search without a join.
    while (merged) {
        merged = false;
        for (size_t i = 0; i < list.size() && !merged; ++i) {
            for (size_t j = 0; j < list.size(); ++j) {
                if (j == i) continue;
                if (list[i].value == list[j].value && list[i].IsNeighbour(list[j])) {
                    CellList& into = *list[i].coordinates;
                    if (list[j].coordinates == list[i].coordinates) {
                        // One list held twice: append a copy of itself.
                        CellList& extra = scratchMergeCells_;
                        // Inserting a vector's own range into itself is undefined, since the
                        // insert may reallocate the storage being read. The copy avoids that.
                        extra = into;
                        into.insert(into.end(), extra.begin(), extra.end());
                    } else {
                        const CellList& extra = *list[j].coordinates;
                        into.insert(into.end(), extra.begin(), extra.end());
                    }
                    Recycle(list[j]);
                    list.erase(list.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                    break;
                }
            }
        }
    }
    // Joined runs both list the cell where they cross: three across and three down with a shared
    // corner give six entries for five cells. Duplicates must go before the sort, which relies on
    // Count.
    for (Match& m : list) RemoveDuplicates(m);
    IntrospectiveSort(list,
                      [](const Match& a, const Match& b) { return Compare(a.Count(), b.Count()); });
}

// Negative codes keep their value and rank below the listed ones; unlisted codes rank after them.
// With validValues {2, 1, 0}, code 2 ranks 0, code 0 ranks 2 and code 7 ranks 3 + 7 = 10.
int Board::ColourRank(int code) const {
    if (code < 0) return code;
    for (size_t i = 0; i < validValues.size(); ++i)
        if (validValues[i] == code) return static_cast<int>(i);
    return static_cast<int>(validValues.size()) + code;
}

// Compacts the list in place and keeps the first occurrence of each cell, so the order of the
// remaining cells does not change.
void Board::RemoveDuplicates(Match& match) {
    CellList& cells = *match.coordinates;
    size_t kept = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        bool seen = false;
        for (size_t k = 0; k < kept && !seen; ++k) seen = cells[k] == cells[i];
        if (!seen) cells[kept++] = cells[i];
    }
    cells.resize(kept);
}

// Sets off the specials lying in the matches. The size decides how: two cells are a swapped pair,
// other sizes fire cell by cell. anyFired is only ever raised, so the caller must start it at
// false.
void Board::FireSpecialsInMatches(MatchList& matches, bool& anyFired) {
    for (Match& m : matches) {
        const CellList& cells = *m.coordinates;
        if (cells.size() > 2) {
            for (size_t k = 0; k < cells.size(); ++k)
                if (ResolveTransform(cells[k], {0, 0}, false)) anyFired = true;
        } else if (cells.size() == 2) {
            const Cell first = cells[0];
            const Cell second = cells[1];
            const Special* noted = transformsLocations.Find(first);
            if (!noted) {
                Report(BoardLogLevel::Warning, "Board: pair match without a special skipped");
                continue;
            }
            // Copied because the entry is removed before it is used again.
            const Special special = *noted;
            if (ResolveTransform(second, transformOneOffset, true)) anyFired = true;
            // The second special has had its turn, so the first one takes its place and goes off
            // from the same cell. Leaving it at the first cell, which ResolveMatches has already
            // emptied, would let the chain loop pick it up again.
            transformsLocations.Remove(first);
            transformsLocations.Remove(second);
            transformsLocations.Add(second, special);
            if (ResolveTransform(second, transformZeroOffset, true)) anyFired = true;
        } else if (cells.size() == 1) {
            if (ResolveTransform(cells[0], {0, 0}, false)) anyFired = true;
        }
    }
}

// Clears the matches from the board in a fixed order: choose new specials, fire old ones, empty
// the cells, let obstacles react, count points and booster charge, then place the new specials.
void Board::ResolveMatches(MatchList& matches) {
    std::vector<int>& kept = scratchValues_;
    // The codes before any clearing, needed later to count which booster-coloured tiles
    // disappeared.
    kept = values;

    // The obstacle layers do not change until the obstacles react (specials
    // and removals change cells only): one table of the cells holding an
    // obstacle answers ActionAt(c) != None meanwhile.
    std::vector<char>& obstacle = scratchObstacleCells_;
    obstacle.assign(values.size(), 0);
    auto mark = [&](const Cell& c) {
        if (InBoard(c)) obstacle[static_cast<size_t>(Index(c))] = 1;
    };
    for (const Cell& c : EXTRA_POINTS_COORDINATES) mark(c);
    FROZEN_COORDINATES.ForEach([&](const Cell& c, int) { mark(c); });
    for (const Cell& c : LOCKED_COORDINATES) mark(c);
    for (const Cell& c : BOX_COORDINATES) mark(c);
    for (const Cell& c : SUN_COORDINATES) mark(c);
    ACUMULATOR_VALUES.ForEach([&](const Cell& c, int) { mark(c); });
    obstacleMask_.mask = &obstacle;
    // Resets the pointer on every way out, including an exception, so that no later call consults
    // a table from a finished resolution.
    struct ClearMask {
        Transient& held;
        ~ClearMask() { held.mask = nullptr; }
    } clearMask{obstacleMask_};

    // Decided while the cells still hold their codes. The result is kept in the match and used at
    // the very end.
    for (Match& m : matches) m.transform = GetTransformForMatch(m);

    if (matchCombineTwoSpecials) {
        matchCombineTwoSpecials = false;
        for (Match& m : matches) {
            if (m.Count() == 2) {
                const Cell c = (*m.coordinates)[0];
                // The moved special's own cell is emptied before the specials fire. Only the first
                // two-cell match is treated this way.
                if (InBoard(c)) values[Index(c)] = EMPTY;
                break;
            }
        }
    }

    bool anyFired = false;
    FireSpecialsInMatches(matches, anyFired);

    if (anyFired) {
        CellList chained;
        // A blast can empty cells that hold further specials, so passes repeat until none lies on
        // an EMPTY cell. The cells are collected first because firing can change the map being
        // walked. The loop relies on ResolveTransform to use up the specials it is given.
        for (;;) {
            chained.clear();
            transformsLocations.ForEach([&](const Cell& c, const Special&) {
                if (CellValue(c) == EMPTY) chained.push_back(c);
            });
            if (chained.empty()) break;
            for (const Cell& c : chained) ResolveTransform(c, {0, 0}, false);
        }
    }

    for (const Match& m : matches) {
        const bool counts = m.Count() > 2;
        for (const Cell& c : *m.coordinates) {
            if (!InBoard(c)) continue;
            const int index = Index(c);
            const int code = values[index];
            // A cell already emptied by a special or an earlier match is not reported again. Cells
            // of a pair and cells under an obstacle are emptied without a report.
            if (code != EMPTY && counts && !obstacle[static_cast<size_t>(index)])
                controller_->TileRemoved(code, Transforms::None, Espciales::None, c.x, c.y);
            values[index] = EMPTY;
        }
    }

    // The obstacle layers may change from here on, so the table must be out of use before they
    // react.
    obstacleMask_.mask = nullptr;
    ResolveMatchesForActionTiles(matches);

    controller_->IncrementPoints(*this);

    const int side = controller_->Player();
    // Any other player number has no booster and would index outside the two colours.
    if (side == 0 || side == 1) {
        const int boosterColor = controller_->BoostersColors()[side];
        // Counted first (the controller only adds up), then reported one by one.
        const int* before = kept.data();
        const int* after = values.data();
        int charged = 0;
        // Counts cells that held the booster colour before and are EMPTY now, whether a match or a
        // special cleared them. This has to precede the placing of new specials, which fills some
        // of those cells again.
        for (size_t i = 0, n = values.size(); i < n; ++i)
            charged += (before[i] == boosterColor) & (after[i] == EMPTY);
        for (int k = 0; k < charged; ++k) controller_->IncrementBoosterPoints(1);
    }

    // Places the special each match has earned, in the match's own colour. A swapped cell is
    // preferred, the first before the second, so it appears where the player moved; a random
    // number is drawn only when the match contains neither.
    for (Match& m : matches) {
        if (m.transform == Transforms::None || m.Count() == 0) continue;
        Cell chosen;
        if (m.Contains(userInput[0])) {
            chosen = userInput[0];
        } else if (m.Contains(userInput[1])) {
            chosen = userInput[1];
        } else {
            chosen = (*m.coordinates)[controller_->Random(0, m.Count())];
        }
        SetCell(chosen.x, chosen.y, m.value, m.transform);
        controller_->SpecialMatchMade(m.transform);
    }
}
