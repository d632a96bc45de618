/*
 * Runs the game frame by frame: RunFrame moves the clock, takes input, updates components, resumes
 * routines, draws if the backend can, then destroys objects and runs work queued for the main
 * thread. The systems it drives are process-wide and are reset by the constructor, so only one
 * Engine may exist at a time. Other code joins a frame through phase hooks, which RunHooks calls
 * by order number within their phase. Run repeats frames until a quit request or a frame limit,
 * then sends the quit callback to the components.
 */
#include "engine/Engine.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <thread>

#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/MainThread.h"
#include "engine/Object.h"
#include "engine/Resources.h"
#include "engine/Routine.h"
#include "engine/Scene.h"
#include "engine/Time.h"

namespace engine {
namespace {

Engine* g_current = nullptr;

// An exception from one component's callback is logged and ends here, so the remaining components
// still get their turn.
template <class Fn>
void Guarded(Component* c, const char* what, Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        LogError(std::string("engine: ") + what + " of " + c->TypeName() + " threw: " + e.what());
    } catch (...) {
        LogError(std::string("engine: ") + what + " of " + c->TypeName() + " threw");
    }
}

}  // namespace

// Component's private start flag, for the update phase.
struct EngineAccess {
    static bool& Started(Component* c) { return c->started_; }
};

Engine::Engine(std::unique_ptr<Backend> backend) {
    if (g_current) {
        LogError("engine: a second engine::Engine was created while one exists");
        std::abort();
    }
    // Set before the resets below, so Engine::Current already works for code that runs while the
    // systems are set up.
    g_current = this;
    backend_ = backend ? std::move(backend) : std::make_unique<HeadlessBackend>();
    Time::Reset();
    Input::Reset();
    ScriptedInput::Clear();
    Application::ResetQuit();
    ComponentRegistry::Clear();
    Resources::ResetTemplates();
    SceneManager::Init();
    MainThreadQueue::Get().BindMainThread();
    // Headless frames deliver worker results at fixed frames: runs repeat exactly.
    MainThreadQueue::Get().SetFrameLocked(backend_->Headless());
    MainThreadQueue::Get().SetFrame(0);
}

Engine::~Engine() {
    Teardown();
    // Takes up work handed over during the teardown itself; UINT64_MAX as the frame number covers
    // every frame. g_current is cleared last, so Engine::Current stays usable until then.
    MainThreadQueue::Get().DrainTracked(UINT64_MAX, workWaitLimit_);
    MainThreadQueue::Get().SetFrameLocked(false);
    g_current = nullptr;
}

void Engine::Teardown() {
    // Work handed over by other threads still runs (it may complete waiting tasks).
    MainThreadQueue::Get().DrainTracked(UINT64_MAX, workWaitLimit_);
    MainThreadQueue::Get().Drain();
    // The queue was drained first so that waiting work finds its scene objects still there. Scenes
    // go before the routines and the registry, and the second Drain below runs what the shutdown
    // queued.
    SceneManager::Shutdown();
    Resources::ResetTemplates();
    RoutineScheduler::Clear();
    ComponentRegistry::Clear();
    MainThreadQueue::Get().Drain();
    hooks_.clear();
}

Engine& Engine::Current() {
    if (!g_current) {
        LogError("engine: no engine::Engine exists (create one before any scene object)");
        std::abort();
    }
    return *g_current;
}

Engine* Engine::TryCurrent() {
    return g_current;
}

void Engine::SetBackend(std::unique_ptr<Backend> backend) {
    backend_ = backend ? std::move(backend) : std::make_unique<HeadlessBackend>();
    // Frame locking follows the backend, so swapping a windowed one for a headless one changes how
    // worker results are delivered too.
    MainThreadQueue::Get().SetFrameLocked(backend_->Headless());
}

