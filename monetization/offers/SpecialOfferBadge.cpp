// The home screen's special-offer badge (SpecialOfferUI) and its view.
#include <algorithm>

#include "engine/gfx/Graphic.h"
#include "framework/Extensions.h"
#include "framework/GEvents.h"
#include "framework/Trace.h"
#include "framework/config/RemoteConfigModels.h"
#include "framework/time/TimeSystem.h"
#include "monetization/offers/InternalAdsManager.h"
#include "monetization/offers/OffersArt.h"
#include "monetization/offers/SpecialOfferPopUp.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "player/profile/RewardData.h"
#include "ui/localization/Localization.h"
#include "ui/widgets/TButton.h"

using engine::GameObject;

namespace special_offer_detail {
// Both functions are defined in SpecialOfferPopUp.cpp and declared by hand here, so a changed
// signature there must be repeated here or the link fails. Sharing them keeps the badge and the
// pop-up agreed on which rewards count as the first two.
std::vector<RewardData> Rewards(const SpecialOfferData& offer);
bool FillSlot(const std::vector<RewardData>& rewards, std::size_t index, engine::GameObject* slot,
              const std::vector<engine::Image*>& images, engine::Label* amount);
}  // namespace special_offer_detail

namespace {

Profile* CurrentProfile() { return ProfileServices::Get().Profile_(); }

// Turns the weak references into plain pointers and drops those whose image is gone. The result is
// for immediate use, not for keeping.
std::vector<engine::Image*> Live(const std::vector<engine::Weak<engine::Image>>& images) {
    std::vector<engine::Image*> out;
    for (const auto& i : images)
        if (engine::Image* p = i.Get()) out.push_back(p);
    return out;
}

}  // namespace

// Copies the references and the origin. The listener token, tick id, flags and reset count keep
// their defaults, because they belong to the source's own registrations: a clone holding the
// source's tick id would stop the source's countdown. The clone registers for itself through
// Listen.
SpecialOfferUI::SpecialOfferUI(const SpecialOfferUI& o)
    : ComponentT(o),
      button(o.button),
      origin(o.origin),
      titleText(o.titleText),
      timeText(o.timeText),
      booster1Amount(o.booster1Amount),
      booster2Amount(o.booster2Amount),
      booster1Images(o.booster1Images),
      booster2Images(o.booster2Images),
      booster1Slot(o.booster1Slot),
      booster2Slot(o.booster2Slot) {}

// Each reference copied by the copy constructor needs its line here, or the clone would go on
// changing the source's labels and slots.
void SpecialOfferUI::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(button);
    map.RemapField(titleText);
    map.RemapField(timeText);
    map.RemapField(booster1Amount);
    map.RemapField(booster2Amount);
    for (auto& i : booster1Images) map.RemapField(i);
    for (auto& i : booster2Images) map.RemapField(i);
    map.RemapField(booster1Slot);
    map.RemapField(booster2Slot);
}

void SpecialOfferUI::Awake() { Listen(); }

void SpecialOfferUI::Listen() {
    // Once: an earlier registration is removed first.
    if (activeToken_) GEvent_ActiveSpecialOffer::UnregisterListener(activeToken_);
    // The callback holds a plain `this`, so the token has to be unregistered before the badge
    // goes; OnDestroy and the destructor both see to that.
    activeToken_ = GEvent_ActiveSpecialOffer::RegisterListener(
        [this](GEvent_ActiveSpecialOffer& e) { ActiveSpecialOfferListener(e); }, this);
    // The click is bound once however often Listen runs, as a second binding would open the offer
    // twice for one press. With no button yet the flag stays false, so a later Listen tries again.
    if (!clickBound_)
        if (TButton* b = button.Get()) {
            b->OnClick.Add([this] { ShowSpecialOffer(); });
            clickBound_ = true;
        }
}

void SpecialOfferUI::OnDisable() { StopTicking(); }

