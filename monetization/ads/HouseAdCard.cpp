/*
 * Builds the full-screen house-ad card once and keeps it in step with the ads network. The buttons
 * only report presses to AdNetwork; the card never decides by itself that an ad is over. Each
 * Update passes on the back key, ticks the network and then lets Sync compare the current showing
 * with what the card displayed last frame. Sync acts on the change from hidden to shown and back,
 * and Hold claims the input when a card appears. Update releases it in a later frame than the one
 * that hid the card.
 */
#include "monetization/ads/HouseAdCard.h"

#include <cmath>

#include "engine/Input.h"
#include "engine/Time.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/EventSystem.h"
#include "framework/BackKey.h"
#include "engine/gfx/RectTransform.h"
#include "monetization/ads/AdNetwork.h"
#include "monetization/ads/HouseAdBanners.h"
#include "monetization/ads/HouseBannerView.h"
#include "ui/localization/Localization.h"
#include "ui/localization/LocalizedComponents.h"
#include "ui/widgets/Builders.h"

using engine::GameObject;
using engine::Vector2;

namespace {

// The one card of the run, set by Ensure and cleared when that card is destroyed, after which
// Ensure would build a new one.
HouseAdCard* g_card = nullptr;

constexpr engine::Color kWhite{1, 1, 1, 1};
constexpr engine::Color kGold{1, 214 / 255.f, 64 / 255.f, 1};
constexpr engine::Color kNight{24 / 255.f, 40 / 255.f, 86 / 255.f, 0.94f};

using widgets::Node;

engine::Image* Img(GameObject* go, const std::string& sprite, engine::Color color = kWhite,
                   bool sliced = false) {
    return widgets::AddImage(go, sprite, {.color = color, .sliced = sliced});
}

// A key ("<HOUSE_AD_CLOSE>") gives a label that translates itself again on every change of
// language (the card lives for the whole run).
engine::Label* Lbl(GameObject* go, const std::string& text, int size, engine::Color color) {
    // The length test must come first: Pitch and Countdown are created with an empty text, on
    // which front() and back() are undefined. A bare "<>" counts as plain text.
    if (text.size() > 2 && text.front() == '<' && text.back() == '>')
        return widgets::AddLocalizedLabel(go, text, Localization::Translate(text), {.size = size, .outline = 3}, color);
    return widgets::AddLabel(go, text, {.size = size, .outline = 3}, color);
}

std::string Tr(const std::string& key) {
    return Localization::Translate(key);
}

}  // namespace

HouseAdCard* HouseAdCard::Current() {
    return g_card;
}

HouseAdCard* HouseAdCard::Ensure() {
    if (g_card) return g_card;
    GameObject* root = GameObject::Create("HouseAdCanvas");
    engine::DontDestroyOnLoad(root);
    widgets::AddScreenCanvas(root, 1000);
    auto* c = root->AddComponent<HouseAdCard>();
    g_card = c;

    GameObject* cardGo = GameObject::Create("Card", root);
    engine::RectTransform::Of(cardGo)->FillParent();
    Img(cardGo, "White", kNight)->raycastTarget = true;  // the ad covers the game
    GameObject* frame = Node("Frame", cardGo, {0.5f, 0.5f}, {0, 40}, {920, 1320});
    Img(frame, "PanelPurple", kWhite, true)->raycastTarget = true;
    // The body: a click leaves the game for the promotion (Close is a button of its own).
    frame->AddComponent<engine::Button>()->AddListener([] { houseads::AdNetwork::Get().PressBody(); });
    Lbl(Node("Sponsor", frame, {0.5f, 1}, {0, -90}, {840, 90}), "<HOUSE_AD_TITLE>", 48, kGold);
    Img(Node("Glow", frame, {0.5f, 0.5f}, {0, 250}, {560, 560}), "Glow");
    Img(Node("Art", frame, {0.5f, 0.5f}, {-90, 250}, {380, 380}), "Booster_Ovni");
    Img(Node("Coin", frame, {0.5f, 0.5f}, {170, 140}, {200, 200}), "Coin");
    auto* pitchLabel = Lbl(Node("Pitch", frame, {0.5f, 0.5f}, {0, -120}, {800, 220}), "", 52, kWhite);
    auto* countLabel = Lbl(Node("Countdown", frame, {0.5f, 0.5f}, {0, -300}, {800, 100}), "", 56, kGold);
    Lbl(Node("More", frame, {0.5f, 0.5f}, {0, -400}, {820, 64}), "<HOUSE_AD_MORE>", 36, kWhite);
    GameObject* btnGo = Node("Close", frame, {0.5f, 0}, {0, 130}, {520, 150});
    Img(btnGo, "Button_Grey", kWhite, true)->raycastTarget = true;
    auto* btn = btnGo->AddComponent<TButton>();
    Lbl(Node("Label", btnGo, {0.5f, 0.5f}, {0, 0}, {500, 130}), "<HOUSE_AD_CLOSE>", 56, kWhite);
    btn->OnClickDown_zero.Add([] { houseads::AdNetwork::Get().PressClose(); });
    // Only this child is hidden. The component sits on the root, which stays active, so Update
    // goes on ticking the network while no ad shows.
    cardGo->SetActive(false);

    // The shown banners, one strip per view, under the card.
    HouseAdBanners::Build(root);

    c->card = cardGo;
    c->body = frame;
    c->pitch = pitchLabel;
    c->countdown = countLabel;
    c->closeButton = btn;
    return c;
}

