/*
 * Builds the panels that end a match and runs the closing sequence on them. BuildEndPanels must
 * run first: it fills the controller's surrenderPanel and resultPanel, and without the latter
 * ShowGameResultPanel shows nothing. CrushFinal floods the board with the winner's colour and
 * bursts it. ShowGameResultPanel then gathers numbers and names for GameResultPanel::Show, which
 * picks the verdict and starts the win or the lose animation, or goes straight to the button when
 * there is no result. Both animations end by showing that button, and its tap leads through an
 * optional ad to the controller's Post_LevelFinished.
 */
#include "matchscreen/GameEndScreen.h"

#include <algorithm>
#include <cmath>

#include "engine/Input.h"
#include "framework/remote/RemoteConfigManager.h"
#include "player/profile/LevelNavigation.h"
#include "player/boosters/BoosterBase.h"
#include "progression/experience/ExperienceSystem.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/gfx/EventSystem.h"
#include "framework/GEvents.h"
#include "match3/duel/DuelEvents.h"
#include "matchscreen/InGameUIController.h"
#include "matchscreen/MatchServices.h"
#include "match3/records/OnlineEvents.h"
#include "ui/sound/SoundSystem.h"
#include "ui/toasts/Toast.h"
#include "ui/widgets/Builders.h"
#include "online/presence/AliveManager.h"

using engine::GameObject;
using engine::Routine;
using Cell = Board::Cell;

namespace {

// Seconds of delay per cell of distance from the board's middle, used by the burst wave in
// CrushFinal.
constexpr float kWaveFactor = 0.2f;
constexpr float kMusicFade = 0.75f;

GameObject* Node(const std::string& name, GameObject* parent, engine::Vector2 pos, engine::Vector2 size) {
    return widgets::Node(name, parent, {0.5f, 0.5f}, pos, size);
}

// Long translations shrink instead of wrapping out.
engine::Label* Text(GameObject* go, const std::string& text, int size, engine::Color color = {1, 1, 1, 1}) {
    // The lower limit is half the asked size, so a text of size 54 can shrink to 27.
    return widgets::AddLabel(go, text, {.size = size, .outline = 2, .minSize = size / 2}, color);
}

GameObject* PanelButton(const std::string& name, GameObject* parent, engine::Vector2 pos,
                        const std::string& sprite, const std::string& text, std::function<void()> onClick) {
    auto* go = Node(name, parent, pos, {300, 120});
    widgets::AddImage(go, sprite, {.sliced = true, .raycastTarget = true});
    Text(Node("Text", go, {0, 0}, {290, 110}), text, 50);
    go->AddComponent<engine::Button>()->AddListener(std::move(onClick));
    return go;
}

// Runs each frame on the match canvas: without a game flow to route it, the back
// key goes to the duel controller (the flow's back-key listeners reach it otherwise).
class MatchBackKey : public engine::ComponentT<MatchBackKey> {
  public:
    InGameUIController* ui = nullptr;
    void Update() override {
        // `ui` is assigned only after the component has been added, so it can still be null here.
        // With a game flow present the key is left to that flow; handling it here as well would
        // answer one press twice.
        if (!ui || !engine::Input::BackKeyDown() || LevelNavigation::Current()) return;
        if (GameController* gc = ui->Controller()) gc->AndroidBackButtonPressed(false);
    }
};

}  // namespace

