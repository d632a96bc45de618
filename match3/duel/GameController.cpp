// The duel controller: construction, set-up, listeners, state and the snapshots the
// computer opponent reads. Turns, rounds and game end, boosters and helpers, match events
// and their replay, pause and surrender are in the GameController*.cpp files beside it.
#include "match3/duel/GameController.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "framework/GEvents.h"
#include "framework/Trace.h"
#include "player/boosters/BoosterBase.h"
#include "match3/duel/MatchSeed.h"
#include "match3/levels/SinglePlayerController.h"
#include "match3/records/OnlineEvents.h"

namespace {

// The controller that i() returns and that the bus listeners compare themselves with. The
// constructor and Activate() set it; it stays null until a controller exists.
GameController* g_current = nullptr;

// Copies the level's (transform, count) pairs into the list type Board::Create takes, in the same
// order; an empty input gives an empty pool.
std::vector<Board::TransformCount> Pool(
    const std::vector<std::pair<Board::Transforms, int>>& forms) {
    std::vector<Board::TransformCount> pool;
    for (const auto& [t, n] : forms) pool.push_back({t, n});
    return pool;
}

}  // namespace

// Construction takes the current slot but makes no board: GetBoard() dereferences board_, so it
// must wait until Initialize has run.
GameController::GameController(IDuelHost& host, IMatchScreen& screen, IMatchRecordSink* sink)
    : host_(host), screen_(screen), sink_(sink) {
    g_current = this;
}

// The opponent and the listeners, which hold `this`, are released before any member goes. Both
// globals are cleared only while they still point here, so a newer controller that has taken over
// keeps its own.
GameController::~GameController() {
    OnDestroyed();
    if (g_current == this) g_current = nullptr;
    if (board_ && Board::instance == board_.get()) Board::instance = nullptr;
}

GameController* GameController::i() {
    return g_current;
}

// Both globals move together, so the static accessors and Board::instance speak of the same match.
// Before set-up there is no board, and Board::instance is left as it was.
void GameController::Activate() {
    g_current = this;
    if (board_) Board::instance = board_.get();
}

// ---------------------------------------------------------------- set-up

bool GameController::IsTutorialMatch() const {
    // Both conditions must hold: a "Tutorial" value of 3 at rank 1 is a tutorial, but 4 at rank 1
    // or 3 at rank 2 is not. The host is asked on each call, so the answer follows its present
    // values.
    return host_.GetCurrency("Tutorial") <= 3 && host_.CurrentRank() < 2;
}

bool GameController::IsSinglePlayerMatch() const {
    return IsTutorialMatch() || host_.IsSinglePlayerMode();
}

