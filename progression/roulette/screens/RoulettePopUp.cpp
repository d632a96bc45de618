/*
 * Runs the roulette pop-up from opening to closing. InitializePopUp readies each opening. Spin
 * then either takes a free spin and starts the wheel, whose result passes through
 * ShowRewardButtons to ClaimReward, or starts a purchase that ends in OnPurchaseCompleted or
 * OnPurchaseFailed. The credited prize stays in chestData, and AfterChest carries on from it when
 * the chest closes or could not be opened. chestData and buying_ also hold back a second spin,
 * while opening_ keeps a delayed chest from appearing in a later opening.
 */
#include "progression/roulette/screens/RoulettePopUp.h"

#include "framework/GEvents.h"
#include "framework/Trace.h"
#include "framework/time/TimeSystem.h"
#include "gameflow/currency/CurrencyUI.h"
#include "gameflow/flow/GameFlow.h"
#include "monetization/purchases/IAPIds.h"
#include "online/analytics/Analytics.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "progression/roulette/screens/Roulette.h"
#include "ui/fades/Fades.h"
#include "ui/localization/Localization.h"
#include "ui/sound/SoundSystem.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/TButton.h"

namespace {

// Without a profile the rank is 0, and that is what the wheel and the analytics then receive.
int Rank() {
    Profile* p = ProfileServices::Get().Profile_();
    return p ? p->CurrentRank() : 0;
}

// The flag lives on the game flow and outlasts this pop-up, so the true set on opening needs the
// false set in ClosePopUp's callback.
void SetNoAndroidBack(bool on) {
    if (GameFlow_Template* f = GameFlow_Template::i()) f->NoAndroidBack = on;
}

}  // namespace

// Copies the references alone. bound_, the listener tokens and chestData start at their defaults,
// so the clone's Awake binds its own buttons and the clone never holds tokens that belong to the
// source.
RoulettePopUp::RoulettePopUp(const RoulettePopUp& o)
    : ComponentT(o),
      _roulette(o._roulette),
      backButton(o.backButton),
      spinsLeftText(o.spinsLeftText),
      _fadePopUp(o._fadePopUp),
      window(o.window) {}

// The copied references still point into the source's objects until they are remapped here. A new
// engine::Weak field needs a line both here and in the copy constructor.
void RoulettePopUp::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(_roulette);
    map.RemapField(backButton);
    map.RemapField(spinsLeftText);
    map.RemapField(_fadePopUp);
    map.RemapField(window);
}

int RoulettePopUp::FreeSpins() {
    CurrencyManager* m = CurrencyManager::i();
    return m ? m->GetCurrency(CurrencyManager::ROULETTE) : 0;
}

void RoulettePopUp::Awake() {
    // InitializePopUp calls Awake too; without this flag the handlers would be added twice and one
    // tap would run Spin or ClosePopUp twice.
    if (bound_) return;
    bound_ = true;
    if (TButton* b = backButton.Get()) b->OnClick.Add([this] { ClosePopUp(); });
    if (Roulette* r = _roulette.Get())
        if (TButton* b = r->_spinButton.Get()) b->OnClick.Add([this] { Spin(); });
}

// Closing stays blocked until InitializePopUp has finished its set-up and turns this on.
void RoulettePopUp::OnEnable() { Clickable(false); }

// The purchase handlers stay subscribed while the pop-up is hidden, so a late answer still clears
// buying_; OnDestroy is what removes them.
void RoulettePopUp::OnDisable() { UnlistenChest(); }

void RoulettePopUp::OnDestroy() {
    UnlistenChest();
    UnsubscribePurchase();
}

void RoulettePopUp::SetBackInteractable(bool on) {
    if (TButton* b = backButton.Get()) b->Interactable(on);
}

void RoulettePopUp::InitializePopUp() {
    Awake();
    // A chest wait started in opening 1 remembers 1; after reopening the counter is 2, so that
    // wait ends without showing anything.
    ++opening_;
    closing_ = false;
    Clickable(false);
    // A prize kept from the last opening would make Spin return at once.
    chestData.reset();
    spinTaken_ = false;
    lastOutcome_.clear();
    SetNoAndroidBack(true);
    if (Roulette* r = _roulette.Get()) r->Initialize(Rank());
    MainAnimator.RewardPanel = false;
    MainAnimator.Open = true;
    MainAnimator.Spin = false;
    SetBackInteractable(true);
    if (Template_Animation_UIPanel* w = window.Get()) w->StartEnterAnimation();
    SetSpinsText();
    Clickable(true);
}

