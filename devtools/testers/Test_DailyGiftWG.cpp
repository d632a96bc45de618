/*
 * Shows one of two states, gift ready or waiting, and keeps the countdown of the waiting state
 * fresh. Start asks the manager and begins the Wake routine; the answer comes back through
 * UpdateUI, which switches the two objects and writes the clock when it shows the waiting one. A
 * wake that finds the countdown run out asks again.
 */
#include "devtools/testers/Test_DailyGiftWG.h"

#include "engine/Time.h"
#include "engine/gfx/Graphic.h"
#include "framework/Extensions.h"
#include "progression/dailygift/DailyGiftManager.h"

void Test_DailyGiftWG::GetGift() {
    if (DailyGiftManager_Template* m = DailyGiftManager_Template::i()) m->GivePlayerDailyGift(false);
    UpdateUI(false);
}

void Test_DailyGiftWG::UpdateData() {
    DailyGiftManager_Template* m = DailyGiftManager_Template::i();
    if (!m) return;
    // Counts the questions, not the answers. An answer may arrive after the widget is gone, so the
    // callback below holds it weakly.
    ++asked_;
    engine::Weak<Test_DailyGiftWG> self(this);
    m->IsGiftReady([self](bool ready) {
        if (Test_DailyGiftWG* w = self.Get()) w->UpdateUI(ready);
    });
}

void Test_DailyGiftWG::UpdateUI(bool active) {
    if (engine::GameObject* a = ActiveGO.Get()) a->SetActive(active);
    if (engine::GameObject* d = DisabledGO.Get()) d->SetActive(!active);
    if (!active) UpdateClock();
}

bool Test_DailyGiftWG::UpdateClock() {
    const DailyGiftManager_Template* m = DailyGiftManager_Template::i();
    if (!m) return false;
    const TimeSpan left = m->TimeToNextGift();
    if (engine::Label* l = ClockText.Get())
        l->SetText(Extensions::ToString_HourToSeconds_hmsFormat(Extensions::TimeSpan(left.Ticks)));
    return left.TotalSeconds() < 1;
}

void Test_DailyGiftWG::Start() {
    UpdateData();
    StartCoroutine([this]() -> engine::Routine { return Wake(); });
}

engine::Routine Test_DailyGiftWG::Wake() {
    for (;;) {
        co_await engine::WaitForSeconds(1);
        const engine::GameObject* waiting = DisabledGO.Get();
        // The order of the tests matters: the clock is written here just while the waiting state
        // shows.
        if (waiting && waiting->ActiveSelf() && UpdateClock()) UpdateData();
        // The frame's own time, not the second waited: the data is asked for again on every
        // wake once these add up past five seconds.
        counter_ += engine::Time::DeltaTime();
        if (counter_ > 5) UpdateData();
    }
}

void Test_DailyGiftWG::DumpState(nlohmann::json& out) const {
    out["ready"] = ActiveGO.Get() && ActiveGO->ActiveSelf();
    out["waiting"] = DisabledGO.Get() && DisabledGO->ActiveSelf();
    out["clock"] = ClockText.Get() ? ClockText->text() : "";
    out["asked"] = asked_;
}
