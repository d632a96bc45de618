#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "engine/Engine.h"
#include "engine/Resources.h"
#include "engine/gfx/Random.h"
#include "engine/gfx/Texture.h"
#include "framework/FrameworkRandom.h"
#include "framework/content/AddressableAssetsManager.h"
#include "player/profile/Profile.h"
#include "online/opponents/BotGenerator.h"

namespace {

// List and Photos both name entry i "img" plus i, which is what lets AssignPhotos pair them.
class BotGeneratorTest : public ::testing::Test {
  protected:
    Profile profile;
    void SetUp() override {
        engine::Random::InitState(20261227);
        // Sends the framework's draws through the seeded engine generator as well, so that one
        // seed fixes the whole sequence.
        FrameworkRandom::SetSource([](int lo, int hi) { return engine::Random::Range(lo, hi); });
        profile.User = VelmorUser("me", "Guest 0500");
        profile.User->UnlockedAvatars() = {"Avatar_Dog001", "Avatar_Dog002"};
        profile.CurrentRank(3);
        profile.Cheat_SetRankAndExp(30, 3);
        BotGenerator::PlayerProfile = [this] { return &profile; };
    }
    void TearDown() override {
        // The function set in SetUp captures this fixture, so it must not outlive the test.
        BotGenerator::PlayerProfile = nullptr;
        FrameworkRandom::SetSource(nullptr);
    }
    static std::string List(int n) {
        nlohmann::json bots = nlohmann::json::array();
        for (int i = 0; i < n; ++i)
            bots.push_back({{"username", "Bot " + std::to_string(i)}, {"image", "img" + std::to_string(i)}, {"countryCode", "ES"}});
        return nlohmann::json{{"bots", bots}}.dump();
    }
    // Leaves out the photo at index skip; the default -1 matches no index. The pointers hold plain
    // ints because AssignPhotos only stores them and tests them for null.
    static std::vector<std::pair<std::string, VelmorUser::SpriteRef>> Photos(int n, int skip = -1) {
        std::vector<std::pair<std::string, VelmorUser::SpriteRef>> out;
        for (int i = 0; i < n; ++i)
            if (i != skip) out.emplace_back("img" + std::to_string(i), std::make_shared<int>(i));
        return out;
    }
};

// The numbers follow from NUM_BOTS: 13 draws from 10 bots are 10 different ones plus 3 repeats,
// and 2 guests bring the total to 15.
TEST_F(BotGeneratorTest, MatchmakingListHoldsEveryBotOnceThreeRepeatsAndTwoGuests) {
    BotGenerator gen;
    gen.SetBotsFromJson(List(10));
    gen.AssignPhotos(Photos(10));
    for (int run = 0; run < 20; ++run) {
        const auto users = gen.GetRandomUsers();
        ASSERT_EQ(users.size(), 15u);
        std::map<std::string, int> count;
        int guests = 0;
        for (const auto& u : users) {
            // Listed bots are called "Bot " plus a number, so this prefix picks out the guests.
            if (u.Username().rfind("Guest ", 0) == 0) {
                ++guests;
                EXPECT_NE(u.Username(), "Guest 0500");
                EXPECT_NE(u.Photo(), nullptr);  // "anonimo64"
                continue;
            }
            ++count[u.UserId()];
        }
        EXPECT_EQ(guests, 2);
        EXPECT_EQ(count.size(), 10u);
        int repeats = 0;
        // A bot seen n times adds n - 1, so one that appears once adds nothing and one that
        // appears twice adds 1.
        for (auto& [id, n] : count) repeats += n - 1;
        EXPECT_EQ(repeats, 3);
    }
}

// The empty list is tested before the rank, so the first call returns nothing at all, while the
// same player gets two records once bots are listed.
TEST_F(BotGeneratorTest, RankOneSeesTwoAnonymousRecords) {
    profile.CurrentRank(1);
    BotGenerator gen;
    EXPECT_TRUE(gen.GetRandomUsers().empty());  // nothing listed yet
    gen.SetBotsFromJson(List(10));
    gen.AssignPhotos(Photos(10));
    const auto users = gen.GetRandomUsers();
    ASSERT_EQ(users.size(), 2u);
    for (const auto& u : users) {
        EXPECT_EQ(u.Username(), "");
        EXPECT_EQ(u.Exp(), 0);
        EXPECT_FALSE(u.UserId().empty());
    }
    EXPECT_NE(users[0].UserId(), users[1].UserId());
}

TEST_F(BotGeneratorTest, GuestsAndExperienceStayInTheirRanges) {
    BotGenerator gen;  // no listed bots: every opponent is a guest
    std::set<int> numbers;
    // Both start outside the possible results, so the first draw replaces them.
    int lo = 1000, hi = -1;
    for (int i = 0; i < 4000; ++i) {
        VelmorUser bot = gen.CreateBot();
        ASSERT_EQ(bot.Username().rfind("Guest ", 0), 0u);
        // Skips the six characters of "Guest ". The size of 10 checked next means four digits, so
        // 100 is written as 0100.
        const int n = std::stoi(bot.Username().substr(6));
        EXPECT_EQ(bot.Username().size(), 10u);
        ASSERT_GE(n, 100);
        ASSERT_LE(n, 4999);
        EXPECT_NE(bot.Username(), "Guest 0500");
        numbers.insert(n);
        const int e = BotGenerator::GetRandomExp(30);
        lo = std::min(lo, e);
        hi = std::max(hi, e);
        EXPECT_TRUE(bot.AvatarName() == "Avatar_Dog001" || bot.AvatarName() == "Avatar_Dog002");
    }
    // For base 30, only the offset -30 gives 0 and only 99 gives 129. Each of the 150 offsets is
    // expected about 27 times in 4000 draws, so both ends should turn up.
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 129);
    // The 4900 possible numbers should yield roughly 2700 different ones here, so the limit leaves
    // wide room.
    EXPECT_GT(numbers.size(), 1000u);
}

