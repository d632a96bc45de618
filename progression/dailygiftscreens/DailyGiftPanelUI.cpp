/*
 * Shows the daily-gift pop-up: a list of day cards filled with reward tiles, whose opening,
 * picking and closing run as timed steps in Update. InitializePopUp reads the schedule, the next
 * index and readiness from the manager, fills pooled cards and lets the next Update start the
 * animation and the auto-pick timer. A tap or that timer leads to Give, which asks the manager
 * again, hands out the gift through the chest and lets the chest-closed event call ClosingEnd.
 * Fade callbacks carry the opening number they were made with, so one from an earlier opening does
 * nothing. The `clickable` flag gates both taps and ClosePopUp.
 */
#include <algorithm>
#include <cmath>

#include "engine/Time.h"
#include "engine/gfx/Layout.h"
#include "framework/Trace.h"
#include "framework/images/ImageDictionary.h"
#include "progression/chest/ChestEvents.h"
#include "progression/dailygift/DailyGiftManager.h"
#include "progression/dailygiftscreens/DailyGiftScreens.h"
#include "ui/localization/Localization.h"
#include "ui/sound/SoundSystem.h"
#include "ui/widgets/TButton.h"

namespace {

constexpr float kCardLookSeconds = 0.25f;
constexpr float kOpenFadeSeconds = 1.f;
constexpr float kCloseFadeSeconds = 0.5f;
// Delay between neighbouring cards: with five cards the last one starts to appear 0.4 s after the
// first.
constexpr float kCardStagger = 0.1f;

void SetAlpha(engine::Graphic* g, float a) {
    if (g) g->color.a = a;
}

}  // namespace

const char* ToString(DailyGiftStateEnum s) {
    switch (s) {
        case DailyGiftStateEnum::Opened: return "Opened";
        case DailyGiftStateEnum::ToOpen: return "ToOpen";
        case DailyGiftStateEnum::LockedIsNext: return "LockedIsNext";
        case DailyGiftStateEnum::Locked: return "Locked";
    }
    return "?";
}

// ------------------------------------------------------------------ one reward

std::string DailyReward_Slate::BoosterDuration(int minutesTotal) {
    int hours = minutesTotal / 60;
    int minutes = minutesTotal % 60;
    // A remainder of 59 minutes counts as a full hour: 59 gives one hour and 119 gives two.
    if (minutes == 59) {
        minutes = 0;
        ++hours;
    }
    // Under an hour only minutes are shown; 0 and 1 both take the singular word.
    if (hours <= 0) return std::to_string(minutes) + " " + Localization::Translate(minutes <= 1 ? "<MINUTE>" : "<MINUTES>");
    std::string text = std::to_string(hours);
    // Minutes after an hour get two digits, so 125 reads "2:05". The word follows the whole hours
    // alone, so 90 gives "1:30" with the singular.
    if (minutes > 0) text += ":" + std::string(minutes < 10 ? "0" : "") + std::to_string(minutes);
    return text + " " + Localization::Translate(hours <= 1 ? "<HOUR>" : "<HOURS>");
}

// Fills the tile for one reward. Without data or without an image the tile goes inactive, which
// also returns it to the card's free tiles. Otherwise ActivateSlate at the end makes it visible.
void DailyReward_Slate::Initialize(const std::optional<RewardData>& data) {
    if (engine::CanvasGroup* cg = myCG.Get()) cg->alpha = 0;
    myData = data;
    if (!data) {
        gameObject()->SetActive(false);
        return;
    }
    engine::SpritePtr sprite = ImageDictionary::GetImage(data->Sprite_Key);
    if (!sprite) {
        Trace::LogError("DailyGift: no image \"" + data->Sprite_Key + "\" for a reward; its tile is hidden");
        gameObject()->SetActive(false);
        return;
    }
    const engine::Color colour = ImageDictionary::GetColor(data->AmountColor_Key);
    if (engine::Image* i = myRewardImage.Get()) i->sprite = sprite;
    if (engine::Image* i = myRewardImage_Shine.Get()) i->sprite = sprite;
    if (engine::Label* l = myAmountText.Get()) {
        // The colour set here stays, while ActivateSlate writes the final text, where a booster's
        // amount turns into a duration.
        l->color = colour;
        l->SetText((data->HasPlus ? "+" : "") + std::to_string(data->Amount));
    }
    if (data->HasShineAnim) {
        if (engine::Image* i = myRewardImage.Get()) i->gameObject()->SetActive(false);
        if (engine::Image* i = myRewardImage_Shine.Get()) i->gameObject()->SetActive(true);
        // A sweep already under way is not restarted. A tile that was switched off had its flag
        // cleared in OnDisable, so its next use starts from the beginning.
        if (!shining_) {
            shining_ = true;
            shine_ = 0;
            shineWait_ = 0;
        }
    } else {
        if (engine::Image* i = myRewardImage.Get()) i->gameObject()->SetActive(true);
        if (engine::Image* i = myRewardImage_Shine.Get()) i->gameObject()->SetActive(false);
    }
    if (engine::Image* i = amountBackImage.Get()) i->gameObject()->SetActive(data->Amount > 0);
    ActivateSlate(false);
}

