#pragma once

// The computer opponent. It plays one side of a match on a worker thread of
// its own: on its turn it waits a think delay, walks the strategy table in
// priority order (each strategy tried with the chance of its level column),
// searches swaps on a private copy of the board and hands exactly one action
// to the match screen's pending-action slot, which the main thread runs.
//
//   Bot bot(controller, screen);
//   controller.SetComputerOpponent(&bot);   // the controller starts and stops it
//
// The worker reads only the controller's published snapshots (taken at quiet
// points, on the main thread) and atomics; it never touches the live board nor
// the match generator: its draws come from its own generator, seeded with the
// match seed. It decides once per moment of its turn (the turn, and which of its
// actions the screen ran last), however often that moment is published and
// whenever it looks: its draws, and so its choices, follow from the boards, the
// seed and the turns alone, and a match replays from its seed.

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "match3/board/Board.h"
#include "match3/board/MatchGenerator.h"
#include "match3/bot/BotPriority.h"
#include "match3/duel/GameController.h"

// One choice: a swap (helper None, booster false), a helper at a cell, or the booster.
struct BotCandidate {
    int x = -1;
    int y = -1;
    Board::Directions direction = Board::Directions::None;
    DuelHelper helper = DuelHelper::None;
    bool booster = false;
    bool operator==(const BotCandidate&) const = default;
};

// The private board's controller: draws from the opponent's own generator and
// keeps nothing of what the board reports.
class BotBoardController : public IBoardController {
  public:
    MatchGenerator* rng = nullptr;
    int side = 1;
    std::array<int, 2> colors{2, 0};
    bool single = false;
    bool tutorial = false;

    // Final: DrawCell takes the same numbers from the generator in one go.
    int Random(int min, int max) final { return rng->NextInt(min, max); }
    float RandomFloat(float min, float max) final { return rng->NextFloat(min, max); }
    CellDraws DrawCell(int colors, int transforms, int actions) override {
        return DrawCellFrom(*rng, colors, transforms, actions);
    }
    int PlatformRandom(int min, int max) override { return rng->NextInt(min, max); }
    int Player() const override { return side; }
    std::array<int, 2> BoostersColors() const override { return colors; }
    bool IsSinglePlayer() const override { return single; }
    bool IsTutorial() const override { return tutorial; }
    void TileRemoved(int, Board::Transforms, Board::Espciales, int, int) override {}
    void SpecialMatchMade(Board::Transforms) override {}
    void IncrementPoints(Board& board) override { board.GetPointsForActionTiles(); }
    void IncrementBoosterPoints(int) override {}
};

// The search side of the opponent: table, level, fail allowance and generator.
// The worker owns one; the hint builds its own.
class BotBrain {
  public:
    static constexpr BotCandidate NO_MOVES{};
    static constexpr Board::Directions directions[4] = {
        Board::Directions::Top, Board::Directions::Bottom, Board::Directions::Left,
        Board::Directions::Right};

    explicit BotBrain(int seed = 0) : rng(seed) {}

    // Table from "PRIORITY_CONFIG" (built-in when empty or malformed, with a
    // logged error), think delay from "DELAY_SECONDS", and the level drawn for
    // the player's rank within "LEVEL_RANGE".
    void InitializePriority(const Bot_RCSettings& settings, int playerRank, bool drawLevel = true);

    // The walk: for each priority, a roll against the level's percentage, then
    // the strategy; the first usable candidate is the action.
    std::optional<BotCandidate> MakeMove(const GameController::Snapshot& world, int side);
    // The hint's walk: column level - 1, side 0, kinds filtered, no bounds check,
    // the first surviving candidate (NO_MOVES when none).
    BotCandidate GetMoveByPriority(const GameController::Snapshot& world, MatchGenerator& generator,
                                   int level, bool enableTennis, bool enableShuffle,
                                   bool enableBooster);

    // Set by the owner of a worker: every walk and search ends early (empty)
    // once it reads true.
    const std::atomic<bool>* stop = nullptr;
    bool Stopped() const { return stop != nullptr && stop->load(std::memory_order_relaxed); }

