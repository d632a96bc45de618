/*
 * Drives the home screen's x2-mode bar: its fill, texts, colours, sparkles and activation splash.
 * An animate event compares the profile's last and current state, then either sets the fill at
 * once or runs a coroutine towards the new width. The event's callback waits in pending_ while the
 * fill moves and is handed on when the animation ends, is replaced or is cut short by disabling.
 * While the mode is locked, a timer tick asks for the online time and shows the countdown, until
 * the lock ends and the games-left text returns.
 */
#include "progression/sugartime/SugarTimeUIController.h"

#include <algorithm>

#include "engine/Time.h"
#include "engine/gfx/RectTransform.h"
#include "framework/Extensions.h"
#include "framework/GEvents.h"
#include "framework/config/RemoteConfigModels.h"
#include "framework/remote/RemoteConfigManager.h"
#include "framework/time/TimeSystem.h"
#include "match3/duel/ProfileSugarTime.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "ui/localization/Localization.h"
#include "ui/sound/SoundSystem.h"

namespace {

constexpr engine::Color kWhite{1, 1, 1, 1};

Profile* CurrentProfile() { return ProfileServices::Get().Profile_(); }

// An installed provider wins, but one that returns null falls through to the remote settings, so
// callers get a reference either way.
const GamePlay_RCSettings& GamePlay() {
    if (auto& f = ProfileServices::Get().GamePlay)
        if (const GamePlay_RCSettings* s = f()) return *s;
    return RemoteConfigManager::GamePlaySettings();
}

// The answer may arrive after the caller has moved on, so the callback has to check for itself
// that it is still wanted.
void AskOnlineTime(std::function<void(const DateTime_Online&)> done) {
    if (auto& f = ProfileServices::Get().OnlineTime) {
        f(std::move(done));
        return;
    }
    TimeSystem::GetOnlineTime([done = std::move(done)](DateTime_Online t, TimeType) { done(t); }, false);
}

// Sets both face and outline, whereas ColourElements changes the face alone. Whichever runs last
// decides the face colour.
void Paint(engine::Label* l, const TextMaterial& m) {
    if (!l) return;
    l->color = m.face;
    l->settings.outlineColor = m.outline;
}

}  // namespace

// Copies the look and the references only. The running animation, waiting callback, listener
// tokens and tick belong to the source and are left out, so a clone cannot finish or unregister
// them.
SugarTimeUIController::SugarTimeUIController(const SugarTimeUIController& o)
    : ComponentT(o),
      fillBar(o.fillBar),
      animTime(o.animTime),
      gamesLeftText(o.gamesLeftText),
      x2Text(o.x2Text),
      prizesText(o.prizesText),
      icon(o.icon),
      textDisableColor(o.textDisableColor),
      sugarTimeInactiveTextMaterial(o.sugarTimeInactiveTextMaterial),
      sugarTimeActiveTextMaterial(o.sugarTimeActiveTextMaterial),
      sugarTimeAnim(o.sugarTimeAnim),
      particlesGO(o.particlesGO) {}

// Covers each object reference the copy constructor takes over; without it a clone would go on
// drawing into the source's bar. A new reference field needs a line in both places.
void SugarTimeUIController::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(fillBar);
    map.RemapField(gamesLeftText);
    map.RemapField(x2Text);
    map.RemapField(prizesText);
    map.RemapField(icon);
    map.RemapField(sugarTimeAnim);
    map.RemapField(particlesGO);
}

float SugarTimeUIController::BarWidth(int a, int b, bool active) {
    // A missing setting reads as 0 games: no division, the bar shows the mode's state.
    if (b <= 0) return active ? WIDTH : 0;
    // The casts avoid integer division: 3 of 5 games gives 0.6 of WIDTH, not 0. The clamp keeps 7
    // of 5 at the full width.
    return std::clamp(static_cast<float>(a) / static_cast<float>(b), 0.0f, 1.0f) * WIDTH;
}

void SugarTimeUIController::Awake() {
    // The listeners hold a weak reference, so a call that comes after the bar is destroyed does
    // nothing.
    engine::Weak<SugarTimeUIController> self(this);
    eventToken_ = GEvent_AnimateSugarTime::RegisterListener(
        [self](GEvent_AnimateSugarTime& e) {
            if (SugarTimeUIController* bar = self.Get()) bar->OnAnimateSugarTime(e.callback);
        },
        this);
    languageToken_ = Localization::OnLanguageChange.Add(
        [self](Language) {
            if (SugarTimeUIController* bar = self.Get()) bar->SetGamesLeft();
        },
        this);
}

void SugarTimeUIController::OnDisable() {
    // The start-up command waiting for the running animation goes on at once.
    if (animSugarTimeBar) StopCoroutine(animSugarTimeBar);
    animSugarTimeBar = {};
    FinishPending();
    StopTick();
    if (eventToken_) GEvent_AnimateSugarTime::UnregisterListener(eventToken_);
    if (languageToken_) Localization::OnLanguageChange.Remove(languageToken_);
    eventToken_ = languageToken_ = {};
}

