// The own-offers manager on a hand-moved clock: when a booster offer comes and when not, when a
// special offer starts, runs and ends, the best offer, and the waits that end when the pop-ups
// close (also when a pop-up is shown again before it closed).
#include <set>

#include "monetization/offers/tests/OffersFixture.h"
#include "player/boosters/BoosterBase.h"

namespace {

using namespace offerstest;

// An hour is well past the 600-second interval, so rank 2, one below the required 3, is the only
// thing left to stop the offer.
TEST_F(Offers, BelowTheOfferRankTheBoosterCheckEndsAtOnceAndShowsNothing) {
    profile.CurrentRank(2);
    Advance(3600);
    engine::Task<void> t = manager->CheckBoosterInterstitial(OriginEnums::MENU);
    EXPECT_TRUE(t.IsDone());
    EXPECT_FALSE(Showing(BoosterPopUp()));
}

TEST_F(Offers, ABoosterOfferComesAfterTheIntervalAndTheNextOnlyAnIntervalAfterItClosed) {
    // Not before BOOSTER_INTERNAL_AD_TIME from the module's start.
    Advance(599);
    // The first interval ends at 10:10:00. This check runs at 10:09:59 and must find it still
    // going; two seconds later, at 10:10:01, the offer comes.
    EXPECT_TRUE(manager->CheckBoosterInterstitial(OriginEnums::MENU).IsDone());
    EXPECT_FALSE(Showing(BoosterPopUp()));
    Advance(2);
    engine::Task<void> shown = manager->CheckBoosterInterstitial(OriginEnums::MENU);
    InternalAdsPopUp* p = BoosterPopUp();
    ASSERT_TRUE(Showing(p));
    EXPECT_FALSE(shown.IsDone()) << "the check waits for the pop-up";
    EXPECT_EQ(InternalAdsPopUp::ORIGIN, OriginEnums::MENU);
    EXPECT_EQ(p->Offer().purchaseType, InternalAdPurchaseType::IN_APP_PURCHASE);
    EXPECT_EQ(p->Offer().amount, 3);
    // The booster is drawn at random, so the test asks only that it maps to a product id,
    // whichever it is.
    EXPECT_FALSE(IAPIds::GetIDBoosterIAP(p->Offer().boosterID).empty()) << p->Offer().boosterID;
    // The player looks at it for five minutes, then closes it.
    Advance(300);
    CloseAndWait(p);
    EXPECT_TRUE(shown.IsDone());
    const DateTime closedAt = Now();
    // The interval restarts at the close, not at the showing: shown at 10:10:01, closed at
    // 10:15:01, next due at 10:25:01. Counting from the showing would give 10:20:01.
    EXPECT_EQ(manager->BoosterInterstitialTime(), closedAt + TimeSpan::FromSeconds(600));
    // A second home arrival within the interval of the close shows none.
    Advance(599);
    // At 10:25:00 one second is still missing; the next check runs at 10:25:02.
    EXPECT_TRUE(manager->CheckBoosterInterstitial(OriginEnums::MENU).IsDone());
    EXPECT_FALSE(Showing(BoosterPopUp()));
    Advance(2);
    engine::Task<void> again = manager->CheckBoosterInterstitial(OriginEnums::BOOSTERS);
    EXPECT_TRUE(Showing(BoosterPopUp()));
    EXPECT_EQ(InternalAdsPopUp::ORIGIN, OriginEnums::BOOSTERS);
    CloseAndWait(BoosterPopUp());
    EXPECT_TRUE(again.IsDone());
}

TEST_F(Offers, AMissingProductOrNoOffersEndsTheCheckWithoutShowing) {
    MarketData empty;
    // An empty catalogue has no product for any booster, so although the interval is over there is
    // nothing to sell.
    IAPIds::UseMarketData(empty);
    Advance(700);
    const DateTime before = manager->BoosterInterstitialTime();
    EXPECT_TRUE(manager->CheckBoosterInterstitial(OriginEnums::MENU).IsDone());
    EXPECT_FALSE(Showing(BoosterPopUp()));
    // Since the time stays put, a later check can try again at once instead of waiting another
    // interval.
    EXPECT_EQ(manager->BoosterInterstitialTime(), before) << "a check that shows nothing keeps the time";

    ads->SPECIAL_OFFERS_DATA.clear();
    Advance(3600);
    EXPECT_TRUE(manager->CheckSpecialOffer(OriginEnums::MENU).IsDone());
    EXPECT_FALSE(Showing(SpecialPopUp()));
    EXPECT_FALSE(profile.SpecialOfferActive);
    // Even a check that has no offer to start reports its result, so a listener gets its false.
    EXPECT_EQ(actives, std::vector<bool>{false});
    // The direct start has to cope with the empty list too: it sets no running flag and shows
    // nothing.
    manager->ActiveAndShowBestSpecialOffer(OriginEnums::BOOSTERS);
    EXPECT_FALSE(profile.SpecialOfferActive);
    EXPECT_FALSE(Showing(SpecialPopUp()));
}

TEST_F(Offers, BelowTheLowestOfferLevelNoSpecialOfferStartsAndTheBadgeHears_False) {
    ads->SPECIAL_OFFERS_DATA = {Offer("a", 3), Offer("b", 5), Offer("c", 8)};
    profile.CurrentRank(2);
    Advance(3600);
    // The hour is longer than the 1800-second wait, so only the rank, 2 against a lowest level of
    // 3, holds the offer back.
    EXPECT_TRUE(manager->CheckSpecialOffer(OriginEnums::MENU).IsDone());
    EXPECT_EQ(actives, std::vector<bool>{false});
    EXPECT_FALSE(profile.SpecialOfferActive);
    EXPECT_FALSE(Showing(SpecialPopUp()));
    // At rank 3 an offer of any of the three levels may start: every draw is one of them, and
    // over the seeded draws each level comes.
    profile.CurrentRank(3);
    std::set<std::string> drawn;
    for (int i = 0; i < 12; ++i) {
        // Each round starts a fresh wait of 1800 seconds and steps one second past it, so the
        // check draws a new offer each time.
        manager->ResetSpecialOffer();
        Advance(1801);
        engine::Task<void> t = manager->CheckSpecialOffer(OriginEnums::MENU);
        ASSERT_TRUE(profile.SpecialOfferActive);
        drawn.insert(profile.CurrentSpecialOffer()->ID);
        // Closing ends the round's wait, which the next line checks, and leaves the pop-up free
        // for the next round.
        CloseAndWait(SpecialPopUp());
        ASSERT_TRUE(t.IsDone());
    }
    // The offers of level 5 and 8 come up at rank 3 as well: the rank is held against the lowest
    // level in the list, not against the offer drawn.
    EXPECT_EQ(drawn, (std::set<std::string>{"a", "b", "c"}));
}

TEST_F(Offers, AnOfferStartedAtTenRunsUntilElevenAndTheWaitForTheNextStartsThen) {
    // The wait for the first offer ended just before 10:00.
    now = DateTime(2027, 3, 1, 9, 29, 59).Ticks();
    // Resetting at 9:29:59 puts the end of the wait at 9:59:59, one second before the check at
    // 10:00:00.
    manager->ResetSpecialOffer();
    now = DateTime(2027, 3, 1, 10, 0, 0).Ticks();
    engine::Task<void> t = manager->CheckSpecialOffer(OriginEnums::MENU);
    ASSERT_TRUE(profile.SpecialOfferActive);
    EXPECT_EQ(profile.SpecialOfferFinishTime(), DateTime(2027, 3, 1, 11, 0, 0));
    SpecialOfferPopUp* p = SpecialPopUp();
    ASSERT_TRUE(Showing(p));
    EXPECT_EQ(SpecialOfferPopUp::ORIGIN, OriginEnums::MENU);
    EXPECT_FALSE(t.IsDone());
    CloseAndWait(p);
    ASSERT_TRUE(t.IsDone());
    EXPECT_EQ(actives, std::vector<bool>{true});
    now = DateTime(2027, 3, 1, 10, 59, 59).Ticks();
    // The finish time itself no longer belongs to the offer: 10:59:59 is active, 11:00:00 is not.
    EXPECT_TRUE(manager->IsSpecialOfferActive());
    EXPECT_TRUE(manager->CheckSpecialOffer(OriginEnums::MENU).IsDone());
    EXPECT_TRUE(profile.SpecialOfferActive) << "still running: nothing changes, nothing is shown";
    EXPECT_FALSE(Showing(SpecialPopUp()));
    now = DateTime(2027, 3, 1, 11, 0, 0).Ticks();
    EXPECT_FALSE(manager->IsSpecialOfferActive());
    // This check only ends the offer and starts the wait, 11:00:00 plus 1800 seconds; it does not
    // begin the next offer in the same call.
    EXPECT_TRUE(manager->CheckSpecialOffer(OriginEnums::MENU).IsDone());
    EXPECT_FALSE(profile.SpecialOfferActive);
    EXPECT_EQ(manager->SpecialOfferInitTime(), DateTime(2027, 3, 1, 11, 30, 0));
    // One event for each check: the start, the quiet check at 10:59:59 and the end. A check that
    // changes nothing still reports true.
    EXPECT_EQ(actives, (std::vector<bool>{true, true, false}));
    // Not before 11:30 ...
    now = DateTime(2027, 3, 1, 11, 30, 0).Ticks();
    // The wait must be fully over: at exactly 11:30:00 no offer starts, at 11:30:01 it does.
    EXPECT_TRUE(manager->CheckSpecialOffer(OriginEnums::MENU).IsDone());
    EXPECT_FALSE(profile.SpecialOfferActive);
    // ... then the next begins.
    Advance(1);
    engine::Task<void> next = manager->CheckSpecialOffer(OriginEnums::MENU);
    EXPECT_TRUE(profile.SpecialOfferActive);
    CloseAndWait(SpecialPopUp());
    EXPECT_TRUE(next.IsDone());
}

TEST_F(Offers, TheBestOfferIsTheHighestLevelAndAmongEqualOnesTheFirst) {
    // The two offers of level 8 stand between lower ones, so neither taking the first nor the last
    // entry would pass. The profile's rank is 3, which does not keep a level 8 offer from being
    // the best.
    ads->SPECIAL_OFFERS_DATA = {Offer("low", 3), Offer("first_best", 8), Offer("second_best", 8), Offer("mid", 5)};
    manager->ActiveAndShowBestSpecialOffer(OriginEnums::BOOSTERS);
    ASSERT_TRUE(profile.CurrentSpecialOffer());
    EXPECT_EQ(profile.CurrentSpecialOffer()->ID, "first_best");
    EXPECT_TRUE(profile.SpecialOfferActive);
    EXPECT_EQ(profile.SpecialOfferFinishTime(), Now() + TimeSpan::FromMinutes(60));
    EXPECT_TRUE(Showing(SpecialPopUp()));
    EXPECT_EQ(SpecialOfferPopUp::ORIGIN, OriginEnums::BOOSTERS);
    // Unlike CheckSpecialOffer, this path leaves the listeners uninformed.
    EXPECT_TRUE(actives.empty()) << "no event from this start";
}

TEST_F(Offers, ShowingAnOfferAgainBeforeItClosedReleasesTheEarlierWait) {
    StartWithRunningOffer();
    engine::Task<void> first = manager->ShowSpecialOffer(OriginEnums::MENU);
    EXPECT_FALSE(first.IsDone());
    engine::Task<void> second = manager->ShowSpecialOffer(OriginEnums::BOOSTERS);
    // The first wait ends although the pop-up is still open; otherwise it could hang once the
    // second call has taken its place. Only the second wait now follows the close.
    EXPECT_TRUE(first.IsDone()) << "the earlier waiter is released";
    EXPECT_FALSE(second.IsDone());
    CloseAndWait(SpecialPopUp());
    EXPECT_TRUE(second.IsDone());
    // The booster offer's slot likewise.
    Advance(700);
    engine::Task<void> a = manager->CheckBoosterInterstitial(OriginEnums::MENU);
    BoosterBase* ovni = Boosters::ByName("Ovni", false);
    // `bought` starts as true, so the false expected at the end can only have been written by the
    // callback.
    bool heard = false, bought = true;
    // Takes over the pop-up that the check above opened. The caller is answered through its
    // callback rather than a task.
    manager->ShowInternalAdMoney(*ovni, [&](bool b) {
        heard = true;
        bought = b;
    });
    // Checked before the pop-up closes: the replacement alone has released the check.
    EXPECT_TRUE(a.IsDone());
    CloseAndWait(BoosterPopUp());
    EXPECT_TRUE(heard);
    EXPECT_FALSE(bought);
}

}  // namespace
