/*
 * Changes how UI images look by two routes: some components adjust a graphic's mesh while it is
 * being built, others write material properties over time or on an event. The gradient turns each
 * corner's position into a mix of two colours, and its animator moves the offset or angle every
 * frame, then marks the graphics dirty so the next build uses the new values. Coroutine handles
 * and the listener token are kept so that disabling or destroying a component can end its work.
 */
#include "ui/effects/Effects.h"

#include <algorithm>
#include <cmath>

#include "engine/Time.h"
#include "engine/gfx/Color.h"
#include "framework/GEvents.h"

using engine::Color;
using engine::Rect;
using engine::Vector2;

// ---- UIDefault -----------------------------------------------------------------------

namespace Shaders {

void UIDefault::Initialize() {
    image = GetComponent<engine::Image>();
}

void UIDefault::SetDirty() {
    SetGraphicDirty();
}

void UIDefault::ModifyMesh(engine::GraphicMesh& mesh) const {
    // The tile shader reads white, hue and saturation / 100 from the extra pairs; here they
    // drive the renderer's colour treatment.
    mesh.adjust.white = std::clamp(mesh.adjust.white + uv2().x, 0.0f, 1.0f);
    // Hue adds to and saturation scales what the mesh already holds, so earlier adjustments are
    // kept; _saturacion 50 halves the saturation.
    mesh.adjust.hue += uv2().y;
    mesh.adjust.saturation = mesh.adjust.saturation * uv3().x;
}

void UIDefault::DumpState(nlohmann::json& out) const {
    out["uv2"] = {uv2().x, uv2().y};
    out["uv3"] = {uv3().x, uv3().y};
}

}  // namespace Shaders

// ---- Shiny ---------------------------------------------------------------------------

void Shiny::Start() {
    if (!image) image = GetComponent<engine::Image>();
    // A material assigned beforehand is kept. Otherwise the image's own is shared, created first
    // if needed, so that Sweep's writes reach the image.
    if (!imageMaterial && image) {
        if (!image->material) image->material = std::make_shared<engine::Material>();
        imageMaterial = image->material;
    }
    if (!stopped_) shinyAnim = StartCoroutine(Sweep());
}

void Shiny::OnDisable() {
    // A sweep stopped by disabling never starts again.
    if (shinyAnim && shinyAnim.IsRunning()) StopCoroutine(shinyAnim);
    // Set even if no sweep had begun, so a later Start skips it; finished() is also true after a
    // sweep cut short.
    stopped_ = true;
}

engine::Routine Shiny::Sweep() {
    if (waitTime > 0) co_await engine::WaitForSeconds(waitTime);
    float t = 0;
    do {
        // At half a unit per second the sweep lasts 2 s. The clamp below makes the last write
        // exactly 2 when a frame overshoots.
        t += engine::Time::DeltaTime() * 0.5f;
        float k = std::clamp(t, 0.0f, 1.0f);
        if (imageMaterial) imageMaterial->SetFloat("_ShineLocation", 2 * k);
        co_await engine::NextFrame();
    } while (t < 1);
    stopped_ = true;
}

// ---- UIGradient ----------------------------------------------------------------------

namespace UIGradientUtils {

Vector2 RotationDir(float angle) {
    float a = angle * 0.0174532924f;
    return {std::cos(a), std::sin(a)};
}

// Scales x by height / width and normalises again. For a 100 x 200 rect, (0.707, 0.707) becomes
// (1.414, 0.707), then about (0.894, 0.447).
Vector2 CompensateAspectRatio(const Rect& rect, Vector2 dir) {
    if (rect.width == 0) return dir;
    Vector2 v{dir.x * rect.height / rect.width, dir.y};
    float m = v.Magnitude();
    return m > 0 ? v / m : v;
}

// Maps local points to gradient space, cancelling the rect's own position. For a 100 x 200 rect at
// (-50, -100) and angle 0, m11 is 0.005 and m12 is 0.5, so y from -100 to 100 gives 0 to 1.
// Matrix2x3 subtracts the m01 term itself, so m01 has no minus sign here.
Matrix2x3 LocalPositionMatrix(const Rect& rect, Vector2 dir) {
    const float c = dir.x, s = dir.y;
    const float w = rect.width != 0 ? rect.width : 1, h = rect.height != 0 ? rect.height : 1;
    const float ax = rect.x / w + 0.5f, ay = rect.y / h + 0.5f;
    Matrix2x3 m;
    m.m00 = c / w;
    m.m01 = s / h;
    m.m02 = -(ax * c - ay * s - 0.5f);
    m.m10 = s / w;
    m.m11 = c / h;
    m.m12 = -(ax * s + ay * c - 0.5f);
    return m;
}

}  // namespace UIGradientUtils

