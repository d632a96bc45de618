/*
 * Plays the boosters and the tennis ball helper on the match screen. A booster use arrives through
 * the handler that RegisterScreenBoosterEffects installs; ScreenUse works out the hit cells,
 * changes the board, spawns copies of the hit tiles and starts one show coroutine, which hands the
 * broken cells to the callback as its last step. The tennis ball instead waits for a tap:
 * TennisBallHelper installs the tap and cancel actions and darkens the board, and either the
 * flight or the cancel ends that state by clearing the shared waitingBool flag.
 * BuildBoosterControls has to run first, since it creates the objects the rest moves and shows.
 */
#include "matchscreen/BoosterScreen.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/EventSystem.h"
#include "engine/gfx/Random.h"
#include "framework/GEvents.h"
#include "framework/Trace.h"
#include "player/boosters/BoosterBase.h"
#include "match3/duel/BoosterEffects.h"
#include "match3/duel/DuelEvents.h"
#include "matchscreen/InGameUIController.h"
#include "matchscreen/MatchServices.h"
#include "ui/widgets/Builders.h"

using engine::GameObject;
using engine::Routine;
using engine::Vector3;
using Cell = Board::Cell;
using Cells = BoosterCells::Cells;

namespace {

constexpr float kOffsetX = 0.3541668f, kOffsetY = -0.335417f;
constexpr float kDarkAlpha = 0.75f;
// Seconds for one full fade of the dark overlay, in either direction.
constexpr float kDarkFade = 1.f / 6;
constexpr float kTennisFlight = 0.8333333f;
// Counted from the start of the show, not from the impact: with the impact at 0.75 s, about 1 s is
// left before the callback.
constexpr float kAreaCallback = 1.75f;
// Our own effect clips: the moment each show reaches its target.
constexpr float kAreaImpact = 0.75f;
constexpr float kHoleImpact = 0.5f;
constexpr float kOvniImpact = 0.5f;

GameObject* Node(const std::string& name, GameObject* parent, engine::Vector2 size) {
    return widgets::Node(name, parent, {0.5f, 0.5f}, {0, 0}, size);
}

engine::Image* Picture(GameObject* go, const std::string& sprite, engine::Color color = {1, 1, 1, 1}) {
    return widgets::AddImage(go, sprite, {.color = color, .preserveAspect = true});
}

// Plays a state the animator's controller has (our clips name only some of them).
void PlayIf(engine::Animator* a, const std::string& state) {
    if (a && a->HasState(0, state)) a->Play(state);
}

// Accepts null, and skips SetActive when the object's own flag already has the wanted value.
void Show(GameObject* go, bool on) {
    if (go && go->ActiveSelf() != on) go->SetActive(on);
}

// The point an effect aims at for a cell (world units).
Vector3 AimPoint(InGameUIController& ui, int x, int y) {
    Tile* t = ui.GetTile(x, y);
    if (!t || !t->rectTransform) return {};
    const float s = ui.CanvasScale();
    return t->rectTransform->position() + Vector3{kOffsetX * s, kOffsetY * s, 0};
}

// One removal copy per plain hit tile (none at the jail and at special tiles).
struct Copies {
    std::vector<engine::Weak<engine::Animator>> animators;
    std::vector<std::string> actions;
    std::vector<GameObject*> objects;
};

// Adds one entry per hit even when there is nothing to show, which keeps the indexes aligned. A
// cell listed twice gets a single copy: for the hits (2,3), (4,3), (2,3) the third object is null,
// though its action is still filled in.
Copies MakeCopies(InGameUIController& ui, const Board& board, const Cells& hits) {
    Copies out;
    const std::vector<int> skip = BoosterCells::CommonSkipIndex(board, hits);
    std::vector<Cell> made;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const auto [x, y] = hits[i];
        Tile* tile = ui.GetTile(x, y);
        const bool skipped = Boosters::SkipIndex(static_cast<int>(i), skip);
        const bool special = board.HasTransform(x, y);
        const bool twice = std::find(made.begin(), made.end(), Cell{x, y}) != made.end();
        out.actions.push_back(tile && !special && !skipped ? tile->action : std::string());
        GameObject* copy = nullptr;
        if (tile && !skipped && !special && !twice) {
            copy = ui.SpawnTileAnimation(*tile, "Booster", false);
            // The copy takes over the show, so a tile flagged for it is told to fade out
            // underneath.
            if (tile->hasToFadeOut) tile->Animate("FadeOut");
            made.push_back({x, y});
        }
        out.objects.push_back(copy);
        out.animators.push_back(copy ? engine::Weak<engine::Animator>(copy->GetComponent<engine::Animator>())
                                     : engine::Weak<engine::Animator>());
    }
    return out;
}