void HouseAdCard::OnDestroy() {
    // A card destroyed while it holds the input must give it back, or the shared count of showing
    // panels would stay one too high and the OnHoldsInput listener would never hear false.
    Hold(false);
    if (g_card == this) g_card = nullptr;
}

void HouseAdCard::OnApplicationFocus(bool focused) {
    if (focused) OnWindowFocused.Raise();
}

void HouseAdCard::Hold(bool hold) {
    // Repeated calls with the same value do nothing, so each increment of the shared panel count
    // is matched by a single decrement.
    if (hold == holding_) return;
    holding_ = hold;
    if (hold)
        ++BackKey::PanelsShowing;
    else
        --BackKey::PanelsShowing;
    if (OnHoldsInput) OnHoldsInput(hold);
}

void HouseAdCard::Update() {
    houseads::AdNetwork& n = houseads::AdNetwork::Get();
    // The back key closes a card that showed before this frame (not the key that opened it).
    const std::uint64_t frame = engine::Time::FrameCount();
    if (wasShowing_ && n.Current() && shownFrame_ < frame && engine::Input::BackKeyDown()) n.PressClose();
    // Unscaled time keeps loads and the reward countdown moving while game time is slowed or
    // paused. Sync follows the tick so that a showing which starts or ends in it reaches the card
    // in the same frame.
    n.Tick(engine::Time::UnscaledDeltaTime());
    Sync();
    // A card hidden in frame 100 keeps the input until frame 101. If another ad is showing by
    // then, Sync has set wasShowing_ again and the hold carries on without a gap.
    if (!wasShowing_ && holding_ && hiddenFrame_ < frame) Hold(false);
}

void HouseAdCard::Sync() {
    houseads::AdNetwork& n = houseads::AdNetwork::Get();
    const houseads::Showing* s = n.Current();
    GameObject* c = card.Get();
    if (!c) return;
    if (!s) {
        if (wasShowing_) {
            c->SetActive(false);
            hiddenFrame_ = engine::Time::FrameCount();
        }
        wasShowing_ = false;
        return;
    }
    if (!wasShowing_) {
        c->SetActive(true);
        wasShowing_ = true;
        shownFrame_ = engine::Time::FrameCount();
        Hold(true);
        // No countdown value equals -1, so the first pass of a rewarded ad always writes its text.
        shownSeconds_ = -1;
        // Without consent the ad may not be picked for the player: the pitch for everyone.
        pitchKey_ = s->kind == houseads::AdKind::Rewarded ? "<HOUSE_AD_VIDEO>"
                    : s->personalised                     ? "<HOUSE_AD_PITCH>"
                                                          : "<HOUSE_AD_PITCH_GENERIC>";
        if (engine::Label* p = pitch.Get()) p->SetText(Tr(pitchKey_));
        // Interstitials return below before touching this label, so without the clearing they
        // would show the last text of an earlier rewarded ad.
        if (engine::Label* l = countdown.Get()) l->SetText("");
    }
    if (s->kind != houseads::AdKind::Rewarded) return;
    engine::Label* l = countdown.Get();
    if (!l) return;
    if (s->rewardGranted) {
        // Here 0 marks the earned text as written. The countdown never goes below 1, so the two
        // cannot be confused.
        if (shownSeconds_ != 0) l->SetText(Tr("<HOUSE_AD_REWARD_EARNED>"));
        shownSeconds_ = 0;
        return;
    }
    // With 5 seconds to wait and 3.2 elapsed, 1.8 rounds up to 2. The floor of 1 holds the display
    // at 1 until the network grants the reward, even if the time has run out.
    const int left = std::max(1, static_cast<int>(std::ceil(s->rewardSeconds - s->elapsed)));
    // The text is translated and set only when the whole second changes, not on every frame.
    if (left != shownSeconds_) {
        shownSeconds_ = left;
        l->SetText(Localization::Translate("<HOUSE_AD_REWARD_IN>", {std::to_string(left)}));
    }
}

void HouseAdCard::DumpState(nlohmann::json& out) const {
    const houseads::AdNetwork& n = houseads::AdNetwork::Get();
    const houseads::Showing* s = n.Current();
    out["showing"] = s ? (s->kind == houseads::AdKind::Rewarded ? "rewarded" : "interstitial") : "";
    out["rewardGranted"] = s && s->rewardGranted;
    bool banner = false;
    // Banners are independent of the full-screen showing, so this can be true while "showing" is
    // empty.
    for (const auto& v : houseads::BannerView::Live()) banner = banner || v->Drawn();
    out["banner"] = banner;
    out["adsShown"] = n.AdsShown();
    out["loadsAnswered"] = n.LoadsAnswered();
    out["pendingLoads"] = n.PendingLoads();
    out["personalised"] = s && s->personalised;
    // pitchKey_ keeps its last value after the card hides, hence the check for a current showing.
    out["pitch"] = s ? pitchKey_ : "";
    out["holdsInput"] = holding_;
    out["showsFailed"] = n.ShowsFailed();
    out["leftApplication"] = n.LeftApplication();
    out["link"] = n.LastLinkOpened();
}
