#pragma once

// The store-wide timed sale kept in the profile (`Profile::Sale()`): starting and ending it,
// and the time service's tick that ends it once it has expired.
//
//   IAPSale::SetSale(profile.Sale(), IAP_SaleType::Sale50percent, TimeSpan::FromHours(2));
//   GEvent_IAPS_SaleIsOver::RegisterListener([](GEvent_IAPS_SaleIsOver& e) { Rebuild(); }, this);
//   IAPSale::UpdateSale();    // (re)subscribes the live profile's sale to TimeSystem::OnTimerUpdate
//
// The tick works on the live profile's sale (ProfileServices::CurrentProfile), so a profile
// replaced by a load is followed.

#include <string>

#include "framework/GEvent.h"
#include "framework/time/DateTime.h"
#include "player/profile/ProfileRecords.h"

struct GEvent_IAPS_SaleStarted : GEvent<GEvent_IAPS_SaleStarted> {
    const IAP_Sale* Sale = nullptr;
    std::string Description;
};
struct GEvent_IAPS_SaleIsOver : GEvent<GEvent_IAPS_SaleIsOver> {
    std::string Description;
    bool Expired = false;
    IAP_SaleType OldSaleType = IAP_SaleType::None;
};

class IAPSale {
  public:
    static const char* TypeName(IAP_SaleType type);
    static DateTime SaleExpiryDate(const IAP_Sale& sale);
    static void SetSale(IAP_Sale& sale, IAP_SaleType type, DateTime expiry);
    static void SetSale(IAP_Sale& sale, IAP_SaleType type, TimeSpan duration);
    static void CancelSale(IAP_Sale& sale, bool expired);
    // The tick listener: ends the live profile's sale once it is no longer on.
    static void RefreshSale(DateTime now);
    // Takes the tick listener off, and puts it back when the live profile's sale is on.
    static void UpdateSale();
    static bool Subscribed() { return tickId_ != 0; }
    static void Reset();

  private:
    static inline int tickId_ = 0;
};
