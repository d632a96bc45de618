/*
 * Builds the level-mode parts of the match screen and runs them: the level and moves panel, the
 * goal counters, the copies that fly from the board to those counters, and the offer of extra
 * moves. BuildSinglePlayerViews has to run first, because the later methods work on the layouts
 * and components it stores in the controller. InstantiateFichasNecesarias then fills one layout
 * from the controller's goals. A removed goal tile goes through GoalTileRemoved to a flight, and
 * the counter drops when the flight lands. The offer stands apart: Show stores two callbacks, and
 * Accept or Cancel consumes them.
 */
#include "matchscreen/SinglePlayerScreen.h"

#include <cmath>

#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/RectTransform.h"
#include "match3/duel/GameController.h"
#include "matchscreen/InGameUIController.h"
#include "matchscreen/MatchServices.h"
#include "matchscreen/Tile.h"
#include "ui/widgets/Builders.h"
#include "ui/widgets/TButton.h"

using engine::GameObject;
using engine::Vector2;
using engine::Vector3;

namespace {

constexpr engine::Color kGold{1.0f, 0.83f, 0.24f, 1};
constexpr int kMaxGoals = 4;

using widgets::Node;

// A sliced picture is stretched over its whole box, while any other keeps its proportions inside
// it, so one flag decides both settings.
engine::Image* Img(GameObject* go, const std::string& sprite, bool sliced = false) {
    return widgets::AddImage(go, sprite, {.sliced = sliced, .preserveAspect = !sliced});
}

// The label starts empty and may shrink to half its size to fit its box, for example from 80 to
// 40.
engine::Label* Lbl(GameObject* go, int size, engine::Color color = {1, 1, 1, 1}) {
    return widgets::AddLabel(go, "", {.size = size, .outline = 2, .minSize = size / 2}, color);
}

TButton* Btn(GameObject* go) { return widgets::AddAnimatedButton(go); }

void Show(GameObject* go, bool on) {
    if (go) go->SetActive(on);
}

// Does nothing when the root is null or the path is not found, so a misspelt path shows up as a
// picture that fails to change, not as a crash.
void On(GameObject* root, const std::string& path, bool on) {
    if (GameObject* go = root ? root->Find(path) : nullptr) go->SetActive(on);
}

// One goal slot: "Goal" (the one-shot animation and the number) and "Tile" (the wanted tile's icon tree).
GameObject* BuildGoalSlot(GameObject* parent, int index, float x) {
    GameObject* slot = Node("Slot" + std::to_string(index), parent, {0.5f, 0.5f}, {x, 0}, {160, 170});
    Img(slot, "PanelDark", true)->color = {1, 1, 1, 0.8f};
    // InstantiateFichasNecesarias finds these nodes by text paths such as "Tile/Icon/Sun/Box", so
    // a name or a parent changed here must be changed there too. The whole "Tile" tree is also
    // what an obstacle's flight clones.
    GameObject* tile = Node("Tile", slot, {0.5f, 0.5f}, {0, 22}, {104, 104});
    GameObject* icon = Node("Icon", tile, {0.5f, 0.5f}, {0, 0}, {104, 104});
    GameObject* base = Node("BaseIcon", icon, {0.5f, 0.5f}, {0, 0}, {104, 104});
    Img(base, "Tile_Rojo");
    // Gives the picture a saturation setting, which is turned to 0 for a goal that wants a
    // transform in any colour.
    base->AddComponent<Shaders::UIDefault>();
    // Two obstacles share this tree: the box goal shows "Box" alone, the sun goal shows "Aspas"
    // and "Sun" without it. "Jail" below is shared in the same way by the pineapple and the key.
    GameObject* sun = Node("Sun", icon, {0.5f, 0.5f}, {0, 0}, {104, 104});
    Img(Node("Box", sun, {0.5f, 0.5f}, {0, 0}, {100, 100}), "Obstacle_Box");
    Img(Node("Aspas", sun, {0.5f, 0.5f}, {0, 0}, {100, 100}), "Obstacle_SunBlades");
    Img(Node("Sun", sun, {0.5f, 0.5f}, {0, 0}, {80, 80}), "Obstacle_Sun");
    Img(Node("Ice", icon, {0.5f, 0.5f}, {0, 0}, {104, 104}), "Obstacle_Ice");
    Img(Node("Basket", icon, {0.5f, 0.5f}, {0, 0}, {96, 96}), "Obstacle_Basket");
    Img(Node("Sausages", icon, {0.5f, 0.5f}, {0, 0}, {96, 96}), "Obstacle_Sausage");
    GameObject* jail = Node("Jail", icon, {0.5f, 0.5f}, {0, 0}, {104, 104});
    Img(jail, "Obstacle_Jail");
    Img(Node("Pineapple", jail, {0.5f, 0.5f}, {0, 0}, {66, 66}), "Obstacle_Pineapple");
    Img(Node("Key", jail, {0.5f, 0.5f}, {0, 0}, {66, 66}), "Obstacle_JailKey");
    for (const char* p : {"Sun", "Ice", "Basket", "Sausages", "Jail"}) On(icon, p, false);
    GameObject* goal = Node("Goal", slot, {0.5f, 0.5f}, {0, -56}, {150, 56});
    auto* anim = goal->AddComponent<engine::SimpleAnimation>();
    anim->AddClip(engine::AnimationClip::Load("GoalDone"));
    Lbl(Node("Count", goal, {0.5f, 0.5f}, {0, 0}, {150, 56}), 48, kGold);
    return slot;
}

engine::AnimationCurve Curve(std::vector<engine::Keyframe> keys) {
    return engine::AnimationCurve(std::move(keys));
}

}  // namespace

