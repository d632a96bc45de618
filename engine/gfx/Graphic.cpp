/*
 * Turns UI graphics into renderer calls. A draw starts from the local rect and matrix in
 * DrawContext: PlaceQuad reduces them to an unrotated screen box plus angle and flip, BuildMesh
 * lets the effects on the same object rewrite a neutral mesh, and both are merged with the
 * graphic's own colour and the group alpha into DrawParams. Images hand over a sprite, with
 * scrolling and a shine band driven by material floats. Labels pass through two cached stages,
 * layout and then rasterised texture, tied together by a version number that rises with each new
 * layout.
 */
#include "engine/gfx/Graphic.h"

#include <algorithm>
#include <cmath>

#include "engine/Time.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Color.h"
#include "engine/gfx/RectTransform.h"

namespace engine {

// ---- Graphic -------------------------------------------------------------------

GraphicMesh Graphic::BuildMesh() const {
    GraphicMesh mesh;
    // Built afresh on each call, so effects do not pile up from frame to frame. They run in the
    // order GetComponents returns them, each on top of what the one before left.
    if (GameObject* go = gameObject()) {
        for (GraphicEffect* e : go->GetComponents<GraphicEffect>())
            if (e->Enabled() || e->ModifiesWhenDisabled()) e->ModifyMesh(mesh);
    }
    return mesh;
}

RectTransform* Graphic::rectTransform() const {
    return gameObject() ? RectTransform::Of(gameObject()) : nullptr;
}

Canvas* Graphic::canvas() const {
    return gameObject() ? gameObject()->GetComponentInParent<Canvas>() : nullptr;
}

void Graphic::PlaceQuad(const DrawContext& ctx, DrawParams& p) {
    const Affine2D& m = ctx.toScreen;
    const Rect& r = ctx.rect;
    // The lengths of the matrix's two columns are the scales along the local axes, whatever the
    // rotation. Beyond these only one angle and a flip are kept, so shear is not carried over.
    float sx = std::sqrt(m.a * m.a + m.b * m.b);
    float sy = std::sqrt(m.c * m.c + m.d * m.d);
    // Screen matrices flip y; a mirrored object has the opposite determinant sign.
    float det = m.a * m.d - m.b * m.c;
    Vector2 origin = m.Apply({0, 0});
    bool mirrored = det > 0;  // y flip of the screen makes an unmirrored determinant negative
    // Counter-clockwise degrees on the y-down screen. For a mirrored object the x axis is negated
    // first, because flipX already turns the picture round: a = -1, b = 0 gives angle 0 with the
    // flip, not 180.
    float angle = (mirrored ? std::atan2(m.b, -m.a) : std::atan2(-m.b, m.a)) * 180.0f / 3.14159265f;
    p.flipX = mirrored;
    float w = r.width * sx, h = r.height * sy;
    // Local y points up, so the upper edge lies at -(y + height) from the origin: y = -10, height
    // 40 and sy = 2 give top = -60. Mirroring swaps the side edges: x from -20 to 80 lands on -80
    // to 20, hence left = -80.
    float left = r.x * sx, top = -(r.y + r.height) * sy;
    if (mirrored) left = -(r.x + r.width) * sx;
    p.dst = {origin.x + left, origin.y + top, w, h};
    p.rotation = std::fabs(angle) < 1e-4f ? 0 : angle;
    p.rotationCentre = {origin.x, origin.y};
}

void GraphicEffect::SetGraphicDirty() {
    if (GameObject* go = gameObject())
        for (Graphic* g : go->GetComponents<Graphic>()) g->SetVerticesDirty();
}

// ---- effects -------------------------------------------------------------------

void ColorEffect::ModifyMesh(GraphicMesh& mesh) const {
    // Saturation scales what is already there, so two effects at 50 leave a quarter of it. White
    // adds up within 0..1, and hue adds without wrapping.
    mesh.adjust.saturation = mesh.adjust.saturation * saturation / 100.0f;
    mesh.adjust.white = std::clamp(mesh.adjust.white + white, 0.0f, 1.0f);
    mesh.adjust.hue += hue;
    mesh.tint = ColorMul(mesh.tint, color);
}

void GradientEffect::ModifyMesh(GraphicMesh& mesh) const {
    Color c[4];
    switch (direction) {
        case Direction::Vertical:
            c[0] = c[1] = color1;
            c[2] = c[3] = color2;
            break;
        case Direction::Horizontal:
            c[0] = c[3] = color1;
            c[1] = c[2] = color2;
            break;
        case Direction::Corners:
            for (int i = 0; i < 4; ++i) c[i] = cornerColors[i];
            break;
    }
    // Multiplied rather than assigned, so several gradients on one object combine.
    for (int i = 0; i < 4; ++i) mesh.corners[i] = ColorMul(mesh.corners[i], c[i]);
    mesh.useCorners = true;
}

// ---- Image -----------------------------------------------------------------------

void Image::SetSprite(const std::string& name) {
    sprite = SpriteLibrary::Get().Load(name);
}

void Image::SetNativeSize() {
    if (!sprite) return;
    if (auto* rt = rectTransform()) {
        // The anchors are brought together first, so that sizeDelta is the size itself and not
        // relative to a stretched span.
        rt->anchorMax = rt->anchorMin;
        rt->sizeDelta = {sprite->width() / pixelsPerUnitMultiplier,
                         sprite->height() / pixelsPerUnitMultiplier};
    }
}

Vector2 Image::PreferredSize() {
    if (!sprite) return {0, 0};
    return {sprite->width() / pixelsPerUnitMultiplier, sprite->height() / pixelsPerUnitMultiplier};
}

void Image::Draw(DrawContext& ctx) {
    GraphicMesh mesh = BuildMesh();
    DrawParams p;
    PlaceQuad(ctx, p);
    p.tint = ColorMul(color, mesh.tint);
    p.tint.a *= ctx.alpha;
    p.adjust = mesh.adjust;
    p.useCornerColors = mesh.useCorners;
    for (int i = 0; i < 4; ++i) p.corners[i] = mesh.corners[i];
    if (p.tint.a <= 0.001f) return;
    if (!sprite) {
        // No sprite: a plain rectangle in the colour, as an empty image shows.
        Color c = p.tint;
        if (p.rotation == 0) ctx.renderer.FillRect(p.dst, c);
        return;
    }
    // Shrinks the side that is too long and centres the result. A 100x50 sprite in a 300x100 box
    // has ratio 2 against 3, so the width becomes 200 and x moves by 50. The height checks keep
    // both ratios from dividing by zero.
    if (preserveAspect && type == ImageType::Simple && sprite->height() > 0 && p.dst.h > 0) {
        float ar = sprite->width() / sprite->height();
        float w = p.dst.w, h = p.dst.h;
        if (w / h > ar) {
            float nw = h * ar;
            p.dst.x += (w - nw) / 2;
            p.dst.w = nw;
        } else {
            float nh = w / ar;
            p.dst.y += (h - nh) / 2;
            p.dst.h = nh;
        }
    }
    p.type = type;
    p.fillMethod = fillMethod;
    p.fillAmount = fillAmount;
    p.fillOrigin = fillOrigin;
    p.fillClockwise = fillClockwise;
    // 9-slice borders are in sprite pixels; on screen they scale with the canvas.
    const float sx = std::sqrt(ctx.toScreen.a * ctx.toScreen.a + ctx.toScreen.b * ctx.toScreen.b);
    // At canvas scale 1.5 and multiplier 2, one border pixel covers 0.75 screen pixels.
    p.borderScale = sx / pixelsPerUnitMultiplier;

    if (material &&
        (material->HasProperty("_AnimSpeedX") || material->HasProperty("_AnimSpeedY"))) {
        // Reduced in double before the cast, so the scroll stays smooth as the time grows. fmod
        // keeps the sign of its input, so a negative speed giving -0.3 is moved to 0.7 below. An
        // axis without its property reads speed 0 and stands still.
        float ox = static_cast<float>(std::fmod(ctx.time * material->GetFloat("_AnimSpeedX"), 1.0));
        float oy = static_cast<float>(std::fmod(ctx.time * material->GetFloat("_AnimSpeedY"), 1.0));
        p.scroll = {ox < 0 ? ox + 1 : ox, oy < 0 ? oy + 1 : oy};
    }
    ctx.renderer.DrawSprite(*sprite, p);

    if (material && material->HasProperty("_ShineLocation") && sprite->texture) {
        float loc = material->GetFloat("_ShineLocation");
        float width =
            material->HasProperty("_ShineWidth") ? material->GetFloat("_ShineWidth") : 0.25f;
        // Location 0..2 carries the band from just outside the left edge to just outside
        // the right edge.
        const float half = std::clamp(width, 0.01f, 2.0f) * 0.5f;
        // With width 0.25, half is 0.125: location 0 gives -0.125, 1 gives 0.5 and 2 gives 1.125.
        // The strict test below therefore skips the pass while the band rests at either end.
        const float centre = -half + loc * 0.5f * (1 + 2 * half);
        if (centre > -half && centre < 1 + half) {
            TexturePtr mask = sprite->texture->ShineMask(centre, width);
            // The sprite is copied because it is shared; only the copy gets the mask. Copying p as
            // well keeps box, rotation, fill and slicing, so the band follows the picture's shape.
            Sprite shine = *sprite;
            shine.texture = mask;
            DrawParams sp = p;
            sp.adjust = {};
            sp.additive = true;
            sp.useCornerColors = false;
            sp.tint = {1, 1, 1, 0.85f * p.tint.a};
            sp.scroll = {0, 0};
            ctx.renderer.DrawSprite(shine, sp);
        }
    }
}

void Image::DumpState(nlohmann::json& out) const {
    out["sprite"] = sprite ? sprite->name : "";
    out["color"] = ColorToHex(color);
    out["alpha"] = color.a;
    // Taken from the built mesh, so it includes the effects, whereas the colour and alpha above
    // are the image's own.
    GraphicMesh mesh = BuildMesh();
    out["saturation"] = mesh.adjust.saturation;
    if (type == ImageType::Filled) out["fillAmount"] = fillAmount;
}

// ---- Label -----------------------------------------------------------------------

const TextLayout& Label::GetLayout() {
    RectTransform* rt = rectTransform();
    Rect r = rt ? rt->rect() : Rect{};
    TextSettings s = settings;
    // The layout carries the text colour but a fixed alpha of 1, so fading a label reuses the
    // cached layout, while a change of red, green or blue makes a new one.
    s.color = {color.r, color.g, color.b, 1};
    if (!layout_.Matches(text_, s, r.width, r.height)) {
        layout_.layout = LayoutText(text_, s, r.width, r.height);
        layout_.text = text_;
        layout_.settings = s;
        layout_.width = r.width;
        layout_.height = r.height;
        layout_.valid = true;
        // Tells both texture caches in Draw that their pixels are out of date.
        ++layoutVersion_;
    }
    return layout_.layout;
}

float Label::preferredWidth() {
    TextSettings s = settings;
    // Colour does not affect the measure, so a fixed one keeps recolouring from missing the cache.
    // The width of 1e6 stands for no limit.
    s.color = kWhite;
    s.horizontalOverflow = HorizontalWrapMode::Overflow;
    s.resizeTextForBestFit = false;
    if (!prefWidth_.Matches(text_, s, 1e6f, 1e6f))
        prefWidth_ = {text_, s, 1e6f, 1e6f, true, LayoutText(text_, s, 1e6f, 1e6f)};
    return prefWidth_.layout.preferredWidth;
}

float Label::preferredHeight() {
    RectTransform* rt = rectTransform();
    float width = rt ? rt->rect().width : 1e6f;
    TextSettings s = settings;
    s.color = kWhite;
    s.resizeTextForBestFit = false;
    if (!prefHeight_.Matches(text_, s, width, 1e6f))
        prefHeight_ = {text_, s, width, 1e6f, true, LayoutText(text_, s, width, 1e6f)};
    return prefHeight_.layout.preferredHeight;
}

void Label::Draw(DrawContext& ctx) {
    if (text_.empty()) return;
    DrawParams p;
    PlaceQuad(ctx, p);
    float scale = ctx.rect.width > 0 ? p.dst.w / ctx.rect.width : 1;
    int w = static_cast<int>(std::ceil(p.dst.w)), h = static_cast<int>(std::ceil(p.dst.h));
    if (w <= 0 || h <= 0) return;
    // The layout the label reports, drawn at the pixel scale: lines break alike at every scale.
    const TextLayout& lay = GetLayout();
    // A size new in two frames running (a label in a scaling pop-up) draws the text rasterised
    // at the next half-octave scale step, scaled down; once the size holds it is exact again.
    const long long frame = static_cast<long long>(Time::FrameCount());
    // Frame 10 brings a new size: exact raster. Frame 11 brings another: 11 == 10 + 1, so resizing
    // starts. Frame 12 keeps the size: the flag clears and the text is exact again. A repeated
    // draw within one frame at the same size leaves the flag alone.
    if (w != askedW_ || h != askedH_ || std::fabs(askedScale_ - scale) > 1e-4f) {
        resizing_ = frame == resizedFrame_ + 1;
        resizedFrame_ = frame;
        askedW_ = w;
        askedH_ = h;
        askedScale_ = scale;
    } else if (frame != resizedFrame_) {
        resizing_ = false;
    }
    Texture* drawn = nullptr;
    // Must follow GetLayout, which may just have raised layoutVersion_.
    const bool exact = texture_ && renderW_ == w && renderH_ == h &&
                       std::fabs(renderScale_ - scale) <= 1e-4f && renderVersion_ == layoutVersion_;
    if (!exact && resizing_ && scale > 0.01f && scale < 64) {
        // Scale 1.2 gives log2 * 2 = 0.53, rounded up to 1, so the step is 2^0.5 = 1.41. The small
        // subtraction keeps a scale that is a hair above a step on that step.
        const float step = std::exp2(std::ceil(std::log2(scale) * 2 - 1e-3f) / 2);
        // The pixel size need not be compared: it is the rect's size times the step, and a changed
        // rect makes a new layout version.
        if (!stepTexture_ || stepScale_ != step || stepVersion_ != layoutVersion_) {
            const float k = step / scale;
            stepTexture_ = std::make_shared<Texture>(
                RenderText(lay, static_cast<int>(std::ceil(p.dst.w * k)),
                           static_cast<int>(std::ceil(p.dst.h * k)), step),
                "label");
            stepScale_ = step;
            stepVersion_ = layoutVersion_;
            ++rasterCount_;
        }
        drawn = stepTexture_.get();
    } else {
        if (!exact) {
            texture_ = std::make_shared<Texture>(RenderText(lay, w, h, scale), "label");
            renderW_ = w;
            renderH_ = h;
            renderScale_ = scale;
            renderVersion_ = layoutVersion_;
            ++rasterCount_;
        }
        stepTexture_.reset();
        drawn = texture_.get();
    }
    p.dst.w = static_cast<float>(w);
    p.dst.h = static_cast<float>(h);
    GraphicMesh mesh = BuildMesh();
    // Only alpha comes from the label's colour here; its red, green and blue are already in the
    // rasterised text, and multiplying again would darken it.
    p.tint = {mesh.tint.r, mesh.tint.g, mesh.tint.b, color.a * mesh.tint.a * ctx.alpha};
    p.adjust = mesh.adjust;
    p.useCornerColors = mesh.useCorners;
    for (int i = 0; i < 4; ++i) p.corners[i] = mesh.corners[i];
    if (p.tint.a <= 0.001f) return;
    ctx.renderer.DrawTexture(*drawn, p);
}

void Label::UseStyle(const std::string& style) {
    GameObject* go = gameObject();
    auto* gradient = go ? go->GetComponent<GradientEffect>() : nullptr;
    if (style == "gold") {
        if (!gradient && go) gradient = go->AddComponent<GradientEffect>();
        if (gradient) {
            gradient->SetEnabled(true);
            gradient->direction = GradientEffect::Direction::Vertical;
            gradient->color1 = {1.0f, 0.96f, 0.66f, 1};
            gradient->color2 = {1.0f, 0.70f, 0.10f, 1};
        }
        // White lets the gradient show unaltered, since the two are multiplied; alpha is kept so
        // that a fade in progress survives.
        color = {1, 1, 1, color.a};
        // Integer division: size 60 gives 4, size 20 gives 1 and is raised to 2.
        settings.outlineWidth = std::max(2, settings.fontSize / 14);
        settings.outlineColor = {0.42f, 0.22f, 0.0f, 1};
    } else {
        // Switched off rather than removed, so a later "gold" finds it again. Names other than
        // "gold" also end up here.
        if (gradient) gradient->SetEnabled(false);
        settings.outlineWidth = 0;
    }
}

void Label::DumpState(nlohmann::json& out) const {
    out["text"] = text_;
    out["fontSize"] = settings.fontSize;
    out["color"] = ColorToHex(color);
    out["alpha"] = color.a;
    // The size of the text as drawn in the rect (what lies beyond the rect is cut off).
    if (!text_.empty()) {
        const Rect r = rectTransform() ? rectTransform()->rect() : Rect{};
        TextSettings s = settings;
        s.color = {color.r, color.g, color.b, 1};
        // A const method cannot refresh the cache, so the text is laid out anew on each dump.
        const TextLayout lay = LayoutText(text_, s, r.width, r.height);
        out["textSize"] = {lay.preferredWidth, lay.preferredHeight};
    }
}

}  // namespace engine
