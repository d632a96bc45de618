#pragma once

// The ads fixture for tests of the manager itself: the start screens' ads hooks, ads remote
// settings in `ads` (90 s between interstitials), the ad clock on `now`, the log lines in
// `logs`, and a manager started over a settings asset with its ready calls counted.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Application.h"
#include "framework/SettingsResources.h"
#include "framework/Trace.h"
#include "framework/remote/RemoteConfigManager.h"
#include "gameflow/screens/StartScreens.h"
#include "monetization/ads/AdManager.h"
#include "monetization/ads/AdsServices.h"
#include "monetization/ads/tests/AdsUiTest.h"

class AdsManagerTest : public AdsUiTest {
  protected:
    void SetUp() override {
        AdsUiTest::SetUp();
        LoadingScreenManager::ResetStaticState();
        InstallStartScreenAdsServices();
        RemoteConfigManager_Template::Profile_RCSettings = std::make_shared<RemoteConfig_Profile>();
        ads = std::make_shared<ADS_RCSettings>();
        ads->SECONDS_WITHOUT_AD = 90;
        RemoteConfigManager_Template::Profile_RCSettings->RC_ADSSettings = ads;
        AdClock::Set([this] { return now; });
        Trace::SetDeviceLogSink([this](std::string_view l) { logs.emplace_back(l); });
        Trace::SetEcho(true);
    }
    void TearDown() override {
        Trace::SetEcho(false);
        Trace::SetDeviceLogSink({});
        AdClock::Set(nullptr);
        RemoteConfigManager_Template::ResetStaticState();
        engine::Application::SetReachabilityOverride(-1);
        AdsServices::Reset();
        AdsUiTest::TearDown();
    }
    // Starts the manager with the shipped settings (or `settings`) and runs until it is ready.
    AdManager* Start(SettingsAsset settings = SettingsResources::Load("AdSettings")) {
        auto* host = engine::GameObject::Create("Host");
        auto* m = host->AddComponent<AdManager>();
        m->Initialize(settings, [this] { ++ready; });
        eng->RunFrames(2);
        return m;
    }
    void Seconds(double s) { eng->RunFrames(static_cast<int>(s * 60 + 0.5)); }
    bool Logged(const std::string& part) const {
        for (const auto& l : logs)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    std::shared_ptr<ADS_RCSettings> ads;
    double now = 1000;
    int ready = 0;
    std::vector<std::string> logs;
};
