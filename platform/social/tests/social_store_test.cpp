/*
 * Checks the account store directly, without the SDK, dialog or main-thread queue, so results can
 * be tested as soon as a call returns. The tests cover the life of a token, accounts made on
 * demand, graph answers limited by permissions, and what survives in the file when a second store
 * opens it. Another group feeds it damaged or partly invalid input. Tests that need a file make
 * their own folder and remove it at the end.
 */
#include <sys/stat.h>

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/social/SocialAccountStore.h"

using namespace platform::social;

namespace {

// The first two accounts are friends of each other and the third has none. Empty country fields
// are deliberate inputs: the graph cases use them to show that a missing value is left out of the
// answer.
std::vector<SocialAccount> Listed() {
    return {{"1000001", "Clara Ruiz", "bot_lucia", "ES", "PT", {"1000002"}},
            {"1000002", "Tomas Weber", "bot_jonas", "", "DE", {"1000001"}},
            {"1000003", "Nadia", "bot_dmitri", "", "", {}}};
}

// Removes what an aborted run with the same process id may have left, so a test starts from an
// empty folder.
std::filesystem::path FreshDir(const char* name) {
    auto d = std::filesystem::temp_directory_path() / (std::string("social_store_") + name + "_" +
                                                      std::to_string(::getpid()));
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    return d;
}

// Reads the raw text, so a test can search the file for a token without parsing it. A file that
// cannot be opened gives an empty string.
std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Asks for both nested country codes in one query; what comes back then depends on the token's
// permissions and the account's data.
constexpr const char* kLocation = "/me?fields=location{location{country_code}},hometown{location{country_code}}";

}  // namespace

TEST(SocialAccountStore, TokensAreRandomTiedToTheAccountAndRevocable) {
    SocialAccountStore store(Listed());
    std::string a, b;
    ASSERT_TRUE(store.IssueToken("1000001", {"public_profile"}, &a).ok);
    // A second token for the same account and permissions has to differ from the first, and both
    // stay valid side by side.
    ASSERT_TRUE(store.IssueToken("1000001", {"public_profile"}, &b).ok);
    EXPECT_EQ(a.size(), 64u);
    EXPECT_NE(a, b);
    SocialAccountInfo who;
    ASSERT_TRUE(store.Verify(a, &who).ok);
    EXPECT_EQ(who.id, "1000001");
    EXPECT_EQ(who.name, "Clara Ruiz");
    EXPECT_EQ(who.photoUrl, "bot_lucia");
    // Revoking works on one token and not on the account, so b must still verify afterwards.
    ASSERT_TRUE(store.Revoke(a).ok);
    SocialResult gone = store.Verify(a, &who);
    EXPECT_FALSE(gone.ok);
    EXPECT_EQ(gone.error.find(a), std::string::npos);  // no token in an error text
    EXPECT_TRUE(store.Verify(b, &who).ok);             // the other one still lives
    EXPECT_FALSE(store.Verify("", &who).ok);
    EXPECT_FALSE(store.IssueToken("999", {}, &a).ok);  // unknown account
}

// An empty id asks for a new account on each call, so two calls give two separate accounts with
// 15-digit ids.
TEST(SocialAccountStore, AnEmptyAccountIdMakesANewTestAccount) {
    SocialAccountStore store(Listed());
    std::string t1, t2;
    ASSERT_TRUE(store.IssueToken("", {"public_profile"}, &t1).ok);
    ASSERT_TRUE(store.IssueToken("", {"public_profile"}, &t2).ok);
    SocialAccountInfo one, two;
    ASSERT_TRUE(store.Verify(t1, &one).ok);
    ASSERT_TRUE(store.Verify(t2, &two).ok);
    EXPECT_NE(one.id, two.id);
    EXPECT_EQ(one.id.size(), 15u);
    EXPECT_EQ(one.id.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_FALSE(one.name.empty());
    std::vector<SocialAccountInfo> all;
    store.TestAccounts(&all);
    // Three listed accounts plus the two just made. Made accounts follow the listed ones in order
    // of creation, so index 3 is the first of them.
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].id, "1000001");  // listed ones first
    EXPECT_EQ(all[3].id, one.id);
}