// The label is hidden at zero, when the spin button buys a spin instead of using one. It has to be
// called after each change of the balance, as it reads the amount only once.
void RoulettePopUp::SetSpinsText() {
    engine::Label* l = spinsLeftText.Get();
    if (!l) return;
    const int n = FreeSpins();
    l->SetText(Localization::Translate("<SPINS_LEFT>", {std::to_string(n)}));
    l->gameObject()->SetActive(n > 0);
}

void RoulettePopUp::Spin() {
    Roulette* wheel = _roulette.Get();
    // chestData is set from the moment the prize is credited until its chest has been dealt with,
    // so no second spin can overwrite it.
    if (!wheel || !wheel->CanSpin() || buying_ || chestData) return;
    // Each way out of the spin has to turn the close button on again: the missing prize,
    // AfterChest, both purchase answers and the last line here.
    SetBackInteractable(false);
    CurrencyManager* cm = CurrencyManager::i();
    if (cm && FreeSpins() > 0) {
        MainAnimator.Spin = true;
        // Remembers whether a spin was really taken, since ShowRewardButtons gives one back only
        // in that case.
        spinTaken_ = cm->RemoveCurrency_UpdateUIInstant(CurrencyManager::ROULETTE, 1);
        GEvent_OnRouletteAmountUpdated e;
        e.FireEvent();
        // The wheel calls back later, when the pop-up may be gone; the weak reference turns such a
        // call into nothing.
        engine::Weak<RoulettePopUp> self(this);
        wheel->Spin(
            [self](float result, roulette::Roulette_Loot* won, int id) {
                if (RoulettePopUp* p = self.Get()) p->ShowRewardButtons(result, won, id);
            },
            [self] {
                if (RoulettePopUp* p = self.Get()) p->MainAnimator.SpinButton = false;
            },
            roulette::RouletteDirection::Default);
        return;
    }
    if (IAPIds::Find(IAPIds::BuyRoulette)) {
        // Handlers left from an earlier attempt would answer the same purchase a second time.
        UnsubscribePurchase();
        // The flag and both handlers are in place before Purchase is called, so an answer that
        // comes during the call is not missed.
        buying_ = true;
        completedToken_ = IAPManager_Template::OnPurchaseCompleted.Add(
            [this](const std::string& id, const platform::store::Product& p) { OnPurchaseCompleted(id, p); }, this);
        failedToken_ = IAPManager_Template::OnPurchaseHasFailed.Add(
            [this](const std::string& id, PurchaseFailureReasonIAP r) { OnPurchaseFailed(id, r); }, this);
        IAPManager* m = IAPManager::i();
        if (!m || !m->Purchase(IAPIds::BuyRoulette)) {
            // Not started: nothing will answer, so it ends as a failed purchase.
            Trace::LogWarning("RoulettePopUp: the purchase of roulette did not start");
            OnPurchaseFailed(IAPIds::BuyRoulette, PurchaseFailureReasonIAP::PurchasingUnavailable);
        }
        return;
    }
    // Reached with no free spin and no such product in the catalogue: nothing was started, so the
    // close button comes back.
    SetBackInteractable(true);
}

