#pragma once
// Drawn components: images and labels, the geometry hook colour effects use, and
// materials with named float parameters.
//
//   auto* img = go->AddComponent<engine::Image>();
//   img->sprite = engine::SpriteLibrary::Get().Load("Panel");
//   img->type = engine::ImageType::Sliced;
//   img->color = {1, 1, 1, 0.8f};
//   go->AddComponent<engine::ColorEffect>()->saturation = 25;   // greyish
//   auto* label = go->AddComponent<engine::Label>();
//   label->SetText("<size=60>3</size> moves");
// Effects on the same object rewrite the graphic's mesh (corner colours, colour
// treatment) each time it is drawn; SetVerticesDirty marks a change for observers.

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/gfx/RectTransform.h"
#include "engine/gfx/Renderer2D.h"
#include "engine/gfx/Text.h"
#include "engine/gfx/Texture.h"

namespace engine {

class RectTransform;
class Canvas;

// Named float parameters shared by every graphic that uses the material.
//   "_ShineLocation", "_ShineWidth": a light band across the image (location 0 just left of
//   it, 1 at its centre, 2 just right of it; width a fraction of the image's width).
//   "_AnimSpeedX", "_AnimSpeedY": the picture scrolls, in image sizes per second.
struct Material {
    std::string name;
    std::map<std::string, float> floats;
    bool HasProperty(const std::string& p) const { return floats.count(p) != 0; }
    float GetFloat(const std::string& p) const {
        auto it = floats.find(p);
        return it == floats.end() ? 0.0f : it->second;
    }
    void SetFloat(const std::string& p, float v) { floats[p] = v; }
};
using MaterialPtr = std::shared_ptr<Material>;

// What effects may rewrite before a graphic is drawn.
struct GraphicMesh {
    Color tint{1, 1, 1, 1};
    bool useCorners = false;
    Color corners[4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};  // TL, TR, BR, BL
    ColorAdjust adjust;
};

struct DrawContext {
    Renderer2D& renderer;
    Affine2D toScreen;  // local space to screen pixels (origin top-left, y down)
    float alpha = 1;    // canvas-group alpha
    Rect rect;          // the graphic's local rect
    double time = 0;    // unscaled seconds
};

class Graphic : public Component {
  public:
    Color color{1, 1, 1, 1};
    bool raycastTarget = true;
    MaterialPtr material;

    virtual void Draw(DrawContext& ctx) = 0;
    // Size the content wants (sprite size, text size); (0, 0) when it has no opinion.
    virtual Vector2 PreferredSize() { return {0, 0}; }
    // True when the graphic may be hit at a point of its local rect.
    virtual bool HitLocal(Vector2 local, const Rect& rect) const { return rect.Contains(local); }

    GraphicMesh BuildMesh() const;
    void SetVerticesDirty() { ++dirtyCount_; }
    unsigned dirtyCount() const { return dirtyCount_; }
    void SetAlpha(float a) { color.a = a; }
    float alpha() const { return color.a; }

    RectTransform* rectTransform() const;
    Canvas* canvas() const;

  protected:
    Graphic() = default;
    Graphic(const Graphic&) = default;
    // The screen quad of the local rect: dst is unrotated, rotation/flip as DrawParams wants.
    static void PlaceQuad(const DrawContext& ctx, DrawParams& p);

  private:
    unsigned dirtyCount_ = 0;
};

// Geometry hook: components on a graphic's object that rewrite its mesh.
class GraphicEffect : public Component {
  public:
    virtual void ModifyMesh(GraphicMesh& mesh) const = 0;
    // True for effects that rewrite the mesh also while they are disabled.
    virtual bool ModifiesWhenDisabled() const { return false; }

