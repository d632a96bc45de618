/*
 * Runs sign-ins and start-ups through the multiplayer facade and checks what happens to the
 * player's record in the database. Each test starts as a guest with known balances, signs in
 * through the scripted dialog or a saved token, then compares the profile in memory with the
 * stored record. The outcome turns on whether the service already links the social account to a
 * record: an unlinked account is attached to the guest, a linked one is reported and left alone.
 * Answers arrive through frames and queue drains, so checks wait with RunUntil, and Settle gives
 * unwanted late work time to show.
 */
#include <gtest/gtest.h>

#include "online/auth/tests/SocialFixture.h"

using namespace socialtest;
using platform::DbValue;

namespace {

// Adds a guest player and fixed device balances to the social fixture; the guest has no social
// account id until a test gives it one.
class Accounts : public SocialFixture {
  protected:
    void SetUp() override {
        SocialFixture::SetUp();
        // Money 40 marks progress that came from this device: stored records in the tests below
        // use other amounts, such as 777 and 900, so a check can tell which side won.
        balances_ = {{"Money", 40}, {"Games", 3}, {"Tutorial", 4}, {"Lata de Comida", 2}};
        VelmorUser::BalanceReader = [this](const std::string& k) {
            auto it = balances_.find(k);
            return it == balances_.end() ? 0 : it->second;
        };
        profile.User = VelmorUser("guest0000000001", "Guest 0007");
        // The guest's own login, as the account service made it with the guest.
        ASSERT_TRUE(ActAs(db, "guest0000000001"));
    }
    void TearDown() override {
        // The reader is static and captures this fixture, so it must be cleared before the fixture
        // is destroyed.
        VelmorUser::BalanceReader = nullptr;
        SocialFixture::TearDown();
    }
    struct Outcome {
        int completed = 0, failed = 0;
        std::optional<VelmorUser> found;
    };
    // Runs one interactive sign-in as accountId and returns how often each action ran. The answer
    // is queued first because a dialog with nothing queued counts as cancelled. The Settle after
    // the first callback lets a repeated one be counted and lets record writes land.
    Outcome SignInWith(const std::string& accountId) {
        dialog->Queue(LoginDialogAnswer::Allow(accountId));
        Outcome o;
        mp->SignIn(
            [&o](std::optional<VelmorUser> u) {
                ++o.completed;
                o.found = std::move(u);
            },
            [&o] { ++o.failed; });
        EXPECT_TRUE(RunUntil([&] { return o.completed + o.failed > 0; }));
        Settle();
        return o;
    }
    std::map<std::string, int> balances_;
};

}  // namespace

TEST_F(Accounts, AnUnknownAccountLinksTheGuestRecordAndWritesIt) {
    Outcome o = SignInWith("1000002");
    EXPECT_EQ(o.completed, 1);
    EXPECT_EQ(o.failed, 0);
    // Empty because no record was linked to 1000002 before; a found record would mean the account
    // was already known.
    EXPECT_FALSE(o.found);
    ASSERT_TRUE(profile.User);
    // Linking keeps the guest's id and takes the name, photo and social id from the account.
    EXPECT_EQ(profile.User->UserId(), "guest0000000001");
    EXPECT_EQ(profile.User->Username(), "Tomas Weber");
    EXPECT_EQ(profile.User->FacebookID(), "1000002");
    EXPECT_EQ(profile.User->PhotoURL(), "bot_jonas");
    const DbValue rec = Read("users/guest0000000001");
    EXPECT_EQ(rec.AsMap().at("facebookID").AsString(), "1000002");
    EXPECT_EQ(rec.AsMap().at("username").AsString(), "Tomas Weber");
    EXPECT_EQ(rec.AsMap().at("currencies").AsMap().at("Money").AsInt(), 40);
    EXPECT_EQ(server->graphs.load(), 0);  // USE_FLAGS off: no graph query
    EXPECT_TRUE(profile.User->CountryCode().empty());
    // The saved token now finds the guest record: the service linked it.
    ASSERT_FALSE(profile.AccessTokenFB().empty());
    const std::optional<VelmorUser> linked = Linked(profile.AccessTokenFB());
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->UserId(), "guest0000000001");
}

