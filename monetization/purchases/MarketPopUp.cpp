/*
 * Runs the store window from opening to closing and keeps its product list in step with the
 * profile's sale. InitializePopUp checks the purchase manager, subscribes to completed purchases,
 * builds the list and starts the enter animation; ClosePopUp plays the exit and deactivates the
 * object. A finished purchase or the end of a sale leads back to RegeneratePopUp, which rebuilds
 * everything from the catalogue and the current profile. Timer, purchase and sale listeners live
 * only while the window is enabled: OnDisable removes them all.
 */
#include "monetization/purchases/MarketPopUp.h"

#include <algorithm>

#include "engine/Resources.h"
#include "engine/gfx/EventSystem.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/RectTransform.h"
#include "framework/Extensions.h"
#include "framework/Trace.h"
#include "framework/time/TimeSystem.h"
#include "monetization/ads/AdManager.h"
#include "monetization/purchases/IAPIds.h"
#include "monetization/purchases/IAPManager.h"
#include "monetization/purchases/IAPSale.h"
#include "online/social/FB_Controller.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "ui/localization/Localization.h"
#include "ui/sound/SoundSystem.h"
#include "ui/toasts/Toast.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/TButton.h"

namespace {

// Asked for anew at each use, because loading can replace the profile; callers handle null.
Profile* CurrentProfile() { return ProfileServices::Get().Profile_(); }

}  // namespace

// State, bound_, the opening and rebuild counters and the listener tokens are left at their
// defaults. A copy therefore starts closed, binds its own buttons and never removes a listener
// that belongs to the source. A new field that should survive cloning has to be added here by
// hand.
NewMarket::NewMarket(const NewMarket& o)
    : ComponentT(o),
      scrollRectMarket(o.scrollRectMarket),
      DTO_GO(o.DTO_GO),
      DTO_Text(o.DTO_Text),
      spinAlertsText(o.spinAlertsText),
      Pool_Bundles(o.Pool_Bundles),
      Pool_Coins(o.Pool_Coins),
      Original_Bundle(o.Original_Bundle),
      Original_Coins(o.Original_Coins),
      RT_ToSpawn_Bundle(o.RT_ToSpawn_Bundle),
      RT_ToSpawn_Coins(o.RT_ToSpawn_Coins),
      RewardsIMG(o.RewardsIMG),
      mySale(o.mySale),
      animator(o.animator),
      closeBtn(o.closeBtn),
      spinsBtn(o.spinsBtn),
      bundlesTitle(o.bundlesTitle),
      coinsTitle(o.coinsTitle) {}

// A fresh copy still refers to the source's labels, slates and buttons; each such field is passed
// through the map to reach the copy's counterpart. RewardsIMG stays shared and mySale is plain
// data, so neither is listed.
void NewMarket::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(scrollRectMarket);
    map.RemapField(DTO_GO);
    map.RemapField(DTO_Text);
    map.RemapField(spinAlertsText);
    for (auto& s : Pool_Bundles) map.RemapField(s);
    for (auto& s : Pool_Coins) map.RemapField(s);
    map.RemapField(Original_Bundle);
    map.RemapField(Original_Coins);
    map.RemapField(RT_ToSpawn_Bundle);
    map.RemapField(RT_ToSpawn_Coins);
    map.RemapField(animator);
    map.RemapField(closeBtn);
    map.RemapField(spinsBtn);
    map.RemapField(bundlesTitle);
    map.RemapField(coinsTitle);
}

// The result is cached even when it is empty, so a missing or unreadable resource is not tried
// again in this run. An exception while parsing is logged and leaves the dictionary empty, never
// null.
std::shared_ptr<const ImageSerDic> NewMarket::LoadImages() {
    static std::shared_ptr<const ImageSerDic> loaded;
    if (loaded) return loaded;
    auto images = std::make_shared<ImageSerDic>();
    if (std::optional<nlohmann::json> j = engine::Resources::LoadJson(IMAGES)) {
        try {
            if (std::shared_ptr<ImageDictionary> d = ImageDictionary::FromJson(*j)) *images = d->ImagesDictionary;
        } catch (const std::exception& e) {
            Trace::LogError(std::string("NewMarket: the store's pictures cannot be read: ") + e.what());
        }
    }
    loaded = images;
    return loaded;
}

void NewMarket::Awake() { Bind(); }