// Safe to run after OnDisable: by then the callback, the tick and the tokens are already cleared,
// so nothing is called or removed twice.
void SugarTimeUIController::OnDestroy() {
    FinishPending();
    StopTick();
    if (eventToken_) GEvent_AnimateSugarTime::UnregisterListener(eventToken_);
    if (languageToken_) Localization::OnLanguageChange.Remove(languageToken_);
    eventToken_ = languageToken_ = {};
}

// Empties pending_ before calling, so the callback runs once, and a new animation it starts can
// store its own callback without losing it.
void SugarTimeUIController::FinishPending() {
    if (!pending_) return;
    auto run = std::move(pending_);
    pending_ = nullptr;
    run();
}

void SugarTimeUIController::OnAnimateSugarTime(std::function<void()> callback) {
    // Wraps a possibly empty callback, so each path below can call done without checking.
    auto done = [callback = std::move(callback)] {
        if (callback) callback();
    };
    Profile* p = CurrentProfile();
    if (!p) {
        done();
        return;
    }
    const GamePlay_RCSettings& s = GamePlay();
    // Copies, so a callback that changes the profile does not alter the states this call is
    // working with.
    const SugarTimeState current = p->CurrentSugarTimeState(), last = p->LastSugarTimeState();
    if (p->Animate) {
        // A bar animation still running hands its waiter on first.
        if (animSugarTimeBar) StopCoroutine(animSugarTimeBar);
        animSugarTimeBar = {};
        FinishPending();
        const float from = BarWidth(last.gamesCounter, s.SUGAR_MODE_GAMES_TO_ACTIVE, last.active);
        // Any change other than inactive to active counts as ordinary progress. With 5 games to
        // activate, going from 2 to 3 while inactive moves the fill from 0.4 to 0.6 of WIDTH.
        if (!current.active || last.active) {
            shownState_ = "counted";
            StartBarAnimation(from, BarWidth(current.gamesCounter, s.SUGAR_MODE_GAMES_TO_ACTIVE, current.active),
                              done);
        } else {
            shownState_ = "switchedOn";
            engine::Weak<SugarTimeUIController> self(this);
            // The splash starts before the waiter goes on. If the bar is gone by then, the splash
            // is skipped but done still runs, so the waiter is not left hanging.
            StartBarAnimation(from, BarWidth(current.gamesLeft, s.SUGAR_MODE_GAMES_AMOUNT, true),
                              [self, done] {
                                  if (SugarTimeUIController* bar = self.Get()) bar->PlayActivation();
                                  done();
                              });
        }
    } else {
        shownState_ = "set";
        // An active mode gives the full width here, even when the setting is 0, because BarWidth
        // then falls back to the active flag.
        SetWidth(current.active ? BarWidth(s.SUGAR_MODE_GAMES_AMOUNT, s.SUGAR_MODE_GAMES_AMOUNT, true)
                                : BarWidth(current.gamesCounter, s.SUGAR_MODE_GAMES_TO_ACTIVE, false));
        ShowParticles(current.active);
        done();
    }
    // Texts and colours change right away and do not wait for the fill animation.
    if (p->IsSugarTimeLocked())
        SetSugarTimeLocked();
    else
        SetGamesLeft();
}

void SugarTimeUIController::PlayActivation() {
    if (engine::Animator* a = sugarTimeAnim.Get()) {
        // The builder leaves the splash inactive, so it is switched on before its state is played.
        a->gameObject()->SetActive(true);
        a->Play("ChangeTurn");
    }
    Profile* p = CurrentProfile();
    // Reads the profile afresh, since its state may have changed while the fill was moving.
    ShowParticles(p && p->CurrentSugarTimeState().active);
}

void SugarTimeUIController::ShowParticles(bool active) {
    if (engine::GameObject* g = particlesGO.Get()) g->SetActive(active);
}

float SugarTimeUIController::CurrentWidth() const {
    const engine::Image* f = fillBar.Get();
    return f ? engine::RectTransform::Of(f->gameObject())->GetWidth() : 0;
}

void SugarTimeUIController::SetWidth(float w) {
    if (engine::Image* f = fillBar.Get()) {
        engine::RectTransform::Of(f->gameObject())->SetWidth(w);
        // An empty bar draws nothing (a sliced fill narrower than its borders would).
        f->SetEnabled(w > 0.5f);
    }
}

void SugarTimeUIController::StartBarAnimation(float from, float to, std::function<void()> then) {
    // Stored before either path below, as both end in FinishPending.
    pending_ = std::move(then);
    if (to > from)
        if (SoundSystem* s = SoundSystem::i()) s->PlayClipAlias("sugarTimeBar");
    // A coroutine needs an active object, so a hidden bar jumps to its final width and releases
    // the waiter immediately.
    if (!gameObject()->ActiveInHierarchy()) {
        SetWidth(to);
        FinishPending();
        return;
    }
    animSugarTimeBar = StartCoroutine(BarAnimation(from, to));
}

