/*
 * Mirrors the live house banner views as strips on the ad canvas, refreshed every frame. Build
 * makes one inactive template strip. From then on Sync, run by LateUpdate, copies it for a view
 * drawn for the first time, turns the view's pixel rect into canvas units and calls Layout when
 * the size has changed. Strips are keyed by the view's serial number, so one goes on serving its
 * view through hiding and showing until the view leaves the live list. The same pass rebuilds the
 * list that DumpState writes out.
 */
#include "monetization/ads/HouseAdBanners.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/Screen.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/RectTransform.h"
#include "monetization/ads/HouseBannerView.h"
#include "ui/localization/Localization.h"
#include "ui/localization/LocalizedComponents.h"
#include "ui/widgets/Builders.h"

using engine::GameObject;
using engine::Vector2;

namespace {

const char* PositionName(houseads::BannerPosition p) {
    switch (p) {
        case houseads::BannerPosition::Top:
            return "Top";
        case houseads::BannerPosition::Bottom:
            return "Bottom";
        case houseads::BannerPosition::TopLeft:
            return "TopLeft";
        case houseads::BannerPosition::TopRight:
            return "TopRight";
        case houseads::BannerPosition::BottomLeft:
            return "BottomLeft";
        case houseads::BannerPosition::BottomRight:
            return "BottomRight";
        case houseads::BannerPosition::Center:
            return "Center";
    }
    // Reached only by a value outside the enum: the switch names each position and has no default.
    return "";
}

// Both anchors sit on one point, so sizeDelta is the size itself, whatever the parent's size, and
// pos is the offset of the centre from that point.
void Place(GameObject* go, Vector2 anchor, Vector2 pos, Vector2 size) {
    auto* rt = engine::RectTransform::Of(go);
    rt->anchorMin = rt->anchorMax = anchor;
    rt->pivot = {0.5f, 0.5f};
    rt->anchoredPosition = pos;
    rt->sizeDelta = size;
}

}  // namespace

HouseAdBanners* HouseAdBanners::Build(GameObject* canvasRoot) {
    GameObject* layer = widgets::Stretch("Banners", canvasRoot);
    // HouseAdCard::Ensure has already added the card to this canvas, so the layer has to be moved
    // in front of it in the child order to be drawn beneath it.
    layer->SetAsFirstSibling();
    auto* banners = layer->AddComponent<HouseAdBanners>();

    // Layout finds the children by the names Icon, Shine and Text and gives up if one is missing,
    // so a rename here must be made there too. Shine comes before Icon to lie behind it.
    GameObject* strip = GameObject::Create("StripTemplate", layer);
    auto* rt = engine::RectTransform::Of(strip);
    rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
    rt->sizeDelta = {320, 50};
    widgets::AddImage(widgets::Stretch("Back", strip), "HouseBanner_Strip", {.sliced = true});
    widgets::AddImage(GameObject::Create("Shine", strip), "HouseBanner_Shine",
                      {.preserveAspect = true});
    widgets::AddImage(GameObject::Create("Icon", strip), "Booster_Frisbee",
                      {.preserveAspect = true});
    widgets::AddLocalizedLabel(GameObject::Create("Text", strip), "<HOUSE_AD_BANNER>",
                               Localization::Translate("<HOUSE_AD_BANNER>"),
                               {.size = 20, .outline = 2, .minSize = 6});
    Layout(strip, 320, 50);
    // The template itself stays hidden; Sync switches on the copies.
    strip->SetActive(false);
    banners->stripTemplate = strip;
    return banners;
}

