// The booster offer pop-up (coins and store), the special-offer pop-up and the home badge.
#include "monetization/offers/tests/OffersFixture.h"
#include "player/boosters/BoosterBase.h"
#include "ui/widgets/Builders.h"
#include "ui/widgets/TButton.h"

namespace {

using namespace offerstest;

// Adds the coin-priced path to the fixture: the offer is given by hand, so neither the interval
// nor the random draw takes part.
class CoinsOffer : public Offers {
  protected:
    // A coins offer of three UFOs at `price`; the close callback's answer lands in `bought`.
    InternalAdsPopUp* Show(const std::string& price) {
        // The offer data and the close callback are both in place before the pop-up is shown. The
        // price travels as text, which lets a test pass one that is no number.
        InternalAdsManager::InitBoosterPurchaseData(
            {"Ovni", 3, price, "", InternalAdPurchaseType::MONEY});
        InternalAdsPopUp::DoOnClose = [this](bool b) { bought = b; };
        PopUp_Template::ShowAdvancedPopUp(InternalAdsPopUp::ALIAS);
        InternalAdsPopUp* p = BoosterPopUp();
        UntilOpen(p);
        return p;
    }
    nlohmann::json State(InternalAdsPopUp* p) {
        nlohmann::json j;
        p->DumpState(j);
        return j;
    }
    // Empty until the close callback has run, so "not closed yet" and "closed without buying" stay
    // distinct.
    std::optional<bool> bought;
};

// The price equals the balance exactly: 300 - 300 leaves 0 coins, and 1 + 3 gives 4 UFOs.
TEST_F(CoinsOffer, ThreeHundredCoinsBuyAThreeHundredOfferBoostersFirst) {
    profile.Currency->Set(CurrencyManager::BOOSTER_OVNI, 1);
    // The player's record is pushed once the boosters are given: the coins are still there.
    int coinsWhenBoostersCame = -1;
    // Samples the coins at the moment of the push. Reading 300 there proves that the boosters are
    // given before the coins are taken; the starting value -1 would show that no push came.
    ProfileServices::Get().PushUserRecord = [&] { coinsWhenBoostersCame = Balance(CurrencyManager::MONEY); };
    InternalAdsPopUp* p = Show("300");
    EXPECT_EQ(State(p)["price"], "300<sprite name=\"coins\">");
    EXPECT_EQ(State(p)["lastPrice"], "") << "a coins offer has no struck price";
    // A coin purchase settles inside this call: the balances are checked without a frame in
    // between, and only the closing needs the frames run below.
    p->Buy();
    EXPECT_EQ(Balance(CurrencyManager::MONEY), 0);
    EXPECT_EQ(Balance(CurrencyManager::BOOSTER_OVNI), 4);
    EXPECT_EQ(coinsWhenBoostersCame, 300);
    RunUntil([&] { return bought.has_value(); });
    EXPECT_EQ(bought, std::optional<bool>(true));
    EXPECT_FALSE(Showing(p));
}

// One coin short of the price. The refusal must leave both balances as they were and the pop-up
// open.
TEST_F(CoinsOffer, TwoHundredNinetyNineCoinsOpenTheStoreAndKeepTheOffer) {
    profile.Currency->Set(CurrencyManager::MONEY, 299);
    InternalAdsPopUp* p = Show("300");
    p->Buy();
    EXPECT_EQ(Balance(CurrencyManager::MONEY), 299);
    EXPECT_EQ(Balance(CurrencyManager::BOOSTER_OVNI), 1);
    // The reason tells this case from an unreadable price, which reports "price".
    EXPECT_EQ(State(p)["refused"], "shortfall");
    EXPECT_EQ(State(p)["state"], "open");
    EXPECT_TRUE(Showing(p));
    // Closing without buying says so.
    CloseAndWait(p);
    EXPECT_EQ(bought, std::optional<bool>(false));
}

// Each text would trip a lenient parser: std::stoi reads "3oo" as 3, "12.5" as 12 and " 300" as
// 300. The 300 coins in the profile would pay for any of these, so a wrong reading would show up
// in the balances.
TEST_F(CoinsOffer, APriceThatIsNoWholeNumberIsRefusedAndTheOfferStaysClosable) {
    for (const std::string price : {"3oo", "", "-5", "12.5", " 300"}) {
        SCOPED_TRACE(price);
        // Cleared in each round, as the false left by the round before would satisfy the last
        // check by itself.
        bought.reset();
        InternalAdsPopUp* p = Show(price);
        p->Buy();
        EXPECT_EQ(State(p)["refused"], "price");
        EXPECT_EQ(Balance(CurrencyManager::MONEY), 300);
        EXPECT_EQ(Balance(CurrencyManager::BOOSTER_OVNI), 1);
        // A refused price must not lock the player in; the round then closes the pop-up through
        // the usual path.
        EXPECT_TRUE(p->closeBtn->Interactable());
        CloseAndWait(p);
        EXPECT_EQ(bought, std::optional<bool>(false));
    }
}

// Follows one store offer through a refused start, a failed purchase and a completed one, all on
// the same open pop-up.
TEST_F(Offers, AStoreOfferShowsItsStruckPriceAndBuysThroughThePurchaseManager) {
    Advance(700);
    // 700 seconds are past the 600-second interval, so the check shows an offer. The task is kept
    // because it must end only when the pop-up has closed.
    engine::Task<void> check = manager->CheckBoosterInterstitial(OriginEnums::MENU);
    InternalAdsPopUp* p = BoosterPopUp();
    UntilOpen(p);
    nlohmann::json j;
    p->DumpState(j);
    // The booster is drawn from a list, so the expected product id is derived from the offer on
    // show instead of being fixed.
    const std::string key = IAPIds::GetIDBoosterIAP(p->Offer().boosterID);
    EXPECT_EQ(j["price"], IAPIds::Find(key)->Price_string());
    EXPECT_EQ(j["lastPrice"], IAPIds::Find(key)->FakePrice_String());
    EXPECT_NE(j["lastPrice"], "");
    // Refused to start: it behaves as a failed purchase, the offer stays closable.
    iap->accept = false;
    p->Buy();
    // The request reached the purchase manager once and was turned down there. No failure event
    // follows, so the pop-up has to react to the returned false alone.
    EXPECT_EQ(iap->asked, std::vector<std::string>{key});
    EXPECT_TRUE(p->closeBtn->Interactable());
    EXPECT_TRUE(Showing(p));
    // Started, then failed: the same.
    iap->accept = true;
    p->Buy();
    EXPECT_FALSE(p->closeBtn->Interactable()) << "no closing while the store is asked";
    // The scripted manager raises nothing itself; the test sends the failure with the same product
    // id the pop-up asked for.
    IAPManager_Template::OnPurchaseHasFailed.Invoke(key, PurchaseFailureReasonIAP::UserCancelled);
    EXPECT_TRUE(p->closeBtn->Interactable());
    EXPECT_FALSE(p->PurchaseCompleted());
    // Started, then completed: the pop-up closes and the check ends.
    p->Buy();
    // Completion is matched here by the product id, with an empty store product beside it.
    IAPManager_Template::OnPurchaseCompleted.Invoke(key, platform::store::Product{});
    EXPECT_TRUE(p->PurchaseCompleted());
    RunUntil([&] { return check.IsDone(); });
    EXPECT_TRUE(check.IsDone());
    EXPECT_FALSE(Showing(p));
    // Nothing listens any more.
    EXPECT_EQ(IAPManager_Template::OnPurchaseCompleted.Count(), 0u);
    EXPECT_EQ(IAPManager_Template::OnPurchaseHasFailed.Count(), 0u);
}

TEST_F(Offers, TheSpecialOfferPopUpShowsItsContentRewardsAndPrices) {
    // The running offer is put in the profile first, because ShowSpecialOffer is given only an
    // origin.
    StartWithRunningOffer();
    manager->ShowSpecialOffer(OriginEnums::MENU);
    SpecialOfferPopUp* p = SpecialPopUp();
    UntilOpen(p);
    nlohmann::json j;
    p->DumpState(j);
    EXPECT_EQ(j["offer"], "starter_pack");
    // An empty list means that the content for this offer and both rewards were found; the next
    // test covers the opposite case.
    EXPECT_EQ(j["missing"], nlohmann::json::array());
    EXPECT_EQ(j["price"], IAPIds::Find("special_offer")->Price_string());
    EXPECT_EQ(j["fakePrice"], IAPIds::Find("special_offer")->FakePrice_String());
    // The amounts come from the fixture's rewards: 1000 coins in the first slot, 2 UFOs in the
    // second.
    EXPECT_EQ(p->booster1AmountText->text(), "x1000");
    EXPECT_EQ(p->booster2AmountText->text(), "x2");
    EXPECT_TRUE(p->booster2Slot->ActiveSelf());
    // Exactly the content whose id matches the offer may be active; any other one showing would
    // put two offers on top of each other.
    for (auto& [id, content] : p->contents) {
        EXPECT_EQ(content->ActiveSelf(), id == "starter_pack") << id;
        if (id != "starter_pack") continue;
        for (engine::GameObject* c : content->Children()) {
            if (c->Name() == "TitleText") {
                EXPECT_EQ(c->GetComponent<engine::Label>()->text(), "Starter pack");
            }
        }
    }
    // A purchase that completes closes it; the offer runs on.
    p->Buy();
    // The store is asked for the catalogue's special-offer product, not for the offer's own ID
    // "starter_pack".
    EXPECT_EQ(iap->asked, std::vector<std::string>{"special_offer"});
    IAPManager_Template::OnPurchaseCompleted.Invoke("special_offer", platform::store::Product{});
    RunUntil([&] { return !Showing(p); });
    EXPECT_TRUE(p->PurchaseCompleted());
    // Buying does not end the offer: the running flag stays set after the pop-up has closed.
    EXPECT_TRUE(profile.SpecialOfferActive);
}

// An ID without content and a single reward must still give a usable pop-up: the first slot is
// filled, the second hidden, and closing works.
TEST_F(Offers, AnOfferWithOneRewardAndNoContentShowsWhatItHas) {
    StartWithRunningOffer(Offer("unknown_pack", 3, 1));
    manager->ShowSpecialOffer(OriginEnums::MENU);
    SpecialOfferPopUp* p = SpecialPopUp();
    UntilOpen(p);
    nlohmann::json j;
    p->DumpState(j);
    // The outer parentheses keep the macro from splitting its arguments at the comma inside the
    // braces. Two plain strings in the list make a JSON array, compared in order.
    EXPECT_EQ(j["missing"], (nlohmann::json{"content", "reward2"}));
    EXPECT_TRUE(p->booster1Slot->ActiveSelf());
    EXPECT_EQ(p->booster1AmountText->text(), "x1000");
    EXPECT_FALSE(p->booster2Slot->ActiveSelf());
    for (auto& [id, content] : p->contents) EXPECT_FALSE(content->ActiveSelf()) << id;
    CloseAndWait(p);
    EXPECT_FALSE(Showing(p));
}

TEST_F(Offers, TheBadgeAtOneSecondLeftResetsTheOfferOnTheNextTickAndHides) {
    StartWithRunningOffer();
    // Replaces the hour set by StartWithRunningOffer, leaving one second on the badge.
    profile.SpecialOfferFinishTimeBinary = (Now() + TimeSpan::FromSeconds(1)).ToBinary();
    SpecialOfferUI* badge = special_offer_badge::Build(root);
    GEvent_ActiveSpecialOffer on;
    on.active = true;
    on.FireEvent();
    // The fixture's listener heard the event fired above. Clearing here makes the final check
    // speak only of what the badge does.
    actives.clear();
    EXPECT_TRUE(badge->gameObject()->ActiveSelf());
    EXPECT_TRUE(badge->Ticking());
    EXPECT_EQ(badge->timeText->text(), "00h 00m 01s");
    EXPECT_EQ(badge->booster1Amount->text(), "x1000");
    EXPECT_EQ(badge->titleText->text(), "Starter pack");
    Advance(1);
    // The tick is called by hand, with the clock now exactly at the finish time: zero seconds left
    // already counts as ended.
    badge->OnTimeUpdateListener(Now());
    EXPECT_EQ(badge->timeText->text(), "00h 00m 00s");
    EXPECT_FALSE(profile.SpecialOfferActive);
    // The wait for the next offer counts from this tick: 10:00:01 plus 1800 seconds is 10:30:01.
    EXPECT_EQ(manager->SpecialOfferInitTime(), Now() + TimeSpan::FromSeconds(1800));
    EXPECT_FALSE(badge->gameObject()->ActiveSelf());
    EXPECT_FALSE(badge->Ticking());
    EXPECT_TRUE(actives.empty()) << "the badge raises no event";
}

TEST_F(Offers, PressingTheBadgeOpensTheOfferWithTheBadgesOrigin) {
    StartWithRunningOffer();
    SpecialOfferUI* badge = special_offer_badge::Build(root);
    // Set after Build and still used at the press, so the origin can be chosen once the badge
    // exists.
    badge->origin = OriginEnums::BOOSTERS;
    GEvent_ActiveSpecialOffer on;
    on.active = true;
    on.FireEvent();
    badge->button->OnClick.Invoke();
    SpecialOfferPopUp* p = SpecialPopUp();
    EXPECT_TRUE(Showing(p));
    EXPECT_EQ(SpecialOfferPopUp::ORIGIN, OriginEnums::BOOSTERS);
    // A check that finds no running offer hides it.
    GEvent_ActiveSpecialOffer off;
    // The flag is left at its default here, and that must read as "no offer".
    off.FireEvent();
    EXPECT_FALSE(badge->gameObject()->ActiveSelf());
    EXPECT_FALSE(badge->Ticking());
}

TEST_F(Offers, ABadgeOnAHomeScreenThatNeverShowedLeavesNoListenerBehindWhenDestroyed) {
    // The home screen is built inactive and may be unloaded before it ever shows.
    engine::GameObject* home = widgets::Node("Home", root, {0.5f, 0.5f}, {0, 0}, {1080, 1920});
    home->SetActive(false);
    // Compared with a count taken beforehand, since the fixture has a listener of its own on this
    // event.
    const std::size_t before = GEvent_ActiveSpecialOffer::ListenerCount();
    special_offer_badge::Build(home);
    // Building the badge registers it although its parent is inactive, because the event is what
    // makes it appear. Its removal therefore must not depend on the badge ever having been active.
    EXPECT_EQ(GEvent_ActiveSpecialOffer::ListenerCount(), before + 1);
    engine::DestroyImmediate(home);
    EXPECT_EQ(GEvent_ActiveSpecialOffer::ListenerCount(), before);
    GEvent_ActiveSpecialOffer off;
    off.FireEvent();  // reaches no destroyed badge
}

}  // namespace
