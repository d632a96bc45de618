/*
 * Watches the screen size from a coroutine and turns each change into signals and events, with a
 * further set when the orientation differs from the last one recorded. It also controls which
 * rotations the system may use, from permissions recorded at start-up and the phone's own rotation
 * switch. InitializeResChecker has to run before the rotation permissions can be restored
 * properly. Orientation, permissions and signals are static and shared, while each watcher has its
 * own coroutine and last seen size.
 */
#include "ui/screen/ResolutionChecker.h"

#include "engine/Screen.h"
#include "framework/Trace.h"
#include "platform/device/DeviceSettings.h"
#include "ui/screen/CanvasScaling.h"

const char* OrientationName(Orientation o) {
    return o == Orientation::Landscape ? "Landscape" : "Portrait";
}

ResolutionChecker* ResolutionChecker::i() {
    if (ResolutionChecker* r = _instance.Get()) return r;
    // Reached when no watcher is stored or the stored one is gone; the result may still be null.
    _instance = engine::FindObjectOfType<ResolutionChecker>();
    return _instance.Get();
}

void ResolutionChecker::InitializeResChecker(Orientation default_Orientation) {
    using S = engine::Screen;
    // The permissions must be read before UnlockScreenRotation below overwrites them, because they
    // are what it later restores.
    initial_autorotateToPortrait = S::AutorotateToPortrait();
    initial_autorotateToPortraitUpsideDown = S::AutorotateToPortraitUpsideDown();
    initial_autorotateToLandscapeLeft = S::AutorotateToLandscapeLeft();
    initial_autorotateToLandscapeRight = S::AutorotateToLandscapeRight();
    defaultOrientation = default_Orientation;
    // UnlockScreenRotation reads both this flag and defaultOrientation, so both are set before it
    // is called.
    DeviceAutoRotate = DeviceAutoRotationIsOn();
    UnlockScreenRotation();
    S::SetOrientation(engine::ScreenOrientation::AutoRotation);
}

bool ResolutionChecker::DeviceAutoRotationIsOn() {
    std::optional<int> v = DeviceSettings::GetSystemInt("accelerometer_rotation");
    // A setting that can't be read counts as on; a readable one counts as on only when it is 1.
    return !v || *v == 1;
}

namespace {
// Enables both directions of one orientation and disables both of the other, so one pair is left
// on.
void AllowOnly(bool portrait) {
    using S = engine::Screen;
    S::SetAutorotateToPortrait(portrait);
    S::SetAutorotateToPortraitUpsideDown(portrait);
    S::SetAutorotateToLandscapeLeft(!portrait);
    S::SetAutorotateToLandscapeRight(!portrait);
}
}  // namespace

void ResolutionChecker::UnlockScreenRotation() {
    using S = engine::Screen;
    // With the phone's switch on, the recorded permissions come back; with it off, the screen is
    // held to the default orientation.
    if (DeviceAutoRotate) {
        S::SetAutorotateToPortrait(initial_autorotateToPortrait);
        S::SetAutorotateToPortraitUpsideDown(initial_autorotateToPortraitUpsideDown);
        S::SetAutorotateToLandscapeLeft(initial_autorotateToLandscapeLeft);
        S::SetAutorotateToLandscapeRight(initial_autorotateToLandscapeRight);
        return;
    }
    AllowOnly(defaultOrientation == Orientation::Portrait);
}

void ResolutionChecker::LockScreenRotation() {
    if (engine::Screen::Height() > engine::Screen::Width() && DeviceAutoRotate) {
        AllowOnly(defaultOrientation == Orientation::Portrait);
        return;
    }
    AllowOnly(!DeviceAutoRotate);
}

void ResolutionChecker::Fire() {
    // Several watchers may each run a routine; this test keeps one size change from being
    // announced more than once.
    if (i() != this) return;
    Trace::Log("Cambio de Resolución detectado...");
    Trace::Log("Lanzando OnScreenResolutionChanged");
    OnScreenResolutionChanged.Invoke();
    GEvent_Resolution_ScreenResolutionChanged e;
    e.Description = "ResolutionChecker: Screen Resolution Changed ";
    e.FireEvent();
    // Comes last, so listeners to the size signals still see the previous ScreenOrientation when
    // both change.
    UpdateScreenMode(false);
}