void DailyReward_Slate::ActivateSlate(bool VideoAd_watched) {
    if (engine::CanvasGroup* cg = myCG.Get()) cg->alpha = 1;
    if (!myData) return;
    // The video amount replaces the normal one; it is not added to it.
    const int amount = VideoAd_watched ? myData->VideoRewarded_Amount : myData->Amount;
    std::string text = std::to_string(amount);
    // A booster's amount is a number of minutes and is shown as a duration, without a plus sign
    // even when the reward asks for one.
    if (myData->Currency_Key == "Booster")
        text = BoosterDuration(amount);
    else if (myData->HasPlus)
        text = "+" + text;
    if (engine::Label* l = myAmountText.Get()) l->SetText(text);
}

void DailyReward_Slate::Update() {
    if (!shining_) return;
    const float dt = engine::Time::DeltaTime();
    // Between two sweeps only the pause runs down. The frame that ends it resets the progress, and
    // the next frame moves the sweep.
    if (shineWait_ > 0) {
        shineWait_ -= dt;
        if (shineWait_ <= 0) shine_ = 0;
        return;
    }
    // Progress runs from 0 to 1. A duration of zero finishes the pass in one frame instead of
    // dividing by zero.
    shine_ = std::min(1.f, shine_ + (ShineDuration > 0 ? dt / ShineDuration : 1.f));
    // The sweep: the shine image brightens and fades across one pass.
    if (engine::Image* i = myRewardImage_Shine.Get()) {
        // Half a sine wave: the glow is 0 at both ends and 1 in the middle, where the blue channel
        // falls to 0.75 and tints the image before it returns to white.
        const float glow = std::sin(shine_ * 3.14159265f);
        i->color = {1, 1, 1 - 0.25f * glow, 1};
    }
    if (shine_ >= 1) shineWait_ = ShineDelay;
}

void DailyReward_Slate::OnDisable() { shining_ = false; }

// A cloned tile starts with references to the template's parts, and remapping points them at its
// own. A new reference field must be added here too, or clones would draw into the template.
void DailyReward_Slate::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(myRewardImage);
    map.RemapField(myRewardImage_Shine);
    map.RemapField(amountBackImage);
    map.RemapField(myAmountText);
    map.RemapField(myCG);
}

void DailyReward_Slate::DumpState(nlohmann::json& out) const {
    if (const engine::Label* l = myAmountText.Get()) out["amount"] = l->text();
    out["sprite"] = myData ? myData->Sprite_Key : "";
}

// ------------------------------------------------------------------ one day's card

void DailyGiftSlate::Awake() {
    // The guard keeps a repeated Awake from adding a second handler, which would run the action
    // twice for one tap.
    if (bound_) return;
    bound_ = true;
    if (TButton* b = button.Get()) b->OnClick.Add([this] { Clicked(); });
}

// Takes an inactive tile from the pool or clones the template. The tile is active on return, so
// the next call does not hand out the same one. Null means there is no template.
DailyReward_Slate* DailyGiftSlate::FreeTile() {
    for (auto& w : Pool_Reward)
        if (DailyReward_Slate* t = w.Get(); t && !t->gameObject()->ActiveSelf()) {
            t->gameObject()->SetActive(true);
            return t;
        }
    DailyReward_Slate* original = Original_Reward.Get();
    if (!original) return nullptr;
    DailyReward_Slate* t = engine::Instantiate(original, gameObject());
    t->gameObject()->SetActive(true);
    Pool_Reward.emplace_back(t);
    return t;
}

