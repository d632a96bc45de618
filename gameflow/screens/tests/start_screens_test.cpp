#include <gtest/gtest.h>

TEST(StartScreensPlaceholder, Builds) {}
