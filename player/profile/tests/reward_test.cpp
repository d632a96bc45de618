/*
 * Tests how reward strings turn into RewardData and how crediting those rewards changes the
 * player's profile. The parsing tests feed text to Deserialize_Rewards and compare currency keys,
 * amounts, looks and exact log lines. The crediting tests pass rewards to RewardData and then read
 * the currency manager, the unlock lists, the push count and the reward objects themselves, since
 * crediting may rewrite them. Random draws, avatar names and the current challenge come from
 * replaceable callbacks, which have to be set before the crediting call that uses them.
 */
#include "framework/GEvents.h"
#include "player/profile/tests/TestSupport.h"

using profile_test::Env;
using profile_test::LiveProfile;

namespace {

struct Expected {
    const char* key;
    int normal;
    int video;
};

struct ParseCase {
    const char* text;
    const char* storeID;
    std::vector<Expected> rewards;
    // Compared as a whole and in order, so an empty list demands that parsing logged nothing.
    std::vector<std::string> logs;
};

const std::string kFailedOn = "UIRewardData: Deserialization Failed on reward: ";
// Expected when an entry of a semicolon list or a lone value won't parse; the prefix above belongs
// to amounts split by a currency marker. Both are matched character for character.
const std::string kFailedOnError = "UIRewardData: Deserialization Failed on rewad: ";

class RewardStrings : public Env, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(RewardStrings, Parse) {
    const ParseCase& c = GetParam();
    auto rewards = RewardData::Deserialize_Rewards(c.text, c.storeID);
    // Has to be an ASSERT: the loop indexes both vectors by the same i, and a shorter expected
    // list would be read past its end.
    ASSERT_EQ(rewards.size(), c.rewards.size()) << c.text;
    for (std::size_t i = 0; i < rewards.size(); ++i) {
        EXPECT_EQ(rewards[i].Currency_Key, c.rewards[i].key) << c.text;
        EXPECT_EQ(rewards[i].Amount, c.rewards[i].normal) << c.text;
        EXPECT_EQ(rewards[i].VideoRewarded_Amount, c.rewards[i].video) << c.text;
    }
    EXPECT_EQ(Logs(), c.logs) << c.text;
}

// In a semicolon list the position picks the booster: 1;0;2;;5 gives Ovni 1 and King Dog 2, while
// zero, empty and fifth slots give nothing. Around a marker such as c, the left number is the
// normal amount and the right one the video amount. An empty right side repeats the left, so 100c
// gives 100 and 100, but an empty left side gives 0 and a log line. A lone number takes its
// currency from storeID, or Money when that is empty. 99999999999 does not fit an int and yields
// no reward.
INSTANTIATE_TEST_SUITE_P(
    Table, RewardStrings,
    ::testing::Values(
        ParseCase{"100c200", "", {{"Money", 100, 200}}, {}},
        ParseCase{"100c", "", {{"Money", 100, 100}}, {}},
        ParseCase{"c200", "", {{"Money", 0, 200}}, {kFailedOn + "c200 TryParse Failed! (2)"}},
        ParseCase{"3b", "", {{"NormalBooster", 3, 3}}, {}},
        ParseCase{"2o", "", {{"GoldBooster", 2, 2}}, {}},
        ParseCase{"1;0;2;;5", "", {{"Ovni", 1, 1}, {"King Dog", 2, 2}}, {}},
        ParseCase{"-3;2", "", {{"Ovni", -3, -3}, {"Frisbee", 2, 2}}, {}},
        ParseCase{"1;x;0;4",
                  "",
                  {{"Ovni", 1, 1}, {"Agujero Negro", 4, 4}},
                  {kFailedOnError + "1;x;0;4 TryParse Failed! (1)"}},
        ParseCase{"3Ovni5", "", {{"Ovni", 3, 0}}, {kFailedOn + "3Ovni5 TryParse Failed! (3)"}},
        ParseCase{"2Frisbee4",
                  "",
                  {{"NormalBooster", 0, 0}},
                  {kFailedOn + "2Frisbee4 TryParse Failed! (2)",
                   kFailedOn + "2Frisbee4 TryParse Failed! (3)"}},
        ParseCase{"1c2c3",
                  "",
                  {{"Money", 1, 2}},
                  {"UIRewardData: Deserialization WARNING on reward: 1c2c3 too many parameters, "
                   "will only "
                   "use the 2 first ones!"}},
        ParseCase{"5", "booster_ovni", {{"Ovni", 5, 5}}, {}},
        ParseCase{"5", "booster_black_hole", {{"Agujero Negro", 5, 5}}, {}},
        ParseCase{"4", "roulette", {{"Roulette", 4, 4}}, {}},
        ParseCase{"5", "buy_coins1", {{"Money", 5, 5}}, {}},
        ParseCase{" 7 ", "", {{"Money", 7, 7}}, {}},
        ParseCase{"xyz", "", {}, {kFailedOnError + "xyz TryParse Failed! (4)"}},
        ParseCase{"99999999999", "", {}, {kFailedOnError + "99999999999 TryParse Failed! (4)"}},
        ParseCase{"", "", {}, {}}));

TEST_F(Env, ParsedRewardsCarryTheirFactoryLook) {
    auto r = RewardData::Deserialize_Rewards("1;2", "");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].Sprite_Key, "boosterOvni");
    EXPECT_EQ(r[1].Sprite_Key, "boosterFresbee");
    EXPECT_EQ(r[1].RewardSound, "goldBoosterReward");
    auto coins = RewardData::Deserialize_Rewards("10c20", "");
    EXPECT_EQ(coins[0].Sprite_Key, "Coins_Reward");
    EXPECT_EQ(coins[0].RewardSprite_Key, "Rou_Coins_Button_Reward");
    EXPECT_TRUE(coins[0].HasPlus);
    EXPECT_TRUE(coins[0].HasRewarded());
}

