#pragma once

// Keeps a canvas's "SafeArea" child and its four optional zone bars fitted to the screen's
// safe area through their anchors.
//
//   auto* helper = canvasObject->AddComponent<SafeAreaHelper>();   // fits its child "SafeArea"
//   helper->TopSafeZoneRT = notchBar;                              // the band above it
//   SafeAreaHelper::onResolutionChange.Add([] { ... });
//
// Every live helper is in `helpers`; the first one watches the screen each frame: on a phone
// or tablet the orientation and the safe area (a changed safe area re-fits every helper), on
// the desktop the size (a changed size raises onResolutionChange and, when the safe area moved
// with it, re-fits every helper).

#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Screen.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/RectTransform.h"
#include "framework/Signal.h"

class SafeAreaHelper : public engine::ComponentT<SafeAreaHelper> {
  public:
    enum class SimDevice : int { None = 0, iPhoneX = 1 };

    static inline Signal<> onOrientationChange;
    static inline Signal<> onResolutionChange;
    static inline bool isLandscape = false;
    static inline std::vector<SafeAreaHelper*> helpers;
    static inline bool screenChangeVarsInitialized = false;
    static inline engine::ScreenOrientation lastOrientation = engine::ScreenOrientation::Portrait;
    static inline engine::Vector2 lastResolution{0, 0};
    static inline engine::Rect lastSafeArea{0, 0, 0, 0};
    // The device whose cut-outs are simulated (development: --sim-device iPhoneX).
    static inline SimDevice Sim = SimDevice::None;
    // Normalised safe areas of the simulated phone: portrait, landscape.
    static constexpr engine::Rect NSA_iPhoneX[2] = {{0, 0.04187192f, 1, 0.9039409f},
                                                    {0.054187194f, 0.056f, 0.89162564f, 0.944f}};

    engine::Weak<engine::RectTransform> safeAreaTransform;
    engine::Weak<engine::RectTransform> TopSafeZoneRT, BottomSafeZoneRT, LeftSafeZoneRT,
        RightSafeZoneRT;

    static engine::Rect GetSafeArea();
    static bool IsSafeArea();
    static bool IsBottomSafeArea();
    static bool IsLeftSafeArea();
    static bool IsTopSafeArea();
    static bool IsRightSafeArea();
    static engine::Vector2 GetCanvasSize();
    static engine::Vector2 GetSafeAreaSize();

    void ApplySafeArea();

    void Awake() override;
    void Start() override { ApplySafeArea(); }
    void Update() override;
    void OnDestroy() override;
    void RemapReferences(const engine::CloneMap& map) override;
    void DumpState(nlohmann::json& out) const override;

    static void ResetStaticState();

  private:
    static void OrientationChanged();
    static void ResolutionChanged();
    static void SafeAreaChanged();
    engine::Weak<engine::Canvas> canvas;
    engine::Weak<engine::RectTransform> rectTransform;
    bool registered_ = false;
};
