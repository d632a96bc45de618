/*
 * Fills, sells and builds the pop-up that offers one booster, either through the store or for
 * coins. The template builder lays out the window once, and a clone's Awake puts the pop-up behind
 * the manager's static hook. An offer arrives through that hook before the pop-up opens, and its
 * price text and purchase type decide what Buy does. A store purchase then waits for the base
 * class's event handlers, while a coins purchase is settled inside Buy. Both successes set
 * purchaseCompleted before ClosePopUp, because the close action is given that flag.
 */
#include "monetization/offers/InternalAdsPopUp.h"

#include <charconv>

#include "engine/Resources.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Graphic.h"
#include "framework/Trace.h"
#include "monetization/offers/OffersArt.h"
#include "monetization/purchases/IAPIds.h"
#include "online/analytics/Analytics.h"
#include "player/boosters/BoosterBase.h"
#include "player/profile/CurrencyManager.h"
#include "ui/localization/Localization.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/TButton.h"

using engine::GameObject;

namespace {

// Swaps the three characters of the placeholder for the price, so "250" becomes 250 followed by
// the coin icon. The format must keep its placeholder: without it find returns npos and replace
// throws.
std::string FormatCoins(const std::string& price) {
    std::string text = InternalAdsPopUp::COINS_PRICE_FORMAT;
    text.replace(text.find("{0}"), 3, price);
    return text;
}

}  // namespace

// Copies the view references only; the offer and the refusal reason start empty in the clone. The
// copied references still point at the source's objects until RemapReferences runs, so a new
// reference field has to be added in both places.
InternalAdsPopUp::InternalAdsPopUp(const InternalAdsPopUp& o)
    : ComponentT(o),
      amountText(o.amountText),
      priceText(o.priceText),
      lastPriceText(o.lastPriceText),
      lastPriceGO(o.lastPriceGO),
      contents(o.contents) {}

void InternalAdsPopUp::RemapReferences(const engine::CloneMap& map) {
    OfferPopUpBase::RemapReferences(map);
    map.RemapField(amountText);
    map.RemapField(priceText);
    map.RemapField(lastPriceText);
    map.RemapField(lastPriceGO);
    // Bound by reference so that the stored entry itself is remapped, not a copy of it.
    for (auto& [name, go] : contents) map.RemapField(go);
}

void InternalAdsPopUp::Awake() {
    OfferPopUpBase::Awake();
    // The manager hands every new offer to this pop-up.
    engine::Weak<InternalAdsPopUp> self(this);
    // The hook is static and can outlive this object, so it holds a weak reference and does
    // nothing once the pop-up is gone. There is a single hook, so the last pop-up to wake receives
    // the offers.
    InternalAdsManager::InitBoosterPurchaseData = [self](const BoosterPurchaseData& data) {
        if (InternalAdsPopUp* p = self.Get()) p->InitializeBoosterPurchaseData(data);
    };
    // Kept for comparison in OnDestroy and never dereferenced, so a stale value does no harm.
    hookOwner_ = this;
}

void InternalAdsPopUp::OnDestroy() {
    OfferPopUpBase::OnDestroy();
    // Only the hook this pop-up set is cleared: a newer pop-up may have set its own.
    if (hookOwner_ == this) {
        InternalAdsManager::InitBoosterPurchaseData = nullptr;
        hookOwner_ = nullptr;
    }
}

// Clears the result of the previous offer and redraws every part that depends on the offer, since
// the same pop-up can be shown again with another booster. It must run before the pop-up opens,
// because OnOpening already reads the stored offer.
void InternalAdsPopUp::InitializeBoosterPurchaseData(const BoosterPurchaseData& data) {
    purchaseCompleted = false;
    boosterPurchaseData = data;
    refusal_.clear();
    const bool store = data.purchaseType == InternalAdPurchaseType::IN_APP_PURCHASE;
    if (engine::Label* l = amountText.Get()) l->SetText("x" + std::to_string(data.amount));
    if (engine::Label* l = priceText.Get()) l->SetText(store ? data.price : FormatCoins(data.price));
    if (engine::Label* l = lastPriceText.Get()) {
        l->SetText(data.fakePrice);
        offers_art::FitStrike(l);
    }
    // The "before" price appears for store offers that have one; a coins offer hides it even if
    // the text is filled.
    if (GameObject* go = lastPriceGO.Get()) go->SetActive(store && !data.fakePrice.empty());
    bool shown = false;
    // Exactly matching names are switched on and all others off, which also hides the picture left
    // from an earlier offer.
    for (auto& [name, go] : contents) {
        const bool mine = name == data.boosterID;
        shown = shown || mine;
        if (GameObject* g = go.Get()) g->SetActive(mine);
    }
    if (!shown) Trace::LogWarning("InternalAdsPopUp: no picture for the booster " + data.boosterID);
}

