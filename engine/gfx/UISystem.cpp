/*
 * Hooks the UI into four phases of an engine's frame and turns the object tree under each root
 * canvas into pixels. Layout runs before collection, because the tree walk reads the rectangles
 * that layout has set. The walk flattens the tree into a list of draw items, bottom to top, each
 * carrying its resolved matrix, alpha and clip, so drawing needs no knowledge of parents. Render
 * then either draws that list directly or records it and hands the commands to the renderer's
 * layer cache. Both paths share one drawing loop.
 */
#include "engine/gfx/UISystem.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/Audio.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/DrawList.h"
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
    // Installing twice on the same engine changes nothing; a different engine first loses the old
    // hooks, so one engine at a time drives the UI.
    if (engine_ == &engine) return;
    Uninstall();
    engine_ = &engine;
    hooks_.push_back(
        engine.AddPhaseHook(FramePhase::PointerEvents, [] { EventSystem::Get().Process(); }));
    hooks_.push_back(engine.AddPhaseHook(FramePhase::Animation, [this] { AdvanceAnimation(); }));
    hooks_.push_back(engine.AddPhaseHook(FramePhase::Layout, [this] { UpdateLayout(); }));
    hooks_.push_back(engine.AddPhaseHook(FramePhase::Render, [this] {
        // The pointer is read each frame, so SetRenderer may be called before or after Install.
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
    // The stored engine may already be destroyed. Its address is only compared with the current
    // engine, and is dereferenced only when they match; otherwise the hook ids are simply dropped.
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
    // A stable sort keeps canvases of equal sortingOrder in the order they were found, so they do
    // not swap places within the sort.
    std::stable_sort(roots.begin(), roots.end(),
                     [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return roots;
}

// What a node hands down to its children. It is copied at every level, so a change made for one
// branch never reaches its siblings. The clip is in screen pixels and already intersected with
// every mask above.
struct VisitState {
    Affine2D toScreen;
    Rect parentRect;
    float alpha = 1;
    bool blocks = true;
    bool clipped = false;
    SDL_Rect clip{0, 0, 0, 0};
};

void Visit(GameObject* go, Canvas* canvas, const VisitState& parent, std::vector<DrawItem>& out) {
    VisitState s = parent;
    // Without a RectTransform the node keeps its parent's matrix but has an empty rect, which its
    // children then get as their parent rect.
    Rect rect{};
    if (auto* rt = go->GetComponent<RectTransform>()) {
        s.toScreen = parent.toScreen * rt->LocalMatrixIn(parent.parentRect);
        rect = rt->RectIn(parent.parentRect);
    }
    s.parentRect = rect;
    for (CanvasGroup* g : go->GetComponents<CanvasGroup>()) {
        if (!g->Enabled()) continue;
        // Groups apply in component order. Under a parent alpha of 0.5, a group of 0.4 gives 0.2,
        // but 0.4 when it ignores parents, which also discards groups earlier on the same object.
        if (g->ignoreParentGroups) {
            s.alpha = g->alpha;
            s.blocks = g->blocksRaycasts;
        } else {
            s.alpha *= g->alpha;
            s.blocks = s.blocks && g->blocksRaycasts;
        }
    }
    if (auto* mask = go->GetComponent<RectMask2D>(); mask && mask->Enabled()) {
        // All four corners are needed because the matrix may rotate. The clip is their upright
        // bounding box, so a 100 x 100 mask turned by 45 degrees clips to about 141 x 141.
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
            // Masks that do not overlap leave an empty clip with clipped still true, so the
            // subtree does not become unclipped.
            if (!SDL_IntersectRect(&s.clip, &r, &both)) both = {0, 0, 0, 0};
            r = both;
        }
        s.clip = r;
        s.clipped = true;
    }
    // This comes after the mask step, so graphics on the mask's own object are clipped too.
    // Parents are added before children and thus lie beneath them.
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

void UISystem::UpdateLayout() {
    for (Canvas* c : RootCanvases()) {
        // The scaler goes first, then the root rect, then the groups inside it, each step working
        // from the one before.
        if (auto* scaler = c->GetComponent<CanvasScaler>(); scaler && scaler->Enabled())
            scaler->Handle();
        c->UpdateRootRect();
        LayoutRebuilder::Rebuild(c->gameObject());
    }
}

namespace {
// Draws the items in order, each under its clip; while recording, notes where each canvas's
// calls begin.
void DrawItems(Renderer2D& r, std::vector<DrawItem>& items, double now,
               const std::vector<DrawCommand>* recorded = nullptr, std::vector<std::size_t>* canvasStarts = nullptr) {
    bool clipping = false;
    SDL_Rect current{0, 0, 0, 0};
    Canvas* canvas = nullptr;
    for (DrawItem& it : items) {
        if (it.alpha <= 0.001f) continue;
        // Clips are already intersected, so at most one is pushed at a time, and neighbouring
        // items with an equal clip share it.
        if (it.clipped != clipping || (it.clipped && !SDL_RectEquals(&it.clip, &current))) {
            if (clipping) r.PopClip();
            clipping = it.clipped;
            current = it.clip;
            // Noted between the pop and the push, so anything PopClip records belongs to the
            // previous canvas and anything PushClip records to the new one. A canvas whose items
            // are all skipped as transparent gets no entry.
            if (canvasStarts && it.canvas != canvas) {
                canvas = it.canvas;
                canvasStarts->push_back(recorded->size());
            }
            if (clipping) r.PushClip(current);
        } else if (canvasStarts && it.canvas != canvas) {
            canvas = it.canvas;
            canvasStarts->push_back(recorded->size());
        }
        DrawContext ctx{r, it.toScreen, it.alpha, it.rect, now};
        it.graphic->Draw(ctx);
    }
    if (clipping) r.PopClip();
}
}  // namespace

void UISystem::Render(Renderer2D& r, bool clear) {
    std::vector<DrawItem> items = CollectDrawItems();
    double now = Time::UnscaledSinceStart();
    // A frame of more than one canvas on a software target is recorded first: with a modal
    // open over the others, what stayed the same under it is put back from the layer cache.
    const bool layered = clear && r.LayerCacheOn() && r.SoftwareTarget() && !items.empty() &&
                         items.front().canvas != items.back().canvas;
    if (!layered) {
        r.layers().Reset();
        if (clear) r.Clear(clearColor);
        DrawItems(r, items, now);
    } else {
        // Where each canvas's drawing begins, to find a modal's backdrop.
        std::vector<DrawCommand> commands;
        std::vector<std::size_t> canvasStarts;
        r.BeginRecording(&commands);
        DrawItems(r, items, now, &commands, &canvasStarts);
        r.EndRecording();
        // A texture whose pixels changed between its call and the end of the frame would be
        // drawn as it ended: such a frame, or one drawn past the recording, is drawn again whole.
        bool sound = !r.RecordingBroken();
        for (const DrawCommand& c : commands)
            if (c.texture && c.texture->version() != c.version) sound = false;
        if (!sound) {
            r.layers().Reset();
            r.Clear(clearColor);
            DrawItems(r, items, now);
        } else {
            // The top-most canvas over others that opens with a backdrop over the whole target.
            std::size_t modal = LayerCache::kNoModal;
            // Runs from the last start down to index 1; the lowest canvas has nothing to cover.
            // With starts 0, 40 and 55 it tests command 55, then 40. A start equal to the command
            // count has no command to test, and a start of 0 has nothing recorded beneath it.
            for (std::size_t i = canvasStarts.size(); i-- > 1 && modal == LayerCache::kNoModal;)
                if (canvasStarts[i] < commands.size() && canvasStarts[i] > 0 &&
                    LayerCache::CoversTarget(commands[canvasStarts[i]], r.width(), r.height()))
                    modal = canvasStarts[i];
            r.layers().Present(r, std::move(commands), clearColor, modal);
        }
    }
    r.Flush();
    r.Prune();
}

}  // namespace engine
