/*
 * Plays one side of a match from a worker thread: it waits for published snapshots, picks a move,
 * helper or booster on a private copy of the board, and leaves the action in the screen's slot.
 * The decision walks a priority table, where each row is a strategy with a percentage per level,
 * and board strategies try out swaps and undo them. The worker reads snapshots, while the posted
 * closure touches the live match and checks it again, since the turn may have moved on. `stop_`,
 * `processed_` and one condition variable link the worker with callers that stop it or wait for
 * it. Settings, generator and counters are reset before the thread starts.
 */
#include "match3/bot/Bot.h"

#include <algorithm>
#include <climits>

#include "framework/Trace.h"
#include "engine/ThreadName.h"

namespace {

// Judged on the snapshot alone: the side must be on turn with actions left. A helper missing from
// the side's list counts as none in stock.
bool CanUseHelper(const GameController::Snapshot& w, DuelHelper helper, int side) {
    if (helper == DuelHelper::None || side != w.player || w.actionsLeft <= 0) return false;
    for (const auto& h : w.helpers[static_cast<std::size_t>(side)])
        if (h.helper == helper) return h.count > 0;
    return false;
}

// Looks at points only, not at whose turn it is; the closure in HandOver asks the live controller
// again before the booster is used.
bool CanUseBooster(const GameController::Snapshot& w, int side) {
    const std::size_t s = static_cast<std::size_t>(side);
    return w.boostersPoints[s] >= w.boostersPointsMax[s];
}

}  // namespace

// ---------------------------------------------------------------- brain

void BotBrain::InitializePriority(const Bot_RCSettings& s, int playerRank, bool drawLevel) {
    // With fewer than two values RetardTime keeps what it had. Taking min and max lets the
    // settings name the bounds in either order, so Think can interpolate from low to high.
    if (s.DELAY_SECONDS.size() >= 2)
        RetardTime = {static_cast<float>(std::min(s.DELAY_SECONDS[0], s.DELAY_SECONDS[1])),
                      static_cast<float>(std::max(s.DELAY_SECONDS[0], s.DELAY_SECONDS[1]))};
    table = BotPriorityTable::BuiltIn();
    if (!s.PRIORITY_CONFIG.empty()) {
        std::string error;
        if (auto parsed = BotPriorityTable::Parse(s.PRIORITY_CONFIG, &error))
            table = std::move(*parsed);
        else
            Trace::LogError("Bot: PRIORITY_CONFIG rejected (" + error + "); built-in table kept");
    }
    // Ranks count from 1, table columns from 0. The lowest rank gets no random shift. Example:
    // rank 4 with range -1 and 1 gives 3, then NextInt(2, 5), so 2, 3 or 4, as the upper bound is
    // exclusive.
    BotLevel = playerRank - 1;
    if (drawLevel && BotLevel > 0) {
        int lo = 0, hi = 0;
        if (s.LEVEL_RANGE.size() >= 2) {
            lo = std::min(s.LEVEL_RANGE[0], s.LEVEL_RANGE[1]);
            hi = std::max(s.LEVEL_RANGE[0], s.LEVEL_RANGE[1]);
        }
        BotLevel = rng.NextInt(BotLevel + lo, BotLevel + hi + 1);
    }
    // The inner max keeps the upper bound at 0 or more, because std::clamp is undefined when its
    // bounds are reversed.
    BotLevel = std::clamp(BotLevel, 0, std::max(0, table.levels - 1));
}

// Returns the brain's single scratch board, so the next call overwrites what an earlier caller
// still refers to. The controller is refilled on each call because callers may pass different
// generators and sides; it keeps a pointer to the generator, which must outlive the search.
Board& BotBrain::PrepareBoard(const GameController::Snapshot& w, MatchGenerator& generator,
                              int side) {
    if (!controller_) controller_ = std::make_unique<BotBoardController>();
    controller_->rng = &generator;
    controller_->side = side;
    controller_->colors = w.boostersColors;
    controller_->tutorial = w.isTutorial;
    // The first copy swaps the match's controller for the bot's own and drops view and log, so
    // trial swaps don't reach them. Later calls refresh the state only.
    if (!board_) {
        board_ = std::make_unique<Board>(*w.board);
        board_->SetController(*controller_);
        board_->SetView(nullptr);
        board_->SetLog(nullptr);
    } else {
        board_->CopyStateFrom(*w.board);
    }
    return *board_;
}

