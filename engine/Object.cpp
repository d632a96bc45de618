/*
 * Keeps the scene tree, its activation callbacks, cloning and destruction. Objects are owned
 * through unique_ptr by their parent or by their scene's root list, and each object owns its
 * components. Creating, moving and cloning all end in AdoptInto, which links the object and then
 * calls RefreshActive; that compares the computed active state with the stored one and sends
 * Awake, OnEnable and OnDisable down the tree. Callbacks may change or delete what is being
 * walked, so state is stored before a callback and loops run over weak snapshots. Destruction
 * marks, deactivates, notifies, detaches and only then frees, while destroys requested meanwhile
 * wait in queues.
 */
#include "engine/Object.h"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Routine.h"
#include "engine/Scene.h"

namespace engine {
namespace {

// The first object gets 1, and the atomic increment keeps ids distinct even when objects are
// constructed on several threads.
std::atomic<std::uint64_t> g_nextId{1};

// A component's registryIndex_ is its slot in list. Removal leaves a null there, counted in
// removed, so the other indexes stay valid until Compact.
struct RegistryData {
    std::vector<Component*> list;
    std::size_t removed = 0;
};
RegistryData g_registry;

// Destroys requested while another destroy runs, and by Destroy(), in request order.
std::vector<Weak<GameObject>> g_pendingObjects;
std::vector<Weak<Component>> g_pendingComponents;
// Above zero while a DestroyImmediate is running, which makes nested requests go to the queues
// instead of recursing.
int g_destroyDepth = 0;

// Callbacks may add, move or delete entries of the list being walked. A weak copy keeps the loop's
// iterators valid and reads null for what was deleted on the way.
template <class T>
std::vector<Weak<T>> Snapshot(const std::vector<std::unique_ptr<T>>& list) {
    std::vector<Weak<T>> out;
    out.reserve(list.size());
    for (auto& p : list) out.emplace_back(p.get());
    return out;
}

}  // namespace

// ---- Object -------------------------------------------------------------------------------

Object::Object() : id_(g_nextId++), life_(std::make_shared<detail::Life>()) {}
// The copy also gets its own Life; with a shared one, deleting either object would make weak
// pointers to the other read null.
Object::Object(const Object&) : Object() {}
Object::~Object() {
    // Runs after the derived destructors, so a Weak still returns the object while those execute.
    // Each Weak shares the Life, so the flag can be read after the object is gone.
    life_->alive = false;
}

std::string DemangledTypeName(const std::type_info& type) {
    int status = 0;
    // The demangler allocates its result with malloc and returns null on failure; then the raw
    // type name is used, and free accepts the null.
    char* raw = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string out = status == 0 && raw ? raw : type.name();
    std::free(raw);
    return out;
}

// ---- Registry -----------------------------------------------------------------------------

namespace {
// Every type index ever made; never destroyed (see detail::IndexOf).
std::vector<detail::TypeIndex*>& TypeIndexes() {
    static auto* all = new std::vector<detail::TypeIndex*>();
    return *all;
}
}  // namespace

std::size_t ComponentRegistry::Size() {
    return g_registry.list.size();
}
Component* ComponentRegistry::At(std::size_t index) {
    return index < g_registry.list.size() ? g_registry.list[index] : nullptr;
}
void ComponentRegistry::Add(Component* c) {
    // Appending keeps slots in creation order, which the type look-ups rely on for their notion of
    // the first component.
    c->registryIndex_ = g_registry.list.size();
    g_registry.list.push_back(c);
}
void ComponentRegistry::Remove(Component* c) {
    // After Clear a surviving component still holds its old index, which may be past the end or
    // belong to a newer component; only a slot that really holds c is emptied.
    if (c->registryIndex_ < g_registry.list.size() && g_registry.list[c->registryIndex_] == c) {
        g_registry.list[c->registryIndex_] = nullptr;
        ++g_registry.removed;
    }
    c->registryIndex_ = static_cast<std::size_t>(-1);
}
// Closes the gaps while keeping the order. Slot numbers change here, so an index into the registry
// must not be kept across a call.
void ComponentRegistry::Compact() {
    if (g_registry.removed == 0) return;
    auto& list = g_registry.list;
    // The type indexes drop their removed components while the slots still read the old list.
    for (detail::TypeIndex* index : TypeIndexes()) {
        auto& entries = index->entries;
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const detail::TypeIndex::Entry& e) { return !list[e.slot]; }),
                      entries.end());
    }
    // moved[i]: the new slot of old slot i (the survivors before it); moved[size]: the new size.
    static std::vector<std::size_t> moved;
    // One element more than the list, because an index that has caught up has scanned equal to the
    // list size and needs a mapping too.
    moved.resize(list.size() + 1);
    std::size_t out = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // With the list {A, null, B}, moved becomes {0, 1, 1, 2}: B goes from slot 2 to 1, and an
        // index that had scanned 2 slots continues at 1, so B is still tested.
        moved[i] = out;
        if (!list[i]) continue;
        list[i]->registryIndex_ = out;
        list[out++] = list[i];
    }
    moved[list.size()] = out;
    list.resize(out);
    g_registry.removed = 0;
    for (detail::TypeIndex* index : TypeIndexes()) {
        for (auto& e : index->entries) e.slot = moved[e.slot];
        index->scanned = moved[index->scanned];
    }
}
// Deletes no component, it only forgets them. The type indexes themselves stay registered, since
// IndexOf keeps references to them, but their entries must go: an old slot number would soon name
// a different component.
void ComponentRegistry::Clear() {
    g_registry = RegistryData{};
    g_pendingObjects.clear();
    g_pendingComponents.clear();
    g_destroyDepth = 0;
    for (detail::TypeIndex* index : TypeIndexes()) {
        index->entries.clear();
        index->scanned = 0;
    }
}