// Called by InitializePopUp before the entrance animation. Coins offers report nothing here.
void InternalAdsPopUp::OnOpening() {
    if (boosterPurchaseData.purchaseType == InternalAdPurchaseType::IN_APP_PURCHASE)
        if (Analytics* a = Analytics::i())
            a->FireShowBoosterByIAPAnalitycs(Rank(), boosterPurchaseData.boosterID, OriginName(ORIGIN));
}

std::optional<int> InternalAdsPopUp::ParseCoins(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be consumed: "12a" stops at the "a", so ptr is not end. An empty text
    // and a number too large for int set ec, and "-3" parses but fails the sign check. "0" is
    // accepted.
    if (ec != std::errc() || ptr != end || text.empty() || value < 0) return std::nullopt;
    return value;
}

// Buy uses this list twice: to give the boosters and, if the coins cannot be taken, to take the
// same ones back.
std::vector<RewardData> InternalAdsPopUp::GetRewardData(const std::string& boosterName, int amount) {
    if (boosterName == CurrencyManager::BOOSTER_OVNI) return {RewardData::GetOvni(amount, amount)};
    if (boosterName == CurrencyManager::BOOSTER_FRESBEE) return {RewardData::GetFresbee(amount, amount)};
    if (boosterName == CurrencyManager::BOOSTER_KING_DOG) return {RewardData::GetKingDog(amount, amount)};
    if (boosterName == CurrencyManager::BOOSTER_BLACK_HOLE) return {RewardData::GetBlackHole(amount, amount)};
    return {};
}

void InternalAdsPopUp::Buy() {
    if (!Ready()) return;
    // Keeps the player from closing during the purchase. BackToOpen enables the button again on
    // each refusal, and InitializePopUp does so for the next showing.
    if (TButton* c = closeBtn.Get()) c->Interactable(false);
    refusal_.clear();
    const BoosterPurchaseData& offer = boosterPurchaseData;
    if (offer.purchaseType == InternalAdPurchaseType::IN_APP_PURCHASE) {
        if (Analytics* a = Analytics::i()) a->FireClickBoosterByIAPAnalitycs(Rank(), offer.boosterID, OriginName(ORIGIN));
        // Subscribes before Purchase is called, so an answer that comes during the call is not
        // missed.
        AwaitStore();
        IAPManager* m = IAPManager::i();
        const std::string key = IAPIds::GetIDBoosterIAP(offer.boosterID);
        if (!m || !m->Purchase(key)) {
            // Not started: nothing will answer, so it ends as a failed purchase.
            Trace::LogWarning("InternalAdsPopUp: the purchase of " + key + " did not start");
            // Works only because AwaitStore has set the Buying state. If a failure event already
            // arrived during Purchase, the state is Open again and this second call does nothing.
            OnPurchaseFailed(key, PurchaseFailureReasonIAP::PurchasingUnavailable);
        }
        return;
    }
    // Paid with coins.
    const std::optional<int> price = ParseCoins(offer.price);
    CurrencyManager* cm = CurrencyManager::i();
    if (!price || !cm) {
        // An unreadable price is reported ahead of a missing currency manager when both apply. The
        // reason shows up in DumpState.
        refusal_ = !price ? "price" : "coins";
        Trace::LogError(!price ? "InternalAdsPopUp: the coins price '" + offer.price +
                                     "' is not a whole number; the offer cannot be bought"
                               : std::string("InternalAdsPopUp: no currency manager; the offer cannot be bought"));
        BackToOpen();
        return;
    }
    // An exact balance is enough: with a price of 300, 300 coins go on and 299 are refused.
    // Nothing has been given or charged at this point, so the player can get coins and press buy
    // again.
    if (cm->GetCurrency(CurrencyManager::MONEY) < *price) {
        refusal_ = "shortfall";
        PopUp_Template::ShowAdvancedPopUp(PopUp::MARKET_ADV_POPUP);
        BackToOpen();
        return;
    }
    std::vector<RewardData> reward = GetRewardData(offer.boosterID, offer.amount);
    // Boosters are given before the coins are taken, so every exit after this line must either
    // complete the sale or undo the gift.
    RewardData::GiveRewardsToPlayer(reward);
    if (!cm->RemoveCurrency_UpdateUIAnimate(CurrencyManager::MONEY, *price, true, 0.5f, nullptr)) {
        // The coins went meanwhile: the boosters just given go back, nothing is sold.
        Trace::LogError("InternalAdsPopUp: " + std::to_string(*price) +
                        " coins could not be taken; the boosters given are taken back");
        for (const RewardData& r : reward) cm->RemoveCurrency_UpdateUIInstant(r.Currency_Key, r.Amount);
        refusal_ = "coins";
        BackToOpen();
        return;
    }
    AnnouncePurchase();
    if (Analytics* a = Analytics::i()) a->FireBuyBoosterByCoinsAnalitycs(Rank(), offer.boosterID);
    // Set before closing because Finish passes it to the close action. The state was never changed
    // on this path, so ClosePopUp still finds the pop-up open.
    purchaseCompleted = true;
    ClosePopUp();
}

void InternalAdsPopUp::OnBoughtFromStore() {
    if (Analytics* a = Analytics::i())
        a->FireBuyBoosterByIAPAnalitycs(Rank(), boosterPurchaseData.boosterID, OriginName(ORIGIN));
}

