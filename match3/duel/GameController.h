#pragma once

// The duel controller: the rules of one match around the board. It sets the
// match up (online against a device or the computer, single player, tutorial),
// keeps turns, actions, the turn timer, rounds, points, booster charge and
// helper stocks, writes every local action to the match record, replays the
// other device's events one at a time and ends the match with its payouts.
//
//   GameController gc(host, screen, sink);
//   gc.Initialize(game);        // set-up; the screen calls gc.Play() after its opening fall
//   gc.UpdateTime(dt);          // every frame
//   screen drives actions:      gc.Move(...) + CascadeLoop, gc.UseHelper, gc.UseBooster
//
// Sides: index 0 is this device's player, 1 the opponent. The board draws and
// reports through this controller (IBoardController).

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/GEvent.h"
#include "match3/board/Board.h"
#include "match3/board/MatchGenerator.h"
#include "match3/duel/DuelEvents.h"
#include "match3/duel/DuelHost.h"
#include "match3/duel/GameController_Template.h"
#include "match3/duel/HaldoUtils.h"
#include "match3/levels/SingleLevel.h"
#include "match3/records/GameData.h"

class BoosterBase;
struct GEvent_OnGameFinished;
struct GEvent_OnMatchDataUpdated;
struct GEvent_OnGamePausedChanged;

// The computer opponent as the controller sees it.
class IComputerOpponent {
  public:
    virtual ~IComputerOpponent() = default;
    virtual void Start(int player) = 0;
    virtual void Stop() = 0;
    virtual bool IsRunning() const = 0;
    virtual int Level() const = 0;
};

class GameController : public GameController_Template, public IBoardController {
  public:
    static constexpr int ROUNDS = 5;
    static constexpr int kTutorialSeeds[4] = {5, 4, 0, 3};

    enum class GameStates {
        Initialize = 0,
        Play = 1,
        Pause = 2,
        End = 3,
        Moving = 4,
        ChangeTurn = 5,
        Special = 6,
        Tutorial = 7
    };
    using Helpers = DuelHelper;
    struct HelpersCount {
        Helpers helper = Helpers::None;
        int count = 0;
        bool operator==(const HelpersCount&) const = default;
    };

    // What the computer opponent's worker may read: published by the main thread
    // whenever the match enters Play (a quiet board), never changed afterwards.
    struct Snapshot {
        std::uint64_t serial = 0;      // grows with every publication
        std::uint64_t turnSerial = 0;  // grows with every turn change
        int player = 0;
        GameStates state = GameStates::Initialize;
        int actionsLeft = 0;
        std::array<std::array<HelpersCount, 2>, 2> helpers{};  // by side
        std::array<int, 2> boostersPoints{};
        std::array<int, 2> boostersPointsMax{};
        std::array<int, 2> boostersColors{};
        int seed = 0;
        bool isTutorial = false;
        std::shared_ptr<const Board> board;
    };

    GameController(IDuelHost& host, IMatchScreen& screen, IMatchRecordSink* sink = nullptr);
    ~GameController() override;
    GameController(const GameController&) = delete;
    GameController& operator=(const GameController&) = delete;

    // The scene's controller: the one the static accessors and the bus listeners
    // act on. A new controller becomes current; Activate() makes this one current.
    static GameController* i();
    void Activate();

    void SetComputerOpponent(IComputerOpponent* opponent) { opponent_ = opponent; }
    IComputerOpponent* ComputerOpponent() const { return opponent_; }

    // ---- Set-up and frame
    // Sets the match up from its record (the current match of the online layer).
    void Initialize(const GameData& game);
    void UpdateTime(float deltaSeconds);

    // ---- Actions
    // A swap: -1 refused, 0 invalid (undone), 1 valid. Records it on the local turn.
    int Move(int x, int y, Board::Directions direction);
    void ActionDone();
    void TurnFinished();
    void Play();
    void Pause();
    void ActivateBooster();
    bool CanUseBooster(int side) const;
    bool UseBooster(int x, int y);
    void EndBooster(const std::vector<std::pair<int, int>>& tiles);
    void BoosterMatchAnimationEnded();
    // Ends the darkening started for the local booster (its pick was cancelled).
    void ClearBoosterDarkening() {
        if (blackTableroBooster) blackTableroBooster->value = false;
    }
    void UseHelper(Helpers helper, int x, int y);
    // The shuffle helper's animation has ended: the helper cost no action.
    void EndShuffleHelper();
    bool CanUseHelper(Helpers helper, int side, bool checkPlayer) const;
    std::optional<HelpersCount> GetHelperCountFor(Helpers helper, int side) const;
    std::array<HelpersCount, 2> DefaultHelpers(bool shuffleActive, bool tennisBallActive) const;
    // Adds `amount` (negative: takes) to a side's stock of the helper; the count saturates at
    // the int range's ends, so a stock set to the largest int stays there. False when the side
    // has no stock of that helper.
    bool AddHelpers(Helpers helper, int side, int amount);
    static int SaturatingAdd(int count, int amount);
    void Surrender();
    void AndroidBackButtonPressed(bool HayPopup) override;
    bool IsSinglePlayerCompleted() const;