void DailyGiftSlate::Initialize(int index, std::shared_ptr<DailyGift> Gift, ClickAction callbackOnClick,
                                std::function<void()> initFinished) {
    myIndex = index;
    myGift = std::move(Gift);
    // The old action is dropped first and set again only for a card that can be opened, so a
    // reused card cannot keep the click of its earlier day.
    OnClick = nullptr;
    // Inactive means free: hiding the earlier tiles is what lets FreeTile use them again below.
    for (auto& w : Pool_Reward)
        if (DailyReward_Slate* t = w.Get()) t->gameObject()->SetActive(false);

    DailyGiftManager_Template* m = DailyGiftManager_Template::i();
    const int n = m ? m->NextGiftIndex() : 0;
    // With a next index of 2, cards 0 and 1 are opened, 3 and later are locked, and card 2 depends
    // on readiness. Without a manager, or before a check has answered, the next card shows as
    // locked.
    if (index < n)
        myState = DailyGiftStateEnum::Opened;
    else if (index > n)
        myState = DailyGiftStateEnum::Locked;
    else
        myState = m && m->Instant_Gift_Rdy() ? DailyGiftStateEnum::ToOpen : DailyGiftStateEnum::LockedIsNext;

    const bool toOpen = myState == DailyGiftStateEnum::ToOpen;
    const bool locked = myState == DailyGiftStateEnum::LockedIsNext || myState == DailyGiftStateEnum::Locked;
    if (engine::GameObject* g = CurrentGO.Get()) g->SetActive(toOpen);
    if (engine::GameObject* g = UpcomingGO.Get()) g->SetActive(locked);
    if (engine::GameObject* g = PastGO.Get()) g->SetActive(myState == DailyGiftStateEnum::Opened);
    if (engine::RectTransform* rt = myRT.Get()) rt->SetHeight(toOpen ? TALL : SHORT);
    if (toOpen) OnClick = std::move(callbackOnClick);
    engine::GameObject* spawn = toOpen ? Spawn_Current.Get() : locked ? Spawn_UpComing.Get() : Spawn_Past.Get();
    if (myGift && spawn) {
        for (const RewardData& r : myGift->Rewards) {
            DailyReward_Slate* tile = FreeTile();
            // The template is missing, so further rewards would fail in the same way.
            if (!tile) break;
            tile->gameObject()->SetParent(spawn);
            if (auto* rt = engine::RectTransform::Of(tile->gameObject())) rt->localScale = {1, 1, 1};
            tile->Initialize(r);
        }
    }
    // Called even when the card has no gift or no place for tiles, because the pop-up counts these
    // calls and starts its opening at the last one.
    if (initFinished) initFinished();
    for (auto& w : DayTexts)
        if (engine::Label* l = w.Get()) l->SetText(std::to_string(index + 1));
}

void DailyGiftSlate::Clicked() {
    if (!OnClick) return;
    if (SoundSystem* s = SoundSystem::i()) s->PlayClipAlias("click");
    // A copy is called, because the action may set this card up again and so clear OnClick while
    // it is running.
    auto action = OnClick;
    action(myIndex, myGift, this);
}

// Sets only the goal; Update moves the card's look towards it, so a change of mind half-way turns
// round smoothly.
void DailyGiftSlate::SetActiveLook(bool active) { active_ = active; }

void DailyGiftSlate::Update() {
    const float target = active_ ? 1.f : 0.f;
    // The exact comparison of floats is sound here: the min and max below land on the target
    // itself, so the look settles and later frames do nothing.
    if (look_ == target) return;
    const float step = engine::Time::DeltaTime() / kCardLookSeconds;
    look_ = target > look_ ? std::min(target, look_ + step) : std::max(target, look_ - step);
    if (auto* rt = engine::RectTransform::Of(gameObject())) {
        // The scale runs from 0.85 to 1 and the alpha from 0 to 1 with the same value; half-way
        // the card is at 0.925 and half transparent.
        const float s = 0.85f + 0.15f * look_;
        rt->localScale = {s, s, 1};
    }
    if (auto* cg = gameObject()->GetComponent<engine::CanvasGroup>()) cg->alpha = look_;
}

