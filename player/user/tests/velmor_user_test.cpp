/*
 * Checks how a user record is created, written as JSON in three forms, read back and copied. The
 * full form makes a round trip, the directory form is read back without the fields it lacks, and
 * the short form is compared as a whole. Flag and balance lookups go through static hooks on the
 * class, which the tests replace with lambdas. That state is shared by the whole process, so
 * LookupReset clears it when such a test ends.
 */
#include <gtest/gtest.h>

#include <regex>

#include "player/user/VelmorUser.h"

using nlohmann::ordered_json;

namespace {
// ordered_json iterates in insertion order, so comparing these lists pins the order in which
// fields are written as well as their names.
std::vector<std::string> Keys(const ordered_json& j) {
    std::vector<std::string> k;
    for (auto& [key, v] : j.items()) k.push_back(key);
    return k;
}

// Clears the hooks in its destructor, so they are gone even when a test leaves early.
struct LookupReset {
    ~LookupReset() {
        VelmorUser::FlagLookup = nullptr;
        VelmorUser::BalanceReader = nullptr;
    }
};
}  // namespace

TEST(VelmorUser, GuestNamesPadToFourDigits) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {7, "Guest 0007"},    {9, "Guest 0009"},     {10, "Guest 0010"},  {42, "Guest 0042"},
        {99, "Guest 0099"},   {100, "Guest 0100"},   {512, "Guest 0512"}, {999, "Guest 0999"},
        {1000, "Guest 1000"}, {20417, "Guest 20417"}};
    for (auto [n, text] : cases) EXPECT_EQ(VelmorUser::GetGuestUsername(n), text) << n;
}

TEST(VelmorUser, GeneratedIdsAreFifteenHexDigitsAndDistinct) {
    // One digit that is not zero plus 14 more make 15, and regex_match needs the whole string to
    // fit.
    std::regex hex("[1-9a-f][0-9a-f]{14}");
    std::string a = VelmorUser::GenerateUserID(), b = VelmorUser::GenerateUserID();
    EXPECT_TRUE(std::regex_match(a, hex)) << a;
    EXPECT_TRUE(std::regex_match(b, hex)) << b;
    EXPECT_NE(a, b);
}

TEST(VelmorUser, NewRecordDefaultsAndFullFormRoundTrip) {
    VelmorUser u("abc", "Guest 0001", "ES");
    EXPECT_EQ(u.Exp(), 0);
    EXPECT_EQ(u.Level(), 1);
    EXPECT_EQ(u.UnlockedBoosters(), (VelmorUser::StringList{"Lata de Comida"}));
    EXPECT_EQ(u.UnlockedAvatars(), (VelmorUser::StringList{"Dog001"}));
    EXPECT_TRUE(u.UnlockedChallengeTrophies().empty());
    EXPECT_EQ(u.BoosterID(), "Lata de Comida");
    EXPECT_LT(u.LastConnectionRaw(), 0);  // local kind: bit 63 set

    // These values differ from the defaults, so one lost in reading makes the second JSON differ
    // from the first.
    u.SetExp(340);
    u.SetFacebookID("fb1");
    u.UnlockedChallengeTrophies().push_back("CH1");
    ordered_json j = u;
    EXPECT_EQ(Keys(j), (std::vector<std::string>{
                           "uid", "username", "photoURL", "exp", "level", "lastConnection",
                           "facebookID", "boosterID", "avatarName", "unlockedAvatars",
                           "unlockedBoosters", "unlockedChallengeTrophies", "countryCode"}));
    VelmorUser back = j.get<VelmorUser>();
    EXPECT_EQ(ordered_json(back), j);
}