int Engine::AddPhaseHook(FramePhase phase, std::function<void()> fn, int order) {
    int id = nextHookId_++;
    Hook hook{id, phase, order, std::move(fn)};
    // upper_bound gives the place after all equal entries, so hooks with the same phase and order
    // run in the order they were added. With orders 0 and 5 present, another 0 lands between them.
    auto pos =
        std::upper_bound(hooks_.begin(), hooks_.end(), hook, [](const Hook& a, const Hook& b) {
            if (a.phase != b.phase) return a.phase < b.phase;
            return a.order < b.order;
        });
    hooks_.insert(pos, std::move(hook));
    return id;
}

void Engine::RemovePhaseHook(int id) {
    hooks_.erase(
        std::remove_if(hooks_.begin(), hooks_.end(), [id](const Hook& h) { return h.id == id; }),
        hooks_.end());
}

void Engine::RunHooks(FramePhase phase) {
    phase_ = phase;
    // Copy: a hook may add or remove hooks.
    std::vector<std::function<void()>> fns;
    // As a result, a hook removed during its own phase still runs this once, and one added waits
    // until the phase next comes round.
    for (auto& h : hooks_)
        if (h.phase == phase) fns.push_back(h.fn);
    for (auto& fn : fns) fn();
}

void Engine::RunUpdates() {
    // The size is fixed up front, so components registered by a Start or Update wait for the next
    // frame. Entries that have become null are skipped; RunFrame compacts the registry only near
    // the frame's end, so indexes hold during these loops.
    std::size_t n = ComponentRegistry::Size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = ComponentRegistry::At(i);
        if (!c || EngineAccess::Started(c) || !c->IsActiveAndEnabled()) continue;
        // Marked before the call, so a Start that throws is not repeated and the component goes on
        // to receive Update.
        EngineAccess::Started(c) = true;
        Guarded(c, "Start", [c] { c->Start(); });
    }
    // A second pass, so every Start of this frame comes before the first Update. The state is
    // tested again because an earlier callback may have disabled the component.
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = ComponentRegistry::At(i);
        if (!c || !EngineAccess::Started(c) || !c->IsActiveAndEnabled()) continue;
        Guarded(c, "Update", [c] { c->Update(); });
    }
}

void Engine::RunLateUpdates() {
    std::size_t n = ComponentRegistry::Size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = ComponentRegistry::At(i);
        // A component enabled after this frame's Start pass is not started yet, and gets no
        // LateUpdate until it is.
        if (!c || !EngineAccess::Started(c) || !c->IsActiveAndEnabled()) continue;
        Guarded(c, "LateUpdate", [c] { c->LateUpdate(); });
    }
}

void Engine::RunFrame() {
    if (inFrame_) {
        LogError("engine: RunFrame called inside a frame");
        return;
    }
    inFrame_ = true;
    // The clock moves first, because the drain below and the scripted input both go by this
    // frame's number.
    Time::BeginFrame(backend_->FrameDelta());
    // Frame-locked work handed over in an earlier frame has ended and delivered before this
    // frame looks at anything.
    MainThreadQueue::Get().DrainTracked(Time::FrameCount(), workWaitLimit_);

    phase_ = FramePhase::Input;
    Input::BeginFrame();
    backend_->PollEvents();
    ScriptedInput::FeedFrame(static_cast<long>(Time::FrameCount()));
    RunHooks(FramePhase::Input);

    RunHooks(FramePhase::PointerEvents);

    phase_ = FramePhase::Update;
    RunUpdates();
    RunHooks(FramePhase::Update);

    phase_ = FramePhase::Routines;
    RoutineScheduler::ResumeFramePhase();
    RunHooks(FramePhase::Routines);

    phase_ = FramePhase::LateUpdate;
    RunLateUpdates();
    RunHooks(FramePhase::LateUpdate);

    RunHooks(FramePhase::Animation);
    RunHooks(FramePhase::Layout);

    // A backend that cannot render skips the Render hooks as well, not just the drawing calls.
    if (backend_->CanRender()) {
        phase_ = FramePhase::Render;
        backend_->BeginRender();
        RunHooks(FramePhase::Render);
        backend_->EndRender();
    }

    phase_ = FramePhase::EndOfFrame;
    RoutineScheduler::ResumeEndOfFramePhase();
    RunHooks(FramePhase::EndOfFrame);

    phase_ = FramePhase::Destroy;
    ProcessPendingDestroys();
    SceneManager::Step();
    // The scene step may queue further destroys; this second pass finishes them in the same frame,
    // before the registry is compacted.
    ProcessPendingDestroys();
    ComponentRegistry::Compact();
    RunHooks(FramePhase::Destroy);

    phase_ = FramePhase::MainThread;
    MainThreadQueue::Get().Drain();
    RunHooks(FramePhase::MainThread);
    inFrame_ = false;
}