TEST_F(Accounts, WithFlagsTheCountryComesFromTheGraphHometownFirst) {
    useFlags = true;
    SignInWith("1000001");  // home town ES, location PT
    // The country is waited for separately, since its answer may land after the sign-in has
    // completed.
    ASSERT_TRUE(RunUntil([&] { return !profile.User->CountryCode().empty(); }));
    EXPECT_EQ(profile.User->CountryCode(), "ES");
    Settle();
    // A single query brings both the home town and the location.
    EXPECT_EQ(server->graphs.load(), 1);
    EXPECT_EQ(Read("users/guest0000000001/countryCode").AsString(), "ES");
}

TEST_F(Accounts, TheLocationAnswerIsReadDefensively) {
    // The home town wins when its code is usable. An empty code (row 2) or a location that is a
    // string instead of an object (row 3) falls through to the current location, giving PT and DE.
    // An error member voids the whole answer, so row 5 gives nothing although PT is present.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"hometown":{"location":{"country_code":"ES"}},"location":{"location":{"country_code":"PT"}}})", "ES"},
        {R"({"hometown":{"location":{"country_code":""}},"location":{"location":{"country_code":"PT"}}})", "PT"},
        {R"({"hometown":{"location":"ES"},"location":{"location":{"country_code":"DE"}}})", "DE"},
        {R"({"hometown":[],"location":3})", ""},
        {R"({"error":{"message":"bad"},"location":{"location":{"country_code":"PT"}}})", ""},
        {"not json", ""},
    };
    for (const auto& [answer, code] : cases) {
        SCOPED_TRACE(answer);
        // Cleared for each row, or the DE of row 3 would still be there in row 4, which expects no
        // code.
        profile.User->SetCountryCode("");
        mp->OnGetLocation({answer, ""});
        EXPECT_EQ(profile.User->CountryCode(), code);
    }
    mp->OnGetLocation({"", "network down"});
    EXPECT_TRUE(profile.User->CountryCode().empty());
}

TEST_F(Accounts, AKnownAccountIsReportedAndNothingChanges) {
    WriteLinked("old000000000001",
                R"({"uid":"old000000000001","username":"Old","facebookID":"1000003","currencies":{"Money":900}})",
                "1000003");
    // A copy, so later changes to the live profile cannot alter what it is compared with.
    const VelmorUser before = *profile.User;
    Outcome o = SignInWith("1000003");
    EXPECT_EQ(o.completed, 1);
    ASSERT_TRUE(o.found);
    EXPECT_EQ(o.found->UserId(), "old000000000001");
    EXPECT_EQ(profile.User->UserId(), before.UserId());
    EXPECT_TRUE(profile.User->FacebookID().empty());
    // Still null: a sign-in to a known account neither links the guest nor writes its record.
    EXPECT_TRUE(Read("users/guest0000000001").IsNull());
    EXPECT_EQ(dbtest::Peek(*db, "users/old000000000001/currencies/Money").AsInt(), 900);
}

TEST_F(Accounts, ACancelledOrRefusedSignInFailsAndLeavesTheRecord) {
    // The first pass queues no answer, so the dialog cancels. The second gets through the dialog
    // but is refused at verification. Both must end in one failure with nobody signed in.
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused);
        if (refused) {
            dialog->Queue(LoginDialogAnswer::Allow("1000001"));
            // The authentication service knows no token.
            auto empty = std::make_shared<SocialAccountStore>(std::vector<SocialAccount>{});
            AuthManager_Template::Service = [empty] { return empty; };
        }
        Outcome o;
        mp->SignIn([&o](std::optional<VelmorUser>) { ++o.completed; }, [&o] { ++o.failed; });
        ASSERT_TRUE(RunUntil([&] { return o.completed + o.failed > 0; }));
        Settle();
        EXPECT_EQ(o.failed, 1);
        EXPECT_EQ(o.completed, 0);
        EXPECT_TRUE(profile.User->FacebookID().empty());
        EXPECT_FALSE(auth->FirebaseUser());
    }
    EXPECT_TRUE(Read("users/guest0000000001").IsNull());
}