void SpecialOfferUI::OnDestroy() {
    StopTicking();
    if (activeToken_) GEvent_ActiveSpecialOffer::UnregisterListener(activeToken_);
    // Clearing the token keeps the destructor, which runs later, from unregistering it a second
    // time.
    activeToken_ = {};
}

SpecialOfferUI::~SpecialOfferUI() {
    StopTicking();
    if (activeToken_) GEvent_ActiveSpecialOffer::UnregisterListener(activeToken_);
}

// An id of 0 means no subscription, so this can be called repeatedly and from several places.
void SpecialOfferUI::StopTicking() {
    if (tickId_) TimeSystem::OnTimerUpdate.Remove(tickId_);
    tickId_ = 0;
}

// In the badge made by Build the button sits on the badge's own object, so both calls reach the
// same object. They differ when the button is placed on another one.
void SpecialOfferUI::Show(bool active) {
    shown_ = active;
    if (TButton* b = button.Get()) b->gameObject()->SetActive(active);
    gameObject()->SetActive(active);
}

// Writes the title and the two reward slots from the profile's running offer. Without a profile or
// an offer both slots are hidden and the title keeps its earlier text.
void SpecialOfferUI::Fill() {
    Profile* p = CurrentProfile();
    if (!p || !p->CurrentSpecialOffer()) {
        Trace::LogError("SpecialOfferUI: an offer runs but the profile holds none; the badge shows no rewards");
        if (GameObject* s = booster1Slot.Get()) s->SetActive(false);
        if (GameObject* s = booster2Slot.Get()) s->SetActive(false);
        return;
    }
    const SpecialOfferData& offer = *p->CurrentSpecialOffer();
    const std::vector<RewardData> rewards = special_offer_detail::Rewards(offer);
    // Both slots are filled before either result is tested, so the second is also set or hidden
    // when the first has no reward. An offer with one readable reward gives true and false, and
    // the log reports 1.
    const bool first = special_offer_detail::FillSlot(rewards, 0, booster1Slot.Get(), Live(booster1Images),
                                                      booster1Amount.Get());
    const bool second = special_offer_detail::FillSlot(rewards, 1, booster2Slot.Get(), Live(booster2Images),
                                                       booster2Amount.Get());
    if (!first || !second)
        Trace::LogError("SpecialOfferUI: the offer '" + offer.ID + "' has fewer than two rewards; the badge shows " +
                        std::to_string(std::min<std::size_t>(rewards.size(), 2)));
    if (engine::Label* t = titleText.Get()) t->SetText(Localization::TranslateNoError(offer.titleKey));
}

void SpecialOfferUI::ActiveSpecialOfferListener(const GEvent_ActiveSpecialOffer& payload) {
    if (payload.active) {
        Fill();
        Show(true);
        // A repeated start event must not leave two subscriptions, as the id of the first would be
        // overwritten and could no longer be removed.
        StopTicking();
        // The tick holds a weak reference, so a tick arriving after the badge is gone does
        // nothing.
        engine::Weak<SpecialOfferUI> self(this);
        tickId_ = TimeSystem::OnTimerUpdate.Add([self](DateTime now) {
            if (SpecialOfferUI* b = self.Get()) b->OnTimeUpdateListener(now);
        });
        // Shows the time at once instead of waiting for the next tick. It comes after the
        // subscription so that an offer already over is also ended here, with the new tick removed
        // again.
        OnTimeUpdateListener(DateTime::Now());
    } else {
        StopTicking();
        Show(false);
    }
}

