/*
 * Drives the home screen's challenge button from the running challenge, the profile's points and
 * the online clock. Initialize settles what is shown, and runs again after a debug event, after a
 * re-enable and when a finished challenge has been reset. Two game events request the bar
 * animation and the reward track, and their callbacks are kept until the work is done, so the
 * sender can wait on them. Update is the one place where time advances: it moves the scale
 * animation, the bar and the countdown to the next set-up. Listeners must be in place before
 * Initialize runs, because it removes them when no challenge is running.
 */
#include "progression/challengescreens/ChallengesUIController.h"

#include <algorithm>

#include "engine/Time.h"
#include "engine/gfx/RectTransform.h"
#include "framework/DebugEvent.h"
#include "framework/Extensions.h"
#include "framework/Trace.h"
#include "framework/remote/RemoteConfigManager.h"
#include "framework/time/TimeSystem.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "progression/challenges/ChallengesManager.h"
#include "progression/challengescreens/ChallengesPopUp.h"
#include "ui/popups/PopUps.h"
#include "ui/widgets/TButton.h"

namespace {

// Must stay shorter than REINIT_DELAY. With a longer time, Initialize would find the button still
// active, skip the Show, and the unfinished Hide would then switch the button off.
constexpr float kAnimSeconds = 0.25f;

Profile* CurrentProfile() { return ProfileServices::Get().Profile_(); }

std::optional<ChallengeData> Running() {
    ChallengesManager* m = ChallengesManager::i();
    return m ? m->CurrentChallenge() : std::nullopt;
}

int Points() {
    Profile* p = CurrentProfile();
    return p ? p->ChallengePoints() : 0;
}

// The points the bar last stood at, which may trail Points(). Without a manager the two are equal,
// so there is no gain to animate.
int LastPoints() {
    ChallengesManager* m = ChallengesManager::i();
    return m ? m->LastChallengePoints() : Points();
}

bool Animated() {
    ChallengesManager* m = ChallengesManager::i();
    return m && m->AnimateChallenge();
}

}  // namespace

// Points and span both count from the previous reward's threshold, not from zero. With 30 points
// of a span of 120 the width is 0.25 * 370 = 92.5; points below 0 or past the span are clamped to
// an empty or a full bar.
float ChallengesUIController::BarWidth(int points, int span) {
    if (span <= 0) return WIDTH;  // the last step reached: nothing left to fill
    return std::clamp(static_cast<float>(points) / static_cast<float>(span), 0.f, 1.f) * WIDTH;
}

engine::GameObject* ChallengesUIController::ButtonObject() const {
    TButton* b = challengeBtn.Get();
    return b ? b->gameObject() : nullptr;
}

bool ChallengesUIController::Shown() const {
    engine::GameObject* g = ButtonObject();
    return g && g->ActiveSelf();
}

float ChallengesUIController::BarWidthNow() const {
    engine::Image* i = fillBar.Get();
    return i ? engine::RectTransform::Of(i->gameObject())->GetWidth() : 0;
}

void ChallengesUIController::SetBar(float width) {
    if (engine::Image* i = fillBar.Get()) {
        engine::GameObject* g = i->gameObject();
        engine::RectTransform::Of(g)->SetWidth(width);
        // A bar of no width is not drawn at all (its rounded ends would show).
        i->SetEnabled(width >= 1);
    }
}

// Only sets the starting pose; Update plays the rest. Show activates the object here so that the
// growth is visible, while Hide leaves it active until its last frame.
void ChallengesUIController::Play(const std::string& state) {
    animState_ = state;
    animT_ = 0;
    if (engine::GameObject* g = ButtonObject()) {
        if (state == "Show") g->SetActive(true);
        engine::RectTransform::Of(g)->localScale = {state == "Show" ? 0.6f : 1.f, state == "Show" ? 0.6f : 1.f, 1};
    }
}

void ChallengesUIController::SetChallengeImage(const std::string& sprite) {
    if (engine::Image* i = challengeImage.Get()) i->SetSprite(sprite);
}

void ChallengesUIController::SetBoneImage(const std::string& sprite) {
    if (engine::Image* i = boneImage.Get()) i->SetSprite(sprite);
}

// numRewards is how many rewards the points have reached, claimed ones included. With 5 reached
// and 3 claimed the badge reads 2; when nothing waits, the label's parent is hidden and the old
// text stays. A missing profile counts as no claims.
void ChallengesUIController::SetAlert(int numRewards) {
    engine::Label* l = alertText.Get();
    if (!l) return;
    Profile* p = CurrentProfile();
    const int claimed = p ? static_cast<int>(p->RewardsClaimed().size()) : 0;
    engine::GameObject* badge = l->gameObject()->Parent();
    if (numRewards <= claimed) {
        if (badge) badge->SetActive(false);
        return;
    }
    if (badge) badge->SetActive(true);
    l->SetText(std::to_string(numRewards - claimed));
}