// Tries every direction from every cell and lets `filter` judge each resulting match. A swap that
// forms two accepted matches is listed twice and so weighs double when MakeMove draws among the
// candidates.
template <class Filter>
std::vector<BotBrain::Found> BotBrain::GetPossibleMoves(Board& board, const Board& before,
                                                        Filter&& filter) {
    std::vector<Found> found;
    if (!pristine_)
        pristine_ = std::make_unique<Board>(board);
    else
        pristine_->CopyStateFrom(board);
    // Copied by value because the swaps work on `board` itself; filters get the specials as they
    // stood before the swap.
    const Board::TransformTable specialsAtStart = board.transformsLocations;
    for (int x = 0; x < board.width; ++x) {
        // Checked once per column. A partial list is thrown away, and callers test Stopped() again
        // to tell an interrupted search from one without moves.
        if (Stopped()) {
            found.clear();
            return found;
        }
        for (int y = 0; y < board.height; ++y) {
            for (Board::Directions d : directions) {
                const int r = board.Move(x, y, d, true);
                if (r == Board::VALID) {
                    Board::MatchList matches = board.FindMatches();
                    for (Board::Match& m : matches) {
                        m.transform = board.GetTransformForMatch(m);
                        bool accept = false, plain = false;
                        // `board` holds the swap: obstacles are read where it put them.
                        filter(m, board, specialsAtStart, accept, plain);
                        if (accept)
                            found.push_back(
                                {BotCandidate{x, y, d, DuelHelper::None, false}, plain});
                    }
                }
                // Undone after refused swaps too, so that each direction starts from the same
                // position.
                board.CopyStateFrom(*pristine_);
            }
        }
    }
    ++searches;
    // Counts searches that did not leave the board equal to the snapshot; Decide publishes the
    // total.
    if (!board.SameState(before) || board.userInput != before.userInput) ++restoreMismatches;
    return found;
}

// Lists the candidates of one strategy, possibly none. Helper strategies read the snapshot
// directly, while match strategies run swaps on the scratch board. Only Booster draws from the
// generator here, and only when the booster is charged, so the sequence of draws depends on the
// position.
std::vector<BotCandidate> BotBrain::Strategy(BotStrategy strategy,
                                             const GameController::Snapshot& w,
                                             MatchGenerator& generator, int side) {
    std::vector<BotCandidate> out;
    auto collect = [&](auto&& filter) {
        Board& board = PrepareBoard(w, generator, side);
        for (const Found& f : GetPossibleMoves(board, *w.board, filter)) out.push_back(f.candidate);
    };
    auto holdsSpecial = [](const Board::Match& m, const Board::TransformTable& specials) {
        for (const auto& c : m.Cells())
            if (specials.Contains(c)) return true;
        return false;
    };
    const Board& live = *w.board;
    switch (strategy) {
        case BotStrategy::CreateTransform:
            collect([](const Board::Match& m, const Board&, const Board::TransformTable&, bool& a,
               bool&) { a = m.transform != Board::Transforms::None;
            });
            break;
        case BotStrategy::ExploteTransform:
            collect([&](const Board::Match& m, const Board&,
                        const Board::TransformTable& specials, bool& a,
                        bool&) { a = holdsSpecial(m, specials); });
            break;
        case BotStrategy::ExploteAction:
            collect([](const Board::Match& m, const Board& swapped, const Board::TransformTable&,
                       bool& a, bool&) {
                for (const auto& c : m.Cells())
                    if (swapped.ActionAt(c) != Board::Espciales::None) a = true;
            });
            break;
        case BotStrategy::TennisBallInTransform:
            if (CanUseHelper(w, DuelHelper::TennisBall, side))
                for (const Board::Cell& cell : live.transformsLocations.Keys())
                    out.push_back(
                        {cell.x, cell.y, Board::Directions::None, DuelHelper::TennisBall, false});
            break;
        case BotStrategy::ShuffleToAccessTransform:
            if (CanUseHelper(w, DuelHelper::Shuffle, side) && !live.transformsLocations.Empty())
                out.push_back({-1, -1, Board::Directions::None, DuelHelper::Shuffle, false});
            break;
        case BotStrategy::Booster:
            if (CanUseBooster(w, side)) {
                // Upper bounds are exclusive, so the cell lies on the board; what stands on it is
                // not considered.
                const int x = generator.NextInt(0, live.width);
                const int y = generator.NextInt(0, live.height);
                out.push_back({x, y, Board::Directions::None, DuelHelper::None, true});
            }
            break;
        case BotStrategy::NormalMatchBotColor: {
            const int color = w.boostersColors[static_cast<std::size_t>(side)];
            collect([color](const Board::Match& m, const Board&, const Board::TransformTable&,
                            bool& a, bool&) {
                a = m.Count() >= 3 && m.value == color;
            });
            break;
        }
        case BotStrategy::FailMatch: {
            // Decide grants this budget per turn. It is spent before the search, so a pass that
            // finds nothing uses it up as well.
            if (FailTimesLeft == 0) break;
            --FailTimesLeft;
            std::vector<BotCandidate> list;
            // Border cells are left out, so each listed swap has a neighbour on the board: on 7 x
            // 7, x and y run from 1 to 5, which gives 25 cells.
            for (int x = 1; x <= live.width - 2; ++x)
                for (int y = 1; y <= live.height - 2; ++y)
                    for (Board::Directions d : directions)
                        list.push_back({x, y, d, DuelHelper::None, false});
            collect([](const Board::Match&, const Board&, const Board::TransformTable&, bool& a,
                       bool&) { a = true; });
            // Needed before the subtraction: an interrupted search returns no valid moves, and
            // every swap in `list` would then pass as a failing one.
            if (Stopped()) {
                out.clear();
                break;
            }
            // What remains are swaps that form no match. A valid move listed twice is harmless, as
            // the second find comes back empty.
            for (const BotCandidate& valid : out) {
                auto it = std::find(list.begin(), list.end(), valid);
                if (it != list.end()) list.erase(it);
            }
            out = std::move(list);
            break;
        }
        case BotStrategy::NormalMatch: {
            Board& board = PrepareBoard(w, generator, side);
            const auto found =
                GetPossibleMoves(board, *w.board,
                                 [&](const Board::Match& m, const Board& swapped,
                                     const Board::TransformTable& specials, bool& a, bool& plain) {
                                     // Every match is accepted; `plain` only marks the modest
                                     // ones: exactly three cells, no special, and no obstacle
                                     // except on frozen cells.
                                     a = true;
                                     if (m.Count() != 3 || holdsSpecial(m, specials)) return;
                                     for (const auto& c : m.Cells()) {
                                         const auto kind = swapped.ActionAt(c);
                                         if (kind != Board::Espciales::None &&
                                             !swapped.FrozenAt(c))
                                             return;
                                     }
                                     plain = true;
                                 });
            // Plain threes push out all else, leaving bigger matches to other strategies. With 2
            // plain moves among 9 only those 2 remain; with none, all 9 do.
            const bool anyPlain = std::any_of(found.begin(), found.end(),
                                              [](const Found& f) { return f.plainThree; });
            for (const Found& f : found)
                if (!anyPlain || f.plainThree) out.push_back(f.candidate);
            break;
        }
    }
    return out;
}

