// The match screen's construction and lifecycle (Awake, Start, OnDestroy), the
// per-frame update, the game end's wait, the extra-moves offer and the state dump.
// The other roles live beside it in InGameUIController_*.cpp.

#include "matchscreen/InGameUIController.h"
#include "matchscreen/SinglePlayerScreen.h"

#include <chrono>

#include "engine/Log.h"
#include "engine/Time.h"
#include "framework/Haldo.h"
#include "framework/Trace.h"
#include "match3/bot/Bot.h"
#include "matchscreen/ComboMessages.h"
#include "matchscreen/MatchAnimatorEvents.h"
#include "matchscreen/MatchServices.h"

using engine::Routine;

// Binds one match screen to its duel controller and optional computer opponent, and undoes those
// links in a fixed order at the end. Awake publishes the screen as the current instance and points
// the shared Tile hooks at it, Start runs the one-time set-up, and Update then advances the HUD,
// the pending action and the controller's clock once per frame. The controller and computer are
// borrowed through Attach while session owns them, so the computer's worker is stopped before
// session is released.
InGameUIController* InGameUIController::instance = nullptr;

InGameUIController::InGameUIController() {
    ExplodeTransformAnimations = {
        {Board::Transforms::Horizontal4, &InGameUIController::Horizontal4},
        {Board::Transforms::Vertical4, &InGameUIController::Vertical4},
        {Board::Transforms::Horizontal5, &InGameUIController::Horizontal5},
        {Board::Transforms::Vertical5, &InGameUIController::Vertical5},
        {Board::Transforms::L212, &InGameUIController::L212},
        {Board::Transforms::T32, &InGameUIController::T32},
    };
}

// Covers a screen that goes away without OnDestroy; after OnDestroy, bot_ is already null and
// session empty, so little is left to do.
InGameUIController::~InGameUIController() {
    if (bot_) bot_->Stop();
    session.reset();
    if (instance == this) instance = nullptr;
}

void InGameUIController::Attach(GameController& controller, Bot* computer) {
    gc_ = &controller;
    bot_ = computer;
}

void InGameUIController::Awake() {
    instance = this;
    InGameUIController_Template::Awake();
    MatchAnimatorEvents::RegisterEvents();
    // These hooks are static and capture this, so one screen at a time receives the tiles' input,
    // and they must not outlive it.
    Tile::onClick = [this](int x, int y) { Click(x, y); };
    Tile::onSwipe = [this](int x, int y, Board::Directions d) { Move(x, y, d); };
    Tile::currentPlayer = [this] { return CurrentPlayer(); };
    Tile::spriteFor = [this](int v) { return GetSpriteFor(v); };
    Tile::transformSpriteFor = [this](int v, Board::Transforms t) {
        return GetTransformSpriteFor(v, t);
    };
    Haldo::Utils::SetDoVoidAfterHost([this]() -> engine::Component* { return this; });
}

void InGameUIController::Start() {
    TranslateTexts();
    if (onStart) {
        // The callback is moved out and the member cleared before the call, so it runs at most
        // once and may itself set onStart without destroying the function being executed.
        auto start = std::move(onStart);
        onStart = nullptr;
        start();
    }
}

void InGameUIController::OnDestroy() {
    StopAllCoroutines();
    if (bot_) bot_->Stop();
    bot_ = nullptr;
    // Cleared before session frees the controller, so Update and DumpState return early instead of
    // using a dead pointer.
    gc_ = nullptr;
    session.reset();
    InputThreshold::Unset();
    // A newer screen's Awake may already have taken over the instance and the hooks; clearing them
    // then would cut off its input and sprites.
    if (instance == this) {
        instance = nullptr;
        Tile::onClick = nullptr;
        Tile::onSwipe = nullptr;
        Tile::currentPlayer = nullptr;
        Tile::spriteFor = nullptr;
        Tile::transformSpriteFor = nullptr;
        Haldo::Utils::SetDoVoidAfterHost(nullptr);
    }
}