    // The model steps of an action (the cascade loop calls them).
    void ResolveMatches(Board::MatchList& matches);
    void FallTiles();
    void FillTiles();
    bool IsBoardPlayable();
    void ShuffleBoard(bool fillRandomly);

    // ---- Match events and replay
    void OnMatchDataUpdateListener(const GameData& received);
    void AddToGameQueue(GameData game);
    // One replayed or local action (and its cascade) has been played.
    void OnExecutionEventCompleted();

    // ---- Game end
    void OnGameFinishedListener(bool isTechnicalResult,
                                MatchConnection::ConnectionIssuesResult result);
    int CalculateCoins(bool hasPremiumBooster, bool hasDoubleExp, bool isTechnicalResult,
                       MatchConnection::ConnectionIssuesResult result);
    void CalculateSugarTime(bool isTechnicalResult, MatchConnection::ConnectionIssuesResult result);
    void OnDestroyed();

    // ---- Pause notices
    void OnGamePauseListener(bool paused, MatchConnection::NoConnectionType type);

    // ---- Accessors
    int MaxTime() const { return host_.InGameSettings().TURN_MAX_TIME; }
    std::array<int, 2> Points() const;
    std::array<int, 2> BoostersPoints() const { return boostersPoints; }
    std::array<int, 2> BoostersPointsMax() const { return boostersPointsMax; }
    const std::vector<Board::FichaNecesaria>& FichasNecesarias() const {
        return singleLevel.fichasNecesarias;
    }
    int PlayerSide() const { return player; }
    int Seed() const { return seed; }
    GameStates GameState() const { return gameState.load(); }
    void SetGameState(GameStates s);
    const std::array<BoosterBase*, 2>& GetBoosters() const { return boosters; }
    bool IsTutorialMatch() const;
    bool IsSinglePlayerMatch() const;
    bool IsAgainstBot() const { return currentGame.data.isAgainstBot; }
    Board& GetBoard() { return *board_; }
    const Board& GetBoard() const { return *board_; }
    const GameData& CurrentGame() const { return currentGame; }
    std::int64_t MatchEventID() const { return matchEventID; }
    // A record received from the other device (played or queued) says the match is finished.
    bool FinishedRecordReceived() const;
    // Received events with ids above the last one played, waiting to be replayed.
    bool HasUnplayedEvents() const;
    int ActionsLeft() const { return actionsLeft; }
    int Round() const { return round; }
    float LeftTime() const { return leftTime; }
    std::uint64_t TurnSerial() const { return turnSerial_.load(); }
    // The latest snapshot for the computer opponent (thread-safe).
    std::shared_ptr<const Snapshot> LatestSnapshot() const;
    // A snapshot of the present state (main thread), without publishing it.
    std::shared_ptr<Snapshot> MakeSnapshot() const;
    // Publishes a fresh snapshot when the match is in Play and no action runs.
    void RepublishSnapshot();
    IDuelHost& Host() const { return host_; }
    // Waits up to `timeout` for a snapshot newer than `newerThan`; the latest one.
    std::shared_ptr<const Snapshot> WaitForSnapshot(std::uint64_t newerThan,
                                                    std::chrono::milliseconds timeout) const;
    // Whether an action's cascade is being played (the loop sets it).
    void SetInAction(bool inAction);
    bool InAction() const { return inAction_; }
    const std::optional<GameResultData>& ResultData() const { return resultData_; }

    // ---- IBoardController
    // Final: DrawCell takes the same numbers from the generator in one go.
    int Random(int min, int max) final;
    float RandomFloat(float min, float max) final;
    CellDraws DrawCell(int colors, int transforms, int actions) override {
        return DrawCellFrom(rng, colors, transforms, actions);
    }
    int PlatformRandom(int min, int max) override { return host_.PlatformRandom(min, max); }
    int Player() const override { return player; }
    std::array<int, 2> BoostersColors() const override { return boostersColors; }
    bool IsSinglePlayer() const override { return IsSinglePlayerMatch(); }
    bool IsTutorial() const override { return IsTutorialMatch(); }
    void TileRemoved(int color, Board::Transforms transform, Board::Espciales especial, int x,
                     int y) override;
    void SpecialMatchMade(Board::Transforms transform) override;
    void IncrementPoints(Board& board) override;
    void IncrementBoosterPoints(int quantity) override;

