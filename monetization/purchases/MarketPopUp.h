#pragma once

// The store, one-instance pop-up "MarketPopUp": the catalogue's bundles and coin packs as
// slates (picture, rewards, price, no-ads marker, struck "before" price during a sale); a slate
// pressed buys its product through the purchase manager, and every completed purchase plays
// "buy" and rebuilds the list. During a saved sale only the discounted variants are listed,
// under a countdown to the sale's end; when the sale ends while the store is open the list
// comes back with the normal products. The spins button (with the free spins' badge) leads to
// the roulette and shows only when the game has one.
//
//   PopUp_Template::ShowAdvancedPopUp(NewMarket::ALIAS);   // "<MARKET_NOT_READY>" when the store
//                                                          // has not answered: no store then
//
// Slates are pooled: a rebuild deactivates every slate and takes, per listed product, the first
// inactive slate of its pool (or a new copy of the pool's template). Manual products, the
// "Bees" section and products the store does not sell are never listed; each listed product is
// reported to the social network as viewed content.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "framework/GEvent.h"
#include "framework/time/DateTime.h"
#include "framework/images/ImageDictionary.h"
#include "player/profile/ProfileRecords.h"
#include "ui/popups/PopUps.h"

namespace engine {
class Label;
class Image;
class RectTransform;
class ScrollRect;
}  // namespace engine
class IAPProduct;
class TButton;
class Template_Animation_UIPanel;

// One slate of the store: fills itself from a catalogue product and reports presses.
class NewMarketSlate : public engine::Component {
  public:
    engine::Weak<engine::GameObject> NoAdsGO;       // optional
    engine::Weak<engine::Label> PriceText;
    engine::Weak<engine::Label> PriceText_Discount;  // optional: the struck "before" price
    engine::Weak<engine::Image> MainImage;
    std::function<void(const std::string& productId)> OnClicked;
    std::string myProduct;  // the product's catalogue id
    std::shared_ptr<const ImageSerDic> imgDic;

    virtual void Initialize(std::function<void(const std::string&)> onClicked, const std::string& productId,
                            std::shared_ptr<const ImageSerDic> dictionary);
    virtual void UpdateUI();
    virtual void UpdateNoAds();
    virtual void UpdatePrices();
    virtual void UpdateImage();
    virtual void UpdateRewards() {}
    virtual void ButtonClicked();

    void Awake() override;
    void DumpState(nlohmann::json& out) const override;
    void RemapReferences(const engine::CloneMap& map) override;

  protected:
    NewMarketSlate() = default;
    NewMarketSlate(const NewMarketSlate& o);
    const IAPProduct* Product() const;
    // The dictionary's sprite for a key; null when the key is missing.
    std::shared_ptr<engine::Sprite> Picture(const std::string& key) const;

  private:
    bool bound_ = false;
};

// A bundle's slate: one picture and amount per reward.
class NewMarketSlate_Bundle : public engine::ComponentT<NewMarketSlate_Bundle, NewMarketSlate> {
  public:
    std::vector<engine::Weak<engine::Image>> boosters;
    std::vector<engine::Weak<engine::Label>> boostersAmount;  // same length as boosters

    void Initialize(std::function<void(const std::string&)> onClicked, const std::string& productId,
                    std::shared_ptr<const ImageSerDic> dictionary) override;
    void UpdateRewards() override;
    void RemapReferences(const engine::CloneMap& map) override;
    NewMarketSlate_Bundle() = default;
    NewMarketSlate_Bundle(const NewMarketSlate_Bundle&) = default;
};

// A coin pack's slate: the amount of its first reward.
class NewMarketSlate_SingleReward : public engine::ComponentT<NewMarketSlate_SingleReward, NewMarketSlate> {
  public:
    engine::Weak<engine::Label> AmountText;

    void UpdateRewards() override;
    void RemapReferences(const engine::CloneMap& map) override;
    NewMarketSlate_SingleReward() = default;
    NewMarketSlate_SingleReward(const NewMarketSlate_SingleReward&) = default;
};

class NewMarket : public engine::ComponentT<NewMarket, AdvancedPopUp> {
  public:
    static constexpr const char* ALIAS = "MarketPopUp";
    static constexpr const char* TEMPLATE = "PopUpPrefabs/MarketPopUp";
    static constexpr const char* NOT_READY = "<MARKET_NOT_READY>";
    static constexpr const char* BUY_SOUND = "buy";
    // The store's pictures by image key ("Market/MarketImages").
    static constexpr const char* IMAGES = "Market/MarketImages";

    engine::Weak<engine::ScrollRect> scrollRectMarket;
    engine::Weak<engine::GameObject> DTO_GO;
    engine::Weak<engine::Label> DTO_Text;
    engine::Weak<engine::Label> spinAlertsText;  // its parent is the badge
    std::vector<engine::Weak<NewMarketSlate>> Pool_Bundles, Pool_Coins;
    engine::Weak<NewMarketSlate> Original_Bundle, Original_Coins;
    engine::Weak<engine::RectTransform> RT_ToSpawn_Bundle, RT_ToSpawn_Coins;
    std::shared_ptr<const ImageSerDic> RewardsIMG;
    IAP_Sale mySale;

    // The view's parts the builder sets (found by name when unset).
    engine::Weak<Template_Animation_UIPanel> animator;
    engine::Weak<TButton> closeBtn, spinsBtn;
    engine::Weak<engine::GameObject> bundlesTitle, coinsTitle;

    void InitializePopUp() override;
    void ClosePopUp() override;
    // Rebuilds the list; both flags are kept for callers and change nothing.
    void RegeneratePopUp(bool avoidAnimation = false, bool launchAnalytics = false);
    void SlateClicked(const std::string& productId);
    void ShowSpinPanel();
    void Purchase_Listener(const std::string& id);
    void SaleIsOver_listener();
    void UpdateDTO(DateTime now);
    void RefreshSpinsAlert();

    // What the store shows, for tests and the state dump.
    std::vector<std::string> Listed() const;
    bool Open() const { return state_ != State::Closed; }
    int Rebuilds() const { return rebuilds_; }
    const std::string& LastToast() const { return lastToast_; }

    // The store's picture dictionary, loaded once ("Market/MarketImages"); empty when missing.
    static std::shared_ptr<const ImageSerDic> LoadImages();

    void Awake() override;
    void OnDisable() override;
    void DumpState(nlohmann::json& out) const override;
    NewMarket() = default;
    NewMarket(const NewMarket& o);
    void RemapReferences(const engine::CloneMap& map) override;

  private:
    enum class State { Closed, Opening, Open, Closing };
    void Bind();
    void Subscribe();
    void Unsubscribe();
    void StopCountdown();
    NewMarketSlate* TakeSlate(std::vector<engine::Weak<NewMarketSlate>>& pool, NewMarketSlate* original,
                              engine::RectTransform* parent);
    void CloseAfterAnim();

    State state_ = State::Closed;
    bool bound_ = false;
    int opening_ = 0;
    int rebuilds_ = 0;
    std::string lastToast_;
    GEventListenerToken purchaseToken_{}, saleOverToken_{};
    int tickId_ = 0;
};

// The template "PopUpPrefabs/MarketPopUp" (its canvas, window, list and slate templates).
void RegisterMarketPopUp();