// The button callbacks hold `ui` by reference, so the panels must not outlive the controller. They
// hang below the controller's own object.
void BuildEndPanels(InGameUIController& ui) {
    GameObject* root = ui.gameObject();
    const auto T = [](const std::string& key) { return MatchServices::Translate(key); };
    auto& sp = ui.surrenderPanel;
    sp.panel = widgets::Stretch("SurrenderPanel", root);
    // The shade takes the taps behind the question.
    widgets::AddImage(sp.panel, "White", {.color = {0, 0, 0, 0.6f}, .raycastTarget = true});
    auto* box = Node("Box", sp.panel, {0, 0}, {860, 560});
    widgets::AddImage(box, "Panel", {.sliced = true, .raycastTarget = true});
    // Question and notice fill the same box; ShowSurrenderPanel activates exactly one of them.
    sp.surrenderContent = Node("SurrenderContent", box, {0, 0}, {860, 560});
    constexpr engine::Color kInk{0.29f, 0.2f, 0.12f, 1};
    Text(Node("Question", sp.surrenderContent, {0, 110}, {800, 200}), T("<SURRENDER_QUESTION>"), 54, kInk)
        ->settings.outlineWidth = 0;
    PanelButton("Yes", sp.surrenderContent, {-190, -170}, "Button_Red", T("<POPUP_YES>"), [&ui] { ui.SurrenderYes(); });
    PanelButton("No", sp.surrenderContent, {190, -170}, "Button_Green", T("<POPUP_NO>"), [&ui] { ui.SurrenderNo(); });
    sp.opponentSurrenderContent = Node("OpponentSurrenderContent", box, {0, 0}, {860, 560});
    Text(Node("Notice", sp.opponentSurrenderContent, {0, 110}, {800, 200}), T("<OPPONENT_SURRENDERED>"), 54, kInk)
        ->settings.outlineWidth = 0;
    PanelButton("Ok", sp.opponentSurrenderContent, {0, -170}, "Button_Green", T("<POPUP_OK>"), [&ui] { ui.SurrenderOk(); });
    // The active flag is the whole open/closed state: SurrenderPanelOpen reads nothing else.
    sp.panel->SetActive(false);
    ui.resultPanel = root->AddComponent<GameResultPanel>();
    // Has to come before the pointers below are copied, because Build creates the objects they
    // refer to.
    ui.resultPanel->Build(root);
    // The counting panel takes the place of the plain one.
    if (ui.gameInfoData.resultPanel) engine::Destroy(ui.gameInfoData.resultPanel);
    // The three pointers move to the new panel together; otherwise gameInfoData would go on naming
    // parts of the panel just destroyed.
    ui.gameInfoData.resultPanel = ui.resultPanel->panel;
    ui.gameInfoData.resultTitle = ui.resultPanel->verdict;
    ui.gameInfoData.resultPoints = ui.resultPanel->p1Points;
    root->AddComponent<MatchBackKey>()->ui = &ui;
}

// ---------------------------------------------------------------- surrender

bool InGameUIController::SurrenderPanelOpen() const {
    return surrenderPanel.panel && surrenderPanel.panel->ActiveSelf();
}

// Shows either the question to the local player or the notice that the opponent gave up. While the
// panel is open its content is never swapped: a repeated question counts as No, and any other call
// is dropped together with its callback.
void InGameUIController::ShowSurrenderPanel(bool isPlayerSurrender, std::function<void()> onPlayerSurrender) {
    auto& sp = surrenderPanel;
    if (!sp.panel) return;
    if (SurrenderPanelOpen()) {
        // The back key again while the question is open answers it with No.
        if (isPlayerSurrender && sp.surrenderContent->ActiveSelf()) SurrenderNo();
        return;
    }
    sp.surrenderContent->SetActive(isPlayerSurrender);
    sp.opponentSurrenderContent->SetActive(!isPlayerSurrender);
    // Kept until the player answers: Yes runs it, No throws it away.
    sp.OnPlayerSurrender = std::move(onPlayerSurrender);
    sp.panel->SetActive(true);
    eventLog.push_back({isPlayerSurrender ? "surrender-question" : "surrender-notice", engine::Time::SinceStart()});
}

void InGameUIController::CloseSurrenderPanel() {
    if (surrenderPanel.panel) surrenderPanel.panel->SetActive(false);
}

