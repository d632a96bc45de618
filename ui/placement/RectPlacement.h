#pragma once
// Components that place or size one UI rect from a reference rect, the screen or an
// animated blend value.
//
//   auto* lerp = ball->AddComponent<LerpPosition>();
//   lerp->local = true;  lerp->initial = {0, 0, 0};  lerp->final = {300, 0, 0};
//   lerp->lerpEnabled = true;  lerp->lerp = 0.5f;          // usually driven by a clip
//   auto* path = can->AddComponent<PathPosition>();
//   path->positions = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}};  path->enableLerp = true;

#include <functional>
#include <string_view>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/Layout.h"
#include "engine/gfx/RectTransform.h"
#include "framework/GEvent.h"
#include "ui/placement/ExecuteInEditor.h"

// Position and size as fractions of a reference rect, every frame.
class RectPercent : public engine::ComponentT<RectPercent> {
  public:
    engine::Weak<engine::RectTransform> rectTransformReference;
    bool percentPositionEnableX = false, percentPositionEnableY = false;
    float percentPositionX = 0, percentPositionY = 0;
    bool percentSizeEnableX = false, percentSizeEnableY = false;
    float percentSize = 1;
    float maxSize = -1;  // -1: no cap

    void Start() override;
    void Update() override;
    void RemapReferences(const engine::CloneMap& map) override {
        map.RemapField(rectTransformReference);
    }

  private:
    engine::Weak<engine::RectTransform> rectTransform;
    engine::Vector2 position{0, 0};
    engine::Vector2 size{0, 0};
    bool recorded_ = false;
};

// Places its rect above, below or between two others; five times, then removes itself.
class RelativeRect : public engine::ComponentT<RelativeRect, ExecuteInEditor> {
  public:
    enum class Relativism { None = 0, Above = 1, Below = 2, Between = 3 };
    Relativism relativism = Relativism::None;
    bool exapandSizeBetween = false;
    engine::Weak<engine::RectTransform> above;
    float aboveHeightPercent = 0, offsetAbove = 0;
    engine::Weak<engine::RectTransform> below;
    float belowHeightPercent = 0, offsetBelow = 0;
    engine::Weak<engine::RectTransform> rect;
    int framesUpdated = 0;

    void Awake() override { Place(); }
    void ExecuteUpdate() override { Place(); }
    void RemapReferences(const engine::CloneMap& map) override {
        map.RemapField(above);
        map.RemapField(below);
        map.RemapField(rect);
    }

  private:
    void Place();
};

// Places its rect at fractions of a reference and blends it towards a final rect.
class RandomPosition : public engine::ComponentT<RandomPosition> {
  public:
    engine::Weak<engine::RectTransform> rectTransformReference;
    float percentPositionX = 0, percentPositionY = 0;
    engine::Weak<engine::RectTransform> rectTransformFinal;
    float percentFinalPosition = 0;
    float percentSize = 0;

    // Records the rect and its size; the per-frame placement starts after it.
    void Set();
    void Update() override;
    void RemapReferences(const engine::CloneMap& map) override {
        map.RemapField(rectTransformReference);
        map.RemapField(rectTransformFinal);
    }

  private:
    engine::Weak<engine::RectTransform> rectTransform;
    engine::Vector2 position{0, 0};
    engine::Vector2 size{0, 0};
    bool set_ = false;
};

// Position = initial + (final - initial) * lerp while enabled, unclamped; otherwise the
// current position is recorded as initial. Clip fields: "lerp", "lerpEnabled", "initial.x"
// (also "initial_x") ... "final.z".
class LerpPosition : public engine::ComponentT<LerpPosition, ExecuteInEditor>,
                     public engine::IAnimatedProperties {
  public:
    bool local = true;
    engine::Vector3 initial{0, 0, 0};
    engine::Vector3 final{0, 0, 0};
    float lerp = 0;
    bool lerpEnabled = false;
    engine::Weak<engine::RectTransform> rectTransform;

    void ExecuteUpdate() override;
    bool SetAnimatedProperty(std::string_view property, float value) override;
    void RemapReferences(const engine::CloneMap& map) override { map.RemapField(rectTransform); }
    void DumpState(nlohmann::json& out) const override;

  private:
    engine::RectTransform* Rect();
};

// Local position along a polyline; lerp is a fractional index. Clip fields: "lerp",
// "enableLerp", "saveLerp".
class PathPosition : public engine::ComponentT<PathPosition, ExecuteInEditor>,
                     public engine::IAnimatedProperties {
  public:
    std::vector<engine::Vector3> positions{engine::Vector3{0, 0, 0}};
    float lerp = 0;
    bool enableLerp = false;
    bool saveLerp = false;
    engine::Weak<engine::RectTransform> rectTransform;

    void ExecuteUpdate() override;
    // The position at a fractional index (clamped to the path).
    engine::Vector3 PositionAt(float at) const;
    bool SetAnimatedProperty(std::string_view property, float value) override;
    void RemapReferences(const engine::CloneMap& map) override { map.RemapField(rectTransform); }

  private:
    engine::RectTransform* Rect();
};

// Moves a rect by a quarter of how much the screen differs from the layout's resolution,
// again at every resolution change the watcher reports. The shift is taken from the offsets
// recorded when enabled, so it never adds up.
class UICapsuleScalerMover : public engine::ComponentT<UICapsuleScalerMover> {
  public:
    enum class ScalerMoverDirectionEnum { Up = 0, Down = 1, Left = 2, Right = 3 };
    engine::Weak<engine::RectTransform> myRectTransform;
    ScalerMoverDirectionEnum Direction = ScalerMoverDirectionEnum::Up;
    engine::Vector2 OriginalResolution{1080, 1920};

    void OnEnable() override;
    void OnDisable() override;
    void Scale();
    void RemapReferences(const engine::CloneMap& map) override { map.RemapField(myRectTransform); }

  private:
    bool recorded_ = false;
    engine::Vector2 offsetMin_{0, 0}, offsetMax_{0, 0};
    GEventListenerToken resolution_;
};

// Narrows a rect that is relatively wider than the screen to the screen's aspect.
class CanvasChecker : public engine::ComponentT<CanvasChecker> {
  public:
    engine::Weak<engine::RectTransform> myRT;
    void OnEnable() override;
    void RemapReferences(const engine::CloneMap& map) override { map.RemapField(myRT); }
};

// Path data for a map line: control positions and authored samples.
class CatmullRomSpline : public engine::ComponentT<CatmullRomSpline> {
  public:
    bool UseHandles = false;
    int resolution = 5;
    bool WorldPosition = false;
    float HandleSize = 1;
    std::vector<engine::Vector3> positions;
    bool seePoints = false;
    int SelectedHandle = -1;
    std::vector<engine::Vector2> points;
    float myDistance = 0;

    // Sum of the distances between consecutive points (0 for fewer than two).
    static float GetDistance(const std::vector<engine::Vector2>& list);
};

// A content-size fitter that tells its owner when it changed the rect's size.
class ContentSizeSpecial : public engine::ComponentT<ContentSizeSpecial, engine::ContentSizeFitter> {
  public:
    std::function<void()> OnChanged;

  protected:
    void OnDimensionsChanged() override {
        if (OnChanged) OnChanged();
    }
};

// Draws nothing, catches the pointer over its rect.
class UIRayCastReciever : public engine::ComponentT<UIRayCastReciever, engine::RaycastTarget> {};
