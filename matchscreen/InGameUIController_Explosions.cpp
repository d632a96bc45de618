// Explosions of special tiles: each shape claims its cells from availableTiles and
// shows its removal; the removal copies of tiles (with their obstacles' effects)
// and the points particles that fly to the counters.

#include "matchscreen/InGameUIController.h"

#include <algorithm>

#include "engine/Time.h"
#include "framework/Haldo.h"
#include "matchscreen/MatchAnimatorEvents.h"

using engine::GameObject;
using engine::Routine;
using engine::Vector3;
using Cell = Board::Cell;

namespace {

// Turns special tiles and single removals into animation while the model is already resolved.
// LaunchExplosion picks a routine by shape; the routine works out its area, Claim narrows it to
// cells nobody else has taken, and the removal is then shown with copies from SpawnTileAnimation.
// The shared availableTiles list keeps a claimed cell from being claimed twice, while
// transformLocations keeps other specials out so that they can explode in their own turn. Each
// explosion ends by lowering its launcher's counter and waitingSpecialAnimations, which the
// launcher must have raised beforehand. TileExplosion adds the delayed burst and the particle that
// flies to a counter.
constexpr float kEffectOffsetX = 0.3541668f;
// Both offsets are multiplied by CanvasScale. At a scale factor of 1 that is 192, which puts a
// particle's start about 68 units right of and 64 below the tile's position.
constexpr float kEffectOffsetY = -0.335417f;

bool Contains(const Board::CellList& list, Cell c) {
    return std::find(list.begin(), list.end(), c) != list.end();
}

}  // namespace

// ---------------------------------------------------------------- explosions

void InGameUIController::LaunchExplosion(Board::Transforms shape, int x, int y, int value,
                                         bool combine, std::shared_ptr<int> counter) {
    // A shape without a routine takes back the two counts its caller added; otherwise the caller
    // would wait for an explosion that never ran.
    auto it = ExplodeTransformAnimations.find(shape);
    if (it == ExplodeTransformAnimations.end()) {
        --*counter;
        --waitingSpecialAnimations;
        return;
    }
    StartCoroutine((this->*(it->second))(x, y, value, combine, counter));
}