// Meant to run once per controller. The goal layouts are appended, and the lookup relies on the
// layout for n goals standing at index n - 1, which a second call would break from the fifth entry
// on.
void BuildSinglePlayerViews(InGameUIController& ui, GameObject* column) {
    auto& sp = ui.singlePlayerData;
    // Where the opponent's panel stands in a duel: the level and the moves left.
    GameObject* panel = Node("SinglePlayerPanel", column, {0.5f, 1}, {330, -190}, {380, 260});
    Img(panel, "PanelDark", true);
    sp.levelText = Lbl(Node("Level", panel, {0.5f, 1}, {0, -58}, {340, 90}), 40);
    sp.movesText = Lbl(Node("MovesText", panel, {0.5f, 1}, {0, -128}, {340, 44}), 34);
    sp.movesLeft = Lbl(Node("MovesLeft", panel, {0.5f, 1}, {0, -196}, {340, 90}), 80, kGold);
    sp.singlePlayerGameObjects.push_back(panel);
    // A level has no rounds and no turns: their captions make room for the goals.
    auto& info = ui.informationData;
    for (engine::Label* l : {info.roundText, info.timeTurn})
        if (l) sp.multiPlayerGameObjects.push_back(l->gameObject());
    // The goals, between the panels and the board.
    GameObject* goals = Node("Goals", column, {0.5f, 1}, {0, -440}, {1000, 210});
    sp.goalText = Lbl(Node("GoalText", goals, {0.5f, 1}, {0, -18}, {600, 40}), 32);
    sp.singlePlayerGameObjects.push_back(goals);
    // One ready-made layout for each goal count from 1 to kMaxGoals, all hidden until
    // InstantiateFichasNecesarias picks one.
    for (int n = 1; n <= kMaxGoals; ++n) {
        InGameUIController::FichasNecesariasUI layout;
        layout.parent = Node("Layout" + std::to_string(n), goals, {0.5f, 0.5f}, {0, -18}, {1000, 170});
        // The row is centred on x = 0 with 190 units between slot centres. Three slots stand at
        // -190, 0 and 190; four stand at -285, -95, 95 and 285. Slots are 160 wide, which leaves a
        // gap of 30.
        for (int i = 0; i < n; ++i)
            layout.list.push_back(BuildGoalSlot(layout.parent, i, (i - (n - 1) * 0.5f) * 190.f));
        layout.parent->SetActive(false);
        ui.fichasNecesariasUI.push_back(layout);
    }
    ui.anyTileSprite = engine::SpriteLibrary::Get().Load("Star", 104, 104);
    // The flying copies above everything of the board.
    GameObject* flights = Node("GoalFlights", ui.gameObject(), {0.5f, 0.5f}, {0, 0}, {0, 0});
    auto* fly = flights->AddComponent<FichaNecesariaAnimation>();
    fly->parent = flights;
    fly->ui = &ui;
    // Both path curves run from 0 to 1, so a flight begins exactly on the tile and ends exactly on
    // the counter. Their slopes are mirrored: x starts fast and y starts slowly, which bends the
    // path instead of drawing a straight line.
    fly->xCurve = Curve({{0, 0, 0, 1.6f}, {1, 1, 0.4f, 0}});
    fly->yCurve = Curve({{0, 0, 0, 0.4f}, {1, 1, 1.6f, 0}});
    // The scale swells from 1 to 1.25 at 30 % of the flight, then shrinks to 0.7 on arrival.
    fly->sCurve = Curve({{0, 1, 0, 0}, {0.3f, 1.25f, 0, 0}, {1, 0.7f, 0, 0}});
    ui.goalFlights = fly;

    // The offer of ten more moves.
    GameObject* offer = GameObject::Create("RewardedPanel", ui.gameObject());
    engine::RectTransform::Of(offer)->FillParent();
    // Show sets this group's alpha back to 1 each time the offer opens.
    offer->AddComponent<engine::CanvasGroup>();
    auto* shade = offer->AddComponent<engine::Image>();
    shade->SetSprite("White");
    shade->color = {0, 0, 0, 0.6f};  // takes the taps meant for the board
    auto* rp = offer->AddComponent<RewardedPanel>();
    // The component sits on the very object it shows and hides, so ActiveSelf on the panel tells
    // whether the offer is open.
    rp->panel = offer;
    rp->animation = offer->AddComponent<engine::SimpleAnimation>();
    rp->animation->AddClip(engine::AnimationClip::Load("RewardedHide"));
    GameObject* box = Node("Box", offer, {0.5f, 0.5f}, {0, 0}, {880, 860});
    Img(box, "Panel", true);
    rp->level = Lbl(Node("Level", box, {0.5f, 0.5f}, {0, 330}, {800, 90}), 62, {0.36f, 0.24f, 0.77f, 1});
    rp->moves = Lbl(Node("Moves", box, {0.5f, 0.5f}, {0, 240}, {800, 60}), 44, {0.29f, 0.2f, 0.12f, 1});
    rp->moves->settings.outlineWidth = 0;
    Img(Node("Icon", box, {0.5f, 0.5f}, {0, 110}, {150, 150}), "Icon_Clock");
    rp->text = Lbl(Node("Text", box, {0.5f, 0.5f}, {0, -40}, {780, 130}), 48, {0.29f, 0.2f, 0.12f, 1});
    rp->text->settings.outlineWidth = 0;
    // The two answers take the taps (the shade behind them takes the rest).
    GameObject* accept = Node("Accept", box, {0.5f, 0.5f}, {0, -200}, {520, 130});
    widgets::AddImage(accept, "Button_Green", {.sliced = true, .raycastTarget = true});
    rp->buttonImage = accept->AddComponent<Shaders::UIDefault>();
    GameObject* video = Node("Video", accept, {0.5f, 0.5f}, {-195, 0}, {80, 80});
    Img(video, "Icon_Play");
    rp->adIcon = video->AddComponent<Shaders::UIDefault>();
    rp->buttonText = Lbl(Node("Text", accept, {0.5f, 0.5f}, {40, 0}, {380, 110}), 54);
    rp->button = Btn(accept);
    rp->button->OnClickDown.Add([rp] { rp->Accept(); });
    GameObject* loading = Node("Loading", accept, {0.5f, 0.5f}, {0, 0}, {520, 130});
    Img(loading, "White")->color = {0, 0, 0, 0.35f};
    Lbl(Node("Text", loading, {0.5f, 0.5f}, {0, 0}, {500, 110}), 40)->SetText(MatchServices::Translate("<VIDEO_LOADING>"));
    loading->SetActive(false);
    rp->adLoading = loading;
    GameObject* cancel = Node("Cancel", box, {0.5f, 0.5f}, {0, -345}, {360, 100});
    widgets::AddImage(cancel, "Button_Red", {.sliced = true, .raycastTarget = true});
    Lbl(Node("Text", cancel, {0.5f, 0.5f}, {0, 0}, {340, 90}), 46)->SetText(MatchServices::Translate("<GIVE_UP>"));
    rp->cancelButton = Btn(cancel);
    rp->cancelButton->OnClickDown.Add([rp] { rp->Cancel(); });
    // An invisible tap catcher over the whole offer, created after the box so that it lies above
    // both buttons. Accept switches it on while the video call is unanswered, so neither button
    // can be pressed meanwhile.
    GameObject* overlay = Node("Overlay", offer, {0.5f, 0.5f}, {0, 0}, {0, 0});
    engine::RectTransform::Of(overlay)->FillParent();
    overlay->AddComponent<engine::RaycastTarget>();
    overlay->SetActive(false);
    rp->overlay = overlay;
    offer->SetActive(false);
    ui.rewardedPanel = rp;
}

