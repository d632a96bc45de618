/*
 * Keeps the screen's size, dpi, safe area and rotation settings in one global record that the
 * static methods read and write. Sizes are held to at least 1, and the safe area is optional,
 * standing for the whole screen when unset. CanRotate decides from the shape and the rotation
 * settings whether a turn is allowed, and RotateVirtual applies it through SetSize.
 */
#include "engine/Screen.h"

namespace engine {
namespace {

struct State {
    int width = 1080;
    int height = 1920;
    float dpi = 0;
    std::optional<Rect> safeArea;
    std::optional<ScreenOrientation> orientation;
    bool autorotatePortrait = true;
    bool autorotatePortraitUpsideDown = true;
    bool autorotateLandscapeLeft = true;
    bool autorotateLandscapeRight = true;
    DeviceType device = DeviceType::Desktop;
    int sleepTimeout = -2;  // the system setting
};
State g_screen;

}  // namespace

int Screen::Width() {
    return g_screen.width;
}
int Screen::Height() {
    return g_screen.height;
}
float Screen::Dpi() {
    return g_screen.dpi;
}

// The fallback is computed on each call, so it follows later size changes.
Rect Screen::SafeArea() {
    if (g_screen.safeArea) return *g_screen.safeArea;
    return Rect{0, 0, static_cast<float>(g_screen.width), static_cast<float>(g_screen.height)};
}

// A fixed mode is reported even if the size has the other shape. Otherwise the shape decides, and
// a square counts as portrait.
ScreenOrientation Screen::Orientation() {
    if (g_screen.orientation && *g_screen.orientation != ScreenOrientation::AutoRotation)
        return *g_screen.orientation;
    return g_screen.height >= g_screen.width ? ScreenOrientation::Portrait
                                             : ScreenOrientation::LandscapeLeft;
}

// Stores the mode only; the size changes when RotateVirtual or SetSize is called.
void Screen::SetOrientation(ScreenOrientation orientation) {
    g_screen.orientation = orientation;
}
ScreenOrientation Screen::OrientationMode() {
    return g_screen.orientation.value_or(ScreenOrientation::AutoRotation);
}
bool Screen::AutorotateToPortrait() {
    return g_screen.autorotatePortrait;
}
void Screen::SetAutorotateToPortrait(bool allow) {
    g_screen.autorotatePortrait = allow;
}
bool Screen::AutorotateToPortraitUpsideDown() {
    return g_screen.autorotatePortraitUpsideDown;
}
void Screen::SetAutorotateToPortraitUpsideDown(bool allow) {
    g_screen.autorotatePortraitUpsideDown = allow;
}
bool Screen::AutorotateToLandscapeLeft() {
    return g_screen.autorotateLandscapeLeft;
}
void Screen::SetAutorotateToLandscapeLeft(bool allow) {
    g_screen.autorotateLandscapeLeft = allow;
}
bool Screen::AutorotateToLandscapeRight() {
    return g_screen.autorotateLandscapeRight;
}
void Screen::SetAutorotateToLandscapeRight(bool allow) {
    g_screen.autorotateLandscapeRight = allow;
}

// A turn under a fixed mode is allowed only if it leads to that mode's shape. At 1080x1920 with
// LandscapeLeft both flags are true and it may turn; at 1920x1080 toLandscape is false, so it
// stays.
bool Screen::CanRotate() {
    const bool toLandscape = g_screen.height >= g_screen.width;
    const ScreenOrientation mode = OrientationMode();
    if (mode != ScreenOrientation::AutoRotation) {
        const bool fixedLandscape = mode == ScreenOrientation::LandscapeLeft ||
                                    mode == ScreenOrientation::LandscapeRight;
        return fixedLandscape == toLandscape;
    }
    return toLandscape ? g_screen.autorotateLandscapeLeft || g_screen.autorotateLandscapeRight
                       : g_screen.autorotatePortrait || g_screen.autorotatePortraitUpsideDown;
}

bool Screen::RotateVirtual() {
    if (!CanRotate()) return false;
    const int w = g_screen.width, h = g_screen.height;
    std::optional<Rect> safe = g_screen.safeArea;
    if (safe) {
        // The device turns a quarter: the top inset becomes the left one, the left the bottom.
        const Rect s = *safe;
        // At 1080x1920 the area {0, 80, 1080, 1740} has a top inset of 100 and becomes {100, 0,
        // 1740, 1080}. The next line does the reverse for a landscape screen and gives the first
        // area back.
        safe = Rect{static_cast<float>(h) - s.yMax(), s.x, s.height, s.width};
        if (w > h) safe = Rect{s.y, static_cast<float>(w) - s.xMax(), s.height, s.width};
    }
    // SetSize checks the old area against the new size and may drop it, so the turned one is
    // stored afterwards.
    SetSize(h, w);
    g_screen.safeArea = safe;
    return true;
}

// The negated test also rejects NaN, which fails every comparison. An area of zero size is
// accepted.
bool Screen::SetSafeArea(Rect s) {
    if (!(s.x >= 0 && s.y >= 0 && s.width >= 0 && s.height >= 0) ||
        s.xMax() > g_screen.width || s.yMax() > g_screen.height)
        return false;
    g_screen.safeArea = s;
    return true;
}
DeviceType Screen::GetDeviceType() {
    return g_screen.device;
}
void Screen::SetDeviceType(DeviceType type) {
    g_screen.device = type;
}
int Screen::SleepTimeout() {
    return g_screen.sleepTimeout;
}
void Screen::SetSleepTimeout(int timeout) {
    g_screen.sleepTimeout = timeout;
}

// Replaces the whole setup, so leaving out the safe area clears an earlier one. A dpi that is not
// positive becomes 0, "not reported".
void Screen::Configure(int width, int height, float dpi, std::optional<Rect> safeArea) {
    g_screen.width = width > 0 ? width : 1;
    g_screen.height = height > 0 ? height : 1;
    g_screen.dpi = dpi > 0 ? dpi : 0;
    g_screen.safeArea = safeArea;
}

// An area that no longer fits is dropped, not clipped: {0, 80, 1080, 1740} reaches 1820, so a
// height of 1800 removes it. Growing back does not restore it.
void Screen::SetSize(int width, int height) {
    g_screen.width = width > 0 ? width : 1;
    g_screen.height = height > 0 ? height : 1;
    if (g_screen.safeArea) {
        const Rect& s = *g_screen.safeArea;
        if (s.x < 0 || s.y < 0 || s.xMax() > g_screen.width || s.yMax() > g_screen.height)
            g_screen.safeArea.reset();
    }
}

void Screen::Reset() {
    g_screen = State{};
}

}  // namespace engine