// Does nothing for a hit without a copy, so callers may loop over the whole hit list.
void Explode(InGameUIController& ui, const Copies& c, const Cells& hits, std::size_t i,
             const std::string& animation) {
    if (!c.objects[i]) return;
    engine::Animator* a = c.animators[i].Get();
    ui.TileExplosion(a, 0, {hits[i].first, hits[i].second}, c.actions[i], animation);
}

// Finds the object by class name, the name BuildBoosterControls gave it. Null when the layer is
// not built or has no such child, which Show and Place accept.
GameObject* EffectObject(InGameUIController& ui, const BoosterBase& booster) {
    GameObject* layer = ui.boosterControls.layer;
    return layer ? layer->Find(booster.ClassName()) : nullptr;
}

void Place(GameObject* go, Vector3 world) {
    if (go) engine::RectTransform::Of(go)->SetPosition(world);
}

// Moves `go` from `from` to `to` over `seconds` (linear, scaled time).
Routine Fly(engine::Weak<GameObject> go, Vector3 from, Vector3 to, float seconds) {
    float t = 0;
    while (true) {
        t = std::min(1.f, t + engine::Time::DeltaTime() / seconds);
        if (GameObject* g = go.Get()) Place(g, from + (to - from) * t);
        if (t >= 1) break;
        co_await engine::NextFrame();
    }
}

// The black hole's pull of one copy.
Routine Pull(engine::Weak<engine::Animator> copy, float delay, Vector3 centre) {
    if (delay > 0) co_await engine::WaitForSeconds(delay);
    PlayIf(copy.Get(), "TransformVertical");
    co_await engine::WaitForSeconds(0.25f);
    // The copy may have been destroyed during the waits. The start position is read here, after
    // them, so the pull begins from where the copy is now.
    auto* a = copy.Get();
    if (!a) co_return;
    auto* rt = engine::RectTransform::Of(a->gameObject());
    const Vector3 start = rt->position();
    float t = 0;
    while (true) {
        t = std::min(t + engine::Time::DeltaTime() / 0.25f, 1.f);
        if (auto* live = copy.Get()) engine::RectTransform::Of(live->gameObject())->SetPosition(start + (centre - start) * t);
        if (t >= 1) break;
        co_await engine::NextFrame();
    }
}

// The shows take their lists and callback by value because the coroutine outlives the ScreenUse
// call that started it; references to that call's locals would dangle after the first wait.
Routine AreaShow(InGameUIController* ui, std::string name, GameObject* effect, Copies copies, Cells hits,
                 Cells broken, Boosters::Callback callback) {
    const double start = engine::Time::SinceStart();
    co_await engine::WaitForSeconds(kAreaImpact);
    for (std::size_t i = 0; i < hits.size(); ++i) Explode(*ui, copies, hits, i, "Explosion");
    // Measured against the clock, so an overshoot of the first wait is not added on top: if the
    // impact came at 0.76 s, 0.99 s is left.
    const float left = kAreaCallback - static_cast<float>(engine::Time::SinceStart() - start);
    if (left > 0) co_await engine::WaitForSeconds(left);
    Show(effect, false);
    ui->eventLog.push_back({"booster-done " + name, engine::Time::SinceStart()});
    // The callback comes last, once the effect is hidden and the end is logged. It receives the
    // cells RemoveCommon returned, which need not be the same as the hits.
    callback(broken);
}

