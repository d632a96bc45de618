#pragma once
// Base of components whose per-frame work is one virtual step (empty here).
//
//   class Mover : public engine::ComponentT<Mover, ExecuteInEditor> {
//       void ExecuteUpdate() override { ... }
//   };

#include "engine/Object.h"

class ExecuteInEditor : public engine::Component {
  public:
    void Update() override { ExecuteUpdate(); }
    // The per-frame step.
    virtual void ExecuteUpdate() {}

  protected:
    ExecuteInEditor() = default;
    ExecuteInEditor(const ExecuteInEditor&) = default;
};
