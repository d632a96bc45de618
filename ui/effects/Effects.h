#pragma once
// Components that change how images look.
//
//   auto* grey = tile->AddComponent<UIDefault>();   // on an object with an engine::Image
//   grey->_saturacion = 0;  grey->SetDirty();
//   tile->AddComponent<Shiny>()->waitTime = 1;     // one shine sweep, 1 s after start
//   auto* g = bar->AddComponent<UIGradient>();
//   g->m_color1(engine::Color{1, 0, 0, 1});  g->m_color2(engine::Color{0, 0, 1, 1});
//   bar->AddComponent<UIGradient_Anim>();          // moves the gradient in 3 s cycles

#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/gfx/Graphic.h"
#include "framework/GEvent.h"

namespace Shaders {

// Whiteness, hue, saturation and colour for the image's colour treatment. It runs on every
// geometry rebuild, also while the component is disabled.
class UIDefault : public engine::ComponentT<UIDefault, engine::GraphicEffect> {
  public:
    engine::Weak<engine::Image> image;
    float _white = 0;
    float _color = 0;
    float _matiz = 0;
    float _saturacion = 100;  // percent: 100 full colour, 0 grey

    void Initialize();
    void SetDirty();
    // The two extra texture-coordinate pairs every vertex of the image carries.
    engine::Vector2 uv2() const { return {_white, _matiz}; }
    engine::Vector2 uv3() const { return {_saturacion / 100.0f, _color}; }

    void ModifyMesh(engine::GraphicMesh& mesh) const override;
    bool ModifiesWhenDisabled() const override { return true; }
    void Awake() override { Initialize(); }
    void RemapReferences(const engine::CloneMap& map) override { map.RemapField(image); }
    void DumpState(nlohmann::json& out) const override;
};

}  // namespace Shaders

// One shine sweep across an image: "_ShineLocation" from 0 to 2 over 2 s, once in its life.
class Shiny : public engine::ComponentT<Shiny> {
  public:
    engine::Weak<engine::Image> image;
    engine::MaterialPtr imageMaterial;
    engine::Coroutine shinyAnim;
    float waitTime = 0;

    void Start() override;
    void OnDisable() override;
    bool finished() const { return stopped_; }
    Shiny() = default;
    Shiny(const Shiny& o) : ComponentT(o), image(o.image), waitTime(o.waitTime) {}
    void RemapReferences(const engine::CloneMap& map) override { map.RemapField(image); }

  private:
    engine::Routine Sweep();
    bool stopped_ = false;
};

// Settings of the shine sweeps reward screens play.
struct ShineAnimation {
    engine::Weak<engine::Image> ShineImage;
    float MinShine = 0, MaxShine = 2;
    float Duration = 1;
    bool AnimWith = false;
    float MinWidth = 0.1f, MaxWidth = 0.3f;
};

class IUI_GrandientAnimable {
  public:
    virtual ~IUI_GrandientAnimable() = default;
    virtual float m_offset() const = 0;
    virtual void m_offset(float v) = 0;
    virtual float m_angle() const = 0;
    virtual void m_angle(float v) = 0;
};

class IUI_GrandientAnimable_HasColors {
  public:
    virtual ~IUI_GrandientAnimable_HasColors() = default;
    virtual engine::Color m_color1() const = 0;
    virtual void m_color1(engine::Color c) = 0;
    virtual engine::Color m_color2() const = 0;
    virtual void m_color2(engine::Color c) = 0;
};

namespace UIGradientUtils {
struct Matrix2x3 {
    float m00 = 1, m01 = 0, m02 = 0, m10 = 0, m11 = 1, m12 = 0;
    engine::Vector2 operator*(engine::Vector2 p) const {
        return {m00 * p.x - m01 * p.y + m02, m10 * p.x + m11 * p.y + m12};
    }
};
engine::Vector2 RotationDir(float angle);
engine::Vector2 CompensateAspectRatio(const engine::Rect& rect, engine::Vector2 dir);
Matrix2x3 LocalPositionMatrix(const engine::Rect& rect, engine::Vector2 dir);
}  // namespace UIGradientUtils

// A two-colour gradient over the graphic's corners: m_color2 at gradient position m_offset,
// m_color1 one unit away. The setters only store; the caller marks the graphic dirty.
class UIGradient : public engine::ComponentT<UIGradient, engine::GraphicEffect>,
                   public IUI_GrandientAnimable,
                   public IUI_GrandientAnimable_HasColors {
  public:
    engine::Color _m_color1{1, 1, 1, 1};
    engine::Color _m_color2{1, 1, 1, 1};
    float m_angle_ = 0;
    bool m_ignoreRatio = true;
    float _m_offset = 0;
    bool Multiply = true;

    engine::Color m_color1() const override { return _m_color1; }
    void m_color1(engine::Color c) override { _m_color1 = c; }
    engine::Color m_color2() const override { return _m_color2; }
    void m_color2(engine::Color c) override { _m_color2 = c; }
    float m_offset() const override { return _m_offset; }
    void m_offset(float v) override { _m_offset = v; }
    float m_angle() const override { return m_angle_; }
    void m_angle(float v) override { m_angle_ = v; }

    // The gradient colour at a local point of a rect (8 bits per channel).
    engine::Color GradientAt(const engine::Rect& rect, engine::Vector2 point) const;
    // The colour a vertex of that colour gets.
    engine::Color VertexColor(const engine::Rect& rect, engine::Vector2 point,
                              engine::Color vertex) const;
    void ModifyMesh(engine::GraphicMesh& mesh) const override;
};

// Moves the offset (or angle) of the gradients on its object in cycles.
class UIGradient_Anim : public engine::ComponentT<UIGradient_Anim> {
  public:
    std::vector<IUI_GrandientAnimable*> myGrads;
    std::vector<engine::Graphic*> myImages;
    bool StartOnEnable = true;
    bool Animate_Offset = true;
    bool Animate_Angle = false;
    bool ReverseAnim = false;
    float OnCicleTime = 3;
    engine::Coroutine Animation;

    void Play();
    void Stop();
    float offset() const;
    void offset(float v);
    float angle() const;
    void angle(float v);
    engine::Color color1() const;
    void color1(engine::Color c);
    engine::Color color2() const;
    void color2(engine::Color c);

    void OnEnable() override;
    void OnDisable() override;
    UIGradient_Anim() = default;
    // Gathered lists point into the source object: a copy gathers its own.
    UIGradient_Anim(const UIGradient_Anim& o)
        : ComponentT(o),
          StartOnEnable(o.StartOnEnable),
          Animate_Offset(o.Animate_Offset),
          Animate_Angle(o.Animate_Angle),
          ReverseAnim(o.ReverseAnim),
          OnCicleTime(o.OnCicleTime) {}

  private:
    engine::Routine Run();
    void SwapColors();
};

// The persistent menu background: still until the first GEvent_InitializeBackground, then
// scrolling with its particles shown.
class Background : public engine::ComponentT<Background> {
  public:
    engine::MaterialPtr backgroundMat;
    engine::Vector2 backgroundSpeed{0.02f, 0.01f};
    engine::Weak<engine::GameObject> particles;
    static inline engine::Weak<engine::GameObject> thisGameObject;

    void Awake() override;
    void OnDestroy() override;
    bool scrolling() const { return scrolling_; }
    void RemapReferences(const engine::CloneMap& map) override { map.RemapField(particles); }

  private:
    void Begin();
    GEventListenerToken token_;
    bool scrolling_ = false;
};
