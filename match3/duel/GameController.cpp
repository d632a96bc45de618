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

GameController* g_current = nullptr;

std::vector<Board::TransformCount> Pool(
    const std::vector<std::pair<Board::Transforms, int>>& forms) {
    std::vector<Board::TransformCount> pool;
    for (const auto& [t, n] : forms) pool.push_back({t, n});
    return pool;
}

const char* StateName(GameController::GameStates s) {
    switch (s) {
        case GameController::GameStates::Initialize:
            return "Initialize";
        case GameController::GameStates::Play:
            return "Play";
        case GameController::GameStates::Pause:
            return "Pause";
        case GameController::GameStates::End:
            return "End";
        case GameController::GameStates::Moving:
            return "Moving";
        case GameController::GameStates::ChangeTurn:
            return "ChangeTurn";
        case GameController::GameStates::Special:
            return "Special";
        case GameController::GameStates::Tutorial:
            return "Tutorial";
    }
    return "?";
}

}  // namespace

GameController::GameController(IDuelHost& host, IMatchScreen& screen, IMatchRecordSink* sink)
    : host_(host), screen_(screen), sink_(sink) {
    g_current = this;
}

GameController::~GameController() {
    OnDestroyed();
    if (g_current == this) g_current = nullptr;
    if (board_ && Board::instance == board_.get()) Board::instance = nullptr;
}

GameController* GameController::i() {
    return g_current;
}

void GameController::Activate() {
    g_current = this;
    if (board_) Board::instance = board_.get();
}

// ---------------------------------------------------------------- set-up

bool GameController::IsTutorialMatch() const {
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
    const std::string local = host_.LocalUserId();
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
        const int step = std::clamp(host_.GetCurrency("Tutorial"), 0, 3);
        InitializeSinglePlayer(level, kTutorialSeeds[step]);
    } else if (single) {
        InitializeSinglePlayer(level, host_.ClockSeed());
    } else {
        InitializeMultiPlayer(MatchIdHash(std::string_view(game.id)));
    }

    boostersPoints = {0, 0};
    boostersPointsMax = {boosters[0] ? boosters[0]->TilesNeeded() : 0,
                         boosters[1] ? boosters[1]->TilesNeeded() : 0};
    host_.ResetSessionPoints();
    round = 1;
    actionsLeft = maxActions.empty() ? 0 : maxActions[0];
    leftTime = static_cast<float>(host_.InGameSettings().TURN_MAX_TIME);

    // Obstacles: single player from the level's goals, online by the local rank.
    board_->SetupActionTiles(singleLevel.fichasNecesarias, singleLevel.porcentajeEspeciales);

    if (currentGame.data.isAgainstBot && !host_.IsSinglePlayerMode() && opponent_ != nullptr)
        opponent_->Start(1);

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

void GameController::InitializeSinglePlayer(const SingleLevel& level, int seedValue) {
    host_.AnalyticsSinglePlayer(level.id);
    const bool tutorial = IsTutorialMatch();
    leftHelpers = DefaultHelpers(!tutorial, !tutorial);
    rightHelpers = DefaultHelpers(!tutorial, !tutorial);
    SetSeed(seedValue);
    singleLevel = level;
    maxActions = {level.maxActions};
    actionsLeft = level.maxActions;
    host_.SetSessionMaxMoves(level.maxActions);
    currentGame.data.player = host_.LocalUserId();
    player = 0;
    initialPlayer = currentGame.data.player;
    const auto& colors =
        static_cast<std::size_t>(level.numberOfColors) == Board::PlayerStartLevel8Colors.size()
            ? Board::PlayerStartLevel8Colors
            : Board::PlayerStartNormalColors;
    Board::Rules rules{host_.CurrentRank(), host_.InGameSettings().BOMBA_NORMAL_RADIO,
                       host_.InGameSettings().BOMBA_DOBLE_RADIO};
    board_ = Board::Create(level.boardWidth, level.boardHeight, 3, colors,
                           Pool(level.fichasCombinadas), *this, rules);
    Board::instance = board_.get();
}