// The first row that passes its percentage roll and yields a usable candidate decides, with a
// random pick among its candidates. An empty result means that no row did or that the worker is
// stopping.
std::optional<BotCandidate> BotBrain::MakeMove(const GameController::Snapshot& w, int side) {
    lastTried.clear();
    // The table's own priorities, ascending: the walk is as long as the table,
    // whatever numbers the remote text gives them.
    for (const auto& [priority, row] : table.rows) {
        (void)priority;
        if (Stopped()) return std::nullopt;
        const int pct =
            row.percents[static_cast<std::size_t>(std::clamp(BotLevel, 0, table.levels - 1))];
        // At 30 percent a draw of 0.42 gives 42 and skips the row, while 0.12 gives 12 and runs
        // it. The draw is made for each row reached, whatever its percentage.
        if (rng.NextDouble() * 100 >= pct) continue;
        lastTried.push_back(row.strategy);
        const auto candidates = Strategy(row.strategy, w, rng, side);
        if (Stopped()) return std::nullopt;
        // An empty list leaves NO_MOVES in place, which sends the walk on to the next row.
        BotCandidate c = NO_MOVES;
        if (!candidates.empty())
            c = candidates[static_cast<std::size_t>(
                rng.NextInt(0, static_cast<int>(candidates.size())))];
        if (c.helper == DuelHelper::TennisBall && !w.board->InBoard(c.x, c.y)) continue;
        if (c == NO_MOVES) continue;
        return c;
    }
    return std::nullopt;
}