// ---------------------------------------------------------------- goals

void InGameUIController::InstantiateFichasNecesarias() {
    if (!gc_) return;
    const auto& goals = gc_->FichasNecesarias();
    fichasNecesariasComponents.clear();
    for (auto& l : fichasNecesariasUI) Show(l.parent, false);
    if (goals.empty()) return;
    if (goals.size() > fichasNecesariasUI.size()) {
        engine::LogError("InGameUIController: " + std::to_string(goals.size()) + " goals, only the first " +
                         std::to_string(fichasNecesariasUI.size()) + " are shown");
    }
    // Six goals give min(6, 4) - 1 = 3, the layout with four slots. The chosen layout never has
    // more slots than there are goals, so goals[i] below stays in range. At least one layout must
    // exist, or the subtraction would wrap round.
    const auto& layout = fichasNecesariasUI[std::min(goals.size(), fichasNecesariasUI.size()) - 1];
    Show(layout.parent, true);
    for (std::size_t i = 0; i < layout.list.size(); ++i) {
        const Board::FichaNecesaria& g = goals[i];
        GameObject* slot = layout.list[i];
        FichaNecesariaComponent c;
        c.slot = slot;
        GameObject* goal = slot->Find("Goal");
        c.animation = goal ? goal->GetComponent<engine::SimpleAnimation>() : nullptr;
        c.label = goal ? goal->GetComponentInChildren<engine::Label>() : nullptr;
        // The number on screen is kept apart from the goal's real count, because it drops only as
        // flights land.
        c.shown = g.cantidadNecesaria;
        if (c.label) c.label->SetText(std::to_string(c.shown));
        GameObject* base = slot->Find("Tile/Icon/BaseIcon");
        auto* img = base ? base->GetComponent<engine::Image>() : nullptr;
        auto* fx = base ? base->GetComponent<Shaders::UIDefault>() : nullptr;
        const int colour = static_cast<int>(g.color);
        const bool any = g.color == Board::Colores::Cualquiera;
        if (img) {
            img->color = {1, 1, 1, 1};
            if (fx) {
                fx->_saturacion = 100;
                fx->SetDirty();
            }
            if (g.fichaCombinada != Board::Transforms::None) {
                // A transform wanted in any colour borrows the Azul picture and is then drained of
                // colour, so that it does not read as a request for blue.
                img->sprite = GetTransformSpriteFor(any ? static_cast<int>(Board::Colores::Azul) : colour,
                                                    g.fichaCombinada);
                if (any && fx) {
                    fx->_saturacion = 0;
                    fx->SetDirty();
                }
            } else {
                img->sprite = any ? anyTileSprite : GetSpriteFor(colour);
            }
        }
        // Obstacles that fill a cell by themselves replace the tile picture. Ice keeps it, since
        // the ice lies over a tile whose colour may matter.
        bool baseShown = true;
        for (const char* p : {"Tile/Icon/Sun", "Tile/Icon/Ice", "Tile/Icon/Basket", "Tile/Icon/Sausages",
                              "Tile/Icon/Jail"})
            On(slot, p, false);
        switch (g.fichaEspecial) {
            case Board::Espciales::None:
                break;
            case Board::Espciales::Sol:
                baseShown = false;
                // Both the wanted and the unwanted parts are set, because the shared tree may
                // still carry the state left by a box goal.
                On(slot, "Tile/Icon/Sun", true), On(slot, "Tile/Icon/Sun/Aspas", true);
                On(slot, "Tile/Icon/Sun/Sun", true), On(slot, "Tile/Icon/Sun/Box", false);
                break;
            case Board::Espciales::Hielo:
                // Ice over any colour shows the ice alone: the tile picture is made transparent
                // here, and the reset to white above brings it back when the slot is reused.
                if (any && img) img->color = {0, 0, 0, 0};
                On(slot, "Tile/Icon/Ice", true);
                break;
            case Board::Espciales::Caja:
                baseShown = false;
                On(slot, "Tile/Icon/Sun", true), On(slot, "Tile/Icon/Sun/Box", true);
                On(slot, "Tile/Icon/Sun/Aspas", false), On(slot, "Tile/Icon/Sun/Sun", false);
                break;
            case Board::Espciales::PelotaBasquet:
                baseShown = false;
                On(slot, "Tile/Icon/Basket", true);
                break;
            case Board::Espciales::Salchicha:
                baseShown = false;
                On(slot, "Tile/Icon/Sausages", true);
                break;
            case Board::Espciales::Pina:
                baseShown = false;
                On(slot, "Tile/Icon/Jail", true), On(slot, "Tile/Icon/Jail/Pineapple", true);
                On(slot, "Tile/Icon/Jail/Key", false);
                break;
            case Board::Espciales::Llave:
                baseShown = false;
                On(slot, "Tile/Icon/Jail", true), On(slot, "Tile/Icon/Jail/Key", true);
                On(slot, "Tile/Icon/Jail/Pineapple", false);
                break;
            default:
                break;
        }
        if (base) base->SetActive(baseShown);
        // Pushed in goal order, so a goal's index is also its index in this list. The lookups and
        // the counting below depend on that.
        fichasNecesariasComponents.push_back(c);
    }
}