void GameController::InitializeMultiPlayer(int seedValue) {
    initialPlayer = currentGame.data.player;
    SetSeed(seedValue);
    const int rank = host_.CurrentRank();
    const bool shuffles = rank != 1 && rank != 2 && rank != 3;
    const bool balls = rank != 1 && rank != 2;
    leftHelpers = DefaultHelpers(shuffles, balls);
    rightHelpers = DefaultHelpers(shuffles, balls);
    maxActions = host_.InGameSettings().CANTIDAD_MOVIMIENTOS.NORMAL;
    if (maxActions.empty()) {
        Trace::LogError("GC: no actions per turn configured; one action per turn");
        maxActions = {1};
    }
    if (maxActions.size() < 2) maxActions.push_back(maxActions[0]);
    const bool localStarts = host_.LocalUserId() == currentGame.data.player;
    player = localStarts ? 0 : 1;
    const auto& colors =
        rank == 8 ? (localStarts ? Board::PlayerStartLevel8Colors : Board::EnemyStartLevel8Colors)
                  : (localStarts ? Board::PlayerStartNormalColors : Board::EnemyStartNormalColors);
    Board::Rules rules{rank, host_.InGameSettings().BOMBA_NORMAL_RADIO,
                       host_.InGameSettings().BOMBA_DOBLE_RADIO};
    board_ = Board::Create(7, 7, 3, colors, {}, *this, rules);
    Board::instance = board_.get();
}

void GameController::SetSeed(int seedValue) {
    seed = seedValue;
    rng.Reseed(seedValue);
    // Single-player obstacle placement draws from the platform's generator.
    host_.SeedPlatformRandom(seedValue);
}