void InternalAdsPopUp::DumpState(nlohmann::json& out) const {
    OfferPopUpBase::DumpState(out);
    out["booster"] = boosterPurchaseData.boosterID;
    out["amount"] = boosterPurchaseData.amount;
    out["price"] = priceText ? priceText->text() : std::string();
    // Reports the text only while its object is switched on, so a hidden "before" price reads as
    // empty.
    out["lastPrice"] = lastPriceGO && lastPriceGO->ActiveSelf() && lastPriceText ? lastPriceText->text() : "";
    out["kind"] = boosterPurchaseData.purchaseType == InternalAdPurchaseType::MONEY ? "coins" : "store";
    out["origin"] = OriginName(ORIGIN);
    if (!refusal_.empty()) out["refused"] = refusal_;
}

// ------------------------------------------------------------------ the view

namespace {

// The name is the key that ties a row to an offer: it becomes the contents entry compared with
// boosterID, so spelling and spaces must match exactly.
struct BoosterLook {
    const char* name;
    const char* titleKey;
};

// Every booster, by its name: its title key (its picture is the booster's own).
constexpr BoosterLook kBoosters[] = {
    {"Ovni", "<BOOSTER_NAME_OVNI>"},           {"Frisbee", "<BOOSTER_NAME_FRISBEE>"},
    {"King Dog", "<BOOSTER_NAME_KING_DOG>"},   {"Agujero Negro", "<BOOSTER_NAME_BLACK_HOLE>"},
    {"Lata de Comida", "<BOOSTER_NAME_FOOD_CAN>"}, {"Aspirador", "<BOOSTER_NAME_VACUUM>"},
};

// Spaces are dropped, so "King Dog" gives "Booster_KingDog".
std::string BoosterSprite(const std::string& name) {
    std::string sprite = "Booster_";
    for (char c : name)
        if (c != ' ') sprite += c;
    return sprite;
}

// Builds the object tree first and adds the component last, when every label and button it refers
// to exists.
void BuildInternalAdsPopUp(GameObject* root) {
    using namespace offers_art;
    widgets::AddScreenCanvas(root, 500);
    Img(Stretch("Shade", root), "White", kShade)->raycastTarget = true;
    GameObject* window = Node("Window", root, {0, 0}, {900, 1360});
    Img(window, "PanelPurple", kWhite, true)->raycastTarget = true;
    Template_Animation_UIPanel* panel = MakePanel(window);

    GameObject* ribbon = Node("Ribbon", window, {0, 640}, {820, 190});
    Img(ribbon, "Offer_Ribbon", kWhite, true);
    Key(Node("Title", ribbon, {0, 18}, {560, 110}), "<BOOSTER_OFFER_TITLE>", 64);
    TButton* close = MakeCloseButton(window, {390, 620});

    std::vector<std::pair<std::string, engine::Weak<GameObject>>> contents;
    // All contents share the same place in the window and start inactive; an offer switches on the
    // one it needs.
    for (const BoosterLook& b : kBoosters) {
        GameObject* content = Node(std::string("Content_") + b.name, window, {0, 0}, {900, 1360});
        Img(Node("Burst", content, {0, 250}, {560, 560}), "Offer_Burst");
        Picture(Node("Picture", content, {0, 250}, {340, 340}), BoosterSprite(b.name));
        Key(Node("Name", content, {0, -60}, {800, 100}), b.titleKey, 62, kGold);
        // A booster that the lookup does not find simply gets no description.
        if (BoosterBase* booster = Boosters::ByName(b.name, false))
            Key(Node("Description", content, {0, -150}, {760, 90}), booster->DescriptionKey(), 40, kWhite, true);
        content->SetActive(false);
        contents.emplace_back(b.name, content);
    }
    GameObject* amountGo = Node("Amount", window, {0, 0}, {260, 130});
    engine::RectTransform::Of(amountGo)->anchoredPosition = {200, 110};
    engine::Label* amount = Lbl(amountGo, "", 96, kGold);

    engine::Label* last = StruckPrice(window, {0, -285}, 54, engine::Color{0.86f, 0.83f, 0.96f, 1});
    engine::Label* price = nullptr;
    TButton* buy = MakeButton(window, "BuyButton", "Button_Green", {0, -480}, {600, 180}, 72, &price);

    auto* popup = root->AddComponent<InternalAdsPopUp>();
    popup->AndroidBackClosable = true;
    popup->animator = panel;
    popup->buyBtn = buy;
    popup->closeBtn = close;
    popup->amountText = amount;
    popup->priceText = price;
    popup->lastPriceText = last;
    // The label's own object, so switching it off hides the price text as well.
    popup->lastPriceGO = last->gameObject();
    popup->contents = std::move(contents);
}

}  // namespace

void RegisterInternalAdsPopUp() { engine::Resources::RegisterTemplate(InternalAdsPopUp::TEMPLATE, BuildInternalAdsPopUp); }
