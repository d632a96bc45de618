/*
 * Drives the controller through a running engine and checks what the SDK wrote to its events file.
 * Each test begins with Started, which waits for the first activation event, so later counts and
 * positions build on it. Events reads the file afresh on each call, so a check sees what has been
 * written up to then.
 */
#include <gtest/gtest.h>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/tests/TempDir.h"
#include "online/social/FB_Controller.h"
#include <chrono>
#include <functional>
#include "platform/social/SocialSdk.h"

using platform::social::SocialSdk;

namespace {

class FBControllerTest : public ::testing::Test {
  protected:
    // The SDK singleton outlives a single test, so it is reset on both sides. The data path is set
    // before the engine exists and before any event is logged, which sends the events file to this
    // test's own folder.
    void SetUp() override {
        SocialSdk::Reset();
        engine::Application::SetPersistentDataPath(dir.Path());
        eng = std::make_unique<engine::Engine>();
    }
    void TearDown() override {
        eng.reset();
        SocialSdk::Reset();
    }
    std::vector<nlohmann::json> Events() { return SocialSdk::ReadEvents(dir.Path() / SocialSdk::EVENTS_FILE); }
    int Count(const std::string& name) {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const auto& e : Events()) n += e["event"] == name;
        return n;
    }
    // Frames (which deliver the SDK's answers) until the condition holds, at most 5 s.
    bool RunUntil(const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The condition is tested before the first frame, so one that already holds costs no
        // frame.
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            eng->RunFrame();
        }
        return true;
    }
    // Gives late events ten frames to appear. RunUntil cannot serve here, because the callers also
    // check that nothing more arrives.
    void Settle() {
        for (int i = 0; i < 10; ++i) eng->RunFrame();
    }
    // A failed wait is recorded but does not stop the test, and the controller is returned either
    // way.
    FB_Controller* Started() {
        auto* c = engine::GameObject::Create("VelmorHost")->AddComponent<FB_Controller>();
        EXPECT_TRUE(RunUntil([this] { return Count(SocialSdk::ACTIVATE_APP_EVENT) > 0; }));
        return c;
    }
    TempDir dir;
    std::unique_ptr<engine::Engine> eng;
};

}  // namespace

TEST_F(FBControllerTest, StartInitialisesAndActivatesOnceAndEveryResumeActivatesOnce) {
    FB_Controller* c = Started();
    EXPECT_EQ(Count(SocialSdk::ACTIVATE_APP_EVENT), 1);
    c->OnApplicationPause(true);  // pausing sends nothing
    Settle();
    EXPECT_EQ(Count(SocialSdk::ACTIVATE_APP_EVENT), 1);
    c->OnApplicationPause(false);
    Settle();
    EXPECT_EQ(Count(SocialSdk::ACTIVATE_APP_EVENT), 2);
    EXPECT_EQ(Events().size(), 2u);  // nothing else, and no second initialisation's events
}

TEST_F(FBControllerTest, ThreeListedProductsGiveThreeContentViews) {
    Started();
    for (const char* id : {"bundle_1", "coins_1", "coins_2"}) FB_Controller::LogViewContentEvent(id, "EUR", 1.99);
    int views = 0;
    for (const auto& e : Events())
        if (e["event"] == "fb_mobile_content_view") {
            ++views;
            EXPECT_EQ(e["params"]["fb_content_type"], "IAP");
            EXPECT_EQ(e["params"]["fb_currency"], "EUR");
            EXPECT_FLOAT_EQ(e["valueToSum"].get<float>(), 1.99f);
        }
    EXPECT_EQ(views, 3);
}

TEST_F(FBControllerTest, EachOperationSendsItsEventAndParameters) {
    Started();
    FB_Controller::LogAddToCartEvent("coins_3", "USD", 4.5);
    FB_Controller::LogAchieveLevelEvent(7);
    FB_Controller::LogAchieveLevelEvent(2.5f);
    FB_Controller::LogPurchased("bundle_2", "GBP", 9.99);
    const auto all = Events();
    // One activation from Started plus the four calls above.
    ASSERT_EQ(all.size(), 5u);
    // LogPurchased passes the currency as its own argument and not among its parameters, yet the
    // written event is expected to carry it as fb_currency, like the cart event.
    const std::vector<std::tuple<std::string, float, nlohmann::json>> expected = {
        {"fb_mobile_add_to_cart", 4.5f, {{"fb_content_id", "coins_3"}, {"fb_content_type", "IAP"}, {"fb_currency", "USD"}}},
        {"fb_mobile_level_achieved", 7.f, {{"fb_level", "7"}}},
        {"fb_mobile_level_achieved", 2.5f, {{"fb_level", "2.5"}}},
        {SocialSdk::PURCHASE_EVENT, 9.99f, {{"fb_content_id", "bundle_2"}, {"fb_content_type", "IAP"}, {"fb_currency", "GBP"}}},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& [name, value, params] = expected[i];
        SCOPED_TRACE(name);
        // Index 0 holds the activation event, so expected[0] is compared with all[1].
        EXPECT_EQ(all[i + 1]["event"], name);
        EXPECT_FLOAT_EQ(all[i + 1]["valueToSum"].get<float>(), value);
        EXPECT_EQ(all[i + 1]["params"], params);
    }
}