namespace detail {

TypeIndex::TypeIndex(Cast c) : cast(c) {
    // Registration lets Compact and Clear reach the index; without it, its slots would go stale.
    TypeIndexes().push_back(this);
}

void TypeIndex::CatchUp() {
    const auto& list = g_registry.list;
    // scanned only moves forward here, so each slot is tested once. The cast result is stored as
    // void* and must be read back as the same type T, since with multiple inheritance its address
    // can differ from the Component's.
    for (; scanned < list.size(); ++scanned)
        if (Component* c = list[scanned])
            if (void* typed = cast(c)) entries.push_back({scanned, typed});
}

}  // namespace detail

// ---- Component ----------------------------------------------------------------------------

Component::Component(const Component& other) : Object(other), enabled_(other.enabled_) {}

Component::~Component() {
    // Until this point, after the derived destructors, the registry still returns the component.
    ComponentRegistry::Remove(this);
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // A component without an object only stores the flag; the callback follows when the object is
    // attached and active.
    if (gameObject_) SyncEnabled();
}

bool Component::IsActiveAndEnabled() const {
    return enabled_ && gameObject_ && gameObject_->ActiveInHierarchy() && !destroying_;
}

// Sends OnEnable or OnDisable when the wanted state differs from the last one delivered, so the
// two alternate. Requiring awoken_ keeps OnEnable from coming before Awake.
void Component::SyncEnabled() {
    bool want =
        enabled_ && awoken_ && !destroying_ && gameObject_ && gameObject_->activeInHierarchy_;
    if (want == enableDelivered_) return;
    // Stored before the callback so that a nested change compares with the right state:
    // SetEnabled(false) inside OnEnable finds true here and delivers OnDisable at once.
    enableDelivered_ = want;
    if (want)
        OnEnable();
    else
        OnDisable();
}

Coroutine Component::StartCoroutine(Routine routine) {
    return RoutineScheduler::Start(this, std::move(routine));
}
void Component::StopCoroutine(const Coroutine& routine) {
    RoutineScheduler::Stop(routine.Id());
}
void Component::StopAllCoroutines() {
    RoutineScheduler::StopAll(this);
}

// ---- GameObject ---------------------------------------------------------------------------

GameObject::GameObject(std::string name) : name_(std::move(name)) {
    Engine::Current();
}

// Sends no callbacks; DestroyImmediate delivers OnDisable and OnDestroy before it releases a tree.
// Emptying the lists by hand sets the order, as plain member destruction would drop components_
// before children_.
GameObject::~GameObject() {
    // Children first, then components, each in reverse order of creation.
    while (!children_.empty()) children_.pop_back();
    while (!components_.empty()) components_.pop_back();
}

