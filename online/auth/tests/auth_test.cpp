/*
 * Drives the authentication manager directly, without the multiplayer facade, and checks its
 * callbacks, its signed-in account and where the token ends up. A scripted dialog answers the
 * interactive logins, and a counting server shows how often the service was asked to verify.
 * Callbacks arrive on later drains, so the tests wait with RunUntil and then Settle where an extra
 * call would be wrong. The last tests cover initialisation behind the dependency gate and the
 * shipped settings.
 */
#include <gtest/gtest.h>

#include "online/auth/tests/SocialFixture.h"

using namespace socialtest;

namespace {

class Auth : public SocialFixture {
  protected:
    struct Outcome {
        int completed = 0, failed = 0;
        std::optional<AuthenticatedAccount> account;
    };
    // Starts the login and returns before any answer. The callbacks write to o by reference, so o
    // must stay alive until they have run.
    void SignIn(Outcome& o) {
        auth->SignInWithFacebook(
            [&o](const AuthenticatedAccount& a) {
                ++o.completed;
                o.account = a;
            },
            [&o] { ++o.failed; });
    }
};

}  // namespace

TEST_F(Auth, TheLoginAsksForTheProfilePermissionsAndTheLocationOnesOnlyWithFlags) {
    const std::vector<std::pair<bool, std::vector<std::string>>> cases = {
        {false, {"public_profile", "email"}},
        {true, {"public_profile", "email", "user_location", "user_hometown"}},
    };
    for (const auto& [flags, expected] : cases) {
        SCOPED_TRACE(flags);
        // The fixture's UseFlags hook reads this field when called, so the change takes effect
        // without a new manager.
        useFlags = flags;
        // The dialog keeps its requests across rows, so each row compares with the count before
        // it.
        const std::size_t before = dialog->Requests().size();
        Outcome o;
        SignIn(o);  // nothing queued: cancelled
        ASSERT_TRUE(RunUntil([&] { return o.failed + o.completed > 0; }));
        ASSERT_EQ(dialog->Requests().size(), before + 1);
        EXPECT_EQ(dialog->Requests().back().permissions, expected);
    }
}

TEST_F(Auth, AllowedLoginSavesTheTokenInTheCredentialStoreAndSignsIn) {
    dialog->Queue(LoginDialogAnswer::Allow("1000002"));
    Outcome o;
    SignIn(o);
    ASSERT_TRUE(RunUntil([&] { return o.failed + o.completed > 0; }));
    ASSERT_EQ(o.completed, 1);
    EXPECT_EQ(o.failed, 0);
    EXPECT_EQ(o.account->UserId, "1000002");
    EXPECT_EQ(o.account->DisplayName, "Tomas Weber");
    EXPECT_EQ(o.account->PhotoUrl, "bot_jonas");
    ASSERT_TRUE(auth->FirebaseUser());
    EXPECT_EQ(auth->FirebaseUser()->UserId, "1000002");
    const std::string token = platform::social::SocialSdk::Get().AccessToken();
    ASSERT_FALSE(token.empty());
    // The same token must be found in three places: the SDK, the credential store under this key,
    // and the profile's accessor.
    EXPECT_EQ(credentials->Get("AccessTokenFB"), token);
    EXPECT_EQ(profile.AccessTokenFB(), token);
    for (const auto& l : logs) EXPECT_EQ(l.find(token), std::string::npos) << l;
    for (const auto& r : platform::CrashReport::ReadAll()) EXPECT_EQ(r.message.find(token), std::string::npos);
}

TEST_F(Auth, ACancelledLoginFailsOnceAndKeepsTheSavedToken) {
    // Saved beforehand so that a cancelled login that cleared or replaced the token would be
    // noticed.
    ASSERT_TRUE(profile.AccessTokenFB("older-token"));
    Outcome o;
    SignIn(o);
    ASSERT_TRUE(RunUntil([&] { return o.failed + o.completed > 0; }));
    Settle();
    EXPECT_EQ(o.failed, 1);
    EXPECT_EQ(o.completed, 0);
    EXPECT_FALSE(auth->FirebaseUser());
    EXPECT_EQ(profile.AccessTokenFB(), "older-token");
    EXPECT_TRUE(Logged("User cancelled login"));
}

TEST_F(Auth, ASecondRequestWhileTheDialogIsOpenOpensNoSecondDialog) {
    dialog->Queue(LoginDialogAnswer::Allow("1000001"));
    Outcome first, second;
    SignIn(first);
    SignIn(second);
    // Waits on the second outcome because the manager holds one pair of callbacks: the later
    // request replaces the first pair, which then never runs.
    ASSERT_TRUE(RunUntil([&] { return second.completed + second.failed > 0; }));
    Settle();
    EXPECT_EQ(dialog->Requests().size(), 1u);
    EXPECT_EQ(server->verifies.load(), 1);
    // The later request's actions report, once.
    EXPECT_EQ(second.completed, 1);
    EXPECT_EQ(first.completed + first.failed, 0);
}

