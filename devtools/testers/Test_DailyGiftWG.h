#pragma once
// The daily-gift test widget: the ready state with its get-gift button, or the waiting state
// with the countdown to the next gift ("05h 03m 09s"), from the daily-gift manager.
//
//   widget->UpdateData();   // asks the manager whether a gift is due and shows that state
//   widget->GetGift();      // the next gift through the reward chest, then the waiting state
//
// Once started it wakes every second (game time): a countdown that ran out asks again, and so
// does every wake once the frame times it has added up pass five seconds.

#include "engine/Object.h"
#include "engine/Routine.h"

namespace engine {
class Label;
}

class Test_DailyGiftWG : public engine::ComponentT<Test_DailyGiftWG> {
  public:
    engine::Weak<engine::GameObject> ActiveGO, DisabledGO;
    engine::Weak<engine::Label> ClockText;

    void GetGift();
    void UpdateData();
    void UpdateUI(bool active);
    // Writes the time to the next gift; whether less than a second is left.
    bool UpdateClock();
    void _Debug_Cheat() {}

    // The frame times added up by the routine, and how often it asked the manager (tests, dump).
    float Counter() const { return counter_; }
    int Asked() const { return asked_; }

    void Start() override;
    void DumpState(nlohmann::json& out) const override;

  private:
    engine::Routine Wake();
    float counter_ = 0;
    int asked_ = 0;
};
