/*
 * Exercises the SDK against a real SocialAccountStore and a scripted dialog, with events going to
 * a temporary folder. The fixture resets the shared SDK before and after each test, as the
 * singleton would otherwise carry state from one to the next. Since answers arrive through the
 * main thread's queue, the tests start an operation and then pump that queue until the callback
 * has set a local variable.
 */
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "engine/MainThread.h"
#include "platform/database/tests/MainThreadPump.h"
#include "platform/social/SocialAccountStore.h"
#include "platform/social/SocialSdk.h"

using namespace platform::social;

namespace {

class SocialSdkTest : public ::testing::Test {
  protected:
    // Reset comes first, so nothing left by an earlier test in this process mixes with the parts
    // installed below.
    void SetUp() override {
        SocialSdk::Reset();
        // The process id and the test name keep parallel runs and neighbouring tests out of each
        // other's files.
        dir_ = std::filesystem::temp_directory_path() /
               ("social_sdk_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        store_ = std::make_shared<SocialAccountStore>(
            std::vector<SocialAccount>{{"1000001", "Clara Ruiz", "bot_lucia", "ES", "PT", {}},
                                       {"1000002", "Tomas Weber", "bot_jonas", "", "DE", {}}});
        dialog_ = std::make_shared<ScriptedLoginDialog>();
        sdk().SetServer(store_);
        sdk().SetDialog(dialog_);
        sdk().SetAppName("Duel");
        sdk().SetEventsFile(dir_ / SocialSdk::EVENTS_FILE);
    }
    void TearDown() override {
        SocialSdk::Reset();
        std::filesystem::remove_all(dir_);
    }
    static SocialSdk& sdk() { return SocialSdk::Get(); }
    std::vector<nlohmann::json> Events() { return SocialSdk::ReadEvents(dir_ / SocialSdk::EVENTS_FILE); }
    // The completion writes to a local by reference, so the pump has to see it run before this
    // returns. Events that were waiting are in the file by then, because Init writes them before
    // it calls completions.
    void InitNow() {
        bool up = false;
        sdk().Init([&] { up = true; });
        ASSERT_TRUE(dbtest::PumpUntil([&] { return up; }));
    }
    // Turns the asynchronous login into a plain call. A pump that gives up is recorded as a
    // failure, and value_or still hands the caller a result to read.
    LoginResult Login(std::vector<std::string> perms) {
        std::optional<LoginResult> r;
        sdk().LogInWithReadPermissions(perms, [&](const LoginResult& x) { r = x; });
        EXPECT_TRUE(dbtest::PumpUntil([&] { return r.has_value(); }));
        return r.value_or(LoginResult{});
    }

    std::filesystem::path dir_;
    std::shared_ptr<SocialAccountStore> store_;
    std::shared_ptr<ScriptedLoginDialog> dialog_;
};

}  // namespace

// Follows one login all the way: the dialog sees the app name, permissions and both accounts, and
// the store recognises the resulting token as belonging to the account the dialog chose.
TEST_F(SocialSdkTest, LoginShowsTheDialogAndKeepsTheIssuedToken) {
    dialog_->Queue(LoginDialogAnswer::Allow("1000002"));
    LoginResult r = Login({"public_profile", "email"});
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(dialog_->Requests().size(), 1u);
    const LoginDialogRequest& asked = dialog_->Requests()[0];
    EXPECT_EQ(asked.appName, "Duel");
    EXPECT_EQ(asked.permissions, (std::vector<std::string>{"public_profile", "email"}));
    ASSERT_EQ(asked.accounts.size(), 2u);
    EXPECT_TRUE(sdk().IsLoggedIn());
    SocialAccountInfo who;
    ASSERT_TRUE(store_->Verify(sdk().AccessToken(), &who).ok);
    EXPECT_EQ(who.id, "1000002");
    EXPECT_EQ(store_->Permissions(sdk().AccessToken()), asked.permissions);
}

TEST_F(SocialSdkTest, CancelAndMissingPartsFailWithoutAToken) {
    // Nothing queued: the scripted dialog cancels.
    LoginResult cancelled = Login({"public_profile"});
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_FALSE(sdk().IsLoggedIn());
    sdk().SetDialog(nullptr);
    LoginResult noDialog = Login({"public_profile"});
    EXPECT_FALSE(noDialog.ok());
    // A missing dialog is an error and not a cancel, so the game can tell a player's choice from a
    // broken setup.
    EXPECT_FALSE(noDialog.cancelled);
    sdk().SetDialog(dialog_);
    sdk().SetServer(nullptr);
    EXPECT_FALSE(Login({"public_profile"}).ok());
    // None of the three attempts got as far as IssueToken, so the store has no live token.
    EXPECT_EQ(store_->LiveTokens(), 0u);
}