void GameController::Initialize(const GameData& game) {
    Activate();
    const bool single = IsSinglePlayerMatch();
    host_.SetGameMode(single);

    currentGame = game;
    startPlayers_ = game.players;
    const std::string local = host_.LocalUserId();
    // The record may list the local player in either slot, while the controller's arrays put this
    // device at index 0. With the local id in slot 1, players[1] becomes side 0 and players[0]
    // side 1.
    const bool localIsFirst = game.players[0].UserId() == local;
    const VelmorUser& own = localIsFirst ? game.players[0] : game.players[1];
    const VelmorUser& other = localIsFirst ? game.players[1] : game.players[0];
    for (int side = 0; side < 2; ++side) {
        const std::string& name = side == 0 ? own.BoosterID() : other.BoosterID();
        BoosterBase* b = Boosters::ByName(name, true);
        if (b == nullptr) {
            // An unknown or empty name (another build's booster) falls back to the default.
            Trace::LogError("GC: unknown booster '" + name + "' for side " + std::to_string(side) +
                            ", playing '" + VelmorUser::DEFAULT_BOOSTER + "'");
            b = Boosters::ByName(VelmorUser::DEFAULT_BOOSTER, true);
        }
        boosters[static_cast<std::size_t>(side)] = b;
    }
    if (!single && !game.HasPlayer(local))
        Trace::LogError("GC: the match record does not list the local player");
    if (!single && game.players[0].Level() != game.players[1].Level())
        Trace::LogWarning(
            "GC: the two players' ranks differ; board rules follow each device's own rank");

    const bool tutorial = IsTutorialMatch();
    SingleLevel level = SingleLevel::Default();
    if (tutorial) {
        const auto& t = host_.TutorialSettings();
        std::string error;
        level = SingleLevel::Tutorial(host_.GetCurrency("Tutorial"), t.SINGLE_LEVEL_1,
                                      t.SINGLE_LEVEL_2, t.SINGLE_LEVEL_3, &error);
        if (!error.empty()) Trace::LogError("GC: " + error);
    } else if (single) {
        const auto [page, position] = host_.CurrentSinglePlayerLevel();
        level = SinglePlayerController::GetLevel(page, position);
    }

    if (tutorial) {
        // The clamp keeps the index inside the four-entry seed table: a value of 2 picks seed 0,
        // and a negative one falls to step 0 with seed 5.
        const int step = std::clamp(host_.GetCurrency("Tutorial"), 0, 3);
        InitializeSinglePlayer(level, kTutorialSeeds[step]);
    } else if (single) {
        InitializeSinglePlayer(level, host_.ClockSeed());
    } else {
        // The seed is derived from the match id, so devices holding the same id reach the same
        // seed without exchanging it.
        InitializeMultiPlayer(MatchIdHash(std::string_view(game.id)));
    }

    boostersPoints = {0, 0};
    // A booster that is still null after the fallback gets a limit of 0. CanUseBooster tests the
    // pointer separately, because 0 >= 0 would otherwise count as charged.
    boostersPointsMax = {boosters[0] ? boosters[0]->TilesNeeded() : 0,
                         boosters[1] ? boosters[1]->TilesNeeded() : 0};
    host_.ResetSessionPoints();
    round = 1;
    // Online this is the first setting of the count; in single player it repeats the level's
    // value, the list's one entry.
    actionsLeft = maxActions.empty() ? 0 : maxActions[0];
    leftTime = static_cast<float>(host_.InGameSettings().TURN_MAX_TIME);

    // Obstacles: single player from the level's goals, online by the local rank.
    board_->SetupActionTiles(singleLevel.fichasNecesarias, singleLevel.porcentajeEspeciales);

    if (currentGame.data.isAgainstBot && !host_.IsSinglePlayerMode() && opponent_ != nullptr)
        opponent_->Start(1);

    // Registered before the event below is fired, so anything its handlers raise on the bus
    // already reaches this controller.
    RegisterListeners();
    GEvent_OnGameInitialized initialized;
    initialized.Description = "GE: Initialize game";
    initialized.currentGame = currentGame;
    initialized.FireEvent();

    host_.SetCurrency("Games", host_.GetCurrency("Games") + 1);
    host_.AnalyticsGamesPlayed(host_.GetCurrency("Games"));

    // The screen's opening fall ends with Play().
    screen_.Initialize();
}

// Everything comes from the level, and the local user is written into the record as both the
// player on turn and the initial player, so side 0 begins.
void GameController::InitializeSinglePlayer(const SingleLevel& level, int seedValue) {
    host_.AnalyticsSinglePlayer(level.id);
    const bool tutorial = IsTutorialMatch();
    leftHelpers = DefaultHelpers(!tutorial, !tutorial);
    rightHelpers = DefaultHelpers(!tutorial, !tutorial);
    // Seeding comes before Board::Create, so draws made while the board is built already follow
    // the new seed.
    SetSeed(seedValue);
    singleLevel = level;
    maxActions = {level.maxActions};
    actionsLeft = level.maxActions;
    host_.SetSessionMaxMoves(level.maxActions);
    currentGame.data.player = host_.LocalUserId();
    player = 0;
    initialPlayer = currentGame.data.player;
    // The palette is picked by size: a level asking for exactly as many colours as the level 8
    // list holds gets that list, and any other number gets the normal one.
    const auto& colors =
        static_cast<std::size_t>(level.numberOfColors) == Board::PlayerStartLevel8Colors.size()
            ? Board::PlayerStartLevel8Colors
            : Board::PlayerStartNormalColors;
    Board::Rules rules{host_.CurrentRank(), host_.InGameSettings().BOMBA_NORMAL_RADIO,
                       host_.InGameSettings().BOMBA_DOBLE_RADIO};
    // The board keeps its link to the match through *this, and board_ is owned here, so it cannot
    // outlive the controller.
    board_ = Board::Create(level.boardWidth, level.boardHeight, 3, colors,
                           Pool(level.fichasCombinadas), *this, rules);
    Board::instance = board_.get();
}