void DailyGiftSlate::RemapReferences(const engine::CloneMap& map) {
    for (auto& w : DayTexts) map.RemapField(w);
    map.RemapField(CurrentGO);
    map.RemapField(UpcomingGO);
    map.RemapField(PastGO);
    map.RemapField(myRT);
    map.RemapField(Original_Reward);
    map.RemapField(Spawn_Past);
    map.RemapField(Spawn_Current);
    map.RemapField(Spawn_UpComing);
    map.RemapField(button);
    // The pool is remapped as well, so that a cloned card does not hide and refill the tiles of
    // the card it came from.
    for (auto& w : Pool_Reward) map.RemapField(w);
}

void DailyGiftSlate::DumpState(nlohmann::json& out) const {
    out["index"] = myIndex;
    out["state"] = ToString(myState);
    if (const engine::RectTransform* rt = myRT.Get()) out["height"] = rt->sizeDelta.y;
    out["active"] = active_;
    nlohmann::json tiles = nlohmann::json::array();
    for (const auto& w : Pool_Reward)
        if (const DailyReward_Slate* t = w.Get(); t && t->gameObject()->ActiveSelf())
            if (const engine::Label* l = t->myAmountText.Get()) tiles.push_back(l->text());
    out["tiles"] = tiles;
}

// ------------------------------------------------------------------ the pop-up

DailyGiftPanelUI::DailyGiftPanelUI(const DailyGiftPanelUI& o)
    : ComponentT(o),
      myCG(o.myCG),
      scrollRect(o.scrollRect),
      fadeImage(o.fadeImage),
      particles(o.particles),
      whiteText(o.whiteText),
      redShadow(o.redShadow),
      SlatePool(o.SlatePool),
      OriginalSlate(o.OriginalSlate),
      CloneTo(o.CloneTo),
      closeBtn(o.closeBtn) {}

// Covers the same fields that the copy constructor takes over. Timers, steps and callbacks are
// left out there, so a clone starts at rest.
void DailyGiftPanelUI::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(myCG);
    map.RemapField(scrollRect);
    map.RemapField(fadeImage);
    map.RemapField(particles);
    map.RemapField(whiteText);
    map.RemapField(redShadow);
    for (auto& w : SlatePool) map.RemapField(w);
    map.RemapField(OriginalSlate);
    map.RemapField(CloneTo);
    map.RemapField(closeBtn);
}

void DailyGiftPanelUI::Awake() {
    AndroidBackClosable = true;
    if (bound_) return;
    bound_ = true;
    if (TButton* b = closeBtn.Get()) b->OnClick.Add([this] { ClosePopUp(); });
}

void DailyGiftPanelUI::OnEnable() { clickable = false; }

void DailyGiftPanelUI::OnDestroy() { StopListeningToChest(); }

// The delay is counted down in Update, so it stands still while the panel does not update. Even a
// delay of 0 does not run inside this call.
void DailyGiftPanelUI::After(float seconds, std::function<void()> action) {
    steps_.push_back({seconds, std::move(action)});
}

DailyGiftSlate* DailyGiftPanelUI::FreeSlate() {
    for (auto& w : SlatePool)
        if (DailyGiftSlate* s = w.Get(); s && !s->gameObject()->ActiveSelf()) {
            s->gameObject()->SetActive(true);
            // Each card goes in front of those placed before it, so the last day ends up as the
            // first sibling and the first day as the last.
            s->gameObject()->SetAsFirstSibling();
            return s;
        }
    DailyGiftSlate* original = OriginalSlate.Get();
    engine::GameObject* parent = CloneTo.Get();
    if (!original || !parent) return nullptr;
    DailyGiftSlate* s = engine::Instantiate(original, parent);
    if (auto* rt = engine::RectTransform::Of(s->gameObject())) rt->localScale = {1, 1, 1};
    s->gameObject()->SetActive(true);
    s->gameObject()->SetAsFirstSibling();
    SlatePool.emplace_back(s);
    return s;
}

void DailyGiftPanelUI::SetParticleAlpha(float a) {
    particleAlpha_ = a;
    SetAlpha(particles.Get(), a);
}

