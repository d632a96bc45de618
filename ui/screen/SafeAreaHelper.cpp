/*
 * Fits UI to the part of the screen that the device reports as usable, by turning that pixel
 * rectangle into anchors for a content area and for up to four strips around it. Helpers register
 * in a shared list in Awake, and the first one in the list polls the screen in Update on behalf of
 * all. A changed safe area is passed to every registered helper, while orientation and resolution
 * changes are announced through shared signals. The last seen values are static, so polling
 * carries on from them when another helper takes over.
 */
#include "ui/screen/SafeAreaHelper.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "engine/Time.h"
#include "engine/gfx/Canvas.h"
#include "framework/Trace.h"

namespace {

bool Approximately(float a, float b) {
    // The tolerance grows with the values but never falls below 0.00001: near 0 it is 0.00001,
    // near 2000 about 0.02.
    return std::fabs(a - b) < 1e-5f * std::max({1.0f, std::fabs(a), std::fabs(b)});
}

std::string RectText(const engine::Rect& r) {
    std::ostringstream s;
    s << "(x:" << r.x << ", y:" << r.y << ", width:" << r.width << ", height:" << r.height << ")";
    return s.str();
}

std::string OrientationText(engine::ScreenOrientation o) {
    switch (o) {
        case engine::ScreenOrientation::Portrait:
            return "Portrait";
        case engine::ScreenOrientation::PortraitUpsideDown:
            return "PortraitUpsideDown";
        case engine::ScreenOrientation::LandscapeLeft:
            return "LandscapeLeft";
        case engine::ScreenOrientation::LandscapeRight:
            return "LandscapeRight";
        case engine::ScreenOrientation::AutoRotation:
            return "AutoRotation";
    }
    return "Unknown";
}

engine::Vector2 ScreenSize() {
    return {static_cast<float>(engine::Screen::Width()),
            static_cast<float>(engine::Screen::Height())};
}

}  // namespace

engine::Rect SafeAreaHelper::GetSafeArea() {
    // Only the simulated device replaces the real safe area; otherwise the screen's own rectangle
    // is returned in pixels.
    if (Sim != SimDevice::iPhoneX) return engine::Screen::SafeArea();
    const engine::Vector2 size = ScreenSize();
    // Entry 0 serves a screen taller than wide, entry 1 a wide or square one. The entries are
    // fractions of the screen: a height of 0.9 on a 2000-pixel screen becomes 1800.
    const engine::Rect& n = size.x < size.y ? NSA_iPhoneX[0] : NSA_iPhoneX[1];
    return {n.x * size.x, n.y * size.y, n.width * size.x, n.height * size.y};
}

bool SafeAreaHelper::IsSafeArea() {
    const engine::Rect s = GetSafeArea();
    return !(Approximately(s.x, 0) && Approximately(s.y, 0) && Approximately(s.width, 1) &&
             Approximately(s.height, 1));
}

bool SafeAreaHelper::IsBottomSafeArea() {
    // Y runs upwards from the bottom edge, so a positive y means space is lost at the bottom. An
    // area with y 100 and height 1800 on a 2000-pixel screen ends at 1900, so the top loses space
    // as well.
    return IsSafeArea() && GetSafeArea().y > 0;
}
bool SafeAreaHelper::IsLeftSafeArea() {
    return IsSafeArea() && GetSafeArea().x > 0;
}
bool SafeAreaHelper::IsTopSafeArea() {
    return IsSafeArea() && GetSafeArea().yMax() < static_cast<float>(engine::Screen::Height());
}
bool SafeAreaHelper::IsRightSafeArea() {
    return IsSafeArea() && GetSafeArea().xMax() < static_cast<float>(engine::Screen::Width());
}

engine::Vector2 SafeAreaHelper::GetCanvasSize() {
    // Yields a zero size before any helper has registered, or when the first one's rect is gone.
    if (helpers.empty() || !helpers.front()->rectTransform.Get()) return {0, 0};
    return helpers.front()->rectTransform->GetSize();
}

engine::Vector2 SafeAreaHelper::GetSafeAreaSize() {
    // Takes the first helper that still has a safe area rect, and falls back to the whole canvas
    // when none has.
    for (SafeAreaHelper* h : helpers)
        if (engine::RectTransform* rt = h->safeAreaTransform.Get()) return rt->GetSize();
    return GetCanvasSize();
}

