#include <gtest/gtest.h>

#include "framework/FrameworkRandom.h"
#include "match3/duel/MatchSeed.h"
#include "match3/duel/tests/DuelFixture.h"
#include "match3/levels/SinglePlayerController.h"

namespace {

TEST(MatchIdHash, PinnedValues) {
    EXPECT_EQ(MatchIdHash(std::string_view("abc")), 1099313834);
    EXPECT_EQ(MatchIdHash(std::string_view("")), 371857150);
}

TEST(MatchIdHash, WalksUtf16UnitsNotUtf8Bytes) {
    // "é" is one UTF-16 unit (0xE9) but two UTF-8 bytes.
    EXPECT_EQ(MatchIdHash(std::string_view("\xC3\xA9")),
              MatchIdHash(std::u16string_view(u"\u00E9")));
    EXPECT_NE(MatchIdHash(std::string_view("\xC3\xA9")),
              MatchIdHash(std::u16string_view(u"\u00C3\u00A9")));
    // A character outside the basic plane is a surrogate pair of two units.
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), std::u16string(u"\U0001F600"));
    EXPECT_EQ(MatchIdHash(std::string_view("\xF0\x9F\x98\x80")),
              MatchIdHash(std::u16string_view(u"\U0001F600")));
}

TEST(MatchIdHash, AZeroUnitStopsTheWalk) {
    const std::u16string withZero(u"ab\0cd", 5);
    EXPECT_EQ(MatchIdHash(std::u16string_view(withZero)), MatchIdHash(std::u16string_view(u"ab")));
}

TEST(MatchIdHash, TypicalIdsSpreadAndWrapAsSigned32) {
    // Computer-opponent ids are hexadecimal tick counts; long ids make the
    // accumulators wrap.
    const std::int32_t a = MatchIdHash(std::string_view("8dc2a3f4b1e0c12"));
    const std::int32_t b = MatchIdHash(std::string_view("8dc2a3f4b1e0c13"));
    EXPECT_NE(a, b);
    EXPECT_EQ(MatchIdHash(std::string_view("8dc2a3f4b1e0c12")), a);
}

TEST(Utf8ToUtf16, IllFormedBytesBecomeReplacementCharacters) {
    EXPECT_EQ(Utf8ToUtf16("a\xFF"
                          "b"),
              std::u16string(u"a\uFFFDb"));
    EXPECT_EQ(Utf8ToUtf16("\xC3"), std::u16string(u"\uFFFD"));
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), std::u16string(u"\uFFFD\uFFFD"));
}

}  // namespace

// Single-player obstacle placement draws from the platform generator, which the
// match seed seeds: the same level and seed give the same board whatever the
// generator drew before.
TEST(MatchSeed, TheSeedSeedsThePlatformGenerator) {
    InstallBoosters();
    SinglePlayerController::InitializeAllLevels("1i;1p;1g;(3S_4;2S_3;2S_6)fn;50s");
    std::string dumps[2];
    for (int run = 0; run < 2; ++run) {
        Device d("me");
        d.host.singleplayer = true;
        d.host.currentLevel = {1, 1};
        d.host.clockSeed = 4242;
        for (int i = 0; i < run * 7; ++i) d.host.PlatformRandom(0, 1000);
        d.Start(MakeGame("", "me", "", "me", false));
        ASSERT_TRUE(d.gc->IsSinglePlayerMatch());
        EXPECT_EQ(d.gc->Seed(), 4242);
        dumps[run] = d.board().ToString();
    }
    EXPECT_EQ(dumps[0], dumps[1]);

    // The real host draws from the general-purpose generator, which the seed reaches.
    MatchGenerator engineState(0);
    std::int64_t seeded = -1;
    FrameworkRandom::SetSource([&](int lo, int hi) { return engineState.NextInt(lo, hi); },
                               [&](std::uint32_t s) {
                                   seeded = s;
                                   engineState.Reseed(static_cast<std::int32_t>(s));
                               });
    LocalDuelHost host;
    host.IDuelHost::SeedPlatformRandom(-5);
    EXPECT_EQ(seeded, std::int64_t{4294967291});
    MatchGenerator expected(-5);
    EXPECT_EQ(FrameworkRandom::Range(0, 1000), expected.NextInt(0, 1000));
    FrameworkRandom::SetSource(nullptr);
}
