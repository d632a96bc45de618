// The store's slates: a product's picture, rewards, price, struck "before" price and no-ads
// marker, filled from the catalogue.
#include <string>

#include "engine/gfx/Graphic.h"
#include "framework/Trace.h"
#include "monetization/purchases/IAPIds.h"
#include "monetization/purchases/IAPManager.h"
#include "monetization/purchases/MarketPopUp.h"
#include "ui/widgets/TButton.h"

// OnClicked and bound_ are left out on purpose of the binding scheme: a copy has no press handler
// until Initialize supplies one, and its own Awake still attaches its button.
NewMarketSlate::NewMarketSlate(const NewMarketSlate& o)
    : engine::Component(o),
      NoAdsGO(o.NoAdsGO),
      PriceText(o.PriceText),
      PriceText_Discount(o.PriceText_Discount),
      MainImage(o.MainImage),
      myProduct(o.myProduct),
      imgDic(o.imgDic) {}

// Redirects the parts shared by both slate kinds; the derived versions call this first and then
// add their own fields.
void NewMarketSlate::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(NoAdsGO);
    map.RemapField(PriceText);
    map.RemapField(PriceText_Discount);
    map.RemapField(MainImage);
}

void NewMarketSlate::Awake() {
    // Bound on the copy in use (a template's listeners would call the template).
    if (bound_) return;
    bound_ = true;
    if (TButton* b = GetComponent<TButton>()) b->OnClick.Add([this] { ButtonClicked(); });
}

// Looked up by id at each use instead of keeping a pointer; null for an unknown id, which callers
// check.
const IAPProduct* NewMarketSlate::Product() const { return IAPIds::Find(myProduct); }

std::shared_ptr<engine::Sprite> NewMarketSlate::Picture(const std::string& key) const {
    // Without a dictionary, or with a key it lacks, the result is null and the caller decides what
    // stays on screen.
    engine::SpritePtr sprite;
    if (imgDic && imgDic->TryGetValue(key, sprite)) return sprite;
    return nullptr;
}

// Called again each time a pooled slate is reused. The three fields must be set before UpdateUI,
// because every update step reads the product id or the dictionary from them.
void NewMarketSlate::Initialize(std::function<void(const std::string&)> onClicked, const std::string& productId,
                                std::shared_ptr<const ImageSerDic> dictionary) {
    OnClicked = std::move(onClicked);
    myProduct = productId;
    imgDic = std::move(dictionary);
    UpdateUI();
}

// The steps are virtual, so a bundle or single-reward slate fills its own rewards from here
// without repeating the sequence.
void NewMarketSlate::UpdateUI() {
    UpdateNoAds();
    UpdatePrices();
    UpdateRewards();
    UpdateImage();
}

void NewMarketSlate::UpdateNoAds() {
    engine::GameObject* marker = NoAdsGO.Get();
    if (!marker) return;
    IAPManager* m = IAPManager::i();
    // Set both ways, because a reused slate may still show the marker of its previous product;
    // with no manager it is hidden.
    marker->SetActive(m && m->ContainsNoAds(myProduct));
}

void NewMarketSlate::UpdatePrices() {
    const IAPProduct* p = Product();
    if (!p) return;
    if (engine::Label* price = PriceText.Get()) price->SetText(p->Price_string());
    if (engine::Label* before = PriceText_Discount.Get()) {
        const bool onSale = p->Sale.isOnSale();
        // Hiding matters as much as showing: a slate that last held a discounted product would
        // otherwise keep its struck price beside a normal one.
        before->gameObject()->SetActive(onSale);
        if (onSale) before->SetText(p->Sale.originalPrice_string());
    }
}

void NewMarketSlate::UpdateImage() {
    const IAPProduct* p = Product();
    engine::Image* image = MainImage.Get();
    if (!p || !image) return;
    // A missing picture is only logged, and the image keeps whatever sprite it had.
    if (engine::SpritePtr sprite = Picture(p->Sprite_Key())) {
        image->sprite = sprite;
        return;
    }
    Trace::LogError("NewMarketSlate: Couldn't find " + p->Sprite_Key() +
                    " Image on our dictionary! This refers to IMG TO USE in the MARKET_ITEMS Excel");
}

void NewMarketSlate::ButtonClicked() {
    // Empty until Initialize has run, so a press on an unfilled slate does nothing.
    if (OnClicked) OnClicked(myProduct);
}

void NewMarketSlate::DumpState(nlohmann::json& out) const {
    out["product"] = myProduct;
    if (const IAPProduct* p = Product()) out["price"] = p->Price_string();
}

// ------------------------------------------------------------------ bundle

void NewMarketSlate_Bundle::Initialize(std::function<void(const std::string&)> onClicked,
                                       const std::string& productId, std::shared_ptr<const ImageSerDic> dictionary) {
    NewMarketSlate::Initialize(std::move(onClicked), productId, std::move(dictionary));
}

void NewMarketSlate_Bundle::RemapReferences(const engine::CloneMap& map) {
    NewMarketSlate::RemapReferences(map);
    for (auto& b : boosters) map.RemapField(b);
    for (auto& a : boostersAmount) map.RemapField(a);
}

// Walks the picture slots, not the rewards. With three slots and two rewards, slots 0 and 1 are
// filled and slot 2 is hidden; with four rewards, the fourth is not shown. An unknown product
// counts as zero rewards, which hides every slot and keeps p from being dereferenced when null.
void NewMarketSlate_Bundle::UpdateRewards() {
    const IAPProduct* p = Product();
    const std::size_t count = p ? p->Rewards().size() : 0;
    for (std::size_t i = 0; i < boosters.size(); ++i) {
        engine::Image* image = boosters[i].Get();
        // A shorter label list is tolerated: the slot then shows its picture without an amount.
        engine::Label* amount = i < boostersAmount.size() ? boostersAmount[i].Get() : nullptr;
        if (i < count) {
            const RewardData& r = p->Rewards()[i];
            // A key the dictionary lacks keeps the picture the slate had (logged).
            if (engine::SpritePtr sprite = Picture(r.RewardSprite_Key); sprite && image)
                image->sprite = sprite;
            else if (image)
                Trace::LogError("NewMarketSlate Bundle: Product " + myProduct + " reward image " +
                                r.RewardSprite_Key + " is not on our dictionary");
            if (amount) amount->SetText(std::to_string(r.Amount));
        }
        // Runs for filled slots too, bringing back one that a product with fewer rewards had
        // hidden.
        if (image) image->gameObject()->SetActive(i < count);
    }
}

// ------------------------------------------------------------------ single reward

void NewMarketSlate_SingleReward::RemapReferences(const engine::CloneMap& map) {
    NewMarketSlate::RemapReferences(map);
    map.RemapField(AmountText);
}

void NewMarketSlate_SingleReward::UpdateRewards() {
    const IAPProduct* p = Product();
    // With no product or no rewards, front() would have nothing to read; the label keeps its
    // earlier text.
    if (!p || p->Rewards().empty()) {
        Trace::LogError("NewMarketSlate SingleReward: Product " + myProduct + " does not conaints any reward!");
        return;
    }
    if (engine::Label* amount = AmountText.Get()) amount->SetText(std::to_string(p->Rewards().front().Amount));
}
