/*
 * Times and shows two kinds of in-game offers: a booster offer that returns after a waiting time,
 * and a special offer that runs for a limited period stored in the profile. Initialize sets both
 * waiting deadlines; the Check tasks then compare rank and clock, pick an offer at random and wait
 * for its pop-up to close. Pop-ups answer through static close slots, one per pop-up class, so a
 * new show must first release whoever still waits in the slot. GEvent_ActiveSpecialOffer tells
 * listeners whether a special offer is running after a check.
 */
#include "monetization/offers/InternalAdsManager.h"

#include <cmath>

#include <algorithm>
#include <utility>
#include <vector>

#include "framework/Extensions.h"
#include "framework/GEvents.h"
#include "framework/Trace.h"
#include "framework/config/RemoteConfigModels.h"
#include "framework/remote/RemoteConfigManager.h"
#include "monetization/offers/InternalAdsPopUp.h"
#include "monetization/offers/SpecialOfferPopUp.h"
#include "monetization/purchases/IAPIds.h"
#include "player/boosters/BoosterBase.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "ui/popups/PopUps.h"

namespace {

DateTime Now() { return DateTime::Now(); }

void FireActive(bool active) {
    GEvent_ActiveSpecialOffer e;
    e.active = active;
    e.FireEvent();
}

// Puts `action` in a pop-up's close slot. A waiter still in the slot (the pop-up was shown
// again before it closed) is released first, as if that show had closed without a purchase.
void ReplaceCloseAction(std::function<void(bool)>& slot, std::function<void(bool)> action) {
    // The new action is in the slot before the earlier one runs, so an earlier waiter that looks
    // at the slot or shows again finds a consistent state.
    std::function<void(bool)> earlier = std::exchange(slot, std::move(action));
    if (earlier) {
        Trace::LogWarning("InternalAds: an offer pop-up was shown again before it closed; the earlier wait ends");
        earlier(false);
    }
}

// Shows the pop-up of `alias` with `onClose` in its close slot. False, with the slot emptied,
// when the pop-up manager does not hold the pop-up.
bool Show(const char* alias, std::function<void(bool)>& slot, std::function<void(bool)> onClose) {
    // The slot is filled before the pop-up is shown, so even a close during the show call finds
    // its action.
    ReplaceCloseAction(slot, std::move(onClose));
    if (PopUp_Template::ShowAdvancedPopUp(alias)) return true;
    Trace::LogWarning(std::string("InternalAds: the pop-up ") + alias + " is not available; nothing is shown");
    // The action is dropped without being called; the caller must act on the false result itself.
    slot = nullptr;
    return false;
}

// Shows the pop-up of `alias` with `slot` set to complete the returned task. An alias the
// pop-up manager does not hold completes at once, so nobody waits for a pop-up that never
// comes.
engine::Task<void> ShowAndWait(const char* alias, std::function<void(bool)>& slot) {
    engine::TaskCompletionSource<> closed;
    // Bought or not, any close completes the task, as the flag is ignored. The lambda keeps its
    // own copy of the completion source.
    if (!Show(alias, slot, [closed](bool) { closed.SetResult(); })) co_return;
    co_await closed.GetTask();
}

}  // namespace

// Uses the cached instance while it is alive, otherwise searches the scene and caches the result;
// null when there is no manager.
InternalAdsManager* InternalAdsManager::i() {
    if (InternalAdsManager* m = instance_.Get()) return m;
    instance_ = engine::FindObjectOfType<InternalAdsManager>();
    return instance_.Get();
}

// Close actions still in the slots are discarded, not called.
void InternalAdsManager::ResetStaticState() {
    instance_ = nullptr;
    InitBoosterPurchaseData = nullptr;
    InternalAdsPopUp::DoOnClose = nullptr;
    InternalAdsPopUp::ORIGIN = OriginEnums::MENU;
    SpecialOfferPopUp::DoOnClose = nullptr;
    SpecialOfferPopUp::ORIGIN = OriginEnums::MENU;
}

Profile* InternalAdsManager::CurrentProfile() { return ProfileServices::Get().Profile_(); }

const InternalAds_RCSettings& InternalAdsManager::Settings() { return RemoteConfigManager::InternalAdsSettings(); }

// An instance that is already registered keeps its place. A special offer still running in the
// profile survives the start; otherwise its waiting time begins anew.
void InternalAdsManager::Initialize() {
    if (!instance_.Get()) instance_ = this;
    InitBoosterTime();
    if (!IsSpecialOfferActive()) ResetSpecialOffer();
}

void InternalAdsManager::OnDestroy() {
    // Destroying a second manager must not unregister the one in use.
    if (instance_.Get() == this) instance_ = nullptr;
}

void InternalAdsManager::InitBoosterTime() {
    boosterInterstitialTime = Now() + TimeSpan::FromSeconds(Settings().BOOSTER_INTERNAL_AD_TIME);
}

void InternalAdsManager::InitSpecialOffer() {
    if (!IsSpecialOfferActive()) ResetSpecialOffer();
}