void ChallengesUIController::SetPointText(int points, int totalPoints) {
    engine::Label* l = pointsText.Get();
    if (!l) return;
    l->SetText(std::to_string(points) + "/" + std::to_string(totalPoints));
    l->gameObject()->SetActive(!(points == 0 && totalPoints == 0));
}

void ChallengesUIController::Animate(float from, float to, std::function<void()> callback) {
    // A bar animation cut short by a new one still answers its caller.
    auto earlier = std::move(bar_.callback);
    // The assignment replaces the stored callback, so the earlier one has to be moved out first or
    // its caller would never be answered.
    bar_ = Bar{from, to, 0, true, false, std::move(callback)};
    if (earlier) earlier();
    SetBar(from);
}

// Fills the segment from previous to next to its end. For 100 to 200 with 150 last points, the
// text reads 100/100 and the bar runs from 185 to 370. With no animation due, the bar is set and
// the callback runs before this returns.
void ChallengesUIController::AnimateFullBar(int previous, int next, std::function<void()> callback) {
    const int span = next - previous;
    SetPointText(span, span);
    if (Animated()) {
        Animate(BarWidth(LastPoints() - previous, span), WIDTH, std::move(callback));
        return;
    }
    SetBar(WIDTH);
    if (callback) callback();
}

// initialPoints is already relative to previous, while the target comes from the profile's total.
// For 200 to 300 with 230 points, the text reads 30/100 at once and the bar ends at 111.
void ChallengesUIController::AnimateBar(int previous, int next, int initialPoints, std::function<void()> callback) {
    const int target = Points() - previous;
    const int span = next - previous;
    SetPointText(target, span);
    if (Animated()) {
        Animate(BarWidth(initialPoints, span), BarWidth(target, span), std::move(callback));
        return;
    }
    SetBar(BarWidth(target, span));
    if (callback) callback();
}

void ChallengesUIController::ShowTimeLeft(const DateTime_Online& now) {
    const auto c = Running();
    if (!c) return;
    const auto end = c->EndDate();
    if (!end) return;
    const auto left = *end - now.GMT;
    // Exactly zero still counts as running, so the last text shown can be a zero time.
    if (left.Ticks >= 0) {
        if (engine::Label* l = timeLeftText.Get())
            l->SetText(Extensions::ToString_HourToSeconds_hmsFormat(Extensions::TimeSpan(left.Ticks)));
        return;
    }
    // The challenge is over: the button hides and the next one comes half a second later.
    if (tickId_) TimeSystem::OnTimerOnlineUpdate.Remove(tickId_);
    // Cleared so that the coming Initialize subscribes to the clock again; it does so only while
    // this is 0.
    tickId_ = 0;
    Play("Hide");
    if (ChallengesManager* m = ChallengesManager::i()) m->ResetChallenge();
    reinitIn_ = REINIT_DELAY;
}

void ChallengesUIController::OnTimerUpdateListener(const DateTime_Online& now) {
    if (!Running()) return;
    ShowTimeLeft(now);
}

void ChallengesUIController::Initialize() {
    const auto c = Running();
    engine::GameObject* button = ButtonObject();
    if (!c) {
        UnsuscribeEvents();
        if (button) button->SetActive(false);
        hiddenByRank_ = false;
        return;
    }
    Profile* p = CurrentProfile();
    const int rank = p ? p->CurrentRank() : 0;
    // Below the unlock rank the event listeners stay registered, unlike in the branch above, and
    // hiddenByRank_ tells the animation listener to answer without showing the button.
    if (rank < RemoteConfigManager::ChallengesSettings().UNLOCK_LEVEL) {
        if (button) button->SetActive(false);
        hiddenByRank_ = true;
        return;
    }
    hiddenByRank_ = false;
    if (button && !button->ActiveSelf()) Play("Show");
    SetChallengeImage(c->ChallengeImage());
    SetBoneImage(c->BoneImage());
    // Uses the last points rather than the current ones, so a fresh gain is left for the animation
    // request to play. With 150 between rewards at 100 and 200, the text reads 50/100 and the bar
    // is 185 wide.
    const int last = LastPoints();
    SetAlert(c->GetNumRewards(last));
    const auto [previous, next] = c->GetNearestRewards(last);
    SetPointText(last - previous, next - previous);
    SetBar(BarWidth(last - previous, next - previous));
    // Initialize can run many times; the id keeps it from adding a second clock listener. The
    // lambdas hold a weak reference because they may be called after this component is gone.
    if (!tickId_) {
        engine::Weak<ChallengesUIController> weak(this);
        tickId_ = TimeSystem::OnTimerOnlineUpdate.Add([weak](DateTime_Online now) {
            if (ChallengesUIController* s = weak.Get()) s->OnTimerUpdateListener(now);
        });
        // The time left at once (the device's clock while the online one is not known yet).
        TimeSystem::GetOnlineTime(
            [weak](DateTime_Online now, TimeType) {
                // The answer may arrive after the listeners were removed; a zero tickId_ then
                // drops it.
                if (ChallengesUIController* s = weak.Get(); s && s->tickId_) s->ShowTimeLeft(now);
            },
            false);
    }
}