    // One strategy's candidates on the world, for side `side`.
    std::vector<BotCandidate> Strategy(BotStrategy strategy, const GameController::Snapshot& world,
                                       MatchGenerator& generator, int side);

    BotPriorityTable table = BotPriorityTable::BuiltIn();
    int BotLevel = 0;
    int FailTimesLeft = 0;
    std::pair<float, float> RetardTime{1.f, 2.5f};
    MatchGenerator rng;
    // The strategies the last walk called, in order (diagnostics).
    std::vector<BotStrategy> lastTried;
    // Searches whose private board did not come back bit-identical (always 0).
    int restoreMismatches = 0;
    int searches = 0;

  private:
    struct Found {
        BotCandidate candidate;
        bool plainThree = false;
    };
    template <class Filter>
    std::vector<Found> GetPossibleMoves(Board& board, const Board& before, Filter&& filter);
    Board& PrepareBoard(const GameController::Snapshot& world, MatchGenerator& generator, int side);

    std::unique_ptr<Board> board_;
    std::unique_ptr<BotBoardController> controller_;
    std::unique_ptr<Board> pristine_;
};

class Bot : public IComputerOpponent {
  public:
    struct Timing {
        std::chrono::milliseconds afterAction{100};
        bool thinkDelay = true;
    };

    Bot(GameController& controller, IMatchScreen& screen);
    ~Bot() override;
    Bot(const Bot&) = delete;
    Bot& operator=(const Bot&) = delete;

    void SetTiming(Timing timing) { timing_ = timing; }

    // Arms the worker for a side; refused while a worker is alive.
    void Start(int player) override;
    // Stops and joins the worker; a walk or search in progress ends at its next
    // column of swaps, so this returns within a frame.
    void Stop() override;
    bool IsRunning() const override { return running_.load(); }
    int Level() const override { return level_.load() + 1; }

    // The last snapshot serial the worker has looked at (and decided on, when it was
    // a new moment of its turn).
    std::uint64_t ProcessedSerial() const { return processed_.load(); }
    // Waits until the worker has looked at a snapshot at least `serial`, or stopped.
    bool WaitProcessed(std::uint64_t serial, std::chrono::milliseconds timeout);

    int Decisions() const { return decisions_.load(); }
    int DroppedActions() const { return dropped_.load(); }
    int RestoreMismatches() const { return mismatches_.load(); }
    bool WorkerFailed() const { return failed_.load(); }

  private:
    void Loop();
    // Whether the snapshot is a moment of its turn it has not decided on yet.
    bool NewMoment(const GameController::Snapshot& snap);
    // One decision on the snapshot; false when stopped.
    bool Decide(const GameController::Snapshot& snap);
    // Draws the think delay and, outside headless runs, waits it while the turn
    // lasts; false when stopped.
    bool Think(std::uint64_t turnSerial);
    bool SleepFor(std::chrono::milliseconds d);  // false when stopped
    void HandOver(const BotCandidate& c, std::uint64_t turnSerial);
    void MarkProcessed(std::uint64_t serial);

    GameController& gc_;
    IMatchScreen& screen_;
    Timing timing_;
    int side_ = 1;
    BotBrain brain_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};
    std::atomic<int> level_{0};
    std::atomic<std::uint64_t> processed_{0};
    std::atomic<int> decisions_{0};
    std::atomic<int> dropped_{0};
    std::atomic<int> mismatches_{0};
    std::atomic<bool> failed_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread worker_;
    static constexpr int kWalkAttempts = 5;
    // The latest snapshot serial when the screen last ran one of its actions
    // (written on the main thread; shared with the actions handed over).
    std::shared_ptr<std::atomic<std::uint64_t>> ranAt_ =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    // The moment of the last decision: its turn and `ranAt_` then (worker thread).
    bool decidedAny_ = false;
    std::uint64_t decidedTurn_ = 0;
    std::uint64_t decidedRanAt_ = 0;
    std::uint64_t lastTurn_ = UINT64_MAX;
    int failLeftInTurn_ = 0;
    bool tutorial_ = false;
    int tutorialDelay_ = 0;
};
