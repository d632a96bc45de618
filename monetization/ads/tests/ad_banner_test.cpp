// The banner wrapper over the house banner view: sizes in 160-dpi units, the seven screen
// positions, show, hide and a failed load, the hand-off of the view's callbacks, the
// manager's facade and the strips drawn on the ad canvas.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/Screen.h"
#include "engine/gfx/Canvas.h"
#include "framework/Trace.h"
#include "monetization/ads/AdBanner.h"
#include "monetization/ads/AdManager.h"
#include "monetization/ads/HouseAdBanners.h"
#include "monetization/ads/HouseAdCard.h"
#include "monetization/ads/HouseBannerView.h"
#include "monetization/ads/tests/AdsUiTest.h"

namespace {

using houseads::AdNetwork;
using houseads::BannerPosition;
using houseads::BannerView;
using houseads::LoadOutcome;

TEST(BannerSizeTest, SizesAreIn160DpiUnitsAndEverythingElseIsSmart) {
    struct Case {
        BannerAdSize size;
        IntVector custom;
        float dpi;
        int w, h;
    };
    const std::vector<Case> cases = {
        {BannerAdSize::Banner, {}, 0, 320, 50},
        {BannerAdSize::Banner, {}, 160, 320, 50},
        {BannerAdSize::Banner, {}, 320, 640, 100},
        {BannerAdSize::IABBanner, {}, 160, 468, 60},
        {BannerAdSize::Leaderboard, {}, 320, 1456, 180},
        {BannerAdSize::MediumRectangle, {}, 240, 450, 375},
        {BannerAdSize::CustomBanner, {400, 100}, 160, 400, 100},
        {BannerAdSize::CustomBanner, {400, 100}, 320, 800, 200},
        {BannerAdSize::CustomBanner, {-1, 50}, 320, 1080, 100},  // no width: the full width
        {BannerAdSize::SmartBanner, {}, 0, 1080, 50},
        {BannerAdSize::SmartBanner, {}, 480, 1080, 150},
        {static_cast<BannerAdSize>(9), {}, 160, 1080, 50},
    };
    for (const Case& c : cases) {
        const auto [w, h] = Ad_Banner::PixelSize(c.size, c.custom, c.dpi, 1080);
        EXPECT_EQ(w, c.w) << static_cast<int>(c.size) << " at " << c.dpi;
        EXPECT_EQ(h, c.h) << static_cast<int>(c.size) << " at " << c.dpi;
    }
}

TEST(BannerPlaceTest, PositionsLieInsideTheSafeArea) {
    struct Case {
        BannerPosition position;
        float x, y;
    };
    const engine::Rect whole{0, 0, 1080, 1920};
    const std::vector<Case> cases = {
        {BannerPosition::Top, 380, 0},         {BannerPosition::Bottom, 380, 1870},
        {BannerPosition::TopLeft, 0, 0},       {BannerPosition::TopRight, 760, 0},
        {BannerPosition::BottomLeft, 0, 1870}, {BannerPosition::BottomRight, 760, 1870},
        {BannerPosition::Center, 380, 935},
    };
    for (const Case& c : cases) {
        const engine::Rect r = houseads::PlaceBanner(320, 50, c.position, 1080, 1920, whole);
        EXPECT_EQ(r, (engine::Rect{c.x, c.y, 320, 50})) << static_cast<int>(c.position);
    }
    // A notch of 80 pixels at the top and 40 at the bottom (bottom-left origin).
    const engine::Rect safe{0, 40, 1080, 1800};
    EXPECT_EQ(houseads::PlaceBanner(320, 50, BannerPosition::TopLeft, 1080, 1920, safe),
              (engine::Rect{0, 80, 320, 50}));
    EXPECT_EQ(houseads::PlaceBanner(320, 50, BannerPosition::Bottom, 1080, 1920, safe),
              (engine::Rect{380, 1830, 320, 50}));
    // Wider than the screen: centred, whatever the corner.
    EXPECT_EQ(houseads::PlaceBanner(1456, 180, BannerPosition::TopRight, 1080, 1920, whole),
              (engine::Rect{-188, 0, 1456, 180}));
}

class BannerTest : public AdsUiTest {
  protected:
    void SetUp() override {
        AdsUiTest::SetUp();
        Trace::SetDeviceLogSink([this](std::string_view l) { logs.emplace_back(l); });
        Trace::SetEcho(true);
    }
    void TearDown() override {
        Trace::SetEcho(false);
        Trace::SetDeviceLogSink({});
        AdsUiTest::TearDown();
    }
    // A banner unit whose callbacks wait in `queue` until Drain, as the manager's queue holds them.
    std::unique_ptr<Ad_Banner> Make(int size, int position, int customX = -1, int customY = 50) {
        AdConfig c;
        c.Alias = "Strip";
        c.AdUnitID_Android = c.Real_AdUnitID = "ca-app-pub-house/banner";
        c.AdType = Ad_Type::Banner;
        c.NoAdsDependant = false;
        c.BannerSize = size;
        c.BannerPosition = position;
        c.CustomSizeX = customX;
        c.CustomSizeY = customY;
        auto b = std::make_unique<Ad_Banner>();
        b->Initialize(
            c, std::make_shared<houseads::AdRequest>(), [] { return false; },
            [this](AdAction a) { queue.push_back(std::move(a)); });
        return b;
    }
    void Drain() {
        while (!queue.empty()) {
            AdAction a = std::move(queue.front());
            queue.pop_front();
            a();
        }
    }
    // The network answers every pending load, then the hand-off runs.
    void Answer() {
        AdNetwork::Get().Tick(AdNetwork::Get().loadSeconds);
        Drain();
    }
    int Count(const std::string& line) const {
        int n = 0;
        for (const auto& l : logs) n += l.find(line) != std::string::npos;
        return n;
    }
    std::deque<AdAction> queue;
    std::vector<std::string> logs;
};

TEST_F(BannerTest, ShowWithoutAViewLoadsItAndASecondShowOnlyLogs) {
    auto b = Make(0, 1);
    int loaded = 0;
    b->OnBannerLoaded.Add([&] { ++loaded; });
    EXPECT_FALSE(b->Exists());
    EXPECT_EQ(b->Check(false), AdVideoBehaviourResponse::None);
    b->Show();
    ASSERT_TRUE(b->Exists());
    EXPECT_TRUE(b->Shown());  // counted as shown from the load on
    EXPECT_TRUE(b->is_Loading());
    EXPECT_EQ(Count("ADS: Checking for BannerShow"), 1);
    EXPECT_EQ(Count("ADS: Cargando Banner..."), 1);
    EXPECT_EQ(AdNetwork::Get().PendingLoads(), 1u);
    AdNetwork::Get().Tick(AdNetwork::Get().loadSeconds);
    EXPECT_EQ(loaded, 0);  // heard only when the hand-off runs
    EXPECT_TRUE(b->is_Loading());
    Drain();
    EXPECT_EQ(loaded, 1);
    EXPECT_FALSE(b->is_Loading());
    EXPECT_TRUE(b->banner->Drawn());
    // The load asked to show: that show, and the next one, only log.
    EXPECT_EQ(Count("ADS: Another Banner is Shown"), 1);
    b->Show();
    EXPECT_EQ(Count("ADS: Another Banner is Shown"), 2);
    EXPECT_EQ(b->LoadAd(true), LoadAdResponse::Loaded);
    EXPECT_EQ(b->banner->Requests(), 1);
    EXPECT_EQ(AdNetwork::Get().PendingLoads(), 0u);
}

TEST_F(BannerTest, HideThenShowReusesTheView) {
    auto b = Make(0, 1);
    b->Hide();
    EXPECT_EQ(Count("ADS: Another Banner is NOT Shown"), 1);
    b->Show();
    Answer();
    const std::uint64_t view = b->banner->Serial();
    b->Hide();
    EXPECT_FALSE(b->Shown());
    ASSERT_TRUE(b->Exists());
    EXPECT_FALSE(b->banner->Drawn());
    b->Hide();
    EXPECT_EQ(Count("ADS: Another Banner is NOT Shown"), 2);
    b->Show();
    EXPECT_TRUE(b->Shown());
    EXPECT_EQ(b->banner->Serial(), view);
    EXPECT_TRUE(b->banner->Drawn());
    EXPECT_EQ(b->banner->Requests(), 1);
    EXPECT_EQ(AdNetwork::Get().PendingLoads(), 0u);
    EXPECT_EQ(Count("ADS: Another Banner DESTROY"), 0);
}

// A load that fails leaves no view behind: the banner no longer counts as shown or loaded,
// and the next show asks the network again, even from the failure's own listener.
TEST_F(BannerTest, AFailedLoadDropsTheViewSoTheNextShowRetries) {
    auto b = Make(0, 1);
    int failed = 0, notLoading = 0;
    bool sawViewAtFailure = true;
    b->_internalAdIsNotLoading.Add([&] { ++notLoading; });
    b->OnBannerFailedToLoaded.Add([&] {
        ++failed;
        sawViewAtFailure = b->Exists() || b->Shown() || b->is_Loading();
    });
    AdNetwork::Get().ScriptLoad(LoadOutcome::NoFill);
    b->Show();
    std::weak_ptr<BannerView> first = b->banner;
    Answer();
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(notLoading, 1);
    EXPECT_FALSE(sawViewAtFailure);
    EXPECT_FALSE(b->Exists());
    EXPECT_FALSE(b->Shown());
    EXPECT_FALSE(b->Is_Loaded());
    EXPECT_EQ(Count("ADS: Another Banner DESTROY"), 1);
    const std::shared_ptr<BannerView> firstView = first.lock();
    EXPECT_TRUE(!firstView || firstView->IsDestroyed());
    EXPECT_TRUE(BannerView::Live().empty());

    b->Show();
    ASSERT_TRUE(b->Exists());
    EXPECT_EQ(AdNetwork::Get().PendingLoads(), 1u);
    Answer();
    EXPECT_TRUE(b->Shown());
    EXPECT_TRUE(b->banner->Drawn());

    // The failure's listener shows again at once: that retry goes out.
    auto c = Make(0, 0);
    c->OnBannerFailedToLoaded.Add([&] { c->Show(); });
    AdNetwork::Get().ScriptLoad(LoadOutcome::NetworkError);
    c->LoadAd(false);
    Answer();
    EXPECT_TRUE(c->Exists());
    EXPECT_TRUE(c->is_Loading());
    EXPECT_EQ(AdNetwork::Get().PendingLoads(), 1u);
}

// A view replaced while its load is out: its load ends there (the unit is free again), and
// the old view's answer is not heard.
TEST_F(BannerTest, AViewReplacedWhileLoadingEndsItsLoadAndItsAnswerIsUnheard) {
    auto b = Make(0, 1);
    int loaded = 0, failed = 0, notLoading = 0;
    b->OnBannerLoaded.Add([&] { ++loaded; });
    b->OnBannerFailedToLoaded.Add([&] { ++failed; });
    b->_internalAdIsNotLoading.Add([&] { ++notLoading; });
    EXPECT_EQ(b->LoadAd(false), LoadAdResponse::Started);
    const std::uint64_t first = b->banner->Serial();
    b->NewInstance();  // the first view goes while its load is out
    ASSERT_TRUE(b->Exists());
    EXPECT_NE(b->banner->Serial(), first);
    EXPECT_FALSE(b->is_Loading());
    EXPECT_EQ(notLoading, 1);
    EXPECT_EQ(Count("ADS: Another Banner DESTROY"), 1);
    Answer();
    EXPECT_EQ(loaded + failed, 0);
    EXPECT_EQ(notLoading, 1);
    ASSERT_EQ(BannerView::Live().size(), 1u);
    EXPECT_EQ(BannerView::Live()[0]->Serial(), b->banner->Serial());
}

// A unit destroyed with its callbacks still in the queue: the queued work does nothing.
TEST_F(BannerTest, WorkQueuedForAGoneUnitDoesNothing) {
    auto b = Make(0, 1);
    b->Show();
    AdNetwork::Get().Tick(AdNetwork::Get().loadSeconds);
    ASSERT_FALSE(queue.empty());
    b.reset();
    Drain();  // ASan would report a use after free here
    EXPECT_TRUE(BannerView::Live().empty());
}

// The manager's default banner (the first of the settings) through the facade.
TEST_F(BannerTest, TheFacadeShowsAndHidesTheDefaultBanner) {
    nlohmann::ordered_json settings = {{"appId", "house"},
                                       {"BannerConfigs",
                                        {{{"Alias", "Main"},
                                          {"AdUnitID_Android", "ca-app-pub-house/banner"},
                                          {"NoAdsDependant", false},
                                          {"BannerSize", 5},
                                          {"BannerPosition", 2},
                                          {"CustomSize", {{"X", 400}, {"Y", 100}}}}}},
                                       {"InterstitialConfigs", nlohmann::ordered_json::array()},
                                       {"RewardedConfigs", nlohmann::ordered_json::array()}};
    auto* host = engine::GameObject::Create("Host");
    auto* m = host->AddComponent<AdManager>();
    int ready = 0, loaded = 0;
    AdManager_Template::OnBannerLoaded.Add([&] { ++loaded; });
    m->Initialize(std::make_shared<const nlohmann::ordered_json>(settings), [&] { ++ready; });
    eng->RunFrames(2);
    ASSERT_EQ(ready, 1);
    Ad_Banner* b = AdManager_Template::GetBanner("Main");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->BannerSize, BannerAdSize::CustomBanner);
    EXPECT_EQ(b->BannerPosition, BannerPosition::TopLeft);
    EXPECT_FALSE(AdManager_Template::Banner_Shown());
    AdManager_Template::Banner_Show();
    EXPECT_TRUE(AdManager_Template::Banner_Shown());
    EXPECT_TRUE(AdManager_Template::Banner_Exists());
    ASSERT_NE(b->banner, nullptr);
    EXPECT_EQ(b->banner->Width(), 400);
    EXPECT_EQ(b->banner->Height(), 100);
    RunUntil([&] { return loaded == 1; });  // the network answers; the queue drains
    EXPECT_EQ(loaded, 1);
    AdManager_Template::Banner_Hide();
    EXPECT_FALSE(AdManager_Template::Banner_Shown());
    EXPECT_TRUE(AdManager_Template::Banner_Exists());
}

