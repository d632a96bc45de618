/*
 * Drives the linker through engine frames with an opener that records addresses instead of opening
 * them, and checks the region decision with a table of cases. The fixture sets up only a store
 * link and a terms page, with a wait of half a second. Leaving the app is played by calling
 * OnApplicationPause directly. App addresses are refused before they reach the recorder, so the
 * list shows web addresses and file pages alone.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Resources.h"
#include "framework/links/EuUserCheck.h"
#include "framework/links/Linker.h"

namespace {

class LinkerTest : public ::testing::Test {
  protected:
    std::unique_ptr<engine::Engine> eng;
    Linker* linker = nullptr;
    std::vector<std::string> opened;
    void SetUp() override {
        engine::Application::SetUrlOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        eng = std::make_unique<engine::Engine>();
        linker = engine::GameObject::Create("Host")->AddComponent<Linker>();
        LinkerSettings s;
        s.AndroidInAppPreURL = "market://details?id=";
        s.AndroidInAppBundleId = "org.example.duel";
        s.AndroidBrowserURL = "https://store.example.org/duel";
        s.CookiesAndroid = "Linker/terms.html";
        s.WaitForSecond = 0.5f;
        linker->Initialize(s);
    }
    void TearDown() override {
        eng.reset();
        // The opener captures this fixture, so it must be replaced before the fixture is gone.
        engine::Application::SetUrlOpener({});
    }
};

TEST_F(LinkerTest, StoreLinkFallsBackToTheWebAddressOnceAfterTheWait) {
    linker->OnApplicationPause(true);  // before the attempt: does not count
    linker->OPEN_MARKET_LINK();
    // Ten frames end inside the half-second wait; the 30 further ones below carry the attempt past
    // it.
    eng->RunFrames(10);
    linker->OPEN_MARKET_LINK();  // during the attempt: dropped
    EXPECT_TRUE(linker->Sharing);
    EXPECT_TRUE(opened.empty());  // the app address is refused on the desktop
    eng->RunFrames(30);
    EXPECT_FALSE(linker->Sharing);
    EXPECT_EQ(opened, std::vector<std::string>{"https://store.example.org/duel"});
}

TEST_F(LinkerTest, APauseDuringTheAttemptMeansTheAppTookOver) {
    linker->OPEN_MARKET_LINK();
    eng->RunFrames(5);
    linker->OnApplicationPause(true);
    // The player is back before the wait ends, and the attempt must still count as taken over by
    // the app.
    linker->OnApplicationPause(false);
    eng->RunFrames(40);
    EXPECT_FALSE(linker->Sharing);
    // The attempt uses up the flag when it decides, so it does not linger after the success.
    EXPECT_FALSE(linker->IsAppLeft);
    EXPECT_TRUE(opened.empty());
}

TEST_F(LinkerTest, ZeroWaitDecidesNextFrame) {
    LinkerSettings s = linker->Settings();
    s.WaitForSecond = 0;
    linker->Initialize(s);
    linker->OPEN_MARKET_LINK();
    // Even with a zero wait the decision is left to a later frame and is not made inside the call.
    EXPECT_TRUE(opened.empty());
    eng->RunFrame();
    eng->RunFrame();
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(LinkerTest, TermsPageOpensDuringAnAttemptAndEmptyLinksAreUnavailable) {
    linker->OPEN_MARKET_LINK();
    linker->OPEN_COOKIES_LINK();
    // The terms page does not go through Sharing, so it opens at once while the store attempt is
    // still waiting.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].rfind("file://", 0), 0u);
    EXPECT_NE(opened[0].find("Linker/terms.html"), std::string::npos);
    EXPECT_TRUE(Linker_Template::Available(Linker_Template::Link::Market));
    EXPECT_FALSE(Linker_Template::Available(Linker_Template::Link::Facebook));
    linker->OPEN_FB_LINK();
    eng->RunFrames(40);
    // The two are the terms page and the store's web address; the Facebook link has no address and
    // adds nothing.
    EXPECT_EQ(opened.size(), 2u);  // the store's web address only
    // The opener takes file URLs only inside the resource folder.
    EXPECT_FALSE(engine::Application::OpenURL("file:///etc/passwd"));
    // This path starts with the resource folder but climbs out of it through "..", so comparing
    // the unresolved text would not be enough.
    EXPECT_FALSE(engine::Application::OpenURL("file://" + (engine::Resources::Root() / "../CMakeLists.txt").string()));
    EXPECT_FALSE(engine::Application::OpenURL("market://details?id=x"));
    EXPECT_EQ(opened.size(), 2u);
}

TEST(EuUserCheckTest, OverrideThenLocaleRegion) {
    struct Case {
        const char* override_;
        const char* locale;
        bool eu;
    } cases[] = {
        {"1", "en_US.UTF-8", true}, {"0", "es_ES.UTF-8", false}, {"", "es_ES.UTF-8", true},
        {"", "de_AT@euro", true},   {"", "en_US.UTF-8", false},  {"", "en_GB", false},
        {"", "C", false},           {"", "", false},             {"", "fr_", false},
        {"", "pt_PTX", false},
    };
    for (const Case& c : cases) EXPECT_EQ(EuUserCheck::Decide(c.override_, c.locale), c.eu) << c.override_ << "/" << c.locale;
}

}  // namespace
