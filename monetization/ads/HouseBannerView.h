#pragma once

// A banner view of our house-ad network: a strip of a fixed size (screen pixels) at one of
// seven screen positions. It loads through the network's load queue (answered on the
// network's Tick), shows itself once loaded unless hidden, and is drawn by the house-ad
// canvas as one strip per visible view (HouseAdBanners).
//
//   auto view = houseads::BannerView::Create("ca-app-pub-house/banner", 320, 50,
//                                            houseads::BannerPosition::Bottom);
//   view->OnAdLoaded.Add([] { ... });
//   view->LoadAd(request);      // visible from its load on
//   view->Hide();  view->Show();  view->Destroy();
//
// Its flags are atomic: the network may answer on another thread than the one that draws.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "monetization/ads/AdNetwork.h"

namespace houseads {

enum class BannerPosition {
    Top = 0,
    Bottom = 1,
    TopLeft = 2,
    TopRight = 3,
    BottomLeft = 4,
    BottomRight = 5,
    Center = 6
};

// Where a banner of `width` x `height` pixels lies on a screen of `screenW` x `screenH` pixels,
// inside its safe area (bottom-left origin, as engine::Screen gives it): the returned rect has
// a top-left origin, y down. A banner wider or taller than the safe area keeps its size and is
// centred on that axis.
engine::Rect PlaceBanner(int width, int height, BannerPosition position, int screenW, int screenH,
                         engine::Rect safeArea);

class BannerView : public std::enable_shared_from_this<BannerView> {
  public:
    // A view in the list of live views (drawn while loaded and visible).
    static std::shared_ptr<BannerView> Create(std::string unitId, int width, int height,
                                              BannerPosition position);
    // The views not destroyed yet, oldest first.
    static std::vector<std::shared_ptr<BannerView>> Live();
    // Destroys every live view (a fresh run).
    static void DestroyAll();

    ~BannerView();
    void LoadAd(std::shared_ptr<const AdRequest> request);
    void Show() { visible_ = true; }
    void Hide() { visible_ = false; }
    // Hidden for good; a pending load answers nothing.
    void Destroy();

    bool IsLoaded() const { return loaded_; }
    bool IsLoading() const { return loading_; }
    bool IsVisible() const { return visible_; }
    bool IsDestroyed() const { return destroyed_; }
    // On screen: loaded, visible and not destroyed.
    bool Drawn() const { return loaded_ && visible_ && !destroyed_; }
    // Requests sent for this view (each load is one).
    int Requests() const { return requests_; }

    const std::string& UnitId() const { return unitId_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    BannerPosition Position() const { return position_; }
    // A number that tells views apart for their whole life (never reused in a run).
    std::uint64_t Serial() const { return serial_; }

    Multicast<> OnAdLoaded, OnAdOpening, OnAdClosed, OnAdLeavingApplication;
    Multicast<const std::string&> OnAdFailedToLoad;

  private:
    BannerView(std::string unitId, int width, int height, BannerPosition position);
    void Answer(bool filled, const std::string& failure);

    std::string unitId_;
    int width_, height_;
    BannerPosition position_;
    std::uint64_t serial_;
    std::atomic<bool> loaded_{false}, loading_{false}, visible_{true}, destroyed_{false};
    std::atomic<int> requests_{0};
};

}  // namespace houseads