// A wide strip: the booster at the left, the text beside it. A tall one (a rectangle): the
// booster above, the text below. A narrow one: the booster alone. All of it stays inside the
// strip's gold frame (kFrame units, as the sprite draws it).
void HouseAdBanners::Layout(GameObject* strip, float w, float h) {
    constexpr float kFrame = 8;
    GameObject* icon = strip->Find("Icon");
    GameObject* shine = strip->Find("Shine");
    GameObject* text = strip->Find("Text");
    if (!icon || !shine || !text) return;
    auto* label = text->GetComponent<engine::Label>();
    // The floor of 1 keeps sizes positive in a strip no bigger than its frame. A 320 x 50 strip
    // leaves 304 x 34 inside.
    const float innerW = std::max(1.0f, w - 2 * kFrame), innerH = std::max(1.0f, h - 2 * kFrame);
    // A 300 x 250 strip lands here, as 250 is at least 180; its booster is 234 * 0.45, about 105
    // units a side.
    if (h >= w * 0.6f) {
        const float side = std::min(innerW, innerH) * 0.45f;
        Place(icon, {0.5f, 0.5f}, {0, innerH * 0.16f}, {side, side});
        Place(shine, {0.5f, 0.5f}, {0, innerH * 0.16f}, {side * 1.35f, side * 1.35f});
        Place(text, {0.5f, 0.5f}, {0, -innerH * 0.3f}, {innerW * 0.92f, innerH * 0.3f});
        text->SetActive(true);
        if (label)
            label->settings.resizeTextMaxSize = label->settings.fontSize =
                std::max(8, static_cast<int>(h * 0.1f));
        return;
    }
    // A 120 x 50 strip is too narrow for text, being under 150 wide, while 320 x 50 goes on to the
    // wide layout. The text is switched off here, so the other two branches switch it on again for
    // a strip that changes shape.
    if (w < h * 3) {
        Place(icon, {0.5f, 0.5f}, {0, 0}, {innerH * 0.9f, innerH * 0.9f});
        Place(shine, {0.5f, 0.5f}, {0, 0}, {innerH, innerH});
        text->SetActive(false);
        return;
    }
    // For 320 x 50 the booster's centre is at 8 + 2 + 17 = 27 and the shine ends at 44. The text
    // then runs from 48 to 308, so it is 260 wide around 178.
    const float iconX = kFrame + 2 + innerH / 2;
    Place(icon, {0, 0.5f}, {iconX, 0}, {innerH * 0.9f, innerH * 0.9f});
    Place(shine, {0, 0.5f}, {iconX, 0}, {innerH, innerH});
    const float left = kFrame + 6 + innerH, right = w - kFrame - 4;
    Place(text, {0, 0.5f}, {(left + right) / 2, 0}, {std::max(1.0f, right - left), innerH});
    text->SetActive(true);
    if (label) {
        label->settings.fontSize = label->settings.resizeTextMaxSize =
            std::max(8, static_cast<int>(h * 0.3f));
        label->settings.resizeTextMinSize = std::max(5, static_cast<int>(h * 0.16f));
    }
}

void HouseAdBanners::LateUpdate() {
    Sync();
}

void HouseAdBanners::Sync() {
    GameObject* layer = gameObject();
    GameObject* root = layer->Parent();
    auto* scaler = root ? root->GetComponent<engine::CanvasScaler>() : nullptr;
    // Screen pixels divided by this give canvas units: at a scale of 2, a banner 320 pixels wide
    // is 160 units wide.
    const float scale =
        scaler ? scaler->ComputeScaleFactor(engine::UIScreen::Size(), engine::UIScreen::Dpi())
               : 1.0f;
    const int screenW = engine::Screen::Width(), screenH = engine::Screen::Height();
    const engine::Rect safe = engine::Screen::SafeArea();

    std::vector<std::uint64_t> live;
    drawn_ = nlohmann::json::array();
    for (const auto& view : houseads::BannerView::Live()) {
        // Hidden views count as live too, so the clean-up below leaves their strips in place for
        // the next Show.
        live.push_back(view->Serial());
        auto it = strips_.find(view->Serial());
        const bool drawn = view->Drawn();
        if (it == strips_.end()) {
            if (!drawn) continue;
            GameObject* proto = stripTemplate.Get();
            if (!proto) continue;
            GameObject* copy = engine::Instantiate(proto, layer);
            copy->SetName("Strip" + std::to_string(view->Serial()));
            it = strips_.emplace(view->Serial(), Strip{copy}).first;
        }
        GameObject* go = it->second.go.Get();
        if (!go) continue;
        if (go->ActiveSelf() != drawn) go->SetActive(drawn);
        if (!drawn) continue;
        const engine::Rect px = houseads::PlaceBanner(view->Width(), view->Height(),
                                                      view->Position(), screenW, screenH, safe);
        const float w = px.width / scale, h = px.height / scale;
        auto* rt = engine::RectTransform::Of(go);
        rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
        // PlaceBanner measures y down from the top, the strip's anchor up from the bottom. On a
        // screen 1920 high, a banner 50 high at y 1870 gets 1920 - 1870 - 50 = 0, the bottom edge.
        rt->anchoredPosition = {px.x / scale,
                                (static_cast<float>(screenH) - px.y - px.height) / scale};
        rt->sizeDelta = {w, h};
        // A new Strip starts at -1 x -1, so its first pass always lays it out. A change of canvas
        // scale also ends up here, as the sizes compared are in canvas units.
        if (it->second.width != w || it->second.height != h) {
            Layout(go, w, h);
            it->second.width = w;
            it->second.height = h;
        }
        drawn_.push_back({{"unit", view->UnitId()},
                          {"position", PositionName(view->Position())},
                          {"x", px.x},
                          {"y", px.y},
                          {"width", px.width},
                          {"height", px.height},
                          {"strip", go->Name()}});
    }
    // Views destroyed or gone: their strips go too.
    for (auto it = strips_.begin(); it != strips_.end();) {
        if (std::find(live.begin(), live.end(), it->first) == live.end()) {
            if (GameObject* go = it->second.go.Get()) engine::Destroy(go);
            // erase hands back the next entry; advancing the old iterator after the removal would
            // be invalid.
            it = strips_.erase(it);
        } else {
            ++it;
        }
    }
}

void HouseAdBanners::DumpState(nlohmann::json& out) const {
    out["strips"] = drawn_;
}
