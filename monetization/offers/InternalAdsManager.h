#pragma once

// The game's own offers (module "InternalAds"): now and then a premium booster pack sold
// through the store in the booster offer pop-up, and a timed special offer (a bundle sold as
// the catalogue's special-offer product) shown in the special-offer pop-up and counted down by
// the home screen's badge. Numbers come from the remote "INTERNAL_ADS"; times are read from the
// device's local clock (DateTime::Now) and the next offer times are kept in memory only; the
// running special offer lives in the profile.
//
//   co_await InternalAdsManager::i()->CheckSpecialOffer(OriginEnums::MENU);         // may show it
//   co_await InternalAdsManager::i()->CheckBoosterInterstitial(OriginEnums::MENU);  // may show one
//   InternalAdsManager::i()->ActiveAndShowBestSpecialOffer(OriginEnums::BOOSTERS);
//
// Every show returns a main-thread task that ends when its pop-up has closed (the pop-up's
// close action completes it). Showing a pop-up again before it closed releases the earlier
// waiter, so no awaiting command is left hanging; a check that cannot offer anything (no
// product for the drawn booster, no special offers configured, the pop-up not registered)
// logs why and ends at once, so the home screen's start-up goes on.

#include <functional>
#include <string>

#include "engine/Object.h"
#include "engine/Task.h"
#include "framework/VelmorInitializer.h"
#include "framework/time/DateTime.h"
#include "monetization/offers/OriginEnums.h"

class BoosterBase;
class IAPProduct;
class Profile;
class InternalAds_RCSettings;
struct SpecialOfferData;

enum class InternalAdPurchaseType : int { MONEY = 0, IN_APP_PURCHASE = 1 };

// One booster offer as the booster offer pop-up shows it.
struct BoosterPurchaseData {
    std::string boosterID;  // the booster's name
    int amount = 0;
    std::string price;      // coins as a decimal number (MONEY) or the store's price text
    std::string fakePrice;  // the struck "before" price (store-paid offers)
    InternalAdPurchaseType purchaseType = InternalAdPurchaseType::IN_APP_PURCHASE;
};

class InternalAdsManager : public engine::ComponentT<InternalAdsManager> {
  public:
    using InitializeBoosterPurchaseData = std::function<void(const BoosterPurchaseData&)>;
    // Set by the booster offer pop-up when it is created: hands it the offer to show.
    static inline InitializeBoosterPurchaseData InitBoosterPurchaseData;

    // The running manager; when none is stored, the first one among the loaded objects.
    static InternalAdsManager* i();

    void Initialize();

    engine::Task<void> CheckBoosterInterstitial(OriginEnums origin);
    engine::Task<void> CheckSpecialOffer(OriginEnums origin);
    engine::Task<void> ShowSpecialOffer(OriginEnums origin);
    // The same show for a caller that goes on under the pop-up: nothing waits for its close
    // (so nothing is left waiting when the game ends with the pop-up open).
    void OpenSpecialOffer(OriginEnums origin);
    void ActiveAndShowBestSpecialOffer(OriginEnums origin);
    engine::Task<void> ShowInternalAdPurchase(const BoosterBase& booster, const IAPProduct& product,
                                              OriginEnums origin);
    // A coins-paid offer of `BOOSTERS_AMOUNT` boosters at the booster's `BOOSTERS_PRICE`;
    // `onClose` learns whether the player bought. A booster without a price shows nothing
    // (logged) and `onClose` hears false at once.
    void ShowInternalAdMoney(const BoosterBase& booster, std::function<void(bool bought)> onClose);

    void ResetSpecialOffer();
    bool IsSpecialOfferActive() const;
    void InitBoosterTime();
    void InitSpecialOffer();

    DateTime BoosterInterstitialTime() const { return boosterInterstitialTime; }
    DateTime SpecialOfferInitTime() const { return specialOfferInitTime; }

    // Forgets the singleton and the pop-ups' hook (a fresh run).
    static void ResetStaticState();

    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;

  private:
    static Profile* CurrentProfile();
    static const InternalAds_RCSettings& Settings();
    void StartSpecialOffer(Profile& profile, const SpecialOfferData& offer);

    DateTime boosterInterstitialTime;
    DateTime specialOfferInitTime;
    int boosterOffersShown_ = 0;
    int specialOffersShown_ = 0;
    static inline engine::Weak<InternalAdsManager> instance_;
};

class InternalAdsInitializer : public VelmorInitializerT<InternalAdsInitializer> {
  public:
    static constexpr const char* Name = "InternalAds";
    static constexpr bool isRequiredVelmor = false;
    static constexpr const char* ScriptingSymbol = "VM_IADS";
    static std::vector<std::string> Dependencies() { return {"GameFlow: Data Load", "Remote Config"}; }
    void Initialize(VelmorInitParameters parameters) override;
};

// Registers the module and the two pop-ups' templates (and forgets an earlier run's state).
void RegisterInternalAdsModules();