TEST(VelmorUser, DirectoryRecordOfNewGuest) {
    LookupReset reset;
    VelmorUser::BalanceReader = [](const std::string& key) {
        if (key == "Money") return 250;
        if (key == "Lata de Comida") return 3;
        if (key == "Games") return 4;
        return -12345;  // "Tutorial" unknown: left out
    };
    VelmorUser u("abc", "Guest 0001");
    ordered_json d = u.GetDirectoryRecord(1234);
    EXPECT_EQ(Keys(d),
              (std::vector<std::string>{"uid", "username", "photoURL", "lastConnection",
                                        "facebookID", "level", "exp", "unlockedAvatars",
                                        "unlockedChallengeTrophies", "currencies", "countryCode"}));
    EXPECT_EQ(d["level"], 1);
    EXPECT_EQ(d["exp"], 0);
    EXPECT_EQ(d["lastConnection"], 1234);
    EXPECT_EQ(d["unlockedAvatars"], ordered_json::array({"Dog001"}));
    EXPECT_EQ(d["unlockedChallengeTrophies"], ordered_json::array());
    EXPECT_EQ(d["currencies"],
              ordered_json::parse(R"({"Money":250,"Lata de Comida":3,"Games":4})"));

    // Read back from the directory: no booster, no booster list, default avatar on read.
    VelmorUser back = d.get<VelmorUser>();
    EXPECT_EQ(back.BoosterID(), "");
    EXPECT_TRUE(back.UnlockedBoosters().empty());
    EXPECT_EQ(back.AvatarName(), "Dog001");
    // Read after AvatarName(), so it holds whether the JSON reader or the accessor filled the
    // field.
    EXPECT_EQ(back.avatarName, "Dog001");
    EXPECT_EQ(back.UserId(), "abc");
}

TEST(VelmorUser, ShortPublicForm) {
    VelmorUser u("id9", "Ann");
    u.SetLevel(5);
    EXPECT_EQ(u.GetSerializedData(),
              ordered_json::parse(R"({"uid":"id9","username":"Ann","photoURL":"","level":5})"));
}

TEST(VelmorUser, FlagIsLookedUpOnceAndNeverWithoutCode) {
    LookupReset reset;
    int lookups = 0;
    // The lambda refers to the local counter, so the hook must not be called after this test;
    // reset sees to that.
    VelmorUser::FlagLookup = [&](const std::string&) {
        ++lookups;
        return std::make_shared<int>(1);
    };
    VelmorUser none("a", "b");
    EXPECT_EQ(none.Flag(), nullptr);
    EXPECT_EQ(lookups, 0);
    VelmorUser es("a", "b", "ES");
    auto first = es.Flag();
    EXPECT_EQ(es.Flag(), first);
    EXPECT_EQ(lookups, 1);
}

TEST(VelmorUser, GameCopySharesListsAndDropsSocialLink) {
    VelmorUser src("a", "b", "ES");
    src.SetFacebookID("fb");
    // An empty booster in the source lets the test see the copy fall back to the default one.
    src.SetBoosterID("");
    VelmorUser copy = VelmorUser::Copy(src);
    EXPECT_EQ(copy.FacebookID(), "");
    EXPECT_EQ(copy.CountryCode(), "");
    EXPECT_EQ(copy.BoosterID(), "Lata de Comida");
    copy.UnlockedAvatars().push_back("Dog002");
    // The new record starts with "Dog001"; the push through the copy makes it two here, which
    // shows that both use one list.
    EXPECT_EQ(src.UnlockedAvatars().size(), 2u);

    VelmorUser deep = src;  // C++ copies never share
    deep.UnlockedAvatars().push_back("Dog003");
    EXPECT_EQ(src.UnlockedAvatars().size(), 2u);
    EXPECT_EQ(deep.FacebookID(), "fb");
}

TEST(VelmorUser, ReadingToleratesNullAndWrongTypes) {
    // A null list reads as empty, not as the default "Dog001", and the text "7" is not converted,
    // so exp stays 0.
    auto u = ordered_json::parse(R"({"uid":"x","unlockedAvatars":null,"exp":"7","level":3})")
                 .get<VelmorUser>();
    EXPECT_TRUE(u.UnlockedAvatars().empty());
    EXPECT_EQ(u.Exp(), 0);
    EXPECT_EQ(u.Level(), 3);
    // Wrong types are tolerated in single fields only; a root that is not an object throws.
    EXPECT_THROW(ordered_json::array().get<VelmorUser>(), std::invalid_argument);
}
