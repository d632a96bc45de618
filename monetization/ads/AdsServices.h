#pragma once

// What the ads ask of the start-up screens (gameflow/screens), which sit above them: the
// loading screen, which an interstitial on its way holds up until it shows (or gives up),
// and the splash canvas's loading indicator, hidden while the consent question is asked.
// RegisterStartScreens installs them (InstallStartScreenAdsServices); unset, there is no
// loading screen to hold and no indicator to show.
//
//   if (AdsServices::Get().LoadingScreenStarting()) AdsServices::Get().AwaitInterstitial(true);

#include <functional>

struct AdsServices {
    // Whether the loading screen is activating its target scene now
    // (LoadingScreenManager::AtAStart).
    std::function<bool()> LoadingScreenAtStart;
    // Whether the loading screen waits for an interstitial, and holds it (true) or lets it go
    // (false): LoadingScreenManager::WaitInterstitial.
    std::function<bool()> LoadingScreenWaits;
    std::function<void(bool)> HoldLoadingScreen;
    // Shows or hides the splash canvas's loading indicator (Canvas_Template::ShowLoading).
    std::function<void(bool)> ShowSplashLoading;

    static AdsServices& Get() {
        static AdsServices services;
        return services;
    }
    // Back to the defaults (tests).
    static void Reset() { Get() = AdsServices{}; }

    bool LoadingScreenStarting() const { return LoadingScreenAtStart && LoadingScreenAtStart(); }
    bool InterstitialAwaited() const { return LoadingScreenWaits && LoadingScreenWaits(); }
    void AwaitInterstitial(bool wait) const {
        if (HoldLoadingScreen) HoldLoadingScreen(wait);
    }
    void SplashLoading(bool active) const {
        if (ShowSplashLoading) ShowSplashLoading(active);
    }
};
