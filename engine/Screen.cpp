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

Rect Screen::SafeArea() {
    if (g_screen.safeArea) return *g_screen.safeArea;
    return Rect{0, 0, static_cast<float>(g_screen.width), static_cast<float>(g_screen.height)};
}

ScreenOrientation Screen::Orientation() {
    if (g_screen.orientation && *g_screen.orientation != ScreenOrientation::AutoRotation)
        return *g_screen.orientation;
    return g_screen.height >= g_screen.width ? ScreenOrientation::Portrait
                                             : ScreenOrientation::LandscapeLeft;
}

void Screen::SetOrientation(ScreenOrientation orientation) {
    g_screen.orientation = orientation;
}
bool Screen::AutorotateToPortrait() {
    return g_screen.autorotatePortrait;
}
void Screen::SetAutorotateToPortrait(bool allow) {
    g_screen.autorotatePortrait = allow;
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

void Screen::Configure(int width, int height, float dpi, std::optional<Rect> safeArea) {
    g_screen.width = width > 0 ? width : 1;
    g_screen.height = height > 0 ? height : 1;
    g_screen.dpi = dpi > 0 ? dpi : 0;
    g_screen.safeArea = safeArea;
}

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