// Reached from both Awake and InitializePopUp, whichever comes first; bound_ keeps the buttons
// from getting a second listener and acting twice per press.
void NewMarket::Bind() {
    if (bound_) return;
    bound_ = true;
    if (!RewardsIMG) RewardsIMG = LoadImages();
    if (TButton* b = closeBtn.Get()) b->OnClick.Add([this] { ClosePopUp(); });
    if (TButton* b = spinsBtn.Get()) b->OnClick.Add([this] { ShowSpinPanel(); });
}

void NewMarket::InitializePopUp() {
    Bind();
    // Numbers this opening, so an animation callback left over from an earlier one can be told
    // apart and ignored.
    ++opening_;
    lastToast_.clear();
    AndroidBackClosable = true;
    IAPManager* manager = IAPManager::i();
    // Without a working purchase manager the store gives up before it hides the banner, subscribes
    // or builds slates, so nothing has to be undone here.
    if (!manager || !manager->UseIAP() || !manager->isInitialized()) {
        lastToast_ = Localization::Translate(NOT_READY);
        Toast::ShowToast(lastToast_);
        state_ = State::Closed;
        gameObject()->SetActive(false);
        return;
    }
    state_ = State::Opening;
    AdManager::Banner_Hide();
    Subscribe();
    RegeneratePopUp(false, true);
    // The roulette is a pop-up of its own capability: without it the button would do nothing.
    if (TButton* b = spinsBtn.Get()) b->gameObject()->SetActive(PopUp_Template::HasAdvancedPopUp(PopUp::ROULETTE_ADV_POPUP));
    const int opening = opening_;
    // The state test matters as well as the number: if the player closes during the enter
    // animation, a late callback must not turn Closing back into Open.
    auto opened = [this, opening] {
        if (opening == opening_ && state_ == State::Opening) state_ = State::Open;
    };
    if (Template_Animation_UIPanel* a = animator.Get())
        a->StartEnterAnimation(opened);
    else
        opened();
}

// A second call while closing is ignored, so the exit animation starts once. With no animator, or
// on an object not active in the hierarchy, the close completes at once instead of waiting for an
// animation.
void NewMarket::ClosePopUp() {
    if (state_ == State::Closed || state_ == State::Closing) return;
    state_ = State::Closing;
    const int opening = opening_;
    auto finish = [this, opening] {
        // If the window was reopened meanwhile, say as opening 4 while this callback holds 3, the
        // stale callback leaves it alone.
        if (opening == opening_) CloseAfterAnim();
    };
    Template_Animation_UIPanel* a = animator.Get();
    if (a && gameObject()->ActiveInHierarchy())
        a->StartExitAnimation(finish);
    else
        finish();
}

void NewMarket::CloseAfterAnim() {
    if (state_ == State::Closed) return;
    state_ = State::Closed;
    gameObject()->SetActive(false);
}

// Covers deactivation from outside as well as a normal close. With the state already Closed, a
// pending exit callback then does nothing in CloseAfterAnim.
void NewMarket::OnDisable() {
    Unsubscribe();
    StopCountdown();
    state_ = State::Closed;
}

void NewMarket::Subscribe() {
    // Removed first: never subscribed twice.
    if (purchaseToken_) IAPManager::OnPurchaseCompleted.Remove(purchaseToken_);
    // The listener holds a weak reference, so a purchase completing after the window is destroyed
    // finds null rather than a dangling pointer.
    engine::Weak<NewMarket> self(this);
    purchaseToken_ = IAPManager::OnPurchaseCompleted.Add([self](const std::string& id, const platform::store::Product&) {
        if (NewMarket* m = self.Get()) m->Purchase_Listener(id);
    });
}

void NewMarket::Unsubscribe() {
    if (purchaseToken_) IAPManager::OnPurchaseCompleted.Remove(purchaseToken_);
    purchaseToken_ = {};
}

// Drops the tick and the sale-over listener together. It can run from inside either callback,
// since both may lead to a rebuild.
void NewMarket::StopCountdown() {
    if (tickId_) TimeSystem::OnTimerUpdate.Remove(tickId_);
    tickId_ = 0;
    if (saleOverToken_) GEvent_IAPS_SaleIsOver::UnregisterListener(saleOverToken_);
    saleOverToken_ = {};
}