// Same walk for a caller with its own generator and level, always for side 0. It takes the first
// permitted candidate instead of a random one, and leaves BotLevel and `lastTried` alone.
BotCandidate BotBrain::GetMoveByPriority(const GameController::Snapshot& w,
                                         MatchGenerator& generator, int level, bool enableTennis,
                                         bool enableShuffle, bool enableBooster) {
    const int column = std::clamp(level - 1, 0, std::max(0, table.levels - 1));
    for (const auto& [priority, row] : table.rows) {
        (void)priority;
        if (Stopped()) return NO_MOVES;
        if (generator.NextDouble() * 100 >= row.percents[static_cast<std::size_t>(column)])
            continue;
        for (const BotCandidate& c : Strategy(row.strategy, w, generator, 0)) {
            if (c.helper == DuelHelper::TennisBall && !enableTennis) continue;
            if (c.helper == DuelHelper::Shuffle && !enableShuffle) continue;
            if (c.booster && !enableBooster) continue;
            if (c == NO_MOVES) continue;
            return c;
        }
    }
    return NO_MOVES;
}

// ---------------------------------------------------------------- worker

Bot::Bot(GameController& controller, IMatchScreen& screen) : gc_(controller), screen_(screen) {}

// The worker is joined first, since it uses the members. The controller is cleared only if it
// still points here, so a successor stays registered.
Bot::~Bot() {
    Stop();
    if (gc_.ComputerOpponent() == this) gc_.SetComputerOpponent(nullptr);
}

void Bot::Start(int player) {
    // A worker that has finished on its own is still joinable, so Stop must run before another
    // Start.
    if (worker_.joinable()) {
        Trace::LogError("Bot: Start refused while a worker is alive");
        return;
    }
    side_ = player;
    // Assigning a new brain replaces the whole object, so the stop pointer has to be set after it.
    // Seeding from the match ties the bot's draws to the match seed.
    brain_ = BotBrain(gc_.Seed());
    brain_.stop = &stop_;
    const IDuelHost& host = gc_.Host();
    brain_.InitializePriority(host.BotSettings(), host.CurrentRank());
    level_.store(brain_.BotLevel);
    tutorial_ = gc_.IsTutorialMatch();
    tutorialDelay_ = host.BotSettings().DELAY_SECONDS_TUTORIAL;
    stop_.store(false);
    failed_.store(false);
    processed_.store(0);
    // A fresh counter per run: a closure left from an earlier run holds the old one and can't
    // disturb NewMoment.
    ranAt_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    decidedAny_ = false;
    lastTurn_ = UINT64_MAX;
    // Set before the thread exists, because Loop ends at once when it reads false.
    running_.store(true);
    worker_ = engine::StartNamedThread("bot", [this] { Loop(); });
}

void Bot::Stop() {
    running_.store(false);
    {
        // The flag changes under the mutex so that a waiter between testing its condition and
        // going to sleep can't miss the notification.
        std::lock_guard lock(mutex_);
        stop_.store(true);
    }
    wake_.notify_all();
    // A thread can't join itself, so a call from the worker only raises the flags.
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

bool Bot::SleepFor(std::chrono::milliseconds d) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, d, [this] { return stop_.load(); });
    return !stop_.load();
}

void Bot::MarkProcessed(std::uint64_t serial) {
    {
        std::lock_guard lock(mutex_);
        processed_.store(serial);
    }
    wake_.notify_all();
}

// Also true once a stop is requested, so true alone doesn't prove that the snapshot was handled;
// false means the time ran out.
bool Bot::WaitProcessed(std::uint64_t serial, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, timeout,
                          [&] { return processed_.load() >= serial || stop_.load(); });
}

// The closure may run after this bot is gone, so it captures no `this`: the counter is shared,
// while controller and screen must outlive the slot's content.
void Bot::HandOver(const BotCandidate& c, std::uint64_t turnSerial) {
    GameController* gc = &gc_;
    IMatchScreen* screen = &screen_;
    const int side = side_;
    std::shared_ptr<std::atomic<std::uint64_t>> ranAt = ranAt_;
    screen_.ActionSlot().Set(side, turnSerial, [gc, screen, side, c, ranAt] {
        // Whatever was published until now shows the board before this action.
        const auto latest = gc->LatestSnapshot();
        // Stored before acting, so a later snapshot showing the action's result is not taken for
        // an old one. With 12 as the latest serial, NewMoment refuses 12 and accepts 13.
        ranAt->store(latest ? latest->serial : 0);
        bool started = false;
        const bool play =
            gc->GameState() == GameController::GameStates::Play && gc->ActionsLeft() > 0;
        // Booster candidates carry helper None, so this test must come first or they would be
        // played as swaps.
        if (c.booster) {
            if (play && gc->CanUseBooster(side)) started = gc->UseBooster(c.x, c.y);
        } else if (c.helper != DuelHelper::None) {
            if (play) started = screen->UseHelper(side, c.helper, c.x, c.y);
        } else {
            started = screen->Move(c.x, c.y, c.direction) == Board::VALID;
        }
        // Nothing changed the board: offer the opponent a new decision.
        if (!started) gc->RepublishSnapshot();
    });
}