void DailyGiftPanelUI::FadeParticles(float from, float to) {
    particleFade_ = {true, from, to, 0};
    // The start value is applied at once, so the particles do not show their earlier alpha until
    // the next Update.
    SetParticleAlpha(from);
}

void DailyGiftPanelUI::InitializePopUp() {
    // From here on, fade callbacks made for an earlier opening no longer match and return without
    // effect. Delayed steps are simply thrown away.
    ++opening_;
    steps_.clear();
    fade_ = Fade();
    // Cleared for each opening, so a caller has to set its close callback after this call.
    OnClosePopUp = nullptr;
    clickable = false;
    phase_ = "opening";
    if (engine::CanvasGroup* cg = myCG.Get()) {
        // The panel is invisible until OpenAnimation but already takes the taps, so none reach the
        // screen below meanwhile.
        cg->alpha = 0;
        cg->blocksRaycasts = true;
    }
    DailyGiftManager_Template* m = DailyGiftManager_Template::i();
    const int r = m ? m->ResetOnFail() : 0;
    if (engine::Image* i = redShadow.Get()) i->SetEnabled(r <= 0);
    if (engine::GameObject* g = whiteText.Get()) g->SetActive(r > 0);
    SetParticleAlpha(0);
    particleFade_.running = false;
    // All cards go back to the pool before the new ones are taken, whatever the length of the last
    // schedule.
    for (auto& w : SlatePool)
        if (DailyGiftSlate* s = w.Get()) s->gameObject()->SetActive(false);
    if (!m) {
        Trace::LogError("DailyGift: the daily gift is not running; the pop-up closes");
        ClosingEnd();
        return;
    }
    const auto& schedule = m->DailyGiftScheduleList();
    // Shared by the cards' callbacks, which count it down; with five days the fifth call completes
    // the set.
    auto count = std::make_shared<int>(static_cast<int>(schedule.size()));
    const int opening = opening_;
    auto completed = [this, opening] {
        // Only a flag is set. The animation starts in the next Update, once this method has
        // finished with all cards.
        if (opening == opening_) framePending_ = true;
    };
    // With an empty schedule no card would ever report, and the pop-up would stay invisible while
    // blocking taps.
    if (*count == 0) completed();
    const int next = m->NextGiftIndex();
    for (std::size_t i = 0; i < schedule.size(); ++i) {
        DailyGiftSlate* slate = FreeSlate();
        if (!slate) {
            Trace::LogError("DailyGift: no card template; the pop-up shows no days");
            completed();
            break;
        }
        if (static_cast<int>(i) == next) centerOn = slate->myRT;
        // Cards start with their look turned off and are turned on one after another once the
        // opening fade is over.
        slate->SetActiveLook(false);
        slate->Initialize(
            static_cast<int>(i), schedule[i],
            [this](int index, std::shared_ptr<DailyGift> gift, DailyGiftSlate* s) { OnSlateClicked(index, gift, s); },
            [count, completed] {
                if (--*count == 0) completed();
            });
    }
}

void DailyGiftPanelUI::CenterOnNext() {
    engine::ScrollRect* sr = scrollRect.Get();
    engine::RectTransform* card = centerOn.Get();
    if (!sr || !card || !sr->content.Get()) return;
    engine::RectTransform* content = sr->content.Get();
    // Cards were just cloned or switched on, so the content's height and their positions are out
    // of date until the layout is rebuilt.
    engine::LayoutRebuilder::ForceRebuildLayoutImmediate(content);
    // The card's height above the content's bottom edge.
    const float height = content->rect().height;
    // Adding the anchored position turns an offset from the top into a height from the bottom: a
    // content of 2000 with a card at -600 gives 1400.
    const float y = height + card->anchoredPosition.y;
    const engine::Vector2 now = sr->normalizedPosition();
    sr->SetNormalizedPosition({now.x, CentredPosition(y, height, CENTER_OFFSET)});
}

float DailyGiftPanelUI::CentredPosition(float y, float contentHeight, float offset) {
    // The result is a scroll position from 0, the bottom, to 1, the top. With an offset of 0, a
    // height of 1500 leaves a range of 1000, and y = 941 gives 500 / 1000 = 0.5.
    const float range = contentHeight - 2 * offset - 500;
    // The content leaves nothing to scroll over, and dividing by the range would fail or flip the
    // sign. The nearer end is chosen: at a height of 400, y = 300 gives 1 and y = 200 gives 0.
    if (range <= 0) return y > contentHeight / 2 ? 1.f : 0.f;
    return std::clamp(std::clamp(y - offset - 441, 0.f, range) / range, 0.f, 1.f);
}

