/*
 * Runs coroutines as routines tied to a host component. Start registers a state and runs the
 * routine at once to its first wait; after that the frame phase or the end-of-frame phase resumes
 * it when its wait is over. Awaiting a nested routine pushes its frame on the same state's stack,
 * so one state stands for the whole chain and only the innermost frame is resumed. Stopping or
 * finishing destroys the frames and marks the state dead, and Prune removes dead states once no
 * phase is walking the list.
 */
#include "engine/Routine.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/Object.h"
#include "engine/Time.h"

namespace engine {

namespace detail {

struct RoutineState {
    std::uint64_t id = 0;
    Weak<Component> host;
    // Compared by address in StopAll and not dereferenced, so it still matches when the host can
    // no longer be reached through the weak reference.
    const Component* hostKey = nullptr;
    // Frames from the outermost routine to the innermost nested one.
    std::vector<Routine::Handle> stack;
    // The frame to resume next, which is the innermost one.
    std::coroutine_handle<> current;
    Wait wait;
    // Carries a nested routine's exception to its parent, since the child's frame is destroyed
    // before the parent resumes.
    std::exception_ptr nestedError;
    std::unique_ptr<std::function<Routine()>> keepAlive;
    // True while the routine's code is executing. Its frames must not be destroyed then, so Stop
    // only sets the stopped flag.
    bool running = false;
    bool stopped = false;
    bool finished = false;
    // The frames are gone and the state is just waiting for Prune.
    bool dead = false;
};

}  // namespace detail

namespace {

using detail::RoutineState;
using detail::Wait;

struct SchedulerData {
    // Held by pointer so that references to a state survive the list growing when a running
    // routine starts another.
    std::vector<std::unique_ptr<RoutineState>> list;  // start order
    std::uint64_t nextId = 1;
    std::uint64_t endOfFrameCount = 0;
    // Above zero while a phase walks the list by index; erasing then would shift entries under it.
    int iterating = 0;
};
SchedulerData g_sched;

void DestroyFrames(RoutineState& st) {
    // Innermost first, because a nested routine may still refer to locals of the frame awaiting
    // it.
    while (!st.stack.empty()) {
        st.stack.back().destroy();
        st.stack.pop_back();
    }
    st.current = {};
    st.dead = true;
    // Released after the frames, which may use the callable's captures while their locals are
    // destroyed.
    st.keepAlive.reset();
}

void Prune() {
    if (g_sched.iterating > 0) return;
    auto& l = g_sched.list;
    l.erase(std::remove_if(l.begin(), l.end(), [](const auto& s) { return s->dead; }), l.end());
}

// Resumes a routine; afterwards releases it when it ended or was stopped.
void Resume(RoutineState& st) {
    // A wait predicate may have stopped its own routine just before this call, leaving no frame to
    // resume.
    if (st.dead || st.running) return;
    // Cleared first because the code about to run sets the next wait.
    st.wait = Wait{};
    st.running = true;
    st.current.resume();
    st.running = false;
    if (!st.finished && !st.stopped) return;
    if (st.finished && !st.stack.empty()) {
        // An exception no routine in the chain caught ends up in the outermost promise. It must be
        // read before the frames are destroyed.
        if (auto error = st.stack.front().promise().error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                LogError(std::string("engine: routine ended by an exception: ") + e.what());
            } catch (...) {
                LogError("engine: routine ended by an exception");
            }
        }
    }
    DestroyFrames(st);
}

// Sums of 1/60 s steps are not exact; a wait of N steps must end after N steps.
constexpr double kTimeEpsilon = 1e-9;

bool Ready(RoutineState& st, std::uint64_t frame) {
    const Wait& w = st.wait;
    switch (w.kind) {
        case Wait::Kind::None:
            return false;
        case Wait::Kind::EndOfFrame:
            return false;
        case Wait::Kind::NextFrame:
            // Strictly greater, here and below, so even a wait of zero seconds lasts until a later
            // frame.
            return frame > w.setFrame;
        case Wait::Kind::ScaledSeconds:
            // If six steps of 1/60 s add up to slightly under 0.1, the epsilon still lets a 0.1 s
            // wait end on the sixth.
            return frame > w.setFrame && Time::SinceStart() >= w.until - kTimeEpsilon;
        case Wait::Kind::RealSeconds:
            return frame > w.setFrame && Time::UnscaledSinceStart() >= w.until - kTimeEpsilon;
        case Wait::Kind::Until:
        case Wait::Kind::While: {
            if (frame <= w.setFrame) return false;
            bool value = false;
            try {
                // An empty predicate counts as false: While then ends on the next frame and Until
                // keeps waiting.
                value = w.predicate && w.predicate();
            } catch (const std::exception& e) {
                LogError(std::string("engine: routine wait predicate threw: ") + e.what());
                // Only flagged here; ResumeFramePhase destroys the frames after this returns.
                st.stopped = true;
                return false;
            }
            return w.kind == Wait::Kind::Until ? value : !value;
        }
        case Wait::Kind::Routine:
            return frame > w.setFrame && !RoutineScheduler::IsRunning(w.routineId);
    }
    return false;
}

}  // namespace

