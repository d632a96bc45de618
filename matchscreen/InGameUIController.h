#pragma once

// The match screen: the board view (one Tile per cell), the HUD (names,
// photos, avatars, points, turn-time bars, round and action marks, booster
// bars, helper buttons) and every animation of a match. It is the duel's
// IMatchScreen: the duel controller calls it to set the screen up, to play
// each action and each turn change, and the computer opponent hands it one
// action at a time through the pending-action slot.
//
//   auto* ui = BuildMatchView(canvas);              // the view tree (MatchView.h)
//   GameController gc(host, *ui, &sink);
//   ui->Attach(gc, &bot);                           // before Initialize
//   gc.Initialize(game);                            // set-up, then the opening fall
//
// Every action goes through CascadeLoop with exactly the model calls of the
// headless driver, in the same order; the screen animates between the steps
// and never writes the model itself (the one exception the rules make: a box
// in a removal becomes a sun in the model and on the tile).
//
// The definitions are split by role: InGameUIController.cpp (construction,
// lifecycle, the frame, the state dump), _Hud.cpp (set-up and HUD), _Board.cpp
// (tile views and look-ups), _Input.cpp (swipes, taps, the pending action),
// _Turns.cpp (turn changes and banners), _Cascade.cpp (the cascade and removals),
// _Explosions.cpp, _Falls.cpp (falls, refills, shuffles) and _Boosters.cpp;
// BoosterScreen.cpp, GameEndScreen.cpp and SinglePlayerScreen.cpp hold their parts.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Routine.h"
#include "framework/Haldo.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Curve.h"
#include "engine/gfx/Graphic.h"
#include "match3/board/Board.h"
#include "match3/duel/CascadeLoop.h"
#include "match3/duel/DuelHost.h"
#include "match3/duel/GameController.h"
#include "matchscreen/InGameUIController_Template.h"
#include "matchscreen/Tile.h"

class ConnectionIssues;
class Bot;
class ComboMessages;
class MatchAnimatorEvents;
class TexturePacker;