void InGameUIController::SurrenderYes() {
    // The action is taken out and the member cleared before the call, so the action may open the
    // panel again and store a new callback without losing it. The explicit null is needed because
    // a moved-from std::function has no guaranteed state.
    auto action = std::move(surrenderPanel.OnPlayerSurrender);
    surrenderPanel.OnPlayerSurrender = nullptr;
    CloseSurrenderPanel();
    if (action) action();
}

void InGameUIController::SurrenderNo() {
    surrenderPanel.OnPlayerSurrender = nullptr;
    CloseSurrenderPanel();
}

void InGameUIController::SurrenderOk() {
    CloseSurrenderPanel();
    // The opponent's surrender is reported as a technical win through the finish event; this
    // method does not end the match itself.
    GEvent_OnGameFinished finished;
    finished.isTechnicalResult = true;
    finished.result = AliveManager::ConnectionIssuesResult::TECHNICAL_WIN;
    finished.FireEvent();
}

void InGameUIController::ShowToast(const std::string& text) {
    eventLog.push_back({"toast " + text, engine::Time::SinceStart()});
    Toast::ShowToast(text);
}

// ---------------------------------------------------------------- final crush

int InGameUIController::WinnerColor() const {
    // colours[0] stands for a win of the session player and colours[1] for a loss. A match without
    // a result takes colours[0], a technical result goes by its connection outcome, and otherwise,
    // or while no result data exists, the session decides. Without a controller the answer is 0.
    if (!gc_) return 0;
    const auto colours = gc_->BoostersColors();
    const auto& data = gc_->ResultData();
    bool won;
    if (data && data->noResult)
        return colours[0];
    if (data && data->isTechnicalResult)
        won = data->result == AliveManager::ConnectionIssuesResult::TECHNICAL_WIN;
    else
        won = gc_->Host().SessionPlayerWon();
    return won ? colours[0] : colours[1];
}

