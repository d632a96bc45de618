#pragma once

// The map's path lines.
//
//   auto* line = go->AddComponent<UILineRenderer>();          // the drawn polyline
//   line->lineThickness = 14;  line->UseSpacedMarks = true;  line->MarkSpacing = 40;
//   go->AddComponent<CatmullRomSpline>()->points = samples;  // authored at 1080x1920
//   go->AddComponent<MapLine>();                              // scales the samples into its rect
//   auto* anim = go->AddComponent<MapLineAnimated>();         // marks travel along the path
//   anim->speed = 60;  anim->Animate = true;
//
// UILineRenderer draws 2D points of its rect's local space (the origin at the rect's pivot) as a
// polyline, or in pairs as
// separate dashes (LineList). With UseSpacedMarks and at least 4 points it re-lays its points
// as marks along the path at the distances offset, offset + spacing, ... (an offset of 0 puts
// the first mark at one spacing); a spacing of 0 or less counts as 1, an offset above the
// spacing counts as the spacing.

#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/gfx/Graphic.h"
#include "framework/GEvent.h"
#include "ui/placement/RectPlacement.h"

class UILineRenderer : public engine::ComponentT<UILineRenderer, engine::Graphic> {
  public:
    std::vector<engine::Vector2> Points;
    bool LineList = false;
    float lineThickness = 12;  // local units
    bool UseSpacedMarks = false;
    float MarkSpacing = 1;
    float MarkOffset = 0;

    // The points as drawn: the marks when spaced marks apply, else Points.
    std::vector<engine::Vector2> DrawnPoints() const;
    // The segments drawn (pairs of points, local space).
    std::vector<std::pair<engine::Vector2, engine::Vector2>> Segments() const;
    // Geometry needs rebuilding (also counted by the graphic's dirty counter).
    void SetAllDirty() { SetVerticesDirty(); }

    UILineRenderer() { raycastTarget = false; }
    void Draw(engine::DrawContext& ctx) override;
    bool HitLocal(engine::Vector2, const engine::Rect&) const override { return false; }
    void DumpState(nlohmann::json& out) const override;
};

class MapLine : public engine::ComponentT<MapLine> {
  public:
    float CustomZPointForLine = 0;
    float NumberOfLines = 1;
    engine::Vector2 OriginalResolution{1080, 1920};
    engine::Weak<engine::RectTransform> myRT;
    engine::Weak<UILineRenderer> _myRend;
    engine::Weak<CatmullRomSpline> myLine;
    engine::Weak<engine::Canvas> rootCanvas;
    engine::Weak<engine::RectTransform> rootRT;
    float minX = 0, maxX = 0, orMinX = 0, orMaxX = 0;
    bool resSet = false;

    UILineRenderer* myRend();
    engine::MaterialPtr myLineMaterial() { return myRend() ? myRend()->material : nullptr; }

    void ResetTheLineOnEnable();
    void AddPointsLineRenderer(const std::vector<engine::Vector2>& list, float distance);
    void FeedMyRenderr(const std::vector<engine::Vector2>& list);
    void ResetLineRenderer();
    std::vector<engine::Vector3> Vector2ToVector3ListArray(const std::vector<engine::Vector2>& list) const;
    void SetResolution() {}
    void FillMeOriginalRes() {}
    // Redraws so far (the line's own count, for the map's state dump).
    int redraws() const { return redraws_; }

    void OnEnable() override;
    void OnDisable() override;
    void DumpState(nlohmann::json& out) const override;

  private:
    void LookUp();
    int redraws_ = 0;
    bool stretchSubscribed_ = false;
};

class MapLineAnimated : public engine::ComponentT<MapLineAnimated> {
  public:
    enum class AnimateLine2DDirection : int { Forward = 0, Backwards = 1 };
    engine::Weak<UILineRenderer> line;
    bool Animate = false;
    float speed = 0;
    AnimateLine2DDirection direction = AnimateLine2DDirection::Forward;
    engine::Coroutine AnimRoutine;

    float offset() const;
    void offset(float v);
    void References();
    void StartAnimating();
    void StopAnimating();

    void Awake() override { References(); }
    void OnEnable() override;
    void OnDisable() override { StopAnimating(); }
    void DumpState(nlohmann::json& out) const override;

  private:
    engine::Routine Move(float max, float s);
};
