/*
 * Fills, sells and builds the special-offer pop-up. On each opening the base calls OnOpening,
 * where Fill reads the profile's offer and the catalogue product into the window and the showing
 * is reported. Buy hands over to the store, whose answer returns through the base's purchase
 * handlers and, on success, OnBoughtFromStore. The offer id stored by Fill is what the analytics
 * calls report. The builder at the end makes the window once as a template, with one content
 * object per known offer, and the reward helpers are shared with the home screen's badge.
 */
#include "monetization/offers/SpecialOfferPopUp.h"

#include <exception>

#include "engine/Resources.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Graphic.h"
#include "framework/Trace.h"
#include "framework/config/RemoteConfigModels.h"
#include "framework/images/ImageDictionary.h"
#include "monetization/offers/OffersArt.h"
#include "monetization/purchases/IAPIds.h"
#include "online/analytics/Analytics.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "player/profile/RewardData.h"
#include "ui/localization/Localization.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/TButton.h"

using engine::GameObject;

namespace special_offer_detail {

// The offer's rewards as records; an unreadable one is skipped (logged).
std::vector<RewardData> Rewards(const SpecialOfferData& offer) {
    // A skipped reward moves the later ones forward: with three rewards and the second unreadable,
    // the first and third fill the two slots.
    std::vector<RewardData> out;
    for (const auto& j : offer.rewards) {
        try {
            out.push_back(j.get<RewardData>());
        } catch (const std::exception& e) {
            Trace::LogError("SpecialOffer: a reward of the offer " + offer.ID + " cannot be read: " + e.what());
        }
    }
    return out;
}

std::string AmountText(const RewardData& r) { return "x" + std::to_string(r.Amount); }

// Shows reward `index` in a slot (picture and amount), or hides the slot when the offer has
// no such reward; true when it was shown.
bool FillSlot(const std::vector<RewardData>& rewards, std::size_t index, engine::GameObject* slot,
              const std::vector<engine::Image*>& images, engine::Label* amount) {
    // The slot is switched in both directions, so one hidden for an earlier short offer comes back
    // when the next offer has enough rewards.
    const bool has = index < rewards.size();
    if (slot) slot->SetActive(has);
    if (!has) return false;
    const RewardData& r = rewards[index];
    if (amount) amount->SetText(AmountText(r));
    // A missing image still counts as shown: the amount is right and only the picture stays as it
    // was, so the caller does not list the reward as missing.
    if (engine::SpritePtr sprite = ImageDictionary::GetImage(r.Sprite_Key)) {
        for (engine::Image* i : images)
            if (i) i->sprite = sprite;
    } else {
        Trace::LogWarning("SpecialOffer: no image '" + r.Sprite_Key + "' for a reward; the slot keeps its picture");
    }
    return true;
}

}  // namespace special_offer_detail

using namespace special_offer_detail;

namespace {

Profile* CurrentProfile() { return ProfileServices::Get().Profile_(); }

// Looks at the direct children alone and stops at the first one with the name. The result is null
// when there is no such child or when it carries no label.
engine::Label* TitleTextOf(GameObject* content) {
    for (GameObject* child : content->Children())
        if (child->Name() == SpecialOfferPopUp::TITLE_TEXT) return child->GetComponent<engine::Label>();
    return nullptr;
}

}  // namespace

// The offer id and the list of missing parts are not copied, as they describe the source's last
// filling; a clone gets its own when it opens.
SpecialOfferPopUp::SpecialOfferPopUp(const SpecialOfferPopUp& o)
    : ComponentT(o),
      booster1AmountText(o.booster1AmountText),
      booster2AmountText(o.booster2AmountText),
      priceText(o.priceText),
      fakePriceText(o.fakePriceText),
      booster1Slot(o.booster1Slot),
      booster2Slot(o.booster2Slot),
      booster1Image(o.booster1Image),
      booster2Image(o.booster2Image),
      contents(o.contents) {}

void SpecialOfferPopUp::RemapReferences(const engine::CloneMap& map) {
    // The base goes first and moves its own references; the lines after it cover what this class
    // adds. A new reference field needs a line both here and in the copy constructor.
    OfferPopUpBase::RemapReferences(map);
    map.RemapField(booster1AmountText);
    map.RemapField(booster2AmountText);
    map.RemapField(priceText);
    map.RemapField(fakePriceText);
    map.RemapField(booster1Slot);
    map.RemapField(booster2Slot);
    map.RemapField(booster1Image);
    map.RemapField(booster2Image);
    // Only the objects are remapped. The offer ids beside them are plain text and hold for the
    // clone as they are.
    for (auto& [name, go] : contents) map.RemapField(go);
}