// Recolours every tile, bursts the plain ones in a wave from the middle and the special ones after
// it, then hides the tiles and fades the music. It uses gc_ without a check, so a controller must
// be set.
Routine InGameUIController::CrushFinal() {
    // Takes one waiting entry per crush and removes it once fired, so it is not sent again.
    if (!END_LEVEL_ANALYTICS.empty()) {
        MatchAnalytics::Get().FireJustExtraAnalityc(END_LEVEL_ANALYTICS.front());
        END_LEVEL_ANALYTICS.erase(END_LEVEL_ANALYTICS.begin());
    }
    BlackTablero();  // stays dark
    informationData.spawnParticles = false;
    const Board& model = gc_->GetBoard();
    // The recolouring goes into a copy; the controller's board keeps the state the match ended in.
    crushBoard = std::make_unique<Board>(model);
    crushBoard->AssignTransformLocations({});
    const int colour = WinnerColor();
    const int w = model.width, h = model.height;
    // One cell in from each corner: on a 9x9 board (1,1), (7,1), (1,7) and (7,7).
    std::vector<std::pair<Cell, Board::Transforms>> specials{{{1, 1}, Board::Transforms::T32},
                                                             {{w - 2, 1}, Board::Transforms::T32},
                                                             {{1, h - 2}, Board::Transforms::T32},
                                                             {{w - 2, h - 2}, Board::Transforms::T32}};
    // Only a board with two odd sides has a middle cell, (4,4) on 9x9. An 8x9 board gets just the
    // four corner specials.
    if (w % 2 == 1 && h % 2 == 1) specials.push_back({{w / 2, h / 2}, Board::Transforms::L212});
    eventLog.push_back({"crush " + std::to_string(colour), engine::Time::SinceStart()});
    struct Piece {
        Tile* tile;
        // Held weakly because the copy may be destroyed while this routine waits. Its burst is
        // then skipped instead of using a dead object.
        engine::Weak<engine::Animator> copy;
        Board::Transforms shape;
    };
    std::vector<Piece> pieces;
    float lastDelay = 0;
    // The specials first, then every other cell in tile order.
    for (const auto& [c, shape] : specials) {
        Tile* t = GetTile(c);
        // Set before the tile check, so the board copy gets the special even where there is no
        // tile to draw it.
        crushBoard->SetCell(c.x, c.y, colour, shape);
        if (!t) continue;
        t->Animate("FadeOut");
        if (boardData.tileAnimationIcon) boardData.tileAnimationIcon->sprite = t->GetSprite();
        if (t->image) t->image->sprite = GetTransformSpriteFor(colour, shape);
        GameObject* copy = SpawnTileAnimation(*t, "EndGame", false);
        pieces.push_back({t, copy ? copy->GetComponent<engine::Animator>() : nullptr, shape});
    }
    for (auto& up : boardData.tiles) {
        Tile* t = up.get();
        if (!t) continue;
        // Special cells were handled above; passing them again would overwrite their shape with a
        // plain piece and spawn a second copy.
        const bool special = std::any_of(specials.begin(), specials.end(),
                                         [&](const auto& s) { return s.first == Cell{t->x, t->y}; });
        if (special) continue;
        crushBoard->SetCell(t->x, t->y, colour);
        t->Animate("FadeOut");
        if (t->image) t->image->sprite = GetSpriteFor(colour);
        GameObject* copy = SpawnTileAnimation(*t, "EndGame", true);
        const float dx = static_cast<float>(t->x) - w * 0.5f, dy = static_cast<float>(t->y) - h * 0.5f;
        // The middle is measured as (w/2, h/2), not as a cell. On 9x9 the cell (0,0) is 4.5 away
        // on both axes, a distance of about 6.36, and bursts after about 1.27 seconds; (8,8) is
        // 3.5 away on both and bursts after about 0.99.
        const float delay = kWaveFactor * std::sqrt(dx * dx + dy * dy);
        lastDelay = std::max(lastDelay, delay);
        if (copy) TileExplosion(copy->GetComponent<engine::Animator>(), delay, {t->x, t->y}, Tile::NORMAL_ACTION, "Explosion");
        pieces.push_back({t, copy ? copy->GetComponent<engine::Animator>() : nullptr, Board::Transforms::None});
    }
    crushRunning = static_cast<int>(pieces.size());
    // Waits until the outermost plain tile has started to burst, plus half a second: about 1.77
    // seconds on 9x9.
    co_await engine::WaitForSeconds(lastDelay + 0.5f);
    // The five specials burst last, each once.
    for (const Piece& p : pieces) {
        // None marks the plain tiles, whose bursts were already scheduled with their delays in the
        // loop above.
        if (p.shape == Board::Transforms::None) continue;
        if (auto* a = p.copy.Get()) TileExplosion(a, 0, {p.tile->x, p.tile->y}, Tile::NORMAL_ACTION, "Explosion");
        MatchServices::PlaySound("explosion");
        co_await engine::WaitForSeconds(0.15f);
    }
    co_await engine::WaitForSeconds(0.5f);
    crushRunning = 0;
    // The tiles are only deactivated, and only after the last burst has had its half second.
    for (auto& up : boardData.tiles)
        if (up && up->gameObject) up->gameObject->SetActive(false);
    if (SoundSystem* s = SoundSystem::i()) s->FadeMusic(kMusicFade, 0, [] {});
    eventLog.push_back({"crush-end", engine::Time::SinceStart()});
    // Lasts as long as the fade, so whoever awaits this routine continues when the music has run
    // out.
    co_await engine::WaitForSeconds(kMusicFade);
}

// ---------------------------------------------------------------- result panel

