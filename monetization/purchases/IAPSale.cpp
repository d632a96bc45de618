/*
 * Carries a timed sale from start to end: SetSale writes the record and announces it, the timer's
 * RefreshSale notices that it has run out, and CancelSale clears it and announces the end. Each
 * change goes through UpdateSale, which decides whether a timer listener is needed. That decision
 * reads the live profile's record, not the one passed in.
 */
#include "monetization/purchases/IAPSale.h"

#include <cstdio>

#include "framework/time/TimeSystem.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"

namespace {
std::string Formatted(const DateTime& d) {  // "dd/MM/yyyy H:mm:ss"
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %d:%02d:%02d", d.Day(), d.Month(), d.Year(), d.Hour(),
                  d.Minute(), d.Second());
    return buf;
}
}  // namespace

const char* IAPSale::TypeName(IAP_SaleType type) {
    switch (type) {
        case IAP_SaleType::None: return "None";
        case IAP_SaleType::Sale50percent: return "Sale50percent";
    }
    return "None";
}

DateTime IAPSale::SaleExpiryDate(const IAP_Sale& sale) { return DateTime::FromBinary(sale._expiryDate); }

void IAPSale::SetSale(IAP_Sale& sale, IAP_SaleType type, DateTime expiry) {
    sale._expiryDate = expiry.ToBinary();
    sale._typeOfSale = type;
    GEvent_IAPS_SaleStarted e;
    // The event points at the caller's own record, which already holds the new type and expiry.
    e.Sale = &sale;
    e.Description = std::string("IAPS: Sale '") + TypeName(type) + "' Started. Expiry At: " + Formatted(expiry);
    e.FireEvent();
    UpdateSale();
}

void IAPSale::SetSale(IAP_Sale& sale, IAP_SaleType type, TimeSpan duration) {
    SetSale(sale, type, DateTime::Now() + duration);
}

void IAPSale::CancelSale(IAP_Sale& sale, bool expired) {
    const IAP_SaleType old = sale._typeOfSale;
    sale._typeOfSale = IAP_SaleType::None;
    sale._expiryDate = DateTime::Now().ToBinary();
    // The record is cleared and the tick dropped before the event fires, so a listener that reads
    // this record finds type None; the old type travels in the event.
    UpdateSale();
    GEvent_IAPS_SaleIsOver e;
    e.Description = std::string("IAPS: Sale '") + TypeName(old) + "' " + (expired ? "expired" : "canceled");
    e.Expired = expired;
    e.OldSaleType = old;
    e.FireEvent();
}

void IAPSale::RefreshSale(DateTime) {
    Profile* profile = ProfileServices::Get().Profile_();
    if (!profile) return;
    IAP_Sale& sale = profile->Sale();
    if (sale.isOnSale()) return;
    if (sale._typeOfSale == IAP_SaleType::None)
        UpdateSale();  // another profile without a sale: just stop listening
    else
        CancelSale(sale, true);
}

void IAPSale::UpdateSale() {
    // Removing first keeps at most one listener however often this runs; 0 means none is
    // registered.
    if (tickId_) TimeSystem::OnTimerUpdate.Remove(tickId_);
    tickId_ = 0;
    Profile* profile = ProfileServices::Get().Profile_();
    if (profile && profile->Sale().isOnSale())
        tickId_ = TimeSystem::OnTimerUpdate.Add([](DateTime now) { RefreshSale(now); });
}

void IAPSale::Reset() {
    if (tickId_) TimeSystem::OnTimerUpdate.Remove(tickId_);
    tickId_ = 0;
}