// Shows no buttons itself: it gives the spin back if the slice has no prize, or else claims the
// prize and schedules the chest. The wheel's result and table id are not used.
void RoulettePopUp::ShowRewardButtons(float, roulette::Roulette_Loot* data, int) {
    MainAnimator.SpinButton = false;
    const RewardData* prize = data ? data->Reward() : nullptr;
    if (!prize) {
        // A slice without a prize: nothing to hand out; the spin it cost goes back.
        Trace::LogError("RoulettePopUp: the winning slice has no prize; no chest, the spin is given back");
        lastOutcome_ = "no prize";
        if (spinTaken_)
            if (CurrencyManager* cm = CurrencyManager::i()) {
                cm->AddCurrency_UpdateUIInstant(CurrencyManager::ROULETTE, 1);
                GEvent_OnRouletteAmountUpdated e;
                e.FireEvent();
            }
        spinTaken_ = false;
        MainAnimator.Spin = false;
        if (Roulette* r = _roulette.Get()) r->ResetRouletteState();
        SetSpinsText();
        SetBackInteractable(true);
        return;
    }
    // The prize is credited before the wait below, so a pop-up closed during that second costs the
    // player nothing.
    ClaimReward(*data, false);
    engine::Weak<RoulettePopUp> self(this);
    const int opening = opening_;
    auto openChest = [self, opening] {
        RoulettePopUp* p = self.Get();
        if (!p || opening != p->opening_ || !p->chestData) return;
        // Spin leaves the label alone, so it changes only here. With 3 free spins and a prize of 2
        // more it goes straight from 3 to 4.
        p->SetSpinsText();
        if (!PopUp_Template::ShowAdvancedPopUp(PopUp::CHEST_ADV_POPUP)) {
            // No chest to show it in: the prize is credited already, the wheel goes on.
            Trace::LogWarning("RoulettePopUp: no reward chest to show the prize in");
            // No chest means no closing event, so the step that event would trigger is called
            // directly.
            p->AfterChest();
        }
    };
    if (TimeSystem* t = TimeSystem::i())
        t->WaitFor(1.0f, openChest);
    else
        StartCoroutine([openChest]() -> engine::Routine {
            co_await engine::WaitForSeconds(1.0);
            openChest();
        });
}

// Keeps its own copy of the prize and evens out its two amounts. For a prize of 50 with a video
// amount of 100, WasRewarded makes both 100; otherwise both become 50.
void RoulettePopUp::ClaimReward(roulette::Roulette_Loot& data, bool WasRewarded) {
    MainAnimator.Open = false;
    const RewardData* prize = data.Reward();
    if (!prize) return;
    chestData = RewardData::Copy(*prize);
    if (WasRewarded)
        chestData->Amount = chestData->VideoRewarded_Amount;
    else
        chestData->VideoRewarded_Amount = chestData->Amount;
    // Overwriting a live token would leave its listener registered with no way to remove it.
    UnlistenChest();
    chestToken_ = GEvent_ChestPopUp_Closed::RegisterListener([this](GEvent_ChestPopUp_Closed& e) { OnChestClosed_Listener(e); },
                                                             this);
    std::vector<RewardData> rewards{*chestData};
    if (auto& chest = RewardChestServices::Get().SetChest_Normal) {
        // Credited now; the pop-up opens the chest itself once the wheel has rested a second.
        chest(rewards, "<COLLECT>", "Normal_Chest", /*fullScreen*/ false, /*instant*/ true,
              /*launchPopUp*/ false, /*giveCurrencyToPlayer*/ true, /*interstitialCheck*/ false,
              /*handleAndroidBack*/ false);
    } else {
        // Exactly one of the two branches credits the prize. This one stands in when no chest
        // function is installed.
        RewardData::GiveRewardsToPlayer(rewards);
        CurrencyUI::UpdateAndAnimate_AllInstances(0.6f, nullptr);
    }
    lastOutcome_ = chestData->Currency_Key + " " + std::to_string(chestData->Amount);
    spinTaken_ = false;
}

void RoulettePopUp::AfterRewardPanel(roulette::Roulette_Loot& data, bool WasRewaded) {
    MainAnimator.RewardPanel = false;
    ClaimReward(data, WasRewaded);
}

void RoulettePopUp::OnChestClosed_Listener(GEvent_ChestPopUp_Closed&) { AfterChest(); }

void RoulettePopUp::AfterChest() {
    UnlistenChest();
    // Read before chestData is reset at the end.
    const bool booster = chestData && (chestData->Currency_Key == RewardData::NORMAL_BOOSTER ||
                                       chestData->Currency_Key == RewardData::GOLD_BOOSTER);
    MainAnimator.Spin = false;
    if (booster && FreeSpins() <= 0) {
        PopUp_Template::ShowAdvancedPopUp(PopUp::BOOSTERS_POPUP);
        // chestData is left set on this path, so Spin stays blocked while the pop-up fades; the
        // next opening clears it.
        ClosePopUp();
        return;
    }
    if (Roulette* r = _roulette.Get()) r->ResetRouletteState();
    SetBackInteractable(true);
    chestData.reset();
}

