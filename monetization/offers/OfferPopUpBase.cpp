/*
 * Runs the life of an offer pop-up for its subclasses: opening, open, buying, closing, closed.
 * InitializePopUp starts the entrance, a subclass's Buy either settles at once or calls
 * AwaitStore, and the store's answer leads to ClosePopUp or back to the open state. Callbacks
 * check the state first, so late or repeated ones are ignored. Finish hides the object and hands
 * the result to the subclass's close action.
 */
#include "monetization/offers/OfferPopUpBase.h"

#include <utility>

#include "framework/GEvents.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "ui/sound/SoundSystem.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/TButton.h"

// The bound flag, state and event tokens are not copied, so a clone attaches click handlers of its
// own that call the clone.
OfferPopUpBase::OfferPopUpBase(const OfferPopUpBase& o)
    : AdvancedPopUp(o), animator(o.animator), buyBtn(o.buyBtn), closeBtn(o.closeBtn) {}

void OfferPopUpBase::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(animator);
    map.RemapField(buyBtn);
    map.RemapField(closeBtn);
}

// Gives 0 when no profile is loaded, so analytics calls need no check of their own.
int OfferPopUpBase::Rank() {
    Profile* p = ProfileServices::Get().Profile_();
    return p ? p->CurrentRank() : 0;
}

void OfferPopUpBase::AnnouncePurchase() {
    GEvent_OnBoosterAmountUpdated e;
    e.FireEvent();
    if (SoundSystem* s = SoundSystem::i()) s->PlayClipAlias("buy");
}

void OfferPopUpBase::Awake() { Bind(); }

// The store handlers capture this object and must not remain registered after it is destroyed.
void OfferPopUpBase::OnDestroy() { Unsubscribe(); }

// Reached from both Awake and InitializePopUp. Without the flag each click would run Buy or
// ClosePopUp twice.
void OfferPopUpBase::Bind() {
    if (bound_) return;
    bound_ = true;
    if (TButton* b = buyBtn.Get()) b->OnClick.Add([this] { Buy(); });
    if (TButton* b = closeBtn.Get()) b->OnClick.Add([this] { ClosePopUp(); });
}

// Makes a reused pop-up usable again, as the last purchase may have left its buttons disabled. It
// does not reset purchaseCompleted; the subclass does that with the new offer.
void OfferPopUpBase::InitializePopUp() {
    Bind();
    showing_.Begin();
    state_ = State::Opening;
    interactable = false;
    AndroidBackClosable = true;
    if (TButton* c = closeBtn.Get()) {
        c->Interactable(true);
        c->gameObject()->SetActive(true);
    }
    if (TButton* b = buyBtn.Get()) b->Interactable(true);
    OnOpening();
    showing_.Enter(animator.Get(), [this] {
        // An entrance that ends after the state has moved on must not reopen the pop-up.
        if (state_ != State::Opening) return;
        state_ = State::Open;
        interactable = true;
    });
}

// Disables the buy button only; the caller handles the close button.
void OfferPopUpBase::AwaitStore() {
    state_ = State::Buying;
    if (TButton* b = buyBtn.Get()) b->Interactable(false);
    // Drops earlier handlers first, so a second attempt is not answered twice.
    Unsubscribe();
    completedToken_ = IAPManager_Template::OnPurchaseCompleted.Add(
        [this](const std::string& id, const platform::store::Product& product) { OnPurchaseCompleted(id, product); },
        this);
    failedToken_ = IAPManager_Template::OnPurchaseHasFailed.Add(
        [this](const std::string& id, PurchaseFailureReasonIAP reason) { OnPurchaseFailed(id, reason); }, this);
}

// Clearing the tokens makes repeated calls harmless.
void OfferPopUpBase::Unsubscribe() {
    if (completedToken_) IAPManager_Template::OnPurchaseCompleted.Remove(completedToken_);
    if (failedToken_) IAPManager_Template::OnPurchaseHasFailed.Remove(failedToken_);
    completedToken_ = {};
    failedToken_ = {};
}

void OfferPopUpBase::BackToOpen() {
    state_ = State::Open;
    interactable = true;
    if (TButton* c = closeBtn.Get()) c->Interactable(true);
    if (TButton* b = buyBtn.Get()) b->Interactable(true);
}

void OfferPopUpBase::OnPurchaseCompleted(const std::string&, const platform::store::Product&) {
    if (state_ != State::Buying) return;
    Unsubscribe();
    // The purchase manager credited the rewards and saved before this.
    AnnouncePurchase();
    OnBoughtFromStore();
    purchaseCompleted = true;
    // ClosePopUp returns early unless the pop-up is ready, so the Buying state has to be left
    // first.
    state_ = State::Open;
    interactable = true;
    ClosePopUp();
}

void OfferPopUpBase::OnPurchaseFailed(const std::string&, PurchaseFailureReasonIAP) {
    if (state_ != State::Buying) return;
    Unsubscribe();
    purchaseCompleted = false;
    BackToOpen();
}

// Shared by the close button and successful purchases. Moving to Closing at once means a second
// call cannot start another exit.
void OfferPopUpBase::ClosePopUp() {
    if (!Ready()) return;
    interactable = false;
    state_ = State::Closing;
    showing_.Exit(animator.Get(), gameObject()->ActiveInHierarchy(), [this] { Finish(); });
}

void OfferPopUpBase::Finish() {
    if (state_ != State::Closing) return;
    state_ = State::Closed;
    gameObject()->SetActive(false);
    // Run once: the next opener sets its own.
    auto close = std::exchange(CloseAction(), nullptr);
    // The action was taken out before this call, so it can set a new one for the next showing
    // without losing it.
    if (close) close(purchaseCompleted);
}

void OfferPopUpBase::DumpState(nlohmann::json& out) const {
    // Indexed by the numeric value of the state, so the order must follow the State enum.
    static const char* names[] = {"closed", "opening", "open", "buying", "closing"};
    out["state"] = names[static_cast<int>(state_)];
    out["interactable"] = interactable;
    out["purchaseCompleted"] = purchaseCompleted;
}
