/*
 * Checks the order in which a setting gets its value: one given through SetSystemInt outranks the
 * environment, and Reset drops it again.
 */
#include "platform/device/DeviceSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(DeviceSettings, UnreadableUnlessTheEnvironmentOrATestGivesAValue) {
    ::unsetenv("GAME_AUTO_ROTATE");
    DeviceSettings::Reset();
    EXPECT_EQ(DeviceSettings::GetSystemInt("accelerometer_rotation"), std::nullopt);

    ::setenv("GAME_AUTO_ROTATE", "0", 1);
    // The variable is changed before Reset, which goes back to what the environment says.
    DeviceSettings::Reset();
    EXPECT_EQ(DeviceSettings::GetSystemInt("accelerometer_rotation"), 0);
    DeviceSettings::SetSystemInt("accelerometer_rotation", 1);
    EXPECT_EQ(DeviceSettings::GetSystemInt("accelerometer_rotation"), 1);

    ::setenv("GAME_AUTO_ROTATE", "yes", 1);  // not a value: logged, unreadable
    DeviceSettings::Reset();
    EXPECT_EQ(DeviceSettings::GetSystemInt("accelerometer_rotation"), std::nullopt);
    ::unsetenv("GAME_AUTO_ROTATE");
    // Leaves no value behind for tests that run later in this process.
    DeviceSettings::Reset();
}

}  // namespace