  protected:
    GraphicEffect() = default;
    GraphicEffect(const GraphicEffect&) = default;
    void SetGraphicDirty();
};

// Whiteness, hue, saturation and a colour multiplied in.
class ColorEffect : public ComponentT<ColorEffect, GraphicEffect> {
  public:
    float white = 0;         // 0..1
    float hue = 0;           // degrees
    float saturation = 100;  // percent; 0 grey, above 100 stronger
    Color color{1, 1, 1, 1};
    void ModifyMesh(GraphicMesh& mesh) const override;
    void DumpState(nlohmann::json& out) const override { out["saturation"] = saturation; }
};

// Per-corner colours.
class GradientEffect : public ComponentT<GradientEffect, GraphicEffect> {
  public:
    enum class Direction { Vertical, Horizontal, Corners };
    Direction direction = Direction::Vertical;
    Color color1{1, 1, 1, 1};  // top (vertical) or left (horizontal)
    Color color2{1, 1, 1, 1};  // bottom or right
    Color cornerColors[4] = {
        {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};  // TL, TR, BR, BL
    void ModifyMesh(GraphicMesh& mesh) const override;
};

class Image : public ComponentT<Image, Graphic> {
  public:
    SpritePtr sprite;
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    float fillAmount = 1;
    int fillOrigin = 0;
    bool fillClockwise = true;
    bool preserveAspect = false;
    float pixelsPerUnitMultiplier = 1;

    // Loads a sprite of the library by name at its default size.
    void SetSprite(const std::string& name);
    void SetNativeSize();
    void Draw(DrawContext& ctx) override;
    Vector2 PreferredSize() override;
    void DumpState(nlohmann::json& out) const override;
};

// A graphic that draws nothing but catches the pointer.
class RaycastTarget : public ComponentT<RaycastTarget, Graphic> {
  public:
    void Draw(DrawContext&) override {}
};

class Label : public ComponentT<Label, Graphic> {
  public:
    TextSettings settings;

    const std::string& text() const { return text_; }
    // Looks for titles: "normal" (plain fill) or "gold" (a gold gradient with a dark
    // outline, through a GradientEffect on the same object).
    void UseStyle(const std::string& style);
    void SetText(std::string t) { text_ = std::move(t); }
    // Layout in the label's rect (origin top-left of the rect, y down).
    const TextLayout& GetLayout();
    float preferredWidth();   // one line per hard break, no wrapping
    float preferredHeight();  // wrapped at the current width
    // Characters up to index count, after tags are taken out.
    int characterCount() { return static_cast<int>(GetLayout().characters.size()); }

    void Draw(DrawContext& ctx) override;
    Vector2 PreferredSize() override { return {preferredWidth(), preferredHeight()}; }
    void DumpState(nlohmann::json& out) const override;
    // Times the text was rasterised for drawing.
    int rasterCount() const { return rasterCount_; }

    Label() = default;
    Label(const Label& o) : ComponentT(o), settings(o.settings), text_(o.text_) {}

  private:
    // A layout of the text at a width, kept while text, settings and width stay.
    struct CachedLayout {
        std::string text;
        TextSettings settings;
        float width = -1, height = -1;
        bool valid = false;
        TextLayout layout;
        bool Matches(const std::string& t, const TextSettings& s, float w, float h) const {
            return valid && width == w && height == h && text == t && settings == s;
        }
    };
    std::string text_;
    CachedLayout layout_;      // in the rect: what is drawn
    CachedLayout prefWidth_;   // unwrapped
    CachedLayout prefHeight_;  // wrapped at the rect's width
    unsigned layoutVersion_ = 0;
    // Render cache: the drawn layout's version at a pixel size and scale.
    unsigned renderVersion_ = 0;
    int renderW_ = -1, renderH_ = -1;
    float renderScale_ = 0;
    TexturePtr texture_;
    // While the drawn size changes frame after frame: the text at a half-octave scale step.
    int askedW_ = -1, askedH_ = -1;
    float askedScale_ = 0;
    long long resizedFrame_ = -2;
    bool resizing_ = false;
    unsigned stepVersion_ = 0;
    float stepScale_ = 0;
    TexturePtr stepTexture_;
    int rasterCount_ = 0;
};

}  // namespace engine