// Writes the whole window anew from the profile and the catalogue. A missing part does not stop
// the filling: its name is collected in `missing_` and the rest is still set, so one log line at
// the end tells everything that was lacking.
void SpecialOfferPopUp::Fill() {
    missing_.clear();
    Profile* p = CurrentProfile();
    // `offer` points into the profile and is used within this call only. The id is copied into
    // `offerId_`, so later analytics still name the offer that was shown even if the profile's
    // offer has changed by then.
    const SpecialOfferData* offer = p && p->CurrentSpecialOffer() ? &*p->CurrentSpecialOffer() : nullptr;
    offerId_ = offer ? offer->ID : std::string();
    if (!offer) missing_.push_back("offer");
    // Content: exactly the object of the offer's id.
    GameObject* content = nullptr;
    // Each content object is switched, not just the matching one, so the picture of an earlier
    // offer goes off. Without an offer all of them end up off.
    for (auto& [id, go] : contents) {
        const bool mine = offer && id == offer->ID;
        if (GameObject* g = go.Get()) {
            g->SetActive(mine);
            if (mine) content = g;
        }
    }
    if (offer && !content) missing_.push_back("content");
    if (content && offer) {
        if (engine::Label* title = TitleTextOf(content))
            title->SetText(Localization::TranslateNoError(offer->titleKey));
        else
            missing_.push_back("title");
    }
    // Price of the special-offer product.
    if (const IAPProduct* product = IAPIds::Find(IAPIds::SPECIAL_IAP())) {
        // The price comes from the catalogue product, not from the offer, so it is filled even
        // when the profile holds no offer.
        if (engine::Label* l = priceText.Get()) l->SetText(product->Price_string());
        if (engine::Label* l = fakePriceText.Get()) {
            l->SetText(product->FakePrice_String());
            // A product without a fake price shows no struck price. The line hangs under the label
            // and is hidden with it.
            l->gameObject()->SetActive(!product->FakePrice().empty());
            // Fitted after SetText, since the line's width follows the new text.
            offers_art::FitStrike(l);
        }
    } else {
        missing_.push_back("product");
        if (engine::Label* l = priceText.Get()) l->SetText("");
        if (engine::Label* l = fakePriceText.Get()) l->gameObject()->SetActive(false);
    }
    // The first two rewards.
    const std::vector<RewardData> rewards = offer ? Rewards(*offer) : std::vector<RewardData>{};
    // Without an offer the reward list is empty, so both slots are hidden and both names are added
    // to the missing ones.
    if (!FillSlot(rewards, 0, booster1Slot.Get(), {booster1Image.Get()}, booster1AmountText.Get()))
        missing_.push_back("reward1");
    if (!FillSlot(rewards, 1, booster2Slot.Get(), {booster2Image.Get()}, booster2AmountText.Get()))
        missing_.push_back("reward2");
    if (!missing_.empty()) {
        std::string what;
        // The separator is put before each name but the first. With no offer but a known product
        // the text reads "offer, reward1, reward2"; content is not listed, as it is looked for
        // only when there is an offer.
        for (const std::string& m : missing_) what += (what.empty() ? "" : ", ") + m;
        Trace::LogError("SpecialOfferPopUp: the offer '" + offerId_ + "' lacks " + what + "; the rest is shown");
    }
}

void SpecialOfferPopUp::OnOpening() {
    // Fill has to run first, because it sets the offer id reported on the next line.
    Fill();
    if (Analytics* a = Analytics::i()) a->FireShowSpecialOfferAnalitycs(Rank(), offerId_, OriginName(ORIGIN));
}

void SpecialOfferPopUp::Buy() {
    // Presses during the opening, the closing or a running purchase are dropped here, before any
    // click is reported.
    if (!Ready()) return;
    if (Analytics* a = Analytics::i()) a->FireClickSpecialOfferAnalitycs(Rank(), offerId_, OriginName(ORIGIN));
    // AwaitStore covers the buy button; the close button is switched off here, so that it cannot
    // close the window while the store is being asked.
    if (TButton* c = closeBtn.Get()) c->Interactable(false);
    // The waiting state is entered before Purchase is called, so that an answer given during that
    // call already finds the pop-up waiting.
    AwaitStore();
    IAPManager* m = IAPManager::i();
    const std::string key = IAPIds::SPECIAL_IAP();
    // The order of the tests matters: Purchase is reached only with a manager and a key that is
    // not empty.
    if (!m || key.empty() || !m->Purchase(key)) {
        // Not started (purchases off, store not ready, another purchase running, not sold).
        Trace::LogWarning("SpecialOfferPopUp: the purchase of '" + key + "' did not start");
        // A purchase that did not start takes the same way back as one the store refused. Without
        // this call no answer would come and the pop-up would stay waiting with its buttons off.
        OnPurchaseFailed(key, PurchaseFailureReasonIAP::PurchasingUnavailable);
    }
}

void SpecialOfferPopUp::OnBoughtFromStore() {
    // The offer itself runs on.
    if (Analytics* a = Analytics::i()) a->FireBuySpecialOfferAnalitycs(Rank(), offerId_, OriginName(ORIGIN));
    // The buttons go back on for the closing, as they stand on an opening.
    if (TButton* c = closeBtn.Get()) c->Interactable(true);
    if (TButton* b = buyBtn.Get()) b->Interactable(true);
}

void SpecialOfferPopUp::DumpState(nlohmann::json& out) const {
    OfferPopUpBase::DumpState(out);
    // These values describe the last filling, not the profile's offer at the time of the dump.
    out["offer"] = offerId_;
    out["origin"] = OriginName(ORIGIN);
    out["price"] = priceText ? priceText->text() : std::string();
    out["fakePrice"] = fakePriceText ? fakePriceText->text() : std::string();
    out["missing"] = missing_;
}