namespace {

// Row and "x2" splash both start hidden: ShowCounter reveals the row, Double the splash.
GameResultPanel::Counter MakeCounter(const std::string& name, GameObject* parent, float y,
                                     const std::string& sprite) {
    GameResultPanel::Counter c;
    c.root = Node(name, parent, {0, y}, {700, 100});
    widgets::AddImage(Node("Icon", c.root, {-200, 0}, {96, 96}), sprite, {.preserveAspect = true});
    c.amount = Text(Node("Amount", c.root, {40, 0}, {360, 96}), "", 64, {1, 0.83f, 0.24f, 1});
    c.splash = Node("Splash", c.root, {260, 0}, {120, 90});
    Text(c.splash, "x2", 56, {1, 0.45f, 0.8f, 1});
    c.splash->SetActive(false);
    c.root->SetActive(false);
    return c;
}

}  // namespace

// Leaves playerWon alone; ShowGameResultPanel fills it in afterwards.
ResultNumbers DefaultResultNumbers(const GameController& gc, const GameResultData& data) {
    ResultNumbers n;
    const auto& exp = gc.Host().ExperienceSettings();
    n.coinsNormal = exp.COINS_NORMAL_BOOSTER;
    n.coinsPremium = exp.COINS_PREMIUM_BOOSTER;
    n.rank = gc.Host().CurrentRank();
    n.unlockLevel = RemoteConfigManager::ChallengesSettings().UNLOCK_LEVEL;
    n.single = gc.IsSinglePlayerMatch();
    n.tutorial = gc.IsTutorialMatch();
    // What the merge booked, not a reckoning of its own: a newcomer's clamped loss costs
    // nothing, and below the booster's rank no unit goes.
    const int gain = std::max(0, data.bookedExp);
    // A booked gain of 31 with double experience is first shown as 15, rounded down. A booked loss
    // gives 0 here.
    n.winExp = n.drawExp = data.hasDoubleExp ? gain / 2 : gain;
    // Keeps the exact booked total, so the second count ends at 31 and not at 2 * 15 = 30.
    if (data.hasDoubleExp) n.doubledExp = gain;
    // The sign is turned round: a booked -8 becomes a loss of 8, while a booked +5 becomes -5,
    // which LoseAnimation shows as a gain.
    n.loseExp = -data.bookedExp;
    n.boosterLost = data.boosterLost;
    return n;
}

// Call it once per panel, since the bone marks are appended to the list. Whatever the animations
// reveal later is created inactive here.
void GameResultPanel::Build(GameObject* parent) {
    panel = widgets::Stretch("GameResultPanel", parent);
    widgets::AddImage(panel, "White", {.color = {0, 0, 0, 0.55f}, .raycastTarget = true});
    auto* box = Node("Box", panel, {0, 0}, {940, 1300});
    widgets::AddImage(box, "Panel", {.sliced = true, .raycastTarget = true});
    panelAnimator = box->AddComponent<engine::Animator>();
    panelAnimator->runtimeAnimatorController = engine::AnimatorController::Load("Panel");
    verdict = Text(Node("Verdict", box, {0, 540}, {880, 140}), "", 92, {1, 0.83f, 0.24f, 1});
    verdict->UseStyle("gold");
    constexpr engine::Color kInk{0.29f, 0.2f, 0.12f, 1}, kPurple{0.36f, 0.24f, 0.77f, 1};
    p1Name = Text(Node("P1Name", box, {-230, 400}, {400, 70}), "", 44, kInk);
    p1Points = Text(Node("P1Points", box, {-230, 320}, {400, 90}), "", 72, kPurple);
    p2Parent = Node("P2", box, {230, 360}, {400, 170});
    p2Name = Text(Node("P2Name", p2Parent, {0, 40}, {400, 70}), "", 44, kInk);
    p2Points = Text(Node("P2Points", p2Parent, {0, -40}, {400, 90}), "", 72, kPurple);
    for (engine::Label* l : {p1Name, p1Points, p2Name, p2Points}) l->settings.outlineWidth = 0;
    auto* marks = Node("Bones", box, {0, 190}, {600, 110});
    for (int i = 0; i < 3; ++i) {
        auto* m = Node("Bone" + std::to_string(i), marks, {-180.f + 180.f * i, 0}, {110, 110});
        widgets::AddImage(m, "Bone", {.preserveAspect = true});
        m->SetActive(false);
        bones.push_back(m);
    }
    trophies = MakeCounter("Trophies", box, 40, "Trophy");
    bonesCounter = MakeCounter("BonesCounter", box, -80, "Bone");
    coins = MakeCounter("Coins", box, -200, "Coin");
    // Shares its place with the coin counter. That works because only WinAnimation shows coins and
    // only LoseAnimation shows the lost booster.
    booster = Node("Booster", box, {0, -200}, {200, 200});
    boosterImage = widgets::AddImage(booster, "", {.preserveAspect = true});
    Text(Node("Lost", booster, {0, -130}, {500, 60}), MatchServices::Translate("<BOOSTER_LOST>"), 40,
         {1, 0.45f, 0.4f, 1});
    booster->SetActive(false);
    sugarTime = Node("SugarTime", box, {0, -340}, {600, 90});
    Text(sugarTime, MatchServices::Translate("<SUGAR_TIME>"), 60, {1, 0.45f, 0.8f, 1});
    sugarTime->SetActive(false);
    closeButton = PanelButton("Close", box, {0, -520}, "Button_Green", MatchServices::Translate("<CONTINUE>"),
                              [this] { OnClose(); });
    // Hidden until ShowButton, so the player cannot leave before the animation has run its steps.
    closeButton->SetActive(false);
    panel->SetActive(false);
}