// Returns null for an index without a slot, such as a goal past the fourth. TileRemoved takes that
// as the sign to count without a flight.
GameObject* InGameUIController::GetFichaNecesariaTile(int index) {
    if (index < 0 || index >= static_cast<int>(fichasNecesariasComponents.size())) return nullptr;
    return fichasNecesariasComponents[static_cast<std::size_t>(index)].slot->Find("Tile");
}

// Takes one off the shown number, not off the goal itself, and stops at 0. Going from 1 to 0 plays
// the goal's closing animation. Outside a level, or for a goal without a slot, nothing happens.
void InGameUIController::SubstractFichaNecesarias(int index) {
    if (!gc_ || !gc_->IsSinglePlayerMatch()) return;
    if (index < 0 || index >= static_cast<int>(fichasNecesariasComponents.size())) return;
    auto& c = fichasNecesariasComponents[static_cast<std::size_t>(index)];
    c.shown = std::max(c.shown - 1, 0);
    if (c.label) c.label->SetText(std::to_string(c.shown));
    if (c.shown == 0) {
        if (c.animation) c.animation->Play("GoalDone");
        Log("goal-done " + std::to_string(index));
    }
}

// Writes the real counts straight to the labels without waiting for flights, and plays the closing
// animation for goals that have nothing left to collect.
void InGameUIController::UpdateFichasNecesarias() {
    if (!gc_ || !gc_->IsSinglePlayerMatch()) return;
    const auto& goals = gc_->FichasNecesarias();
    for (std::size_t i = 0; i < fichasNecesariasComponents.size() && i < goals.size(); ++i) {
        auto& c = fichasNecesariasComponents[i];
        // A counter at 0 is already finished; skipping it keeps a repeated call from playing its
        // animation again.
        if (c.shown == 0) continue;
        const int real = goals[i].cantidadNecesaria;
        if (c.label) c.label->SetText(std::to_string(real));
        if (real <= 0) {
            if (c.animation) c.animation->Play("GoalDone");
            Log("goal-done " + std::to_string(i));
            c.shown = real;
        }
    }
}