TEST_F(Accounts, RestartWithTheTokenRefreshesOnlyTheLastConnection) {
    // The profile and the stored record already carry the same account, so this start-up is a
    // plain return of a linked player.
    profile.User->SetFacebookID("1000001");
    Write("users/guest0000000001",
          R"({"uid":"guest0000000001","username":"Clara Ruiz","facebookID":"1000001","lastConnection":5,)"
          R"("currencies":{"Money":777,"Games":9}})");
    ASSERT_TRUE(profile.AccessTokenFB(Token("1000001")));
    mp->Initialize();
    // The record was written with lastConnection 5, so any other value shows that the refresh has
    // landed.
    ASSERT_TRUE(RunUntil([&] { return Read("users/guest0000000001/lastConnection").AsInt() != 5; }));
    Settle();
    EXPECT_EQ(auth->SignInsStarted(), 1);
    // Token takes its token straight from the store, not through the counting server, so this one
    // verify is the game's own.
    EXPECT_EQ(server->verifies.load(), 1);
    const DbValue rec = Read("users/guest0000000001");
    EXPECT_EQ(rec.AsMap().at("currencies").AsMap().at("Money").AsInt(), 777);  // not the device's 40
    EXPECT_EQ(rec.AsMap().at("currencies").AsMap().at("Games").AsInt(), 9);
    EXPECT_EQ(profile.User->LastConnectionRaw(), rec.AsMap().at("lastConnection").AsInt());
    EXPECT_FALSE(mp->PendingRestore());
}

TEST_F(Accounts, AtStartUpAnotherRecordOfTheAccountWaitsForTheRestoreOffer) {
    // Linked on another device; this one signed in to the account since.
    WriteLinked("old000000000001",
                R"({"uid":"old000000000001","username":"Old","facebookID":"1000003","lastConnection":5,"currencies":{"Money":900}})",
                "1000003");
    // The saved token belongs to an account linked to the old record, while the profile holds the
    // guest: the two ids differ, so the choice is left to the player.
    ASSERT_TRUE(profile.AccessTokenFB(Token("1000003")));
    mp->Initialize();
    ASSERT_TRUE(RunUntil([&] { return mp->PendingRestore().has_value(); }));
    Settle();
    EXPECT_EQ(mp->PendingRestore()->UserId(), "old000000000001");
    EXPECT_EQ(profile.User->UserId(), "guest0000000001");  // not taken silently
    EXPECT_TRUE(profile.User->FacebookID().empty());
    EXPECT_EQ(dbtest::Peek(*db, "users/old000000000001/currencies/Money").AsInt(), 900);
    EXPECT_TRUE(Read("users/guest0000000001").IsNull());
    mp->ClearPendingRestore();
    EXPECT_FALSE(mp->PendingRestore());
}

TEST_F(Accounts, AtStartUpAnAccountTheDirectoryDoesNotKnowLinksTheRecord) {
    // Nothing is linked to 1000002 yet, so start-up may attach it to the guest without asking.
    ASSERT_TRUE(profile.AccessTokenFB(Token("1000002")));
    mp->Initialize();
    ASSERT_TRUE(RunUntil([&] { return !Read("users/guest0000000001").IsNull(); }));
    EXPECT_EQ(profile.User->FacebookID(), "1000002");
    EXPECT_EQ(Read("users/guest0000000001/facebookID").AsString(), "1000002");
    std::optional<VelmorUser> linked;
    // The look-up is repeated because the link may become visible later than the record itself.
    ASSERT_TRUE(RunUntil([&] { return (linked = Linked(profile.AccessTokenFB())).has_value(); }));
    EXPECT_EQ(linked->UserId(), "guest0000000001");
}