// Ends the offer and restarts the wait for the next one. The finish time and the offer itself stay
// in the profile; without a profile only the wait restarts.
void InternalAdsManager::ResetSpecialOffer() {
    if (Profile* p = CurrentProfile()) p->SpecialOfferActive = false;
    specialOfferInitTime = Now() + TimeSpan::FromSeconds(Settings().SPECIAL_OFFER_INIT_TIME);
}

// The flag alone is not enough: at the exact finish time the offer already counts as over, even
// while the flag is still set.
bool InternalAdsManager::IsSpecialOfferActive() const {
    Profile* p = CurrentProfile();
    return p && p->SpecialOfferActive && Now() < p->SpecialOfferFinishTime();
}

// The duration is in minutes, unlike the two waiting times, which are in seconds: a duration of 90
// started at 12:00 ends at 13:30.
void InternalAdsManager::StartSpecialOffer(Profile& profile, const SpecialOfferData& offer) {
    profile.SpecialOfferActive = true;
    const DateTime end = Now() + TimeSpan::FromMinutes(Settings().SPECIAL_OFFER_DURATION);
    profile.SpecialOfferFinishTimeBinary = end.ToBinary();
    profile.CurrentSpecialOffer(offer);
}

engine::Task<void> InternalAdsManager::CheckBoosterInterstitial(OriginEnums origin) {
    Profile* p = CurrentProfile();
    const InternalAds_RCSettings& s = Settings();
    // A rank equal to the required level passes, but the deadline must be strictly past.
    if (!p || p->CurrentRank() < s.BOOSTER_INTERNAL_AD_LEVEL || !(Now() > boosterInterstitialTime)) co_return;
    std::vector<BoosterBase*> premium;
    for (BoosterBase* b : Boosters::All())
        if (b && b->Type() == Boosters::Types::Premium) premium.push_back(b);
    std::optional<BoosterBase*> booster = Extensions::RandomItem(premium, {});
    if (!booster || !*booster) {
        Trace::LogError("InternalAds: no premium booster to offer");
        co_return;
    }
    const std::string key = IAPIds::GetIDBoosterIAP((*booster)->Name());
    const IAPProduct* product = key.empty() ? nullptr : IAPIds::Find(key);
    if (!product) {
        Trace::LogError("InternalAds: the catalogue has no product for the booster " + (*booster)->Name() +
                        "; no booster offer is shown");
        co_return;
    }
    ++boosterOffersShown_;
    // The manager may be destroyed while the pop-up is open, so after the wait it is reached only
    // through this weak handle.
    engine::Weak<InternalAdsManager> self(this);
    co_await ShowInternalAdPurchase(**booster, *product, origin);
    // The next offer is counted from the moment this one closed.
    if (InternalAdsManager* m = self.Get())
        m->boosterInterstitialTime = Now() + TimeSpan::FromSeconds(Settings().BOOSTER_INTERNAL_AD_TIME);
}

// A plain function, not a coroutine: the pop-up's data and origin are set during the call, and the
// references are not needed once it returns.
engine::Task<void> InternalAdsManager::ShowInternalAdPurchase(const BoosterBase& booster, const IAPProduct& product,
                                                              OriginEnums origin) {
    if (InitBoosterPurchaseData) {
        BoosterPurchaseData data;
        data.boosterID = booster.Name();
        const std::vector<RewardData>& rewards = product.Rewards();
        data.amount = rewards.empty() ? 0 : rewards.front().Amount;
        data.price = product.Price_string();
        data.fakePrice = product.FakePrice_String();
        data.purchaseType = InternalAdPurchaseType::IN_APP_PURCHASE;
        InitBoosterPurchaseData(data);
    } else {
        Trace::LogWarning("InternalAds: the booster offer pop-up has not registered; it shows what it held");
    }
    InternalAdsPopUp::ORIGIN = origin;
    return ShowAndWait(InternalAdsPopUp::ALIAS, InternalAdsPopUp::DoOnClose);
}

// Offers the booster for coins without a task: onClose gets false at once when there is no price
// or the pop-up can't be shown, and otherwise waits in the close slot.
void InternalAdsManager::ShowInternalAdMoney(const BoosterBase& booster, std::function<void(bool bought)> onClose) {
    int price = 0;
    if (!Settings().BOOSTERS_PRICE.TryGetValue(booster.Name(), price)) {
        Trace::LogError("InternalAds: no coins price for the booster " + booster.Name() + "; no offer is shown");
        if (onClose) onClose(false);
        return;
    }
    if (InitBoosterPurchaseData) {
        BoosterPurchaseData data;
        data.boosterID = booster.Name();
        data.amount = Settings().BOOSTERS_AMOUNT;
        data.price = std::to_string(price);
        data.purchaseType = InternalAdPurchaseType::MONEY;
        InitBoosterPurchaseData(data);
    }
    ReplaceCloseAction(InternalAdsPopUp::DoOnClose, std::move(onClose));
    if (!PopUp_Template::ShowAdvancedPopUp(InternalAdsPopUp::ALIAS)) {
        // onClose was moved into the slot, so it is taken back from there; emptying the slot first
        // lets the callback show another offer.
        if (auto close = std::exchange(InternalAdsPopUp::DoOnClose, nullptr)) close(false);
    }
}