std::string InGameUIController::T(const std::string& key) const {
    return MatchServices::Translate(key);
}

void InGameUIController::PlaySound(const std::string& alias) {
    MatchServices::PlaySound(alias);
}

void InGameUIController::Log(const std::string& what) {
    eventLog.push_back({what, engine::Time::SinceStart()});
}

// ---------------------------------------------------------------- per frame

void InGameUIController::Update() {
    if (!gc_) return;
    const float dt = engine::Time::DeltaTime();
    InputThreshold::Update();
    UpdatePoints(dt);
    UpdateBoosterBars(dt);
    UpdateTime();
    RunPendingAction();
    UpdateNotYourTurn();
    CatchUpComputer();
    gc_->UpdateTime(dt);
}

// Headless runs: before the turn timer may end the computer's turn, its worker has
// looked at every snapshot published so far (the action just run may have published
// one). So it decides on each moment of its turn, and draws for it, whether its
// thread ran fast or slow: the run's frames follow from the seed and the script.
void InGameUIController::CatchUpComputer() {
    if (!waitForComputer || !bot_ || !bot_->IsRunning()) return;
    const auto snap = gc_->LatestSnapshot();
    // Serials grow with each snapshot: with 7 published and 5 processed the frame waits, with 7
    // processed it goes straight on.
    if (!snap || bot_->ProcessedSerial() >= snap->serial) return;
    if (!bot_->WaitProcessed(snap->serial, std::chrono::seconds(30)))
        Trace::LogError("InGameUIController: the computer is still deciding after 30 s; "
                        "the frames go on without it and this run may not repeat");
}

void InGameUIController::ShowRewardedPanel(std::function<void()> onAccept, std::function<void()> onCancel) {
    if (!rewardedPanel) {
        // A missing panel counts as a refusal: onCancel runs at once, before this call returns,
        // and onAccept is dropped.
        Trace::LogWarning("InGameUIController: no extra-moves offer on this screen; the level ends");
        if (onCancel) onCancel();
        return;
    }
    if (gc_) rewardedPanel->levelPosition = gc_->Host().CurrentSinglePlayerLevel().second;
    rewardedPanel->Show(std::move(onAccept), std::move(onCancel));
}

Routine InGameUIController::WaitGameEnd(std::function<void()> done) {
    if (!canCrush) co_await engine::WaitUntil([this] { return canCrush; });
    // The blocker goes up only after the wait, and it is still up when done runs, since nothing
    // here lowers it.
    SetBlocker(true);
    co_await CrushFinal();
    done();
}

void InGameUIController::EndGame(std::function<void()> done) {
    StartCoroutine(WaitGameEnd(std::move(done)));
}

void InGameUIController::ComboInit() {
    ComboMessages::Init();
}

void InGameUIController::ComboSet() {
    ComboMessages::Set();
}

// ---------------------------------------------------------------- state dump

void InGameUIController::DumpState(nlohmann::json& out) const {
    if (!gc_) return;
    const Board& b = gc_->GetBoard();
    out["board"] = b.ToString();
    out["state"] = static_cast<int>(gc_->GameState());
    out["round"] = gc_->Round();
    out["player"] = gc_->PlayerSide();
    out["actionsLeft"] = gc_->ActionsLeft();
    out["points"] = gc_->Points();
    out["boostersPoints"] = gc_->BoostersPoints();
    // The HUD's own integer count, kept apart from the model's points above, so the two can
    // differ.
    out["shownPoints"] = informationData.pointsBufferInt;
    out["cascades"] = cascades;
    out["canCrush"] = canCrush;
    out["missingViews"] = missingViews;
    std::vector<int> views;
    // A null tile is written as -99 rather than skipped, so each entry keeps the index of its
    // tile.
    for (const auto& t : boardData.tiles) views.push_back(t ? t->value : -99);
    out["viewValues"] = views;
}