GameObject* GameObject::Create(std::string name, GameObject* parent) {
    if (parent) {
        std::unique_ptr<GameObject> go(new GameObject(std::move(name)));
        GameObject* raw = go.get();
        raw->AdoptInto(std::move(go), parent, parent->scene_);
        return raw;
    }
    Scene* scene = SceneManager::CreationScene();
    return Create(std::move(name), *scene);
}

GameObject* GameObject::Create(std::string name, Scene& scene) {
    std::unique_ptr<GameObject> go(new GameObject(std::move(name)));
    GameObject* raw = go.get();
    raw->AdoptInto(std::move(go), nullptr, &scene);
    return raw;
}

namespace {
GameObject* FindByPathFrom(const std::vector<GameObject*>& roots, std::string_view path) {
    // "Canvas/Board/Icon" splits into "Canvas" and "Board/Icon". When a root's match is missing or
    // inactive, the next root of the same name is tried, but within one root Find follows the
    // first child of each name.
    std::string_view first = path.substr(0, path.find('/'));
    std::string_view rest = first.size() < path.size() ? path.substr(first.size() + 1) : "";
    for (GameObject* root : roots) {
        if (root->Name() != first) continue;
        GameObject* found = rest.empty() ? root : root->Find(rest);
        if (found && found->ActiveInHierarchy()) return found;
    }
    return nullptr;
}
GameObject* FindByNameDeep(GameObject* go, std::string_view name) {
    // Nothing below an inactive object can be active, so the whole branch is skipped.
    if (!go->ActiveInHierarchy()) return nullptr;
    if (go->Name() == name) return go;
    for (GameObject* child : go->Children())
        if (GameObject* f = FindByNameDeep(child, name)) return f;
    return nullptr;
}
}  // namespace

GameObject* GameObject::FindActive(std::string_view nameOrPath) {
    std::vector<Scene*> scenes;
    for (int i = 0; i < SceneManager::SceneCount(); ++i)
        scenes.push_back(SceneManager::GetSceneAt(i));
    scenes.push_back(&SceneManager::PersistentScene());
    // Decided before the leading slash is removed: "/Board" matches root objects only, while
    // "Board" is searched for at every depth.
    bool isPath = nameOrPath.find('/') != std::string_view::npos;
    if (!nameOrPath.empty() && nameOrPath.front() == '/') nameOrPath.remove_prefix(1);
    for (Scene* scene : scenes) {
        auto roots = scene->GetRootGameObjects();
        if (isPath) {
            if (GameObject* f = FindByPathFrom(roots, nameOrPath)) return f;
        } else {
            for (GameObject* root : roots)
                if (GameObject* f = FindByNameDeep(root, nameOrPath)) return f;
        }
    }
    return nullptr;
}

std::string GameObject::Path() const {
    std::string path = name_;
    for (const GameObject* g = parent_; g; g = g->parent_) path = g->name_ + "/" + path;
    return path;
}

GameObject* GameObject::Root() {
    GameObject* g = this;
    while (g->parent_) g = g->parent_;
    return g;
}

GameObject* GameObject::GetChild(std::size_t index) const {
    return index < children_.size() ? children_[index].get() : nullptr;
}

std::vector<GameObject*> GameObject::Children() const {
    std::vector<GameObject*> out;
    out.reserve(children_.size());
    for (auto& c : children_) out.push_back(c.get());
    return out;
}

std::vector<Component*> GameObject::Components() const {
    std::vector<Component*> out;
    // A component that has had its OnDestroy may still be in the list until it is freed; it is
    // left out, as in GetComponent.
    for (auto& c : components_)
        if (!c->destroyDelivered_) out.push_back(c.get());
    return out;
}

std::size_t GameObject::GetSiblingIndex() const {
    const auto& list = parent_ ? parent_->children_ : scene_->roots_;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return i;
    return 0;
}

void GameObject::SetSiblingIndex(std::size_t index) {
    auto& list = parent_ ? parent_->children_ : scene_->roots_;
    std::size_t from = GetSiblingIndex();
    // index is the final position, counted after the removal: moving A to 2 in {A, B, C} erases it
    // to {B, C} and inserts at 2, giving {B, C, A}. Larger values mean the last place.
    index = std::min(index, list.size() - 1);
    if (from == index) return;
    std::unique_ptr<GameObject> self = std::move(list[from]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(from));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), std::move(self));
}