void GameResultPanel::Show(const GameResultData& data, const ResultNumbers& numbers,
                           const std::array<std::string, 2>& names) {
    // Copied into members because the animations go on reading them after this call has returned.
    myData = data;
    n = numbers;
    const std::array<int, 2> pts = data.points ? *data.points : std::array<int, 2>{0, 0};
    p1Name->SetText(names[0]);
    p1Points->SetText(std::to_string(pts[0]));
    p2Parent->SetActive(!n.single);
    p2Name->SetText(names[1]);
    // In the tutorial the opponent's score is replaced by a dash.
    p2Points->SetText(n.tutorial ? "-" : std::to_string(pts[1]));
    panel->SetActive(true);
    if (panelAnimator) panelAnimator->SetBool("active", true);
    const auto T = [](const std::string& k) { return MatchServices::Translate(k); };
    // The order of the checks matters: no result comes before a technical one, and both before the
    // score. A player who is behind 40 to 60 still gets the technical win if the opponent dropped
    // out.
    if (data.noResult) {
        // Nothing was won, lost or booked: no counters, only the way on.
        verdictKey = "<NO_RESULT>";
        ShowButton();
    } else if (data.isTechnicalResult) {
        if (data.result == AliveManager::ConnectionIssuesResult::TECHNICAL_WIN) {
            verdictKey = "<TECHNICAL_WIN>";
            StartCoroutine(WinAnimation(1, false));
        } else {
            verdictKey = "<TECHNICAL_LOSS>";
            StartCoroutine(LoseAnimation());
        }
    } else if (n.single) {
        // A level is won exactly when its session says so.
        if (n.playerWon) {
            verdictKey = "<WIN>";
            StartCoroutine(WinAnimation(
                ExperienceSystem::CalculateBonesSinglePlayer(data.leftMoves, data.maxMoves), false));
        } else {
            verdictKey = "<LOSE>";
            StartCoroutine(LoseAnimation());
        }
    } else {
        // Only the points decide a normal duel, and the lead also sets the number of bones: 120 to
        // 90 passes 30 to the calculation.
        const int diff = pts[0] - pts[1];
        if (diff > 0) {
            verdictKey = "<WIN>";
            StartCoroutine(WinAnimation(ExperienceSystem::CalculateBonesMultiplayer(diff), false));
        } else if (diff < 0) {
            verdictKey = "<LOSE>";
            StartCoroutine(LoseAnimation());
        } else {
            verdictKey = "<DRAW>";
            // A draw reuses the win animation with one bone; the flag selects the draw experience,
            // halves the coins and leaves out the win sound.
            StartCoroutine(WinAnimation(1, true));
        }
    }
    verdict->SetText(T(verdictKey));
    // The result panel's screen event (the games played come with it).
    MatchAnalytics::Get().Screen("GameFinishScreen");
}

