/*
 * Sets up shared, mostly static state around each test and takes it down again afterwards. SetUp
 * fixes the time zone, clock, random seed and text table first, then the profile, remote settings
 * and market data, then registers the pop-ups and runs frames until they are ready. Only then does
 * it add the offers manager, so the manager starts at 10:00 with everything it reads in place.
 * Tests change `now`, `profile` and `ads` directly, and the code under test sees those changes
 * through the registered getters and shared pointers. Time and frames are separate: Advance moves
 * the clock, RunUntil plays frames.
 */
#pragma once

// The own offers on a headless engine with the presentation layer: the pop-up manager holding
// the two offer pop-ups, a profile with balances and a currency manager, the remote numbers of
// "INTERNAL_ADS" and a small catalogue, a clock the test moves by hand (10:00 local time at
// the start), the list picks seeded, and a purchase manager whose answers the test gives.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/tests/ui_fixture.h"
#include "engine/Resources.h"
#include "framework/FrameworkRandom.h"
#include "framework/GEvents.h"
#include "framework/remote/RemoteConfigManager.h"
#include "framework/remote/RemoteConfig_Profile.h"
#include "framework/time/DateTime.h"
#include "monetization/offers/InternalAdsManager.h"
#include "monetization/offers/InternalAdsPopUp.h"
#include "monetization/offers/SpecialOfferPopUp.h"
#include "monetization/purchases/IAPIds.h"
#include "monetization/purchases/IAPManager.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "ui/localization/tests/InstallTable.h"
#include "ui/popups/PopUps.h"

namespace offerstest {

// A purchase manager that asks no store: Purchase answers `accept`, and the test raises the
// manager's completion or failure itself.
class ScriptedIAP : public IAPManager {
  public:
    bool accept = true;
    std::vector<std::string> asked;
    // Records the id before answering, so a refused request shows up in `asked` as well. No event
    // is raised from here.
    bool Purchase(const std::string& id) override {
        asked.push_back(id);
        return accept;
    }
};

// Both amount fields get the same number, so a test sees one value whichever field is read.
inline nlohmann::ordered_json Reward(const std::string& currency, const std::string& sprite, int amount) {
    return {{"Sprite_Key", sprite}, {"Amount", amount}, {"VideoRewarded_Amount", amount}, {"Currency_Key", currency}};
}

// `rewards` picks how many of the two fixed rewards are added: 0 gives none, 1 the coins only, 2
// or more both. The title key is the same for each id, so a title does not tell two offers apart.
inline SpecialOfferData Offer(const std::string& id, int level, int rewards = 2) {
    SpecialOfferData o;
    o.ID = id;
    o.titleKey = "<OFFER_STARTER_TITLE>";
    o.level = level;
    if (rewards > 0) o.rewards.push_back(Reward("Money", "coins", 1000));
    if (rewards > 1) o.rewards.push_back(Reward("Ovni", "boosterOvni", 2));
    return o;
}

inline UnProductedIAP Product(const std::string& id, const std::string& rewards, const std::string& fake) {
    UnProductedIAP p;
    p.id = id;
    p.rewards_string = rewards;
    p.fakePrice = fake;
    p.sprite = "coins";
    return p;
}

class Offers : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        // 2027-03-01 10:00:00 in the zone of the test (UTC).
        setenv("TZ", "UTC", 1);
        // The C library reads TZ again here, so that the local times written in the tests are UTC
        // times.
        tzset();
        now = DateTime(2027, 3, 1, 10, 0, 0).Ticks();
        // The lambda reads the member at each call, so a new value of `now` counts at once. It
        // holds `this`, which is why TearDown has to take the clock away again.
        DateTime::SetUtcClock([this] { return now; });
        FrameworkRandom::SetSource(nullptr);
        // A fixed seed repeats the same draws in each run; the test that expects three offers to
        // turn up within twelve draws rests on it.
        FrameworkRandom::Seed(11);
        InstallTable(
            "KEY,EN\n<OFFER_STARTER_TITLE>,Starter pack\n<BOOSTER_OFFER_TITLE>,Booster offer!\n"
            "<SPECIAL_OFFER_LIMITED>,Limited time only!\n<BOOSTER_NAME_OVNI>,UFO\n",
            Language::English, false);
        ProfileServices::Reset();
        // Hands out the fixture's own profile, so a test and the code it runs work on the same
        // object.
        ProfileServices::Get().CurrentProfile = [this] { return &profile; };
        profile.Currency = SerializedCurrencyDictionary();
        // One of each booster is the starting point of the balance checks: buying three UFOs must
        // end at 4.
        for (const char* b : {CurrencyManager::BOOSTER_CAN, CurrencyManager::BOOSTER_VACUUM, CurrencyManager::BOOSTER_OVNI,
                              CurrencyManager::BOOSTER_FRESBEE, CurrencyManager::BOOSTER_KING_DOG,
                              CurrencyManager::BOOSTER_BLACK_HOLE})
            profile.Currency->Set(b, 1);
        profile.Currency->Set(CurrencyManager::MONEY, 300);
        // Rank 3 is exactly the booster offer's level and the level of "starter_pack", so a single
        // rank less closes both.
        profile.CurrentRank(3);