void GameController::InitializeMultiPlayer(int seedValue) {
    initialPlayer = currentGame.data.player;
    SetSeed(seedValue);
    const int rank = host_.CurrentRank();
    // Ranks 1 and 2 start without helpers, rank 3 has tennis balls only, and every other value has
    // both. Both sides get the same stock, taken from the local rank.
    const bool shuffles = rank != 1 && rank != 2 && rank != 3;
    const bool balls = rank != 1 && rank != 2;
    leftHelpers = DefaultHelpers(shuffles, balls);
    rightHelpers = DefaultHelpers(shuffles, balls);
    maxActions = host_.InGameSettings().CANTIDAD_MOVIMIENTOS.NORMAL;
    if (maxActions.empty()) {
        Trace::LogError("GC: no actions per turn configured; one action per turn");
        maxActions = {1};
    }
    // Leaves at least two entries: {5} becomes {5, 5}, and an empty setting has already become
    // {1}, so it ends as {1, 1}.
    if (maxActions.size() < 2) maxActions.push_back(maxActions[0]);
    const bool localStarts = host_.LocalUserId() == currentGame.data.player;
    player = localStarts ? 0 : 1;
    // The list depends on who starts as well as on rank: the device whose player starts takes the
    // Player list, the other the Enemy list.
    const auto& colors =
        rank == 8 ? (localStarts ? Board::PlayerStartLevel8Colors : Board::EnemyStartLevel8Colors)
                  : (localStarts ? Board::PlayerStartNormalColors : Board::EnemyStartNormalColors);
    Board::Rules rules{rank, host_.InGameSettings().BOMBA_NORMAL_RADIO,
                       host_.InGameSettings().BOMBA_DOBLE_RADIO};
    board_ = Board::Create(7, 7, 3, colors, {}, *this, rules);
    Board::instance = board_.get();
}

// The controller's own generator and the host's must be reseeded together, or part of the set-up
// would not follow the match's seed.
void GameController::SetSeed(int seedValue) {
    seed = seedValue;
    rng.Reseed(seedValue);
    // Single-player obstacle placement draws from the platform's generator.
    host_.SeedPlatformRandom(seedValue);
}

// A repeated call does nothing. OnDestroyed unregisters by position in tokens_, so the order here
// is fixed; a new listener needs its own index there.
void GameController::RegisterListeners() {
    if (listenersActive_) return;
    listenersActive_ = true;
    tokens_.push_back(GEvent_OnGamePausedChanged::RegisterListener(
        [this](GEvent_OnGamePausedChanged& e) {
            // Several controllers may be registered at once; this test, repeated in each listener,
            // lets only the current one react.
            if (i() == this) OnGamePauseListener(e.gamePaused, e.type);
        },
        this));
    tokens_.push_back(GEvent_OnMatchDataUpdated::RegisterListener(
        [this](GEvent_OnMatchDataUpdated& e) {
            if (i() == this) OnMatchDataUpdateListener(e.currentGame);
        },
        this));
    tokens_.push_back(GEvent_OnGameFinished::RegisterListener(
        [this](GEvent_OnGameFinished& e) {
            if (i() == this) OnGameFinishedListener(e.isTechnicalResult, e.result);
        },
        this));
    tokens_.push_back(GEvent_UseHelper::RegisterListener(
        [this](GEvent_UseHelper& e) {
            if (i() == this) HelperMultiplayerEvent(e.helper, e.x, e.y);
        },
        this));
    tokens_.push_back(GEvent_OnExecutionEventCompleted::RegisterListener(
        [this](GEvent_OnExecutionEventCompleted&) {
            if (i() == this) OnExecutionEventCompleted();
        },
        this));
}

// May run more than once, as the destructor calls it too: the flag stops a second pass from
// indexing the emptied token list, though the opponent's Stop() is called each time.
void GameController::OnDestroyed() {
    if (opponent_ != nullptr) opponent_->Stop();
    if (!listenersActive_) return;
    listenersActive_ = false;
    GEvent_OnGamePausedChanged::UnregisterListener(tokens_[0]);
    GEvent_OnMatchDataUpdated::UnregisterListener(tokens_[1]);
    GEvent_OnGameFinished::UnregisterListener(tokens_[2]);
    GEvent_UseHelper::UnregisterListener(tokens_[3]);
    GEvent_OnExecutionEventCompleted::UnregisterListener(tokens_[4]);
    tokens_.clear();
}

