#pragma once

// A banner unit: one house banner view at a time (HouseBannerView.h), made at the unit's size
// and position, and whether the banner counts as shown. It has no rule: the manager (or a
// developer scene) loads, shows and hides it directly.
//
//   Ad_Banner* b = AdManager_Template::GetBanner("MainBanner");
//   b->Show();    // no view yet: creates one, loads it and counts it as shown
//   b->Hide();    // the same view stays for the next Show
//
// Sizes are in units of a 160-dpi screen (a 320 x 50 banner is 640 x 100 pixels at 320 dpi;
// an unreported dpi counts as 160). A failed load destroys the view and clears the shown flag,
// so the next LoadAd or Show asks the network again.

#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include "monetization/ads/AdWrappers.h"
#include "monetization/ads/HouseBannerView.h"

enum class BannerAdSize : int {
    Banner = 0,
    IABBanner = 1,
    Leaderboard = 2,
    MediumRectangle = 3,
    SmartBanner = 4,
    CustomBanner = 5
};

struct IntVector {
    int X = 0, Y = 0;
};

class Ad_Banner : public Ad_Video {
  public:
    BannerAdSize BannerSize = BannerAdSize::Banner;
    houseads::BannerPosition BannerPosition = houseads::BannerPosition::Bottom;
    std::atomic<bool> _Banner_Shown{false};
    std::shared_ptr<houseads::BannerView> banner;
    std::string Alias;
    IntVector CustomAdSize{-1, 50};
    AdAction Loaded_Action, NoLoaded_Action;
    AdEvent OnBannerLoaded, OnBannerFailedToLoaded, OnBannerOpening, OnBannerClosed,
        OnBannerLeavingApp;

    ~Ad_Banner() override;
    void Initialize(const AdConfig& config, std::shared_ptr<const houseads::AdRequest> request,
                    GetNoAds_Handler getNoAds, std::function<void(AdAction)> changeThread);
    bool loading() const override { return _loading; }
    void loading(bool value) override { _loading = value; }
    Ad_Type GetAdType() const override { return Ad_Type::Banner; }
    // A view exists, whether or not its ad has arrived.
    bool GetLoaded() const override { return banner != nullptr; }
    bool Exists() const { return banner != nullptr; }
    bool Shown() const { return _Banner_Shown; }
    AdVideoBehaviourResponse Check(bool) override { return AdVideoBehaviourResponse::None; }
    void LoadTheAd(bool playAfter, AdAction Loaded, AdAction FailedToLoad) override;
    void NewInstance() override;
    void Show() override;
    void Hide();

    // The pixel size of a banner: `size` in 160-dpi units at `dpi` (0: unreported, 1:1), a
    // smart banner (or any value outside the sizes) `fullWidth` pixels wide and 50 units high,
    // a custom one `custom` (a negative width: full width).
    static std::pair<int, int> PixelSize(BannerAdSize size, IntVector custom, float dpi,
                                         int fullWidth);

  protected:
    AdEvent* AnalyticsEvent(Hook hook) override {
        return hook == Hook::Opening ? &OnBannerOpening
               : hook == Hook::LeavingApp ? &OnBannerLeavingApp
                                          : nullptr;
    }

  private:
    void Banner_Destroy();
    void SubscribeView();
    // Runs the stored continuation of the view's load, once, and forgets both.
    void SettleLoad(bool loaded);
    std::atomic<bool> _loading{false};
    // Whether the wrapper still lives: read by handed-over work and the view's handlers.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};
