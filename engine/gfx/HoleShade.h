#pragma once
// A dark layer over its rect with a soft-edged opening that follows another rect: the
// opening is the ellipse inscribed in that rect's bounds on the screen (its position, size
// and scale, so an opening scaled to 0 closes), fully clear inside, fading to the layer's
// colour over a rim of `softness` times its half size.
//
//   auto* shade = layer->AddComponent<engine::HoleShade>();
//   shade->color = {0, 0, 0, 0.7f};
//   shade->hole = engine::RectTransform::Of(openingGo);

#include <nlohmann/json.hpp>

#include "engine/gfx/Graphic.h"
#include "engine/gfx/RectTransform.h"
#include "engine/gfx/Texture.h"

namespace engine {

class HoleShade : public ComponentT<HoleShade, Graphic> {
  public:
    Weak<RectTransform> hole;
    // Width of the soft rim, a fraction of the opening's half width and half height.
    float softness = 0.25f;

    void Draw(DrawContext& ctx) override;
    void RemapReferences(const CloneMap& map) override { map.RemapField(hole); }
    void DumpState(nlohmann::json& out) const override;

    // The opening's bounds in world space (x, y, width, height); empty without a hole.
    Rect HoleWorldRect() const;
    // The layer's opacity at a world point, 0..1 (times the colour's alpha): 0 inside the
    // opening, 1 beyond its rim. Group alpha is not applied.
    float CoverAt(Vector2 world) const;
    // The rim picture: alpha 0 in the inscribed ellipse of a box shrunk by 1/(1+softness),
    // rising smoothly to 1 at the ellipse of the whole box.
    static TexturePtr RimTexture(float softness, int size = 256);

    HoleShade() { raycastTarget = false; }
    HoleShade(const HoleShade& o) : ComponentT(o), hole(o.hole), softness(o.softness) {}

  private:
    TexturePtr rim_;
    float rimSoftness_ = -1;
};

}  // namespace engine