void Engine::RunFrames(int count) {
    for (int i = 0; i < count; ++i) RunFrame();
}

void HeadlessBackend::WaitForNextFrame(int targetFrameRate) {
    if (!realtime_) return;
    // A target of zero or less paces at 60, a step of about 16.7 ms.
    const int rate = targetFrameRate > 0 ? targetFrameRate : 60;
    const auto now = std::chrono::steady_clock::now();
    const auto step = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / rate));
    // Deadlines, not sleeps, so the pace does not drift; a run that fell far
    // behind (a stall) starts afresh instead of racing to catch up.
    if (next_.time_since_epoch().count() == 0 || next_ + std::chrono::seconds(1) < now) next_ = now;
    // A deadline missed by 0.4 s is kept: sleep_until returns at once, and the following frames do
    // not wait until the pace is regained.
    next_ += step;
    std::this_thread::sleep_until(next_);
}

long Engine::Run(long maxFrames) {
    long frames = 0;
    // The quit flag is tested between frames, so a frame that raises it still runs to its end. A
    // request already pending, or a limit of 0, gives no frames, yet the quit callback is still
    // sent.
    while (!Application::QuitRequested() && (maxFrames < 0 || frames < maxFrames)) {
        RunFrame();
        ++frames;
        backend_->WaitForNextFrame(Application::TargetFrameRate());
    }
    SendApplicationQuit();
    return frames;
}

void Engine::RenderNow() {
    // Inside a frame this works only at its end, once updates and layout are done; in other phases
    // it returns without drawing. RunHooks overwrites phase_, hence the save and restore.
    if (inFrame_ && phase_ != FramePhase::EndOfFrame) return;
    FramePhase previous = phase_;
    RunHooks(FramePhase::Render);
    phase_ = previous;
}

namespace {
// Weak references are collected before the first call because a callback may create or destroy
// components. Those destroyed meanwhile come back null and are skipped, while new ones miss this
// broadcast.
template <class Fn>
void Broadcast(const char* what, Fn&& fn) {
    std::vector<Weak<Component>> all;
    for (std::size_t i = 0, n = ComponentRegistry::Size(); i < n; ++i)
        if (Component* c = ComponentRegistry::At(i); c && c->IsActiveAndEnabled())
            all.emplace_back(c);
    for (auto& w : all)
        if (Component* c = w.Get()) Guarded(c, what, [&] { fn(c); });
}
}  // namespace

void Engine::SendApplicationPause(bool paused) {
    Broadcast("OnApplicationPause", [paused](Component* c) { c->OnApplicationPause(paused); });
}
void Engine::SendApplicationFocus(bool focused) {
    Broadcast("OnApplicationFocus", [focused](Component* c) { c->OnApplicationFocus(focused); });
}
void Engine::SendApplicationQuit() {
    // Run sends this when it ends, so the flag keeps an earlier direct call, or a second Run, from
    // notifying the components twice.
    if (quitSent_) return;
    quitSent_ = true;
    Broadcast("OnApplicationQuit", [](Component* c) { c->OnApplicationQuit(); });
}

}  // namespace engine