void DailyGiftPanelUI::OpenAnimation() {
    if (engine::CanvasGroup* cg = myCG.Get()) cg->alpha = 1;
    FadeParticles(0, 1);
    const int opening = opening_;
    fade_ = {true, 0, 1, 0, kOpenFadeSeconds, [this, opening] {
                 if (opening != opening_) return;
                 int k = 0;
                 // InitializePopUp fills the pool from its start, so this order is the order of
                 // the days. Inactive leftovers are skipped and take up no delay.
                 for (auto& w : SlatePool) {
                     DailyGiftSlate* s = w.Get();
                     if (!s || !s->gameObject()->ActiveSelf()) continue;
                     // The card may be destroyed before its delay is over, so the step holds it
                     // weakly.
                     engine::Weak<DailyGiftSlate> card(s);
                     After(kCardStagger * static_cast<float>(k++), [card] {
                         if (DailyGiftSlate* c = card.Get()) c->SetActiveLook(true);
                     });
                 }
                 // Taps count only from here. No opening number is needed, as a new opening clears
                 // the pending steps.
                 After(OPEN_ANIM_TIME, [this] {
                     clickable = true;
                     phase_ = "open";
                 });
             }};
    // The fade image must cover the cards from the first visible frame; Update touches it only
    // from the next frame on.
    if (engine::Image* i = fadeImage.Get()) SetAlpha(i, 1);
}

void DailyGiftPanelUI::OnSlateClicked(int, std::shared_ptr<DailyGift>, DailyGiftSlate*) {
    if (!clickable) return;
    // The timer stops before the gift is given, so that a tap and the auto-pick cannot both give
    // one.
    autoPick_.running = false;
    Give();
}

void DailyGiftPanelUI::Give() {
    DailyGiftManager_Template* m = DailyGiftManager_Template::i();
    if (!m) {
        ClosePopUp();
        ClosingEnd();
        return;
    }
    // The answer may come later, after the online clock, when the panel may already be gone. The
    // weak reference makes that answer do nothing.
    engine::Weak<DailyGiftPanelUI> self(this);
    m->IsGiftReady([self](bool ready) {
        DailyGiftPanelUI* p = self.Get();
        if (!p) return;
        // Readiness can differ from what the cards showed when they were filled. Then the pop-up
        // closes without a gift and without waiting for a chest.
        if (!ready) {
            p->ClosePopUp();
            p->ClosingEnd();
            return;
        }
        DailyGiftManager_Template* manager = DailyGiftManager_Template::i();
        if (manager) manager->GivePlayerDailyGift(true);
        // A listener left from an earlier gift would call ClosingEnd a second time.
        p->StopListeningToChest();
        p->chestToken_ = GEvent_ChestPopUp_Closed::RegisterListener(
            [self](GEvent_ChestPopUp_Closed&) {
                if (DailyGiftPanelUI* q = self.Get()) q->ClosingEnd();
            },
            p);
        // Set before ClosePopUp, which changes the phase only when it is "open", so the panel
        // stays marked as waiting for the chest.
        p->phase_ = "chest";
        p->ClosePopUp();
    });
}

void DailyGiftPanelUI::StopListeningToChest() {
    if (chestToken_) GEvent_ChestPopUp_Closed::UnregisterListener(chestToken_);
    // Clearing the token makes a second call harmless; this runs from several places, including
    // the chest event itself.
    chestToken_ = {};
}

// Hides the cards and the panel but leaves the object active, so Update can still run the steps
// and the final fade. It does nothing before the opening is complete or when called twice.
void DailyGiftPanelUI::ClosePopUp() {
    if (!clickable) return;
    clickable = false;
    if (phase_ == "open") phase_ = "closed";
    for (auto& w : SlatePool)
        if (DailyGiftSlate* s = w.Get(); s && s->gameObject()->ActiveSelf()) s->SetActiveLook(false);
    FadeParticles(1, 0);
    const int opening = opening_;
    After(CLOSE_ANIM_TIME, [this, opening] {
        if (opening != opening_) return;
        if (engine::CanvasGroup* cg = myCG.Get()) {
            cg->alpha = 0;
            // Invisible from now on: the screen below takes the taps again.
            cg->blocksRaycasts = false;
        }
    });
}

