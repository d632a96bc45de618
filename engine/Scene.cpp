/*
 * Keeps the table of registered builders and loaded scenes, and carries out queued loads and
 * unloads in steps. A request only adds an entry to a queue; Step then applies the unloads, builds
 * waiting scenes and activates those that are ready, reporting through AsyncOperation and the
 * listeners. One global State is shared by the functions here, so Init must run before use and
 * Shutdown ends it. User code runs in the middle of a step (builders, destroy calls, listeners,
 * completion callbacks) and may call back into the manager, which is why lists and names are
 * copied before such calls.
 */
#include "engine/Scene.h"

#include <algorithm>
#include <cstdlib>
#include <deque>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Object.h"

namespace engine {

// Member access for the manager's helpers.
struct SceneOps {
    // Scene's constructor is private, so std::make_unique could not reach it; the friend struct
    // calls new itself.
    static std::unique_ptr<Scene> Make(std::string name, int buildIndex, int handle) {
        return std::unique_ptr<Scene>(new Scene(std::move(name), buildIndex, handle));
    }
    static bool& Activated(Scene* s) { return s->activated_; }
    static bool& Unloading(Scene* s) { return s->unloading_; }
    static float& Progress(AsyncOperation& op) { return op.progress_; }
    static bool Allowed(const AsyncOperation& op) { return op.allowActivation_; }
    static void Complete(AsyncOperation& op) { op.Complete(); }
    static void Refresh(GameObject* go) { go->RefreshActive(); }
};

namespace {

// The position in the registry vector is the build index, so entries are replaced in place and not
// reordered.
struct Registration {
    std::string name;
    SceneManager::Builder builder;
};

// A load from request to activation. steps counts the scene steps seen by an asynchronous load; -1
// marks a synchronous one, which skips the counting and the waiting.
struct PendingLoad {
    std::string name;
    LoadSceneMode mode;
    std::shared_ptr<AsyncOperation> op;
    std::unique_ptr<Scene> scene;  // built, waiting for activation
    int steps = 0;
};

// Holds the name and not a pointer, because the scene may already be gone when the step gets to
// it.
struct PendingUnload {
    std::string name;
    std::shared_ptr<AsyncOperation> op;
};

// An entry has one of the three callbacks set and the others null. Ids come from one counter, so
// RemoveListener needs no kind.
struct Listener {
    int id;
    SceneManager::ActiveSceneChanged activeChanged;
    SceneManager::SceneLoaded loaded;
    SceneManager::SceneUnloaded unloaded;
};

// loaded owns the scenes in load order; active and building only point. building refers to a scene
// still owned by its PendingLoad, so it is not found in loaded.
struct State {
    bool initialised = false;
    std::vector<Registration> registry;
    std::vector<std::unique_ptr<Scene>> loaded;
    std::unique_ptr<Scene> persistent;
    std::unique_ptr<Scene> templates;
    Scene* active = nullptr;
    Scene* building = nullptr;
    std::deque<PendingLoad> loads;
    std::deque<PendingUnload> unloads;
    std::vector<Listener> listeners;
    int nextHandle = 1;
    int nextListener = 1;
    bool stepping = false;
    bool again = false;
};

State g;

// Access to the state that stops the program when used before Init or after Shutdown, instead of
// working on empty tables.
State& S() {
    if (!g.initialised) {
        LogError("engine: scenes used without an engine::Engine");
        std::abort();
    }
    return g;
}

const Registration* FindRegistration(std::string_view name) {
    for (auto& r : S().registry)
        if (r.name == name) return &r;
    return nullptr;
}

int BuildIndexOf(std::string_view name) {
    auto& reg = S().registry;
    for (std::size_t i = 0; i < reg.size(); ++i)
        if (reg[i].name == name) return static_cast<int>(i);
    return -1;
}

}  // namespace

// Scene and AsyncOperation are plain holders; the manager does the work.

Scene::Scene(std::string name, int buildIndex, int handle)
    : name_(std::move(name)), buildIndex_(buildIndex), handle_(handle) {}

// Destroys the roots one at a time from the back, since the vector's own destructor promises no
// order.
Scene::~Scene() {
    while (!roots_.empty()) roots_.pop_back();
}

// Returns a snapshot, so callers can go on iterating while roots are added or destroyed. The
// pointers do not own; UnloadNow and Activate wrap them in Weak for that reason.
std::vector<GameObject*> Scene::GetRootGameObjects() const {
    std::vector<GameObject*> out;
    out.reserve(roots_.size());
    for (auto& r : roots_) out.push_back(r.get());
    return out;
}

void AsyncOperation::OnCompleted(std::function<void(AsyncOperation&)> fn) {
    if (!fn) return;
    if (done_)
        fn(*this);
    else
        completed_.push_back(std::move(fn));
}

// The done flag is set and the list moved out before the callbacks run, so a callback that calls
// OnCompleted on the same operation has its function run at once and does not alter the list being
// iterated.
void AsyncOperation::Complete() {
    progress_ = 1;
    done_ = true;
    auto callbacks = std::move(completed_);
    completed_.clear();
    for (auto& fn : callbacks) fn(*this);
}

// ---- SceneManager -------------------------------------------------------------------------

namespace {

// Goes through a copy of the listeners, so a callback may add or remove some. One removed during
// the round is still called in it, and one added waits for the next. The two functions below do
// the same.
void NotifyUnloaded(const std::string& name) {
    auto listeners = S().listeners;
    for (auto& l : listeners)
        if (l.unloaded) l.unloaded(name);
}

void NotifyLoaded(Scene& scene, LoadSceneMode mode) {
    auto listeners = S().listeners;
    for (auto& l : listeners)
        if (l.loaded) l.loaded(scene, mode);
}

void NotifyActiveChanged(const std::string& previous, Scene& next) {
    auto listeners = S().listeners;
    for (auto& l : listeners)
        if (l.activeChanged) l.activeChanged(previous, next);
}

}  // namespace

// Starts from a fresh State with three scenes: the persistent one (handle 1), the templates (2)
// and an empty active "Untitled" (3). Only the last goes into loaded, so the other two are not
// counted, found by name or unloaded by a single load. The templates stay unactivated.
void SceneManager::Init() {
    g = State{};
    g.initialised = true;
    g.persistent = std::unique_ptr<Scene>(new Scene("DontDestroyOnLoad", -1, g.nextHandle++));
    g.persistent->activated_ = true;
    g.templates = std::unique_ptr<Scene>(new Scene("Templates", -1, g.nextHandle++));
    auto first = std::unique_ptr<Scene>(new Scene("Untitled", -1, g.nextHandle++));
    first->activated_ = true;
    g.active = first.get();
    g.loaded.push_back(std::move(first));
}

// Tests g directly because S() would abort; a second call, or one without Init, does nothing. The
// initialised flag is cleared only after the objects are destroyed, so their OnDestroy code can
// still use the manager.
void SceneManager::Shutdown() {
    if (!g.initialised) return;
    // Loaded scenes, then the persistent scene, then templates; objects see OnDestroy.
    auto destroyAll = [](Scene& scene) {
        scene.unloading_ = true;
        while (!scene.roots_.empty()) {
            std::size_t before = scene.roots_.size();
            DestroyImmediate(scene.roots_.back().get());
            // If the destroy call did not shrink the list, the root is dropped here; otherwise the
            // loop would not end.
            if (scene.roots_.size() == before) scene.roots_.pop_back();
        }
        ProcessPendingDestroys();
    };
    // The scene loaded last is destroyed first.
    for (auto it = g.loaded.rbegin(); it != g.loaded.rend(); ++it) destroyAll(**it);
    destroyAll(*g.persistent);
    destroyAll(*g.templates);
    // Scenes that were built but not yet activated also own objects and need the same treatment.
    for (auto& load : g.loads)
        if (load.scene) destroyAll(*load.scene);
    g.loads.clear();
    g.unloads.clear();
    g.loaded.clear();
    g.persistent.reset();
    g.templates.reset();
    g.active = nullptr;
    g.initialised = false;
    g.registry.clear();
    g.listeners.clear();
}

// Registering a known name again swaps the builder and keeps the build index. A queued load that
// is not built yet gets the new builder, as Build looks it up by name.
void SceneManager::RegisterScene(std::string name, Builder builder) {
    for (auto& r : S().registry)
        if (r.name == name) {
            r.builder = std::move(builder);
            return;
        }
    S().registry.push_back({std::move(name), std::move(builder)});
}

bool SceneManager::IsRegistered(std::string_view name) {
    return FindRegistration(name) != nullptr;
}

std::string SceneManager::NameOfBuildIndex(int buildIndex) {
    auto& reg = S().registry;
    if (buildIndex < 0 || buildIndex >= static_cast<int>(reg.size())) return {};
    return reg[static_cast<std::size_t>(buildIndex)].name;
}

bool SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) {
    auto op = LoadSceneAsync(name, mode);
    if (!op) return false;
    // Synchronous: every pending load (this one last) completes at the next scene step, which
    // is now when no frame is running.
    S().loads.back().steps = -1;
    // Within a frame the load is left to the frame's own scene step. If a step is already running,
    // as when a listener calls this, Step only asks for another pass, so true means accepted and
    // not yet loaded.
    Engine* engine = Engine::TryCurrent();
    if (!engine || !engine->InFrame()) Step();
    return true;
}