void GameResultPanel::Log(const std::string& what) {
    log.push_back({what, engine::Time::SinceStart()});
}

Routine GameResultPanel::ShowCounter(Counter* c) {
    // Emptied while the row is still hidden, so no old number flashes up when it appears.
    c->amount->SetText("");
    co_await engine::WaitForSeconds(0.5f);
    c->root->SetActive(true);
    Log("show " + c->root->Name());
}

// Counts up by one from `from` to `to`; `negative` changes only the sign and the sound, so 0 to 3
// reads -1, -2, -3. With `writeStart` a zero amount still shows "0" although the loop never runs.
// A step of 0 means one number per frame, so 300 takes about five seconds at 60 frames per second.
Routine GameResultPanel::Count(Counter* c, int from, int to, bool negative, float step, bool writeStart) {
    co_await engine::WaitForSeconds(0.5f);
    int amount = from;
    if (writeStart) c->amount->SetText(std::to_string(amount));
    const std::string sign = negative ? "-" : "+";
    while (amount < to) {
        ++amount;
        c->amount->SetText(sign + std::to_string(amount));
        if (!negative) MatchServices::PlaySound("incrementPoint");
        if (step > 0)
            co_await engine::WaitForSeconds(step);
        else
            co_await engine::NextFrame();
    }
    Log(c->root->Name() + " " + sign + std::to_string(amount));
}

// Carries a counter on from its plain amount to the doubled one and shows the "x2" splash. With
// `wait` the splash follows the finished count. Without it the count runs alongside, and since
// Count first waits half a second, a shorter pause puts the splash before the first new number.
Routine GameResultPanel::Double(Counter* c, int from, int to, bool negative, float step, bool wait,
                                float pause) {
    if (wait)
        co_await Count(c, from, to, negative, step, false);
    else
        StartCoroutine(Count(c, from, to, negative, step, false));
    co_await engine::WaitForSeconds(pause);
    c->splash->SetActive(true);
    co_await engine::WaitForSeconds(0.2f);
}

Routine GameResultPanel::WinAnimation(int numBones, bool draw) {
    const int E = draw ? n.drawExp : n.winExp;
    const int C = myData.hasPremiumBooster ? n.coinsPremium : n.coinsNormal;
    // With 25 coins set, a win shows 25 and a draw 12. Double experience takes the win on to 50
    // and the draw to the full 25.
    const int coinsShown = draw ? C / 2 : C;
    // Below the unlock level the bone counter is skipped; the bone marks still light up.
    const bool unlocked = n.rank >= n.unlockLevel;
    co_await engine::WaitForSeconds(0.3f);
    if (!draw) MatchServices::PlaySound("youWin");
    // Limited by the marks that exist, so a larger number cannot index past the list.
    for (int i = 0; i < numBones && i < static_cast<int>(bones.size()); ++i) {
        bones[static_cast<std::size_t>(i)]->SetActive(true);
        MatchServices::PlaySound("boneSound");
        co_await engine::WaitForSeconds(0.1f);
    }
    co_await engine::WaitForSeconds(0.3f);
    co_await ShowCounter(&trophies);
    co_await Count(&trophies, 0, E, false, 0, true);
    if (unlocked) {
        co_await ShowCounter(&bonesCounter);
        co_await Count(&bonesCounter, 0, numBones, false, 0.1f, false);
    }
    co_await ShowCounter(&coins);
    co_await Count(&coins, 0, coinsShown, false, 0, false);
    if (myData.hasDoubleExp) {
        sugarTime->SetActive(true);
        MatchServices::PlaySound("sugarTimeSplash");
        co_await engine::WaitForSeconds(0.5f);
        // Falls back to 2 * E when the numbers carry no booked total, as a ResultServices::numbers
        // hook may leave it out. On a win `wait` is false, so the next counter starts while this
        // one still runs.
        co_await Double(&trophies, E, n.doubledExp.value_or(2 * E), false, 0, draw, 0.1f);
        if (unlocked) co_await Double(&bonesCounter, numBones, 2 * numBones, false, 0.1f, draw, 0.25f);
        co_await Double(&coins, coinsShown, draw ? C : 2 * C, false, 0, draw, 0.25f);
    }
    ShowButton();
}

