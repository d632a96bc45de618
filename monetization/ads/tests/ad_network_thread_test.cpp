// The house-ad network's test mode: callbacks raised on the network's own thread, in the order
// they happened, while the main thread goes on ticking, loading and showing.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/Application.h"
#include "monetization/ads/AdNetwork.h"

namespace {

using houseads::AdNetwork;
using houseads::InterstitialAd;

class NetworkThread : public ::testing::Test {
  protected:
    void SetUp() override {
        AdNetwork::Get().Reset();
        engine::Application::SetUrlOpener([](const std::string&) { return true; });
    }
    void TearDown() override {
        AdNetwork::Get().Reset();
        engine::Application::SetUrlOpener(nullptr);
    }
};

TEST_F(NetworkThread, CallbacksArriveOnTheNetworksThreadInOrderWhileTheGameGoesOn) {
    AdNetwork& n = AdNetwork::Get();
    n.loadSeconds = 0.05;
    n.UseCallbackThread(true);
    ASSERT_TRUE(n.CallbackThreadRunning());
    const std::thread::id main = std::this_thread::get_id();
    EXPECT_NE(n.CallbackThreadId(), main);

    std::mutex m;
    std::vector<std::string> heard;
    std::vector<std::thread::id> threads;
    auto note = [&](const std::string& what) {
        std::lock_guard lock(m);
        heard.push_back(what);
        threads.push_back(std::this_thread::get_id());
    };
    constexpr int kAds = 40;
    std::vector<std::shared_ptr<InterstitialAd>> ads;
    for (int i = 0; i < kAds; ++i) {
        auto ad = std::make_shared<InterstitialAd>("ca-app-pub-house/" + std::to_string(i));
        InterstitialAd* raw = ad.get();
        // The first ad to load is shown from the callback itself, as a show-on-load would.
        ad->OnAdLoaded.Add([&, i, raw] {
            note("loaded " + std::to_string(i));
            if (i == 0) raw->Show();
        });
        ad->OnAdOpening.Add([&, i] { note("opening " + std::to_string(i)); });
        ad->OnAdClosed.Add([&, i] { note("closed " + std::to_string(i)); });
        ads.push_back(ad);
    }
    // Loads asked a frame apart answer a frame apart; every frame the game also reads the
    // network's state, as the card does.
    for (int i = 0; i < kAds; ++i) {
        ads[i]->LoadAd(nullptr);
        n.Tick(0.02);
        (void)n.Shown();
        (void)ads[i]->IsLoaded();
    }
    while (n.PendingLoads() > 0) n.Tick(0.02);
    n.WaitForCallbacks();
    ASSERT_TRUE(n.Shown().has_value());
    n.PressClose();
    n.WaitForCallbacks();

    std::lock_guard lock(m);
    ASSERT_EQ(heard.size(), static_cast<std::size_t>(kAds + 2));
    for (std::thread::id id : threads) EXPECT_EQ(id, n.CallbackThreadId());
    // Loads answer in the order asked; the show opened after the first load (handed over from
    // the network's own thread, so among the later loads) and closed last.
    std::vector<std::string> loads, expected;
    for (const std::string& h : heard)
        if (h.starts_with("loaded ")) loads.push_back(h);
    for (int i = 0; i < kAds; ++i) expected.push_back("loaded " + std::to_string(i));
    EXPECT_EQ(loads, expected);
    const auto opening = std::find(heard.begin(), heard.end(), "opening 0");
    ASSERT_NE(opening, heard.end());
    EXPECT_GT(opening - heard.begin(), 0);
    EXPECT_EQ(heard.back(), "closed 0");
}

TEST_F(NetworkThread, StoppingRunsWhatWasHandedOverAndFrameRunsStayOnTheCallersThread) {
    AdNetwork& n = AdNetwork::Get();
    n.loadSeconds = 0;
    n.UseCallbackThread(true);
    auto ad = std::make_shared<InterstitialAd>("ca-app-pub-house/a");
    std::thread::id where;
    int loaded = 0;
    ad->OnAdLoaded.Add([&] {
        where = std::this_thread::get_id();
        ++loaded;
    });
    ad->LoadAd(nullptr);
    n.Tick(0.02);
    n.UseCallbackThread(false);  // joins after the handed-over callback ran
    EXPECT_EQ(loaded, 1);
    EXPECT_NE(where, std::this_thread::get_id());
    EXPECT_FALSE(n.CallbackThreadRunning());
    // Without the test mode the callbacks are raised by Tick itself.
    ad->LoadAd(nullptr);
    n.Tick(0.02);
    EXPECT_EQ(loaded, 2);
    EXPECT_EQ(where, std::this_thread::get_id());
}

}  // namespace