Routine FrisbeeShow(InGameUIController* ui, GameObject* effect, Copies copies, Cells hits, Cells broken,
                    Boosters::Callback callback) {
    co_await engine::WaitForSeconds(0.45f);
    // The frisbee runs along the row and then the column, one cell each 1/30 s.
    std::vector<std::size_t> pending;
    // Hits without a copy are left out of the explosions, but the frisbee still passes over them
    // below and spends the same time there.
    for (std::size_t i = 0; i < hits.size(); ++i)
        if (copies.objects[i]) pending.push_back(i);
    for (std::size_t k = 0; k < hits.size(); ++k) {
        Place(effect, AimPoint(*ui, hits[k].first, hits[k].second));
        for (std::size_t i : pending)
            if (i == k) Explode(*ui, copies, hits, i, "Explosion");
        // The length of the show grows with the hits: 15 of them take 0.45 + 15/30 + 1/6, about
        // 1.12 s before the callback.
        co_await engine::WaitForSeconds(1.f / 30);
    }
    co_await engine::WaitForSeconds(1.f / 6);
    Show(effect, false);
    ui->eventLog.push_back({"booster-done Frisbee", engine::Time::SinceStart()});
    callback(broken);
}

Routine AspiradorShow(InGameUIController* ui, GameObject* effect, Copies copies, Cells hits,
                      Cells broken, Boosters::Callback callback) {
    co_await engine::NextFrame();
    for (std::size_t i = 0; i < hits.size(); ++i) {
        Place(effect, AimPoint(*ui, hits[i].first, hits[i].second));
        // The suction state starts before the explosion call for the same copy. With 0.08 s per
        // hit and 0.5 s at the end, 9 hits take about 1.22 s.
        if (copies.objects[i])
            PlayIf(copies.animators[i].Get(), "Aspirar");
        Explode(*ui, copies, hits, i, "Explosion");
        co_await engine::WaitForSeconds(0.08f);
    }
    co_await engine::WaitForSeconds(0.5f);
    Show(effect, false);
    ui->eventLog.push_back({"booster-done Aspirador", engine::Time::SinceStart()});
    callback(broken);
}

// Black hole and Ovni: impact, then the pull (or, on the sausage path, the charges).
Routine PullShow(InGameUIController* ui, std::string name, GameObject* effect, Copies copies, Cells hits,
                 Cells broken, bool sausagePath, Vector3 centre, Boosters::Callback callback) {
    co_await engine::WaitForSeconds(name == "Ovni" ? kOvniImpact : kHoleImpact);
    ui->eventLog.push_back({"booster-impact " + name, engine::Time::SinceStart()});
    // ScreenUse sets sausagePath for "Agujero Negro" alone. Without a controller there is no board
    // to charge from, and the pull runs instead.
    if (sausagePath && ui->Controller()) {
        for (const auto& [cell, charge] : BoosterCells::ChargeSausages(ui->Controller()->GetBoard(), hits))
            ui->AcumulatorCharged(cell, charge);
        for (std::size_t i = 0; i < hits.size(); ++i) Explode(*ui, copies, hits, i, "Explosion");
        // Equals the two waits of the other branch, 0.41666666 + 0.6666667, so the callback comes
        // at the same moment after the impact on both paths.
        co_await engine::WaitForSeconds(1.0833334f);
    } else {
        for (std::size_t i = 0; i < hits.size(); ++i) {
            if (!copies.objects[i]) continue;
            // A copy with this action explodes in place at once. The later loop skips the same
            // action, so it does not explode a second time.
            if (copies.actions[i] == "SausageCharging") {
                Explode(*ui, copies, hits, i, "Explosion");
                continue;
            }
            // The random delay staggers the copies. A pull lasts at most about 0.25 + 0.25 + 0.25
            // = 0.75 s, which fits in the roughly 1.08 s before the callback.
            ui->StartCoroutine(Pull(copies.animators[i], engine::Random::Range(0.f, 0.25f), centre));
        }
        co_await engine::WaitForSeconds(0.41666666f);
        for (std::size_t i = 0; i < hits.size(); ++i)
            if (copies.objects[i] && copies.actions[i] != "SausageCharging")
                Explode(*ui, copies, hits, i, "ExplosionTransparent");
        co_await engine::WaitForSeconds(0.6666667f);
    }
    Show(effect, false);
    ui->eventLog.push_back({"booster-done " + name, engine::Time::SinceStart()});
    callback(broken);
}

