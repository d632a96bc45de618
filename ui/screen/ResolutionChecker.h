#pragma once

// The screen-size and orientation watcher (module "ResolutionChecker").
//
//   ResolutionChecker::OnScreenResolutionChanged.Add([] { Relayout(); }, this);
//   ResolutionChecker::OnOrientationChanged.Add([](Orientation o) { ... }, this);
//   GEvent_Resolution_OrientationChanged::RegisterListener([](auto& e) { e.NewOrientation; });
//   canvas->AddComponent<ResolutionChecker>();   // a watcher in a scene
//
// A watcher waits for the screen size to change and then raises, in order:
// OnScreenResolutionChanged, GEvent_Resolution_ScreenResolutionChanged, and, when the
// orientation changed, GEvent_Resolution_OrientationChanged, OnOrientationChanged, a forced
// layout of every canvas, GEvent_Resolution_OrientationChanged_After and
// OnAfterScreenModeChanged. Only the stored watcher (the first) raises anything.

#include <cstdint>
#include <string>

#include "engine/Object.h"
#include "engine/Routine.h"
#include "framework/GEvent.h"
#include "framework/GEvents.h"
#include "framework/Signal.h"
#include "framework/VelmorInitializer.h"
#include "player/settings/GameBehaviour.h"

// Orientation (Portrait 0, Landscape 1) is the game flow's settings enumeration.
const char* OrientationName(Orientation o);

struct GEvent_Resolution_OrientationChanged : GEvent<GEvent_Resolution_OrientationChanged> {
    Orientation NewOrientation = Orientation::Portrait;
};
struct GEvent_Resolution_OrientationChanged_After
    : GEvent<GEvent_Resolution_OrientationChanged_After> {
    Orientation NewOrientation = Orientation::Portrait;
};

class ResolutionChecker : public engine::ComponentT<ResolutionChecker> {
  public:
    static inline Orientation defaultOrientation = Orientation::Portrait;
    bool AvoidFirstCheck = false;
    static inline Orientation ScreenOrientation = Orientation::Portrait;
    static inline Signal<Orientation> OnOrientationChanged;
    static inline Signal<Orientation> OnAfterScreenModeChanged;
    static inline Signal<> OnScreenResolutionChanged;
    float resCheckX = 0, resCheckY = 0;  // the size when the wait began
    static inline bool DeviceAutoRotate = true;
    static inline bool initial_autorotateToPortrait = true;
    static inline bool initial_autorotateToPortraitUpsideDown = true;
    static inline bool initial_autorotateToLandscapeLeft = true;
    static inline bool initial_autorotateToLandscapeRight = true;

    // The stored watcher, else the first one among the loaded objects (then stored).
    static ResolutionChecker* i();
    static ResolutionChecker* instance() { return i(); }

    static void InitializeResChecker(Orientation default_Orientation);
    // The phone's automatic-rotation switch; true when it cannot be read.
    static bool DeviceAutoRotationIsOn();
    static void UnlockScreenRotation();
    static void LockScreenRotation();

    void Fire();
    void UpdateScreenMode(bool first);
    void StopChecker();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;

    // Tests: statics back to a fresh run.
    static void ResetStaticState();

  private:
    void StartChecker();
    engine::Coroutine ScreenCheckerRoutine;
    static inline engine::Weak<ResolutionChecker> _instance;
};

// Module "ResolutionChecker" (symbol "VM_RCH", after "GameFlow: Data Load"): records the
// rotation permissions and the game flow's default orientation, reads the phone's automatic
// rotation and unlocks the rotation. Scenes place the watchers.
class ResolutionCheckerInitializer : public VelmorInitializerT<ResolutionCheckerInitializer> {
  public:
    static constexpr const char* Name = "ResolutionChecker";
    static constexpr bool isRequiredVelmor = false;
    static constexpr const char* ScriptingSymbol = "VM_RCH";
    static std::vector<std::string> Dependencies() { return {"GameFlow: Data Load"}; }
    void Initialize(VelmorInitParameters p) override;
};

void RegisterResolutionCheckerModules();
