#pragma once

// The house-ad card: the full-screen card of a shown house ad (our own promotions) on a
// canvas kept across scenes, above every other canvas. Interstitials close with Close;
// rewarded videos count down and pay once the countdown ends (closing earlier pays nothing).
// Shown banners are strips under the card (HouseAdBanners.h). The card's frame update
// advances the ads network.
//
// A shown card takes all input: its shade takes every tap, Escape (the back key) is its Close
// and the screens behind do not hear it (OnHoldsInput), and a click on its body leaves the
// application for the promotion's link. Without consent ("npa" = "1") it shows the generic
// pitch instead of the one picked for the player.

#include <functional>

#include "engine/Object.h"
#include "engine/gfx/Graphic.h"
#include "monetization/ads/AdNetwork.h"
#include "ui/widgets/TButton.h"

class HouseAdCard : public engine::ComponentT<HouseAdCard> {
  public:
    engine::Weak<engine::GameObject> card, body;
    engine::Weak<engine::Label> pitch, countdown;
    engine::Weak<TButton> closeButton;

    // Told true when the card starts holding the input and false when it lets it go (the
    // frame after it hid, so the key that closed it reaches nobody else). The game installs
    // it to keep its back-key handling off meanwhile.
    static inline std::function<void(bool)> OnHoldsInput;
    // Raised when the game's window regains focus (the ads' launch rules listen).
    static inline houseads::Multicast<> OnWindowFocused;

    // Builds the card once (a persistent root "HouseAdCanvas"); returns it.
    static HouseAdCard* Ensure();
    static HouseAdCard* Current();

    bool HoldsInput() const { return holding_; }

    void Update() override;
    void OnDestroy() override;
    void OnApplicationFocus(bool focused) override;
    void DumpState(nlohmann::json& out) const override;
    void RemapReferences(const engine::CloneMap& map) override {
        map.RemapField(card);
        map.RemapField(body);
        map.RemapField(pitch);
        map.RemapField(countdown);
        map.RemapField(closeButton);
    }

  private:
    void Sync();
    void Hold(bool hold);
    int shownSeconds_ = -1;
    bool wasShowing_ = false;
    bool holding_ = false;
    std::uint64_t shownFrame_ = 0, hiddenFrame_ = 0;
    std::string pitchKey_;
};
