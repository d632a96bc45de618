/*
 * Checks the look-ups of Match3Settings, the flags and avatars that Match3Manager serves before
 * and after content arrives, and the settings shipped with the resources. Most tests only parse a
 * small JSON text through the fixture's Settings helper and query the result. The content test
 * instead builds a host object with the manager, adds the assets component later and runs frames
 * until the data is there. The image dictionary and the assets manager's state are static, so the
 * fixture installs the one and clears both after each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "engine/Engine.h"
#include "engine/Resources.h"
#include "framework/Trace.h"
#include "framework/content/AddressableAssetsManager.h"
#include "framework/images/ImageDictionary.h"
#include "menus/Match3Manager.h"
#include "menus/tests/TracedEngineTest.h"
#include "player/user/VelmorUser.h"
#include "platform/content/ContentService.h"

#include <SDL2/SDL.h>

namespace fs = std::filesystem;

namespace {

class Match3ManagerTest : public TracedEngineTest {
  protected:
    void SetUp() override {
        TracedEngineTest::SetUp();
        // Gives "trainer" a picture other than the Avatar_Dog002 that kTenArenas lists under that
        // name, so a test can tell which source answered.
        ImageDictionary::SetSingletonInstanceTo(ImageDictionary::FromJson(nlohmann::json::parse(
            R"({"ImagesDictionary": {"_keys": ["trainer"], "_values": ["Avatar_Trainer"]}})")));
    }
    void TearDown() override {
        // The engine goes first, while the dictionary and the static asset state still exist. The
        // base class resets the pointer again, which does nothing once it is empty.
        eng.reset();
        ImageDictionary::SetSingletonInstanceTo(nullptr);
        AddressableAssetsManager::ResetStaticState();
        TracedEngineTest::TearDown();
    }
    static Match3Settings Settings(const char* json) {
        // ordered_json keeps object keys in the order of the text, while plain nlohmann::json
        // sorts them.
        return Match3Settings::FromJson(nlohmann::ordered_json::parse(json));
    }
};

// Shared by several tests: ten arenas, so valid indices run from 0 to 9; an avatar whose name is
// also in the image dictionary; and two unlocks of rank 5 with one of rank 4 between them.
constexpr const char* kTenArenas = R"({
  "arenaBackgrounds": ["Arena_01","Arena_02","Arena_03","Arena_04","Arena_05","Arena_06","Arena_07","Arena_08","Arena_09","Arena_10"],
  "arenaNames": ["<A1>","<A2>","<A3>","<A4>","<A5>","<A6>","<A7>","<A8>","<A9>","<A10>"],
  "avatarImages": [{"name": "Dog001", "sprite": "Avatar_Dog001"}, {"name": "trainer", "sprite": "Avatar_Dog002"},
                   {"name": "Dog003", "sprite": "Avatar_Dog003"}],
  "UnlocksList": [{"name": "<FIRST>", "unlockLevel": 5}, {"name": "<OTHER>", "unlockLevel": 4},
                  {"name": "<SECOND>", "unlockLevel": 5}]
})";

TEST_F(Match3ManagerTest, ArenaLookUpsClampAndLogBelowZero) {
    Match3Settings s = Settings(kTenArenas);
    // An index past the end, such as 12, quietly gives the last arena, while -1 gives the first
    // and also logs.
    struct Case {
        int index;
        std::string background, name;
        bool logs;
    } cases[] = {{12, "Arena_10", "<A10>", false}, {9, "Arena_10", "<A10>", false},
                 {0, "Arena_01", "<A1>", false},   {-1, "Arena_01", "<A1>", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        logs.clear();
        engine::SpritePtr bg = s.GetArenaBackground(c.index);
        ASSERT_TRUE(bg);
        EXPECT_EQ(bg->name, c.background);
        EXPECT_EQ(s.GetArenaName(c.index).value, c.name);
        // The logs were cleared before both look-ups, so a line from either of them satisfies this
        // check.
        EXPECT_EQ(Logged("El indice de las arenas no puede ser menor que 0"), c.logs);
    }
    // Missing lists log and give nothing.
    Match3Settings empty = Settings("{}");
    logs.clear();
    EXPECT_EQ(empty.GetArenaBackground(3), nullptr);
    EXPECT_TRUE(Logged("El listado de arena backgrounds es nulo"));
    EXPECT_EQ(empty.GetArenaName(3).GetString(), "");
    EXPECT_TRUE(Logged("El listado de arena names es nulo"));
}

TEST_F(Match3ManagerTest, AvatarLookUpsFallBackToTheFirstAndKeepTheCoachPicture) {
    Match3Settings s = Settings(kTenArenas);
    logs.clear();
    ASSERT_TRUE(s.GetAvatar("Dog003"));
    // The sprite carries the avatar's list name, not the "Avatar_Dog003" given as its sprite.
    EXPECT_EQ(s.GetAvatar("Dog003")->name, "Dog003");
    EXPECT_TRUE(logs.empty());
    // "trainer" is the image dictionary's picture, although the list has a sprite of that name.
    engine::SpritePtr coach = s.GetAvatar("trainer");
    ASSERT_TRUE(coach);
    EXPECT_EQ(coach->name, "Avatar_Trainer");
    // An unknown name: the first avatar, with its log line.
    engine::SpritePtr unknown = s.GetAvatar("Dog999");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->name, "Dog001");
    EXPECT_TRUE(Logged("El nombre Dog999 no existe en el listado de avatares"));
    logs.clear();
    EXPECT_EQ(s.GetAvatar("")->name, "Dog001");
    EXPECT_TRUE(Logged("El nombre del avatar es nulo o vacío"));
    // Case matters.
    EXPECT_EQ(s.GetAvatar("dog003")->name, "Dog001");
}

TEST_F(Match3ManagerTest, UnlocksTakeTheLastEntryOfTheRank) {
    Match3Settings s = Settings(kTenArenas);
    ASSERT_TRUE(s.GetUnlockData(5));
    // Rank 5 is listed as <FIRST> and again as <SECOND>; the later entry wins even though they are
    // not adjacent.
    EXPECT_EQ(s.GetUnlockData(5)->name.value, "<SECOND>");
    EXPECT_EQ(s.GetUnlockData(4)->name.value, "<OTHER>");
    // A rank without an entry gives nothing; it does not fall back to the nearest lower rank.
    EXPECT_FALSE(s.GetUnlockData(6));
    EXPECT_FALSE(Settings("{}").GetUnlockData(5));
}

TEST_F(Match3ManagerTest, TipsFollowTheirRankRules) {
    Match3Settings s = Settings(R"({"tutorialScreens": [
        {"text": "special3", "unlockLevel": 3, "specialLevel": true},
        {"text": "from3", "unlockLevel": 3},
        {"text": "from1", "unlockLevel": 1}]})");
    // A scripted draw: the first number is the one-in-two choice, the second the pick.
    auto drawing = [](std::vector<int> script) {
        // The position is held by a shared pointer, so copies of the returned lambda go on through
        // one script instead of each starting again. It also lets the lambda advance without being
        // mutable.
        auto pos = std::make_shared<std::size_t>(0);
        return [script, pos](int n) {
            int v = script[(*pos)++ % script.size()];
            // Fails if a scripted number lies outside the range asked for, which would mean the
            // case no longer matches the number of tips on offer.
            EXPECT_LT(v, n);
            return v;
        };
    };
    // First draws 4 and 5 lie on either side of the one-in-two choice. At rank 3 the eligible tips
    // are special3, from3 and from1 in list order, so {5, 2} picks from1; at rank 4 special3 drops
    // out and {4, 1} picks from1 as well.
    struct Case {
        int rank;
        std::vector<int> draws;
        std::string expected;
    } cases[] = {
        {3, {4, 0}, "special3"},  // exact tips of rank 3 are both special3 and from3
        {3, {4, 1}, "from3"},
        {3, {5, 2}, "from1"},     // the other half: any eligible tip
        {4, {4, 1}, "from1"},     // no exact tip at 4: eligible are from3 and from1
        {4, {0, 0}, "from3"},
        {1, {9, 0}, "from1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rank);
        auto tip = s.GetRandomTutorialScreen(c.rank, drawing(c.draws));
        ASSERT_TRUE(tip);
        EXPECT_EQ(tip->description.value, c.expected);
    }
    // The special tip of rank 3 is never offered at rank 4.
    for (int pick = 0; pick < 2; ++pick)
        EXPECT_NE(s.GetRandomTutorialScreen(4, drawing({9, pick}))->description.value, "special3");
    // Rank 0 is below the lowest unlockLevel, 1, so no tip is eligible and the result is empty.
    EXPECT_FALSE(s.GetRandomTutorialScreen(0, drawing({0, 0})));
}

TEST_F(Match3ManagerTest, FlagsAndAvatarsArriveFromTheContentAfterReady) {
    std::random_device rd;
    // The process id and a random number keep runs from sharing a cache folder, so files left by
    // another run cannot affect this one.
    const fs::path cache = fs::temp_directory_path() / ("m3d_" + std::to_string(::getpid()) + "_" + std::to_string(rd()));
    content::ContentService::Get().Configure({engine::Resources::Root() / "Content", cache, "", 2});
    engine::GameObject* host = engine::GameObject::Create("Host");
    auto* m = host->AddComponent<Match3Manager>();
    m->Initialize(std::make_shared<Match3Settings>(Settings(kTenArenas)));
    // Ready before the content: the settings' avatars, no flag for any code (and no log line:
    // a flag not loaded yet is no fault).
    logs.clear();
    for (const char* code : {"ES", "FR", "DE", "US", "BR", ""}) {
        EXPECT_EQ(m->GetFlag(code), nullptr) << code;
        // The static look-up must be set by now and has to agree with GetFlag, both here and once
        // the flags are loaded.
        ASSERT_TRUE(VelmorUser::FlagLookup);
        EXPECT_EQ(VelmorUser::FlagLookup(code), nullptr) << code;
    }
    EXPECT_TRUE(logs.empty());
    ASSERT_TRUE(m->GetAvatarImages());
    // Kept to show later that the download changes this same vector, so code holding the pointer
    // sees the new avatars.
    std::vector<engine::SpritePtr>* list = m->GetAvatarImages();
    EXPECT_EQ(list->size(), 3u);

    // Added only after the checks above, so that they see the state before any content has
    // arrived.
    auto* assets = host->AddComponent<AddressableAssetsManager>();
    assets->Initialize();
    // Waits for both results: the country list, and an avatar list that no longer has the three
    // entries of kTenArenas. The bound of 2000 passes makes missing content fail the assertions
    // below instead of hanging the test.
    for (int i = 0; i < 2000 && (!m->countries || list->size() == 3u); ++i) {
        eng->RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(AddressableAssetsManager::IsInitialized());
    // The downloaded set replaced the list in place; every name resolves to its own picture.
    EXPECT_EQ(list, m->GetAvatarImages());
    ASSERT_GE(list->size(), 15u);
    for (const auto& s : *list) {
        ASSERT_TRUE(s);
        // Compares the sprite itself. A name that fell back to the first avatar would fail here
        // for every other entry.
        EXPECT_EQ(m->GetAvatarImage(s->name), s);
        EXPECT_GT(s->width(), 0);
    }
    // Each code gets its own flag: a pixel of its drawing, at the flag's 90x60 size.
    struct Flag {
        const char* code;
        int x, y;
        Uint8 r, g, b;
    } flags[] = {
        {"ES", 45, 30, 0xFF, 0xC4, 0x00},  // the yellow band
        {"IT", 10, 30, 0x00, 0x92, 0x46},  // green on the hoist side
        {"FR", 10, 30, 0x00, 0x55, 0xA4},
        {"DE", 45, 30, 0xDD, 0x00, 0x00},  // the middle band
        {"BR", 45, 30, 0x00, 0x27, 0x76},  // the globe
        {"RU", 45, 52, 0xD5, 0x2B, 0x1E},
    };
    logs.clear();
    for (const Flag& f : flags) {
        SCOPED_TRACE(f.code);
        engine::SpritePtr flag = m->GetFlag(f.code);
        ASSERT_TRUE(flag);
        EXPECT_EQ(flag->name, std::string("Flag_") + f.code);
        EXPECT_EQ(VelmorUser::FlagLookup(f.code), flag);
        ASSERT_TRUE(flag->texture && flag->texture->surface());
        // Converts to a known layout of four bytes per pixel, so the Uint32 indexing below holds
        // whatever format the texture uses. The result is a new surface that the test must free.
        SDL_Surface* px = SDL_ConvertSurfaceFormat(flag->texture->surface(), SDL_PIXELFORMAT_RGBA32, 0);
        ASSERT_TRUE(px);
        EXPECT_EQ(px->w, 90);
        EXPECT_EQ(px->h, 60);
        Uint8 r, g, b, a;
        // The pitch is in bytes and may include padding, hence the division by 4 to get pixels per
        // row. Without padding it is 360, so (45, 30) is at index 30 * 90 + 45 = 2745.
        SDL_GetRGBA(static_cast<Uint32*>(px->pixels)[f.y * (px->pitch / 4) + f.x], px->format, &r, &g, &b, &a);
        SDL_FreeSurface(px);
        // Each channel may differ by up to 4: for ES, a green of 0xC4 (196) accepts 192 to 200.
        EXPECT_NEAR(r, f.r, 4);
        EXPECT_NEAR(g, f.g, 4);
        EXPECT_NEAR(b, f.b, 4);
    }
    // Codes are compared exactly; an unknown or empty code has no flag.
    for (const char* code : {"es", "ZZ", "ESP", " ES", ""}) {
        EXPECT_EQ(m->GetFlag(code), nullptr) << code;
        EXPECT_EQ(VelmorUser::FlagLookup(code), nullptr) << code;
    }
    // Covers the found and the unknown codes alike, since the logs were last cleared before the
    // flag loop.
    EXPECT_TRUE(logs.empty());
    fs::remove_all(cache);
}

TEST_F(Match3ManagerTest, CountriesWithoutAListAreRefused) {
    // Valid JSON without a country list and text that is not JSON both give an empty result rather
    // than an exception.
    EXPECT_FALSE(CountriesSO::FromJson("{}"));
    EXPECT_FALSE(CountriesSO::FromJson("not json"));
    auto c = CountriesSO::FromJson(R"({"countries": [{"name": "X", "country_code": "XX", "flag": "junk"}]})");
    ASSERT_TRUE(c);
    ASSERT_EQ(c->countries.size(), 1u);
    // Unusable flag data costs only the picture; the country itself stays in the list with a null
    // sprite.
    EXPECT_EQ(c->countries[0].sprite, nullptr);
}

TEST_F(Match3ManagerTest, ShippedSettingsHaveAnArenaPerRankAndEnoughAvatars) {
    auto j = engine::Resources::LoadJson("Match3Settings");
    ASSERT_TRUE(j);
    // Goes through text because FromJson takes an ordered_json, here built from the dump of what
    // LoadJson returned.
    Match3Settings s = Match3Settings::FromJson(nlohmann::ordered_json::parse(j->dump()));
    ASSERT_TRUE(s.arenaBackgrounds && s.arenaNames);
    EXPECT_GE(s.arenaBackgrounds->size(), 21u);
    // Names and backgrounds are looked up by the same arena index, so lists of different length
    // would pair a background with the wrong name at the clamped end.
    EXPECT_EQ(s.arenaBackgrounds->size(), s.arenaNames->size());
    for (const auto& a : *s.arenaBackgrounds) EXPECT_TRUE(a);
    ASSERT_TRUE(s.avatarImages);
    // The first avatar is what unknown and empty names fall back to, so reordering the shipped
    // list would change that picture.
    EXPECT_EQ(s.avatarImages->front()->name, "Dog001");
    EXPECT_FALSE(s.tutorialScreens.empty());
}

}  // namespace
