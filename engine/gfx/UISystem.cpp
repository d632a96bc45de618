/*
 * Hooks the UI into the engine's frame phases and turns the tree of canvases into a flat, ordered
 * list of things to draw. Layout runs from each root canvas downwards; rendering then walks the
 * same roots, passing transform, opacity and clipping from parent to child, and draws the
 * resulting items in order. The items hold raw pointers to graphics and canvases, so a collected
 * list must not outlive those objects.
 */
#include "engine/gfx/UISystem.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/Audio.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/EventSystem.h"
#include "engine/gfx/Layout.h"
#include "engine/gfx/Particles.h"

namespace engine {

UISystem& UISystem::Get() {
    static UISystem s;
    return s;
}

UISystem::UISystem() = default;

EventSystem& UISystem::events() {
    return EventSystem::Get();
}

void UISystem::Install(Engine& engine) {
    // Installing twice on the same engine does nothing; a different engine first has the old hooks
    // taken out.
    if (engine_ == &engine) return;
    Uninstall();
    engine_ = &engine;
    hooks_.push_back(
        engine.AddPhaseHook(FramePhase::PointerEvents, [] { EventSystem::Get().Process(); }));
    hooks_.push_back(engine.AddPhaseHook(FramePhase::Animation, [this] { AdvanceAnimation(); }));
    hooks_.push_back(engine.AddPhaseHook(FramePhase::Layout, [this] { UpdateLayout(); }));
    hooks_.push_back(engine.AddPhaseHook(FramePhase::Render, [this] {
        // Read on every frame, so SetRenderer may be called after Install or changed later.
        if (renderer_) Render(*renderer_);
    }));
    if (!engine.Headless() && Audio::Get().recorder()) {
        auto mixer = std::make_unique<MixerAudioBackend>();
        if (mixer->ok())
            Audio::Get().UseBackend(std::move(mixer));
        else
            LogWarning("Audio: no sound output (" + mixer->error() + "); sounds are recorded only");
    }
}

void UISystem::Uninstall() {
    // The engine may already be gone. Its pointer is only compared with the current engine here,
    // and the hooks are removed through it only when the two match.
    const bool alive = engine_ && Engine::TryCurrent() == engine_;
    if (alive)
        for (int id : hooks_) engine_->RemovePhaseHook(id);
    hooks_.clear();
    engine_ = nullptr;
    EventSystem::Get().Reset();
}

void UISystem::AdvanceAnimation() {
    Audio::Get().Advance(Time::UnscaledDeltaTime());
    Rigidbody2D::StepAll(Time::DeltaTime());
    Animator::AdvanceAll(Time::DeltaTime(), Time::UnscaledDeltaTime());
    ParticleEmitter::AdvanceAll(Time::DeltaTime(), Time::UnscaledDeltaTime());
}

namespace {
std::vector<Canvas*> RootCanvases() {
    std::vector<Canvas*> roots;
    for (Canvas* c : FindObjectsOfType<Canvas>())
        if (c->Enabled() && c->isRootCanvas()) roots.push_back(c);
    // Stable, so canvases with equal sorting order keep the order in which they were found.
    std::stable_sort(roots.begin(), roots.end(),
                     [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return roots;
}

struct VisitState {
    Affine2D toScreen;
    Rect parentRect;
    float alpha = 1;
    bool blocks = true;
    bool clipped = false;
    SDL_Rect clip{0, 0, 0, 0};
};

// Works on a copy of the parent's state, so changes affect this object and its descendants but not
// its siblings. An object without a RectTransform keeps the parent's transform but passes an empty
// rectangle to its children.
void Visit(GameObject* go, Canvas* canvas, const VisitState& parent, std::vector<DrawItem>& out) {
    VisitState s = parent;
    Rect rect{};
    if (auto* rt = go->GetComponent<RectTransform>()) {
        s.toScreen = parent.toScreen * rt->LocalMatrixIn(parent.parentRect);
        rect = rt->RectIn(parent.parentRect);
    }
    s.parentRect = rect;
    for (CanvasGroup* g : go->GetComponents<CanvasGroup>()) {
        if (!g->Enabled()) continue;
        // Replaces the inherited values instead of combining them: under a parent at 0.5, a group
        // at 0.5 gives 0.25 normally and 0.5 with this flag.
        if (g->ignoreParentGroups) {
            s.alpha = g->alpha;
            s.blocks = g->blocksRaycasts;
        } else {
            s.alpha *= g->alpha;
            s.blocks = s.blocks && g->blocksRaycasts;
        }
    }
    if (auto* mask = go->GetComponent<RectMask2D>(); mask && mask->Enabled()) {
        // All four corners are needed because the transform may rotate or flip the rectangle; the
        // clip is the upright box around them, rounded to pixels.
        Vector2 c[4] = {s.toScreen.Apply({rect.x, rect.y}), s.toScreen.Apply({rect.x, rect.yMax()}),
                        s.toScreen.Apply({rect.xMax(), rect.y}),
                        s.toScreen.Apply({rect.xMax(), rect.yMax()})};
        float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
        for (auto& p : c) {
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
        SDL_Rect r{static_cast<int>(std::lround(x0)), static_cast<int>(std::lround(y0)),
                   static_cast<int>(std::lround(x1 - x0)), static_cast<int>(std::lround(y1 - y0))};
        if (s.clipped) {
            SDL_Rect both;
            // Masks that do not overlap leave an empty clip with clipped still set, rather than
            // lifting the clipping.
            if (!SDL_IntersectRect(&s.clip, &r, &both)) both = {0, 0, 0, 0};
            r = both;
        }
        s.clip = r;
        s.clipped = true;
    }
    // Added before the children, so a parent's graphics are drawn beneath them. The object's own
    // mask, handled above, applies to these too.
    for (Graphic* g : go->GetComponents<Graphic>()) {
        if (!g->Enabled()) continue;
        out.push_back({g, canvas, s.toScreen, rect, s.alpha, s.clipped, s.clip, s.blocks});
    }
    for (GameObject* child : go->Children())
        if (child->ActiveSelf() && !child->IsDestroying()) Visit(child, canvas, s, out);
}
}  // namespace

std::vector<DrawItem> UISystem::CollectDrawItems() const {
    std::vector<DrawItem> out;
    for (Canvas* c : RootCanvases()) {
        if (!c->Visible()) continue;
        VisitState s;
        s.toScreen = c->WorldToScreen();
        Visit(c->gameObject(), c, s, out);
    }
    return out;
}

// The order matters: the scaler acts first, then the root rectangle is updated, and the layout
// groups are rebuilt last from that rectangle.
void UISystem::UpdateLayout() {
    for (Canvas* c : RootCanvases()) {
        if (auto* scaler = c->GetComponent<CanvasScaler>(); scaler && scaler->Enabled())
            scaler->Handle();
        c->UpdateRootRect();
        LayoutRebuilder::Rebuild(c->gameObject());
    }
}

void UISystem::Render(Renderer2D& r, bool clear) {
    if (clear) r.Clear(clearColor);
    std::vector<DrawItem> items = CollectDrawItems();
    double now = Time::UnscaledSinceStart();
    bool clipping = false;
    SDL_Rect current{0, 0, 0, 0};
    for (DrawItem& it : items) {
        if (it.alpha <= 0.001f) continue;
        // The clip changes only when an item's differs from the current one, so neighbours under
        // the same mask share it. Each item's clip already includes its ancestors' masks, so at
        // most one is pushed at a time.
        if (it.clipped != clipping || (it.clipped && !SDL_RectEquals(&it.clip, &current))) {
            if (clipping) r.PopClip();
            clipping = it.clipped;
            current = it.clip;
            if (clipping) r.PushClip(current);
        }
        DrawContext ctx{r, it.toScreen, it.alpha, it.rect, now};
        it.graphic->Draw(ctx);
    }
    if (clipping) r.PopClip();
    r.Flush();
    r.Prune();
}

}  // namespace engine