void ResolutionChecker::UpdateScreenMode(bool) {
    Trace::Log("...comprobando Orientación");
    // With the phone's rotation off, the default orientation stands whatever the screen's shape.
    // With it on, 1920 x 1080 is landscape, and so is a square screen.
    Orientation o = defaultOrientation;
    if (DeviceAutoRotate)
        o = engine::Screen::Width() >= engine::Screen::Height() ? Orientation::Landscape
                                                                : Orientation::Portrait;
    // ScreenOrientation starts as Portrait, so a first check that finds portrait raises no
    // orientation event.
    if (o == ScreenOrientation) {
        Trace::Log("No Ocurrió cambio de Orientación");
        return;
    }
    Trace::Log("Se cambio la Orientación");
    // Stored before anything is raised, so a listener that reads the static value gets the new
    // one.
    ScreenOrientation = o;
    Trace::Log("Lanzando OnScreenModeChanged");
    GEvent_Resolution_OrientationChanged changed;
    changed.NewOrientation = o;
    changed.Description =
        std::string("ResolutionChecker: Screen Orientation Changed to ") + OrientationName(o);
    changed.FireEvent();
    OnOrientationChanged.Invoke(o);
    // Sits between the two groups so that the later listeners can measure canvases already scaled
    // and laid out for the new orientation.
    RebuildAllCanvases();
    Trace::Log("Lanzando OnAfterScreenModeChanged");
    GEvent_Resolution_OrientationChanged_After after;
    after.NewOrientation = o;
    after.Description = std::string("ResolutionChecker: (after) Screen Orientation Changed to ") +
                        OrientationName(o);
    after.FireEvent();
    OnAfterScreenModeChanged.Invoke(o);
}

void ResolutionChecker::StartChecker() {
    // Ends an earlier routine first, so a watcher never has two running.
    StopChecker();
    ScreenCheckerRoutine = StartCoroutine([this]() -> engine::Routine {
        // The size at the start is the baseline: a change made while the watcher was disabled
        // raises nothing when it is enabled again.
        resCheckX = static_cast<float>(engine::Screen::Width());
        resCheckY = static_cast<float>(engine::Screen::Height());
        for (;;) {
            co_await engine::WaitUntil([this] {
                return static_cast<float>(engine::Screen::Width()) != resCheckX ||
                       static_cast<float>(engine::Screen::Height()) != resCheckY;
            });
            // The new size is stored before Fire, so if a listener changes the size again, the
            // next wait sees the difference and fires once more.
            resCheckX = static_cast<float>(engine::Screen::Width());
            resCheckY = static_cast<float>(engine::Screen::Height());
            Fire();
        }
    });
}

void ResolutionChecker::StopChecker() {
    if (ScreenCheckerRoutine) StopCoroutine(ScreenCheckerRoutine);
    ScreenCheckerRoutine = {};
}

void ResolutionChecker::Awake() {
    // Must come before Fire, which does nothing unless this is the stored watcher.
    if (!_instance.Get()) _instance = this;
    // Announces the starting size as if it had changed, so listeners added earlier get a first
    // call unless AvoidFirstCheck is set.
    if (!AvoidFirstCheck) Fire();
    StartChecker();
}

void ResolutionChecker::OnEnable() {
    // Awake may already have started the routine; this restarts it after OnDisable has stopped it.
    if (!ScreenCheckerRoutine.IsRunning()) StartChecker();
}

void ResolutionChecker::OnDisable() {
    StopChecker();
}

void ResolutionChecker::OnDestroy() {
    // Only the stored watcher clears the reference; the next i() then searches for another.
    if (_instance.Get() == this) _instance = nullptr;
}

void ResolutionChecker::DumpState(nlohmann::json& out) const {
    out["ScreenOrientation"] = OrientationName(ScreenOrientation);
    out["DeviceAutoRotate"] = DeviceAutoRotate;
    // Tells whether this watcher's routine runs, not whether it is the stored watcher that raises
    // events.
    out["watching"] = ScreenCheckerRoutine.IsRunning();
}

void ResolutionChecker::ResetStaticState() {
    defaultOrientation = Orientation::Portrait;
    ScreenOrientation = Orientation::Portrait;
    DeviceAutoRotate = true;
    initial_autorotateToPortrait = initial_autorotateToPortraitUpsideDown = true;
    initial_autorotateToLandscapeLeft = initial_autorotateToLandscapeRight = true;
    // Drops the listeners too, so they must be added again after a reset.
    OnOrientationChanged.Clear();
    OnAfterScreenModeChanged.Clear();
    OnScreenResolutionChanged.Clear();
    _instance = nullptr;
}