// Without a flight component the counter drops at once; otherwise it drops when the copy arrives.
void InGameUIController::GoalTileRemoved(int goalIndex, int x, int y) {
    if (!goalFlights) {
        SubstractFichaNecesarias(goalIndex);
        return;
    }
    FichaNecesariaAnimation::TileRemoved(goalIndex, x, y);
}

// Must be called while the tile still has its object and picture, since the copy takes its look,
// size and starting place from them. If the counter or the tile is missing there is nothing to
// fly, so the removal is counted immediately and not lost.
void FichaNecesariaAnimation::TileRemoved(int index, int x, int y) {
    FichaNecesariaAnimation* self = instance;
    if (!self || !self->ui) return;
    InGameUIController& ui = *self->ui;
    GameObject* target = ui.GetFichaNecesariaTile(index);
    Tile* tile = ui.GetTile(x, y);
    if (!target || !tile || !tile->gameObject) {
        ui.SubstractFichaNecesarias(index);
        return;
    }
    // The copy shows the tile as it was: its own picture, or the goal's obstacle.
    const auto& goals = ui.Controller()->FichasNecesarias();
    const bool obstacle = index < static_cast<int>(goals.size()) &&
                          goals[static_cast<std::size_t>(index)].fichaEspecial != Board::Espciales::None;
    GameObject* copy;
    if (obstacle) {
        copy = engine::Instantiate(target, self->parent);
    } else {
        copy = GameObject::Create("GoalTile", self->parent);
        auto* img = copy->AddComponent<engine::Image>();
        if (tile->image) {
            img->sprite = tile->image->sprite;
            img->color = tile->image->color;
            // Keeps the copy opaque even if the tile's own picture is see-through at this moment.
            img->color.a = 1;
        }
        img->preserveAspect = true;
        // The copy passes over the board and must not take taps meant for it.
        img->raycastTarget = false;
    }
    copy->SetName("GoalFlight" + std::to_string(index));
    auto* rt = engine::RectTransform::Of(copy);
    // A cloned goal icon brings the anchors and size it had in its slot. Centring the pivot and
    // taking the tile's size makes the copy cover the tile exactly once it is placed on the tile's
    // centre.
    rt->anchorMin = rt->anchorMax = rt->pivot = {0.5f, 0.5f};
    rt->sizeDelta = tile->rectTransform ? tile->rectTransform->GetSize() : Vector2{104, 104};
    rt->localScale = {1, 1, 1};
    copy->SetActive(true);
    rt->SetPosition(ui.TileCentre(*tile));
    // Counts the copies in the air; AnimateTile takes this back when the copy lands.
    ++self->flying;
    self->StartCoroutine(self->AnimateTile(copy, index, target));
}