class InGameUIController : public InGameUIController_Template,
                           public IMatchScreen,
                           public IBoardView {
  public:
    using Cell = Board::Cell;
    using TileClickedVoid = std::function<bool(int, int)>;
    // An explosion routine: (available cells, x, y, colour, two specials combined, own counter).
    using ExplodeTransformRoutine =
        engine::Routine (InGameUIController::*)(int x, int y, int value, bool isCombineTwo,
                                                std::shared_ptr<int> counter);

    struct TileDefinition {
        int value = 0;
        engine::Color color{1, 1, 1, 1};
        std::string sprite, spriteHorizontal4, spriteVertical4, spriteHorizontal5,
            spriteVertical5, spriteL212, spriteT32;
    };
    struct BoardData {
        std::vector<TileDefinition> tileSprites;
        engine::GameObject* tilePrefab = nullptr;
        std::vector<std::unique_ptr<Tile>> tiles;
        engine::GameObject* tileAnimationPrefab = nullptr;
        engine::GameObject* tileAnimationActionPrefab = nullptr;
        engine::Image* tileAnimationIcon = nullptr;
        engine::Image* tileAnimationIcon2 = nullptr;
        engine::Image* tileAnimationIcon3 = nullptr;
        engine::Image* tileAnimationActionIcon = nullptr;
        engine::AnimationCurve swipeCurve = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
        engine::AnimationCurve transformCurve = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
        engine::AnimationCurve shuffleCurve = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
        engine::GameObject* boardParent = nullptr;
        engine::GameObject* boardBlocker = nullptr;
        engine::GameObject* gridParent = nullptr;
        engine::GameObject* gridVertical = nullptr;
        engine::GameObject* gridHorizontal = nullptr;
        engine::Label* shuffleTimeText = nullptr;
        engine::Label* noMovesText = nullptr;
        std::vector<engine::ColorEffect*> boardAnimationTilesShader;
    };
    struct InformationData {
        engine::Label* p1Name = nullptr;
        engine::Image* p1Photo = nullptr;
        engine::Label* p2Name = nullptr;
        engine::Image* p2Photo = nullptr;
        engine::RectTransform* roundBackground = nullptr;
        std::vector<engine::GameObject*> roundEmpties, roundPoints;
        engine::Label* roundText = nullptr;
        std::vector<engine::Animator*> leftTurns, rightTurns;
        engine::GameObject* extraTurn = nullptr;
        engine::Label* extraTurnText = nullptr;
        engine::Label* pointsLeft = nullptr;
        engine::Label* pointsRight = nullptr;
        engine::GameObject* pointsCicleLeftPrefab = nullptr;
        engine::GameObject* pointsCicleRightPrefab = nullptr;
        engine::GameObject* pointsCicleParent = nullptr;
        engine::AnimationCurve pointsCircleCurve = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
        bool spawnParticles = true;
        std::array<int, 2> pointsBufferInt{};
        std::array<float, 2> pointsBuffer{}, pointsVelocity{};
        engine::Image* background = nullptr;
        engine::Image* decorationBar = nullptr;
        engine::ColorEffect* leftDogShader = nullptr;
        engine::ColorEffect* rightDogShader = nullptr;
        engine::Image* leftDog = nullptr;
        engine::Image* rightDog = nullptr;
        engine::Label* timeTurn = nullptr;
        std::array<engine::RectTransform*, 2> timeFill{};
        engine::GameObject* tilePicker = nullptr;
        std::array<engine::Label*, 2> pickTileTexts{};
        engine::GameObject* timeEnding = nullptr;
        engine::Label* timeEndingText = nullptr;
        float lastTimeEnding = 0;
        float timeToTotalFill = 0.45f;
        engine::Vector2 timeFillSize{};
    };
    struct SinglePlayerData {
        std::vector<engine::GameObject*> singlePlayerGameObjects, multiPlayerGameObjects;
        engine::Label* movesLeft = nullptr;
        engine::Label* movesText = nullptr;
        engine::Label* goalText = nullptr;
        engine::Label* levelText = nullptr;
    };
    struct BoostersData {
        bool leftButtonActive = false;
        engine::GameObject* leftButton = nullptr;
        engine::GameObject* leftTile = nullptr;
        engine::GameObject* leftButtonOverlay = nullptr;
        std::array<engine::Label*, 2> texts{};
        engine::Label* activateButtonText = nullptr;
        std::array<engine::RectTransform*, 2> fillBars{};
        std::array<float, 2> fillBarsBuffer{}, fillBarsVelocity{};
        std::array<int, 2> fillBarsBufferInt{};
        std::array<engine::Image*, 2> images{};
        std::array<engine::ColorEffect*, 2> leftPlayerShaders{}, rightPlayerShaders{};
        engine::Vector2 fillBarSize{};
    };
    struct HelpersData {
        std::array<engine::GameObject*, 2> shuffleButtons{}, tennisBallButtons{};
        std::array<engine::ColorEffect*, 2> shuffleButtonShaders{}, tennisBallButtonShaders{};
        engine::Animator* shuffleAnimator = nullptr;
    };
    struct GameInfoData {
        engine::GameObject* boardInfo = nullptr;
        engine::Label* boardInfoTopText = nullptr;
        engine::Label* boardInfoBotText = nullptr;
        MatchAnimatorEvents* boardInfoEvents = nullptr;
        engine::GameObject* resultPanel = nullptr;
        engine::Label* resultTitle = nullptr;
        engine::Label* resultPoints = nullptr;
    };
    struct UtilsData {
        engine::Canvas* canvas = nullptr;
        float gravityAcceleration = 40;
        float gravityDelayTiles = 0.05f;
        float gravityDistanceBounce = 0.2f;
        std::array<engine::Keyframe, 3> gravityKeys{
            {{0, 0, 0, 0}, {0.8f, 0, 0, 0}, {1, 1, 0, 0}}};
        float afterNormalMatchDelay = 0.1f;
        float afterCreateSpecialDelay = 0.1f;
        int leftHUE = 0, rightHUE = 133;
        engine::Color leftColor{0.24f, 0.62f, 1, 1};
        engine::Color rightColor{1, 0.35f, 0.35f, 1};
        engine::Color whiteColor{1, 1, 1, 1};
        engine::Color darkColor{0, 0, 0, 1};
        engine::Image* boardBlack = nullptr;
        std::shared_ptr<TexturePacker> texturePacker;
        int texturesLeft = 8;
    };
    struct TranslatableTexts {
        static constexpr const char* roundTextTemplate = "<size=85>{round}</size>";
        static constexpr const char* turnTextTemplate =
            "<size=105><color=#{color}>{turn}</color></size>";
    };

    BoardData boardData;
    InformationData informationData;
    SinglePlayerData singlePlayerData;
    BoostersData boostersData;
    HelpersData helpersData;
    GameInfoData gameInfoData;
    UtilsData utilsData;
    ComboMessages* comboMessages = nullptr;
    ConnectionIssues* connectionIssues = nullptr;  // the connection-lost overlay
    std::map<Board::Transforms, ExplodeTransformRoutine> ExplodeTransformAnimations;
    Board::MatchList matches;
    Board::TransformTable transformLocations;
    std::vector<Cell> availableTiles;
    int waitingRemoveMatches = 0;
    int animatingFalligTiles = 0;
    int waitingSpecialAnimations = 0;
    bool enableSwipe = true;
    bool canCrush = true;
    TileClickedVoid tileClickedAction;
    Cell tennisBallCoordinates{-1, -1};
    engine::GameObject* notYourTurnParent = nullptr;
    engine::GameObject* notYourTurnPrefab = nullptr;
    float notYourTurnTimer = 0;
    // Tutorial hooks (the tutorial subsystem sets them; off otherwise).
    std::shared_ptr<Haldo::Utils::RefBool> TutorialRefBool =
        std::make_shared<Haldo::Utils::RefBool>(Haldo::Utils::RefBool{false});
    bool TutorialExecuteBeforeEverything = false, TutorialExecuteAfterTurnAnimation = false,
         TutorialExecuteBeforeTurnAnimation = false, TutorialExecuteWhileMove = false,
         TutorialExecuteAfterMove = false, TutorialRompeVerdeEnabled = false,
         TutorialTransformEnabled = false, TutorialBoosterEnabled = false;
    // The tutorial's entries, filled by TutorialInstaller for a tutorial match; empty otherwise.
    std::function<void()> ExecuteNextTutorialPhase;  // the driver's step
    std::function<void()> InitializeTutorial;        // the script of the step, the locked slot
    // The lessons the cascade triggers: a match making a special tile, a green match (the
    // match's cells), an action ending with the local booster bar full.
    std::function<void(const Board::CellList&)> ExecuteTutorialTransform, ExecuteTutorialRompeVerde;
    std::function<void()> ExecuteTutorialBooster;
    // Hide the hand hint and the highlighted area (an accepted swipe, HideHint).
    std::function<void()> HideTutorialHint, HideTutorialHighlight;
    // Fills the entries above on the screen of a tutorial match, first thing in Initialize.
    // The tutorial sets it at start-up.
    static inline std::function<void(InGameUIController&)> TutorialInstaller;
    // [0] the local player's real booster, [1] the locked slot shown in its place.
    std::array<engine::GameObject*, 2> tutorialBooster{};

    static inline std::vector<std::tuple<int, int, Board::Directions>> TutorialPermitMoves;
    // Allows one more swipe while the tutorial limits them (an obligatory hint adds both cells).
    static void AddTutorialPermitMove(int x, int y, Board::Directions direction) {
        TutorialPermitMoves.emplace_back(x, y, direction);
    }
    static void LoadingLevel();  // a found match's scene is about to load (tutorial analytics)
    static inline std::vector<std::string> PLAYER_TURN_ANALYTICS, PLAYER_MOVE_ANALYTICS,
        OPPONENT_TURN_ANALYTICS, OPPONENT_MOVE_ANALYTICS, END_LEVEL_ANALYTICS;
    static inline int Moves = 0;
    static constexpr int TutorialIndex[4] = {1, 2, 3, 3};

    // Headless runs: the computer's hand-off waits for the worker's decision
    // and then this much game time after its snapshot, so it falls on a frame
    // fixed by the seed and the script. Zero in the window (the worker's own
    // think delay applies).
    float computerThinkSeconds = 0;
    bool waitForComputer = false;
    // What the match owns (host, controller, computer opponent); released with the screen.
    std::shared_ptr<void> session;
    // Runs once when the screen starts (the scene is live then): the match's set-up.
    std::function<void()> onStart;

    InGameUIController();
    ~InGameUIController() override;

    // The match this screen shows (before GameController::Initialize).
    void Attach(GameController& controller, Bot* computer = nullptr);
    GameController* Controller() const { return gc_; }
    static InGameUIController* instance;
    static InGameUIController* i() { return instance; }

    // ---- IMatchScreen
    void Initialize() override;
    void TurnFinished(int player, int lastPlayer, bool newRound) override;
    void UpdateActionsLeft() override;
    void ShowRewardedPanel(std::function<void()> onAccept, std::function<void()> onCancel) override;
    void ActivateBooster(std::function<void(int, int)> pick) override;
    void ResolveBooster(Board::MatchList matches) override;
    void ShowSurrenderPanel(bool isPlayerSurrender,
                            std::function<void()> onPlayerSurrender) override;
    void EndGame(std::function<void()> done) override;
    void ShowGameResultPanel(const GameResultData& data) override;
    void ComboInit() override;
    void ComboSet() override;
    int Move(int x, int y, Board::Directions direction) override;
    bool UseHelper(int player, DuelHelper helper, int x, int y) override;
    void HideHint() override;
    bool IsTutorialBoosterEnabled() const override { return TutorialBoosterEnabled; }
    PendingActionSlot& ActionSlot() override { return slot_; }

    // ---- Boosters and helpers (BoosterScreen.cpp)
    struct BoosterControls {
        engine::GameObject* layer = nullptr;  // "Boosters": one effect object per booster
        engine::GameObject* pickTileCancel = nullptr;
        engine::GameObject* tennisBallCancel = nullptr;
        engine::GameObject* tennisBall = nullptr;
        engine::Animator* tennisBallAnimator = nullptr;
    };
    BoosterControls boosterControls;
    std::function<void()> cancelPickTileAction;
    std::shared_ptr<Haldo::Utils::RefBool> waitingBool;
    // The darkening until the returned flag is cleared; a timed one for `duration` s.
    Haldo::RefBoolPtr BlackTablero() override;
    void BlackTablero(float duration);
    void PickTileOut() override;
    void TennisBallHelperStop() override;
    void CancellPickTile();
    void UpdateHelperButtons();
    void SetHelpersEnabled(bool enabled);
    bool ShuffleHelper(int player);
    bool TennisBallHelper(int player);
    // The darkening's alpha now (0 when hidden), for tests and the state dump.
    float BoardBlackAlpha() const;
    // The model side of the two helpers once accepted (InGameUIController_Boosters.cpp).
    bool StartShuffleHelper();
    void StartTennisBallCascade(int x, int y);

    // ---- Game end (GameEndScreen.cpp)
    struct SurrenderView {
        engine::GameObject* panel = nullptr;
        engine::GameObject* surrenderContent = nullptr;
        engine::GameObject* opponentSurrenderContent = nullptr;
        std::function<void()> OnPlayerSurrender;
    };
    SurrenderView surrenderPanel;
    class GameResultPanel* resultPanel = nullptr;
    // The board the final crush paints: the screen's own copy, so the match's
    // board stays the headless one.
    std::unique_ptr<Board> crushBoard;
    int crushRunning = 0;
    engine::Routine CrushFinal();
    int WinnerColor() const;
    void SurrenderYes();
    void SurrenderNo();
    void SurrenderOk();
    void CloseSurrenderPanel();
    bool SurrenderPanelOpen() const;
    void ShowToast(const std::string& text) override;

    // ---- Single player (SinglePlayerScreen.cpp)
    struct FichasNecesariasUI {
        engine::GameObject* parent = nullptr;
        std::vector<engine::GameObject*> list;
    };
    struct FichaNecesariaComponent {
        engine::GameObject* slot = nullptr;
        engine::SimpleAnimation* animation = nullptr;
        engine::Label* label = nullptr;
        int shown = 0;  // lags the goal's count by the tiles still flying
    };
    std::vector<FichasNecesariasUI> fichasNecesariasUI;  // entry n - 1 for n goals
    engine::SpritePtr anyTileSprite;
    std::vector<FichaNecesariaComponent> fichasNecesariasComponents;
    class RewardedPanel* rewardedPanel = nullptr;
    class FichaNecesariaAnimation* goalFlights = nullptr;
    friend class FichaNecesariaAnimation;
    void InstantiateFichasNecesarias();
    engine::GameObject* GetFichaNecesariaTile(int index);
    void SubstractFichaNecesarias(int index);
    void UpdateFichasNecesarias();
    void GoalTileRemoved(int goalIndex, int x, int y) override;

    // ---- IBoardView
    void AcumulatorCharged(Board::Cell cell, int charge) override;
    void TileAction(Board::Cell cell, std::string_view action) override;

    // ---- Screen operations
    void Click(int x, int y);
    void SetAction(std::function<void()> action, int index);
    bool IsActionNull() const { return slot_.IsActionNull(); }
    void SetInformationSaturation();
    void SetTilesSaturation(float saturation);
    void AnimateTileSaturation(float saturation);
    Tile* GetTile(int x, int y);
    Tile* GetTile(Cell c) { return GetTile(c.x, c.y); }
    Tile* GetTileAt(int index);
    Tile* GetTileFromOld(int x, int y);
    engine::SpritePtr GetSpriteFor(int value) const;
    engine::SpritePtr GetTransformSpriteFor(int value, Board::Transforms transform) const;
    engine::Color GetColorFor(int value) const;
    float CanvasScale() const;
    static float DelayForTile(int px, int py, int x, int y);
    void SpawnNotYourTurn();
    void UpdateNotYourTurn();
    void RestoreTurns();
    void ActionsAnimation();
    void ExtraAction(engine::Vector3 position);
    void RoundAnimation();
    engine::GameObject* SpawnTileAnimation(Tile& tile, const std::string& origin, bool endGame);
    void TileExplosion(engine::Animator* animator, float delay, Cell coordinate,
                       const std::string& tileAction, const std::string& animation);
    void FillAvailableTiles();
    Board::MatchList GetInitialMatches();
    bool ExplotesTransform(const Board::Match& match) const;
    bool IsMatchCombineTwoSpecials() const;
    static std::string HexColor(const engine::Color& c);

    // Routines (started on this component).
    engine::Routine InitialFall();
    // Match 3's opening: the locked slot plays "UnlockBooster"; its first event shows the real
    // booster and the counters, its second removes the slot; the routine ends after 1 s.
    engine::Routine UnlockBooster();
    // One turn change: the tutorial's phase armed for it first (and its wait), then `action`.
    engine::Routine TurnFinishedWaitTutorial(std::function<void()> action);
    engine::Routine WaitTutorialRelease();
    engine::Routine FallTile(float delay, Tile* tile);
    engine::Routine MatchNormal(Board::Match match);
    engine::Routine MatchCreaTransformacion(Board::Match match);
    engine::Routine MatchExplotaTransformacion(Board::Match match);
    engine::Routine MatchCreaExplotaTransformacion(Board::Match match);
    engine::Routine Horizontal4(int x, int y, int value, bool combine, std::shared_ptr<int> counter);
    engine::Routine Vertical4(int x, int y, int value, bool combine, std::shared_ptr<int> counter);
    engine::Routine Horizontal5(int x, int y, int value, bool combine, std::shared_ptr<int> counter);
    engine::Routine Vertical5(int x, int y, int value, bool combine, std::shared_ptr<int> counter);
    engine::Routine L212(int x, int y, int value, bool combine, std::shared_ptr<int> counter);
    engine::Routine T32(int x, int y, int value, bool combine, std::shared_ptr<int> counter);

    // What the screen did, for tests and the state dump: banner states played,
    // model steps animated, the refused swaps and missing views.
    struct Played {
        std::string what;
        double time;
    };
    std::vector<Played> eventLog;
    std::vector<std::string> stepLog;
    int cascades = 0;
    int missingViews = 0;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;

  private:
    struct OldLayout {
        Board::TransformTable specials;
        Board::CellList basket, locked, boxes, suns;
        SlotMap<Cell, int> ice, sausages;
    };
    void SetPlayersData();
    engine::Routine SetPlayersPhotos();
    void InitializeBoosters();
    engine::Routine InitializeTexturePacks();
    void PlayUnlockBooster();
    engine::Routine WaitToApplyTextures();
    void InitializeHelpers();
    void InstantiateBoard();
    void InstantiateTile(int x, int y, int value);
    void DressFromModel(Tile& tile, bool initial);
    void InitializeRounds();
    void InitializeTilesShader();
    void SetAnimationTilesSaturation(float s);
    void TranslateTexts();
    void UpdatePoints(float dt);
    void UpdateBoosterBars(float dt);
    void UpdateTime();
    void RunPendingAction();
    void CatchUpComputer();
    void SetBlocker(bool on);
    void PlayBanner(const std::string& state);
    void TurnChangeStep(int p, int q, bool newRound);
    void AfterBanner(bool newRound);
    engine::Routine BannerOut(std::string stem, float after, std::shared_ptr<bool> fired,
                              std::function<void()> onCallback);
    engine::Routine BoardInfoSound();
    engine::Routine DrainAndFill(int q, int p, bool releaseBlocker);
    engine::Routine AnimateTurn(Tile* touchTile, Tile* swapTile, std::shared_ptr<CascadeLoop> loop);
    engine::Routine AnimateInvalidTurn(Tile* touchTile, Tile* swapTile, int x, int y, int dx,
                                       int dy);
    engine::Routine AnimateCommon(std::shared_ptr<CascadeLoop> loop, bool startsWithFall);
    engine::Routine HelperCascade(std::shared_ptr<CascadeLoop> loop, bool startsWithFall);
    void Log(const std::string& what);
    static std::function<void()> FlagSetter(std::shared_ptr<bool> flag);
    engine::Routine RemoveMatches();
    engine::Routine AnimateEmptyLeft(Cell cell);
    engine::Routine FallAndFillNewTiles(CascadeLoop& loop);
    engine::Routine Shuffle(bool noMoreMoves, OldLayout old);
    engine::Routine ShuffleHelperRoutine(OldLayout old);
    engine::Routine TileExplosionAnimation(engine::Weak<engine::Animator> animator, float delay,
                                           Cell coordinate, std::string animation);
    engine::Routine ShowExplosion(Board::Transforms shape, int x, int y, int value,
                                  std::vector<Cell> list, std::shared_ptr<int> counter);
    engine::Routine WaitGameEnd(std::function<void()> done);
    engine::Routine Slide(Tile* a, Tile* b);
    std::vector<Cell> Claim(const std::vector<Cell>& area, Cell own, bool ownFirst,
                            bool removeOwnBefore, bool removeOwnAfter, bool claimSpecials);
    void LaunchExplosion(Board::Transforms shape, int x, int y, int value, bool combine,
                         std::shared_ptr<int> counter);
    std::optional<Cell> SwapOrigin(const Board::Match& match) const;
    OldLayout RecordLayout() const;
    void RemoveAvailable(Cell c);
    bool IsAvailable(Cell c) const;
    void PlaySound(const std::string& alias);
    engine::Vector3 TileCentre(const Tile& tile) const;
    void FireTurnAnalytic(int player);
    void FireMoveAnalytic(int player);
    int CurrentPlayer() const { return gc_ ? gc_->PlayerSide() : 0; }
    std::string T(const std::string& key) const;

    GameController* gc_ = nullptr;
    Bot* bot_ = nullptr;
    PendingActionSlot slot_;
    std::uint64_t heldSerial_ = 0;
    double heldSince_ = -1;
    Cell lastTapped_{-1, -1};
  public:
    Cell LastTapped() const { return lastTapped_; }

  private:
    std::size_t emptyActionSeen_ = 0;
    std::function<void(int, int)> boosterPick_;
    engine::GameObject* blackBoard_ = nullptr;
};