TEST_F(Auth, ASignInWhileSignedInCompletesAtOnceWithTheAccount) {
    dialog->Queue(LoginDialogAnswer::Allow("1000001"));
    Outcome o;
    SignIn(o);
    ASSERT_TRUE(RunUntil([&] { return o.completed > 0; }));
    Outcome again;
    SignIn(again);
    EXPECT_EQ(again.completed, 0);  // never inside the request
    ASSERT_TRUE(RunUntil([&] { return again.completed > 0; }));
    EXPECT_EQ(again.account->UserId, "1000001");
    // Still one request, so the second sign-in was answered from the signed-in account without a
    // dialog.
    EXPECT_EQ(dialog->Requests().size(), 1u);
    EXPECT_EQ(again.failed, 0);
}

TEST_F(Auth, SilentSignIn) {
    struct Case {
        std::string name;
        std::function<std::string()> token;
        int completed, failed;
    };
    // The rows share one manager and their order matters: the first two leave nobody signed in,
    // the third signs in 1000003, and the fourth needs that account in place to show that another
    // token is ignored.
    const std::vector<Case> cases = {
        {"empty token: nothing", [] { return std::string(); }, 0, 0},
        {"revoked token: failed", [&] {
             std::string t = Token("1000001");
             store->Revoke(t);
             return t;
         }, 0, 1},
        {"live token: signed in", [&] { return Token("1000003"); }, 1, 0},
        {"signed in already: nothing", [&] { return Token("1000002"); }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o;
        auth->SignInWithFacebookSilently(c.token(), [&o](const AuthenticatedAccount& a) { ++o.completed; o.account = a; },
                                         [&o] { ++o.failed; });
        // Rows that expect no callback have nothing to wait for; the Settle below gives a stray
        // one time to arrive.
        if (c.completed + c.failed > 0) {
            ASSERT_TRUE(RunUntil([&] { return o.completed + o.failed > 0; }));
        }
        Settle();
        EXPECT_EQ(o.completed, c.completed);
        EXPECT_EQ(o.failed, c.failed);
    }
    ASSERT_TRUE(auth->FirebaseUser());
    // The account of the third row, although the fourth offered a token for 1000002.
    EXPECT_EQ(auth->FirebaseUser()->UserId, "1000003");
    // The SDK acts for the signed-in account (graph requests).
    SocialAccountInfo who;
    EXPECT_TRUE(store->Verify(platform::social::SocialSdk::Get().AccessToken(), &who).ok);
    EXPECT_EQ(who.id, "1000003");
}

TEST_F(Auth, InitialisationWaitsForTheGateAndRaisesReadyOnce) {
    int ready = 0;
    AuthManager_Template::OnAuthInitialized.Add([&] { ++ready; });
    // The fixture's own manager was initialised before the handler was added, so a fresh one is
    // needed to count the signal.
    auto* other = host_->AddComponent<AuthManager>();
    Firebase_Template::DependenciesValid = false;
    const auto settings = std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json::object());
    other->Initialize(settings);
    EXPECT_FALSE(other->isInitialized);
    Firebase_Template::DependenciesValid = true;
    // Initialize was called while the gate was closed; raising this signal completes it without a
    // second call.
    Firebase_Template::OnDependenciesValid.Invoke();
    EXPECT_TRUE(other->isInitialized);
    // Repeating it on an initialised manager must not raise ready again, so the count stays 1.
    other->Initialize(settings);
    EXPECT_EQ(ready, 1);
    // Missing or wrong settings: an error and no initialisation.
    auto* broken = host_->AddComponent<AuthManager>();
    broken->Initialize(nullptr);
    // The string yes stands where a boolean is expected, which is an error and not a reason to use
    // the default.
    broken->Initialize(std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json{{"RequestEmail", "yes"}}));
    EXPECT_FALSE(broken->isInitialized);
    EXPECT_EQ(ready, 1);
}

TEST_F(Auth, TheShippedSettingsReadAndHoldNoSecret) {
    const char* src = std::getenv("GAME_SOURCE_DIR");
    // The variable must point to the source tree; without it the test fails here and does not
    // skip.
    ASSERT_NE(src, nullptr);
    std::ifstream in(std::filesystem::path(src) / "resources/Auth/AuthSettings.json");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string error;
    auto s = AuthSettings::FromJson(nlohmann::ordered_json::parse(ss.str()), &error);
    ASSERT_TRUE(s) << error;
    EXPECT_FALSE(s->FbAppID.empty());
    // The search runs over the raw text and is case-sensitive, so a field name such as
    // RequestIdToken does not match token.
    for (const char* word : {"secret", "password", "token"})
        EXPECT_EQ(ss.str().find(word), std::string::npos) << word;
}
