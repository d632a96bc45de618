#pragma once

// What the two offer pop-ups ("InternalAdsPopUp", "SpecialOfferPopUp") share: their buy and
// close buttons, the window's panel animation and the run from closed through opening, open,
// buying (the store asked) and closing back to closed. A pop-up derives through
//
//   class MyOfferPopUp : public engine::ComponentT<MyOfferPopUp, OfferPopUpBase> { ... };
//
// and gives what is its own: the fill and the showing's analytics (OnOpening), its Buy, the
// analytics of a store purchase that went through (OnBoughtFromStore) and its static close
// action (CloseAction). A clone copies the references only (its buttons are bound afresh) and
// RemapReferences points them at the clone's own objects.

#include <functional>
#include <string>

#include "engine/Object.h"
#include "framework/GEvent.h"
#include "monetization/purchases/IAPManager.h"
#include "ui/popups/PopUps.h"
#include "ui/widgets/Panels.h"

class TButton;

class OfferPopUpBase : public AdvancedPopUp {
  public:
    engine::Weak<Template_Animation_UIPanel> animator;
    engine::Weak<TButton> buyBtn, closeBtn;

    bool Interactable() const { return interactable; }
    void Interactable(bool value) { interactable = value; }
    bool PurchaseCompleted() const { return purchaseCompleted; }

    void InitializePopUp() override;
    void ClosePopUp() override;
    virtual void Buy() = 0;
    void OnPurchaseCompleted(const std::string& id, const platform::store::Product& product);
    void OnPurchaseFailed(const std::string& name, PurchaseFailureReasonIAP reason);

    void Awake() override;
    void OnDestroy() override;
    // The run's state, whether it takes input and whether the last purchase completed.
    void DumpState(nlohmann::json& out) const override;
    void RemapReferences(const engine::CloneMap& map) override;

  protected:
    enum class State { Closed, Opening, Open, Buying, Closing };

    OfferPopUpBase() = default;
    OfferPopUpBase(const OfferPopUpBase& o);

    // Called on every opening once the buttons are back on, before the panel plays.
    virtual void OnOpening() = 0;
    // Called when the store's purchase went through, before the pop-up closes.
    virtual void OnBoughtFromStore() = 0;
    // The pop-up's own close action (its static DoOnClose).
    virtual std::function<void(bool bought)>& CloseAction() = 0;

    // Open and taking input.
    bool Ready() const { return interactable && state_ == State::Open; }
    // The store is asked: the buy button goes off until it answers through OnPurchaseCompleted
    // or OnPurchaseFailed. The caller starts the purchase right after.
    void AwaitStore();
    // Back to open after a purchase that did not happen, both buttons usable.
    void BackToOpen();
    // What every purchase ends with: the booster counters are told and the buy sound plays.
    static void AnnouncePurchase();
    static int Rank();

    bool purchaseCompleted = false;
    bool interactable = false;

  private:
    void Bind();
    void Unsubscribe();
    void Finish();

    bool bound_ = false;
    State state_ = State::Closed;
    PanelOpenings showing_;
    GEventListenerToken completedToken_, failedToken_;
};