void SafeAreaHelper::ApplySafeArea() {
    if (!IsSafeArea()) return;
    const engine::Rect s = GetSafeArea();
    // The canvas's pixel rect: a screen canvas covers the screen.
    const engine::Vector2 px = engine::UIScreen::Size();
    const float W = px.x, H = px.y;
    // Anchors are fractions of the canvas, so pixels are divided by its size: y 100 and height
    // 1800 on a height of 2000 give 0.05 and 0.95. The safe area and the canvas must be measured
    // in the same pixels.
    const engine::Vector2 min{s.x / W, s.y / H}, max{s.xMax() / W, s.yMax() / H};
    if (engine::RectTransform* rt = safeAreaTransform.Get()) {
        // Only the anchors are set. The rect's own offsets still apply, so it matches the safe
        // area exactly only when they are 0.
        rt->anchorMin = min;
        rt->anchorMax = max;
        std::ostringstream log;
        log << "SafeAreaHelper: safe area applied\n"
            << "Orientation: " << OrientationText(engine::Screen::Orientation()) << "\n"
            << "Safe area position: (" << s.x << ", " << s.y << ") size: (" << s.width << ", "
            << s.height << ")\n"
            << "Screen: " << engine::Screen::Width() << " x " << engine::Screen::Height() << "\n"
            << "Canvas pixels: " << W << " x " << H << "\n"
            << "Anchors: (" << min.x << ", " << min.y << ") - (" << max.x << ", " << max.y << ")";
        Trace::Log(log.str());
    }
    // Each strip is optional and is set even when there is no safe area rect. Top and bottom span
    // only the safe width, left and right only the safe height, so the strips don't overlap and
    // the screen corners stay uncovered. With the anchors 0.05 and 0.95 above, the top strip runs
    // from 0.95 to 1 and the bottom one from 0 to 0.05.
    if (engine::RectTransform* z = TopSafeZoneRT.Get()) {
        z->anchorMin = {min.x, max.y};
        z->anchorMax = {max.x, 1};
    }
    if (engine::RectTransform* z = BottomSafeZoneRT.Get()) {
        z->anchorMin = {min.x, 0};
        z->anchorMax = {max.x, min.y};
    }
    if (engine::RectTransform* z = LeftSafeZoneRT.Get()) {
        z->anchorMin = {0, min.y};
        z->anchorMax = {min.x, max.y};
    }
    if (engine::RectTransform* z = RightSafeZoneRT.Get()) {
        z->anchorMin = {max.x, min.y};
        z->anchorMax = {1, max.y};
    }
}

void SafeAreaHelper::Awake() {
    canvas = GetComponent<engine::Canvas>();
    rectTransform = engine::RectTransform::Of(gameObject());
    // A rect that is already assigned wins; otherwise the first direct child called SafeArea is
    // used, and deeper descendants are not searched.
    if (!safeAreaTransform.Get())
        for (engine::GameObject* child : gameObject()->Children())
            if (child->Name() == "SafeArea") {
                safeAreaTransform = child->GetComponent<engine::RectTransform>();
                break;
            }
    // Keeps a helper from entering the list twice. The order matters, as the first entry does the
    // polling.
    if (!registered_) {
        helpers.push_back(this);
        registered_ = true;
    }
    // Only the first helper to awake records the starting values; later ones must not overwrite
    // them, or a change not yet handled would be missed.
    if (!screenChangeVarsInitialized) {
        lastOrientation = engine::Screen::Orientation();
        lastResolution = ScreenSize();
        lastSafeArea = GetSafeArea();
        screenChangeVarsInitialized = true;
    }
}