void GameController::RegisterListeners() {
    if (listenersActive_) return;
    listenersActive_ = true;
    tokens_.push_back(GEvent_OnGamePausedChanged::RegisterListener(
        [this](GEvent_OnGamePausedChanged& e) {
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
    gameState.store(s);
    if (s == GameStates::Play) PublishSnapshot();
}

void GameController::SetInAction(bool value) {
    inAction_ = value;
    if (!value) {
        if (gameState.load() == GameStates::Play) PublishSnapshot();
        completionPending_ = false;
        GEvent_OnExecutionEventCompleted completed;
        completed.FireEvent();
        if (waitingForPlay_ && !waitingCompletion_ && gameState.load() == GameStates::Play) {
            waitingForPlay_ = false;
            CheckEvents();
        }
    }
}

void GameController::Play() {
    const GameStates s = gameState.load();
    if (s == GameStates::Pause) {
        // A pause that came during an animation shows its overlay now.
        stateBeforePause_ = GameStates::Play;
        GEvent_ShowConnectionIssues show;
        show.gamePausedData.gamePaused = true;
        show.gamePausedData.type = type;
        show.FireEvent();
        return;
    }
    if (s == GameStates::End) return;
    gameState.store(GameStates::Play);
    if (inAction_) return;  // the action's end publishes and goes on with the replay
    PublishSnapshot();
    if (waitingForPlay_ && !waitingCompletion_) {
        waitingForPlay_ = false;
        CheckEvents();
    }
}

void GameController::Pause() {
    gameState.store(GameStates::Pause);
}

void GameController::OnGamePauseListener(bool paused, MatchConnection::NoConnectionType noConnection) {
    if (IsSinglePlayerMatch()) return;
    const GameStates s = gameState.load();
    if (paused) {
        if (s == GameStates::Play) {
            GEvent_ShowConnectionIssues show;
            show.gamePausedData.gamePaused = true;
            show.gamePausedData.type = noConnection;
            show.FireEvent();
        }
        if (s != GameStates::Pause && s != GameStates::End) stateBeforePause_ = s;
        if (s != GameStates::End) gameState.store(GameStates::Pause);
        type = noConnection;
        return;
    }
    if (s != GameStates::Pause || opponentSurrendered_) return;
    // Back to what the pause interrupted: an animation still running hands
    // control back itself.
    const GameStates back = stateBeforePause_.value_or(GameStates::Play);
    stateBeforePause_.reset();
    gameState.store(back);
    if (back == GameStates::Play) PublishSnapshot();
    GEvent_ShowConnectionIssues show;
    show.gamePausedData.gamePaused = false;
    show.gamePausedData.type = noConnection;
    show.FireEvent();
    ExecuteGameData();
    if (back == GameStates::Play && waitingForPlay_ && !waitingCompletion_) {
        waitingForPlay_ = false;
        CheckEvents();
    }
}

// ---------------------------------------------------------------- timer and actions

void GameController::UpdateTime(float dt) {
    if (gameState.load() != GameStates::Play) return;
    const bool single = IsSinglePlayerMatch();
    if (single) return;  // the turn timer runs only online
    leftTime -= dt;
    if (leftTime > 0) return;
    if (player != 0 && !IsAgainstBot()) return;  // the remote device ends its own turn
    screen_.HideHint();
    screen_.PickTileOut();
    screen_.TennisBallHelperStop();
    if (blackTableroBooster) blackTableroBooster->value = false;
    if (player == 0) WriteEvent(std::make_shared<MatchTurnFinish>());
    char games[16];
    std::snprintf(games, sizeof games, "%03d", host_.GetCurrency("Games"));
    host_.AnalyticsExtra(std::string("RunOutOfTime_") + games);
    TurnFinished();
}

bool GameController::IsLocalOnlineTurn() const {
    return player == 0 && !IsSinglePlayerMatch();
}

int GameController::Move(int x, int y, Board::Directions direction) {
    const int result = board_->Move(x, y, direction, false);
    if (result == Board::ERROR) return result;
    if (result == Board::VALID) gameState.store(GameStates::Moving);
    if (IsLocalOnlineTurn()) WriteEvent(std::make_shared<MatchMove>(x, y, direction));
    return result;
}

void GameController::ActionDone() {
    if (specialAction_) {
        // Boosters and helpers cost no action.
        specialAction_ = false;
        return;
    }
    --actionsLeft;
    if (IsSinglePlayerMatch()) {
        screen_.UpdateActionsLeft();
        if (IsSinglePlayerCompleted()) {
            FinishGame(false, MatchConnection::ConnectionIssuesResult::TECHNICAL_WIN);
        } else if (actionsLeft <= 0) {
            screen_.ShowRewardedPanel(
                [this] {
                    actionsLeft += 10;
                    screen_.UpdateActionsLeft();
                },
                [this] { FinishGame(false, MatchConnection::ConnectionIssuesResult::TECHNICAL_WIN); });
        }
        return;
    }
    if (actionsLeft == 0) TurnFinished();
}

int GameController::RoleOf(int side) const {
    const std::string local = host_.LocalUserId();
    const std::string uid = side == 0 ? local : currentGame.Opponent(local).UserId();
    return uid == initialPlayer ? 0 : 1;
}

int GameController::MaxActionsFor(int side) const {
    if (maxActions.empty()) return 0;
    if (IsSinglePlayerMatch()) return maxActions[0];
    // By role (entry 0 the starting player), so both devices agree.
    const std::size_t role = static_cast<std::size_t>(RoleOf(side));
    return maxActions[std::min(role, maxActions.size() - 1)];
}

void GameController::SpecialMatchMade(Board::Transforms) {
    const int cap = MaxActionsFor(player) + 1;
    if (actionsLeft < cap) ++actionsLeft;
}

void GameController::TurnFinished() {
    const int last = player;
    player = 1 - player;
    turnSerial_.fetch_add(1);
    actionsLeft = MaxActionsFor(player);
    leftTime = static_cast<float>(host_.InGameSettings().TURN_MAX_TIME);
    screen_.ActionSlot().Clear();
    const bool newRound = CheckRoundFinished();
    const GameStates s = gameState.load();
    if (s == GameStates::Pause)
        stateBeforePause_ = GameStates::ChangeTurn;
    else if (s != GameStates::End)
        gameState.store(GameStates::ChangeTurn);
    screen_.TurnFinished(player, last, newRound);
    screen_.ComboInit();
    GEvent_ChangeTurn change;
    change.lastPlayer = last;
    change.newPlayer = player;
    change.FireEvent();
    if (inAction_) {
        completionPending_ = true;  // the action's end reports it once
    } else {
        GEvent_OnExecutionEventCompleted completed;
        completed.FireEvent();
    }
}

bool GameController::CheckRoundFinished() {
    const std::string local = host_.LocalUserId();
    const std::string uid = player == 0 ? local : currentGame.Opponent(local).UserId();
    if (uid != initialPlayer) return false;
    ++round;
    if (round <= ROUNDS) {
        GEvent_ChangeRound change;
        change.newRound = round;
        change.FireEvent();
        return true;
    }
    FinishGame(false, MatchConnection::ConnectionIssuesResult::TECHNICAL_WIN);
    return false;
}

std::array<int, 2> GameController::Points() const {
    auto p = host_.SessionPoints();
    return p ? *p : std::array<int, 2>{0, 0};
}

void GameController::IncrementPoints(Board& board) {
    const int empty = board.EmptyCount();
    const int n = empty + board.GetPointsForActionTiles();
    int multiplier = 1;
    if (IsTutorialMatch() && player == 0) {
        const int step = host_.GetCurrency("Tutorial");
        const auto& m = host_.InGameSettings().TUTORIAL_POINTS_MULTIPLIER;
        const int index = step == 0 ? 0 : step == 1 ? 1 : step == 3 ? 2 : -1;
        if (index >= 0 && static_cast<std::size_t>(index) < m.size())
            multiplier = m[static_cast<std::size_t>(index)];
    }
    if (auto p = host_.SessionPoints()) (*p)[static_cast<std::size_t>(player)] += multiplier * n;
    screen_.ComboSet();
    GEvent_AddScore score;
    score.quantity = empty;
    score.FireEvent();
}

void GameController::IncrementBoosterPoints(int quantity) {
    if (IsTutorialMatch() && host_.GetCurrency("Tutorial") <= 1) return;
    auto& charge = boostersPoints[static_cast<std::size_t>(player)];
    charge = std::min(charge + quantity, boostersPointsMax[static_cast<std::size_t>(player)]);
}

void GameController::TileRemoved(int color, Board::Transforms transform, Board::Espciales especial,
                                 int x, int y) {
    // A cell that was already empty is no tile: it must not count twice.
    if (color < 0 && transform == Board::Transforms::None && especial == Board::Espciales::None)
        return;
    auto& goals = singleLevel.fichasNecesarias;
    for (std::size_t i = 0; i < goals.size(); ++i) {
        if (goals[i].cantidadNecesaria <= 0) continue;
        if (!Haldo::CompareWithTileRemoved(goals[i], color, transform, especial)) continue;
        goals[i].cantidadNecesaria = std::max(0, goals[i].cantidadNecesaria - 1);
        screen_.GoalTileRemoved(static_cast<int>(i), x, y);
    }
}

bool GameController::IsSinglePlayerCompleted() const {
    if (!IsSinglePlayerMatch()) return false;
    for (const auto& g : singleLevel.fichasNecesarias)
        if (g.cantidadNecesaria > 0) return false;
    return true;
}

int GameController::Random(int min, int max) {
    return rng.NextInt(min, max);
}
float GameController::RandomFloat(float min, float max) {
    return rng.NextFloat(min, max);
}

void GameController::ResolveMatches(Board::MatchList& matches) {
    board_->ResolveMatches(matches);
}
void GameController::FallTiles() {
    board_->Fall();
}
void GameController::FillTiles() {
    board_->Fill();
}
bool GameController::IsBoardPlayable() {
    return board_->IsPlayable();
}
void GameController::ShuffleBoard(bool fillRandomly) {
    board_->Shuffle(fillRandomly);
}

// ---------------------------------------------------------------- boosters

bool GameController::CanUseBooster(int side) const {
    const std::size_t s = static_cast<std::size_t>(side);
    return side >= 0 && side < 2 && boosters[s] != nullptr &&
           boostersPoints[s] >= boostersPointsMax[s];
}

void GameController::ActivateBooster() {
    if (IsTutorialMatch() && gameState.load() == GameStates::Tutorial &&
        !screen_.IsTutorialBoosterEnabled()) {
        gameState.store(GameStates::Play);
        screen_.HideHint();
    }
    if (gameState.load() != GameStates::Play || actionsLeft <= 0 || player != 0 ||
        !CanUseBooster(0))
        return;
    blackTableroBooster = screen_.BlackTablero();
    if (boosters[0]->PickPosition())
        screen_.ActivateBooster([this](int x, int y) { UseBooster(x, y); });
    else
        UseBooster(-1, -1);
}

bool GameController::UseBooster(int x, int y) {
    host_.AnalyticsBoosterUsed();
    const std::size_t side = static_cast<std::size_t>(player);
    boostersPoints[side] = 0;
    gameState.store(GameStates::Special);
    specialAction_ = true;
    screen_.HideHint();
    if (IsLocalOnlineTurn()) WriteEvent(std::make_shared<MatchBooster>(x, y));
    BoosterBase* booster = boosters[side];
    booster->Use(x, y,
                 [this](const std::vector<std::pair<int, int>>& tiles) { EndBooster(tiles); });
    return true;
}

void GameController::EndBooster(const std::vector<std::pair<int, int>>& tiles) {
    screen_.HideHint();
    Board::MatchList queued;
    const int color = boostersColors[static_cast<std::size_t>(player)];
    int skipped = 0;
    for (const auto& [x, y] : tiles) {
        if (!board_->InBoard(x, y)) {
            ++skipped;
            continue;
        }
        const int value = board_->CellValue(x, y);
        if (value == color) IncrementBoosterPoints(1);
        if (board_->HasTransform(x, y)) {
            queued.emplace_back(value, Board::CellList{{x, y}});
        } else if (board_->ResolveBoosterHit({x, y})) {
            // An obstacle took the hit.
        } else {
            TileRemoved(value, Board::Transforms::None, Board::Espciales::None, x, y);
            board_->SetCell(x, y, Board::EMPTY);
        }
    }
    if (skipped > 0)
        Trace::LogError("GC: EndBooster skipped " + std::to_string(skipped) +
                        " cells outside the board");
    IncrementPoints(*board_);
    // The action completes even when nothing was hit.
    screen_.ResolveBooster(std::move(queued));
    if (blackTableroBooster) blackTableroBooster->value = false;
}

void GameController::BoosterMatchAnimationEnded() {
    if (IsSinglePlayerMatch() && IsSinglePlayerCompleted())
        FinishGame(false, MatchConnection::ConnectionIssuesResult::TECHNICAL_WIN);
}

// ---------------------------------------------------------------- helpers

std::array<GameController::HelpersCount, 2> GameController::DefaultHelpers(
    bool shuffleActive, bool tennisBallActive) const {
    const auto& s = host_.InGameSettings();
    return {HelpersCount{Helpers::Shuffle, shuffleActive ? s.SHUFFLE_NUMBER : 0},
            HelpersCount{Helpers::TennisBall, tennisBallActive ? s.TENNIS_BALL_NUMBER : 0}};
}

std::optional<GameController::HelpersCount> GameController::GetHelperCountFor(Helpers helper,
                                                                              int side) const {
    const auto& list = side == 0 ? leftHelpers : rightHelpers;
    for (const auto& h : list)
        if (h.helper == helper) return h;
    return std::nullopt;
}

bool GameController::CanUseHelper(Helpers helper, int side, bool checkPlayer) const {
    if (helper == Helpers::None) return false;
    if (checkPlayer && side != player) return false;
    if (actionsLeft <= 0) return false;
    const auto h = GetHelperCountFor(helper, side);
    return h && h->count > 0;
}

void GameController::UseHelper(Helpers helper, int, int) {
    if (!CanUseHelper(helper, player, true)) return;
    gameState.store(GameStates::Special);
    specialAction_ = true;
    auto& list = player == 0 ? leftHelpers : rightHelpers;
    for (auto& h : list)
        if (h.helper == helper) {
            --h.count;
            break;
        }
}

void GameController::EndShuffleHelper() {
    specialAction_ = false;
    Play();
}

void GameController::HelperMultiplayerEvent(Helpers helper, int x, int y) {
    if (player != 0 || helper == Helpers::None || IsSinglePlayerMatch()) return;
    if (helper == Helpers::Shuffle)
        WriteEvent(std::make_shared<MatchShuffle>());
    else
        WriteEvent(std::make_shared<MatchTennisBall>(x, y));
}

// ---------------------------------------------------------------- surrender and back key

void GameController::Surrender() {
    if (!IsSinglePlayerMatch()) WriteEvent(std::make_shared<MatchSurrender>());
    FinishGame(true, MatchConnection::ConnectionIssuesResult::TECHNICAL_LOSS);
}

void GameController::AndroidBackButtonPressed(bool) {
    if (round >= 5 || IsTutorialMatch() || finished_) return;
    if (player != 0) {
        screen_.ShowToast(host_.Translate("<SURRENDER_TURN>"));
        return;
    }
    screen_.ShowSurrenderPanel(true, [this] { Surrender(); });
}

// ---------------------------------------------------------------- event log

void GameController::WriteEvent(std::shared_ptr<MatchEvent> event) {
    if (IsSinglePlayerMatch()) return;
    if (matchEventID == INT64_MAX) {
        Trace::LogError("GC: event ids exhausted");
        return;
    }
    event->id = ++matchEventID;
    const bool surrender = dynamic_cast<MatchSurrender*>(event.get()) != nullptr;
    if (!surrender) currentGame.data.turnTime = leftTime;
    if (dynamic_cast<MatchTurnFinish*>(event.get()) != nullptr)
        currentGame.data.player = currentGame.Opponent(host_.LocalUserId()).UserId();
    currentGame.data.events.push_back(std::move(event));
    if (sink_ != nullptr) sink_->SendMatchDataToDB(currentGame);
}

void GameController::OnMatchDataUpdateListener(const GameData& received) {
    if (finished_) return;
    if (received.id != currentGame.id) {
        Trace::LogWarning("GC: ignored a record of match '" + received.id + "' (this match is '" +
                          currentGame.id + "')");
        return;
    }
    if (!received.HasPlayer(host_.LocalUserId())) {
        Trace::LogError("GC: received a match record without the local player; dropped");
        return;
    }
    // A finished record is replayed too: its last events may not have reached this board.
    if (received.data.gameFinished) finishedRecordReceived_ = true;
    AddToGameQueue(received);
}

bool GameController::FinishedRecordReceived() const { return finishedRecordReceived_; }

bool GameController::HasUnplayedEvents() const {
    auto unplayed = [this](const GameData& g) {
        for (const auto& e : g.data.events)
            if (e && e->id > matchEventID) return true;
        return false;
    };
    if (currentExecution && unplayed(*currentExecution)) return true;
    for (const auto& g : eventsQueue)
        if (unplayed(g)) return true;
    return false;
}

void GameController::AddToGameQueue(GameData game) {
    eventsQueue.push_back(std::move(game));
    ExecuteGameData();
}

void GameController::ExecuteGameData() {
    if (gameState.load() == GameStates::Pause || currentExecution || finished_) return;
    if (eventsQueue.empty()) {
        currentExecution.reset();
        return;
    }
    const bool againstBot = currentGame.data.isAgainstBot;
    currentExecution = std::move(eventsQueue.front());
    eventsQueue.pop_front();
    replayCursor_ = 0;
    replayBeyond_ = 0;
    replayBeyondSeen_ = false;
    const std::size_t count = currentExecution->data.events.size();
    if (count > MatchData::kMaxEvents) {
        EndUnfollowable("it holds " + std::to_string(count) + " events, more than the " +
                        std::to_string(MatchData::kMaxEvents) + " a match can hold");
        return;
    }
    currentGame = *currentExecution;
    currentGame.data.isAgainstBot = againstBot;
    CheckEvents();
}

bool GameController::ActionEvent(const MatchEvent& e) const {
    return dynamic_cast<const MatchSurrender*>(&e) == nullptr &&
           dynamic_cast<const MatchUnknown*>(&e) == nullptr;
}

bool GameController::ValidateEvent(const MatchEvent& e, std::string* why) const {
    if (auto u = dynamic_cast<const MatchUnknown*>(&e)) {
        *why = u->problem.empty() ? "kind '" + u->type + "' is not known here" : u->problem;
        return false;
    }
    if (dynamic_cast<const MatchSurrender*>(&e) != nullptr) return true;
    if (player != 1) return *why = "not the opponent's turn", false;
    auto inBoard = [&](int x, int y) { return board_->InBoard(x, y); };
    if (auto m = dynamic_cast<const MatchMove*>(&e)) {
        if (!inBoard(m->x, m->y)) return *why = "move cell outside the board", false;
        if (m->direction == Board::Directions::None)
            return *why = "move without a direction", false;
    } else if (auto t = dynamic_cast<const MatchTennisBall*>(&e)) {
        if (!inBoard(t->x, t->y)) return *why = "tennis ball outside the board", false;
        if (!CanUseHelper(Helpers::TennisBall, 1, true))
            return *why = "no tennis ball to play", false;
    } else if (dynamic_cast<const MatchShuffle*>(&e) != nullptr) {
        if (!CanUseHelper(Helpers::Shuffle, 1, true)) return *why = "no shuffle to play", false;
    } else if (auto b = dynamic_cast<const MatchBooster*>(&e)) {
        const bool noTarget = b->x == -1 && b->y == -1;
        const bool picks = boosters[1] != nullptr && boosters[1]->PickPosition();
        if (!(inBoard(b->x, b->y) || (noTarget && !picks)))
            return *why = "booster target outside the board", false;
        if (!CanUseBooster(1)) return *why = "opponent booster not charged", false;
        if (actionsLeft <= 0) return *why = "no action left for a booster", false;
    }
    return true;
}

void GameController::RejectEvent(const MatchEvent* e, const std::string& why) {
    if (rejected_.count == 0) {
        rejected_.first = e != nullptr ? EventLabel(*e) : std::string("an element");
        rejected_.why = why;
    }
    ++rejected_.count;
}

std::string GameController::EventLabel(const MatchEvent& e) {
    const auto* u = dynamic_cast<const MatchUnknown*>(&e);
    const std::string kind = !e.type.empty() ? e.type : std::string(e.Kind());
    if (u != nullptr && !u->hasId) return "an element without id (" + kind + ")";
    return "event " + std::to_string(e.id) + " (" + kind + ")";
}

void GameController::FlushRejected() {
    if (rejected_.count == 0) return;
    // One line a batch: a crafted record may hold thousands.
    Trace::LogError("GC: " + std::to_string(rejected_.count) +
                    " received event(s) played nothing; the first, " + rejected_.first + ": " +
                    rejected_.why);
    rejected_ = {};
}

void GameController::EndUnfollowable(const std::string& why) {
    FlushRejected();
    Trace::LogError("GC: the received record of match '" + currentGame.id +
                    "' cannot be followed (" + why +
                    "); the match ends as a technical result");
    currentExecution.reset();
    eventsQueue.clear();
    waitingForPlay_ = false;
    FinishGame(true, MatchConnection::ConnectionIssuesResult::TECHNICAL_WIN);
}

void GameController::CheckEvents() {
    // Completions that arrive while an event is being started come back here;
    // the loop replaces recursion.
    if (checking_) {
        checkAgain_ = true;
        return;
    }
    checking_ = true;
    // The record is walked once, from a cursor: the counter moves only over the
    // event with the next id. Events at or below it (played, or this device's
    // own) are passed over; one above the next is never adopted.
    for (;;) {
        checkAgain_ = false;
        if (!currentExecution || waitingCompletion_ || finished_) break;
        const auto& events = currentExecution->data.events;
        const MatchEvent* next = nullptr;
        while (replayCursor_ < events.size()) {
            const MatchEvent* e = events[replayCursor_].get();
            // Played, this device's own, or without a readable id (id 0; the
            // reader reported it): passed over without more work.
            if (e == nullptr || e->id <= matchEventID) {
                // But a surrender: the waiting player's can cross this device's
                // own unstored events and take an id they held here (the merged
                // write renumbers the later one). It is never this device's own
                // while its match goes on, so it is the opponent's and ends it.
                if (e != nullptr && e->id > 0 && !opponentSurrendered_ &&
                    dynamic_cast<const MatchSurrender*>(e) != nullptr) {
                    next = e;
                    break;
                }
                ++replayCursor_;
                continue;
            }
            if (e->id != matchEventID + 1 || e->id == INT64_MAX) {
                RejectEvent(e, "the next id is " + std::to_string(matchEventID + 1));
                replayBeyond_ = replayBeyondSeen_ ? std::max(replayBeyond_, e->id) : e->id;
                replayBeyondSeen_ = true;
                ++replayCursor_;
                continue;
            }
            next = e;
            break;
        }
        if (next == nullptr) {
            if (replayBeyondSeen_ && replayBeyond_ > matchEventID) {
                checking_ = false;
                EndUnfollowable("event " + std::to_string(replayBeyond_) + " follows " +
                                std::to_string(matchEventID) + " with no event between");
                return;
            }
            FlushRejected();
            currentExecution.reset();
            checking_ = false;
            ExecuteGameData();
            return;
        }
        const GameStates s = gameState.load();
        if (ActionEvent(*next) && s != GameStates::Play) {
            // Not now: played when the match is back in Play.
            waitingForPlay_ = true;
            FlushRejected();
            break;
        }
        std::string why;
        if (!ValidateEvent(*next, &why)) {
            // Taken in order; it plays nothing.
            RejectEvent(next, why);
            matchEventID = next->id;
            ++replayCursor_;
            continue;
        }
        FlushRejected();
        matchEventID = std::max(matchEventID, next->id);  // a crossing surrender keeps it
        ++replayCursor_;
        leftTime = currentExecution->data.turnTime;
        waitingCompletion_ = true;
        std::shared_ptr<MatchEvent> keep = next->Clone();
        if (!StartEvent(*keep)) {
            waitingCompletion_ = false;
            continue;
        }
        if (!checkAgain_) break;
    }
    checking_ = false;
}

bool GameController::StartEvent(const MatchEvent& e) {
    if (auto m = dynamic_cast<const MatchMove*>(&e)) {
        const int r = screen_.Move(m->x, m->y, m->direction);
        if (r < 0) {
            Trace::LogError("GC: replayed move (" + std::to_string(m->x) + "," +
                            std::to_string(m->y) + ") refused in state " +
                            StateName(gameState.load()));
            return false;
        }
        return true;
    }
    if (dynamic_cast<const MatchTurnFinish*>(&e) != nullptr) {
        TurnFinished();
        return true;
    }
    if (dynamic_cast<const MatchShuffle*>(&e) != nullptr)
        return screen_.UseHelper(1, Helpers::Shuffle, -1, -1);
    if (auto t = dynamic_cast<const MatchTennisBall*>(&e)) {
        if (!screen_.UseHelper(1, Helpers::TennisBall, t->x, t->y)) {
            Trace::LogError("GC: replayed tennis ball refused");
            return false;
        }
        return true;
    }
    if (auto b = dynamic_cast<const MatchBooster*>(&e)) {
        UseBooster(b->x, b->y);
        return true;
    }
    if (dynamic_cast<const MatchSurrender*>(&e) != nullptr) {
        opponentSurrendered_ = true;
        gameState.store(GameStates::Pause);
        screen_.ShowSurrenderPanel(false, nullptr);
        return true;  // no completion follows: the replay stops here
    }
    return false;
}

void GameController::OnExecutionEventCompleted() {
    if (!waitingCompletion_) return;
    waitingCompletion_ = false;
    CheckEvents();
}

// ---------------------------------------------------------------- game end

void GameController::FinishGame(bool isTechnical, MatchConnection::ConnectionIssuesResult result) {
    GEvent_OnGameFinished finished;
    finished.isTechnicalResult = isTechnical;
    finished.result = result;
    if (listenersActive_)
        finished.FireEvent();
    else
        OnGameFinishedListener(isTechnical, result);
}

void GameController::OnGameFinishedListener(bool isTechnical,
                                            MatchConnection::ConnectionIssuesResult result) {
    if (finished_) return;
    const bool single = IsSinglePlayerMatch();
    const bool tutorial = IsTutorialMatch();
    const auto points = Points();
    if (opponent_ != nullptr && opponent_->IsRunning()) {
        const bool won = isTechnical ? result == MatchConnection::ConnectionIssuesResult::TECHNICAL_WIN
                                     : host_.SessionPlayerWon();
        host_.AnalyticsMatchBot(won ? "W" : "L", host_.CurrentRank(), opponent_->Level(),
                                std::abs(points[0] - points[1]) / 30);
    }
    if (single && IsSinglePlayerCompleted()) {
        host_.SetSessionLeftMoves(actionsLeft);
        host_.SetLastSinglePlayerLevel(host_.CurrentSinglePlayerLevel());
        if (tutorial) {
            const int step = host_.GetCurrency("Tutorial");
            const int next = step == 0 ? 1 : step == 1 ? 2 : step == 2 ? 4 : step;
            host_.SetCurrency("Tutorial", next);
        }
    }
    screen_.HideHint();
    OnDestroyed();
    finished_ = true;
    gameState.store(GameStates::End);
    waitingForPlay_ = false;
    screen_.ActionSlot().Clear();

    GameResultData data;
    data.hasDoubleExp = host_.SugarTimeActive();
    data.hasPremiumBooster =
        boosters[1] != nullptr && boosters[1]->Type() == Boosters::Types::Premium;
    host_.SetSessionTechnical(isTechnical, result);
    host_.SetSessionSugarTime(data.hasDoubleExp);
    data.playerLevel = host_.CurrentRank();
    data.boosterID = host_.LocalBoosterId();
    CalculateCoins(data.hasPremiumBooster, data.hasDoubleExp, isTechnical, result);
    host_.MergeSessionResults();
    CalculateSugarTime(isTechnical, result);
    data.points = host_.SessionPoints();
    data.isTechnicalResult = isTechnical;
    data.result = result;
    if (single) {
        data.maxMoves = host_.SessionMaxMoves();
        data.leftMoves = actionsLeft;
    }
    resultData_ = data;
    screen_.EndGame([this] {
        screen_.ShowGameResultPanel(*resultData_);
        LevelFinished();
    });
}

int GameController::CalculateCoins(bool hasPremiumBooster, bool hasDoubleExp, bool isTechnical,
                                   MatchConnection::ConnectionIssuesResult result) {
    const auto& e = host_.ExperienceSettings();
    int base = hasPremiumBooster ? e.COINS_PREMIUM_BOOSTER : e.COINS_NORMAL_BOOSTER;
    if (hasDoubleExp) base *= 2;
    int coins = 0;
    if (!isTechnical) {
        if (host_.SessionPlayerWon())
            coins = base;
        else if (host_.SessionBeated() == 0)
            coins = base / 2;
    } else if (result == MatchConnection::ConnectionIssuesResult::TECHNICAL_WIN) {
        coins = base;
    }
    if (coins > 0) host_.AddCurrencyInstant("Money", coins);
    return coins;
}

void GameController::CalculateSugarTime(bool isTechnical,
                                        MatchConnection::ConnectionIssuesResult result) {
    const bool victory = isTechnical ? result == MatchConnection::ConnectionIssuesResult::TECHNICAL_WIN
                                     : host_.SessionPlayerWon();
    if (victory)
        host_.AddSugarTimeVictory();
    else
        host_.AddSugarTimeDefeat();
}

// ---------------------------------------------------------------- snapshot for the opponent

std::shared_ptr<GameController::Snapshot> GameController::MakeSnapshot() const {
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
    snap->serial = ++snapshotSerial_;
    {
        std::lock_guard lock(snapshotMutex_);
        snapshot_ = std::move(snap);
    }
    snapshotChanged_.notify_all();
}

std::shared_ptr<const GameController::Snapshot> GameController::LatestSnapshot() const {
    std::lock_guard lock(snapshotMutex_);
    return snapshot_;
}

std::shared_ptr<const GameController::Snapshot> GameController::WaitForSnapshot(
    std::uint64_t newerThan, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(snapshotMutex_);
    snapshotChanged_.wait_for(lock, timeout,
                              [&] { return snapshot_ && snapshot_->serial > newerThan; });
    return snapshot_;
}