// Counts the experience only; bones and coins stay hidden. A loseExp of 8 runs to -8, one of -5
// runs to +5, and 0 stays at "0".
Routine GameResultPanel::LoseAnimation() {
    co_await engine::WaitForSeconds(0.3f);
    MatchServices::PlaySound("lose");
    co_await ShowCounter(&trophies);
    // A loss that raised the experience counts up, as it was booked.
    co_await Count(&trophies, 0, std::abs(n.loseExp), n.loseExp >= 0, 0, true);
    if (n.boosterLost) {
        // An ID that matches no booster leaves the picture unset, but the lost-booster block still
        // appears.
        if (BoosterBase* b = Boosters::ByName(myData.boosterID, false))
            boosterImage->SetSprite("Booster_" + b->ClassName());
        co_await engine::WaitForSeconds(0.5f);
        booster->SetActive(true);
        Log("booster-lost " + myData.boosterID);
        co_await engine::WaitForSeconds(0.5f);
    }
    ShowButton();
}

void GameResultPanel::ShowButton() {
    closeButton->SetActive(true);
    Log("button");
}

void GameResultPanel::OnClose() {
    // A second tap while the ad is up would otherwise launch another ad and finish the match
    // twice. Show does not clear the flag.
    if (closed) return;  // once
    closed = true;
    Log("close");
    // Captures the panel, which therefore has to stay alive until the ad reports back.
    auto finish = [this] {
        Log("after-ad");
        if (SoundSystem* s = SoundSystem::i()) s->StopMusic(0.5f, nullptr);
        if (onFinished) onFinished();
    };
    // A set hook takes over the duty to call `finish`; until it does, onFinished does not run and
    // the match is not wrapped up.
    if (ResultServices::launchAfterGameInterstitial)
        ResultServices::launchAfterGameInterstitial(finish);
    else
        finish();
}

void InGameUIController::ShowGameResultPanel(const GameResultData& data) {
    Log("result");
    // Closed even if the checks below end the call, so the question does not stay open over a
    // finished match.
    if (SurrenderPanelOpen()) CloseSurrenderPanel();
    GameResultPanel* p = resultPanel;
    if (!p || !gc_) return;
    ResultNumbers numbers = ResultServices::numbers ? ResultServices::numbers(*gc_, data)
                                                    : DefaultResultNumbers(*gc_, data);
    // Set here for both sources, so a value supplied by the hook is overwritten by the session's
    // own answer.
    numbers.playerWon = gc_->Host().SessionPlayerWon();
    const GameData& game = gc_->CurrentGame();
    // The local player can be in either slot. The own name must go first, because the panel puts
    // names[0] beside points[0].
    const bool firstIsLocal = game.players[0].UserId() == gc_->Host().LocalUserId();
    const VelmorUser& own = firstIsLocal ? game.players[0] : game.players[1];
    const VelmorUser& other = firstIsLocal ? game.players[1] : game.players[0];
    // The callback keeps the controller itself and not this UI, so the controller must live until
    // the panel is closed.
    GameController* gc = gc_;
    p->onFinished = [gc] { gc->Post_LevelFinished(); };
    p->Show(data, numbers, {own.Username(), other.Username()});
}