bool SceneManager::LoadScene(int buildIndex, LoadSceneMode mode) {
    std::string name = NameOfBuildIndex(buildIndex);
    if (name.empty()) {
        LogError("engine: no scene with build index " + std::to_string(buildIndex));
        return false;
    }
    return LoadScene(name, mode);
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(std::string_view name,
                                                             LoadSceneMode mode) {
    if (!FindRegistration(name)) {
        LogError("engine: scene '" + std::string(name) + "' is not registered");
        return nullptr;
    }
    auto op = std::make_shared<AsyncOperation>();
    S().loads.push_back({std::string(name), mode, op, nullptr, 0});
    return op;
}

// Refuses a request that would leave no loaded scene, counting the unloads already queued for
// other scenes. With A and B loaded and B queued, remaining goes from 2 to 1 and unloading A is
// refused.
std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(std::string_view name) {
    Scene* scene = GetSceneByName(name);
    if (!scene) {
        LogError("engine: cannot unload scene '" + std::string(name) + "': it is not loaded");
        return nullptr;
    }
    int remaining = 0;
    for (auto& s : S().loaded)
        if (!s->unloading_) ++remaining;
    // Requests for this same name are not subtracted, so asking twice is accepted; the second
    // operation completes without finding a scene.
    for (auto& u : S().unloads)
        if (u.name != name && GetSceneByName(u.name)) --remaining;
    if (remaining <= 1) {
        LogError("engine: cannot unload '" + std::string(name) + "': it is the only loaded scene");
        return nullptr;
    }
    auto op = std::make_shared<AsyncOperation>();
    S().unloads.push_back({std::string(name), op});
    return op;
}

namespace {

// Destroys the scene's objects, takes it out of loaded and reports it. The name is copied first
// because the listeners get it after the scene has left the table. It can leave active null; the
// caller must choose the next active scene.
void UnloadNow(Scene* scene) {
    State& st = S();
    std::string name = scene->Name();
    SceneOps::Unloading(scene) = true;
    auto roots = scene->GetRootGameObjects();
    // Destroying one root can run code that destroys another, so the roots are held weakly and not
    // as raw pointers.
    std::vector<Weak<GameObject>> weak(roots.begin(), roots.end());
    for (auto& w : weak) DestroyImmediate(w.Get());
    ProcessPendingDestroys();
    auto it = std::find_if(st.loaded.begin(), st.loaded.end(),
                           [scene](const std::unique_ptr<Scene>& s) { return s.get() == scene; });
    // Keeps the scene alive until this function returns, past the notification, though it is no
    // longer listed.
    std::unique_ptr<Scene> owned;
    if (it != st.loaded.end()) {
        owned = std::move(*it);
        st.loaded.erase(it);
    }
    if (st.active == scene) st.active = nullptr;
    NotifyUnloaded(name);
}

}  // namespace

namespace {

// Runs the builder with building set, so new parentless objects go into this scene. The earlier
// value is put back afterwards, which lets builds nest.
void Build(PendingLoad& load) {
    State& st = S();
    const Registration* reg = FindRegistration(load.name);
    load.scene = SceneOps::Make(load.name, BuildIndexOf(load.name), st.nextHandle++);
    Scene* previousBuilding = st.building;
    st.building = load.scene.get();
    if (reg && reg->builder) reg->builder(*load.scene);
    st.building = previousBuilding;
    SceneOps::Progress(*load.op) = 0.9f;
}

// Takes the load by value, already out of the queue, so callbacks may queue more work. In Single
// mode the old scenes go first, while the new one is not yet in loaded and so cannot be unloaded
// with them.
void Activate(PendingLoad done) {
    State& st = S();
    // Copied now because a single load destroys the active scene before the notification is sent.
    std::string previous = st.active ? st.active->Name() : std::string();
    if (done.mode == LoadSceneMode::Single) {
        std::vector<Scene*> old;
        for (auto& s : st.loaded) old.push_back(s.get());
        for (Scene* s : old) UnloadNow(s);
    }
    Scene* scene = done.scene.get();
    st.loaded.push_back(std::move(done.scene));
    // Set before the roots are refreshed, so that IsLoaded is already true for code run by the
    // refresh.
    SceneOps::Activated(scene) = true;
    auto roots = scene->GetRootGameObjects();
    std::vector<Weak<GameObject>> weak(roots.begin(), roots.end());
    for (auto& w : weak)
        if (GameObject* root = w.Get()) SceneOps::Refresh(root);
    // An additive load becomes active only when there is no active scene.
    if (done.mode == LoadSceneMode::Single || !st.active) {
        st.active = scene;
        NotifyActiveChanged(previous, *scene);
    }
    NotifyLoaded(*scene, done.mode);
    SceneOps::Complete(*done.op);
}

// One pass: unloads, then builds, then activations. An asynchronous load goes from steps 0 to 1 in
// its first pass (progress 0.5) and to 2 in the second, where it is built and, if allowed,
// activated in the same pass.
void StepOnce() {
    State& st = S();
    while (!st.unloads.empty()) {
        PendingUnload u = std::move(st.unloads.front());
        st.unloads.pop_front();
        if (Scene* scene = SceneManager::GetSceneByName(u.name)) {
            std::string previous = st.active ? st.active->Name() : std::string();
            bool wasActive = st.active == scene;
            UnloadNow(scene);
            // UnloadNow left no active scene, so the one loaded longest takes over.
            if (wasActive && !st.loaded.empty()) {
                st.active = st.loaded.front().get();
                NotifyActiveChanged(previous, *st.active);
            }
        }
        // Completes even if the scene was already gone, so that nobody waits on it forever.
        SceneOps::Complete(*u.op);
    }
    for (auto& load : st.loads) {
        if (load.scene) continue;
        // A synchronous load stops at the first test, so its -1 is not counted up.
        if (load.steps < 0 || ++load.steps >= 2)
            Build(load);
        else
            SceneOps::Progress(*load.op) = 0.5f;
    }
    // Asynchronous loads activate in request order; a held one holds back those behind it.
    // Synchronous loads never wait.
    bool blocked = false;
    // With a held load A, a synchronous B and an asynchronous C queued, B activates while A and C
    // stay. After an erase the index is kept, as the next entry has moved into that place.
    for (std::size_t i = 0; i < st.loads.size();) {
        PendingLoad& load = st.loads[i];
        bool sync = load.steps < 0;
        bool ready = load.scene && (sync || (!blocked && SceneOps::Allowed(*load.op)));
        if (!ready) {
            if (!sync) blocked = true;
            ++i;
            continue;
        }
        PendingLoad done = std::move(load);
        st.loads.erase(st.loads.begin() + static_cast<std::ptrdiff_t>(i));
        Activate(std::move(done));
    }
}

}  // namespace

// A call made during a step only sets a flag, and the outer loop then makes another pass; nested
// passes would change the queues under the running one.
void SceneManager::Step() {
    State& st = S();
    if (st.stepping) {
        st.again = true;
        return;
    }
    st.stepping = true;
    do {
        st.again = false;
        StepOnce();
    } while (st.again);
    st.stepping = false;
}

bool SceneManager::HasPendingWork() {
    return !S().loads.empty() || !S().unloads.empty();
}

Scene* SceneManager::GetActiveScene() {
    return S().active;
}

// Accepts only activated scenes from the loaded list. Choosing the scene that is already active
// returns true without a notification.
bool SceneManager::SetActiveScene(Scene* scene) {
    if (!scene || !scene->IsLoaded() || scene == S().persistent.get()) return false;
    bool isLoaded = false;
    for (auto& s : S().loaded) isLoaded |= s.get() == scene;
    if (!isLoaded) return false;
    if (S().active == scene) return true;
    std::string previous = S().active ? S().active->Name() : std::string();
    S().active = scene;
    NotifyActiveChanged(previous, *scene);
    return true;
}

int SceneManager::SceneCount() {
    return static_cast<int>(S().loaded.size());
}

Scene* SceneManager::GetSceneAt(int index) {
    if (index < 0 || index >= SceneCount()) return nullptr;
    return S().loaded[static_cast<std::size_t>(index)].get();
}

// Skips scenes being unloaded; if several share a name, the earliest loaded is returned.
Scene* SceneManager::GetSceneByName(std::string_view name) {
    for (auto& s : S().loaded)
        if (s->Name() == name && !s->unloading_) return s.get();
    return nullptr;
}

Scene& SceneManager::PersistentScene() {
    return *S().persistent;
}
Scene& SceneManager::TemplateScene() {
    return *S().templates;
}

// The later fallbacks matter while a scene is being replaced and active is null: the first scene
// still loaded, then the persistent one.
Scene* SceneManager::CreationScene() {
    State& st = S();
    if (st.building) return st.building;
    if (st.active) return st.active;
    if (!st.loaded.empty()) return st.loaded.front().get();
    return st.persistent.get();
}

int SceneManager::AddActiveSceneChangedListener(ActiveSceneChanged fn) {
    int id = S().nextListener++;
    S().listeners.push_back({id, std::move(fn), nullptr, nullptr});
    return id;
}
int SceneManager::AddSceneLoadedListener(SceneLoaded fn) {
    int id = S().nextListener++;
    S().listeners.push_back({id, nullptr, std::move(fn), nullptr});
    return id;
}
int SceneManager::AddSceneUnloadedListener(SceneUnloaded fn) {
    int id = S().nextListener++;
    S().listeners.push_back({id, nullptr, nullptr, std::move(fn)});
    return id;
}
void SceneManager::RemoveListener(int id) {
    auto& l = S().listeners;
    l.erase(std::remove_if(l.begin(), l.end(), [id](const Listener& x) { return x.id == id; }),
            l.end());
}

}  // namespace engine
