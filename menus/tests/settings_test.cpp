/*
 * Checks the pair of flags ArrowsShown returns for x from 0 to 1: left is off up to and including
 * 0.3, right is off from 0.7 on.
 */
#include <gtest/gtest.h>

#include "menus/SettingsPopUp.h"

namespace {

TEST(SettingsArrows, HideExactlyAtTheirLimits) {
    struct Case {
        float x;
        bool left, right;
    } cases[] = {{0.0f, false, true}, {0.3f, false, true}, {0.31f, true, true}, {0.5f, true, true},
                 {0.69f, true, true}, {0.7f, true, false}, {1.0f, true, false}};
    for (const Case& c : cases) {
        auto [left, right] = SettingsPanelController::ArrowsShown(c.x);
        EXPECT_EQ(left, c.left) << c.x;
        EXPECT_EQ(right, c.right) << c.x;
    }
}

}  // namespace
