/*
 * Checks the cookies banner and the terms button inside a running engine, with a URL opener that
 * only records. The fixture supplies a temporary data folder, an engine and a links module; Flow
 * adds a game flow with a profile, and Banner builds the strip and runs one frame so that its
 * Start has made the decision. GAME_EU_USER sets the EU answer, so it has to be in place before
 * that frame.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/tests/TempDir.h"
#include "gameflow/consent/Cookies.h"
#include "framework/links/Linker.h"
#include "gameflow/flow/GameFlow.h"
#include "ui/widgets/TButton.h"

namespace {

class CookiesTest : public ::testing::Test {
  protected:
    TempDir dir;
    std::unique_ptr<engine::Engine> eng;
    std::vector<std::string> opened;
    // These two raw pointers name components of the current engine, so a test that replaces eng
    // must set them again before use.
    GameFlow_Template* flow = nullptr;
    Linker* linker = nullptr;

    void SetUp() override {
        engine::Application::SetPersistentDataPath(dir.Path());
        // Answers true as if the page had opened, while no browser is started; the tests read the
        // requested addresses from the list.
        engine::Application::SetUrlOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        eng = std::make_unique<engine::Engine>();
        linker = engine::GameObject::Create("Links")->AddComponent<Linker>();
        LinkerSettings s;
        s.CookiesAndroid = "Linker/terms.html";
        linker->Initialize(s);
    }
    void TearDown() override {
        eng.reset();
        // The opener captures this fixture and is held by the application, so it must be cleared
        // before the fixture goes away.
        engine::Application::SetUrlOpener({});
        ::unsetenv("GAME_EU_USER");
    }
    void Flow(bool seen) {
        flow = engine::GameObject::Create("Flow")->AddComponent<GameFlow_Template>();
        flow->Profile = std::make_shared<Profile>(1);
        flow->Profile->CookiesSeen = seen;
    }
    // A home-scene canvas with the banner, after its first frame.
    Cookies* Banner() {
        auto* canvas = engine::GameObject::Create("MenuCanvas");
        AddCookiesBanner(canvas);
        eng->RunFrame();
        return Cookies::i();
    }
};

TEST_F(CookiesTest, ShowsOnlyToEuPlayersWhoHaveNotSeenIt) {
    // The first case meets every condition; each later one changes exactly one of them, so a
    // failure points at a single rule.
    struct Case {
        const char* name;
        bool flow, eu, seen, shows;
    } cases[] = {
        {"EU, new profile", true, true, false, true},
        {"EU, seen", true, true, true, false},
        {"outside the EU", true, false, false, false},
        {"no game flow yet", false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh engine per case removes the previous banner, which would otherwise stay the
        // instance and make the new one destroy itself.
        eng.reset();
        eng = std::make_unique<engine::Engine>();
        linker = engine::GameObject::Create("Links")->AddComponent<Linker>();
        ::setenv("GAME_EU_USER", c.eu ? "1" : "0", 1);
        if (c.flow) Flow(c.seen);
        Cookies* banner = Banner();
        ASSERT_NE(banner, nullptr);
        EXPECT_EQ(banner->Showing(), c.shows);
        nlohmann::json dump;
        banner->DumpState(dump);
        EXPECT_EQ(dump["showing"], c.shows);
        // Closing a hidden banner leaves the flag alone; a shown one is marked seen.
        banner->CloseCookies();
        EXPECT_FALSE(banner->Showing());
        // In the case without a game flow the pointer still names the previous engine's component,
        // so it must not be read.
        if (c.flow) {
            // A new EU profile gives false || true, so closing marks it; outside the EU it is
            // false || false, and the close must leave the flag unset.
            EXPECT_EQ(flow->Profile->CookiesSeen, c.seen || c.shows);
        }
        EXPECT_TRUE(opened.empty());
    }
}

TEST_F(CookiesTest, TermsButtonOpensThePageAndClosesTheBanner) {
    ::setenv("GAME_EU_USER", "1", 1);
    Flow(false);
    Cookies* banner = Banner();
    ASSERT_TRUE(banner->Showing());
    // AddCookiesBanner returns only its root, so the button is found by its object name; renaming
    // "Terms" there breaks this search.
    TButton* terms = nullptr;
    for (TButton* b : engine::FindObjectsOfType<TButton>())
        if (b->gameObject()->Name() == "Terms") terms = b;
    ASSERT_NE(terms, nullptr);
    ASSERT_TRUE(terms->gameObject()->ActiveInHierarchy());
    terms->OnClick_zero.Invoke();
    ASSERT_EQ(opened.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix:
    // the relative page path became a local file address.
    EXPECT_EQ(opened[0].rfind("file://", 0), 0u);
    EXPECT_NE(opened[0].find("Linker/terms.html"), std::string::npos);
    EXPECT_FALSE(banner->Showing());
    EXPECT_TRUE(flow->Profile->CookiesSeen);
    // Nothing was saved by the banner itself.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "ProfileFile.dat"));
}

TEST_F(CookiesTest, ASecondBannerRemovesItselfAndTheFirstStaysTheInstance) {
    ::setenv("GAME_EU_USER", "1", 1);
    Flow(false);
    Cookies* first = Banner();
    auto* other = engine::GameObject::Create("OtherCanvas");
    AddCookiesBanner(other);
    // The second banner's removal is complete only after a frame.
    eng->RunFrame();
    EXPECT_EQ(Cookies::i(), first);
    EXPECT_EQ(engine::FindObjectsOfType<Cookies>().size(), 1u);
    EXPECT_EQ(other->ChildCount(), 0u);  // the second banner removed its own object
}

TEST_F(CookiesTest, GdprButtonOpensTheTermsPageAndHidesWithoutOne) {
    auto* go = engine::GameObject::Create("TermsLink");
    go->AddComponent<engine::Image>();
    auto* button = go->AddComponent<TButton>();
    go->AddComponent<OpenLinkForGDPR>();
    eng->RunFrame();
    button->OnClick_zero.Invoke();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("Linker/terms.html"), std::string::npos);

    // Affects only buttons that start from now on, since availability is read in Start. The new
    // object needs no TButton, because Start hides it before looking for one.
    linker->Initialize(LinkerSettings{});  // no terms page set
    auto* hidden = engine::GameObject::Create("NoTerms");
    hidden->AddComponent<OpenLinkForGDPR>();
    eng->RunFrame();
    EXPECT_FALSE(hidden->ActiveSelf());
    // Without a banner the close and the flag are left alone.
    ::setenv("GAME_EU_USER", "1", 1);
    Flow(false);
    EXPECT_EQ(Cookies::i(), nullptr);
    EXPECT_FALSE(flow->Profile->CookiesSeen);
}

}  // namespace