class BannerStripsTest : public BannerTest {
  protected:
    nlohmann::json Strips() {
        HouseAdBanners* layer = engine::FindObjectOfType<HouseAdBanners>();
        nlohmann::json out;
        if (layer) layer->DumpState(out);
        return out["strips"];
    }
};

// One strip per drawn view, at the view's rect; a hidden view's strip goes away and comes
// back, a destroyed view's strip is removed; the strips lie under the ad card.
TEST_F(BannerStripsTest, EachDrawnViewHasItsStripUnderTheCard) {
    engine::UIScreen::Set(1080, 1920, 320);
    HouseAdCard* card = HouseAdCard::Ensure();
    ASSERT_NE(card, nullptr);
    engine::GameObject* canvasRoot = card->gameObject();
    ASSERT_NE(canvasRoot->Find("Banners"), nullptr);
    EXPECT_LT(canvasRoot->Find("Banners")->GetSiblingIndex(),
              canvasRoot->Find("Card")->GetSiblingIndex());

    auto bottom = Make(0, 1);
    auto custom = Make(5, 2, 400, 100);
    auto center = Make(3, 6);
    for (Ad_Banner* b : {bottom.get(), custom.get(), center.get()}) b->Show();
    eng->RunFrame();
    EXPECT_TRUE(Strips().empty());  // nothing arrived yet
    AdNetwork::Get().Tick(AdNetwork::Get().loadSeconds);
    Drain();
    eng->RunFrame();
    nlohmann::json strips = Strips();
    ASSERT_EQ(strips.size(), 3u);
    struct Want {
        const char* position;
        float x, y, w, h;
    };
    const Want want[] = {{"Bottom", 220, 1820, 640, 100},
                         {"TopLeft", 0, 0, 800, 200},
                         {"Center", 240, 710, 600, 500}};
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(strips[n]["position"], want[n].position);
        EXPECT_EQ(strips[n]["x"], want[n].x);
        EXPECT_EQ(strips[n]["y"], want[n].y);
        EXPECT_EQ(strips[n]["width"], want[n].w);
        EXPECT_EQ(strips[n]["height"], want[n].h);
    }
    // The strip's own rect on the canvas matches (this canvas scale is 1 at 1080 x 1920).
    engine::GameObject* strip =
        canvasRoot->Find("Banners/" + strips[0]["strip"].get<std::string>());
    ASSERT_NE(strip, nullptr);
    engine::Vector3 corners[4];
    engine::RectTransform::Of(strip)->GetWorldCorners(corners);
    EXPECT_NEAR(corners[0].x, 220, 0.5);
    EXPECT_NEAR(corners[0].y, 0, 0.5);  // bottom-left origin
    EXPECT_NEAR(corners[2].x, 860, 0.5);
    EXPECT_NEAR(corners[2].y, 100, 0.5);

    custom->Hide();
    eng->RunFrame();
    ASSERT_EQ(Strips().size(), 2u);
    custom->Show();
    eng->RunFrame();
    EXPECT_EQ(Strips().size(), 3u);
    center.reset();
    eng->RunFrames(2);
    EXPECT_EQ(Strips().size(), 2u);
    EXPECT_EQ(canvasRoot->Find("Banners")->ChildCount(), 3u);  // the template and two strips
    engine::UIScreen::Set(1080, 1920, 0);
}

}  // namespace
