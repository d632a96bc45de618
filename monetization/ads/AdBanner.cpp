/*
 * Takes one house banner view through load, show, hide and destroy. Initialize has to run first,
 * since NewInstance reads the size and position it stores. Show asks for a load when there is no
 * view, and the view's answer comes back through ChangeThread to SettleLoad, which runs one of the
 * two stored continuations. Handlers share an alive flag with the object, and the load handlers
 * also compare the view's serial, so a late answer changes nothing.
 */
#include "monetization/ads/AdBanner.h"

#include <cmath>

#include "engine/Screen.h"
#include "framework/Trace.h"

// The flag drops before the view goes, so a handler run by Destroy or still queued returns without
// touching members.
Ad_Banner::~Ad_Banner() {
    *alive_ = false;
    if (banner) banner->Destroy();
    banner.reset();
}

void Ad_Banner::Initialize(const AdConfig& config, std::shared_ptr<const houseads::AdRequest> req,
                           GetNoAds_Handler getNoAds, std::function<void(AdAction)> changeThread) {
    Bind(config, std::move(req), std::move(getNoAds), std::move(changeThread));
    Alias = config.Alias;
    // The size needs no range check here, because PixelSize treats a value outside the enum as
    // full width.
    BannerSize = static_cast<BannerAdSize>(config.BannerSize);
    if (config.BannerPosition >= 0 && config.BannerPosition <= 6) {
        BannerPosition = static_cast<houseads::BannerPosition>(config.BannerPosition);
    } else {
        Trace::LogWarning("ADS: banner " + Alias + " has no position " +
                          std::to_string(config.BannerPosition) + "; it shows at the bottom");
        BannerPosition = houseads::BannerPosition::Bottom;
    }
    CustomAdSize = {config.CustomSizeX, config.CustomSizeY};
    if (BannerSize == BannerAdSize::CustomBanner && CustomAdSize.Y <= 0)
        Trace::LogWarning("ADS: banner " + Alias +
                          " has a custom size without a height; it is 50 high");
}

std::pair<int, int> Ad_Banner::PixelSize(BannerAdSize size, IntVector custom, float dpi,
                                         int fullWidth) {
    const float scale = dpi > 0 ? dpi / 160.0f : 1.0f;
    // Rounds to the nearest pixel: at 165 dpi the scale is 1.03125, so 50 units come to 51.56 and
    // give 52.
    auto px = [scale](int units) {
        return static_cast<int>(std::lround(static_cast<float>(units) * scale));
    };
    switch (size) {
        case BannerAdSize::Banner:
            return {px(320), px(50)};
        case BannerAdSize::IABBanner:
            return {px(468), px(60)};
        case BannerAdSize::Leaderboard:
            return {px(728), px(90)};
        case BannerAdSize::MediumRectangle:
            return {px(300), px(250)};
        case BannerAdSize::CustomBanner:
            // Each dimension falls back by itself: at 320 dpi {-1, 50} gives fullWidth by 100 and
            // {300, 0} gives 600 by 100.
            return {custom.X > 0 ? px(custom.X) : fullWidth, custom.Y > 0 ? px(custom.Y) : px(50)};
        default:
            return {fullWidth, px(50)};
    }
}

void Ad_Banner::Banner_Destroy() {
    if (!banner) return;
    Trace::Log("ADS: Another Banner DESTROY");
    banner->Hide();
    _Banner_Shown = false;
    banner->Destroy();
    banner.reset();
}

void Ad_Banner::NewInstance() {
    // A view replaced while its load is out never answers: its load ends here, so the unit
    // takes the next one.
    if (banner && loading()) {
        // Neither continuation runs for the abandoned load, and the flag drops before the event so
        // that its listeners read loading() as false.
        Loaded_Action = NoLoaded_Action = nullptr;
        loading(false);
        _internalAdIsNotLoading.Raise();
    }
    Banner_Destroy();
    const int fullWidth = static_cast<int>(engine::Screen::SafeArea().width);
    const auto [w, h] = PixelSize(BannerSize, CustomAdSize, engine::Screen::Dpi(),
                                  fullWidth > 0 ? fullWidth : engine::Screen::Width());
    banner = houseads::BannerView::Create(ID, w, h, BannerPosition);
    SubscribeView();
}

void Ad_Banner::SubscribeView() {
    houseads::BannerView* view = banner.get();
    const std::uint64_t serial = view->Serial();
    auto guard = alive_;
    // The guard is tested when the view fires and again when the handed-over work runs, because
    // the object that owns the event may be destroyed in between.
    auto relay = [this, guard](AdEvent& event) {
        return [this, guard, &event] {
            if (!*guard) return;
            ChangeThread([guard, &event] {
                if (*guard) event.Raise();
            });
        };
    };
    view->OnAdClosed.Add(relay(OnBannerClosed));
    // The load settles (a failed view goes, so the next show asks again) before the banner's
    // listeners hear of it, and only for the view that asked.
    view->OnAdFailedToLoad.Add([this, guard, serial](const std::string& message) {
        if (!*guard) return;
        ChangeThread([this, guard, serial, message] {
            if (!*guard || !banner || banner->Serial() != serial) return;
            Trace::Log("Banner Failed To Load: " + message);
            SettleLoad(false);
            OnBannerFailedToLoaded.Raise();
        });
    });
    view->OnAdLeavingApplication.Add(relay(OnBannerLeavingApp));
    view->OnAdLoaded.Add([this, guard, serial] {
        if (!*guard) return;
        ChangeThread([this, guard, serial] {
            if (!*guard || !banner || banner->Serial() != serial) return;
            SettleLoad(true);
            OnBannerLoaded.Raise();
        });
    });
    view->OnAdOpening.Add(relay(OnBannerOpening));
}

void Ad_Banner::SettleLoad(bool loaded) {
    // The continuation is moved out and both fields are emptied before it runs, so one that starts
    // a new load can store its own pair.
    AdAction act = std::exchange(loaded ? Loaded_Action : NoLoaded_Action, nullptr);
    (loaded ? NoLoaded_Action : Loaded_Action) = nullptr;
    // A view that could not load is of no use: without it the next load asks again.
    if (!loaded) Banner_Destroy();
    if (act) act();
}

// Uses the view NewInstance made without a check, so that must come first. The continuations are
// stored before the request so that the answer finds them.
void Ad_Banner::LoadTheAd(bool, AdAction Loaded, AdAction FailedToLoad) {
    Loaded_Action = std::move(Loaded);
    NoLoaded_Action = std::move(FailedToLoad);
    banner->LoadAd(request);
    Trace::Log("ADS: Cargando Banner...");
    _Banner_Shown = true;
}

void Ad_Banner::Show() {
    Trace::Log("ADS: Checking for BannerShow");
    if (_Banner_Shown) {
        Trace::Log("ADS: Another Banner is Shown");
        return;
    }
    // A failed load leaves neither view nor shown flag, so Show gets here and asks again; after
    // Hide the kept view just reappears.
    if (!banner) {
        LoadAd(true);
        return;
    }
    banner->Show();
    _Banner_Shown = true;
}

void Ad_Banner::Hide() {
    if (!_Banner_Shown) {
        Trace::Log("ADS: Another Banner is NOT Shown");
        return;
    }
    if (!banner) {
        Trace::LogWarning(
            "ADS: Banner_Hide ha sido llamado pero no hay instancia de Banner, Llama a "
            "Banner.Load() antes. "
            "Abortando...");
        return;
    }
    banner->Hide();
    _Banner_Shown = false;
}
