#pragma once

// Scene objects and their components.
//
//   class Spinner : public engine::ComponentT<Spinner> {
//   public:
//       float speed = 1;
//       void Update() override { angle += speed * engine::Time::DeltaTime(); }
//       float angle = 0;
//   };
//   engine::GameObject* go = engine::GameObject::Create("Board");      // root of the active scene
//   engine::GameObject* icon = engine::GameObject::Create("Icon", go);  // child of go
//   Spinner* s = icon->AddComponent<Spinner>();
//   go->Find("Icon")->GetComponent<Spinner>();
//   engine::GameObject* copy = engine::Instantiate(go, parent);         // deep clone
//   engine::Destroy(copy);                                              // at the end of the frame
//
// Lifecycle of a component: Awake when its object is first active in the hierarchy (or at
// AddComponent on an active object); OnEnable whenever it becomes active-and-enabled; Start
// once, at the update phase of the first frame in which it is active-and-enabled, before its
// first Update; Update and LateUpdate every frame while active-and-enabled; OnDisable when it
// stops being active-and-enabled; OnDestroy when destroyed (only if Awake ran). Activation
// cascades parent first, then children in order; each object's components in the order added.
//
// Pointers to destroyed objects dangle: keep engine::Weak<T> where an object may go away.
// Every object needs a live engine::Engine (see engine/Engine.h).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/Routine.h"

namespace engine {

class Component;
class GameObject;
class Scene;
class Routine;
class Coroutine;

namespace detail {
struct Life {
    bool alive = true;
};
}  // namespace detail

// Base of everything with an identity: scene objects and components.
class Object {
  public:
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    std::uint64_t InstanceId() const { return id_; }

  protected:
    Object();
    // A copy is a new object: it gets its own identity.
    Object(const Object&);

  private:
    template <class>
    friend class Weak;
    std::uint64_t id_;
    std::shared_ptr<detail::Life> life_;
};

// A pointer that reads as null once its object has been deleted.
template <class T>
class Weak {
  public:
    Weak() = default;
    Weak(std::nullptr_t) {}
    Weak(T* p) : ptr_(p), life_(p ? static_cast<const Object*>(p)->life_ : nullptr) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Weak(const Weak<U>& o) : Weak(static_cast<T*>(o.Get())) {}

    T* Get() const { return life_ && life_->alive ? ptr_ : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    void Reset() { *this = Weak(); }
    friend bool operator==(const Weak& a, const Weak& b) { return a.Get() == b.Get(); }
    friend bool operator==(const Weak& a, const T* b) { return a.Get() == b; }

  private:
    T* ptr_ = nullptr;
    std::shared_ptr<detail::Life> life_;
};

// The originals of a cloned tree mapped to their copies.
class CloneMap {
  public:
    void Add(const Object* original, Object* copy) { map_[original] = copy; }
    // The copy of p when p is part of the cloned tree, else p itself.
    template <class T>
    T* Remap(T* p) const {
        auto it = map_.find(p);
        if (it == map_.end()) return p;
        return dynamic_cast<T*>(it->second);
    }
    template <class T>
    void RemapField(T*& p) const {
        p = Remap(p);
    }
    template <class T>
    void RemapField(Weak<T>& w) const {
        w = Weak<T>(Remap(w.Get()));
    }

  private:
    std::unordered_map<const Object*, Object*> map_;
};

// Readable name of a component type (demangled, namespace kept).
std::string DemangledTypeName(const std::type_info& type);

// Base of every component. Derive through ComponentT<Derived> to get cloning for free.
class Component : public Object {
  public:
    ~Component() override;

    GameObject* gameObject() const { return gameObject_; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled, and its object is active in the hierarchy.
    bool IsActiveAndEnabled() const;

    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;

    // Runs the routine at once up to its first wait, then once per frame at the routine phase.
    // On an inactive object nothing runs and an empty handle is returned. Deactivating or
    // destroying the object stops its routines; disabling the component does not.
    Coroutine StartCoroutine(Routine routine);
    // Starts fn(); fn (a lambda and its captures) is kept alive until the routine ends.
    template <class F, class = std::enable_if_t<std::is_invocable_r_v<Routine, F&>>>
    Coroutine StartCoroutine(F fn) {
        return RoutineScheduler::Start(this, std::function<Routine()>(std::move(fn)));
    }
    void StopCoroutine(const Coroutine& routine);
    void StopAllCoroutines();

    // Copy of this component with its field values, not yet on any object; null when the
    // type cannot be cloned (Instantiate then logs and leaves it out).
    virtual std::unique_ptr<Component> Clone() const { return nullptr; }
    // Called on a fresh copy after the whole tree is cloned: point references to objects of
    // the source tree at their copies (map.RemapField(field)). References outside the tree
    // stay as they are.
    virtual void RemapReferences(const CloneMap& map) { (void)map; }
    // Main fields for --dump-state; "type" and "enabled" are written by the engine.
    virtual void DumpState(nlohmann::json& out) const { (void)out; }
    virtual std::string TypeName() const { return DemangledTypeName(typeid(*this)); }

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool paused) { (void)paused; }
    virtual void OnApplicationFocus(bool focused) { (void)focused; }
    virtual void OnApplicationQuit() {}