// Takes the free cells of an area out of availableTiles and returns them for display. Other
// specials, jails and accumulators are passed over and stay available. With ownFirst the
// explosion's own cell leads the list even if it is no longer free, and it stays in availableTiles
// unless one of the two remove flags is set.
std::vector<Cell> InGameUIController::Claim(const std::vector<Cell>& area, Cell own, bool ownFirst,
                                            bool removeOwnBefore, bool removeOwnAfter,
                                            bool claimOwnSpecial) {
    std::vector<Cell> list;
    if (ownFirst) list.push_back(own);
    if (removeOwnBefore) RemoveAvailable(own);
    // Walking from the end lets a cell be erased on the spot without shifting those still to be
    // visited.
    for (std::size_t i = availableTiles.size(); i-- > 0;) {
        const Cell c = availableTiles[i];
        if (!Contains(area, c)) continue;
        if (ownFirst && c == own) continue;
        // The explosion's own cell can still be recorded as a special, so claimOwnSpecial lets it
        // through where the own cell is taken from the area instead of put first.
        const bool special = transformLocations.Contains(c) && !(claimOwnSpecial && c == own);
        if (special || Board::IsJail(c.x, c.y) || Board::IsAcumulator(c)) continue;
        list.push_back(c);
        availableTiles.erase(availableTiles.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (removeOwnAfter) RemoveAvailable(own);
    return list;
}

// Shared display for the four shapes that burst tiles where they stand. The own cell plays the
// shape's animation, and the others burst later the further they lie from it.
Routine InGameUIController::ShowExplosion(Board::Transforms shape, int x, int y, int value,
                                          std::vector<Cell> list, std::shared_ptr<int> counter) {
    co_await engine::NextFrame();
    const char* names[] = {"Horizontal4", "Vertical4", "L212", "T32"};
    const std::string name = shape == Board::Transforms::Horizontal4 ? names[0]
                             : shape == Board::Transforms::Vertical4 ? names[1]
                             : shape == Board::Transforms::L212      ? names[2]
                                                                     : names[3];
    // The special's picture is set once, as it is the same for every copy, while the other icons
    // change per tile inside the loop.
    if (boardData.tileAnimationIcon3) boardData.tileAnimationIcon3->sprite = GetTransformSpriteFor(value, shape);
    float maxDelay = 0;
    for (const Cell& c : list) {
        Tile* tile = GetTile(c);
        if (!tile) continue;
        const bool own = c.x == x && c.y == y;
        const auto plain = GetSpriteFor(tile->value);
        if (shape == Board::Transforms::Horizontal4 || shape == Board::Transforms::Vertical4) {
            if (!own && boardData.tileAnimationIcon) boardData.tileAnimationIcon->sprite = plain;
        } else if (shape == Board::Transforms::L212) {
            if (boardData.tileAnimationIcon) boardData.tileAnimationIcon->sprite = plain;
            if (boardData.tileAnimationIcon2)
                boardData.tileAnimationIcon2->sprite =
                    own ? GetTransformSpriteFor(value, Board::Transforms::Horizontal4) : plain;
        } else {
            if (boardData.tileAnimationIcon) boardData.tileAnimationIcon->sprite = plain;
            if (boardData.tileAnimationIcon2) boardData.tileAnimationIcon2->sprite = plain;
        }
        const std::string action = tile->action;
        // This only names the copied object; the own cell's animation is played by the shape's
        // name without coordinates.
        const std::string copyName = shape == Board::Transforms::Horizontal4
                                         ? "Horizontal4 " + std::to_string(tile->x) + " " + std::to_string(tile->y)
                                         : name;
        GameObject* copy = SpawnTileAnimation(*tile, copyName, false);
        if (tile->hasToFadeOut) tile->Animate("FadeOut");
        auto* anim = copy ? copy->GetComponent<engine::Animator>() : nullptr;
        // The own cell skips TileExplosion, so it gets no burst, no particle and no share in the
        // wait.
        if (own) {
            if (anim) anim->Play(name);
            continue;
        }
        float delay = DelayForTile(x, y, c.x, c.y);
        // A bomb holds its neighbours back until its own animation has had a head start: a tile
        // one cell away bursts after about 0.5 s instead of 0.085 s.
        if (shape == Board::Transforms::T32) delay += 0.41666666f;
        maxDelay = std::max(maxDelay, delay);
        TileExplosion(anim, delay, c, action, "Explosion");
    }
    // Half a second is added for the last burst to play before the explosion reports itself
    // finished.
    co_await engine::WaitForSeconds(maxDelay + 0.5f);
    --*counter;
    --waitingSpecialAnimations;
}

Routine InGameUIController::Horizontal4(int x, int y, int value, bool, std::shared_ptr<int> counter) {
    Board& b = gc_->GetBoard();
    std::vector<Cell> area;
    // The whole row of the special, including its own cell.
    for (int i = 0; i < b.width; ++i) area.push_back({i, y});
    auto list = Claim(area, {x, y}, true, false, true, false);
    co_await ShowExplosion(Board::Transforms::Horizontal4, x, y, value, std::move(list), counter);
}

Routine InGameUIController::Vertical4(int x, int y, int value, bool, std::shared_ptr<int> counter) {
    Board& b = gc_->GetBoard();
    std::vector<Cell> area;
    // The whole column of the special, including its own cell.
    for (int i = 0; i < b.height; ++i) area.push_back({x, i});
    auto list = Claim(area, {x, y}, true, false, false, false);
    co_await ShowExplosion(Board::Transforms::Vertical4, x, y, value, std::move(list), counter);
}

Routine InGameUIController::L212(int x, int y, int value, bool, std::shared_ptr<int> counter) {
    Board& b = gc_->GetBoard();
    std::vector<Cell> area;
    // Row and column together form a cross. The centre is in the area twice, which does no harm
    // because Claim walks the free cells and not the area.
    for (int i = 0; i < b.width; ++i) area.push_back({i, y});
    for (int i = 0; i < b.height; ++i) area.push_back({x, i});
    auto list = Claim(area, {x, y}, true, true, false, false);
    co_await ShowExplosion(Board::Transforms::L212, x, y, value, std::move(list), counter);
}

Routine InGameUIController::T32(int x, int y, int value, bool combine, std::shared_ptr<int> counter) {
    Board& b = gc_->GetBoard();
    const int radius = combine ? Board::DoubleBombRadius() : Board::NormalBombRadius();
    std::vector<Cell> area;
    for (int cx = 0; cx < b.width; ++cx)
        for (int cy = 0; cy < b.height; ++cy) {
            const int dx = cx - x, dy = cy - y;
            // The radius is compared with the squared distance, so it is not a number of cells: a
            // value of 2 would take the 3 by 3 block around the centre, as a corner gives 1 + 1 =
            // 2.
            if (dx * dx + dy * dy <= radius) area.push_back({cx, cy});
        }
    auto list = Claim(area, {x, y}, false, false, false, true);
    co_await ShowExplosion(Board::Transforms::T32, x, y, value, std::move(list), counter);
}

// Draws the claimed tiles of one value into the special's own cell instead of bursting them in
// place. No TileExplosion is started, so these tiles send no particles.
Routine InGameUIController::Horizontal5(int x, int y, int value, bool, std::shared_ptr<int> counter) {
    std::vector<Cell> area;
    // The area comes from the tile views, because the model has already been resolved and its
    // removed cells no longer hold their value.
    for (auto& t : boardData.tiles)
        if (t && t->value == value) area.push_back({t->x, t->y});
    auto list = Claim(area, {x, y}, true, false, false, false);
    co_await engine::NextFrame();
    Tile* own = GetTile(x, y);
    const Vector3 finalPosition = own ? TileCentre(*own) : Vector3{};
    if (boardData.tileAnimationIcon3)
        boardData.tileAnimationIcon3->sprite = GetTransformSpriteFor(value, Board::Transforms::Horizontal5);
    std::vector<engine::Weak<engine::RectTransform>> movements;
    std::vector<Vector3> initial;
    for (const Cell& c : list) {
        Tile* tile = GetTile(c);
        if (!tile) continue;
        const bool isOwn = c.x == x && c.y == y;
        if (isOwn) {
            const auto s = GetTransformSpriteFor(tile->value, Board::Transforms::Horizontal5);
            if (boardData.tileAnimationIcon) boardData.tileAnimationIcon->sprite = s;
            if (boardData.tileAnimationIcon2) boardData.tileAnimationIcon2->sprite = s;
        } else if (boardData.tileAnimationIcon) {
            boardData.tileAnimationIcon->sprite = GetSpriteFor(tile->value);
        }
        GameObject* copy = SpawnTileAnimation(*tile, "Horizontal5", false);
        if (tile->hasToFadeOut) tile->Animate("FadeOut");
        if (!copy) continue;
        auto* anim = copy->GetComponent<engine::Animator>();
        if (isOwn) {
            if (anim) anim->Play("Horizontal5");
            // The own copy is the target and stays put, so it is not added to the moving ones.
            continue;
        }
        if (anim) anim->Play("TransformGeneral");
        auto* rt = engine::RectTransform::Of(copy);
        movements.push_back(rt);
        initial.push_back(rt->position());
    }
    // A quarter second of rest, a quarter second of gathering (progress runs at four per second)
    // and another quarter of rest make about 0.75 s in all.
    co_await engine::WaitForSeconds(0.25);
    float progress = 0;
    while (progress < 1) {
        progress = std::min(progress + 4 * engine::Time::DeltaTime(), 1.f);
        const float w = boardData.transformCurve.Evaluate(progress);
        for (std::size_t i = 0; i < movements.size(); ++i)
            if (auto* rt = movements[i].Get()) rt->SetPosition(initial[i] + (finalPosition - initial[i]) * w);
        if (progress < 1) co_await engine::NextFrame();
    }
    co_await engine::WaitForSeconds(0.25);
    --*counter;
    --waitingSpecialAnimations;
}

Routine InGameUIController::Vertical5(int x, int y, int value, bool combine, std::shared_ptr<int> counter) {
    // Same gathering and pictures as Horizontal5, which also lowers both counts; lowering them
    // here as well would count one explosion twice.
    co_await Horizontal5(x, y, value, combine, counter);
}

// ---------------------------------------------------------------- removal copies and particles

GameObject* InGameUIController::SpawnTileAnimation(Tile& tile, const std::string& origin, bool endGame) {
    // Reset on every call, because the ice and box cases below clear it and callers read it as
    // soon as this returns.
    tile.hasToFadeOut = true;
    // A tile without an obstacle action, or any tile at the end of the game, uses the simple
    // template; the others need the one with the obstacle parts.
    const bool plain = endGame || tile.action == Tile::NORMAL_ACTION;
    if (!plain && boardData.tileAnimationActionIcon && boardData.tileAnimationIcon3)
        boardData.tileAnimationActionIcon->sprite = boardData.tileAnimationIcon3->sprite;
    GameObject* prefab = plain ? boardData.tileAnimationPrefab : boardData.tileAnimationActionPrefab;
    if (!prefab || !boardData.tileAnimationPrefab) return nullptr;
    // Copies of either template go under the plain template's parent, which is why that template
    // must exist even when the other one is cloned.
    GameObject* copy = engine::Instantiate(prefab, boardData.tileAnimationPrefab->Parent());
    auto* rt = engine::RectTransform::Of(copy);
    rt->sizeDelta = tile.rectTransform->GetSize();
    copy->SetActive(true);
    copy->SetName(origin);
    rt->SetPosition(TileCentre(tile));
    rt->localScale = {1, 1, 1};
    auto* events = copy->GetComponent<MatchAnimatorEvents>();
    // Copies are silent unless an obstacle below asks for a sound.
    if (events) events->playSound = false;
    if (plain) return copy;
    auto on = [copy](const std::string& path, bool v) {
        if (auto* go = copy->Find(path)) go->SetActive(v);
    };
    auto sound = [events](const char* s) {
        if (!events) return;
        events->playSound = true;
        events->sound = s;
    };
    const std::string& a = tile.action;
    if (a == "Basket") {
        sound("basket_ball");
        on("Basket", true);
        tile.SetNormal();
    } else if (a == "Sun") {
        on("Sun", true), on("Sun/Box", false), on("Sun/Aspas", true), on("Sun/Sun", true);
        tile.SetNormal();
    } else if (a == "Jail") {
        const int keysLeft = Board::LockedKeysLeft();
        const bool isJail = !Board::IsKey({tile.x, tile.y});
        // While keys are left, the jail stays shut: the copy is returned without jail parts and
        // the tile keeps its state, since SetNormal is not reached.
        if (keysLeft != 0 && isJail) {
            tile.Animate("Empty");
            return copy;
        }
        // Numbers the key just collected for its sound: 3 keys left gives "key_1", none left gives
        // "key_4". A result outside 1 to 4 leaves the key silent.
        const int n = 4 - keysLeft;
        if (events) {
            events->playSound = tile.isKey ? (n >= 1 && n <= 4) : true;
            events->sound = tile.isKey ? "key_" + std::to_string(n) : "jail_open";
        }
        if (tile.isKey) on("Jail/Key" + tile.keyPosition, true);
        on("Jail/Pineapple", !tile.isKey);
        on("Jail", true);
        tile.SetNormal();
    } else if (a == "Sausages") {
        sound("sausage_5");
        on("Sausages", true);
        tile.SetNormal();
    } else if (a == "Ice") {
        sound("freeze");
        on("Ice", true);
        tile.SetNormal();
        // The ice goes but the tile beneath it stays, so the caller must not fade it out.
        tile.hasToFadeOut = false;
    } else if (a == "Box") {
        sound("box_to_sun");
        on("Box", true), on("Box/Box", true), on("Box/Aspas", false), on("Box/Sun", false);
        tile.SetSun();
        tile.Animate("Empty");
        tile.hasToFadeOut = false;
        tile.value = Board::SUN_COLOR;  // the board has turned the box into a sun
    } else if (a == "SausageCharging") {
        const int charge = tile.acumulatorValue;
        on("SausageCharging", true);
        // Held weakly because it runs again after a delay, when the copy may be gone. The picture
        // is limited to sprites 1 to 5 while the label shows the number as given.
        auto update = [copy = engine::Weak<GameObject>(copy)](int c) {
            GameObject* go = copy.Get();
            if (!go) return;
            auto* img = go->Find("SausageCharging/SCharge");
            auto* src = go->Find("SausageCharging/Sprites/" + std::to_string(std::clamp(c, 1, 5)));
            if (img && src)
                if (auto* i = img->GetComponent<engine::Image>())
                    if (auto* s = src->GetComponent<engine::Image>()) i->sprite = s->sprite;
            if (auto* t = go->Find("SausageCharging/SchargeT"))
                if (auto* l = t->GetComponent<engine::Label>()) l->SetText("+" + std::to_string(c));
        };
        update(charge);
        if (events) {
            Tile* tp = &tile;
            engine::Weak<MatchAnimatorEvents> ev = events;
            events->callback = [this, update, charge, tp, ev] {
                // The copy first shows the charge it had and only later the next one: from 2 it
                // goes to "+3" about 0.58 s after the event.
                StartCoroutine(Haldo::Utils::DoAfter(0.5833333f, [update, charge] { update(charge + 1); }));
                if (auto* e = ev.Get()) e->callback = [tp] { tp->Animate("Empty"); };
            };
        }
    }
    return copy;
}

void InGameUIController::TileExplosion(engine::Animator* animator, float delay, Cell coordinate,
                                       const std::string&, const std::string& animation) {
    // The animator is handed over weakly, since the delay may outlast the copy it belongs to.
    StartCoroutine(TileExplosionAnimation(engine::Weak<engine::Animator>(animator), delay, coordinate,
                                          animation));
}

Routine InGameUIController::TileExplosionAnimation(engine::Weak<engine::Animator> animator, float delay,
                                                   Cell coordinate, std::string animation) {
    if (delay > 0) co_await engine::WaitForSeconds(delay);
    // The burst plays even when particles are turned off; everything below concerns only the
    // particle.
    if (auto* a = animator.Get()) a->Play(animation);
    if (!informationData.spawnParticles) co_return;
    Tile* tile = GetTile(coordinate);
    if (!tile || !informationData.pointsCicleParent) co_return;
    const float s = CanvasScale();
    const Vector3 start = tile->rectTransform->position() + Vector3{kEffectOffsetX * s, kEffectOffsetY * s, 0};
    const int p = CurrentPlayer();
    engine::Label* points = p == 0 ? informationData.pointsLeft : informationData.pointsRight;
    // Without a points label the target is the start, so the particle stays in place unless a
    // booster bar takes over.
    Vector3 target = points ? points->rectTransform()->position() : start;
    // A tile in the current player's booster colour sends its particle to that player's fill bar
    // instead of the points label.
    if (tile->value == gc_->BoostersColors()[static_cast<std::size_t>(p)] && boostersData.fillBars[p])
        if (auto* parent = boostersData.fillBars[p]->gameObject()->Parent())
            if (auto* bg = parent->Find("Background")) target = engine::RectTransform::Of(bg)->position();
    GameObject* prefab = p == 0 ? informationData.pointsCicleLeftPrefab : informationData.pointsCicleRightPrefab;
    if (!prefab) co_return;
    GameObject* particle = engine::Instantiate(prefab, informationData.pointsCicleParent);
    auto* rt = engine::RectTransform::Of(particle);
    rt->localScale = {1, 1, 1};
    rt->SetPosition(start);
    particle->SetActive(true);
    if (auto* e = particle->GetComponent<MatchAnimatorEvents>()) e->callback = [] {};
    engine::Weak<engine::RectTransform> weak = rt;
    float t = 0;
    while (t < 1) {
        // Frame time is added directly, so the flight lasts one second, and the cap makes it end
        // exactly at the curve's final value.
        t = std::min(t + engine::Time::DeltaTime(), 1.f);
        if (auto* r = weak.Get())
            r->SetPosition(start + (target - start) * informationData.pointsCircleCurve.Evaluate(t));
        else
            break;
        co_await engine::NextFrame();
    }
}