// The expectations build on this starting state: 100 Money, 3 Aspirador, 1 Roulette, no Ovni or
// King Dog, and Lata de Comida and Dog001 already unlocked.
class Crediting : public LiveProfile {
  protected:
    void SetUp() override {
        LiveProfile::SetUp();
        profile.User = VelmorUser("u1", "Guest 0001");
    }
    const VelmorUser::StringList& Unlocked() { return profile.User->UnlockedBoosters(); }
};

TEST_F(Crediting, CoinsAndGoldBoosterPushTwiceAndWriteBackTheDraw) {
    FrameworkRandom::SetSource([](int lo, int) { return lo + 2; });  // third premium: Ovni
    std::vector<RewardData> rewards{RewardData::GetCoinsRewards(50, 50),
                                    RewardData::GetGoldBooster(1, 1)};
    RewardData::GiveRewardsToPlayer(rewards);
    // One push per credited reward, not one per call.
    EXPECT_EQ(pushes, 2);
    EXPECT_EQ(manager.GetCurrency("Money"), 150);
    EXPECT_EQ(manager.GetCurrency("Ovni"), 1);
    // Crediting changes the caller's vector element, so the booster that was drawn can be read
    // from it afterwards.
    EXPECT_EQ(rewards[1].RewardSprite_Key, "boosterOvni");
    EXPECT_TRUE(rewards[1].UseParticles);
    EXPECT_NE(std::find(Unlocked().begin(), Unlocked().end(), "Ovni"), Unlocked().end());
}