void SafeAreaHelper::Update() {
    // The last seen values are shared, so one helper does the comparing and the others wait for
    // its call to ApplySafeArea.
    if (helpers.empty() || helpers.front() != this) return;
    // Away from handheld devices the size is the trigger and the device orientation is not
    // consulted.
    if (engine::Screen::GetDeviceType() != engine::DeviceType::Handheld) {
        if (!(ScreenSize() == lastResolution)) {
            ResolutionChanged();
            // A desktop window that turns or resizes moves its safe area with it.
            SafeAreaChanged();
        }
        return;
    }
    // Orientation goes first, so its listeners run before the anchors are moved for the new safe
    // area.
    if (engine::Screen::Orientation() != lastOrientation) OrientationChanged();
    if (!(GetSafeArea() == lastSafeArea)) SafeAreaChanged();
}

void SafeAreaHelper::OrientationChanged() {
    const engine::ScreenOrientation now = engine::Screen::Orientation();
    std::ostringstream log;
    log << "Orientation changed from " << OrientationText(lastOrientation) << " to "
        << OrientationText(now) << " at " << engine::Time::SinceStart();
    Trace::Log(log.str());
    lastOrientation = now;
    // Recorded here too, so lastResolution stays current on handhelds, where Update does not call
    // ResolutionChanged.
    lastResolution = ScreenSize();
    // Any value other than the two landscape ones, AutoRotation included, counts as not landscape.
    isLandscape = now == engine::ScreenOrientation::LandscapeLeft ||
                  now == engine::ScreenOrientation::LandscapeRight;
    onOrientationChange.Invoke();
}

void SafeAreaHelper::SafeAreaChanged() {
    const engine::Rect s = GetSafeArea();
    // The desktop path calls this after any resize, so an unchanged area has to stop here.
    if (s == lastSafeArea) return;
    std::ostringstream log;
    log << "Safe Area changed from " << RectText(lastSafeArea) << " to (" << s.width << ", "
        << s.height << ") at " << engine::Time::SinceStart();
    Trace::Log(log.str());
    // Stored before the helpers are called, so a nested call finds no difference and returns.
    lastSafeArea = s;
    // A copy keeps the iteration valid if a helper joins or leaves the list during the loop.
    const std::vector<SafeAreaHelper*> all = helpers;
    for (SafeAreaHelper* h : all) h->ApplySafeArea();
}

void SafeAreaHelper::ResolutionChanged() {
    const engine::Vector2 size = ScreenSize();
    if (size == lastResolution) return;
    std::ostringstream log;
    log << "Resolution changed from (" << lastResolution.x << ", " << lastResolution.y << ") to ("
        << size.x << ", " << size.y << ") at " << engine::Time::SinceStart();
    Trace::Log(log.str());
    lastResolution = size;
    // Here the shape of the window decides, and a square one is not landscape.
    isLandscape = size.x > size.y;
    // The shared values are updated before this, so listeners can read isLandscape and
    // lastResolution as they now stand.
    onResolutionChange.Invoke();
}

void SafeAreaHelper::OnDestroy() {
    // If this was the first entry, the next helper moves to the front and starts polling at its
    // next Update.
    std::erase(helpers, this);
    registered_ = false;
}

void SafeAreaHelper::RemapReferences(const engine::CloneMap& map) {
    // Only the references that can be assigned from outside are remapped; canvas and rectTransform
    // are looked up in Awake.
    map.RemapField(safeAreaTransform);
    map.RemapField(TopSafeZoneRT);
    map.RemapField(BottomSafeZoneRT);
    map.RemapField(LeftSafeZoneRT);
    map.RemapField(RightSafeZoneRT);
}

void SafeAreaHelper::DumpState(nlohmann::json& out) const {
    // True only for the helper at the front of the list, the one that polls.
    out["watching"] = !helpers.empty() && helpers.front() == this;
    if (engine::RectTransform* rt = safeAreaTransform.Get()) {
        out["anchorMin"] = {rt->anchorMin.x, rt->anchorMin.y};
        out["anchorMax"] = {rt->anchorMax.x, rt->anchorMax.y};
    }
}

void SafeAreaHelper::ResetStaticState() {
    onOrientationChange.Clear();
    onResolutionChange.Clear();
    isLandscape = false;
    helpers.clear();
    // Lets the next Awake record fresh starting values in place of the zeros set below.
    screenChangeVarsInitialized = false;
    lastOrientation = engine::ScreenOrientation::Portrait;
    lastResolution = {0, 0};
    lastSafeArea = {0, 0, 0, 0};
    Sim = SimDevice::None;
}
