#pragma once

// The house banners on the ad canvas ("HouseAdCanvas"), below the ad card: one strip per
// banner view that is loaded and visible (houseads::BannerView), at the view's pixel size and
// screen position inside the safe area, drawn in the order the views were made. Each strip is
// a copy of the hidden "StripTemplate": our banner art, a booster and the banner's text.
//
//   HouseAdBanners::Build(canvasRoot);   // once, by the card that owns the canvas
//
// The dump lists every drawn strip with its unit and its rect in screen pixels (top-left
// origin).

#include <cstdint>
#include <map>

#include "engine/Object.h"
#include "engine/gfx/Graphic.h"

class HouseAdBanners : public engine::ComponentT<HouseAdBanners> {
  public:
    engine::Weak<engine::GameObject> stripTemplate;

    // Adds the "Banners" layer as the first child of the canvas root (drawn under the rest).
    static HouseAdBanners* Build(engine::GameObject* canvasRoot);

    void LateUpdate() override;
    void DumpState(nlohmann::json& out) const override;
    void RemapReferences(const engine::CloneMap& map) override { map.RemapField(stripTemplate); }

  private:
    struct Strip {
        engine::Weak<engine::GameObject> go;
        float width = -1, height = -1;  // canvas units of the last layout
    };
    void Sync();
    static void Layout(engine::GameObject* strip, float width, float height);
    std::map<std::uint64_t, Strip> strips_;
    nlohmann::json drawn_ = nlohmann::json::array();
};