TEST_F(BotGeneratorTest, ListedBotsWithoutPhotosAreDroppedAndCreateBotChangesTheRecord) {
    BotGenerator gen;
    gen.SetBotsFromJson(List(4));
    // Bot 2 gets no photo, so three of the four remain.
    gen.AssignPhotos(Photos(4, 2));
    ASSERT_EQ(gen.Bots().size(), 3u);
    for (const auto& b : gen.Bots()) {
        EXPECT_NE(b.UserId(), "img2");
        EXPECT_NE(b.Photo(), nullptr);
        EXPECT_EQ(b.CountryCode(), "ES");
        EXPECT_GE(b.Exp(), 0);
        EXPECT_LE(b.Exp(), 129);
    }
    int listed = 0;
    for (int i = 0; i < 200; ++i) {
        const VelmorUser bot = gen.CreateBot();
        // Guests carry a generated id and are not stored in the list, so there is no record to
        // compare.
        if (bot.UserId().rfind("img", 0) != 0) continue;
        ++listed;
        const VelmorUser* stored = nullptr;
        for (const auto& b : gen.Bots())
            if (b.UserId() == bot.UserId()) stored = &b;
        ASSERT_NE(stored, nullptr);
        // Compared right after the draw, since a later draw of the same bot would overwrite its
        // stored experience and booster.
        EXPECT_EQ(stored->Exp(), bot.Exp());
        EXPECT_EQ(stored->BoosterID(), bot.BoosterID());
    }
    // About 180 of the 200 draws should be listed bots; 150 leaves room for chance.
    EXPECT_GT(listed, 150);  // a guest one time in ten
}

// Compares with literal values and not with the class constants, so a change to DEFAULT_BOOSTER or
// TRAINER fails here.
TEST_F(BotGeneratorTest, CoachRecordIsExact) {
    VelmorUser coach = BotGenerator::GetCoachBot();
    EXPECT_EQ(coach.UserId(), "00000000000");
    EXPECT_EQ(coach.Username(), "Coach D.");
    EXPECT_EQ(coach.Exp(), 60);
    EXPECT_EQ(coach.BoosterID(), "Lata de Comida");
    EXPECT_EQ(coach.AvatarName(), "trainer");
}

// The shipped content: every listed bot gets its photo once the content is ready.
TEST_F(BotGeneratorTest, LoadsTheShippedBotsWhenTheContentBecomesReady) {
    auto eng = std::make_unique<engine::Engine>();
    // Puts the manager back to its state before readiness, so that Initialize takes the waiting
    // path and registers one handler.
    AddressableAssetsManager::ResetStaticState();
    content::ContentService::Get().Configure(
        {engine::Resources::Root() / "Content", std::filesystem::temp_directory_path() / "no_bot_cache_xyz", "", 2});
    BotGenerator gen;
    gen.Initialize();  // before readiness: waits
    EXPECT_EQ(AddressableAssetsManager::OnInitialized.Count(), 1u);
    auto* m = engine::GameObject::Create("Host")->AddComponent<AddressableAssetsManager>();
    m->Initialize();
    // The loads complete while frames run. The limit of 200 turns a load that never ends into a
    // failed assertion and not an endless loop.
    for (int i = 0; i < 200 && !gen.Loaded(); ++i) eng->RunFrame();
    ASSERT_TRUE(gen.Loaded());
    EXPECT_EQ(gen.Bots().size(), 20u);
    for (const auto& b : gen.Bots()) {
        auto sprite = std::static_pointer_cast<engine::Sprite>(b.Photo());
        ASSERT_NE(sprite, nullptr) << b.UserId();
        EXPECT_EQ(sprite->name, b.UserId());
        EXPECT_EQ(sprite->width(), 100);
    }
    // The waiting handler has to be gone after readiness, or a later signal would start the load
    // again.
    EXPECT_EQ(AddressableAssetsManager::OnInitialized.Count(), 0u);
    AddressableAssetsManager::ResetStaticState();
}

}  // namespace