// The window's Use of a booster on the screen's own board.
void ScreenUse(InGameUIController& ui, BoosterBase& booster, int x, int y, Boosters::Callback callback) {
    Board& board = ui.Controller()->GetBoard();
    const std::string name = booster.Name();
    const Cells hits = BoosterCells::ForBooster(name, board, x, y);
    const Cells broken = BoosterCells::RemoveCommon(board, hits);
    const bool sausagePath = name == "Agujero Negro" && BoosterCells::ChargesSausages(board, hits);
    ui.eventLog.push_back({"booster " + name + " " + std::to_string(hits.size()), engine::Time::SinceStart()});
    MatchServices::PlaySound(booster.SoundAlias());
    GameObject* effect = EffectObject(ui, booster);
    Show(effect, true);
    if (effect)
        PlayIf(effect->GetComponent<engine::Animator>(), "Use");
    // The target the effect flies to: the tapped cell, the drawn centre, or the swept row.
    Cell aim{x, y};
    // A use without a tapped cell aims at the middle of the hit list: with 8 hits, the one at
    // index 4. With no hits the aim stays off the board.
    if (!board.InBoard(x, y) && !hits.empty()) aim = {hits[hits.size() / 2].first, hits[hits.size() / 2].second};
    Place(effect, AimPoint(ui, aim.x, aim.y));
    Copies copies = MakeCopies(ui, board, hits);
    // The branches compare the booster's Name(), so these texts must match the names used for
    // registration. Any other name gets the area show.
    if (name == "Frisbee") {
        ui.StartCoroutine(FrisbeeShow(&ui, effect, std::move(copies), hits, broken, std::move(callback)));
    } else if (name == "Aspirador") {
        ui.StartCoroutine(AspiradorShow(&ui, effect, std::move(copies), hits, broken, std::move(callback)));
    } else if (name == "Agujero Negro" || name == "Ovni") {
        ui.StartCoroutine(PullShow(&ui, name, effect, std::move(copies), hits, broken, sausagePath,
                                   AimPoint(ui, aim.x, aim.y), std::move(callback)));
    } else {
        ui.StartCoroutine(AreaShow(&ui, name, effect, std::move(copies), hits, broken, std::move(callback)));
    }
}

// True when the board in play is the one this screen draws and the effect layer exists. The tests
// run left to right, so the controller is not dereferenced until it is known to be there.
bool ScreenOwnsBoard() {
    InGameUIController* ui = InGameUIController::instance;
    return ui && ui->Controller() && Board::instance == &ui->Controller()->GetBoard() &&
           ui->boosterControls.layer != nullptr;
}

// Fades the black overlay between two alpha values. Nothing is written to the image until the
// delay is over, and the routine ends quietly if the image is destroyed.
engine::Routine DarkFade(engine::Weak<engine::Image> image, float from, float to, float delay,
                         bool hideAtEnd) {
    if (delay > 0) co_await engine::WaitForSeconds(delay);
    float t = 0;
    while (true) {
        t = std::min(1.f, t + engine::Time::DeltaTime() / kDarkFade);
        engine::Image* img = image.Get();
        if (!img) co_return;
        img->color = {0, 0, 0, from + (to - from) * t};
        if (t >= 1) break;
        co_await engine::NextFrame();
    }
    if (hideAtEnd)
        if (engine::Image* img = image.Get()) img->gameObject()->SetActive(false);
}

// The shared_ptr is taken by value so that the coroutine keeps the flag alive; the wait condition
// holds a bare pointer to it. Clearing the flag's value starts the fade out.
engine::Routine DarkUntil(engine::Weak<engine::Image> image, std::shared_ptr<Haldo::Utils::RefBool> flag) {
    const Haldo::Utils::RefBool* f = flag.get();
    co_await engine::WaitUntil([f] { return !f->value; });
    co_await DarkFade(image, kDarkAlpha, 0, 0, true);
}

// Runs after a valid tap. Clearing waitingBool releases the darkening, and swiping is allowed
// again before the cascade starts. canCrush and the blocker stay here as the tap left them.
engine::Routine TennisFlight(InGameUIController* ui, Vector3 from, Vector3 to, int x, int y) {
    co_await Fly(engine::Weak<GameObject>(ui->boosterControls.tennisBall), from, to, kTennisFlight);
    ui->eventLog.push_back({"tennis-landed", engine::Time::SinceStart()});
    if (ui->waitingBool) ui->waitingBool->value = false;
    Show(ui->boosterControls.tennisBall, false);
    ui->UpdateHelperButtons();
    ui->enableSwipe = true;
    ui->StartTennisBallCascade(x, y);
}

}  // namespace

