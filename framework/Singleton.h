#pragma once

// Singleton bases for engine components reached through a static accessor.
//
//   class AdManager : public engine::ComponentT<AdManager, SingletonPersistant<AdManager>> {
//   public:
//       void Awake() override {
//           SingletonPersistant::Awake();      // the creation rule; always call it first
//           if (IsDuplicate()) return;         // this copy is being destroyed
//           ...
//       }
//   };
//   AdManager* ads = AdManager::i();           // stored instance, else a scene search; may be null
//
// Rules (applied in Awake):
//   SingletonPersistant<T>, and Singleton<T> with isPersistent: the first instance wins and
//     survives scene changes; a later one destroys its whole object.
//   Singleton<T> without isPersistent: the latest instance wins; nothing survives scene changes.
//   SingletonNonPersistant<T>: the first live instance wins (no scene search); nothing else.

#include "engine/Object.h"

namespace singleton_detail {

template <typename T>
class Accessor {
  public:
    // The stored instance; when none is stored (or it was destroyed), the first T among the
    // loaded scene objects, which is then stored.
    static T* i() {
        if (T* t = _instance.Get()) return t;
        _instance = engine::FindObjectOfType<T>();
        return _instance.Get();
    }
    static T* instance() { return i(); }
    static void SetInstance(T* value) { _instance = value; }
    // The stored instance alone, without a scene search.
    static T* StoredInstance() { return _instance.Get(); }

  protected:
    static inline engine::Weak<T> _instance;

    // The persistent rule: the first instance wins and survives scene changes; a later one
    // destroys its whole object (and says so in `duplicate`).
    static void KeepFirst(T* self, engine::GameObject* object, bool& duplicate) {
        T* found = i();
        if (!found) {
            _instance = self;
        } else if (found != self) {
            duplicate = true;
            engine::Destroy(object);
        }
        engine::DontDestroyOnLoad(object);
    }
};

}  // namespace singleton_detail

template <typename T>
class Singleton : public engine::Component, public singleton_detail::Accessor<T> {
  public:
    bool isPersistent = false;

    void Awake() override {
        using A = singleton_detail::Accessor<T>;
        T* self = static_cast<T*>(this);
        if (isPersistent) {
            A::KeepFirst(self, gameObject(), duplicate_);
        } else {
            A::_instance = self;
        }
    }
    bool IsDuplicate() const { return duplicate_; }

  private:
    bool duplicate_ = false;
};

template <typename T>
class SingletonPersistant : public engine::Component, public singleton_detail::Accessor<T> {
  public:
    void Awake() override {
        singleton_detail::Accessor<T>::KeepFirst(static_cast<T*>(this), gameObject(), duplicate_);
    }
    bool IsDuplicate() const { return duplicate_; }

  private:
    bool duplicate_ = false;
};

template <typename T>
class SingletonNonPersistant : public engine::Component, public singleton_detail::Accessor<T> {
  public:
    void Awake() override {
        using A = singleton_detail::Accessor<T>;
        if (!A::_instance.Get()) A::_instance = static_cast<T*>(this);
    }
};
