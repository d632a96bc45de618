/*
 * Tests the player's profile from its first defaults to the rules that change it: JSON layout,
 * saving and reloading, version migration, damaged input, then rank, daily, booster, challenge and
 * avatar rules. Storage tests write a profile through its own save and read the result with a
 * second Profile, so just the file links the two. Rule tests change the live profile of the
 * fixture and read the effects from its fields, its user and the currency manager. The Rules
 * fixture installs fakes in ProfileServices that point at its own members, so a test steers online
 * time and remote settings by assigning to them. Online time is answered at once or queued, which
 * lets a test choose when a late answer arrives.
 */
#include <cstdlib>
#include <limits>

#include "player/profile/ProfileMigration.h"
#include "player/profile/tests/TestSupport.h"
#include "framework/save/Rijndael.h"
#include "framework/save/SaveFiles.h"
#include "framework/time/tests/MidnightChanges.h"

using nlohmann::ordered_json;
using profile_test::Env;
using profile_test::LiveProfile;

namespace {

// Lists the keys in iteration order. ordered_json keeps insertion order, so comparing this list
// checks the position of each field as well as its presence; the plain json type would sort the
// keys and hide a moved field.
std::vector<std::string> Keys(const ordered_json& j) {
    std::vector<std::string> k;
    for (auto& [key, v] : j.items()) k.push_back(key);
    return k;
}

// The decrypted text of a save file.
std::string FileText(const std::filesystem::path& path) {
    // An unreadable file gives an empty text, in which find() reports npos and which
    // ordered_json::parse rejects.
    std::string error;
    auto bytes = SaveFiles::ReadAll(path, error);
    if (!bytes) return "";
    // The pass phrase is read from the current cipher settings at the moment of the call, so the
    // file must have been written under the same settings.
    return Rijndael::Decrypt(*bytes, CipherSettings::Current().PassPhrase);
}

class NewProfile : public Env {};

// The checks on the object give the value of each default; the checks on the JSON text pin the
// stored format. A field that is added, renamed or moved in the profile has to be changed in the
// key list too.
TEST_F(NewProfile, DefaultsAndExactFieldOrder) {
    Profile p(4);
    EXPECT_EQ(p.CurrentRank(), 1);
    EXPECT_EQ(p.CurrentExp(), 0);
    EXPECT_EQ(p.Settings.ChosenLanguage, Language::English);
    EXPECT_EQ(p.Settings.MasterSoundVolume(), 1.0f);
    EXPECT_EQ(p.Settings.MasterMusicVolume(), 1.0f);
    EXPECT_TRUE(p.Settings.UseNotifications());
    EXPECT_EQ(p.UnlockTileAnimation(), -1);
    EXPECT_EQ(p.ProfileName, "DefualtProfile");
    EXPECT_EQ(p.GDPRAnswer, GDPRAnswerEnum::NoAnswer);
    EXPECT_EQ(p.CurrentSugarTimeState(), SugarTimeState{});
    EXPECT_EQ(p.LastSugarTimeState(), SugarTimeState{});
    EXPECT_TRUE(p.NewProfile);
    EXPECT_EQ(p.VersionCode, 4);
    EXPECT_EQ(p.SAVE_FILE(), "ProfileFile.dat");

    const ordered_json j = ordered_json::parse(p.ToJsonText());
    // The whole list is compared at once, so an extra key fails as surely as a missing one.
    EXPECT_EQ(Keys(j), (std::vector<std::string>{"Save_Time_Binary",
                                                 "Saveable",
                                                 "FirstSave",
                                                 "UpdateBD",
                                                 "VersionCode",
                                                 "NewProfile",
                                                 "ProfileName",
                                                 "Settings",
                                                 "_LevelHistory",
                                                 "CookiesSeen",
                                                 "Currency",
                                                 "NoAds",
                                                 "GDPRAnswer",
                                                 "RatePopUpSeen",
                                                 "_UnlockTileAnimation",
                                                 "_GameBeated",
                                                 "_TutorialsCompleted",
                                                 "_AnalyticsCount",
                                                 "_dailyGiftOnlineTime",
                                                 "_LastGivenGiftTime",
                                                 "_NextGiftIndex",
                                                 "UserDBAnalytics",
                                                 "_currentLevel",
                                                 "_currentExp",
                                                 "lastSugarTimeState",
                                                 "currentSugarTimeState",
                                                 "isSugarTimeLocked",
                                                 "sugarTimeLockedTimer",
                                                 "lastPlayerConnectionBinary",
                                                 "GameMode",
                                                 "_sale",
                                                 "boosterTimeUnlockDictionary",
                                                 "challengePoints",
                                                 "rewardsClaimed",
                                                 "currentChallenge",
                                                 "SpecialOfferActive",
                                                 "SpecialOfferFinishTimeBinary",
                                                 "currentSpecialOffer",
                                                 "User",
                                                 "DeviceToken",
                                                 "TournamentsUnlocked",
                                                 "CurrentMatchID",
                                                 "AccessTokenFB",
                                                 "ScheduledNotificationIDs",
                                                 "NotificationScheduledTime",
                                                 "QuestLightActive",
                                                 "Quests",
                                                 "_firstTimeShare",
                                                 "LastSinglePlayerLevel",
                                                 "CurrentSinglePlayerLevel",
                                                 "ProcessedTransactionIDs"}));
    // Enums are stored as numbers: English is written as 10. Renumbering the enum would change the
    // meaning of files already saved.
    EXPECT_EQ(j["Settings"], ordered_json::parse(R"({"ChosenLanguage":10,"_masterSoundVolume":1.0,
        "_masterMusicVolume":1.0,"_useNotifications":true})"));
    EXPECT_EQ(j["_LevelHistory"], ordered_json::array());
    // An empty optional is written as null and not left out, so its key keeps its place in the
    // list above.
    EXPECT_TRUE(j["Currency"].is_null());
    EXPECT_TRUE(j["User"].is_null());
    EXPECT_EQ(j["_UnlockTileAnimation"], -1);
    EXPECT_EQ(j["_currentLevel"], 1);
    EXPECT_EQ(j["GameMode"], 0);
    EXPECT_EQ(j["lastSugarTimeState"],
              ordered_json::parse(R"({"active":false,"gamesCounter":0,"gamesLeft":0})"));
    // The token's key stays in the format, but its text is empty because the token itself is kept
    // in the credential store.
    EXPECT_EQ(j["AccessTokenFB"], "");
    // Nested records have a fixed key order as well, checked separately because the list above
    // covers the top level alone.
    EXPECT_EQ(Keys(j["Quests"]),
              (std::vector<std::string>{"_CurrentLevelsQuest", "_ActiveQuestList",
                                        "_CompletedQuestList", "list_flash", "list_share",
                                        "list_hidden", "list_hint", "list_levels", "list_play",
                                        "list_superflash", "list_rush", "list_shop", "list_tile"}));
    EXPECT_EQ(Keys(j["UserDBAnalytics"]),
              (std::vector<std::string>{
                  "Coins", "GoldBoosters", "WinGames", "LoseGames", "TotalGames",
                  "TotalRunOutOfBoosters", "TotalBoostersUsed", "TotalBoostersBuyByIAP",
                  "TotalBoostersBuyByCoins", "TotalBoostersShow", "TotalSpecialOffersBuy",
                  "TotalSpecialOffersShow", "TotalAvatars", "TotalTrophies"}));
    EXPECT_EQ(j["LastSinglePlayerLevel"], ordered_json::parse(R"({"page":0,"position":0})"));
}

// Volumes are held to the range 0 to 1: the constructor turns 1.5 into 1 and -0.5 into 0, while
// 0.25 passes through the setter unchanged.
TEST_F(NewProfile, PlayerConfigClampsVolumes) {
    PlayerConfig c(Language::Spanish, 1.5f, -0.5f);
    EXPECT_EQ(c.ChosenLanguage, Language::Spanish);
    EXPECT_EQ(c.MasterSoundVolume(), 1.0f);
    EXPECT_EQ(c.MasterMusicVolume(), 0.0f);
    c.MasterSoundVolume(0.25f);
    EXPECT_EQ(c.MasterSoundVolume(), 0.25f);
    PlayerConfig copy(c);
    EXPECT_EQ(copy, c);
}

TEST_F(NewProfile, LazyMembersAreCreatedOnFirstUse) {
    // The clock is fixed because the gift time created on first use is counted from now; with a
    // running clock the exact comparison below could not hold.
    DateTime::SetUtcClock([] { return DateTime(2026, 3, 10, 12, 0, 0).Ticks(); });
    Profile p(4);
    // The raw field is read before the accessor, since calling the accessor is what creates the
    // value. Swapping the two would make this check fail.
    EXPECT_FALSE(p._LastGivenGiftTime);
    const TimeState& gift = p.LastGivenGiftTime();
    // The created time lies two days back: 10 March 12:00 gives 8 March 12:00.
    EXPECT_EQ(gift.GMTTime.ToUniversalTime(), DateTime(2026, 3, 8, 12, 0, 0));
    EXPECT_EQ(gift.LocalTime, gift.OfflineTime);
    EXPECT_TRUE(p._LastGivenGiftTime);
    EXPECT_FALSE(p._sale);
    EXPECT_FALSE(p.Sale().isOnSale());
    EXPECT_TRUE(p._sale);
    EXPECT_TRUE(p.TutorialsCompleted().empty());
    EXPECT_EQ(p.AnalyticsCount().Count(), 0u);
}

// CompleteTutorial tells whether the call changed anything: true the first time, false for a name
// already in the list, which is then not added again.
TEST_F(NewProfile, TutorialsCompleteOnce) {
    Profile p(4);
    EXPECT_FALSE(p.IsTutorialCompleted("Map"));
    EXPECT_TRUE(p.CompleteTutorial("Map"));
    EXPECT_TRUE(p.IsTutorialCompleted("Map"));
    EXPECT_FALSE(p.CompleteTutorial("Map"));
    EXPECT_EQ(p.TutorialsCompleted(), (std::vector<std::string>{"Map"}));
}

TEST_F(NewProfile, CopyIsDeep) {
    Profile p(4);
    p.User = VelmorUser("u", "n");
    p._LevelHistory.push_back(LevelProfile(3, LevelParameters(1, "Game", 1, 0), 1, 1));
    Profile copy(p);
    // A new user already has one unlocked avatar, so after this the copy holds two and the
    // original must still hold one. Clearing the copy's history tests the same for a list held
    // directly by the profile.
    copy.User->UnlockedAvatars().push_back("Dog002");
    copy._LevelHistory.clear();
    EXPECT_EQ(p.User->UnlockedAvatars().size(), 1u);
    EXPECT_EQ(p._LevelHistory.size(), 1u);
}

TEST_F(NewProfile, MergeFiresTheEventWithSessionAndProfile) {
    Profile p(4);
    LevelSession s(true);
    LevelSession* seenSession = nullptr;
    Profile* seenProfile = nullptr;
    std::string description;
    // The listener captures locals by reference, so it has to be unregistered before the test
    // returns; otherwise a later event would write to variables that no longer exist.
    auto token = GEvent_MergeSessionResults::RegisterListener([&](GEvent_MergeSessionResults& e) {
        seenSession = e.levelSession;
        seenProfile = e.profile;
        description = e.Description;
    });
    p.MergeSessionResults(s);
    GEvent_MergeSessionResults::UnregisterListener(token);
    // Addresses are compared, not contents: listeners must get the very session and profile of the
    // call, so that what they change reaches the caller's objects.
    EXPECT_EQ(seenSession, &s);
    EXPECT_EQ(seenProfile, &p);
    EXPECT_EQ(description, "GE: Merging SessionResults");
}

// ---- saving, reloading, migrating ----

class SavedProfile : public Env {};

// Builds a profile whose values differ from those of a new one, so that a field lost in writing or
// reading shows as a difference. A field left at its default would compare equal even if it were
// never stored, so new profile fields should be given a value here.
Profile FullyFilled() {
    Profile p(4);
    p.UpdateBD = true;
    p.NewProfile = false;
    p.ProfileName = "Ann";
    p.Settings = PlayerConfig(Language::French, 0.5f, 0.25f);
    LevelProfile e(12, LevelParameters(3, "Game", 2, 9), 1, 2);
    // A tick is 100 nanoseconds, so this time has a fraction of 0.1111111 second. A format that
    // kept just milliseconds would lose the last 1111 ticks, and the comparison after reloading
    // would show it.
    e.LevelStarted = DateTime(638700000001111111LL, DateTimeKind::Local);
    e.LevelFinished = DateTime(638700000002222222LL, DateTimeKind::Local);
    e.LevelAborted = true;
    p._LevelHistory = {e};
    p.CookiesSeen = true;
    p.Currency = SerializedCurrencyDictionary();
    p.Currency->Set("Money", 321);
    p.Currency->Set("Ovni", 2);
    p.NoAds = true;
    p.GDPRAnswer = GDPRAnswerEnum::AnswerNo;
    p.RatePopUpSeen = true;
    p._UnlockTileAnimation = 3;
    p.TutorialsCompleted().push_back("Boosters");
    p.AnalyticsCount().Set("level_start", 4);
    p._dailyGiftOnlineTime = true;
    // The two times have different kinds, Local and Unspecified, so a reload that changed the kind
    // is noticed as well as one that changed the ticks.
    const DateTime t1(638700000003333333LL, DateTimeKind::Local);
    const DateTime t2(638700000004444444LL, DateTimeKind::Unspecified);
    p._LastGivenGiftTime = TimeState(t1, t2, t1);
    p._NextGiftIndex = 5;
    p.UserDBAnalytics.WinGames = 7;
    p.UserDBAnalytics.GoldBoosters.Set("KingDog", -1);
    p._currentLevel = 3;
    p._currentExp = 450;
    p.lastSugarTimeState = {true, 2, 1};
    p.currentSugarTimeState = {false, 3, 0};
    p.isSugarTimeLocked = true;
    p.sugarTimeLockedTimer = DateTime_Online(t2, t1, t1);
    p.lastPlayerConnectionBinary = t2.ToBinary();
    p.GameMode = GameTypes::Singleplayer;
    p._sale = IAP_Sale{IAP_SaleType::Sale50percent, t1.ToBinary()};
    p.boosterTimeUnlockDictionary.Set("Aspirador", DateTime_Online(t2, t2, t1));
    p.challengePoints = 40;
    p.rewardsClaimed = {RewardData::GetOvni(1, 2)};
    // Set by hand because the RewardData constructors leave it at 0. RewardData::Copy also resets
    // it, so storing the list by way of Copy would lose the 30 that is checked after reloading.
    p.rewardsClaimed[0].UnlockPoints = 30;
    ChallengeData c;
    c.id = "CH1";
    // Challenge dates are texts with the day first, as the end date with 31 in front shows.
    c.initDate = "01/12/2026 00:00:00";
    c.endDate = "31/12/2026 23:59:59";
    // A challenge holds its rewards as JSON, so the reward is converted here through its to_json.
    c.rewards = {ordered_json(RewardData::GetCoinsRewards(5, 5))};
    p.currentChallenge = c;
    p.SpecialOfferActive = true;
    p.SpecialOfferFinishTimeBinary = t1.ToBinary();
    SpecialOfferData offer;
    offer.ID = "OFFER_1";
    offer.level = 2;
    p.currentSpecialOffer = offer;
    p.User = VelmorUser("abc", "Guest 0042", "ES");
    p.User->UnlockedChallengeTrophies().push_back("CH0");
    p.DeviceToken = "device";
    p.TournamentsUnlocked = true;
    p.CurrentMatchID = "m1";
    p.ScheduledNotificationIDs = std::vector<int>{1, 2};
    p.NotificationScheduledTime = 99;
    p.QuestLightActive = true;
    p.Quests.AddConditionHere("PLAY")->SET_QuestCondition(1, "PLAY7", "PLAY", nullptr, "T", "D",
                                                          3, 0);
    p.Quests.ActiveQuestList().push_back(std::make_shared<Quest>(7, "PLAY", 2, "T", "D", 50, 0));
    // The id is the one given to the condition above, so the condition and the active quest carry
    // the same text.
    p.Quests.ActiveQuestList().back()->UniqueID("PLAY7");
    p._firstTimeShare = true;
    p.LastSinglePlayerLevel = {1, 4};
    p.CurrentSinglePlayerLevel = {2, 0};
    return p;
}

// Load returns the stored profile as a new value, which leaves p untouched as the expected side of
// each comparison.
TEST_F(SavedProfile, SavedAndReloadedComparesEqualFieldByField) {
    Profile p = FullyFilled();
    ASSERT_TRUE(p.Save());
    Profile fresh(4);
    Profile back = fresh.Load();
    EXPECT_EQ(back.Save_Time.ToBinary(), p.Save_Time.ToBinary());
    // Both texts are made after the save, so anything that saving itself changed in p is part of
    // the comparison.
    const ordered_json a = ordered_json::parse(p.ToJsonText());
    const ordered_json b = ordered_json::parse(back.ToJsonText());
    // Comparing key by key names the field that differs, where comparing the two whole texts would
    // just report that they are unequal.
    for (auto& [key, value] : a.items()) EXPECT_EQ(b[key], value) << key;
    // The times are compared again in memory. If writing dropped a detail such as the kind, both
    // texts above would lack it equally and still match.
    EXPECT_EQ(back._LevelHistory[0].LevelStarted.ToBinary(),
              p._LevelHistory[0].LevelStarted.ToBinary());
    EXPECT_EQ(back._LevelHistory[0].LevelFinished.ToBinary(),
              p._LevelHistory[0].LevelFinished.ToBinary());
    EXPECT_EQ(back._LastGivenGiftTime->GMTTime.ToBinary(),
              p._LastGivenGiftTime->GMTTime.ToBinary());
    EXPECT_EQ(back._LastGivenGiftTime->LocalTime.ToBinary(),
              p._LastGivenGiftTime->LocalTime.ToBinary());
    EXPECT_EQ(back.boosterTimeUnlockDictionary.At("Aspirador").GMT.ToBinary(),
              p.boosterTimeUnlockDictionary.At("Aspirador").GMT.ToBinary());
    EXPECT_EQ(back.sugarTimeLockedTimer->Local.ToBinary(),
              p.sugarTimeLockedTimer->Local.ToBinary());
    EXPECT_EQ(back.rewardsClaimed[0].UnlockPoints, 30);
    EXPECT_EQ(back.currentChallenge->endDate, "31/12/2026 23:59:59");
    EXPECT_EQ(back.User->UnlockedChallengeTrophies(), (VelmorUser::StringList{"CH0"}));
    EXPECT_EQ(back.CurrentSinglePlayerLevel, (Profile::SinglePlayerData{2, 0}));
}

// One row for the avatar step: the unlocked list and chosen avatar before it, and both after it.
struct AvatarCase {
    std::vector<std::string> avatars;
    std::string avatar;
    std::vector<std::string> expectedAvatars;
    std::string expectedAvatar;
};

TEST_F(SavedProfile, AdaptGameThreeAvatarRule) {
    // The rows show the rule. Lists of one or two names are renamed by position to Dog001 and
    // Dog002, whatever the names were, while the list of three and the empty one stay as they are.
    // The chosen avatar is handled apart from the list: Dog1 becomes Dog001, and both Dog7 and an
    // empty name become Dog002.
    const AvatarCase cases[] = {
        {{"DogA", "DogB"}, "Dog1", {"Dog001", "Dog002"}, "Dog001"},
        {{"DogA"}, "Dog7", {"Dog001"}, "Dog002"},
        {{"A", "B", "C"}, "", {"A", "B", "C"}, "Dog002"},
        {{}, "Dog1", {}, "Dog001"},
    };
    for (const auto& c : cases) {
        Profile p(2);
        p.User = VelmorUser("u", "n");
        p.User->UnlockedAvatars() = c.avatars;
        p.User->SetAvatar(c.avatar);
        // Steps 2 and 4 run first on the same profile, so the unchanged list proves that the
        // renaming belongs to step 3 and not to whichever step comes first.
        ProfileMigration::AdaptGame(p, 2);
        ProfileMigration::AdaptGame(p, 4);
        EXPECT_EQ(p.User->UnlockedAvatars(), c.avatars);  // only version 3 acts
        ProfileMigration::AdaptGame(p, 3);
        EXPECT_EQ(p.User->UnlockedAvatars(), c.expectedAvatars) << c.avatar;
        EXPECT_EQ(p.User->avatarName, c.expectedAvatar) << c.avatar;
    }
    Profile noUser(2);
    ProfileMigration::AdaptGame(noUser, 3);  // nothing to adapt
    EXPECT_FALSE(noUser.User);
}

TEST_F(SavedProfile, VersionOneProfileLoadsInVersionFourThroughEachStep) {
    {
        // The old profile lives in its own block, so what follows can reach its data through the
        // saved file alone.
        Profile old(1);
        old.NewProfile = false;
        old.User = VelmorUser("abc", "Guest 0001");
        old.User->UnlockedAvatars() = {"Dog1", "Dog2"};
        old.User->SetAvatar("Dog1");
        old.Currency = SerializedCurrencyDictionary();
        old.Currency->Set("Money", 77);
        ASSERT_TRUE(old.Save());
    }
    LevelSession session(true);
    Profile fresh(4);
    Profile loaded = fresh.Load();
    // Load does not migrate: the version is still the stored 1 until CheckVersion is called.
    ASSERT_EQ(loaded.VersionCode, 1);
    // CheckVersion walks from the stored version up to 4, so the avatar step 3 is passed on the
    // way. The session given here is saved too, which the check for its main file confirms.
    ProfileMigration::CheckVersion(loaded, 4, &session);
    EXPECT_EQ(loaded.VersionCode, 4);
    EXPECT_TRUE(loaded.UpdateBD);
    EXPECT_EQ(loaded.User->UnlockedAvatars(), (VelmorUser::StringList{"Dog001", "Dog002"}));
    EXPECT_EQ(loaded.User->avatarName, "Dog001");

    // Nothing in this test saves the migrated profile explicitly, so finding version 4 and the new
    // avatar name in the file shows that CheckVersion wrote it. The balance of 77 must come
    // through all steps unchanged.
    Profile again = Profile(4).Load();
    EXPECT_EQ(again.VersionCode, 4);
    EXPECT_EQ(again.User->avatarName, "Dog001");
    EXPECT_EQ(again.Currency->At("Money"), 77);
    EXPECT_TRUE(std::filesystem::exists(session.MainFilePath()));

    // A stored version above the build's runs no step but still marks and saves.
    Profile newer(6);
    newer.User = VelmorUser("x", "y");
    newer.User->SetAvatar("Dog1");
    // The session argument can be left out when there is none to save with the profile.
    ProfileMigration::CheckVersion(newer, 4);
    EXPECT_EQ(newer.VersionCode, 6);
    EXPECT_TRUE(newer.UpdateBD);
    EXPECT_EQ(newer.User->avatarName, "Dog1");
    EXPECT_TRUE(newer.FirstSave);
}

// A stored version below 0 is replaced by the build's version, 4 here, and one above the build is
// kept. Neither may run a step: counting up one by one from the lowest int would take more than
// two billion rounds.
TEST_F(SavedProfile, StoredVersionsOutsideZeroToTheBuildRunNoStep) {
    struct Case {
        int stored;
        int expected;
    } cases[] = {{std::numeric_limits<int>::min(), 4},
                 {-1, 4},
                 {std::numeric_limits<int>::max(), std::numeric_limits<int>::max()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Profile p(4);
        p.VersionCode = c.stored;
        p.User = VelmorUser("x", "y");
        p.User->SetAvatar("Dog1");
        ProfileMigration::CheckVersion(p, 4);
        EXPECT_EQ(p.VersionCode, c.expected);
        // The avatar serves as the witness, since step 3 would have turned Dog1 into Dog001.
        EXPECT_EQ(p.User->avatarName, "Dog1");  // step 3 did not run
        EXPECT_TRUE(p.UpdateBD);
    }
    // The last version a build can have runs its step without overflowing.
    Profile top(4);
    top.VersionCode = std::numeric_limits<int>::max() - 1;
    // Exactly one step is due, from 2147483646 to 2147483647. A loop that had to count past its
    // upper limit to end would overflow a signed int here.
    ProfileMigration::CheckVersion(top, std::numeric_limits<int>::max());
    EXPECT_EQ(top.VersionCode, std::numeric_limits<int>::max());
}

TEST_F(SavedProfile, NumbersAStoredFieldCannotHoldKeepTheirDefaults) {
    Profile defaults(4);
    const ordered_json stored = ordered_json::parse(defaults.ToJsonText());
    // The expected fallback comes from Profile() and not Profile(4), because FromJsonText is given
    // no build version to start from.
    const ordered_json fresh = ordered_json::parse(Profile().ToJsonText());
    // Each row breaks one key in its own way. 1e300 and 1e19 exceed even a signed 64-bit integer,
    // 1e10 and 4294967296 fit 64 bits but not 32, and -2147483649 is one below the lowest int and
    // would wrap to 2147483647. 2.5 is not whole and "7" is text, so neither counts as an integer.
    struct Case {
        const char* key;
        ordered_json value;
    } cases[] = {{"VersionCode", 1e300},      {"VersionCode", -1e300},
                 {"VersionCode", 2.5},        {"VersionCode", "7"},
                 {"_currentExp", 4294967296}, {"_currentLevel", -2147483649},
                 {"GDPRAnswer", 1e19},        {"_NextGiftIndex", 1e10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value.dump());
        ordered_json j = stored;
        j[c.key] = c.value;
        const Profile read = Profile::FromJsonText(j.dump());
        // The result is written out again and compared as JSON, so one check serves each key
        // whatever the type of its C++ field.
        const ordered_json back = ordered_json::parse(Profile(read).ToJsonText());
        EXPECT_EQ(back[c.key], fresh[c.key]);
    }
    ordered_json j = stored;
    j["VersionCode"] = 2.0;  // an integral float is the integer
    EXPECT_EQ(Profile::FromJsonText(j.dump()).VersionCode, 2);
    // Numbers nested in records: a history entry, a balance, the x2 state.
    j = stored;
    // Bad and good numbers sit side by side in one record: 1e300 is beyond both float and int, so
    // Beated and ID fall back to 0, while ParentLevel 3 and Level 2 must still be read.
    j["_LevelHistory"] = ordered_json::parse(
        R"([{"Beated": 1e300, "Parameters": {"ID": 1e300, "ParentLevel": 3}, "Level": 2}])");
    j["Currency"] = ordered_json::parse(R"({"_keys": ["Coins", "Gems"], "_values": [1e300, 3]})");
    j["currentSugarTimeState"] = ordered_json::parse(R"({"gamesCounter": 1e300, "gamesLeft": 2})");
    j["ScheduledNotificationIDs"] = ordered_json::parse("[1, 1e300]");
    const Profile nested = Profile::FromJsonText(j.dump());
    ASSERT_EQ(nested._LevelHistory.size(), 1u);
    EXPECT_EQ(nested._LevelHistory[0].Beated, 0.0f);
    EXPECT_EQ(nested._LevelHistory[0].Parameters.ID, 0);
    EXPECT_EQ(nested._LevelHistory[0].Parameters.ParentLevel, 3);
    EXPECT_EQ(nested._LevelHistory[0].Level, 2);
    // Keys and values are paired by position. With the Coins balance unreadable, Gems must not be
    // loaded either; having no dictionary at all and having one without Gems are both accepted.
    EXPECT_TRUE(!nested.Currency || !nested.Currency->ContainsKey("Gems"));
    EXPECT_EQ(nested.currentSugarTimeState.gamesCounter, 0);
    EXPECT_EQ(nested.currentSugarTimeState.gamesLeft, 2);
    // One bad number makes the whole list fall back to its default; it is not shortened to the
    // readable 1.
    EXPECT_EQ(nested.ScheduledNotificationIDs, defaults.ScheduledNotificationIDs);
}

TEST_F(SavedProfile, AccessTokenMovesFromAnOldFileToTheCredentialStore) {
    {
        Profile old(4);
        // The raw field is assigned because the setter would put the token into the credential
        // store and leave nothing in the file to move.
        old.AccessTokenFB_ = "secret-token-123";  // as an earlier build wrote it
        ASSERT_TRUE(old.Save());
    }
    // Confirms that the token really is in the decrypted file first; without this, the later
    // searches that find nothing would prove nothing.
    ASSERT_NE(FileText(Profile(4).MainFilePath()).find("secret-token-123"), std::string::npos);

    // Loading alone moves the token: the store is checked before any further save. The file keeps
    // its old text until the save below rewrites it.
    Profile loaded = Profile(4).Load();
    EXPECT_EQ(credentials->Get("AccessTokenFB"), "secret-token-123");
    EXPECT_EQ(loaded.AccessTokenFB(), "secret-token-123");
    ASSERT_TRUE(loaded.Save());
    const std::string text = FileText(loaded.MainFilePath());
    EXPECT_EQ(text.find("secret-token-123"), std::string::npos);
    EXPECT_EQ(ordered_json::parse(text)["AccessTokenFB"], "");
    // The temporary file is covered too, because a save that left the token there would still have
    // it on disk. Where no such file exists the text is empty and the check holds.
    EXPECT_EQ(FileText(loaded.TempFilePath()).find("secret-token-123"), std::string::npos);

    // A new token goes straight to the store; an empty one removes it.
    ASSERT_TRUE(loaded.AccessTokenFB("next-token"));
    EXPECT_EQ(credentials->Get("AccessTokenFB"), "next-token");
    EXPECT_EQ(loaded.ToJsonText().find("next-token"), std::string::npos);
    ASSERT_TRUE(loaded.AccessTokenFB(""));
    EXPECT_EQ(loaded.AccessTokenFB(), "");
    for (const auto& line : Logs()) EXPECT_EQ(line.find("token-"), std::string::npos) << line;
}

// ---- rank, experience and daily rules ----

class Rules : public LiveProfile {
  protected:
    // The base setup comes first, since the lines after it put their own hooks into the shared
    // ProfileServices and change the live profile.
    void SetUp() override {
        LiveProfile::SetUp();
        // The hooks hand out the addresses of fixture members, so a test can change a table in
        // place and the next call sees it. They capture this and are valid just as long as the
        // fixture lives.
        ProfileServices::Get().Experience = [this] { return &experience; };
        ProfileServices::Get().GamePlay = [this] { return &gamePlay; };
        ProfileServices::Get().LogAchieveLevelEvent = [this](float v) { achieved.push_back(v); };
        // By default the answer comes before the call returns, so a test can check results at
        // once. With deferTime set, the continuations wait in pendingTime until the test runs them
        // itself.
        ProfileServices::Get().OnlineTime = [this](std::function<void(const DateTime_Online&)> cb) {
            if (deferTime)
                pendingTime.push_back(std::move(cb));
            else
                cb(DateTime_Online(onlineNow, onlineNow, onlineNow));
        };
        // The table is indexed by rank: rank 1 has the bound 100 and rank 2 the bound 300. Entry 0
        // is zero, which the zero-bound test relies on.
        experience.EXP_TO_NEXT_LEVEL = {0, 100, 300};
        // Counted in minutes: a give-back requested at 12:00 falls due at 12:30.
        gamePlay.BOOSTER_LOCKED_TIME = 30;
        profile.User = VelmorUser("u1", "Guest 0001");
    }
    Experience_RCSettings experience;
    GamePlay_RCSettings gamePlay;
    std::vector<float> achieved;
    DateTime onlineNow = DateTime(2026, 6, 1, 12, 0, 0);
    bool deferTime = false;
    std::vector<std::function<void(const DateTime_Online&)>> pendingTime;
};

TEST_F(Rules, RankFromExperience) {
    struct Case {
        int rank;
        int exp;
        int expectedExp;
        int expectedRank;
    };
    // The new rank is the index of the first bound above the experience, so 50 finds 100 at index
    // 1. Negative experience is raised to 0 before the search, so -5 ends as 0 at rank 1.
    const Case cases[] = {
        {1, 150, 150, 2},  // first bound above 150 is 300 at index 2
        {1, 300, 300, 1},  // no bound above: rank stays
        {1, 50, 50, 1},   {1, -5, 0, 1},
        {7, 150, 150, 2},  // rank beyond the table reads its last entry
    };
    for (const auto& c : cases) {
        // The rank is set directly so that each row starts from its own rank and not from the
        // result of the row before.
        profile._currentLevel = c.rank;
        profile.CurrentExp(c.exp);
        EXPECT_EQ(profile.CurrentExp(), c.expectedExp) << c.exp;
        EXPECT_EQ(profile.CurrentRank(), c.expectedRank) << c.exp;
        EXPECT_EQ(profile.User->Exp(), c.expectedExp);
        EXPECT_EQ(profile.User->Level(), c.expectedRank);
    }
    // The event carries the experience, not the rank, and is sent when a bound above it is found.
    // So 50 and 0 send one although the rank stays 1, and 300 sends none.
    EXPECT_EQ(achieved, (std::vector<float>{150, 50, 0, 150}));
}

// Rank 0 reads the zero entry of the table. The profile still stores the new experience, but the
// rank search is skipped and the user record is not updated, so its level stays 9.
TEST_F(Rules, ZeroBoundOrNoTableWarnsAndKeepsTheRank) {
    profile._currentLevel = 0;
    profile.User->SetLevel(9);
    profile.CurrentExp(150);
    EXPECT_EQ(profile.CurrentExp(), 150);
    EXPECT_EQ(profile.CurrentRank(), 0);
    EXPECT_EQ(profile.User->Level(), 9);
    EXPECT_TRUE(Logged("EXP: RC VARIABLE: EXP_TO_NEXT_LEVEL IS 0"));

    // Removing the hook stands for settings that never arrived. The profile takes the 20, and the
    // user's experience is still 0 because neither call in this test reached it.
    ProfileServices::Get().Experience = nullptr;
    profile._currentLevel = 2;
    profile.CurrentExp(20);
    EXPECT_EQ(profile.CurrentExp(), 20);
    EXPECT_EQ(profile.CurrentRank(), 2);
    EXPECT_EQ(profile.User->Exp(), 0);
}

// The rows fit a table read by rank. With the current rank 1, the arguments 0 and -1 read entry 1,
// the argument 2 reads entry 2, and 9 and 5, beyond the tables, read the last entry.
TEST_F(Rules, ExperienceForResults) {
    experience.EXP_WIN = {10, 25, 40};
    experience.EXP_LOSE = {5, 8};
    profile._currentLevel = 1;
    EXPECT_EQ(profile.GetWinExp(0), 25);
    EXPECT_EQ(profile.GetWinExp(2), 40);
    EXPECT_EQ(profile.GetWinExp(9), 40);
    EXPECT_EQ(profile.GetLoseExp(-1), 8);
    EXPECT_EQ(profile.GetLoseExp(5), 8);
    // A draw gives half the win amount of the current rank, rounded down: 25 / 2 = 12.
    EXPECT_EQ(profile.GetDrawExp(), 12);
    // An empty table gives 0, so missing settings lead to no experience and not to a read outside
    // the table.
    experience.EXP_WIN.clear();
    EXPECT_EQ(profile.GetWinExp(0), 0);
    EXPECT_EQ(profile.GetDrawExp(), 0);
}

TEST_F(Rules, DailyCheck) {
    struct Case {
        const char* name;
        DateTime last;
        DateTime now;
        bool resets;
    };
    // The day counts as new when the year differs in either direction, or when the date is later
    // within the same year. Going back from December to January of one year is therefore no new
    // day, while going back to the previous December is.
    const Case cases[] = {
        {"year end", DateTime(2026, 12, 31, 22, 0, 0), DateTime(2027, 1, 1, 1, 0, 0), true},
        {"back to January, same year", DateTime(2026, 12, 31, 22, 0, 0),
         DateTime(2026, 1, 1, 1, 0, 0), false},
        {"back to the previous December", DateTime(2027, 1, 5, 9, 0, 0),
         DateTime(2026, 12, 31, 9, 0, 0), true},
        {"same day", DateTime(2026, 6, 1, 8, 0, 0), DateTime(2026, 6, 1, 23, 0, 0), false},
        {"next day", DateTime(2026, 6, 1, 23, 0, 0), DateTime(2026, 6, 2, 0, 1, 0), true},
        {"never checked", DateTime(), DateTime(2026, 6, 2, 0, 1, 0), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        profile.NewProfile = false;
        // A stored 0 means that no check has been made yet; the default DateTime, with 0 ticks,
        // stands for it in the table.
        profile.lastPlayerConnectionBinary = c.last.Ticks() == 0 ? 0 : c.last.ToBinary();
        profile.currentSugarTimeState = {true, 2, 3};
        profile.lastSugarTimeState = {true, 1, 4};
        // The balance is set to 0 so that a granted spin can be seen as 1.
        manager.SetCurrency("Roulette", 0);
        onlineNow = c.now;
        profile.CheckLastConnection();
        EXPECT_EQ(manager.GetCurrency("Roulette"), c.resets ? 1 : 0);
        const SugarTimeState current = c.resets ? SugarTimeState{} : SugarTimeState{true, 2, 3};
        const SugarTimeState last = c.resets ? SugarTimeState{} : SugarTimeState{true, 1, 4};
        EXPECT_EQ(profile.currentSugarTimeState, current);
        EXPECT_EQ(profile.lastSugarTimeState, last);
        // The time is stamped in each case, even without a reset or with a clock that went back,
        // so the next check compares with this one.
        EXPECT_EQ(profile.lastPlayerConnectionBinary, c.now.ToBinary());
    }
}

// Covers zones where midnight itself is skipped, so that 0:30 does not exist on that day. If the
// stored time were shifted by the missing hour it could read back as 23:30 of the evening before,
// and the next check that day would grant another spin.
TEST_F(Rules, DailyCheckGivesOneSpinOnADayWhoseClocksGoForwardAtMidnight) {
    // The old value is copied into a string because the pointer from getenv may become invalid
    // once setenv runs. hadTz keeps an unset variable apart from an empty one.
    const std::string oldTz = std::getenv("TZ") ? std::getenv("TZ") : "";
    const bool hadTz = std::getenv("TZ") != nullptr;
    // Adds the hours as plain ticks, without asking the time zone, so it can build times that the
    // zone skips. An hour of -4 gives 20:00 of the day before.
    const auto at = [](DateTime day, int hour, int minute) {
        return DateTime(day.Ticks() + TimeSpan(hour, minute, 0).Ticks, DateTimeKind::Local);
    };
    for (const auto& c : kMidnightChanges) {
        SCOPED_TRACE(c.zone);
        ::setenv("TZ", c.tz, 1);
        ::tzset();
        profile.NewProfile = false;
        profile.lastPlayerConnectionBinary = at(c.day, -4, 0).ToBinary();  // the evening before
        manager.SetCurrency("Roulette", 0);
        onlineNow = at(c.day, 0, 30);  // inside the skipped hour
        profile.CheckLastConnection();
        EXPECT_EQ(manager.GetCurrency("Roulette"), 1);
        // Set after the first check, so that a second reset on the same day would wipe it and be
        // noticed.
        profile.currentSugarTimeState = {true, 2, 3};
        for (int hour : {9, 23}) {
            onlineNow = at(c.day, hour, 0);
            profile.CheckLastConnection();
        }
        EXPECT_EQ(manager.GetCurrency("Roulette"), 1);  // no second spin that day
        EXPECT_EQ(profile.currentSugarTimeState, (SugarTimeState{true, 2, 3}));
    }
    // A failed EXPECT does not leave the test, so the zone is put back then too and later tests
    // run in the original one.
    if (hadTz)
        ::setenv("TZ", oldTz.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// A new profile has had no previous day, so the check grants no spin and resets nothing: the
// balance stays at its starting 1 and the sugar state is kept.
TEST_F(Rules, DailyCheckOfANewProfileOnlyStampsTheTime) {
    profile.NewProfile = true;
    profile.currentSugarTimeState = {true, 2, 3};
    profile.CheckLastConnection();
    EXPECT_EQ(profile.lastPlayerConnectionBinary, onlineNow.ToBinary());
    EXPECT_EQ(manager.GetCurrency("Roulette"), 1);
    EXPECT_EQ(profile.currentSugarTimeState, (SugarTimeState{true, 2, 3}));
}

TEST_F(Rules, LastStandardUnitStartsOneGiveBackAndSelectsAnother) {
    // The order of this list matters, because the next booster is looked for among the unlocked
    // ones.
    profile.User->UnlockedBoosters() = {"Lata de Comida", "Aspirador"};
    manager.SetCurrency("Lata de Comida", 1);
    profile.User->SetBoosterID("Lata de Comida");
    profile.RemoveBoosterCurrency("Lata de Comida");
    EXPECT_EQ(manager.GetCurrency("Lata de Comida"), 0);
    ASSERT_TRUE(profile.boosterTimeUnlockDictionary.ContainsKey("Lata de Comida"));
    EXPECT_EQ(profile.boosterTimeUnlockDictionary.At("Lata de Comida").GMT,
              onlineNow + TimeSpan::FromMinutes(30));
    // With no Lata de Comida left, the selection moves to Aspirador, which is unlocked and has a
    // starting stock of 3.
    EXPECT_EQ(profile.User->BoosterID(), "Aspirador");

    profile.RemoveBoosterCurrency("Lata de Comida");  // nothing left: no second give-back
    EXPECT_EQ(profile.boosterTimeUnlockDictionary.Count(), 1u);
    // An empty id is ignored. It must not be taken to mean the selected booster, whose stock stays
    // at 3.
    profile.RemoveBoosterCurrency("");
    EXPECT_EQ(manager.GetCurrency("Aspirador"), 3);
}

// Ovni gets no timed give-back, unlike Lata de Comida above, but running out of it moves the
// selection in the same way.
TEST_F(Rules, LastPremiumUnitSelectsAnotherWithoutGiveBack) {
    profile.User->UnlockedBoosters() = {"Ovni", "Lata de Comida"};
    manager.SetCurrency("Ovni", 1);
    profile.User->SetBoosterID("Ovni");
    profile.RemoveBoosterCurrency("Ovni");
    EXPECT_EQ(profile.boosterTimeUnlockDictionary.Count(), 0u);
    EXPECT_EQ(profile.User->BoosterID(), "Lata de Comida");
}

TEST_F(Rules, NoUnlockedBoosterInStockSelectsNone) {
    profile.User->UnlockedBoosters() = {"Ovni", "King Dog"};
    // Both unlocked boosters start without stock, so the id becomes empty. Once King Dog has 2 it
    // is chosen although Ovni stands before it, because entries without stock are passed over.
    profile.SelectNextBooster();
    EXPECT_EQ(profile.User->BoosterID(), "");
    manager.SetCurrency("King Dog", 2);
    profile.SelectNextBooster();
    EXPECT_EQ(profile.User->BoosterID(), "King Dog");
}

TEST_F(Rules, GiveBackIsPaidOnlyStrictlyAfterItsTime) {
    // Aspirador is due exactly now and must wait. Lata de Comida is due one minute earlier in its
    // GMT value alone, the first argument, so it is paid: its stock goes from 3 to 4 and its entry
    // is removed.
    const DateTime due = onlineNow;
    profile.boosterTimeUnlockDictionary.Set("Aspirador", DateTime_Online(due, due, due));
    profile.boosterTimeUnlockDictionary.Set(
        "Lata de Comida", DateTime_Online(due - TimeSpan::FromMinutes(1), due, due));
    profile.CheckBoosterTimeUnlock(DateTime_Online(onlineNow, onlineNow, onlineNow));
    EXPECT_EQ(manager.GetCurrency("Aspirador"), 3);
    EXPECT_EQ(manager.GetCurrency("Lata de Comida"), 4);
    EXPECT_TRUE(profile.boosterTimeUnlockDictionary.ContainsKey("Aspirador"));
    EXPECT_FALSE(profile.boosterTimeUnlockDictionary.ContainsKey("Lata de Comida"));
}

// Both requests are made while the dictionary is still empty, so a check at request time cannot
// stop the second one. The entry has to be looked for again when the time arrives; otherwise the
// second answer, five hours later, would move the due time from 12:30 to 17:30.
TEST_F(Rules, GiveBackRequestedTwiceBeforeTheTimeArrivesIsStoredOnce) {
    deferTime = true;
    manager.SetCurrency("Aspirador", 1);
    profile.RemoveBoosterCurrency("Aspirador");
    manager.SetCurrency("Aspirador", 1);
    profile.RemoveBoosterCurrency("Aspirador");
    ASSERT_EQ(pendingTime.size(), 2u);
    const DateTime first = DateTime(2026, 6, 1, 12, 0, 0);
    pendingTime[0](DateTime_Online(first, first, first));
    pendingTime[1](DateTime_Online(first + TimeSpan::FromHours(5), first, first));
    EXPECT_EQ(profile.boosterTimeUnlockDictionary.At("Aspirador").GMT,
              first + TimeSpan::FromMinutes(30));
}

TEST_F(Rules, LateOnlineTimeForAGoneProfileDoesNothing) {
    deferTime = true;
    {
        Profile gone(4);
        // A profile that is not new would go through the whole daily check and not just stamp the
        // time, so the continuation has the most to touch if it fails to notice that the profile
        // is gone.
        gone.NewProfile = false;
        gone.CheckLastConnection();
    }
    ASSERT_EQ(pendingTime.size(), 1u);
    pendingTime[0](
        DateTime_Online(onlineNow, onlineNow, onlineNow));  // must not touch freed memory
    SUCCEED();
}

TEST_F(Rules, ChallengeCheck) {
    ChallengeData next;
    next.id = "CH_NEXT";
    ProfileServices::Get().CurrentChallenge = [next] { return std::optional(next); };

    profile.challengePoints = 5;
    profile.CheckLastChallengeData();  // none stored: reset at once
    EXPECT_EQ(profile.currentChallenge->id, "CH_NEXT");
    EXPECT_EQ(profile.challengePoints, 0);

    ChallengeData running;
    running.id = "CH1";
    // One second after the fixture's online time of 12:00:00, so the challenge is still running
    // and its points are kept.
    running.endDate = "01/06/2026 12:00:01";
    profile.currentChallenge = running;
    profile.challengePoints = 5;
    // A claimed reward is added so that the reset further down can be seen to clear the list
    // together with the points.
    profile.AddRewardClaimed(RewardData::GetCoinsRewards(1, 1));
    profile.CheckLastChallengeData();
    EXPECT_EQ(profile.currentChallenge->id, "CH1");
    EXPECT_EQ(profile.challengePoints, 5);

    // Now one second past the end: the challenge is replaced by the one from the hook, and the
    // progress goes with it.
    onlineNow = DateTime(2026, 6, 1, 12, 0, 2);
    profile.CheckLastChallengeData();
    EXPECT_EQ(profile.currentChallenge->id, "CH_NEXT");
    EXPECT_EQ(profile.challengePoints, 0);
    EXPECT_TRUE(profile.RewardsClaimed().empty());

    // February has no 31st day, so the text has the right shape but names no date.
    running.endDate = "31/02/2026 10:00:00";
    profile.currentChallenge = running;
    profile.challengePoints = 7;
    profile.CheckLastChallengeData();  // an end that cannot be read: the record is dropped
    EXPECT_EQ(profile.currentChallenge->id, "CH_NEXT");
    EXPECT_EQ(profile.challengePoints, 0);
    EXPECT_TRUE(Logged("Profile: challenge CH1 has an unreadable end date: 31/02/2026 10:00:00; "
                       "its progress is reset"));
}

TEST_F(Rules, AvatarsAndTrophies) {
    ProfileServices::Get().AvatarNames = [] {
        return std::vector<std::string>{"Dog001", "Dog002"};
    };
    int draws = 0;
    // Draws count up in place of chance: draw 0 gives index 0, Dog001, and draw 1 gives index 1,
    // Dog002. That makes the number of repeated draws predictable.
    FrameworkRandom::SetSource([&draws](int lo, int hi) { return lo + (draws++ % (hi - lo)); });
    EXPECT_EQ(profile.UnlockRandomAvatar(), "Dog002");  // Dog001 is unlocked: drawn again
    EXPECT_EQ(profile.User->UnlockedAvatars(), (VelmorUser::StringList{"Dog001", "Dog002"}));
    EXPECT_EQ(draws, 2);
    // With nothing left to unlock, drawing until a locked avatar turned up would never end, so the
    // call returns the drawn name: draw 2 gives 2 % 2 = 0, Dog001.
    EXPECT_EQ(profile.UnlockRandomAvatar(), "Dog001");  // all unlocked: a name, nothing unlocked
    EXPECT_EQ(profile.User->UnlockedAvatars().size(), 2u);
    profile.UnlockTrophy("T1");
    profile.UnlockTrophy("T1");
    EXPECT_EQ(profile.User->UnlockedChallengeTrophies(), (VelmorUser::StringList{"T1"}));

    profile.User.reset();  // before the guest account exists: only the profile's own fields
    // Trophies are kept in the user record, so without one the call must do nothing. Experience
    // belongs to the profile, and 150 still raises the rank to 2.
    profile.UnlockTrophy("T2");
    profile.CurrentExp(150);
    EXPECT_EQ(profile.CurrentRank(), 2);
}

TEST_F(Rules, FirstShareCreditsTheNoAdsAmountOnce) {
    // Products other than noads give 0, so asking for the wrong one would leave the balance
    // unchanged.
    ProfileServices::Get().AmountOfCurrencyGained = [](const std::string& product) {
        return product == "noads" ? 250 : 0;
    };
    profile.Shared(false, std::nullopt);
    profile.Shared(false, std::nullopt);
    EXPECT_TRUE(profile.FirstTimeShare());
    // The balance starts at 100 and gains 250 once; a second credit would make it 600.
    EXPECT_EQ(manager.GetCurrency("Money"), 350);
}

}  // namespace

namespace {

// Each value here has the wrong type for its field, apart from a few good ones placed between
// them. A bad field must cost no more than itself: WinGames is read although GoldBoosters beside
// it is a number.
TEST_F(SavedProfile, DamagedFieldsKeepTheirDefaultsAndTheRestLoads) {
    Profile p(4);
    p.FromJson(ordered_json::parse(R"({
        "ProfileName": "Kept", "Currency": 5, "User": [1], "UserDBAnalytics": {"GoldBoosters": 3, "WinGames": 2},
        "_LevelHistory": {"x": 1}, "boosterTimeUnlockDictionary": "bad", "_sale": 7, "Settings": null,
        "_currentExp": "12", "_currentLevel": 3, "Quests": [], "rewardsClaimed": [{"Amount": 4}]})"));
    EXPECT_EQ(p.ProfileName, "Kept");
    EXPECT_FALSE(p.Currency);
    EXPECT_FALSE(p.User);
    EXPECT_EQ(p.UserDBAnalytics.WinGames, 2);
    EXPECT_EQ(p.UserDBAnalytics.GoldBoosters.Count(), 0u);
    EXPECT_TRUE(p._LevelHistory.empty());
    EXPECT_EQ(p.boosterTimeUnlockDictionary.Count(), 0u);
    EXPECT_FALSE(p._sale);
    EXPECT_EQ(p.Settings.ChosenLanguage, Language::English);
    // The text "12" is not converted to a number, so the experience keeps its default of 0.
    EXPECT_EQ(p.CurrentExp(), 0);
    EXPECT_EQ(p.CurrentRank(), 3);
    // A reward with just an Amount is accepted, since its other keys may be missing and keep their
    // defaults.
    ASSERT_EQ(p.rewardsClaimed.size(), 1u);
    EXPECT_EQ(p.rewardsClaimed[0].Amount, 4);
    // Quests was given as an array, yet it is written back as an object with its empty lists, so
    // the next save has the normal layout again.
    EXPECT_EQ(ordered_json::parse(p.ToJsonText())["Quests"]["list_tile"], ordered_json::array());
}

}  // namespace