void ChallengesUIController::OnAnimateChallengeUIListener(GEvent_AnimateChallengeUI& data) {
    auto callback = data.callback;
    const auto c = Running();
    if (!c || hiddenByRank_) {
        // Nothing to show: the start-up goes on at once.
        if (callback) callback();
        return;
    }
    Play("Show");
    const int last = LastPoints();
    const int points = Points();
    const auto old = c->GetNearestRewards(last);
    const auto now = c->GetNearestRewards(points);
    // The same pair means no reward was reached, so one run of the bar is enough. Otherwise there
    // are two: with rewards at 100, 200 and 300, going from 150 to 230 first fills 185 to 370,
    // then runs 0 to 111. Segments passed over entirely are not played.
    if (old == now) {
        AnimateBar(old.first, old.second, last - old.first, callback);
    } else {
        engine::Weak<ChallengesUIController> weak(this);
        AnimateFullBar(old.first, old.second, [weak, now, callback] {
            if (ChallengesUIController* s = weak.Get())
                s->AnimateBar(now.first, now.second, 0, callback);
            else if (callback)
                callback();
        });
    }
    // Counts with the current points straight away, so the badge can change while the bar is still
    // moving.
    SetAlert(c->GetNumRewards(points));
}

void ChallengesUIController::OnShowChallengePopUpListener(GEvent_ShowChallengePopUp& data) {
    auto callback = data.callback;
    if (!PopUp_Template::HasAdvancedPopUp(ChallengesPopUp::ALIAS)) {
        Trace::LogWarning("Challenges: the track is not available");
        if (callback) callback();
        return;
    }
    engine::Weak<ChallengesUIController> weak(this);
    // Asked again while the track shows: the earlier asker is answered when it closes too.
    auto earlier = PopUp_Template::IsAdvancedPopUpActive(ChallengesPopUp::ALIAS) ? ChallengesPopUp::DoOnClose : nullptr;
    // Set before the track is shown. On close the badge is recounted first, as claims may have
    // lowered it, then the newest asker is answered, then the earlier one. The callbacks run even
    // if this button no longer exists.
    ChallengesPopUp::DoOnClose = [weak, callback, earlier] {
        if (ChallengesUIController* s = weak.Get())
            if (const auto c = Running()) s->SetAlert(c->GetNumRewards(Points()));
        if (callback) callback();
        if (earlier) earlier();
    };
    PopUp_Template::ShowAdvancedPopUp(ChallengesPopUp::ALIAS);
}

void ChallengesUIController::OnDebugEventListener() { Initialize(); }

// A tap goes through the event, with no callback set, so it takes the same path as the start-up's
// request and depends on the listener being registered.
void ChallengesUIController::ShowChallengesPopUp() {
    GEvent_ShowChallengePopUp e;
    e.FireEvent();
}

// Removes this owner's listeners before adding them, so a repeated call does not make an event
// arrive twice. The lambdas hold a plain this, which is why disabling and destroying must both
// unsubscribe.
void ChallengesUIController::Subscribe() {
    GEvent_ShowChallengePopUp::UnregisterListener(this);
    GEvent_AnimateChallengeUI::UnregisterListener(this);
    showToken_ = GEvent_ShowChallengePopUp::RegisterListener(
        [this](GEvent_ShowChallengePopUp& e) { OnShowChallengePopUpListener(e); }, this);
    animateToken_ = GEvent_AnimateChallengeUI::RegisterListener(
        [this](GEvent_AnimateChallengeUI& e) { OnAnimateChallengeUIListener(e); }, this);
    DebugEvent::UnregisterListener(this);
    DebugEvent::RegisterListener([this](DebugEvent&) { OnDebugEventListener(); }, this);
}