    // ---- Fields (declaration order of the original controller)
    int round = 1;
    int player = 0;
    int seed = 0;
    std::atomic<GameStates> gameState{GameStates::Initialize};
    std::string initialPlayer;
    int actionsLeft = 0;
    std::vector<int> maxActions;
    float leftTime = 0;
    SingleLevel singleLevel;
    std::array<int, 2> boostersPoints{};
    std::array<int, 2> boostersPointsMax{};
    std::array<int, 2> boostersColors{2, 0};
    std::array<BoosterBase*, 2> boosters{};
    Haldo::RefBoolPtr blackTableroBooster;
    MatchGenerator rng;
    MatchConnection::NoConnectionType type = MatchConnection::NoConnectionType::NO_INTERNET;
    std::array<HelpersCount, 2> leftHelpers{};
    std::array<HelpersCount, 2> rightHelpers{};
    std::int64_t matchEventID = 0;
    GameData currentGame;
    std::deque<GameData> eventsQueue;
    std::optional<GameData> currentExecution;

  private:
    friend class Match3Log;  // sets a match up from a log
    void InitializeSinglePlayer(const SingleLevel& level, int seedValue);
    void InitializeMultiPlayer(int seedValue);
    void SetSeed(int seedValue);
    void RegisterListeners();
    bool CheckRoundFinished();
    int MaxActionsFor(int side) const;
    int RoleOf(int side) const;
    void FinishGame(bool isTechnical, MatchConnection::ConnectionIssuesResult result);
    void PublishSnapshot();

    // Event log.
    void WriteEvent(std::shared_ptr<MatchEvent> event);
    void HelperMultiplayerEvent(Helpers helper, int x, int y);
    void ExecuteGameData();
    void CheckEvents();
    // Started, never playable here, or not taken by the screen yet.
    enum class Started { Yes, Never, NotNow };
    Started StartEvent(const MatchEvent& event);
    // A received event waiting for Play and a quiet screen is offered again.
    void RetryWaitingEvent();
    bool ValidateEvent(const MatchEvent& event, std::string* why) const;
    void RejectEvent(const MatchEvent* event, const std::string& why);
    void FlushRejected();
    static std::string EventLabel(const MatchEvent& event);
    // The received record cannot be followed: logged, the mark written for the
    // other device, and the match ends with no result.
    void EndUnfollowable(const std::string& why);
    // Ends the match with no result: no coins, no victory or defeat, nothing booked.
    void EndWithoutResult();
    // Why `received` does not have the players the match started with (empty: it has).
    std::string ForeignPlayers(const GameData& received) const;
    bool ActionEvent(const MatchEvent& event) const;
    bool IsLocalOnlineTurn() const;

    IDuelHost& host_;
    IMatchScreen& screen_;
    IMatchRecordSink* sink_;
    IComputerOpponent* opponent_ = nullptr;
    std::unique_ptr<Board> board_;

    std::vector<GEventListenerToken> tokens_;
    bool listenersActive_ = false;
    bool waitingCompletion_ = false;  // a replayed event is being played
    bool waitingForPlay_ = false;     // the next event waits for Play and a quiet screen
    // Times in a row (about once a frame) the screen did not take the next event;
    // beyond the bound it is skipped, logged, rather than the replay stalling for good.
    static constexpr int kMaxRefusals = 3600;
    int refusals_ = 0;
    bool inAction_ = false;
    bool completionPending_ = false;
    bool specialAction_ = false;  // the action in play is a booster or a helper
    std::optional<GameStates> stateBeforePause_;
    bool finished_ = false;
    bool noResult_ = false;  // the end is one with no result
    // The record's two players when the match started (the matcher fixed them).
    std::array<VelmorUser, 2> startPlayers_;
    bool opponentSurrendered_ = false;
    bool finishedRecordReceived_ = false;
    bool checking_ = false;
    bool checkAgain_ = false;
    // Replay of currentExecution: the next element to look at, and the highest
    // id above the next one met in it.
    std::size_t replayCursor_ = 0;
    std::int64_t replayBeyond_ = 0;
    bool replayBeyondSeen_ = false;
    // Received events that played nothing, logged as one line.
    struct Rejected {
        int count = 0;
        std::string first;
        std::string why;
    } rejected_;
    std::uint64_t snapshotSerial_ = 0;
    mutable std::condition_variable snapshotChanged_;
    std::optional<GameResultData> resultData_;
    std::atomic<std::uint64_t> turnSerial_{0};
    mutable std::mutex snapshotMutex_;
    std::shared_ptr<const Snapshot> snapshot_;
};