// Reuse relies on RegeneratePopUp having deactivated the whole pool first: an active slate counts
// as taken in this rebuild. The slate is activated before it is returned, so the next call skips
// it. Returns null when a copy is needed but the template or parent is gone.
NewMarketSlate* NewMarket::TakeSlate(std::vector<engine::Weak<NewMarketSlate>>& pool, NewMarketSlate* original,
                                     engine::RectTransform* parent) {
    for (auto& s : pool)
        if (NewMarketSlate* slate = s.Get(); slate && !slate->gameObject()->ActiveSelf()) {
            slate->gameObject()->SetActive(true);
            return slate;
        }
    if (!original || !parent) return nullptr;
    engine::GameObject* copy = engine::Instantiate(original->gameObject(), parent->gameObject());
    engine::RectTransform::Of(copy)->localScale = {1, 1, 1};
    NewMarketSlate* slate = copy->GetComponent<NewMarketSlate>();
    pool.emplace_back(slate);
    copy->SetActive(true);
    return slate;
}

void NewMarket::RegeneratePopUp(bool, bool) {
    ++rebuilds_;
    for (auto* pool : {&Pool_Bundles, &Pool_Coins})
        for (auto& s : *pool)
            if (NewMarketSlate* slate = s.Get()) slate->gameObject()->SetActive(false);

    Profile* profile = CurrentProfile();
    // A copy, so the list and the countdown's expiry come from the same moment even if the
    // profile's record changes later.
    mySale = profile ? profile->Sale() : IAP_Sale::New();
    const bool sale = mySale.isOnSale();
    auto clicked = [this](const std::string& id) { SlateClicked(id); };

    int bundles = 0, coins = 0;
    for (const std::string& key : IAPIds::Keys()) {
        const IAPProduct* p = IAPIds::Find(key);
        // The last test makes the two lists exclusive: with a sale on, products at normal price
        // are skipped; with none, the discounted ones are.
        if (!p || p->ManualIAP() || !p->hasProduct || p->Sale.isOnSale() != sale) continue;
        const MarketTypeEnum section = p->MarketType();
        if (section != MarketTypeEnum::Bundle && section != MarketTypeEnum::Coins) continue;  // "Bees" never
        const bool bundle = section == MarketTypeEnum::Bundle;
        auto& pool = bundle ? Pool_Bundles : Pool_Coins;
        NewMarketSlate* slate = TakeSlate(pool, (bundle ? Original_Bundle : Original_Coins).Get(),
                                          (bundle ? RT_ToSpawn_Bundle : RT_ToSpawn_Coins).Get());
        if (!slate) continue;
        slate->Initialize(clicked, key, RewardsIMG);
        if (bundle) {
            // At its place in the pool (the template stays first).
            const auto at = std::find_if(pool.begin(), pool.end(), [slate](auto& w) { return w.Get() == slate; });
            // Pool entry 0 goes to sibling index 1, entry 1 to index 2, and so on. Reused slates
            // thus return to the same places, and bundles follow catalogue order.
            slate->gameObject()->SetSiblingIndex(static_cast<std::size_t>(at - pool.begin()) + 1);
            ++bundles;
        } else {
            // Moving each coin slate to the end as it is filled also gives catalogue order,
            // whatever order an earlier rebuild left.
            slate->gameObject()->SetAsLastSibling();
            ++coins;
        }
        // Sent on every rebuild, so a product still listed after a purchase is reported again.
        FB_Controller::LogViewContentEvent(key, p->Iso_Currency(), p->Price());
    }
    if (engine::GameObject* t = bundlesTitle.Get()) t->SetActive(bundles > 0);
    if (engine::GameObject* t = coinsTitle.Get()) t->SetActive(coins > 0);
    if (engine::ScrollRect* scroll = scrollRectMarket.Get()) {
        scroll->vertical = Pool_Bundles.size() > 1;
        scroll->StopMovement();
    }

    // Old listeners go before new ones are added; otherwise each rebuild during a sale would leave
    // another countdown running.
    StopCountdown();
    if (engine::GameObject* dto = DTO_GO.Get()) dto->SetActive(sale);
    if (sale) {
        engine::Weak<NewMarket> self(this);
        tickId_ = TimeSystem::OnTimerUpdate.Add([self](DateTime now) {
            if (NewMarket* m = self.Get()) m->UpdateDTO(now);
        });
        saleOverToken_ = GEvent_IAPS_SaleIsOver::RegisterListener([self](GEvent_IAPS_SaleIsOver&) {
            if (NewMarket* m = self.Get()) m->SaleIsOver_listener();
        });
        // Fills the label now rather than at the first tick. If the sale has just ended, this
        // starts a nested rebuild, which finds no sale and stops there.
        UpdateDTO(DateTime::Now());
    }
    RefreshSpinsAlert();
}