        RemoteConfigManager_Template::Profile_RCSettings = std::make_shared<RemoteConfig_Profile>();
        ads = std::make_shared<InternalAds_RCSettings>();
        // The units differ: the booster interval and the wait for a special offer are in seconds,
        // the duration of a special offer is in minutes. An offer started at 10:00 therefore ends
        // at 11:00.
        ads->BOOSTER_INTERNAL_AD_TIME = 600;
        ads->BOOSTER_INTERNAL_AD_LEVEL = 3;
        ads->SPECIAL_OFFER_INIT_TIME = 1800;
        ads->SPECIAL_OFFER_DURATION = 60;
        ads->BOOSTERS_AMOUNT = 3;
        // Keys and values are parallel lists, matched by position: "Ovni" costs 300.
        ads->BOOSTERS_PRICE._keys = {"Ovni"};
        ads->BOOSTERS_PRICE._values = {300};
        ads->SPECIAL_OFFERS_DATA = {Offer("starter_pack", 3), Offer("booster_pack", 8)};
        // The settings and the fixture share this object, so a test can edit `ads` after SetUp and
        // the manager works with the new numbers.
        RemoteConfigManager_Template::Profile_RCSettings->RC_InternalAdsSettings = ads;
        MarketData market;
        market.specialOffer_IAP = "special_offer";
        market.IAPs = {Product("booster_ovni", "3", "3.99"), Product("booster_fresbee", "3", "3.99"),
                       Product("booster_king_dog", "3", "3.99"), Product("booster_black_hole", "3", "3.99"),
                       Product("special_offer", "2;2;2;2", "4.99")};
        IAPIds::UseMarketData(market);

