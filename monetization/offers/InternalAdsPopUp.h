#pragma once

// The booster offer pop-up, one-instance pop-up "InternalAdsPopUp": an amount of one booster
// for a price, paid through the store (IN_APP_PURCHASE, a catalogue product) or with coins
// (MONEY). The own-offers manager hands it the offer through InternalAdsManager's hook and
// waits for its close action.
//
//   InternalAdsPopUp::DoOnClose = [](bool bought) { ... };   // set by the opener before showing
//   InternalAdsPopUp::ORIGIN = OriginEnums::MENU;
//   InternalAdsManager::InitBoosterPurchaseData(data);
//   PopUp_Template::ShowAdvancedPopUp(InternalAdsPopUp::ALIAS);
//
// A coins offer whose balance falls short opens the store ("MarketPopUp") over it and stays
// open; a price that is not a whole number is refused (logged) and the close button stays
// usable. A store offer buys through the purchase manager; a refused or failed purchase leaves
// the offer open and closable. Escape closes it.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Object.h"
#include "monetization/offers/InternalAdsManager.h"
#include "monetization/offers/OfferPopUpBase.h"
#include "player/profile/RewardData.h"

namespace engine {
class Label;
}

class InternalAdsPopUp : public engine::ComponentT<InternalAdsPopUp, OfferPopUpBase> {
  public:
    static constexpr const char* ALIAS = "InternalAdsPopUp";
    static constexpr const char* TEMPLATE = "PopUpPrefabs/InternalAdsPopUp";
    // The coins price: the number, then the text renderer's coin icon.
    static constexpr const char* COINS_PRICE_FORMAT = "{0}<sprite name=\"coins\">";

    // Run once when the pop-up has closed, with whether the offer was bought.
    static inline std::function<void(bool bought)> DoOnClose;
    static inline OriginEnums ORIGIN = OriginEnums::MENU;

    engine::Weak<engine::Label> amountText, priceText, lastPriceText;
    // The struck line drawn over the "before" price (shown with it).
    engine::Weak<engine::GameObject> lastPriceGO;
    // One content object per booster name.
    std::vector<std::pair<std::string, engine::Weak<engine::GameObject>>> contents;

    const BoosterPurchaseData& Offer() const { return boosterPurchaseData; }

    void InitializeBoosterPurchaseData(const BoosterPurchaseData& data);
    void Buy() override;
    // The reward of a coins offer: one of the four premium boosters, else none.
    static std::vector<RewardData> GetRewardData(const std::string& boosterName, int amount);
    // The whole number of a coins price text; none for anything else ("12a", "", "-3").
    static std::optional<int> ParseCoins(const std::string& text);

    void Awake() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;
    InternalAdsPopUp() = default;
    InternalAdsPopUp(const InternalAdsPopUp& o);
    void RemapReferences(const engine::CloneMap& map) override;

  protected:
    void OnOpening() override;
    void OnBoughtFromStore() override;
    std::function<void(bool bought)>& CloseAction() override { return DoOnClose; }

  private:
    BoosterPurchaseData boosterPurchaseData;
    std::string refusal_;
    static inline const InternalAdsPopUp* hookOwner_ = nullptr;
};

// The template "PopUpPrefabs/InternalAdsPopUp".
void RegisterInternalAdsPopUp();
