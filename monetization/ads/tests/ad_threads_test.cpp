// The network's callbacks from other threads: they reach the units' listeners only when the
// ads manager drains its queue on the main thread, in the order each thread delivered them.
// Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "monetization/ads/AdManager.h"
#include "monetization/ads/tests/AdsUiTest.h"

namespace {

class AdThreadsTest : public AdsUiTest {
  protected:
    void SetUp() override {
        AdsUiTest::SetUp();
        // A manager that drains every frame (from its creation, before any start-up).
        engine::GameObject::Create("Host")->AddComponent<AdManager>();
        request = std::make_shared<houseads::AdRequest>();
    }
    void Bind(Ad_Video_Interstitial& unit, const char* alias) {
        AdConfig cfg;
        cfg.Alias = alias;
        cfg.Real_AdUnitID = std::string("ca-app-pub-house/") + alias;
        unit.Initialize(cfg, request, [] { return false; },
                        [](AdAction a) { AdManager_Template::Enqueue(std::move(a)); });
    }
    std::shared_ptr<const houseads::AdRequest> request;
};

TEST_F(AdThreadsTest, AThousandCallbacksFromFourThreadsReachListenersOnlyAtDrainsInOrder) {
    constexpr int kThreads = 4, kEach = 250;
    std::array<Ad_Video_Interstitial, kThreads> units;
    std::array<std::vector<char>, kThreads> heard;  // main thread only
    const auto main = std::this_thread::get_id();
    int offMain = 0, total = 0;
    for (int k = 0; k < kThreads; ++k) {
        Bind(units[k], ("unit" + std::to_string(k)).c_str());
        units[k].NewInstance();
        units[k].OnInterstitialOpening.Add([&, k] {
            if (std::this_thread::get_id() != main) ++offMain;
            heard[k].push_back('O');
            ++total;
        });
        units[k].OnInterstitialLeavingApp.Add([&, k] {
            if (std::this_thread::get_id() != main) ++offMain;
            heard[k].push_back('L');
            ++total;
        });
    }
    std::atomic<int> go{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k)
        threads.emplace_back([&, k] {
            while (go.load() == 0) std::this_thread::yield();
            houseads::InterstitialAd* ad = units[k].interstitial.get();
            for (int n = 0; n < kEach; ++n) {
                if (n % 2 == 0)
                    ad->OnAdOpening.Raise();
                else
                    ad->OnAdLeavingApplication.Raise();
            }
        });
    EXPECT_EQ(total, 0);
    go = 1;
    // Drain frame after frame while the threads deliver; the listeners only hear at drains.
    for (long frames = 0; total < kThreads * kEach && frames < 10'000'000; ++frames) eng->RunFrame();
    for (auto& t : threads) t.join();
    eng->RunFrame();
    EXPECT_EQ(total, kThreads * kEach);
    EXPECT_EQ(offMain, 0);
    for (int k = 0; k < kThreads; ++k) {
        SCOPED_TRACE("thread " + std::to_string(k));
        ASSERT_EQ(heard[k].size(), static_cast<std::size_t>(kEach));
        for (int n = 0; n < kEach; ++n) ASSERT_EQ(heard[k][n], n % 2 == 0 ? 'O' : 'L') << "at " << n;
    }
}

TEST_F(AdThreadsTest, ALoadAnsweredOnAnotherThreadCompletesAtTheNextDrain) {
    Ad_Video_Interstitial unit;
    Bind(unit, "loads");
    int notLoading = 0;
    unit._internalAdIsNotLoading.Add([&] { ++notLoading; });
    ASSERT_EQ(unit.LoadAd(false), LoadAdResponse::Started);
    std::thread network([&] { unit.interstitial->OnAdLoaded.Raise(); });
    network.join();
    // Nothing of the unit changed on the network's thread.
    EXPECT_TRUE(unit.is_Loading());
    EXPECT_EQ(notLoading, 0);
    eng->RunFrame();
    EXPECT_FALSE(unit.is_Loading());
    EXPECT_EQ(notLoading, 1);
}

}  // namespace