void GameObject::SetAsLastSibling() {
    const auto& list = parent_ ? parent_->children_ : scene_->roots_;
    SetSiblingIndex(list.size() - 1);
}

bool GameObject::IsChildOf(const GameObject* ancestor) const {
    // The object counts as its own child, which is how SetParent also refuses to put an object
    // under itself.
    for (const GameObject* g = this; g; g = g->parent_)
        if (g == ancestor) return true;
    return false;
}

GameObject* GameObject::Find(std::string_view path) const {
    const GameObject* at = this;
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        // Empty parts are skipped, so "Icon//Key" equals "Icon/Key" and an empty path yields this
        // object.
        if (part.empty()) continue;
        const GameObject* next = nullptr;
        for (auto& child : at->children_)
            if (child->name_ == part) {
                next = child.get();
                break;
            }
        if (!next) return nullptr;
        at = next;
    }
    return const_cast<GameObject*>(at);
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    // Under an inactive parent the computed state does not change, so no callback is sent until
    // the parent becomes active.
    RefreshActive();
}

bool GameObject::ComputeActive() const {
    if (!activeSelf_ || destroying_) return false;
    // Reads the parent's stored flag, not its ancestors, so a parent must be refreshed before its
    // children; RefreshActive works top down for this reason.
    if (parent_) return parent_->activeInHierarchy_;
    return scene_ && scene_->activated_ && !scene_->unloading_;
}

// Brings this subtree in line with ComputeActive. An unchanged state ends the walk, because the
// children depend on nothing else above them. Components are handled one at a time, so the first
// one's Awake and OnEnable both come before the second one's Awake.
void GameObject::RefreshActive() {
    bool now = ComputeActive();
    if (now == activeInHierarchy_) return;
    // Stored before the callbacks: a component that one of them attaches is not in the snapshot,
    // but Attach sees this flag and wakes it itself.
    activeInHierarchy_ = now;
    Weak<GameObject> self(this);
    // Routines of all the components stop before the first OnDisable is sent.
    if (!now)
        for (auto& c : components_) RoutineScheduler::StopAll(c.get());
    for (auto& weak : Snapshot(components_)) {
        Component* c = weak.Get();
        // Skips components that an earlier callback deleted.
        if (!c || c->gameObject_ != this) continue;
        if (now && !c->awoken_ && !c->destroying_) {
            c->awoken_ = true;
            c->Awake();
            if (!self || activeInHierarchy_ != now) return;
        }
        c->SyncEnabled();
        // A callback changed this object's state: the nested refresh has settled everything.
        if (!self || activeInHierarchy_ != now) return;
    }
    for (auto& weak : Snapshot(children_)) {
        GameObject* child = weak.Get();
        // A child moved elsewhere by a callback was already refreshed by its own AdoptInto.
        if (!child || child->parent_ != this) continue;
        child->RefreshActive();
        if (!self || activeInHierarchy_ != now) return;
    }
}

void GameObject::SetSceneRecursive(Scene* scene) {
    scene_ = scene;
    for (auto& c : children_) c->SetSceneRecursive(scene);
}

// Takes the owning pointer out of the parent's or scene's list. scene_ and the active flag keep
// their old values, so the caller must adopt the object again or release it.
std::unique_ptr<GameObject> GameObject::DetachOwned() {
    auto& list = parent_ ? parent_->children_ : scene_->roots_;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == this) {
            std::unique_ptr<GameObject> self = std::move(*it);
            list.erase(it);
            parent_ = nullptr;
            return self;
        }
    LogError("engine: object '" + name_ + "' is missing from its parent");
    // With no owning pointer to hand back, the tree's ownership is broken and the program stops.
    std::abort();
}

// Parent, scene and list entry must be in place before the refresh: ComputeActive reads the first
// two, and callbacks may look up siblings or move the object again. The refresh comes last because
// a callback may delete the object.
void GameObject::AdoptInto(std::unique_ptr<GameObject> self, GameObject* parent, Scene* scene) {
    parent_ = parent;
    SetSceneRecursive(scene);
    if (parent)
        parent->children_.push_back(std::move(self));
    else
        scene->roots_.push_back(std::move(self));
    RefreshActive();
}

