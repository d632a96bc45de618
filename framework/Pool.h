#pragma once

// A pool of reusable list items (avatar rows, rank rows).
//
//   class AvatarUI : public engine::ComponentT<AvatarUI, PoolObject> {
//       void GetPoolObject() override { gameObject()->SetActive(true); }
//       void ReleasePoolObject() override { gameObject()->SetActive(false); }
//   };
//   Pool<AvatarUI> pool(templateRow, content, 3);   // three released copies under content
//   AvatarUI* row = pool.GetPoolObject();          // first free one, else a new copy
//   pool.ReleasePoolObject(row);
//   pool.ClearPool();                              // releases every object made
//
// The pool never destroys its objects; one destroyed from outside is skipped.

#include <cstddef>
#include <vector>

#include "engine/Object.h"

class PoolObject : public engine::Component {
  public:
    bool InUse = false;
    // Called when the pool hands the object out.
    virtual void GetPoolObject() = 0;
    // Called when the object goes back to the pool, and once right after the pool made it.
    virtual void ReleasePoolObject() = 0;
};

template <typename T>
class Pool {
  public:
    Pool(T* templateObject, engine::GameObject* parent, int poolSize)
        : poolParent(parent), templateObject_(templateObject) {
        InitPool(poolSize);
    }

    void InitPool(int poolSize) {
        for (int n = 0; n < poolSize; ++n)
            if (T* o = Make()) o->ReleasePoolObject();
    }

    T* GetPoolObject() {
        T* chosen = nullptr;
        for (auto& w : pool) {
            T* o = w.Get();
            if (o && !o->InUse) {
                chosen = o;
                break;
            }
        }
        if (!chosen) chosen = Make();
        if (!chosen) return nullptr;
        chosen->InUse = true;
        chosen->GetPoolObject();
        return chosen;
    }

    void ReleasePoolObject(T* poolObject) {
        if (!poolObject) return;
        poolObject->InUse = false;
        poolObject->ReleasePoolObject();
    }

    void ClearPool() {
        for (auto& w : pool)
            if (T* o = w.Get()) ReleasePoolObject(o);
    }

    // Number of objects made, in use or not.
    int Count() const { return static_cast<int>(pool.size()); }

    engine::GameObject* poolParent = nullptr;
    std::vector<engine::Weak<T>> pool;

  private:
    T* Make() {
        T* copy = engine::Instantiate(templateObject_.Get(), poolParent);
        if (copy) pool.emplace_back(copy);
        return copy;
    }
    engine::Weak<T> templateObject_;
};