        host = engine::GameObject::Create("Host");
        host->AddComponent<CurrencyManager>();
        iap = host->AddComponent<ScriptedIAP>();
        // Statics outlive a test, so they are cleared before the templates are registered;
        // registration in turn has to come before Initialize.
        InternalAdsManager::ResetStaticState();
        PopUp_Template::ResetStaticState();
        RegisterPopUpTemplates();
        RegisterInternalAdsPopUp();
        RegisterSpecialOfferPopUp();
        bool ready = false;
        PopUp_Template::Initialize([&] { ready = true; });
        // Loading the pop-ups takes frames. The wait needs both the callback and the flag, as the
        // checks below look the pop-ups up by alias.
        RunUntil([&] { return ready && PopUp_Template::initializated; });
        ASSERT_TRUE(PopUp_Template::HasAdvancedPopUp(InternalAdsPopUp::ALIAS));
        ASSERT_TRUE(PopUp_Template::HasAdvancedPopUp(SpecialOfferPopUp::ALIAS));
        manager = host->AddComponent<InternalAdsManager>();
        // The first booster interval counts from this call: 10:00 plus 600 seconds.
        manager->Initialize();
        // Keeps each event's flag in order of arrival, so tests can compare whole sequences such
        // as true, true, false.
        activeToken = GEvent_ActiveSpecialOffer::RegisterListener(
            [this](GEvent_ActiveSpecialOffer& e) { actives.push_back(e.active); }, this);
    }
    // The listener goes first because it holds `this`. The host and its components are destroyed
    // while the static state they may use is still there, and only then are the statics reset.
    void TearDown() override {
        GEvent_ActiveSpecialOffer::UnregisterListener(activeToken);
        if (host) engine::DestroyImmediate(host);
        PopUp_Template::ResetStaticState();
        InternalAdsManager::ResetStaticState();
        // Drops the test's market data and the catalogue built from it, so the next test does not
        // inherit either.
        IAPIds::UseMarketData(std::nullopt);
        RemoteConfigManager_Template::Profile_RCSettings.reset();
        ProfileServices::Reset();
        DateTime::SetUtcClock(nullptr);
        Localization::ResetStaticState();
        UiTest::TearDown();
    }
    // A special offer running until an hour from now.
    void StartWithRunningOffer(SpecialOfferData offer = Offer("starter_pack", 3)) {
        // Writes the running offer straight into the profile instead of asking the manager to
        // start one, so no pop-up opens. A test may still overwrite the finish time afterwards.
        profile.SpecialOfferActive = true;
        profile.SpecialOfferFinishTimeBinary = (Now() + TimeSpan::FromMinutes(60)).ToBinary();
        profile.CurrentSpecialOffer(std::move(offer));
    }
    // Moves the clock only. No frame runs, so a deadline passed here has no effect until something
    // checks the time.
    void Advance(int seconds) { now += TimeSpan::FromSeconds(seconds).Ticks; }
    DateTime Now() const { return DateTime::Now(); }
    InternalAdsPopUp* BoosterPopUp() { return PopUpOf<InternalAdsPopUp>(); }
    SpecialOfferPopUp* SpecialPopUp() { return PopUpOf<SpecialOfferPopUp>(); }
    // Looks through the direct children of the pool and returns the first that carries a T, or
    // null. Showing accepts null, so the two can be nested.
    template <class T>
    T* PopUpOf() {
        for (engine::GameObject* c : PopUp_Template::PoolGameObject->Children())
            if (T* p = c->GetComponent<T>()) return p;
        return nullptr;
    }
    static bool Showing(engine::Component* c) { return c && c->gameObject()->ActiveSelf(); }
    // Frames until the pop-up's entry has played and it takes input.
    template <class P>
    void UntilOpen(P* p) {
        RunUntil([p] { return p->Interactable(); });
        ASSERT_TRUE(p->Interactable());
    }
    // Waits for the entry to finish before closing, since a pop-up takes no input until then, and
    // then plays frames until the object is inactive. Tasks that wait for the close are checked
    // after this.
    template <class P>
    void CloseAndWait(P* p) {
        UntilOpen(p);
        p->ClosePopUp();
        RunUntil([p] { return !p->gameObject()->ActiveSelf(); });
    }
    int Balance(const std::string& key) { return CurrencyManager::i()->GetCurrency(key); }

    // The current time in ticks, the single source of each DateTime::Now() in a test.
    std::int64_t now = 0;
    Profile profile;
    std::shared_ptr<InternalAds_RCSettings> ads;
    engine::GameObject* host = nullptr;
    ScriptedIAP* iap = nullptr;
    InternalAdsManager* manager = nullptr;
    std::vector<bool> actives;
    GEventListenerToken activeToken;
};

}  // namespace offerstest
