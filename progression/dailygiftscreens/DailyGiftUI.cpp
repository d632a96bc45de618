/*
 * Runs the home screen's gift button by asking DailyGiftManager_Template whether the gift is ready
 * and switching between the ready and waiting looks. OnEnable and the time service's ticks both
 * lead to OnTick, whose answer comes back through a callback that stores it, calls Show and then
 * writes the countdown. A tap goes through GetGift to the pop-up.
 */
#include "framework/Extensions.h"
#include "framework/Trace.h"
#include "framework/time/TimeSystem.h"
#include "progression/dailygift/DailyGiftManager.h"
#include "progression/dailygiftscreens/DailyGiftScreens.h"
#include "ui/popups/PopUps.h"
#include "ui/widgets/TButton.h"

std::string DailyGiftUI::Countdown(TimeSpan left) {
    // A gift already due counts no further down.
    if (left.Ticks < 0) left = TimeSpan();
    return Extensions::ToString_DaysToSeconds_digitalFormat(Extensions::TimeSpan(left.Ticks));
}

void DailyGiftUI::GetGift() {
    if (!OpenPopUp) return;
    PopUp_Template::ShowAdvancedPopUp(DailyGiftPanelUI::ALIAS);
}

void DailyGiftUI::Show(bool ready) {
    if (engine::GameObject* g = GiftReadyButton.Get()) g->SetActive(ready);
    if (engine::Label* l = GiftReadyText.Get()) l->gameObject()->SetActive(ready);
    if (engine::Label* l = GiftNotReadyText.Get()) l->gameObject()->SetActive(!ready);
    if (engine::Label* l = TimerText.Get()) l->gameObject()->SetActive(!ready);
    if (engine::GameObject* g = CheatButton.Get()) g->SetActive(false);
}

void DailyGiftUI::OnTick() {
    DailyGiftManager_Template* m = DailyGiftManager_Template::i();
    if (!m) return;
    engine::Weak<DailyGiftUI> self(this);
    // The callback holds a weak reference, so an answer that arrives after the button is destroyed
    // is dropped.
    m->IsGiftReady([self](bool ready) {
        DailyGiftUI* ui = self.Get();
        if (!ui) return;
        ui->lastAnswer_ = ready;
        ui->Show(ready);
        engine::Label* timer = ui->TimerText.Get();
        DailyGiftManager_Template* manager = DailyGiftManager_Template::i();
        // Show has just set the timer's active state, so the countdown is written only in the
        // waiting look.
        if (timer && manager && timer->gameObject()->ActiveSelf()) timer->SetText(Countdown(manager->TimeToNextGift()));
    });
}

void DailyGiftUI::Awake() {
    if (bound_) return;
    bound_ = true;
    if (TButton* b = button.Get()) b->OnClick.Add([this] { GetGift(); });
}

void DailyGiftUI::OnEnable() {
    // A non-zero tickId_ means already subscribed, which prevents a second listener; OnDisable
    // zeroes it so that the next enable subscribes again.
    if (Auto_CheckWithTime_System && !tickId_) {
        engine::Weak<DailyGiftUI> self(this);
        tickId_ = TimeSystem::OnTimerUpdate.Add([self](DateTime) {
            if (DailyGiftUI* ui = self.Get()) ui->OnTick();
        });
    }
    // Refreshes at once instead of showing a stale look until the next tick; with
    // Auto_CheckWithTime_System off, no tick follows.
    OnTick();
}

void DailyGiftUI::OnDisable() {
    if (tickId_) TimeSystem::OnTimerUpdate.Remove(tickId_);
    tickId_ = 0;
}

void DailyGiftUI::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(GiftReadyText);
    map.RemapField(GiftReadyButton);
    map.RemapField(GiftNotReadyText);
    map.RemapField(TimerText);
    map.RemapField(CheatButton);
    map.RemapField(button);
}

void DailyGiftUI::DumpState(nlohmann::json& out) const {
    // Null until the manager has answered for the first time, which keeps "unknown" apart from
    // "not ready".
    out["ready"] = lastAnswer_ ? nlohmann::json(*lastAnswer_) : nlohmann::json(nullptr);
    out["listening"] = tickId_ != 0;
    if (const engine::Label* l = TimerText.Get()) out["timer"] = l->gameObject()->ActiveSelf() ? l->text() : "";
    if (const engine::Label* l = GiftReadyText.Get()) out["readyText"] = l->gameObject()->ActiveSelf() ? l->text() : "";
}
