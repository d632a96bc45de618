#pragma once

// Components that fit whole canvases and layouts to the screen, centre a scroll view on an
// item, keep the main camera and show the version.
//
//   auto* scaler = canvasObject->AddComponent<CustomCanvasScaler>();   // instead of the
//   scaler->m_UiScaleMode = CustomCanvasScaler::ScaleWithScreenSize;   // engine's scaler
//   scaler->referenceResolution({1080, 1920});
//   scaler->minHeight = 2400;                  // the canvas is never less than 2400 units tall
//   grid->AddComponent<GridScale>();           // cells scale their children instead of sizing
//   scroll->AddComponent<ScrollRectEnsureVisible>()->CenterOnItem(itemRect);
//   label->AddComponent<VersionCodeLabel>();   // "v 0.1.0" from VersionCode::settings

#include <functional>
#include <string>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Curve.h"
#include "engine/gfx/EventSystem.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/Layout.h"
#include "engine/gfx/RectTransform.h"

// A canvas scaler with a minimum canvas height (in MatchWidthOrHeight mode).
class CustomCanvasScaler : public engine::ComponentT<CustomCanvasScaler> {
  public:
    enum ScaleMode { ConstantPixelSize, ScaleWithScreenSize, ConstantPhysicalSize };
    enum ScreenMatchMode { MatchWidthOrHeight, Expand, Shrink };
    enum Unit { Centimeters, Millimeters, Inches, Points, Picas };
    static constexpr float kLogBase = 2;

    ScaleMode m_UiScaleMode = ConstantPixelSize;
    float m_ReferencePixelsPerUnit = 100;
    float m_ScaleFactor = 1;
    engine::Vector2 m_ReferenceResolution{800, 600};
    ScreenMatchMode m_ScreenMatchMode = MatchWidthOrHeight;
    float minHeight = 0;
    float m_MatchWidthOrHeight = 0;
    Unit m_PhysicalUnit = Points;
    float m_FallbackScreenDPI = 96;
    float m_DefaultSpriteDPI = 96;
    float m_DynamicPixelsPerUnit = 1;

    ScaleMode uiScaleMode() const { return m_UiScaleMode; }
    void uiScaleMode(ScaleMode m) { m_UiScaleMode = m; }
    float referencePixelsPerUnit() const { return m_ReferencePixelsPerUnit; }
    void referencePixelsPerUnit(float v) { m_ReferencePixelsPerUnit = v; }
    float scaleFactor() const { return m_ScaleFactor; }
    void scaleFactor(float v);  // at least 0.01
    engine::Vector2 referenceResolution() const { return m_ReferenceResolution; }
    // A component within 0.00001 of 0 becomes 0.00001 with its sign (0 counts as positive).
    void referenceResolution(engine::Vector2 v);
    ScreenMatchMode screenMatchMode() const { return m_ScreenMatchMode; }
    void screenMatchMode(ScreenMatchMode m) { m_ScreenMatchMode = m; }
    float matchWidthOrHeight() const { return m_MatchWidthOrHeight; }
    void matchWidthOrHeight(float v) { m_MatchWidthOrHeight = v; }
    Unit physicalUnit() const { return m_PhysicalUnit; }
    void physicalUnit(Unit u) { m_PhysicalUnit = u; }
    float fallbackScreenDPI() const { return m_FallbackScreenDPI; }
    void fallbackScreenDPI(float v) { m_FallbackScreenDPI = v < 1 ? 1 : v; }
    float defaultSpriteDPI() const { return m_DefaultSpriteDPI; }
    void defaultSpriteDPI(float v) { m_DefaultSpriteDPI = v < 1 ? 1 : v; }
    float dynamicPixelsPerUnit() const { return m_DynamicPixelsPerUnit; }
    void dynamicPixelsPerUnit(float v) { m_DynamicPixelsPerUnit = v; }

    virtual void Handle();
    virtual void HandleWorldCanvas();
    virtual void HandleConstantPixelSize();
    virtual void HandleScaleWithScreenSize();
    virtual void HandleConstantPhysicalSize();

    void OnEnable() override;
    void Update() override { Handle(); }
    void OnDisable() override;
    void DumpState(nlohmann::json& out) const override;

  protected:
    void SetScaleFactor(float f);
    void SetReferencePixelsPerUnit(float ppu);
    engine::Weak<engine::Canvas> m_Canvas;
    float m_PrevScaleFactor = 1;
    float m_PrevReferencePixelsPerUnit = 100;
};

// Runs every enabled CustomCanvasScaler, then the layout of every canvas, at once.
void RebuildAllCanvases();

// Sets a constant-pixel-size canvas's scale from a 1920 x 1080 reference when enabled.
class CanvasRescaler : public engine::ComponentT<CanvasRescaler> {
  public:
    bool isVertical = false;
    engine::CanvasScaler* MyCanvasScaler();
    void OnEnable() override;

  private:
    engine::Weak<engine::CanvasScaler> _CS;
};

// A grid whose children keep originalCellSize and are scaled to fill their cells.
class GridScale : public engine::ComponentT<GridScale, engine::GridLayoutGroup> {
  public:
    engine::Vector2 originalCellSize{100, 100};
    float ScaleSize_X() const { return cellSize.x / originalCellSize.x; }
    float ScaleSize_Y() const { return cellSize.y / originalCellSize.y; }

  protected:
    void PlaceChild(engine::RectTransform* child, int index, int axis, float pos,
                    float size) override;
};

// Centres a scroll view's content on an item; reports how far each item is from the centre.
class ScrollRectEnsureVisible : public engine::ComponentT<ScrollRectEnsureVisible> {
  public:
    bool _LockX = true;
    bool _LockY = false;
    engine::Weak<engine::RectTransform> _MaskTransform;
    float alphaMaskSize = 1;
    engine::AnimationCurve Curve = engine::AnimationCurve::Linear(0, 0, 1, 1);

    // Moves the content so the target's centre sits at the mask's centre (both taken in the
    // scroll view's own space); stops the scroll view's inertia at the end of this frame and
    // of the next.
    void CenterOnItem(engine::RectTransform* target);
    void CheckAlpha(
        const std::function<void(int, engine::GameObject*, float)>& doForThisChild) const;

    void Awake() override;
    void RemapReferences(const engine::CloneMap& map) override;

    engine::Weak<engine::ScrollRect> mScrollRect;
    engine::Weak<engine::RectTransform> mContent;
};

// Keeps the main camera across scene changes.
class CameraManager : public engine::ComponentT<CameraManager> {
  public:
    engine::Weak<engine::Camera> mainCamera;
    static CameraManager* instance() { return _instance.Get(); }
    static engine::Camera* GetMainCamera();
    void Awake() override;

  private:
    static inline engine::Weak<CameraManager> _instance;
};

// The version label: Version_Prefix + VersionCode::settings->Version + Version_Sufix.
class VersionCodeLabel : public engine::ComponentT<VersionCodeLabel> {
  public:
    std::string Version_Prefix = "v ";
    std::string Version_Sufix;
    static std::string versionCode();
    void UpdateText();
    void OnEnable() override { UpdateText(); }

  private:
    engine::Weak<engine::Label> _myText;
};