  protected:
    Component() = default;
    // Copies the enabled flag only; the copy belongs to no object yet.
    Component(const Component& other);

  private:
    friend class GameObject;
    friend class ComponentRegistry;
    friend struct EngineAccess;
    friend void DestroyImmediate(Component*);
    friend void Destroy(Component*);
    void SyncEnabled();

    GameObject* gameObject_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enableDelivered_ = false;
    bool destroying_ = false;
    bool destroyDelivered_ = false;
    std::size_t registryIndex_ = static_cast<std::size_t>(-1);
};

// CRTP helper: Clone() by copy construction. Base may be another component class.
template <class Derived, class Base = Component>
class ComponentT : public Base {
  public:
    using Base::Base;
    std::unique_ptr<Component> Clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

// A node of a scene: name, parent, ordered children, active flag and components.
class GameObject final : public Object {
  public:
    // A new active object under parent, or a root of the scene being built (while a scene
    // builder runs) or of the active scene.
    static GameObject* Create(std::string name, GameObject* parent = nullptr);
    // A new root object of the given scene.
    static GameObject* Create(std::string name, Scene& scene);
    // The first object active in the hierarchy with this name (or slash path from a root),
    // searching loaded scenes; null when none.
    static GameObject* FindActive(std::string_view nameOrPath);

    ~GameObject() override;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    // Slash path from the scene root, e.g. "Canvas/Board/X: 3, Y:4".
    std::string Path() const;

    GameObject* Parent() const { return parent_; }
    GameObject* Root();
    Scene* GetScene() const { return scene_; }
    // Moves under parent (null: root of the current scene), as the last child. A move into
    // the object's own subtree is refused with an error.
    void SetParent(GameObject* parent);
    std::size_t ChildCount() const { return children_.size(); }
    GameObject* GetChild(std::size_t index) const;
    std::vector<GameObject*> Children() const;
    std::size_t GetSiblingIndex() const;
    void SetSiblingIndex(std::size_t index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    bool IsChildOf(const GameObject* ancestor) const;
    // Descendant by slash path of child names ("Icon/Jail/Key"), inactive ones included.
    GameObject* Find(std::string_view path) const;

    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);
    // Marked by Destroy and not yet deleted.
    bool IsDestroying() const { return destroying_ || pendingDestroy_; }

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        return static_cast<T*>(Attach(std::make_unique<T>(std::forward<Args>(args)...)));
    }
    // Adds a component built elsewhere (e.g. a clone); returns it.
    Component* Attach(std::unique_ptr<Component> component);

    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyDelivered_) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyDelivered_) out.push_back(t);
        return out;
    }
    // This object first, then descendants depth first; inactive objects only when asked.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (T* t = GetComponent<T>()) return t;
        for (auto& child : children_)
            if (T* t = child->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren(out, includeInactive);
        return out;
    }
    // This object first, then its ancestors.
    template <class T>
    T* GetComponentInParent() const {
        for (const GameObject* g = this; g; g = g->parent_)
            if (T* t = g->GetComponent<T>()) return t;
        return nullptr;
    }
    std::vector<Component*> Components() const;

  private:
    friend class Scene;
    friend class SceneManager;
    friend struct SceneOps;
    friend class Component;
    friend GameObject* Instantiate(const GameObject*, GameObject*);
    friend void DestroyImmediate(GameObject*);
    friend void Destroy(GameObject*);
    friend void DontDestroyOnLoad(GameObject*);
    friend void DestroyImmediate(Component*);
    friend void Destroy(Component*);
    explicit GameObject(std::string name);

    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy_) return;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyDelivered_) out.push_back(t);
        for (auto& child : children_) child->CollectInChildren(out, includeInactive);
    }
    bool ComputeActive() const;
    void RefreshActive();
    void SetSceneRecursive(Scene* scene);
    void MarkDestroying();
    void DeliverDestroy();
    std::unique_ptr<GameObject> DetachOwned();
    void AdoptInto(std::unique_ptr<GameObject> self, GameObject* parent, Scene* scene);
    static std::unique_ptr<GameObject> CloneTree(const GameObject* src, CloneMap& map,
                                                 std::vector<Component*>& clones, bool root);

    std::string name_;
    GameObject* parent_ = nullptr;
    Scene* scene_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool destroying_ = false;
    bool pendingDestroy_ = false;
};

