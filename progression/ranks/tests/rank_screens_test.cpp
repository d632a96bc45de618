#include <gtest/gtest.h>
TEST(RankScreensPlaceholder, Builds) {}