// Whether the sale is still on is asked of the live profile, which also catches a profile replaced
// by a load; the time left comes from the copy in mySale.
void NewMarket::UpdateDTO(DateTime now) {
    Profile* profile = CurrentProfile();
    // The sale ended (or was cancelled) since the list was built: the normal products again.
    if (!profile || !profile->Sale().isOnSale()) {
        SaleIsOver_listener();
        return;
    }
    TimeSpan left = DateTime::FromBinary(mySale._expiryDate) - now;
    // An expiry one second behind the tick's clock would give minus one second; it shows as zero.
    if (left < TimeSpan::Zero()) left = TimeSpan::Zero();
    if (engine::Label* t = DTO_Text.Get())
        t->SetText(Extensions::ToString_DaysToSeconds_digitalFormat(Extensions::TimeSpan(left.Ticks)));
}

void NewMarket::SaleIsOver_listener() { RegeneratePopUp(); }

void NewMarket::RefreshSpinsAlert() {
    CurrencyManager* cm = CurrencyManager::i();
    // An unknown balance reads as none.
    const int spins = std::max(0, cm ? cm->GetCurrency(CurrencyManager::ROULETTE) : 0);
    if (engine::Label* t = spinAlertsText.Get()) {
        if (engine::GameObject* badge = t->gameObject()->Parent()) badge->SetActive(spins > 0);
        t->SetText(std::to_string(spins));
    }
}

// Presses during the enter animation count too, but not once closing has begun. Subscribing again
// before the purchase makes sure its completion is heard, still through a single listener.
void NewMarket::SlateClicked(const std::string& productId) {
    if (state_ != State::Open && state_ != State::Opening) return;
    Subscribe();
    if (IAPManager* m = IAPManager::i()) m->Purchase(productId);
}

void NewMarket::ShowSpinPanel() {
    if (state_ != State::Open) return;
    PopUp_Template::ReplaceAdvancedPopUp(*this, PopUp::ROULETTE_ADV_POPUP);
}

// The id is not compared with anything, so a purchase started elsewhere also refreshes an open
// store.
void NewMarket::Purchase_Listener(const std::string&) {
    if (SoundSystem* s = SoundSystem::i()) s->PlayClipAlias(BUY_SOUND);
    RegeneratePopUp();
}

// Gives the order on screen, not the order of the pools: slates at sibling indexes 3 and 1 come
// out as 1, 3. Sorting each pool separately keeps bundles ahead of coins.
std::vector<std::string> NewMarket::Listed() const {
    std::vector<std::pair<std::size_t, std::string>> shown;
    std::vector<std::string> out;
    for (const auto* pool : {&Pool_Bundles, &Pool_Coins}) {
        shown.clear();
        for (const auto& s : *pool)
            if (NewMarketSlate* slate = s.Get(); slate && slate->gameObject()->ActiveSelf())
                shown.emplace_back(slate->gameObject()->GetSiblingIndex(), slate->myProduct);
        std::sort(shown.begin(), shown.end());
        for (auto& [at, id] : shown) out.push_back(id);
    }
    return out;
}

void NewMarket::DumpState(nlohmann::json& out) const {
    static const char* names[] = {"closed", "opening", "open", "closing"};
    // The names are indexed by the enum's value, so their order must match State.
    out["state"] = names[static_cast<int>(state_)];
    out["listed"] = Listed();
    out["sale"] = mySale.isOnSale();
    out["countdown"] = DTO_GO && DTO_GO->ActiveSelf() && DTO_Text ? DTO_Text->text() : std::string();
    const engine::GameObject* badge = spinAlertsText ? spinAlertsText->gameObject()->Parent() : nullptr;
    out["spins"] = badge && badge->ActiveSelf() ? spinAlertsText->text() : std::string();
    out["rebuilds"] = rebuilds_;
    if (!lastToast_.empty()) out["toast"] = lastToast_;
}