// Both calls are made before the queue is pumped. The first has set loginOpen_ by then, so the
// second is refused at once.
TEST_F(SocialSdkTest, ASecondLoginWhileOneIsOpenFailsAndTheFirstGoesOn) {
    dialog_->Queue(LoginDialogAnswer::Allow("1000001"));
    std::optional<LoginResult> first, second;
    sdk().LogInWithReadPermissions({"public_profile"}, [&](const LoginResult& r) { first = r; });
    sdk().LogInWithReadPermissions({"public_profile"}, [&](const LoginResult& r) { second = r; });
    ASSERT_TRUE(dbtest::PumpUntil([&] { return first && second; }));
    EXPECT_TRUE(first->ok());
    EXPECT_FALSE(second->ok());
    // The refused login returned before reaching the dialog, so one request was recorded and the
    // single queued answer went to the first login.
    EXPECT_EQ(dialog_->Requests().size(), 1u);
}

TEST_F(SocialSdkTest, GraphNeedsALoginAndGetsTheServersAnswer) {
    std::optional<GraphResult> g;
    sdk().GraphRequest("/me/friends", "GET", [&](const GraphResult& r) { g = r; });
    ASSERT_TRUE(dbtest::PumpUntil([&] { return g.has_value(); }));
    // Without a token the request is refused before the server is asked.
    EXPECT_FALSE(g->ok());
    dialog_->Queue(LoginDialogAnswer::Allow("1000001"));
    ASSERT_TRUE(Login({"public_profile"}).ok());
    g.reset();
    sdk().GraphRequest("/me/friends", "GET", [&](const GraphResult& r) { g = r; });
    ASSERT_TRUE(dbtest::PumpUntil([&] { return g.has_value(); }));
    ASSERT_TRUE(g->ok()) << g->error;
    // The account lists no friends, which is a successful answer with an empty array, not an
    // error.
    EXPECT_EQ(nlohmann::json::parse(g->rawResult)["data"], nlohmann::json::array());
    g.reset();
    sdk().GraphRequest("/me/unknown", "GET", [&](const GraphResult& r) { g = r; });
    ASSERT_TRUE(dbtest::PumpUntil([&] { return g.has_value(); }));
    EXPECT_FALSE(g->ok());
    // Checked while logged in, so there is a real token to look for in the error text.
    EXPECT_EQ(g->error.find(sdk().AccessToken()), std::string::npos);
}

TEST_F(SocialSdkTest, EventsWaitForTheInitialisationThenGoOneLineEach) {
    sdk().LogAppEvent("fb_mobile_content_view", 1.99f, {{"fb_content_type", "IAP"}});
    // Nothing has been written yet; the event is held in memory.
    EXPECT_TRUE(Events().empty());
    InitNow();
    ASSERT_EQ(Events().size(), 1u);
    // Once initialised, events are appended inside the call, so the file can be read right away
    // without pumping.
    sdk().ActivateApp();
    sdk().LogPurchase(4.99f, "EUR", {{"fb_content_id", "coins_1"}});
    const auto lines = Events();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["event"], "fb_mobile_content_view");
    EXPECT_FLOAT_EQ(lines[0]["valueToSum"].get<float>(), 1.99f);
    EXPECT_EQ(lines[0]["params"]["fb_content_type"], "IAP");
    EXPECT_EQ(lines[1]["event"], SocialSdk::ACTIVATE_APP_EVENT);
    // The activation passes no value, and the key is then left out instead of being written as
    // null or zero.
    EXPECT_FALSE(lines[1].contains("valueToSum"));
    EXPECT_EQ(lines[2]["event"], SocialSdk::PURCHASE_EVENT);
    EXPECT_EQ(lines[2]["params"]["fb_currency"], "EUR");
}

// Initialised first, so the threads append directly and do not go through the waiting list.
TEST_F(SocialSdkTest, ConcurrentEventsAllLandWhole) {
    InitNow();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // The 200-character parameter makes long lines that would show interleaved writes.
            // ReadEvents skips a torn line, so damage would bring the count below 4 * 25 = 100.
            for (int i = 0; i < 25; ++i)
                SocialSdk::Get().LogAppEvent("e" + std::to_string(t), static_cast<float>(i), {{"k", std::string(200, 'x')}});
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(Events().size(), 100u);
}

// The empty id travels unchanged from the dialog to IssueToken, where the store makes an account
// for it. The new id must differ from both listed ones.
TEST_F(SocialSdkTest, ANewTestAccountIsMadeWhenTheDialogAllowsNone) {
    dialog_->Queue(LoginDialogAnswer::Allow(""));
    ASSERT_TRUE(Login({"public_profile"}).ok());
    SocialAccountInfo who;
    ASSERT_TRUE(store_->Verify(sdk().AccessToken(), &who).ok);
    EXPECT_NE(who.id, "1000001");
    EXPECT_NE(who.id, "1000002");
}