// ---------------------------------------------------------------- state

void GameController::SetGameState(GameStates s) {
    // Stored before publishing, so the snapshot carries the new state. Other states publish
    // nothing and leave the last snapshot in place.
    gameState.store(s);
    if (s == GameStates::Play) PublishSnapshot();
}

// The loop calls this with true and false around a cascade. On false the settled board is
// published first, then completion is announced, and only then is a waiting event taken up.
void GameController::SetInAction(bool value) {
    inAction_ = value;
    if (!value) {
        if (gameState.load() == GameStates::Play) PublishSnapshot();
        completionPending_ = false;
        GEvent_OnExecutionEventCompleted completed;
        completed.FireEvent();
        // The state is read again because completion listeners may have changed it. The flag is
        // dropped before CheckEvents, so a new wait set in there is kept.
        if (waitingForPlay_ && !waitingCompletion_ && gameState.load() == GameStates::Play) {
            waitingForPlay_ = false;
            CheckEvents();
        }
    }
}

void GameController::Play() {
    const GameStates s = gameState.load();
    // The match stays paused here; Play is only noted as the state from before the pause, and the
    // stored pause type goes out with the notice.
    if (s == GameStates::Pause) {
        // A pause that came during an animation shows its overlay now.
        stateBeforePause_ = GameStates::Play;
        GEvent_ShowConnectionIssues show;
        show.gamePausedData.gamePaused = true;
        show.gamePausedData.type = type;
        show.FireEvent();
        return;
    }
    // End is final: an animation that finishes late cannot reopen the match.
    if (s == GameStates::End) return;
    gameState.store(GameStates::Play);
    if (inAction_) return;  // the action's end publishes and goes on with the replay
    PublishSnapshot();
    if (waitingForPlay_ && !waitingCompletion_) {
        waitingForPlay_ = false;
        CheckEvents();
    }
}

// ---------------------------------------------------------------- snapshot for the opponent

std::shared_ptr<GameController::Snapshot> GameController::MakeSnapshot() const {
    // The board is copied into the snapshot, so a reader on another thread does not touch the
    // board_ that the main thread goes on changing.
    auto snap = std::make_shared<Snapshot>();
    snap->turnSerial = turnSerial_.load();
    snap->player = player;
    snap->state = gameState.load();
    snap->actionsLeft = actionsLeft;
    snap->helpers = {leftHelpers, rightHelpers};
    snap->boostersPoints = boostersPoints;
    snap->boostersPointsMax = boostersPointsMax;
    snap->boostersColors = boostersColors;
    snap->seed = seed;
    snap->isTutorial = IsTutorialMatch();
    if (board_) snap->board = std::make_shared<const Board>(*board_);
    return snap;
}

void GameController::RepublishSnapshot() {
    if (gameState.load() == GameStates::Play && !inAction_) PublishSnapshot();
}

void GameController::PublishSnapshot() {
    if (!board_) return;
    auto snap = MakeSnapshot();
    // Counts from 1, so a caller waiting with newerThan 0 accepts the very first snapshot.
    snap->serial = ++snapshotSerial_;
    {
        // The snapshot is built before the lock is taken, which then covers only the pointer swap.
        // Waiters are notified after it is released, so they can take it at once.
        std::lock_guard lock(snapshotMutex_);
        snapshot_ = std::move(snap);
    }
    snapshotChanged_.notify_all();
}

// Null until the first publication. The returned pointer keeps its snapshot alive even after a
// newer one replaces it.
std::shared_ptr<const GameController::Snapshot> GameController::LatestSnapshot() const {
    std::lock_guard lock(snapshotMutex_);
    return snapshot_;
}

std::shared_ptr<const GameController::Snapshot> GameController::WaitForSnapshot(
    std::uint64_t newerThan, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(snapshotMutex_);
    // On a timeout the present snapshot is still returned, and it may be old or null. With
    // newerThan 4 and serial 4 published, the caller gets serial 4 back after the full wait, so it
    // must compare serials itself.
    snapshotChanged_.wait_for(lock, timeout,
                              [&] { return snapshot_ && snapshot_->serial > newerThan; });
    return snapshot_;
}
