#pragma once

// The house-ad card: the full-screen card of a shown house ad (our own promotions) on a
// canvas kept across scenes, above every other canvas. Interstitials close with Close;
// rewarded videos count down and pay once the countdown ends (closing earlier pays nothing).
// Shown banners are strips under the card (HouseAdBanners.h). The card's frame update
// advances the ads network.

#include "engine/Object.h"
#include "engine/gfx/Graphic.h"
#include "ui/widgets/TButton.h"

class HouseAdCard : public engine::ComponentT<HouseAdCard> {
  public:
    engine::Weak<engine::GameObject> card;
    engine::Weak<engine::Label> pitch, countdown;
    engine::Weak<TButton> closeButton;

    // Builds the card once (a persistent root "HouseAdCanvas"); returns it.
    static HouseAdCard* Ensure();
    static HouseAdCard* Current();

    void Update() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;
    void RemapReferences(const engine::CloneMap& map) override {
        map.RemapField(card);
        map.RemapField(pitch);
        map.RemapField(countdown);
        map.RemapField(closeButton);
    }

  private:
    void Sync();
    int shownSeconds_ = -1;
    bool wasShowing_ = false;
};