void DailyGiftPanelUI::ClosingEnd() {
    StopListeningToChest();
    phase_ = "ending";
    const int opening = opening_;
    fade_ = {true, 0, 1, 0, kCloseFadeSeconds, [this, opening] {
                 if (opening != opening_) return;
                 if (engine::CanvasGroup* cg = myCG.Get()) cg->alpha = 0;
                 phase_ = "idle";
                 autoPick_.running = false;
                 if (OnClosePopUp) OnClosePopUp();
                 gameObject()->SetActive(false);
             }};
    // An inactive object gets no Update, so the fade would never finish and the close callback
    // would never come. The end is run at once instead.
    if (!gameObject()->ActiveInHierarchy()) {
        // Not on the screen: nothing to fade.
        auto done = std::move(fade_.done);
        // The fade is cleared before its end runs, since the close callback may open the pop-up
        // again and start a new one.
        fade_ = Fade();
        if (done) done();
    }
}

void DailyGiftPanelUI::Update() {
    const float dt = engine::Time::DeltaTime();
    if (framePending_) {
        framePending_ = false;
        OpenAnimation();
        // A timer still running from before keeps its elapsed time instead of starting over.
        if (!autoPick_.running) autoPick_ = {true, 0};
        CenterOnNext();
        // The first frame ends here, so its duration is not taken off the animation it has just
        // started.
        return;
    }
    if (fade_.running) {
        fade_.t += fade_.seconds > 0 ? dt / fade_.seconds : 1.f;
        // The progress may pass 1 in the last frame, for example 1.1, so the value is capped at
        // the end of the fade.
        const float v = fade_.from + (fade_.to - fade_.from) * std::min(1.f, fade_.t);
        // The fade in front of the cards clears as the value rises.
        if (engine::Image* i = fadeImage.Get()) SetAlpha(i, 1 - v);
        if (fade_.t >= 1) {
            fade_.running = false;
            // Taken out first, because the callback may start another fade, which must not be
            // overwritten afterwards.
            auto done = std::move(fade_.done);
            fade_.done = nullptr;
            if (done) done();
        }
    }
    if (particleFade_.running) {
        particleFade_.elapsed += dt;
        const float t = std::clamp(particleFade_.elapsed / 1.f, 0.f, 1.f);
        SetParticleAlpha(particleFade_.from + (particleFade_.to - particleFade_.from) * t);
        if (particleFade_.elapsed > 1.f) particleFade_.running = false;
    }
    if (!steps_.empty()) {
        // Due actions are collected first and run after the loop. They may add steps or clear the
        // list, which would break the iterator. Those due in the same frame run in the order they
        // were added.
        std::vector<std::function<void()>> due;
        for (auto it = steps_.begin(); it != steps_.end();) {
            it->at -= dt;
            if (it->at <= 0) {
                due.push_back(std::move(it->action));
                it = steps_.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& a : due)
            if (a) a();
    }
    if (autoPick_.running) {
        autoPick_.elapsed += dt;
        // The time counts from the first frame of the opening, animation included, and the gift is
        // then given without a tap.
        if (autoPick_.elapsed > static_cast<float>(AutoPickTime)) {
            autoPick_.running = false;
            Give();
        }
    }
}

void DailyGiftPanelUI::DumpState(nlohmann::json& out) const {
    out["clickable"] = clickable;
    out["phase"] = phase_;
    out["autoPick"] = autoPick_.running;
    out["autoPickElapsed"] = autoPick_.elapsed;
    out["particles"] = particleAlpha_;
    if (const engine::CanvasGroup* cg = myCG.Get()) out["alpha"] = cg->alpha;
    nlohmann::json cards = nlohmann::json::array();
    for (const auto& w : SlatePool)
        if (const DailyGiftSlate* s = w.Get(); s && s->gameObject()->ActiveSelf()) {
            nlohmann::json c;
            s->DumpState(c);
            cards.push_back(c);
        }
    out["cards"] = cards;
}