// ---- Routine ------------------------------------------------------------------------------

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (handle_) handle_.destroy();
        handle_ = std::exchange(o.handle_, {});
    }
    return *this;
}

Routine::~Routine() {
    if (handle_) handle_.destroy();
}

// Moves ownership of the child's frame from this object to the state's stack, then returns the
// child's handle so it starts at once, within the same Resume call.
std::coroutine_handle<> Routine::await_suspend(Handle parent) {
    Handle child = Release();
    RoutineState* st = parent.promise().state;
    parent_ = parent;
    child.promise().state = st;
    child.promise().continuation = parent;
    st->stack.push_back(child);
    st->current = child;
    return child;
}

void Routine::await_resume() {
    if (!parent_) return;
    RoutineState* st = parent_.promise().state;
    // Taken out with exchange so that the error is thrown once, into the parent at its co_await,
    // and does not show up again at a later one.
    if (auto error = std::exchange(st->nestedError, nullptr)) std::rethrow_exception(error);
}

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
    RoutineState* st = h.promise().state;
    if (std::coroutine_handle<> parent = h.promise().continuation) {
        // The error and the parent handle are copied out before destroy, since both live in the
        // promise that goes with the frame. The pop keeps DestroyFrames from destroying it a
        // second time.
        st->nestedError = h.promise().error;
        st->stack.pop_back();
        h.destroy();
        st->current = parent;
        return parent;
    }
    // The outermost frame is left in place: control goes back to Resume, which reads its error and
    // then destroys it.
    st->finished = true;
    return std::noop_coroutine();
}

void detail::SetWait(Routine::Handle h, Wait wait) {
    RoutineState* st = h.promise().state;
    // These stamps let the phases tell a wait set during the current pass from an older one.
    wait.setFrame = Time::FrameCount();
    wait.setEndOfFrameCount = g_sched.endOfFrameCount;
    st->wait = std::move(wait);
    st->current = h;
}

detail::WaitAwaiter WaitForSeconds(double seconds) {
    Wait w = detail::MakeWait(Wait::Kind::ScaledSeconds);
    // The deadline counts from this call, not from the co_await, so a wait made early and awaited
    // later is shorter.
    w.until = Time::SinceStart() + seconds;
    return {std::move(w)};
}

detail::WaitAwaiter WaitForSecondsRealtime(double seconds) {
    Wait w = detail::MakeWait(Wait::Kind::RealSeconds);
    w.until = Time::UnscaledSinceStart() + seconds;
    return {std::move(w)};
}

bool Coroutine::IsRunning() const {
    return RoutineScheduler::IsRunning(id_);
}

// ---- Scheduler ----------------------------------------------------------------------------

namespace {

// Registers a started routine under its host and runs it to its first wait; `keep` (the
// callable that made it, if any) lives as long as the routine.
Coroutine Launch(Component* host, Routine::Handle h,
                 std::unique_ptr<std::function<Routine()>> keep) {
    auto st = std::make_unique<RoutineState>();
    st->id = g_sched.nextId++;
    st->host = Weak<Component>(host);
    st->hostKey = host;
    st->keepAlive = std::move(keep);
    h.promise().state = st.get();
    st->stack.push_back(h);
    st->current = h;
    RoutineState* raw = st.get();
    g_sched.list.push_back(std::move(st));
    // Copied now because Prune deletes the state if the routine ended during its first run.
    std::uint64_t id = raw->id;
    Resume(*raw);
    Prune();
    return Coroutine(id);
}

}  // namespace

