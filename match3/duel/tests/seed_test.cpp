#include <gtest/gtest.h>

#include "match3/duel/MatchSeed.h"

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