void SpecialOfferUI::OnTimeUpdateListener(DateTime now) {
    Profile* p = CurrentProfile();
    if (!p) return;
    // The time left turns negative once the finish time has passed. The text is clamped to zero,
    // so an offer that ended 5 seconds ago shows zero time, while the unclamped value decides
    // below whether the offer is over.
    const TimeSpan left = p->SpecialOfferFinishTime() - now;
    if (engine::Label* t = timeText.Get())
        t->SetText(Extensions::ToString_HourToSeconds_hmsFormat(Extensions::TimeSpan(std::max<int64_t>(left.Ticks, 0))));
    if (left.Ticks > 0) return;
    // Over: the offer ends here; the badge says nothing to the others.
    ++resets_;
    // A missing manager skips the reset, but the badge is still hidden and its ticking stopped, so
    // the ending is not repeated on each tick.
    if (InternalAdsManager* m = InternalAdsManager::i()) m->ResetSpecialOffer();
    Show(false);
    StopTicking();
}

void SpecialOfferUI::ShowSpecialOffer() {
    InternalAdsManager* m = InternalAdsManager::i();
    if (!m) {
        Trace::LogWarning("SpecialOfferUI: no own-offers manager; the offer cannot be shown");
        return;
    }
    // The badge has nothing to do after the pop-up.
    m->OpenSpecialOffer(origin);
}

void SpecialOfferUI::DumpState(nlohmann::json& out) const {
    out["shown"] = shown_;
    out["ticking"] = tickId_ != 0;
    out["origin"] = OriginName(origin);
    out["time"] = timeText ? timeText->text() : std::string();
    out["title"] = titleText ? titleText->text() : std::string();
    out["resets"] = resets_;
}

// ------------------------------------------------------------------ the view

namespace special_offer_badge {

SpecialOfferUI* Build(GameObject* homeCanvas) {
    using namespace offers_art;
    // Top left, over the arena card's left edge, below the arena's name.
    GameObject* root = widgets::Node("SpecialOfferBadge", homeCanvas, {0, 1}, {175, -700}, {300, 330});
    Img(root, "Offer_Badge")->raycastTarget = true;
    TButton* button = widgets::AddAnimatedButton(root);
    engine::Label* title = Lbl(Node("Title", root, {0, 110}, {270, 70}), "", 34, kGold);
    // Makes one reward slot and hands back its picture and amount label. Both hang under the slot
    // object, so switching that object off hides the whole reward. Slots 130 wide at -68 and 68
    // leave a gap of 6 between them.
    auto slot = [&](const char* name, float x, engine::Image** image, engine::Label** amount) {
        GameObject* s = Node(name, root, {x, 10}, {130, 140});
        *image = Picture(Node("Picture", s, {0, 18}, {96, 96}), "Coin");
        *amount = Lbl(Node("Amount", s, {0, -52}, {130, 50}), "", 32);
        return s;
    };
    engine::Image *image1 = nullptr, *image2 = nullptr;
    engine::Label *amount1 = nullptr, *amount2 = nullptr;
    GameObject* slot1 = slot("Reward1", -68, &image1, &amount1);
    GameObject* slot2 = slot("Reward2", 68, &image2, &amount2);
    GameObject* timer = Node("Timer", root, {0, -112}, {270, 60});
    Img(timer, "Bar_Back", kWhite, true);
    Img(Node("Clock", timer, {-108, 0}, {46, 46}), "Icon_Clock");
    // The text's rect begins at 22 - 105 = -83, just right of the clock, which ends at -108 + 23 =
    // -85.
    engine::Label* time = Lbl(Node("Time", timer, {22, 0}, {210, 50}), "", 30);

    auto* badge = root->AddComponent<SpecialOfferUI>();
    // The fields are set before Listen below, which reads `button` to bind the click.
    badge->button = button;
    badge->origin = OriginEnums::MENU;
    badge->titleText = title;
    badge->timeText = time;
    badge->booster1Amount = amount1;
    badge->booster2Amount = amount2;
    badge->booster1Images = {image1};
    badge->booster2Images = {image2};
    badge->booster1Slot = slot1;
    badge->booster2Slot = slot2;
    // Listening from now on, also while hidden (the home screen may not be active yet).
    badge->Listen();
    root->SetActive(false);
    return badge;
}

}  // namespace special_offer_badge
