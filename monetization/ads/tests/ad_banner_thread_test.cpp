// Banner views answered from the network's own thread while the main thread draws: the views'
// flags are read across threads, and the banner's listeners hear the answers only when the
// main thread drains the hand-off.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "monetization/ads/AdBanner.h"
#include "monetization/ads/HouseBannerView.h"

namespace {

using houseads::AdNetwork;
using houseads::BannerView;

TEST(BannerThreadTest, AnswersFromAnotherThreadReachListenersOnlyAtTheDrain) {
    AdNetwork::Get().Reset();
    std::mutex mutex;
    std::deque<AdAction> queue;
    auto handOff = [&](AdAction a) {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(a));
    };
    constexpr int kUnits = 40;
    std::vector<std::unique_ptr<Ad_Banner>> units;
    std::vector<int> order;  // units in the order their loads were heard
    for (int n = 0; n < kUnits; ++n) {
        AdConfig c;
        c.Alias = "Strip" + std::to_string(n);
        c.AdUnitID_Android = c.Real_AdUnitID = "ca-app-pub-house/banner";
        c.NoAdsDependant = false;
        c.BannerPosition = n % 7;
        auto b = std::make_unique<Ad_Banner>();
        b->Initialize(
            c, std::make_shared<houseads::AdRequest>(), [] { return false; }, handOff);
        b->OnBannerLoaded.Add([&order, n] { order.push_back(n); });
        b->Show();
        units.push_back(std::move(b));
    }
    std::atomic<bool> answered{false};
    std::thread network([&] {
        AdNetwork::Get().Tick(AdNetwork::Get().loadSeconds);
        answered = true;
    });
    // The main thread keeps drawing meanwhile: it reads the views' state and drains nothing.
    int drawnSeen = 0;
    while (!answered)
        for (const auto& v : BannerView::Live()) drawnSeen += v->Drawn();
    network.join();
    EXPECT_TRUE(order.empty());
    for (const auto& b : units) EXPECT_TRUE(b->is_Loading());
    std::deque<AdAction> work;
    {
        std::lock_guard lock(mutex);
        work.swap(queue);
    }
    for (auto& a : work) a();
    ASSERT_EQ(order.size(), static_cast<std::size_t>(kUnits));
    for (int n = 0; n < kUnits; ++n) EXPECT_EQ(order[n], n);  // in the order the loads went out
    for (const auto& b : units) {
        EXPECT_FALSE(b->is_Loading());
        EXPECT_TRUE(b->Shown());
        EXPECT_TRUE(b->banner->Drawn());
    }
    (void)drawnSeen;  // the reads are the point: the sanitizer checks them against the answers
    units.clear();
    EXPECT_TRUE(BannerView::Live().empty());
}

}  // namespace