// Moves one copy to its counter, then removes it and counts it. Both end points are read once at
// the start, so a counter that moves during the flight is not followed.
engine::Routine FichaNecesariaAnimation::AnimateTile(GameObject* copy, int index, GameObject* target) {
    auto* rt = engine::RectTransform::Of(copy);
    const Vector3 start = rt->position();
    const Vector3 end = engine::RectTransform::Of(target)->position();
    const Vector3 offset{end.x - start.x, end.y - start.y, 0};
    const float distance = std::sqrt(offset.x * offset.x + offset.y * offset.y);
    // A copy already at its counter arrives at once.
    if (distance > 1e-3f && sqrVelocity > 0) {
        // Despite its name, sqrVelocity is used as a plain speed, and the rate is the share of the
        // path covered per second. With a speed of 1000 and a distance of 500 the rate is 2, so
        // the flight takes half a second. Longer flights take longer at the same average pace.
        const float rate = sqrVelocity / distance;
        float t = 0;
        while (t < 1) {
            // Clamping to 1 makes the last step evaluate the curves at their very end, so the copy
            // is drawn on the counter for a frame before it is removed.
            t = std::min(t + engine::Time::DeltaTime() * rate, 1.f);
            rt->SetPosition({start.x + xCurve.Evaluate(t) * offset.x, start.y + yCurve.Evaluate(t) * offset.y,
                             start.z});
            const float s = sCurve.Evaluate(t);
            rt->localScale = {s, s, s};
            co_await engine::NextFrame();
        }
    }
    engine::Destroy(copy);
    // Lowered before the counter is touched, so whatever reacts to the new number no longer sees
    // this flight as pending.
    --flying;
    if (ui) ui->SubstractFichaNecesarias(index);
}

// ---------------------------------------------------------------- extra moves