void RegisterScreenBoosterEffects() {
    for (const char* name : {"Lata de Comida", "Aspirador", "King Dog", "Frisbee", "Ovni", "Agujero Negro"})
        Boosters::SetEffect(name, [](BoosterBase& booster, int x, int y, Boosters::Callback callback) {
            // Checked at each use and not at registration, so one registration serves both a drawn
            // match and a board without this screen, where the model effect runs instead.
            if (ScreenOwnsBoard()) {
                ScreenUse(*InGameUIController::instance, booster, x, y, std::move(callback));
                return;
            }
            RunModelBoosterEffect(booster.Name(), x, y,
                                  [&](const BoosterCells::Cells& cells) { callback(cells); });
        });
}

// Meant to run once per screen: a second call would add another set of objects and button
// listeners. The listeners hold a reference to ui, which therefore has to outlive the buttons.
void BuildBoosterControls(InGameUIController& ui) {
    GameObject* root = ui.gameObject();
    auto& bc = ui.boosterControls;
    // The effect objects, above the board.
    bc.layer = GameObject::Create("Boosters", root);
    engine::RectTransform::Of(bc.layer)->FillParent();
    for (BoosterBase* b : Boosters::All()) {
        auto* go = Node(b->ClassName(), bc.layer, {300, 300});
        Picture(go, "Booster_" + b->ClassName());
        go->SetActive(false);
    }
    // The cancel buttons go beside the dark overlay, under the same parent, or under the root when
    // there is no overlay.
    GameObject* column = ui.utilsData.boardBlack ? ui.utilsData.boardBlack->gameObject()->Parent() : root;
    // The cancel controls: one beside the picker, one beside the tennis ball button.
    auto cancel = [&](const std::string& name, engine::Vector2 anchor, engine::Vector2 pos) {
        auto* go = GameObject::Create(name, column);
        auto* rt = engine::RectTransform::Of(go);
        rt->anchorMin = rt->anchorMax = anchor;
        rt->anchoredPosition = pos;
        rt->sizeDelta = {110, 110};
        auto* img = go->AddComponent<engine::Image>();
        img->SetSprite("Button_Red");
        img->type = engine::ImageType::Sliced;
        auto* label = GameObject::Create("X", go);
        engine::RectTransform::Of(label)->FillParent();
        auto* l = label->AddComponent<engine::Label>();
        l->settings.fontSize = 64;
        l->settings.fontStyle = engine::FontBold;
        l->settings.alignment = engine::TextAnchor::MiddleCenter;
        l->raycastTarget = false;
        l->SetText("X");
        go->AddComponent<engine::Button>()->AddListener([&ui] { ui.CancellPickTile(); });
        go->SetActive(false);
        return go;
    };
    bc.pickTileCancel = cancel("PickTileCancel", {0.5f, 0.5f}, {420, 340});
    bc.tennisBallCancel = cancel("TennisBallCancel", {0.5f, 0}, {-70, 260});
    // The ball, flying over the board.
    bc.tennisBall = Node("TennisBallFlight", bc.layer, {110, 110});
    Picture(bc.tennisBall, "Helper_TennisBall");
    bc.tennisBallAnimator = bc.tennisBall->AddComponent<engine::Animator>();
    // PlayIf guards the states played on this animator, so a controller without "TennisBallGo"
    // leaves the ball still instead of failing.
    bc.tennisBallAnimator->runtimeAnimatorController = engine::AnimatorController::Load("Notice");
    bc.tennisBall->SetActive(false);
    // The local booster button and helper buttons.
    if (GameObject* button = ui.boostersData.leftButton)
        button->AddComponent<engine::Button>()->AddListener([&ui] {
            if (ui.Controller()) ui.Controller()->ActivateBooster();
        });
    // side is captured by value, since the loop variable is gone by the time a button is pressed;
    // a capture by reference would dangle.
    for (int side = 0; side < 2; ++side) {
        const std::size_t s = static_cast<std::size_t>(side);
        if (GameObject* b = ui.helpersData.shuffleButtons[s])
            b->AddComponent<engine::Button>()->AddListener([&ui, side] { ui.ShuffleHelper(side); });
        if (GameObject* b = ui.helpersData.tennisBallButtons[s])
            b->AddComponent<engine::Button>()->AddListener([&ui, side] { ui.TennisBallHelper(side); });
    }
    RegisterScreenBoosterEffects();
}

