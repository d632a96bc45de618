#pragma once
// The frame-rate read-out: once started, every second of real time it writes the frames per
// second of the last frame ("59.94"). Its object switches itself off when created; whoever
// shows it starts the routine.
//
//   go->SetActive(true);
//   counter->StartCoroutine([counter] { return counter->FPSCOUNTER(); });

#include <string>

#include "engine/Object.h"
#include "engine/Routine.h"

namespace engine {
class Label;
}

class fps : public engine::ComponentT<fps> {
  public:
    engine::Weak<engine::Label> texto;

    engine::Routine FPSCOUNTER();
    // 1 / delta with two decimals; a frame of no time (a paused game) counts its real time.
    static std::string Rate(float delta, float unscaledDelta);

    void Awake() override;
    void DumpState(nlohmann::json& out) const override;

  private:
};