engine::Task<void> InternalAdsManager::CheckSpecialOffer(OriginEnums origin) {
    Profile* p = CurrentProfile();
    if (!p) co_return;
    const InternalAds_RCSettings& s = Settings();
    if (p->SpecialOfferActive) {
        // An expired offer only restarts the wait; no new offer is drawn in the same call, and the
        // event below reports false.
        if (!(Now() < p->SpecialOfferFinishTime())) ResetSpecialOffer();
    } else {
        if (s.SPECIAL_OFFERS_DATA.empty()) {
            Trace::LogError("InternalAds: no special offers are configured (INTERNAL_ADS SPECIAL_OFFERS_DATA)");
            FireActive(false);
            co_return;
        }
        // With levels 8, 5 and 12 the lowest is 5: rank 4 stops here, rank 5 goes on.
        int lowest = s.SPECIAL_OFFERS_DATA.front().level;
        for (const SpecialOfferData& o : s.SPECIAL_OFFERS_DATA) lowest = std::min(lowest, o.level);
        if (p->CurrentRank() < lowest) {
            FireActive(false);
            co_return;
        }
        if (Now() > specialOfferInitTime) {
            // Drawn from every offer, whatever its level.
            std::optional<SpecialOfferData> offer = Extensions::RandomItem(s.SPECIAL_OFFERS_DATA, {});
            StartSpecialOffer(*p, *offer);
            engine::Weak<InternalAdsManager> self(this);
            co_await ShowSpecialOffer(origin);
            // With the manager gone, no event is fired and no member is touched.
            if (!self.Get()) co_return;
        }
    }
    // Evaluated again here because the offer may have ended while its pop-up was open.
    FireActive(IsSpecialOfferActive());
}

engine::Task<void> InternalAdsManager::ShowSpecialOffer(OriginEnums origin) {
    ++specialOffersShown_;
    SpecialOfferPopUp::ORIGIN = origin;
    return ShowAndWait(SpecialOfferPopUp::ALIAS, SpecialOfferPopUp::DoOnClose);
}

// Checks neither rank, waiting time nor a running offer: the best offer replaces whatever the
// profile held.
void InternalAdsManager::ActiveAndShowBestSpecialOffer(OriginEnums origin) {
    Profile* p = CurrentProfile();
    const auto& offers = Settings().SPECIAL_OFFERS_DATA;
    if (!p) return;
    if (offers.empty()) {
        Trace::LogError("InternalAds: no special offers are configured; none is started");
        return;
    }
    // The highest level; among equal levels the first in the list.
    const SpecialOfferData* best = &offers.front();
    // Levels 5, 12, 12 give the second entry, since an equal level does not replace it.
    for (const SpecialOfferData& o : offers)
        if (o.level > best->level) best = &o;
    StartSpecialOffer(*p, *best);
    // The booster selection goes on under the pop-up.
    OpenSpecialOffer(origin);
}

// The empty action still goes through the slot, so an earlier waiter is released.
void InternalAdsManager::OpenSpecialOffer(OriginEnums origin) {
    ++specialOffersShown_;
    SpecialOfferPopUp::ORIGIN = origin;
    Show(SpecialOfferPopUp::ALIAS, SpecialOfferPopUp::DoOnClose, [](bool) {});
}

void InternalAdsManager::DumpState(nlohmann::json& out) const {
    // Seconds from now, not clock times: two runs of the same frames dump the same.
    const DateTime now = Now();
    // Deadlines already past come out negative.
    auto secondsFromNow = [&](DateTime t) { return std::llround((t - now).TotalSeconds()); };
    out["boosterInterstitialInSeconds"] = secondsFromNow(boosterInterstitialTime);
    out["specialOfferInitInSeconds"] = secondsFromNow(specialOfferInitTime);
    out["specialOfferActive"] = IsSpecialOfferActive();
    // An ended offer is still dumped, as ending it does not clear it from the profile.
    if (Profile* p = CurrentProfile(); p && p->CurrentSpecialOffer()) {
        out["currentOffer"] = p->CurrentSpecialOffer()->ID;
        out["offerEndsInSeconds"] = secondsFromNow(p->SpecialOfferFinishTime());
    }
    out["boosterOffersShown"] = boosterOffersShown_;
    out["specialOffersShown"] = specialOffersShown_;
}

void InternalAdsInitializer::Initialize(VelmorInitParameters parameters) {
    auto* m = parameters.gameObject->AddComponent<InternalAdsManager>();
    m->Initialize();
    if (parameters.Callback) parameters.Callback();
}

void RegisterInternalAdsModules() {
    // Comes first, so it can't wipe anything the registrations below store in these statics.
    InternalAdsManager::ResetStaticState();
    InternalAdsInitializer::AttachToInitialization();
    RegisterInternalAdsPopUp();
    RegisterSpecialOfferPopUp();
}
