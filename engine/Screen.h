#pragma once

// Screen facts: from the window, or set from the command line for tests.
//   engine::Screen::Configure(1080, 1920, 420, engine::Rect{0, 80, 1080, 1740});
//   float w = engine::Screen::Width();               // pixels
//   engine::Rect safe = engine::Screen::SafeArea();  // bottom-left origin
// Dpi 0 means "not reported". Without an explicit safe area it is the whole screen.

#include <optional>

#include "engine/Math.h"

namespace engine {

enum class ScreenOrientation {
    Portrait,
    PortraitUpsideDown,
    LandscapeLeft,
    LandscapeRight,
    AutoRotation
};
enum class DeviceType { Handheld, Desktop };

class Screen {
  public:
    static int Width();
    static int Height();
    static float Dpi();
    static Rect SafeArea();
    // Portrait when taller than wide, else landscape left (unless set).
    static ScreenOrientation Orientation();
    static void SetOrientation(ScreenOrientation orientation);
    // Auto-rotation permissions are kept but have no effect on the desktop.
    static bool AutorotateToPortrait();
    static void SetAutorotateToPortrait(bool allow);
    static DeviceType GetDeviceType();
    static void SetDeviceType(DeviceType type);

    static constexpr int kNeverSleep = -1;
    static int SleepTimeout();
    static void SetSleepTimeout(int timeout);

    // Sets the size, dpi and safe area (nullopt: the whole screen).
    static void Configure(int width, int height, float dpi,
                          std::optional<Rect> safeArea = std::nullopt);
    // The window backend reports a new size; an explicit safe area is kept when it still fits.
    static void SetSize(int width, int height);
    static void Reset();
};

}  // namespace engine