void RewardedPanel::Show(std::function<void()> onAccept, std::function<void()> onCancel) {
    std::string info = MatchServices::Translate("<REWARDED_INFO>");
    // Replaces every {X} in the translation. The loop ends because the digits put in cannot form a
    // new {X}.
    for (std::size_t at; (at = info.find("{X}")) != std::string::npos;) info.replace(at, 3, std::to_string(EXTRA_MOVES));
    text->SetText(info);
    level->SetText(MatchServices::Translate("<LEVEL>") + " " + std::to_string(levelPosition));
    moves->SetText(MatchServices::Translate("<MOVES>"));
    buttonText->SetText("+" + std::to_string(EXTRA_MOVES) + " " + MatchServices::Translate("<MOVES>"));
    OnAccept = std::move(onAccept);
    OnCancel = std::move(onCancel);
    // Stops a hide animation that may still be running and restores full opacity and size, so the
    // offer opens complete even right after it was closed.
    if (animation) animation->Stop();
    if (auto* g = panel->GetComponent<engine::CanvasGroup>()) g->alpha = 1;
    if (auto* box = panel->Find("Box")) engine::RectTransform::Of(box)->localScale = {1, 1, 1};
    panel->SetActive(true);
    // If LoadRewarded is still waiting from an earlier offer, the button stays disabled; that
    // routine enables it when a video is ready.
    if (!loading_) {
        overlay->SetActive(false);
        button->Interactable(true);
    }
}

// Starts the video and leaves the offer open until an answer comes. Completing it runs the accept
// callback and hides the offer; closing it early only leads to LoadRewarded, after which the
// player may accept again or give up. Both answers hold a plain pointer to this panel, so it must
// outlive the video call.
void RewardedPanel::Accept() {
    if (loading_ || !panel->ActiveSelf()) return;
    overlay->SetActive(true);
    // Exactly one answer counts, once.
    auto answered = std::make_shared<bool>(false);
    auto closed = [this, answered] {
        if (*answered) return;
        *answered = true;
        StartCoroutine(LoadRewarded());
    };
    auto completed = [this, answered] {
        if (*answered) return;
        *answered = true;
        overlay->SetActive(false);
        // The callback is moved out and both members are emptied before it runs, so neither it nor
        // the cancel callback can be triggered again from inside.
        auto accept = std::move(OnAccept);
        OnAccept = nullptr;
        OnCancel = nullptr;
        if (accept) accept();
        Hide();
    };
    if (RewardedServices::launchRewarded)
        RewardedServices::launchRewarded(closed, completed);
    else
        closed();  // no video service: nothing to watch
}

// Also works while a video is loading, so the player is not held by the wait. A second tap during
// the hide animation finds OnCancel empty, so the callback runs once.
void RewardedPanel::Cancel() {
    if (!panel->ActiveSelf()) return;
    auto cancel = std::move(OnCancel);
    OnCancel = nullptr;
    OnAccept = nullptr;
    if (cancel) cancel();
    Hide();
}

void RewardedPanel::Hide() {
    // When the animation starts, the panel is still active on return; it is switched off directly
    // only if there is no animation to play.
    if (animation && animation->Play("RewardedHide")) return;
    panel->SetActive(false);
}

// Greys the accept button and waits, frame by frame, until a video is reported ready. It does not
// start that video: the player has to tap again. If no isLoaded function is set the wait goes on,
// and giving up remains possible because the overlay is taken away first.
engine::Routine RewardedPanel::LoadRewarded() {
    // Set before the first wait, so that Accept turns down taps and Show leaves the button alone
    // during the whole load.
    loading_ = true;
    adIcon->_saturacion = 0;
    adIcon->SetDirty();
    buttonImage->_saturacion = 0;
    buttonImage->SetDirty();
    overlay->SetActive(false);
    adLoading->SetActive(true);
    button->Interactable(false);
    while (!(RewardedServices::isLoaded && RewardedServices::isLoaded())) co_await engine::NextFrame();
    adIcon->_saturacion = 100;
    adIcon->SetDirty();
    buttonImage->_saturacion = 100;
    buttonImage->SetDirty();
    adLoading->SetActive(false);
    button->Interactable(true);
    loading_ = false;
}
