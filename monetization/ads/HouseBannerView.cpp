/*
 * Works out where house banners lie on the screen and keeps the list of their views. The list
 * holds weak pointers: whoever keeps the pointer from Create owns the view, and Live hands out
 * strong copies for the length of a pass. LoadAd queues a request with the ads network, and Answer
 * then sets the flags that Drawn reads before it raises the event.
 */
#include "monetization/ads/HouseBannerView.h"

#include <cmath>
#include <mutex>

namespace houseads {

namespace {

std::mutex& RegistryMutex() {
    static auto* m = new std::mutex;  // views may outlive the statics at exit
    return *m;
}

std::vector<std::weak_ptr<BannerView>>& Registry() {
    static auto* views = new std::vector<std::weak_ptr<BannerView>>;
    return *views;
}

std::atomic<std::uint64_t> g_nextSerial{0};

// Where a side of `size` lies in [start, start + span]: at the start, the end or the middle;
// one that does not fit is centred.
float Along(float start, float span, float size, int side) {
    // A 320 pixel side in a span of 300 starts at -10 and sticks out equally at both ends.
    // Rounding down keeps the offset whole: 321 in 1080 starts at 379, not 379.5.
    if (size > span) side = 0;
    if (side < 0) return start;
    if (side > 0) return start + span - size;
    return start + std::floor((span - size) / 2);
}

}  // namespace

engine::Rect PlaceBanner(int width, int height, BannerPosition position, int screenW, int screenH,
                         engine::Rect safe) {
    if (safe.width <= 0 || safe.height <= 0)
        safe = {0, 0, static_cast<float>(screenW), static_cast<float>(screenH)};
    // The safe area counts y from the bottom, the result from the top. On a screen 2400 high, a
    // safe area at y 60 and 2200 high begins 2400 - 2260 = 140 below the top.
    const float safeTop = static_cast<float>(screenH) - (safe.y + safe.height);
    int horizontal = 0, vertical = 0;  // -1 left/top, 0 middle, 1 right/bottom
    switch (position) {
        case BannerPosition::Top:
            vertical = -1;
            break;
        case BannerPosition::Bottom:
            vertical = 1;
            break;
        case BannerPosition::TopLeft:
            horizontal = vertical = -1;
            break;
        case BannerPosition::TopRight:
            horizontal = 1, vertical = -1;
            break;
        case BannerPosition::BottomLeft:
            horizontal = -1, vertical = 1;
            break;
        case BannerPosition::BottomRight:
            horizontal = vertical = 1;
            break;
        case BannerPosition::Center:
            break;
    }
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    return {Along(safe.x, safe.width, w, horizontal), Along(safeTop, safe.height, h, vertical), w,
            h};
}

std::shared_ptr<BannerView> BannerView::Create(std::string unitId, int width, int height,
                                               BannerPosition position) {
    std::shared_ptr<BannerView> view(new BannerView(std::move(unitId), width, height, position));
    std::lock_guard lock(RegistryMutex());
    auto& views = Registry();
    // Freed views are swept out at each creation, which keeps the list from growing over a long
    // run.
    std::erase_if(views, [](const std::weak_ptr<BannerView>& w) { return w.expired(); });
    views.push_back(view);
    return view;
}

std::vector<std::shared_ptr<BannerView>> BannerView::Live() {
    std::vector<std::shared_ptr<BannerView>> out;
    std::lock_guard lock(RegistryMutex());
    for (const auto& w : Registry())
        if (auto v = w.lock(); v && !v->IsDestroyed()) out.push_back(std::move(v));
    return out;
}

void BannerView::DestroyAll() {
    for (const auto& v : Live()) v->Destroy();
}

BannerView::BannerView(std::string unitId, int width, int height, BannerPosition position)
    : unitId_(std::move(unitId)),
      width_(width),
      height_(height),
      position_(position),
      serial_(++g_nextSerial) {}

BannerView::~BannerView() = default;

void BannerView::LoadAd(std::shared_ptr<const AdRequest> request) {
    if (destroyed_) return;
    AdNetwork& n = AdNetwork::Get();
    n.lastExtras_ = request ? request->extras : std::map<std::string, std::string>{};
    // A reload takes the banner off the screen until the new answer arrives.
    loaded_ = false;
    loading_ = true;
    ++requests_;
    // The queued answer holds the view weakly, so a pending load does not keep a dropped view
    // alive.
    std::weak_ptr<BannerView> weak = weak_from_this();
    n.QueueLoad([weak](bool filled, const std::string& failure) {
        if (auto v = weak.lock()) v->Answer(filled, failure);
    });
}

void BannerView::Answer(bool filled, const std::string& failure) {
    if (destroyed_) return;
    loading_ = false;
    loaded_ = filled;
    if (filled)
        OnAdLoaded.Raise();
    else
        OnAdFailedToLoad.Raise(failure);
}

void BannerView::Destroy() {
    // The view stays in the registry, but Live skips it from now on, and that is what makes
    // HouseAdBanners remove its strip.
    destroyed_ = true;
    loaded_ = false;
    loading_ = false;
    visible_ = false;
}

}  // namespace houseads
