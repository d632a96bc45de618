/*
 * Opens and closes the sliding side menu and runs the actions behind its buttons. ShowSettings
 * refreshes the connect button, the spin badge and the coins text on each opening, while
 * CloseSettings plays the exit and deactivates the panel later. The counter closes_, bumped by
 * both, ties each delayed deactivation to its own close.
 */
#include "menus/SettingsMenuPanel.h"

#include "framework/Trace.h"
#include "framework/remote/RemoteConfigManager.h"
#include "framework/time/TimeSystem.h"
#include "gameflow/flow/GameFlow.h"
#include "player/profile/CurrencyManager.h"
#include "menus/MenuController.h"
#include "menus/VelmorCommands.h"
#include "online/multiplayer/ISignInService.h"
#include "ui/localization/Localization.h"
#include "ui/popups/PopUps.h"
#include "ui/widgets/TButton.h"

namespace {
// A missing game flow, profile or user counts as not connected, the same as an empty ID.
bool HasSocialId() {
    if (GameFlow_Template::isInstaceNull()) return false;
    auto& p = GameFlow_Template::i()->Profile;
    return p && p->User && !p->User->FacebookID().empty();
}
}  // namespace

void SettingsMenuPanel::ShowSettings() {
    ++closes_;  // a pending deactivation belongs to an earlier close
    if (TButton* b = fbButton.Get())
        b->gameObject()->SetActive(!HasSocialId() && SignInServices::Provided());
    if (engine::GameObject* p = panel.Get()) p->SetActive(true);
    if (engine::Animator* a = anim.Get()) a->Play("Show");
    SetSpinAlertsText();
    SetFBCointsText();
}

void SettingsMenuPanel::CloseSettings() {
    if (engine::Animator* a = anim.Get()) a->Play("Hide");
    // Each show and each close takes a new number, so the delayed call acts only if neither came
    // after it. A first show gives 1 and its close 2; reopening within 0.2 s gives 3, and the call
    // holding 2 leaves the panel up.
    const unsigned ticket = ++closes_;
    engine::Weak<SettingsMenuPanel> self(this);
    auto deactivate = [self, ticket] {
        SettingsMenuPanel* s = self.Get();
        if (!s || s->closes_ != ticket) return;
        if (engine::GameObject* p = s->panel.Get()) p->SetActive(false);
    };
    // Without a time system the same wait runs as a coroutine on this component.
    if (TimeSystem* ts = TimeSystem::i())
        ts->WaitFor(0.2f, deactivate);
    else
        StartCoroutine([deactivate]() -> engine::Routine {
            co_await engine::WaitForSeconds(0.2);
            deactivate();
        });
}

void SettingsMenuPanel::ShowSettingsPanel() {
    PopUp_Template::ShowAdvancedPopUp(PopUp::SETTINGS_ADV_POPUP);
    CloseSettings();
}

void SettingsMenuPanel::ShowSpinPanel() {
    PopUp_Template::ShowAdvancedPopUp(PopUp::ROULETTE_ADV_POPUP);
    CloseSettings();
}

void SettingsMenuPanel::ShowPrivacyPolicy() {
    if (auto& f = MenuServices::Get().UpdateGDPR_PopUp)
        f(nullptr);
    else
        Trace::LogWarning("Menu: no ads consent service");
    CloseSettings();
}

void SettingsMenuPanel::ConnectWithFB() {
    // The button's visibility is set only in ShowSettings, so an ID that arrived while the panel
    // was open is caught here.
    if (HasSocialId()) return;
    if (MenuController* m = MenuController::i()) m->ConnectWithFB();
    CloseSettings();
}

void SettingsMenuPanel::SetSpinAlertsText() {
    CurrencyManager* cm = CurrencyManager::i();
    const int n = cm ? cm->GetCurrency(CurrencyManager::ROULETTE) : CurrencyManager::UNKNOWN;
    if (engine::Label* l = spinAlertsText.Get()) {
        // The badge is the label's parent, so hiding it at zero or below hides the number too.
        if (engine::GameObject* badge = l->gameObject()->Parent()) badge->SetActive(n > 0);
        l->SetText(std::to_string(n));
    }
}

void SettingsMenuPanel::SetFBCointsText() {
    if (engine::Label* l = fbCoinsText.Get())
        l->SetText(Localization::Translate("<GET>", {std::to_string(RemoteConfigManager::GamePlaySettings().FB_COINS)}));
}

void SettingsMenuPanel::DumpState(nlohmann::json& out) const {
    out["shown"] = panel && panel->ActiveSelf();
    out["connect"] = fbButton && fbButton->gameObject()->ActiveSelf();
    out["spinBadge"] = spinAlertsText && spinAlertsText->gameObject()->Parent() &&
                       spinAlertsText->gameObject()->Parent()->ActiveSelf();
    out["coinsText"] = fbCoinsText ? fbCoinsText->text() : std::string();
}