Color UIGradient::GradientAt(const Rect& rect, Vector2 point) const {
    Vector2 dir = UIGradientUtils::RotationDir(m_angle_);
    if (!m_ignoreRatio) dir = UIGradientUtils::CompensateAspectRatio(rect, dir);
    UIGradientUtils::Matrix2x3 m = UIGradientUtils::LocalPositionMatrix(rect, dir);
    float v = (m * point).y;
    // Distance counts in both directions: with offset 0.5, positions 0 and 1 both give t = 0.5,
    // the same mix.
    float t = std::clamp(std::fabs(v - _m_offset), 0.0f, 1.0f);
    Color g = engine::LerpColor(_m_color2, _m_color1, t);
    auto q = [](float x) { return engine::ToByte(x) / 255.0f; };
    return {q(g.r), q(g.g), q(g.b), q(g.a)};
}

Color UIGradient::VertexColor(const Rect& rect, Vector2 point, Color vertex) const {
    Color g = GradientAt(rect, point);
    if (!Multiply) return g;
    Color c = engine::ColorMul(vertex, g);
    auto q = [](float x) { return engine::ToByte(x) / 255.0f; };
    return {q(c.r), q(c.g), q(c.b), q(c.a)};
}

void UIGradient::ModifyMesh(engine::GraphicMesh& mesh) const {
    engine::Graphic* graphic = GetComponent<engine::Graphic>();
    engine::RectTransform* rt = graphic ? graphic->rectTransform() : nullptr;
    if (!rt) return;
    const Rect r = rt->rect();
    // Corners: top-left, top-right, bottom-right, bottom-left.
    const Vector2 at[4] = {{r.x, r.yMax()}, {r.xMax(), r.yMax()}, {r.xMax(), r.y}, {r.x, r.y}};
    for (int i = 0; i < 4; ++i) mesh.corners[i] = VertexColor(r, at[i], mesh.corners[i]);
    mesh.useCorners = true;
}

// ---- UIGradient_Anim -----------------------------------------------------------------

void UIGradient_Anim::OnEnable() {
    // Each list is filled only while empty, so components added later are not picked up. This
    // comes before Play because Run takes its starting offset from myGrads.
    if (myGrads.empty())
        for (engine::Component* c : gameObject()->Components())
            if (auto* g = dynamic_cast<IUI_GrandientAnimable*>(c)) myGrads.push_back(g);
    if (myImages.empty()) myImages = gameObject()->GetComponents<engine::Graphic>();
    if (StartOnEnable) Play();
}

void UIGradient_Anim::OnDisable() {
    Stop();
}

void UIGradient_Anim::Play() {
    if (Animation && Animation.IsRunning()) return;
    Animation = StartCoroutine(Run());
}

void UIGradient_Anim::Stop() {
    if (Animation) StopCoroutine(Animation);
    Animation = {};
}

void UIGradient_Anim::SwapColors() {
    // Both colours are read before any write. They come from the first gradient with colours and
    // go to all such gradients, which then share one pair.
    Color c1 = color1(), c2 = color2();
    for (IUI_GrandientAnimable* g : myGrads)
        if (auto* hc = dynamic_cast<IUI_GrandientAnimable_HasColors*>(g)) {
            hc->m_color1(c2);
            hc->m_color2(c1);
        }
}

