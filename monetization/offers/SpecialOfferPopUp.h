#pragma once

// The timed special offer: the one-instance pop-up "SpecialOfferPopUp", which shows the
// profile's running offer and sells it as the catalogue's special-offer product, and the home
// screen's badge `SpecialOfferUI`, shown while an offer runs, counting down to its end and
// opening the pop-up when pressed.
//
//   SpecialOfferPopUp::DoOnClose = [](bool bought) { ... };   // set by the opener
//   SpecialOfferPopUp::ORIGIN = OriginEnums::MENU;
//   PopUp_Template::ShowAdvancedPopUp(SpecialOfferPopUp::ALIAS);
//   special_offer_badge::Build(homeCanvasRoot);                  // the badge on the home screen
//
// The pop-up shows the content object of the offer's `ID` (its child "TitleText" carries the
// offer's title) and the amounts of its first two rewards; an offer with fewer rewards, or
// without a content object, shows what it has, hides the missing parts and logs it. Escape
// closes it.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Object.h"
#include "framework/GEvent.h"
#include "framework/GEvents.h"
#include "framework/time/DateTime.h"
#include "monetization/offers/OfferPopUpBase.h"
#include "monetization/offers/OriginEnums.h"

namespace engine {
class Image;
class Label;
}  // namespace engine
class TButton;

class SpecialOfferPopUp : public engine::ComponentT<SpecialOfferPopUp, OfferPopUpBase> {
  public:
    static constexpr const char* ALIAS = "SpecialOfferPopUp";
    static constexpr const char* TEMPLATE = "PopUpPrefabs/SpecialOfferPopUp";
    static constexpr const char* TITLE_TEXT = "TitleText";

    // Run once when the pop-up has closed, with whether the last purchase completed.
    static inline std::function<void(bool bought)> DoOnClose;
    static inline OriginEnums ORIGIN = OriginEnums::MENU;

    engine::Weak<engine::Label> booster1AmountText, booster2AmountText, priceText, fakePriceText;
    // The reward slots (their picture and amount) that a short offer hides.
    engine::Weak<engine::GameObject> booster1Slot, booster2Slot;
    engine::Weak<engine::Image> booster1Image, booster2Image;
    // One content object per offer id.
    std::vector<std::pair<std::string, engine::Weak<engine::GameObject>>> contents;

    const std::string& OfferId() const { return offerId_; }

    void Buy() override;

    void DumpState(nlohmann::json& out) const override;
    SpecialOfferPopUp() = default;
    SpecialOfferPopUp(const SpecialOfferPopUp& o);
    void RemapReferences(const engine::CloneMap& map) override;

  protected:
    void OnOpening() override;
    void OnBoughtFromStore() override;
    std::function<void(bool bought)>& CloseAction() override { return DoOnClose; }

  private:
    void Fill();

    std::string offerId_;
    std::vector<std::string> missing_;
};

// The home screen's badge: shown while a special offer runs, with the offer's title, its first
// two rewards and the time left; pressing it opens the pop-up with the badge's own origin.
class SpecialOfferUI : public engine::ComponentT<SpecialOfferUI> {
  public:
    engine::Weak<TButton> button;
    OriginEnums origin = OriginEnums::MENU;
    engine::Weak<engine::Label> titleText, timeText, booster1Amount, booster2Amount;
    std::vector<engine::Weak<engine::Image>> booster1Images, booster2Images;
    // The reward slots hidden for an offer with fewer rewards.
    engine::Weak<engine::GameObject> booster1Slot, booster2Slot;

    void ActiveSpecialOfferListener(const GEvent_ActiveSpecialOffer& payload);
    void OnTimeUpdateListener(DateTime now);
    void ShowSpecialOffer();
    // Registers for GEvent_ActiveSpecialOffer and the button (again: the earlier registration
    // goes); Awake does it, and the builder for a badge made on an inactive screen.
    void Listen();
    bool Ticking() const { return tickId_ != 0; }

    void Awake() override;
    void OnDisable() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;
    SpecialOfferUI() = default;
    SpecialOfferUI(const SpecialOfferUI& o);
    // A badge built on a screen that never became active is never awoken, so it sees no
    // OnDestroy: its registrations go with it here.
    ~SpecialOfferUI() override;
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    void Fill();
    void Show(bool active);
    void StopTicking();

    GEventListenerToken activeToken_;
    int tickId_ = 0;
    bool shown_ = false;
    bool clickBound_ = false;
    int resets_ = 0;
};

namespace special_offer_badge {
// Puts the badge on the home screen's canvas root (hidden until an offer runs).
SpecialOfferUI* Build(engine::GameObject* homeCanvas);
}  // namespace special_offer_badge

// The template "PopUpPrefabs/SpecialOfferPopUp".
void RegisterSpecialOfferPopUp();