TEST(SocialAccountStore, GraphAnswersOnlyGrantedFields) {
    SocialAccountStore store(Listed());
    struct Case {
        std::string account;
        std::vector<std::string> perms;
        std::string query;
        // Compared as parsed JSON, so neither key order nor spacing in the answer matters.
        nlohmann::json expected;  // null: an error
    };
    // The first three rows ask the same query for the same account with fewer permissions each
    // time, and fields without a grant vanish while the id stays. The fourth has both grants but
    // no hometown on record, so only the location "DE" appears. The last two are queries the store
    // does not answer.
    const std::vector<Case> cases = {
        {"1000001", {"public_profile", "email", "user_location", "user_hometown"}, kLocation,
         {{"id", "1000001"},
          {"location", {{"location", {{"country_code", "PT"}}}}},
          {"hometown", {{"location", {{"country_code", "ES"}}}}}}},
        {"1000001", {"public_profile", "email"}, kLocation, {{"id", "1000001"}}},
        {"1000001", {"user_location"}, kLocation, {{"id", "1000001"}, {"location", {{"location", {{"country_code", "PT"}}}}}}},
        {"1000002", {"user_location", "user_hometown"}, kLocation,
         {{"id", "1000002"}, {"location", {{"location", {{"country_code", "DE"}}}}}}},
        {"1000001", {"public_profile"}, "/me/friends", {{"data", {{{"name", "Tomas Weber"}, {"id", "1000002"}}}}}},
        {"1000003", {"public_profile"}, "/me/friends", {{"data", nlohmann::json::array()}}},
        {"1000001", {"public_profile"}, "/me/feed", nullptr},
        {"1000001", {"public_profile"}, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account + " " + c.query);
        std::string token, json;
        // A fresh token per case, because the permissions belong to the token; the shared store
        // does not carry grants from one row to the next.
        ASSERT_TRUE(store.IssueToken(c.account, c.perms, &token).ok);
        SocialResult r = store.Graph(token, c.query, &json);
        if (c.expected.is_null()) {
            EXPECT_FALSE(r.ok);
            continue;
        }
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(nlohmann::json::parse(json), c.expected);
    }
    std::string json;
    EXPECT_FALSE(store.Graph("not-a-token", "/me/friends", &json).ok);
}

TEST(SocialAccountStore, TheFileKeepsDigestsOnlyAndSurvivesARestart) {
    const auto dir = FreshDir("persist");
    const auto file = dir / SocialAccountStore::FILE_NAME;
    std::string listedToken, madeToken;
    SocialAccountInfo made;
    {
        // This store lives only inside the block, so the file is read after it has been destroyed,
        // as after the end of a run.
        SocialAccountStore store(Listed(), file);
        ASSERT_TRUE(store.IssueToken("1000002", {"public_profile", "user_hometown"}, &listedToken).ok);
        ASSERT_TRUE(store.IssueToken("", {"public_profile"}, &madeToken).ok);
        ASSERT_TRUE(store.Verify(madeToken, &made).ok);
    }
    const std::string text = ReadAll(file);
    EXPECT_EQ(text.find(listedToken), std::string::npos);
    EXPECT_EQ(text.find(madeToken), std::string::npos);
    // The digest must be present, which also proves that the two searches above looked at a file
    // that really holds this token's entry.
    EXPECT_NE(text.find(Sha256Hex(listedToken)), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask keeps just the permission bits; 0600 means the owner may read and write and nobody
    // else has access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    SocialAccountStore again(Listed(), file);
    SocialAccountInfo who;
    ASSERT_TRUE(again.Verify(listedToken, &who).ok);
    EXPECT_EQ(who.id, "1000002");
    EXPECT_EQ(again.Permissions(listedToken), (std::vector<std::string>{"public_profile", "user_hometown"}));
    // The made account is not in Listed(), so its id and name can only have come from the file.
    ASSERT_TRUE(again.Verify(madeToken, &who).ok);  // a made account outlives the run too
    EXPECT_EQ(who.id, made.id);
    EXPECT_EQ(who.name, made.name);
    ASSERT_TRUE(again.Revoke(listedToken).ok);
    // Opened while the previous store still exists, which shows that Revoke writes to the file at
    // once and does not wait for destruction. The other token has to survive that rewrite.
    SocialAccountStore third(Listed(), file);
    EXPECT_FALSE(third.Verify(listedToken, &who).ok);
    EXPECT_TRUE(third.Verify(madeToken, &who).ok);
    std::filesystem::remove_all(dir);
}

TEST(SocialAccountStore, ABrokenFileIsKeptAsideAndTheListedAccountsStay) {
    const auto dir = FreshDir("broken");
    const auto file = dir / SocialAccountStore::FILE_NAME;
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the store opens the file.
    std::ofstream(file) << "{ not json";
    SocialAccountStore store(Listed(), file);
    std::vector<SocialAccountInfo> all;
    store.TestAccounts(&all);
    EXPECT_EQ(all.size(), 3u);
    // The unreadable file is still there under a new name, so its content can be inspected, and
    // the store carries on with the listed accounts.
    EXPECT_TRUE(std::filesystem::exists(file.string() + ".corrupt"));
    std::filesystem::remove_all(dir);
}

TEST(SocialAccountStore, ParsesTheShippedListAndSkipsBadEntries) {
    std::vector<SocialAccount> out;
    std::string error;
    ASSERT_TRUE(SocialAccountStore::ParseAccounts(
        R"({"accounts":[{"id":"12","name":"A","friends":["13"]},{"id":"x1","name":"B"},{"id":"14"},3]})", &out, &error));
    // Only "12" remains: "x1" is not a number, "14" has no name and 3 is no object. Its friend
    // "13" is kept although no such account is in the list.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].friends, std::vector<std::string>{"13"});
    // A bad entry is skipped, but a document whose top level is not the expected object fails as a
    // whole.
    EXPECT_FALSE(SocialAccountStore::ParseAccounts("[]", &out, &error));
    const char* src = std::getenv("GAME_SOURCE_DIR");
    // Must stop the test here, since building a path from a null pointer is undefined.
    ASSERT_NE(src, nullptr);
    ASSERT_TRUE(SocialAccountStore::ParseAccounts(
        ReadAll(std::filesystem::path(src) / "resources/Social/SocialAccounts.json"), &out, &error));
    EXPECT_GE(out.size(), 3u);
}