// Can be called repeatedly, since the ids and tokens are cleared. Initialize does not bring the
// event listeners back; Subscribe does, from Awake and OnEnable.
void ChallengesUIController::UnsuscribeEvents() {
    if (tickId_) TimeSystem::OnTimerOnlineUpdate.Remove(tickId_);
    tickId_ = 0;
    if (showToken_) GEvent_ShowChallengePopUp::UnregisterListener(showToken_);
    if (animateToken_) GEvent_AnimateChallengeUI::UnregisterListener(animateToken_);
    DebugEvent::UnregisterListener(this);  // by its owner: a copy of the button never takes it away
    showToken_ = {};
    animateToken_ = {};
}

void ChallengesUIController::Awake() {
    awake_ = true;
    if (TButton* b = challengeBtn.Get()) b->OnClick.Add([this] { ShowChallengesPopUp(); });
    Subscribe();
    Initialize();
}

void ChallengesUIController::Update() {
    const float dt = engine::Time::DeltaTime();
    if (animT_ < 1) {
        animT_ = std::min(1.f, animT_ + dt / kAnimSeconds);
        if (engine::GameObject* g = ButtonObject()) {
            // Show grows from 0.6 to 1 and Hide shrinks from 1 to 0; halfway they stand at 0.8 and
            // 0.5.
            const float s = animState_ == "Show" ? 0.6f + 0.4f * animT_ : 1.f - animT_;
            engine::RectTransform::Of(g)->localScale = {s, s, 1};
            if (animT_ >= 1 && animState_ == "Hide") g->SetActive(false);
        }
    }
    // Tested before the running case, so the callback comes one frame after the full width was
    // set.
    if (bar_.ended) {
        bar_.ended = false;
        // The callback is moved out and cleared before it runs because it may start the second leg
        // through Animate. Left in place, it would be taken for an interrupted caller and run
        // again.
        auto cb = std::move(bar_.callback);
        bar_.callback = nullptr;
        if (cb) cb();
    } else if (bar_.running) {
        // An animTime of zero or less finishes the bar in a single frame.
        bar_.t += animTime > 0 ? dt / animTime : 1.f;
        const float t = std::min(1.f, bar_.t);
        SetBar(bar_.from + (bar_.to - bar_.from) * t);
        if (bar_.t >= 1) {
            bar_.running = false;
            bar_.ended = true;
        }
    }
    // A negative value means no set-up is pending. This comes after the scale step, so even in one
    // long frame the Hide has ended before Initialize checks whether the button is active.
    if (reinitIn_ >= 0) {
        reinitIn_ -= dt;
        if (reinitIn_ < 0) Initialize();
    }
}

// An enable with no disable before it does nothing, as Awake does the first set-up.
void ChallengesUIController::OnEnable() {
    // Back on the screen after being put away: listening again, with the challenge of now.
    if (!disabled_) return;
    disabled_ = false;
    Subscribe();
    Initialize();
}

void ChallengesUIController::OnDisable() {
    disabled_ = true;
    UnsuscribeEvents();
}

void ChallengesUIController::OnDestroy() { UnsuscribeEvents(); }

void ChallengesUIController::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(challengeBtn);
    map.RemapField(challengeImage);
    map.RemapField(boneImage);
    map.RemapField(timeLeftText);
    map.RemapField(alertText);
    map.RemapField(fillBar);
    map.RemapField(pointsText);
}

// Points and badge are written as empty text while their objects are inactive, so the dump tells
// what is shown and not what the labels still hold.
void ChallengesUIController::DumpState(nlohmann::json& out) const {
    out["shown"] = Shown();
    out["anim"] = animState_;
    out["hiddenByRank"] = hiddenByRank_;
    out["bar"] = BarWidthNow();
    out["listening"] = static_cast<bool>(showToken_) && static_cast<bool>(animateToken_);
    if (Profile* p = CurrentProfile()) {
        out["challengePoints"] = p->ChallengePoints();
        out["claimed"] = p->RewardsClaimed().size();
    }
    if (const engine::Label* l = pointsText.Get()) out["points"] = l->gameObject()->ActiveSelf() ? l->text() : "";
    if (const engine::Label* l = timeLeftText.Get()) out["timeLeft"] = l->text();
    if (const engine::Label* l = alertText.Get()) {
        const engine::GameObject* badge = l->gameObject()->Parent();
        out["badge"] = badge && badge->ActiveSelf() ? l->text() : "";
    }
}