engine::Routine SugarTimeUIController::BarAnimation(float from, float to) {
    SetWidth(from);
    // Waits at least one frame even when animTime is 0, so the handle is assigned in
    // StartBarAnimation before the end of this routine clears it.
    for (float t = 0; t < 1;) {
        co_await engine::NextFrame();
        // With animTime 0.5 and frames of 0.1 seconds, t grows by 0.2 a frame. A last step past 1
        // is cut below, so the fill stops exactly at the target.
        t = animTime > 0 ? t + engine::Time::DeltaTime() / animTime : 1;
        SetWidth(from + (to - from) * std::min(t, 1.0f));
    }
    // Cleared before the callback runs: the callback may start another animation, whose handle
    // must not be wiped, and this routine must not be stopped from inside itself.
    animSugarTimeBar = {};
    FinishPending();
}

void SugarTimeUIController::ColourElements(engine::Color c) {
    for (auto* l : {x2Text.Get(), prizesText.Get(), gamesLeftText.Get()})
        if (l) l->color = c;
    if (engine::Image* i = icon.Get()) i->color = c;
}

void SugarTimeUIController::SetGamesLeft() {
    Profile* p = CurrentProfile();
    if (!p) return;
    const SugarTimeState& c = p->CurrentSugarTimeState();
    engine::Label* text = gamesLeftText.Get();
    if (c.active) {
        if (text) text->SetText(Localization::Translate("<GAMES_LEFT>", {std::to_string(c.gamesLeft)}));
        // Painted before the white below, so only the outline of the active material stays
        // visible.
        Paint(text, sugarTimeActiveTextMaterial);
        ColourElements(kWhite);
    } else if (p->IsSugarTimeLocked()) {
        if (text) text->SetText("");
        ColourElements(textDisableColor);
    } else {
        // With 5 games needed and 3 counted this shows 2. A counter past the setting would go
        // negative, so the text stops at 0.
        const int toGo = GamePlay().SUGAR_MODE_GAMES_TO_ACTIVE - c.gamesCounter;
        if (text) text->SetText(Localization::Translate("<GAMES_LEFT>", {std::to_string(std::max(0, toGo))}));
        ColourElements(kWhite);
        // Painted after the white, unlike the active case, so the games-left text keeps this
        // material's face colour.
        Paint(text, sugarTimeInactiveTextMaterial);
    }
}

void SugarTimeUIController::SetSugarTimeLocked() {
    // Repeated calls while locked keep the one tick listener. The countdown text itself first
    // appears when a tick's time answer arrives.
    if (!tickId_) {
        engine::Weak<SugarTimeUIController> self(this);
        tickId_ = TimeSystem::OnTimerUpdate.Add([self](DateTime) {
            SugarTimeUIController* bar = self.Get();
            if (!bar || !bar->tickId_) return;
            // Numbers each question so that only the newest answer counts: if tick 8 asks while
            // the answer to 7 is still out, the late 7 is dropped.
            const unsigned asked = ++bar->tickGeneration_;
            AskOnlineTime([self, asked](const DateTime_Online& now) {
                SugarTimeUIController* b = self.Get();
                if (b && b->tickId_ && asked == b->tickGeneration_) b->SetTimeText(now);
            });
        });
    }
    ColourElements(textDisableColor);
}

void SugarTimeUIController::SetTimeText(const DateTime_Online& now) {
    Profile* p = CurrentProfile();
    if (!p) return;
    const auto& end = p->SugarTimeLockedTimer();
    // The lock still holds at the exact end time and shows a zero countdown; it ends once the
    // online time is past it. A lock without an end time goes straight to the unlock below.
    if (p->IsSugarTimeLocked() && end && !(now.GMT > end->GMT)) {
        if (engine::Label* t = gamesLeftText.Get()) {
            t->SetText(Extensions::ToString_HourToSeconds_hmsFormat(Extensions::TimeSpan((end->GMT - now.GMT).Ticks)));
            Paint(t, sugarTimeInactiveTextMaterial);
            t->color = textDisableColor;
        }
        return;
    }
    // Unlocking comes first because SetGamesLeft blanks the text while the profile still reads as
    // locked.
    ProfileSugarTime::UnlockSugarTimeMode(*p);
    StopTick();
    SetGamesLeft();
}

void SugarTimeUIController::StopTick() {
    if (tickId_) TimeSystem::OnTimerUpdate.Remove(tickId_);
    tickId_ = 0;
    // Invalidates a time answer still on its way, even if a new tick has been started by the time
    // it arrives.
    ++tickGeneration_;
}

// Most values are read from the scene objects, so the dump reflects what is displayed; "shown"
// names the last path taken: counted, switchedOn or set.
void SugarTimeUIController::DumpState(nlohmann::json& out) const {
    out["width"] = CurrentWidth();
    out["animating"] = Animating();
    out["shown"] = shownState_;
    out["gamesLeft"] = gamesLeftText ? gamesLeftText->text() : std::string();
    out["lockTicking"] = ListensToTick();
    out["particles"] = particlesGO && particlesGO->ActiveSelf();
    out["activation"] = sugarTimeAnim && sugarTimeAnim->gameObject()->ActiveSelf();
}
