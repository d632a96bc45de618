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
    // Portrait when taller than wide, else landscape left (unless a fixed one is set).
    static ScreenOrientation Orientation();
    // The orientation mode: a fixed orientation or AutoRotation (the default).
    static void SetOrientation(ScreenOrientation orientation);
    static ScreenOrientation OrientationMode();
    // The four rotation permissions of the automatic rotation (all allowed by default). On the
    // desktop they decide whether RotateVirtual may turn the screen.
    static bool AutorotateToPortrait();
    static void SetAutorotateToPortrait(bool allow);
    static bool AutorotateToPortraitUpsideDown();
    static void SetAutorotateToPortraitUpsideDown(bool allow);
    static bool AutorotateToLandscapeLeft();
    static void SetAutorotateToLandscapeLeft(bool allow);
    static bool AutorotateToLandscapeRight();
    static void SetAutorotateToLandscapeRight(bool allow);
    // Whether the screen may turn to the other orientation (portrait <-> landscape): a fixed
    // mode allows only its own, automatic rotation the permitted ones.
    static bool CanRotate();
    // Turns the virtual screen a quarter (width and height swap, the safe area turns with the
    // device: the top inset becomes the left one) when CanRotate; false otherwise.
    static bool RotateVirtual();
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
    // A safe area inside the screen (false, nothing changed, when it is not).
    static bool SetSafeArea(Rect safeArea);
    static void Reset();
};

}  // namespace engine