// ---------------------------------------------------------------- InGameUIController

float InGameUIController::BoardBlackAlpha() const {
    // An overlay that is hidden, itself or through a parent, counts as 0 even if its colour still
    // holds an alpha.
    engine::Image* img = utilsData.boardBlack;
    return img && img->gameObject()->ActiveInHierarchy() ? img->color.a : 0.f;
}

// Starts two fades on the same image, the second after duration seconds. With 1 s the board is
// dark from about 0.17 s and clear again at about 1.17 s. A duration below kDarkFade would let the
// two overlap and both write the colour.
void InGameUIController::BlackTablero(float duration) {
    engine::Image* img = utilsData.boardBlack;
    if (!img) return;
    img->gameObject()->SetActive(true);
    img->color = {0, 0, 0, 0};
    StartCoroutine(DarkFade(engine::Weak<engine::Image>(img), 0, kDarkAlpha, 0, false));
    StartCoroutine(DarkFade(engine::Weak<engine::Image>(img), kDarkAlpha, 0, duration, true));
}

// The open-ended form: the board stays dark until the caller sets the returned flag's value to
// false. The result is not null even when there is no overlay, so the caller can use it without a
// check.
Haldo::RefBoolPtr InGameUIController::BlackTablero() {
    auto flag = std::make_shared<Haldo::Utils::RefBool>();
    engine::Image* img = utilsData.boardBlack;
    if (!img) return flag;
    img->gameObject()->SetActive(true);
    img->color = {0, 0, 0, 0};
    StartCoroutine(DarkFade(engine::Weak<engine::Image>(img), 0, kDarkAlpha, 0, false));
    StartCoroutine(DarkUntil(engine::Weak<engine::Image>(img), flag));
    return flag;
}

// Drops the tap action and the pending booster along with the picker, so a later tap no longer
// reaches them. cancelPickTileAction is left as it is.
void InGameUIController::PickTileOut() {
    tileClickedAction = nullptr;
    boosterPick_ = nullptr;
    Show(informationData.tilePicker, false);
    Show(boosterControls.pickTileCancel, false);
    if (informationData.tilePicker)
        PlayIf(informationData.tilePicker->GetComponent<engine::Animator>(), "PickTileOut");
    eventLog.push_back({"PickTileOut", engine::Time::SinceStart()});
}

void InGameUIController::CancellPickTile() {
    auto action = std::move(cancelPickTileAction);
    // The action is replaced by an empty one before it runs, so a second press does not repeat it,
    // and an action that installs a new one is not overwritten.
    cancelPickTileAction = [] {};
    if (action) action();
    // The booster's darkening goes with its pick.
    if (gc_) gc_->ClearBoosterDarkening();
}

void InGameUIController::UpdateHelperButtons() {
    if (!gc_) return;
    const bool single = gc_->IsSinglePlayerMatch();
    for (std::size_t i = 0; i < 2; ++i) {
        // In a single player match both sides show the state of player 0; otherwise side i belongs
        // to player i. Saturation 100 marks a usable helper and 0 turns the button grey.
        const int p = single ? 0 : static_cast<int>(i);
        if (auto* fx = helpersData.shuffleButtonShaders[i])
            fx->saturation = gc_->CanUseHelper(DuelHelper::Shuffle, p, false) ? 100.f : 0.f;
        if (auto* fx = helpersData.tennisBallButtonShaders[i])
            fx->saturation = gc_->CanUseHelper(DuelHelper::TennisBall, p, false) ? 100.f : 0.f;
    }
}

// Switches the button and its image's raycast target together; empty slots and missing components
// are passed over.
void InGameUIController::SetHelpersEnabled(bool enabled) {
    for (auto* list : {&helpersData.shuffleButtons, &helpersData.tennisBallButtons})
        for (GameObject* b : *list) {
            if (!b) continue;
            if (auto* button = b->GetComponent<engine::Button>()) button->interactable = enabled;
            if (auto* img = b->GetComponent<engine::Image>()) img->raycastTarget = enabled;
        }
}