// Not a pure test: accepting a snapshot records its turn and counter. In turn 5 with the counter
// at 12, serial 13 is accepted and 14 refused; once an action has run at 14, serial 15 is
// accepted.
bool Bot::NewMoment(const GameController::Snapshot& snap) {
    if (snap.player != side_ || snap.state != GameController::GameStates::Play) return false;
    const std::uint64_t ranAt = ranAt_->load();
    // Published before its last action ran: that action is already playing on it.
    if (snap.serial <= ranAt) return false;
    // The same moment published again (the state set to Play twice, a pause ended):
    // it was decided on already.
    if (decidedAny_ && decidedTurn_ == snap.turnSerial && decidedRanAt_ == ranAt) return false;
    decidedAny_ = true;
    decidedTurn_ = snap.turnSerial;
    decidedRanAt_ = ranAt;
    return true;
}

// False tells the worker to end. With bounds of 1 and 3 seconds, a draw of 0.25 waits 1500 ms; a
// tutorial uses its fixed delay and draws nothing.
bool Bot::Think(std::uint64_t turnSerial) {
    double delay = 0;
    if (tutorial_) {
        delay = tutorialDelay_ * 1000.0;
    } else {
        const auto [lo, hi] = brain_.RetardTime;
        delay = (lo + brain_.rng.NextDouble() * (hi - lo)) * 1000;
    }
    // Remote settings: an absurd delay is capped at an hour, never overflows.
    const int delayMs = delay > 0 ? static_cast<int>(std::min(delay, 3'600'000.0)) : 0;
    // A turn that is over is not waited for; the draw above is made all the same.
    if (timing_.thinkDelay && delayMs > 0 && gc_.TurnSerial() == turnSerial)
        return SleepFor(std::chrono::milliseconds(delayMs));
    return running_.load();
}

// Returns false only when the worker must end; finding no move or losing the turn still returns
// true.
bool Bot::Decide(const GameController::Snapshot& snap) {
    // One FailMatch search per turn, none in turn 0. A further decision in the same turn continues
    // with what the last one left.
    brain_.FailTimesLeft = snap.turnSerial > 0 ? 1 : 0;
    if (lastTurn_ == snap.turnSerial) brain_.FailTimesLeft = failLeftInTurn_;
    lastTurn_ = snap.turnSerial;
    // Every pass draws its think delay and walks, whether or not the turn is still on:
    // what the generator gives never depends on how fast this thread ran.
    std::optional<BotCandidate> choice;
    // The percentage rolls can skip every row, so the walk is repeated with new draws, each time
    // after another think delay.
    for (int attempt = 0; attempt < kWalkAttempts && !choice; ++attempt) {
        if (!Think(snap.turnSerial)) return false;
        choice = brain_.MakeMove(snap, side_);
        if (!running_.load()) return false;
    }
    failLeftInTurn_ = brain_.FailTimesLeft;
    mismatches_.store(brain_.restoreMismatches);
    ++decisions_;
    if (gc_.TurnSerial() != snap.turnSerial) {
        ++dropped_;  // the turn ended meanwhile
    } else if (choice) {
        HandOver(*choice, snap.turnSerial);
    }
    return true;
}

void Bot::Loop() {
    std::uint64_t seen = 0;
    try {
        while (running_.load()) {
            // The short timeout lets the loop look at `running_` again even when nothing is
            // published.
            auto snap = gc_.WaitForSnapshot(seen, std::chrono::milliseconds(16));
            if (!running_.load()) break;
            if (!snap || snap->serial <= seen) continue;
            seen = snap->serial;
            const bool decide = NewMoment(*snap);
            if (decide && !Decide(*snap)) break;
            // Skipped snapshots are marked too, so that WaitProcessed doesn't hang on them. After
            // a decision the mark follows HandOver, so a released waiter finds any action already
            // in the slot.
            MarkProcessed(seen);
            if (decide && timing_.afterAction.count() > 0 && !SleepFor(timing_.afterAction)) break;
        }
    } catch (const std::exception& e) {
        // The opponent stops acting; its turns end by the turn timer.
        failed_.store(true);
        Trace::LogError(std::string("Bot: worker stopped: ") + e.what());
    }
    // Reached on a normal end and after an exception alike: the highest serial releases every
    // waiter, present or later.
    MarkProcessed(UINT64_MAX);
}