// ------------------------------------------------------------------ the view

namespace {

struct OfferLook {
    // Has to equal the offer's `ID` exactly, as Fill compares the two to pick the content object.
    // An offer whose id is not in the table below opens without a picture and title, and "content"
    // is logged as missing.
    const char* id;
    const char* picture;
};

// The shipped offers' pictures, by offer id.
constexpr OfferLook kOffers[] = {{"starter_pack", "Offer_StarterPack"}, {"booster_pack", "Offer_BoosterPack"}};

// Makes one reward card and returns its root, which FillSlot switches to hide card, picture and
// amount together. The coin is a stand-by picture that stays when no image is found for the
// reward.
GameObject* RewardSlot(GameObject* window, const char* name, engine::Vector2 pos, engine::Image** image,
                       engine::Label** amount) {
    using namespace offers_art;
    GameObject* slot = Node(name, window, pos, {340, 330});
    Img(slot, "Offer_Card", kWhite, true);
    Img(Node("Glow", slot, {0, 40}, {260, 260}), "Glow", engine::Color{1, 0.9f, 0.5f, 0.8f});
    *image = Picture(Node("Picture", slot, {0, 40}, {180, 180}), "Coin");
    *amount = Ink(Node("Amount", slot, {0, -110}, {300, 80}), "", 62, kBrown);
    return slot;
}

void BuildSpecialOfferPopUp(GameObject* root) {
    using namespace offers_art;
    widgets::AddScreenCanvas(root, 500);
    // The shade covers the whole screen and takes the touches beside the window, so they do not
    // reach what lies behind it.
    Img(Stretch("Shade", root), "White", kShade)->raycastTarget = true;
    GameObject* window = Node("Window", root, {0, 0}, {960, 1480});
    Img(window, "PanelPurple", kWhite, true)->raycastTarget = true;
    Template_Animation_UIPanel* panel = MakePanel(window);

    std::vector<std::pair<std::string, engine::Weak<GameObject>>> contents;
    for (const OfferLook& o : kOffers) {
        // Each content object is as large as the window, so the positions inside it can be read as
        // window positions. All of them start inactive and Fill turns on the one that matches.
        GameObject* content = Node(std::string("Content_") + o.id, window, {0, 0}, {960, 1480});
        Img(Node("Burst", content, {0, 370}, {620, 620}), "Offer_Burst");
        Picture(Node("Picture", content, {0, 360}, {520, 377}), o.picture);
        GameObject* ribbon = Node("Ribbon", content, {0, 700}, {880, 200});
        Img(ribbon, "Offer_Ribbon", kWhite, true);
        // The title hangs directly under the content object, not under the ribbon, because
        // TitleTextOf searches direct children only.
        GameObject* title = Node(SpecialOfferPopUp::TITLE_TEXT, content, {0, 718}, {600, 110});
        Lbl(title, "", 60);
        content->SetActive(false);
        contents.emplace_back(o.id, content);
    }
    TButton* close = MakeCloseButton(window, {420, 680});
    Key(Node("Limited", window, {0, 120}, {800, 70}), "<SPECIAL_OFFER_LIMITED>", 44, kGold);

    engine::Image *image1 = nullptr, *image2 = nullptr;
    engine::Label *amount1 = nullptr, *amount2 = nullptr;
    // Cards 340 wide at -200 and 200 end 30 from the middle on either side, which leaves a gap of
    // 60 for the plus sign between them.
    GameObject* slot1 = RewardSlot(window, "Reward1", {-200, -130}, &image1, &amount1);
    GameObject* slot2 = RewardSlot(window, "Reward2", {200, -130}, &image2, &amount2);
    Lbl(Node("Plus", window, {0, -120}, {80, 100}), "+", 90, kGold);

    // Both prices are built without text; Fill writes them on every opening.
    engine::Label* fake = StruckPrice(window, {0, -375}, 54, engine::Color{0.86f, 0.83f, 0.96f, 1});
    engine::Label* price = nullptr;
    TButton* buy = MakeButton(window, "BuyButton", "Button_Green", {0, -560}, {620, 180}, 72, &price);

    auto* popup = root->AddComponent<SpecialOfferPopUp>();
    popup->AndroidBackClosable = true;
    popup->animator = panel;
    popup->buyBtn = buy;
    popup->closeBtn = close;
    popup->booster1AmountText = amount1;
    popup->booster2AmountText = amount2;
    popup->booster1Slot = slot1;
    popup->booster2Slot = slot2;
    popup->booster1Image = image1;
    popup->booster2Image = image2;
    popup->priceText = price;
    popup->fakePriceText = fake;
    popup->contents = std::move(contents);
}

}  // namespace

void RegisterSpecialOfferPopUp() {
    // Hands over the builder under the template's name. This has to happen before the pop-up is
    // first asked for.
    engine::Resources::RegisterTemplate(SpecialOfferPopUp::TEMPLATE, BuildSpecialOfferPopUp);
}
