/*
 * Plugs the offers into hooks that the screens call later. The lambdas that need the
 * InternalAdsManager look it up when they run, so this wiring may come before the manager exists.
 * Home decoration is chained, which keeps whatever an earlier wiring put in the hook.
 */
#include "app/OffersWiring.h"

#include "engine/Task.h"
#include "framework/Trace.h"
#include "matchscreen/BoostersPopUp.h"
#include "menus/VelmorCommands.h"
#include "monetization/offers/InternalAdsManager.h"
#include "monetization/offers/SpecialOfferPopUp.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"

void WireOwnOffers() {
    MenuServices& menu = MenuServices::Get();
    menu.CheckSpecialOffer = [](OriginEnums origin) -> engine::Task<void> {
        if (InternalAdsManager* m = InternalAdsManager::i()) co_await m->CheckSpecialOffer(origin);
    };
    menu.CheckBoosterInterstitial = [](OriginEnums origin) -> engine::Task<void> {
        if (InternalAdsManager* m = InternalAdsManager::i()) co_await m->CheckBoosterInterstitial(origin);
    };
    // The badge goes under the other overlays of the home screen (its tips).
    menu.DecorateHome = [earlier = menu.DecorateHome](engine::GameObject* home) {
        // The earlier hook is captured by value, so a second wiring call would build the badge
        // twice.
        special_offer_badge::Build(home);
        if (earlier) earlier(home);
    };
    BoosterSelectionServices::runOutOffer = [](const std::string&) {
        InternalAdsManager* m = InternalAdsManager::i();
        Profile* p = ProfileServices::Get().Profile_();
        // Both are needed: the profile decides between reopening and activating, the manager does
        // either.
        if (!m || !p) {
            Trace::LogWarning("Offers: every booster is used up, but the own offers are not running");
            return;
        }
        if (p->SpecialOfferActive)
            m->OpenSpecialOffer(OriginEnums::BOOSTERS);
        else
            m->ActiveAndShowBestSpecialOffer(OriginEnums::BOOSTERS);
    };
}
