#pragma once

// The phone's system settings, read through the platform bridge. The desktop has no bridge:
// a setting reads as unavailable unless the environment or a test gives it a value.
//
//   std::optional<int> v = DeviceSettings::GetSystemInt("accelerometer_rotation");
//   bool autoRotate = !v || *v == 1;                     // unreadable: the caller's fallback
//   DeviceSettings::SetSystemInt("accelerometer_rotation", 0);   // tests
//
// On the desktop GAME_AUTO_ROTATE=0 or 1 gives "accelerometer_rotation" (the phone's
// automatic rotation switch).

#include <optional>
#include <string>

class DeviceSettings {
  public:
    // The integer system setting `name`; nullopt when it cannot be read.
    static std::optional<int> GetSystemInt(const std::string& name);
    // Gives a setting a value (nullopt: reading it fails).
    static void SetSystemInt(const std::string& name, std::optional<int> value);
    // Back to what the environment says.
    static void Reset();
};