TEST_F(Crediting, NormalAndRandomBoosterGiveAspiradorUntilItIsUnlocked) {
    // Drawing the lowest value would give Lata de Comida, so receiving Aspirador shows that the
    // draw was bypassed.
    FrameworkRandom::SetSource([](int lo, int) { return lo; });
    for (const char* kind : {"NormalBooster", "RandomBooster"}) {
        SCOPED_TRACE(kind);
        // Reset on each pass, because crediting the first kind unlocks Aspirador and the second
        // would then draw normally.
        profile.User->UnlockedBoosters() = {"Lata de Comida"};
        std::vector<RewardData> rewards{RewardData::GetNormalBooster(2, 2)};
        rewards[0].Currency_Key = kind;
        // Read inside the loop since the balance carries over: 3 becomes 5, then 7.
        const int before = manager.GetCurrency("Aspirador");
        RewardData::GiveRewardsToPlayer(rewards);
        EXPECT_EQ(manager.GetCurrency("Aspirador"), before + 2);
        EXPECT_EQ(rewards[0].RewardSprite_Key, "boosterVacuum");
        EXPECT_EQ(Unlocked(), (VelmorUser::StringList{"Lata de Comida", "Aspirador"}));
    }
}

TEST_F(Crediting, RandomBoosterTakesItsLookFromTheDrawnType) {
    // Aspirador must already be unlocked here, otherwise it would be given in place of the draw.
    // The draw itself is not limited to this list, as Agujero Negro is not in it.
    profile.User->UnlockedBoosters() = {"Lata de Comida", "Aspirador"};
    FrameworkRandom::SetSource([](int lo, int) { return lo + 5; });  // Agujero Negro
    std::vector<RewardData> rewards{RewardData::GetNormalBooster(1, 1)};
    rewards[0].Currency_Key = "RandomBooster";
    RewardData::GiveRewardsToPlayer(rewards);
    EXPECT_EQ(rewards[0].RewardSprite_Key, "boosterBlackHole");
    EXPECT_TRUE(rewards[0].UseParticles);
    EXPECT_EQ(rewards[0].RewardSound, "goldBoosterReward");

    FrameworkRandom::SetSource([](int lo, int) { return lo; });  // Lata de Comida
    // Starts from the gold look this time, so the particles and sound have to be switched back,
    // not just left alone.
    rewards = {RewardData::GetGoldBooster(1, 1)};
    rewards[0].Currency_Key = "RandomBooster";
    RewardData::GiveRewardsToPlayer(rewards);
    EXPECT_EQ(rewards[0].RewardSprite_Key, "boosterCan");
    EXPECT_FALSE(rewards[0].UseParticles);
    EXPECT_EQ(rewards[0].RewardSound, "normalBoosterReward");
}

TEST_F(Crediting, NamedBoosterUnlocksEvenForZeroAndClearsItsGiveBack) {
    const DateTime due = DateTime::Now() + TimeSpan::FromHours(1);
    // The due time is an hour ahead, so the entry disappears because of the crediting and not
    // because it ran out.
    profile.boosterTimeUnlockDictionary.Set("Aspirador", DateTime_Online(due, due, due));
    std::vector<RewardData> rewards{RewardData::GetVacuum(0, 0), RewardData::GetKingDog(2, 2)};
    RewardData::GiveRewardsToPlayer(rewards);
    EXPECT_FALSE(profile.boosterTimeUnlockDictionary.ContainsKey("Aspirador"));
    // An amount of 0 leaves the balance at 3, yet the booster is still unlocked and its pending
    // entry removed.
    EXPECT_EQ(manager.GetCurrency("Aspirador"), 3);
    EXPECT_EQ(manager.GetCurrency("King Dog"), 2);
    EXPECT_EQ(Unlocked(), (VelmorUser::StringList{"Lata de Comida", "Aspirador", "King Dog"}));
    EXPECT_EQ(pushes, 2);
}

TEST_F(Crediting, RouletteFiresItsEvent) {
    int fired = 0;
    auto token = GEvent_OnRouletteAmountUpdated::RegisterListener([&](auto&) { ++fired; });
    std::vector<RewardData> rewards{RewardData::GetRoulette(2, 2)};
    RewardData::GiveRewardsToPlayer(rewards);
    // The listener holds a reference to the local counter, so it must be removed before this test
    // returns.
    GEvent_OnRouletteAmountUpdated::UnregisterListener(token);
    EXPECT_EQ(manager.GetCurrency("Roulette"), 3);
    EXPECT_EQ(fired, 1);
}