// Clearing the token makes repeated calls harmless, which matters because several exits may each
// call this for the same chest.
void RoulettePopUp::UnlistenChest() {
    if (chestToken_) GEvent_ChestPopUp_Closed::UnregisterListener(chestToken_);
    chestToken_ = {};
}

void RoulettePopUp::UnsubscribePurchase() {
    if (completedToken_) IAPManager_Template::OnPurchaseCompleted.Remove(completedToken_);
    if (failedToken_) IAPManager_Template::OnPurchaseHasFailed.Remove(failedToken_);
    completedToken_ = {};
    failedToken_ = {};
}

// Starts no spin by itself. The bought spin joins the balance, and the next tap on the button
// takes it like a free one.
void RoulettePopUp::OnPurchaseCompleted(const std::string&, const platform::store::Product&) {
    UnsubscribePurchase();
    buying_ = false;
    // The purchase manager credited the spins and saved before this.
    if (Analytics* a = Analytics::i()) a->FireBuySpin(Rank());
    if (Roulette* r = _roulette.Get()) r->ResetRouletteState();
    GEvent_OnRouletteAmountUpdated e;
    e.FireEvent();
    SetBackInteractable(true);
    SetSpinsText();
    lastOutcome_ = "bought";
    if (SoundSystem* s = SoundSystem::i()) s->PlayClipAlias("buy");
}

// Also called straight from Spin when the purchase could not start. The balance has not changed,
// so the label needs no update.
void RoulettePopUp::OnPurchaseFailed(const std::string&, PurchaseFailureReasonIAP) {
    UnsubscribePurchase();
    buying_ = false;
    lastOutcome_ = "purchase failed";
    SetBackInteractable(true);
}

void RoulettePopUp::ClosePopUp() {
    FadePopUp* fader = _fadePopUp.Get();
    // closing_ stops a second tap during the 0.3 s wait from running the callback twice. Without a
    // fader the pop-up does not close at all.
    if (!Clickable() || !fader || closing_) return;
    closing_ = true;
    engine::Weak<RoulettePopUp> self(this);
    fader->WaitFor(0.3f, [self] {
        RoulettePopUp* p = self.Get();
        if (!p) return;
        GEvent_PopUpRoulette_Closed e;
        e.UserEvent = true;
        e.Description = "RoulettePopUp: Clicked";
        e.FireEvent();
        SetNoAndroidBack(false);
        FadePopUp* f = p->_fadePopUp.Get();
        // The pop-up is made invisible while DoOnClose runs, then gets its alpha back so that the
        // next opening is not transparent.
        if (f) f->SetAlpha(0);
        if (DoOnClose) DoOnClose();
        if (f) f->SetAlpha(1);
        p->gameObject()->SetActive(false);
        ComeFromNotification = false;
        p->closing_ = false;
    });
}

void RoulettePopUp::DumpState(nlohmann::json& out) const {
    out["open"] = gameObject()->ActiveSelf();
    out["clickable"] = _Clickable;
    out["animator"] = {{"Open", MainAnimator.Open},
                       {"Spin", MainAnimator.Spin},
                       {"SpinButton", MainAnimator.SpinButton},
                       {"RewardPanel", MainAnimator.RewardPanel}};
    // Written as null when no prize is held, so the key is present in every dump.
    out["chest"] = chestData ? nlohmann::json{{"key", chestData->Currency_Key}, {"amount", chestData->Amount},
                                              {"video", chestData->VideoRewarded_Amount}}
                             : nlohmann::json();
    out["buying"] = buying_;
    out["outcome"] = lastOutcome_;
    if (const engine::Label* l = spinsLeftText.Get()) {
        out["spinsText"] = l->text();
        out["spinsShown"] = l->gameObject()->ActiveSelf();
    }
    if (const TButton* b = backButton.Get()) out["backInteractable"] = b->Interactable();
}