Coroutine RoutineScheduler::Start(Component* host, Routine routine) {
    Routine::Handle h = routine.Release();
    if (!h) return {};
    if (!host || !host->gameObject() || !host->gameObject()->ActiveInHierarchy()) {
        LogWarning(
            "engine: routine not started: its object " +
            (host && host->gameObject() ? "'" + host->gameObject()->Name() + "' " : std::string()) +
            "is inactive");
        // Release took the frame away from the Routine object, so nothing else would free it.
        h.destroy();
        return {};
    }
    return Launch(host, h, nullptr);
}

Coroutine RoutineScheduler::Start(Component* host, std::function<Routine()> fn) {
    if (!fn) return {};
    if (!host || !host->gameObject() || !host->gameObject()->ActiveInHierarchy()) {
        LogWarning("engine: routine not started: its object is inactive");
        return {};
    }
    // The callable lives in the routine's state, so a lambda's captures outlive its frame.
    auto keep = std::make_unique<std::function<Routine()>>(std::move(fn));
    // Called through the stored copy, not fn, because a lambda coroutine refers to the very
    // closure it was called on.
    Routine routine = (*keep)();
    Routine::Handle h = routine.Release();
    if (!h) return {};
    return Launch(host, h, std::move(keep));
}

void RoutineScheduler::Stop(std::uint64_t id) {
    if (id == 0) return;
    for (auto& st : g_sched.list) {
        if (st->id != id || st->dead) continue;
        st->stopped = true;
        // A routine stopping itself keeps its frames until it next suspends, when Resume destroys
        // them.
        if (!st->running) DestroyFrames(*st);
    }
    Prune();
}

void RoutineScheduler::StopAll(const Component* host) {
    if (!host) return;
    bool any = false;
    for (auto& st : g_sched.list) {
        if (st->hostKey != host || st->dead) continue;
        any = true;
        st->stopped = true;
        if (!st->running) DestroyFrames(*st);
    }
    if (any) Prune();
}

bool RoutineScheduler::IsRunning(std::uint64_t id) {
    if (id == 0) return false;
    for (auto& st : g_sched.list)
        if (st->id == id) return !st->dead && !st->stopped && !st->finished;
    return false;
}

std::size_t RoutineScheduler::Count() {
    std::size_t n = 0;
    for (auto& st : g_sched.list) n += st->dead ? 0 : 1;
    return n;
}

void RoutineScheduler::ResumeFramePhase() {
    std::uint64_t frame = Time::FrameCount();
    ++g_sched.iterating;
    // The size is fixed up front: routines started during the pass have already run to their first
    // wait and are left for the next one.
    for (std::size_t i = 0, n = g_sched.list.size(); i < n; ++i) {
        RoutineState& st = *g_sched.list[i];
        if (st.dead || st.running) continue;
        if (st.stopped) {
            DestroyFrames(st);
            continue;
        }
        if (Ready(st, frame)) Resume(st);
        // Catches a routine whose predicate threw inside Ready.
        if (st.stopped && !st.dead && !st.running) DestroyFrames(st);
    }
    --g_sched.iterating;
    Prune();
}

void RoutineScheduler::ResumeEndOfFramePhase() {
    // Raised before the walk. With the count going from 4 to 5, a wait stamped 4 resumes, while
    // one set again during this pass is stamped 5 and holds until the next.
    std::uint64_t count = ++g_sched.endOfFrameCount;
    ++g_sched.iterating;
    for (std::size_t i = 0, n = g_sched.list.size(); i < n; ++i) {
        RoutineState& st = *g_sched.list[i];
        if (st.dead || st.running || st.wait.kind != Wait::Kind::EndOfFrame) continue;
        if (st.wait.setEndOfFrameCount < count) Resume(st);
    }
    --g_sched.iterating;
    Prune();
}

void RoutineScheduler::Clear() {
    // The states hold bare handles, so dropping the list without this would leak the frames.
    for (auto& st : g_sched.list)
        if (!st->dead) DestroyFrames(*st);
    g_sched = SchedulerData{};
}

}  // namespace engine