template <class T>
T* Component::GetComponent() const {
    return gameObject_ ? gameObject_->GetComponent<T>() : nullptr;
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return gameObject_ ? gameObject_->GetComponentInChildren<T>(includeInactive) : nullptr;
}

// Deep copy of original with its components and their field values, as the last child of
// parent (null: a root of the active scene). The root copy is named "<name>(Clone)"; an
// inactive original gives an inactive copy. Null for a null original.
GameObject* Instantiate(const GameObject* original, GameObject* parent = nullptr);
template <class T>
T* Instantiate(const T* originalComponent, GameObject* parent = nullptr) {
    if (!originalComponent || !originalComponent->gameObject()) return nullptr;
    const GameObject* src = originalComponent->gameObject();
    GameObject* copy = Instantiate(src, parent);
    // The same component slot on the copied object.
    auto srcList = src->template GetComponents<T>();
    auto dstList = copy->template GetComponents<T>();
    for (std::size_t i = 0; i < srcList.size() && i < dstList.size(); ++i)
        if (srcList[i] == originalComponent) return dstList[i];
    return dstList.empty() ? nullptr : dstList.front();
}

// Destroy at the end of the current frame (the deferred-destroy phase). Null is ignored.
void Destroy(GameObject* object);
void Destroy(Component* component);
// Destroy now: OnDisable, OnDestroy, then the memory is released.
void DestroyImmediate(GameObject* object);
void DestroyImmediate(Component* component);
// Moves the object's root into the persistent scene, which survives scene changes.
void DontDestroyOnLoad(GameObject* object);

// Runs the deferred destroys (the frame's destroy phase); destroys requested meanwhile run too.
void ProcessPendingDestroys();

namespace detail {
bool InLoadedScene(const GameObject* go);
}

// Components in creation order (engine bookkeeping; Engine and FindObjectOfType use it).
class ComponentRegistry {
  public:
    static std::size_t Size();
    static Component* At(std::size_t index);  // null for removed entries
    static void Add(Component* c);
    static void Remove(Component* c);
    static void Compact();
    static void Clear();
};

namespace detail {
// The registry's components of one type (derived types included), in creation order, kept
// for the type look-ups below so that a look-up made every frame does not test every
// component of every scene. It catches up with components added since the last look-up;
// compaction moves its slots with the registry's and a cleared registry empties it.
struct TypeIndex {
    struct Entry {
        std::size_t slot;  // in ComponentRegistry
        void* typed;       // the component as the indexed type
    };
    using Cast = void* (*)(Component*);
    explicit TypeIndex(Cast cast);  // registers the index with the registry
    // Tests the components added since the last call; after it, every live component of the
    // type is in entries (entries of removed components read null in the registry).
    void CatchUp();

    Cast cast;
    std::vector<Entry> entries;
    std::size_t scanned = 0;  // registry slots tested so far
};

template <class T>
TypeIndex& IndexOf() {
    // Never destroyed: a registry compaction in a late static destructor may still reach it.
    static TypeIndex& index =
        *new TypeIndex([](Component* c) -> void* { return dynamic_cast<T*>(c); });
    return index;
}
}  // namespace detail

// The first component of type T on an object active in the hierarchy of a loaded scene,
// in creation order; disabled components count. Null when none.
template <class T>
T* FindObjectOfType() {
    detail::TypeIndex& index = detail::IndexOf<T>();
    index.CatchUp();
    for (const auto& e : index.entries) {
        Component* c = ComponentRegistry::At(e.slot);
        if (!c || !c->gameObject() || !c->gameObject()->ActiveInHierarchy()) continue;
        return static_cast<T*>(e.typed);
    }
    return nullptr;
}
template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
    detail::TypeIndex& index = detail::IndexOf<T>();
    index.CatchUp();
    std::vector<T*> out;
    out.reserve(index.entries.size());
    for (const auto& e : index.entries) {
        Component* c = ComponentRegistry::At(e.slot);
        if (!c || !c->gameObject()) continue;
        if (!includeInactive && !c->gameObject()->ActiveInHierarchy()) continue;
        if (includeInactive && !detail::InLoadedScene(c->gameObject())) continue;
        out.push_back(static_cast<T*>(e.typed));
    }
    return out;
}

}  // namespace engine