void GameObject::SetParent(GameObject* parent) {
    if (parent == parent_) {
        // A root asked to become a root keeps its place, whereas a child given its present parent
        // moves to the end.
        if (parent == nullptr) return;
        SetAsLastSibling();
        return;
    }
    if (parent && parent->IsChildOf(this)) {
        LogError("engine: cannot move '" + name_ + "' under its own descendant '" + parent->name_ +
                 "'");
        return;
    }
    // destroying_ is set on a whole subtree at once, so nothing can leave or enter it once its
    // destruction has begun. An object merely queued by Destroy can still be moved.
    if (destroying_ || (parent && parent->destroying_)) return;
    Scene* scene = parent ? parent->scene_ : scene_;
    std::unique_ptr<GameObject> self = DetachOwned();
    AdoptInto(std::move(self), parent, scene);
}

Component* GameObject::Attach(std::unique_ptr<Component> component) {
    if (!component) return nullptr;
    Component* c = component.get();
    c->gameObject_ = this;
    ComponentRegistry::Add(c);
    // Added before Awake runs, so GetComponent finds it from inside that callback. On an inactive
    // object Awake waits for RefreshActive.
    components_.push_back(std::move(component));
    if (activeInHierarchy_ && !destroying_) {
        Weak<Component> weak(c);
        c->awoken_ = true;
        c->Awake();
        // Awake may have destroyed the component.
        if (weak) c->SyncEnabled();
    }
    return c;
}

void GameObject::MarkDestroying() {
    destroying_ = true;
    for (auto& c : children_) c->MarkDestroying();
}

// Sends OnDestroy parent first, the reverse of the order in which ~GameObject frees memory. Both
// flags are set before the callback, so look-ups already skip the component during its own
// OnDestroy, and none gets it twice.
void GameObject::DeliverDestroy() {
    for (auto& weak : Snapshot(components_)) {
        Component* c = weak.Get();
        if (!c || c->destroyDelivered_) continue;
        c->destroying_ = true;
        c->destroyDelivered_ = true;
        if (c->awoken_) c->OnDestroy();
    }
    for (auto& weak : Snapshot(children_))
        if (GameObject* child = weak.Get()) child->DeliverDestroy();
}

// ---- Instantiate / Destroy ----------------------------------------------------------------

std::unique_ptr<GameObject> GameObject::CloneTree(const GameObject* src, CloneMap& map,
                                                  std::vector<Component*>& clones, bool root) {
    // The copy is built outside any scene and its components go straight into the list instead of
    // through Attach, so no callback runs on a half-built tree.
    std::unique_ptr<GameObject> copy(new GameObject(root ? src->name_ + "(Clone)" : src->name_));
    copy->activeSelf_ = src->activeSelf_;
    map.Add(src, copy.get());
    for (auto& c : src->components_) {
        if (c->destroyDelivered_) continue;
        std::unique_ptr<Component> cc = c->Clone();
        // A component left out has no entry in the map, so references to it in the copy keep
        // pointing at the original.
        if (!cc) {
            LogError("engine: component " + c->TypeName() + " on '" + src->Path() +
                     "' cannot be cloned; the copy goes without it");
            continue;
        }
        Component* raw = cc.get();
        raw->gameObject_ = copy.get();
        ComponentRegistry::Add(raw);
        copy->components_.push_back(std::move(cc));
        map.Add(c.get(), raw);
        clones.push_back(raw);
    }
    for (auto& child : src->children_) {
        std::unique_ptr<GameObject> cc = CloneTree(child.get(), map, clones, false);
        cc->parent_ = copy.get();
        copy->children_.push_back(std::move(cc));
    }
    return copy;
}