// Returns false without starting anything while canCrush is off, which is also the case from a
// tennis ball tap onwards.
bool InGameUIController::ShuffleHelper(int player) {
    if (!gc_ || !canCrush || !gc_->CanUseHelper(DuelHelper::Shuffle, player, true)) return false;
    return StartShuffleHelper();
}

// Opens the aiming state and returns true once it is open; the helper is not used up until a valid
// tile is tapped. It also requires enableSwipe, which it turns off itself, so a second press while
// aiming is refused.
bool InGameUIController::TennisBallHelper(int player) {
    if (!gc_ || !canCrush || !enableSwipe || !gc_->CanUseHelper(DuelHelper::TennisBall, player, true))
        return false;
    GameObject* button = helpersData.tennisBallButtons[static_cast<std::size_t>(std::clamp(player, 0, 1))];
    waitingBool = BlackTablero();
    enableSwipe = false;
    SetHelpersEnabled(false);
    // Neither TennisFlight nor TennisBallHelperStop turns the helper buttons back on; that hangs
    // on the flag they both clear.
    StartCoroutine(Haldo::Utils::DoAfter(waitingBool, [this] { SetHelpersEnabled(true); }));
    for (auto& t : boardData.tiles)
        if (t) t->FlushPosition();
    // The button's position is read now and captured by the tap action, so the flight starts
    // there. With no button it starts at the world origin.
    Vector3 from{};
    if (button) from = engine::RectTransform::Of(button)->position();
    Show(boosterControls.tennisBall, true);
    Place(boosterControls.tennisBall, from);
    PlayIf(boosterControls.tennisBallAnimator, "TennisBallGo");
    cancelPickTileAction = [this] { TennisBallHelperStop(); };
    // The cancel buttons appear for player 0 alone.
    const bool local = CurrentPlayer() == 0;
    Show(boosterControls.pickTileCancel, local);
    Show(boosterControls.tennisBallCancel, local);
    eventLog.push_back({"tennis-aim", engine::Time::SinceStart()});
    // Returning false refuses the tap and leaves the aiming state untouched, so another tile can
    // be tapped. InBoard is tested first, so JailAt is not asked about a cell off the board.
    tileClickedAction = [this, from](int x, int y) {
        Board& b = gc_->GetBoard();
        if (!b.InBoard(x, y) || b.JailAt(x, y)) {
            eventLog.push_back({"tennis-refused", engine::Time::SinceStart()});
            return false;
        }
        Show(boosterControls.pickTileCancel, false);
        Show(boosterControls.tennisBallCancel, false);
        GEvent_UseHelper used;
        used.helper = DuelHelper::TennisBall;
        used.x = x;
        used.y = y;
        // Listeners hear of the helper before the controller records its use below.
        used.FireEvent();
        gc_->UseHelper(DuelHelper::TennisBall, x, y);
        // Holds off both helpers and blocks input while the ball is in the air.
        canCrush = false;
        SetBlocker(true);
        tennisBallCoordinates = {x, y};
        eventLog.push_back({"tennis-go", engine::Time::SinceStart()});
        PlayIf(boosterControls.tennisBallAnimator, "TennisBallGo");
        StartCoroutine(TennisFlight(this, from, AimPoint(*this, x, y), x, y));
        return true;
    };
    return true;
}

// The cancel path. It undoes the aiming state without calling UseHelper or starting a cascade, so
// the helper is not spent, and it resets the target to (-1, -1), which is no cell.
void InGameUIController::TennisBallHelperStop() {
    if (waitingBool) waitingBool->value = false;
    UpdateHelperButtons();
    enableSwipe = true;
    tileClickedAction = nullptr;
    tennisBallCoordinates = {-1, -1};
    Show(boosterControls.pickTileCancel, false);
    Show(boosterControls.tennisBallCancel, false);
    Show(boosterControls.tennisBall, false);
    PlayIf(boosterControls.tennisBallAnimator, "PickTileOut");
    eventLog.push_back({"tennis PickTileOut", engine::Time::SinceStart()});
}