TEST_F(Crediting, AvatarAndTrophy) {
    ProfileServices::Get().AvatarNames = [] {
        return std::vector<std::string>{"Dog001", "Dog002", "Cat001"};
    };
    // Picks the second avatar name, Dog002, which is not unlocked yet.
    FrameworkRandom::SetSource([](int lo, int) { return lo + 1; });
    std::vector<RewardData> rewards(3);
    rewards[0].Currency_Key = "Avatar";
    rewards[1].Currency_Key = "Trophy";  // no challenge: nothing, still pushed
    rewards[2].Currency_Key = "";        // skipped, not pushed
    RewardData::GiveRewardsToPlayer(rewards);
    EXPECT_EQ(rewards[0].RewardSprite_Key, "Dog002");
    EXPECT_EQ(profile.User->UnlockedAvatars(), (VelmorUser::StringList{"Dog001", "Dog002"}));
    EXPECT_TRUE(profile.User->UnlockedChallengeTrophies().empty());
    EXPECT_EQ(pushes, 2);

    ChallengeData challenge;
    challenge.id = "CH_WINTER";
    ProfileServices::Get().CurrentChallenge = [challenge] { return std::optional(challenge); };
    std::vector<RewardData> trophy(1);
    trophy[0].Currency_Key = "Trophy";
    RewardData::GiveRewardsToPlayer(trophy);
    // Crediting the same trophy again must leave a single entry in the unlocked list.
    RewardData::GiveRewardsToPlayer(trophy);
    EXPECT_EQ(profile.User->UnlockedChallengeTrophies(), (VelmorUser::StringList{"CH_WINTER"}));
    EXPECT_EQ(trophy[0].Sprite_Key, "CH_WINTER");
    EXPECT_EQ(trophy[0].RewardSprite_Key, "CH_WINTER");
}

TEST_F(Crediting, UnknownKeyIsDroppedByTheManagerButStillPushed) {
    std::vector<RewardData> rewards(1);
    rewards[0].Currency_Key = "Gems";
    rewards[0].Amount = 5;
    RewardData::GiveRewardsToPlayer(rewards);
    // Looks at the dictionary itself, which shows that no Gems entry was created, not even one
    // holding zero.
    EXPECT_FALSE(profile.Currency->ContainsKey("Gems"));
    EXPECT_EQ(pushes, 1);
}

// Uses Env instead of the live fixture, so there is no currency manager; crediting must then log
// and stop before any push.
TEST_F(Env, CreditingWithoutAManagerLogsAndCreditsNothing) {
    int pushes = 0;
    ProfileServices::Get().PushUserRecord = [&] { ++pushes; };
    std::vector<RewardData> rewards{RewardData::GetCoinsRewards(5, 5)};
    RewardData::GiveRewardsToPlayer(rewards);
    EXPECT_EQ(pushes, 0);
    EXPECT_TRUE(
        Logged("UIRewardData: Give Rewards Failed, couldn't find CurrencyManager Instance"));
}

TEST_F(Crediting, SingleRewardUsesTheVideoAmountWhenRewarded) {
    RewardData::GiveRewardToPlayer(RewardData::GetCoinsRewards(10, 30), true);
    RewardData::GiveRewardToPlayer(RewardData::GetCoinsRewards(10, 30), false);
    // The flag selects the amount: 100 at the start, plus 30 for the video reward, plus 10 for the
    // normal one.
    EXPECT_EQ(manager.GetCurrency("Money"), 140);
    // Unlike the list form, crediting a single reward does not push the user record.
    EXPECT_EQ(pushes, 0);
}

}  // namespace