TEST_F(Accounts, ContinuingUnderTheOldAccountTakesTheCurrentProgress) {
    profile.User->UnlockedBoosters() = {"Lata de Comida", "Ovni"};
    profile.User->UnlockedAvatars() = {"Dog001", "Cat002"};
    profile.User->SetBoosterID("Ovni");
    // The old record supplies the id, name and country. Its boosters are set to differ from the
    // current ones, so the checks show that Something is dropped and the empty selection becomes
    // Ovni.
    VelmorUser old("old000000000001", "Old Name");
    old.SetFacebookID("1000003");
    old.SetCountryCode("RU");
    old.SetBoosterID("");
    old.UnlockedBoosters() = {"Something"};
    // The old record's login, kept when the account service's look-up found it.
    ASSERT_TRUE(dbtest::KeepLogin(*db, "old000000000001"));
    int completed = 0, failed = 0;
    mp->CreateNewUserFromOldUser(old, [&] { ++completed; }, [&] { ++failed; });
    // Checked without waiting: the completed action has run by the time the call returns, while
    // the database write is awaited further down.
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(failed, 0);
    ASSERT_TRUE(profile.User);
    EXPECT_EQ(profile.User->UserId(), "old000000000001");
    EXPECT_EQ(profile.User->Username(), "Old Name");
    EXPECT_EQ(profile.User->CountryCode(), "RU");
    EXPECT_EQ(profile.User->BoosterID(), "Ovni");
    EXPECT_EQ(profile.User->UnlockedBoosters(), (VelmorUser::StringList{"Lata de Comida", "Ovni"}));
    EXPECT_EQ(profile.User->UnlockedAvatars(), (VelmorUser::StringList{"Dog001", "Cat002"}));
    ASSERT_TRUE(RunUntil([&] { return !Read("users/old000000000001").IsNull(); }));
    // The 40 comes from the balance reader, so the device's progress went into the old record.
    EXPECT_EQ(Read("users/old000000000001/currencies/Money").AsInt(), 40);
    // An old record without an id: neither action runs.
    mp->CreateNewUserFromOldUser(VelmorUser(), [&] { ++completed; }, [&] { ++failed; });
    // The sum is still the 1 from the first call.
    EXPECT_EQ(completed + failed, 1);
}

TEST_F(Accounts, AGuestRecordIsNeverPushed) {
    mp->UpdateUserProfileData();
    // There is no event to wait for when nothing should happen, so a wrong push is given time to
    // land.
    Settle();
    EXPECT_TRUE(Read("users/guest0000000001").IsNull());
    // The social id is what turns the guest into a record that may be pushed; the same call now
    // writes it.
    profile.User->SetFacebookID("1000001");
    mp->UpdateUserProfileData();
    ASSERT_TRUE(RunUntil([&] { return !Read("users/guest0000000001").IsNull(); }));
}

TEST_F(Accounts, TheFriendsListLogsOnlyTheCount) {
    dialog->Queue(LoginDialogAnswer::Allow("1000001"));
    SignInWith("1000001");
    // Drops the sign-in's own lines, which may name the player, so just the friends request is
    // judged.
    logs.clear();
    mp->GetFBFriendList();
    ASSERT_TRUE(RunUntil([&] { return Logged("friends"); }));
    // Account 1000001 has the friends 1000002 and 1000003 in the test accounts, hence 2; the names
    // checked next are theirs.
    EXPECT_TRUE(Logged("2 friends"));
    EXPECT_FALSE(Logged("Tomas Weber"));
    EXPECT_FALSE(Logged("Nadia Petrova"));
    for (const auto& r : platform::CrashReport::ReadAll()) EXPECT_EQ(r.message.find("Tomas"), std::string::npos);
}