GameObject* Instantiate(const GameObject* original, GameObject* parent) {
    if (!original) {
        LogError("engine: Instantiate of a null object");
        return nullptr;
    }
    if (parent && parent->IsDestroying()) {
        LogError("engine: Instantiate under '" + parent->Name() + "', which is being destroyed");
        return nullptr;
    }
    CloneMap map;
    std::vector<Component*> clones;
    std::unique_ptr<GameObject> copy = GameObject::CloneTree(original, map, clones, true);
    // Done only after the whole tree is cloned, since a reference may point to an object copied
    // later than its holder.
    for (Component* c : clones) c->RemapReferences(map);
    GameObject* raw = copy.get();
    Scene* scene = parent ? parent->scene_ : SceneManager::CreationScene();
    // The first Awake of the copy runs here, when its references already point inside the copy.
    raw->AdoptInto(std::move(copy), parent, scene);
    return raw;
}

void Destroy(GameObject* object) {
    if (!object || object->destroying_ || object->pendingDestroy_) return;
    // The object stays active and keeps getting callbacks until the queue is processed; only
    // IsDestroying answers true from now on. Further requests do not queue it again.
    object->pendingDestroy_ = true;
    g_pendingObjects.emplace_back(object);
}

void Destroy(Component* component) {
    if (!component || component->destroying_) return;
    // The same component may be queued twice; the second entry reads null once the first has
    // deleted it.
    g_pendingComponents.emplace_back(component);
}

void DestroyImmediate(GameObject* object) {
    if (!object || object->destroying_) return;
    if (g_destroyDepth > 0) {
        // Inside another destroy: finish that one first.
        object->pendingDestroy_ = false;
        // Destroy ignores an object already marked pending, which is why the flag was cleared just
        // above.
        Destroy(object);
        return;
    }
    ++g_destroyDepth;
    // Marking makes ComputeActive false for the whole subtree, so the refresh sends OnDisable to
    // all its enabled components before the first OnDestroy. Memory is released only after both
    // rounds.
    object->MarkDestroying();
    object->RefreshActive();
    object->DeliverDestroy();
    std::unique_ptr<GameObject> owned = object->DetachOwned();
    // Freed while the depth is still raised, so a destroy requested by a destructor is queued.
    owned.reset();
    --g_destroyDepth;
}

void DestroyImmediate(Component* component) {
    if (!component || component->destroying_) return;
    if (g_destroyDepth > 0) {
        Destroy(component);
        return;
    }
    GameObject* go = component->gameObject_;
    if (!go) return;
    ++g_destroyDepth;
    RoutineScheduler::StopAll(component);
    // Must precede SyncEnabled, which then wants the disabled state and sends OnDisable if
    // OnEnable had been delivered.
    component->destroying_ = true;
    component->SyncEnabled();
    component->destroyDelivered_ = true;
    if (component->awoken_) component->OnDestroy();
    auto& list = go->components_;
    // Searched only after the callbacks, since they may have changed the list. The pointer is
    // taken out before the erase, so the destructor runs with the list already in order.
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == component) {
            std::unique_ptr<Component> owned = std::move(*it);
            list.erase(it);
            owned.reset();
            break;
        }
    --g_destroyDepth;
}

void DontDestroyOnLoad(GameObject* object) {
    if (!object || object->IsDestroying()) return;
    // The whole tree moves, because only a root can belong to a scene directly. Callbacks follow
    // only if the active state differs in the persistent scene.
    GameObject* root = object->Root();
    Scene& persistent = SceneManager::PersistentScene();
    if (root->scene_ == &persistent) return;
    std::unique_ptr<GameObject> owned = root->DetachOwned();
    root->AdoptInto(std::move(owned), nullptr, &persistent);
}

void ProcessPendingDestroys() {
    // Callbacks can append to both queues, so each batch is moved out before it is walked, and the
    // loop repeats until a pass adds nothing. Entries deleted meanwhile, such as children of a
    // destroyed parent, read null and are ignored.
    while (!g_pendingObjects.empty() || !g_pendingComponents.empty()) {
        auto components = std::move(g_pendingComponents);
        g_pendingComponents.clear();
        for (auto& weak : components) DestroyImmediate(weak.Get());
        auto objects = std::move(g_pendingObjects);
        g_pendingObjects.clear();
        for (auto& weak : objects) DestroyImmediate(weak.Get());
    }
}

namespace detail {
// Lets FindObjectsOfType accept inactive objects while leaving out those with no scene or in one
// that is not loaded.
bool InLoadedScene(const GameObject* go) {
    const Scene* scene = go->GetScene();
    return scene && scene->IsLoaded();
}
}  // namespace detail

}  // namespace engine
