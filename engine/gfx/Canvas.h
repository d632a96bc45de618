#pragma once
// Canvases (roots of drawn trees), their scaler, cameras, canvas groups and rect masks.
//
//   auto* root = engine::GameObject::Create("Canvas");
//   auto* canvas = root->AddComponent<engine::Canvas>();      // screen overlay, sort order 0
//   auto* scaler = root->AddComponent<engine::CanvasScaler>();
//   scaler->uiScaleMode = engine::CanvasScaler::ScaleWithScreenSize;
//   scaler->referenceResolution = {1080, 1920};
// A screen canvas covers the screen: its rect is the screen size divided by its
// scale factor. Canvases draw in ascending sort order (then creation order).

#include <SDL2/SDL_rect.h>

#include <nlohmann/json.hpp>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/gfx/RectTransform.h"

namespace engine {

class Camera;

class Canvas : public ComponentT<Canvas> {
  public:
    enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;
    bool overrideSorting = false;
    Weak<Camera> worldCamera;
    float planeDistance = 100;
    float referencePixelsPerUnit = 100;

    float scaleFactor() const { return scaleFactor_; }
    void SetScaleFactor(float f) { scaleFactor_ = f < 0.01f ? 0.01f : f; }
    bool isRootCanvas() const;
    Canvas* rootCanvas() const;
    // Drives the rect of a root screen canvas from the screen size and scale factor.
    void UpdateRootRect();
    // World-to-screen (pixels, origin top-left, y down) of what this canvas draws.
    Affine2D WorldToScreen() const;
    // False when drawn through a camera that is switched off.
    bool Visible() const;

    void Awake() override;
    void DumpState(nlohmann::json& out) const override;

  private:
    float scaleFactor_ = 1;
};

class CanvasScaler : public ComponentT<CanvasScaler> {
  public:
    enum ScaleMode { ConstantPixelSize, ScaleWithScreenSize, ConstantPhysicalSize };
    enum ScreenMatchMode { MatchWidthOrHeight, Expand, Shrink };
    enum Unit { Centimeters, Millimeters, Inches, Points, Picas };

    ScaleMode uiScaleMode = ConstantPixelSize;
    float scaleFactor = 1;
    Vector2 referenceResolution{800, 600};
    ScreenMatchMode screenMatchMode = MatchWidthOrHeight;
    float matchWidthOrHeight = 0;
    float referencePixelsPerUnit = 100;
    Unit physicalUnit = Points;
    float fallbackScreenDPI = 96;
    float defaultSpriteDPI = 96;
    float dynamicPixelsPerUnit = 1;

    // The scale factor for a screen size and dpi (0: unreported).
    float ComputeScaleFactor(Vector2 screen, float dpi) const;
    // Writes the canvas's scale factor and reference pixels per unit (once per frame).
    void Handle();
};

class Camera : public ComponentT<Camera> {
  public:
    float orthographicSize = 5;  // half the view height in world units
    float depth = 0;
    Color backgroundColor{0, 0, 0, 1};
    bool clearBackground = false;

    // The first enabled camera on an active object (the one named "Main Camera" first).
    static Camera* main();
    float aspect() const;
    Vector2 worldPosition() const;
    Vector3 WorldToScreenPoint(Vector3 world) const;  // screen pixels, y up
    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    Vector3 ViewportToScreenPoint(Vector3 viewport) const;
    Vector3 ScreenToViewportPoint(Vector3 screen) const;
    Vector3 WorldToViewportPoint(Vector3 world) const;
    float PixelsPerWorldUnit() const;
};

// Alpha, interactable and raycast blocking for a subtree.
class CanvasGroup : public ComponentT<CanvasGroup> {
  public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    // Effective values for an object: the product (alpha) or conjunction of its groups,
    // up to the first group that ignores its parents.
    static float GroupAlpha(const GameObject* go);
    static bool GroupInteractable(const GameObject* go);
    static bool GroupBlocksRaycasts(const GameObject* go);
    void DumpState(nlohmann::json& out) const override { out["alpha"] = alpha; }
};

// Clips what its children draw (and where they can be hit) to its rect.
class RectMask2D : public ComponentT<RectMask2D> {
  public:
    // The clip in screen pixels (top-left origin), the bounding box of the rect.
    SDL_Rect ScreenClip() const;
};

// Screen facts the presentation layer uses (engine::Screen in float form).
class UIScreen {
  public:
    static Vector2 Size();
    static float Dpi();
    static void Set(int width, int height, float dpi = 0);
};

}  // namespace engine