engine::Routine UIGradient_Anim::Run() {
    float counter = myGrads.empty() ? 0 : myGrads.front()->m_offset();
    for (;;) {
        // A cycle time of zero or less holds the counter still.
        float step = OnCicleTime > 0 ? engine::Time::DeltaTime() / OnCicleTime : 0;
        if (ReverseAnim) {
            counter -= step;
            if (counter < 0) {
                counter += 1;
                if (Animate_Offset) SwapColors();
            }
        } else {
            counter += step;
            // At offset 1, position 0 shows m_color1 and position 1 shows m_color2; at offset 0 it
            // is the reverse. Swapping the colours at the wrap therefore hides the jump.
            if (counter > 1) {
                counter -= 1;
                if (Animate_Offset) SwapColors();
            }
        }
        for (IUI_GrandientAnimable* g : myGrads) {
            if (Animate_Offset) g->m_offset(std::clamp(counter, 0.0f, 1.0f));
            if (Animate_Angle) g->m_angle(std::clamp(counter * 360 - 180, -180.0f, 180.0f));
        }
        for (engine::Graphic* img : myImages) img->SetVerticesDirty();
        co_await engine::NextFrame();
    }
}

float UIGradient_Anim::offset() const {
    return myGrads.empty() ? 0 : myGrads.front()->m_offset();
}
// While Run animates the offset, its own counter overwrites this value on the next frame.
void UIGradient_Anim::offset(float v) {
    for (IUI_GrandientAnimable* g : myGrads) g->m_offset(std::clamp(v, 0.0f, 1.0f));
}
// Turns -180..180 degrees into 0..1, so 0 degrees reads as 0.5.
float UIGradient_Anim::angle() const {
    return myGrads.empty() ? 0 : (myGrads.front()->m_angle() + 180) / 360;
}
void UIGradient_Anim::angle(float v) {
    for (IUI_GrandientAnimable* g : myGrads) g->m_angle(std::clamp(v * 360 - 180, -180.0f, 180.0f));
}
Color UIGradient_Anim::color1() const {
    for (IUI_GrandientAnimable* g : myGrads)
        if (auto* hc = dynamic_cast<IUI_GrandientAnimable_HasColors*>(g)) return hc->m_color1();
    return engine::kWhite;
}
void UIGradient_Anim::color1(Color c) {
    for (IUI_GrandientAnimable* g : myGrads)
        if (auto* hc = dynamic_cast<IUI_GrandientAnimable_HasColors*>(g)) hc->m_color1(c);
}
Color UIGradient_Anim::color2() const {
    for (IUI_GrandientAnimable* g : myGrads)
        if (auto* hc = dynamic_cast<IUI_GrandientAnimable_HasColors*>(g)) return hc->m_color2();
    return engine::kWhite;
}
void UIGradient_Anim::color2(Color c) {
    for (IUI_GrandientAnimable* g : myGrads)
        if (auto* hc = dynamic_cast<IUI_GrandientAnimable_HasColors*>(g)) hc->m_color2(c);
}

// ---- Background ----------------------------------------------------------------------

void Background::Awake() {
    thisGameObject = gameObject();
    engine::DontDestroyOnLoad(gameObject());
    // The lambda captures this, so the listener must be removed before the object goes; the token
    // makes that possible.
    token_ = GEvent_InitializeBackground::RegisterListener(
        [this](GEvent_InitializeBackground&) { Begin(); }, this);
    if (backgroundMat) {
        backgroundMat->SetFloat("_AnimSpeedX", 0);
        backgroundMat->SetFloat("_AnimSpeedY", 0);
    }
    if (engine::GameObject* p = particles.Get()) p->SetActive(false);
}

void Background::Begin() {
    // Unregistering here makes the start happen once and leaves OnDestroy nothing to remove.
    if (token_) GEvent_InitializeBackground::UnregisterListener(token_);
    token_ = {};
    if (backgroundMat) {
        backgroundMat->SetFloat("_AnimSpeedX", backgroundSpeed.x);
        backgroundMat->SetFloat("_AnimSpeedY", backgroundSpeed.y);
    }
    if (engine::GameObject* p = particles.Get()) p->SetActive(true);
    scrolling_ = true;
}

void Background::OnDestroy() {
    if (token_) GEvent_InitializeBackground::UnregisterListener(token_);
    token_ = {};
}
