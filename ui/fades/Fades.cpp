/*
 * Runs the linear alpha fades of the UI: a cover over the screen, a copy of the real background,
 * and their pop-up counterparts. A fade call starts a coroutine that moves alpha by elapsed game
 * time, sets the exact end value and then runs the completion. Group fades go from `from` to `to`,
 * while background copies swap the ends. The cover may hand its fade to the shared copy, and its
 * completion then switches the content's graphics by the alpha reached. Delayed steps hold weak
 * references, as their targets can be destroyed meanwhile.
 */
#include "ui/fades/Fades.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/Time.h"

namespace {
float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// A fake fader's background: its alpha is the fader's; an amount `a` of the fade shows it at
// 1 - a, and it is switched off while fully clear.
float BackgroundAlpha(const engine::Graphic* background) {
    return background ? background->color.a : 0;
}

void SetBackgroundAlpha(engine::Graphic* background, float a) {
    if (background) background->color.a = a;
}

void ShowFadeAmount(engine::Graphic* background, float a) {
    const float value = Clamp01(1 - a);
    if (background) background->gameObject()->SetActive(value > 0);
    SetBackgroundAlpha(background, value);
}

// Takes the group's alpha from `from` to `to` (both clamped to 0..1) over `time` seconds of
// game time, a step each frame.
engine::Routine FadeGroup(engine::Weak<engine::CanvasGroup> cg, float from, float to, float time) {
    // A `time` of zero or less skips the loop, so the division never sees zero and the end value
    // is set without waiting a frame.
    from = Clamp01(from);
    to = Clamp01(to);
    if (cg) cg->alpha = from;
    float counter = 0;
    while (counter < time) {
        counter += engine::Time::DeltaTime();
        co_await engine::NextFrame();
        // The group may be destroyed during the wait, so it is checked again each frame. From 0 to
        // 1 in 0.5 s, a counter of 0.25 gives 0.5.
        if (cg) cg->alpha = from + (to - from) * counter / time;
    }
    // The last step can overshoot: a counter of 0.51 for 0.5 s gives 1.02, so the exact end is
    // written here.
    if (cg) cg->alpha = to;
}
}  // namespace

// ---- GraphicDisabler -----------------------------------------------------------------

GraphicDisabler* GraphicDisabler::i() {
    if (GraphicDisabler* d = _instance.Get()) return d;
    _instance = engine::FindObjectOfType<GraphicDisabler>();
    return _instance.Get();
}

void GraphicDisabler::Awake() {
    if (!_instance) _instance = this;
}

namespace {
// Walks depth first. `self` is true just for the root, whose own inactive flag is ignored; an
// inactive child is skipped with its whole branch, so its graphics keep their state.
void Collect(engine::GameObject* go, std::vector<engine::Weak<engine::Graphic>>& out, bool self) {
    if (!self && !go->ActiveSelf()) return;
    for (engine::Graphic* g : go->GetComponents<engine::Graphic>()) out.emplace_back(g);
    for (engine::GameObject* c : go->Children()) Collect(c, out, false);
}
}  // namespace

void GraphicDisabler::RegenerateList() {
    graphics.clear();
    Collect(gameObject(), graphics, true);
}

void GraphicDisabler::SetGraphics(bool active) {
    // The list is rebuilt on each call, so graphics added or activated since the last one are
    // included.
    RegenerateList();
    // Going from the end keeps the indexes still to be visited valid after an erase.
    for (std::size_t n = graphics.size(); n-- > 0;) {
        if (!graphics[n]) {
            graphics.erase(graphics.begin() + static_cast<std::ptrdiff_t>(n));
            continue;
        }
        graphics[n]->SetEnabled(active);
    }
}

void GraphicDisabler::RegisterGraphics(engine::GameObject* object) {
    if (!object) return;
    for (engine::Graphic* g : object->GetComponents<engine::Graphic>())
        if (g->Enabled()) graphics.emplace_back(g);
}

// ---- FadeCanvas ----------------------------------------------------------------------

FakeFadeCanvas* FadeCanvas::myFakeCanvas() const {
    return FakeFadeCanvas::i();
}

// Wraps the caller's callback: the content goes off when the fade ended at alpha 1 and on for
// anything lower, before After runs. The weak reference matters because the routine may run on the
// fake canvas and outlive this object.
std::function<void(float)> FadeCanvas::Completion(std::function<void()> After) {
    engine::Weak<FadeCanvas> self(this);
    return [self, After](float alpha) {
        if (FadeCanvas* f = self.Get())
            if (GraphicDisabler* d = f->disabler.Get()) d->SetGraphics(alpha < 1);
        if (After) After();
    };
}

void FadeCanvas::FadeTo(float from, float to, float timeToFade, std::function<void()> After) {
    auto done = Completion(std::move(After));
    // The content must be visible while the cover is still partly clear, so it is switched on
    // before the first step. Without a disabler the fade still runs.
    if (GraphicDisabler* d = disabler.Get())
        d->SetGraphics(true);
    else
        engine::LogError("FadeCanvas: no GraphicDisabler for the content behind the cover");
    if (UseFakeInstead)
        if (FakeFadeCanvas* fake = myFakeCanvas()) {
            // Here `done` gets the copy's final alpha, which is the clamped `from`: FadeTo(1, 0)
            // ends at 1 and turns the content off.
            fake->StartCoroutine(fake->fadeTo(from, to, timeToFade, done));
            return;
        }
    StartCoroutine(fadeTo(from, to, timeToFade, done));
}

void FadeCanvas::WaitAndFadeTo(float from, float to, float timeToFade, float waitTime,
                               std::function<void()> After) {
    auto done = Completion(std::move(After));
    // The fader is chosen now, not after the wait. `useFake` tells a fake canvas destroyed since
    // then from one that was never used; in the first case no fade starts and After is not called.
    FakeFadeCanvas* fake = UseFakeInstead ? myFakeCanvas() : nullptr;
    engine::Weak<FakeFadeCanvas> weakFake(fake);
    engine::Weak<FadeCanvas> self(this);
    const bool useFake = fake != nullptr;
    StartCoroutine(WaitFor(waitTime, [self, weakFake, useFake, from, to, timeToFade, done] {
        if (useFake) {
            if (FakeFadeCanvas* f = weakFake.Get()) f->StartCoroutine(f->fadeTo(from, to, timeToFade, done));
        } else if (FadeCanvas* c = self.Get()) {
            c->StartCoroutine(c->fadeTo(from, to, timeToFade, done));
        }
    }));
}

void FadeCanvas::SetAlpha(float alpha) {
    if (UseFakeInstead)
        if (FakeFadeCanvas* fake = myFakeCanvas()) {
            fake->SetAlpha(alpha);
            return;
        }
    if (myCG) myCG->alpha = alpha;
}

engine::Routine FadeCanvas::fadeTo(float from, float to, float time, std::function<void(float)> After) {
    engine::Weak<engine::CanvasGroup> cg = myCG;
    co_await FadeGroup(cg, from, to, time);
    // A group destroyed during the fade has no alpha to read, so the clamped target stands in and
    // After still runs.
    if (After) After(cg ? cg->alpha : Clamp01(to));
}

engine::Routine FadeCanvas::WaitFor(float time, std::function<void()> callback) {
    co_await engine::WaitForSeconds(time);
    if (callback) callback();
}

// ---- FakeFadeCanvas ------------------------------------------------------------------

FakeFadeCanvas* FakeFadeCanvas::i() {
    if (FakeFadeCanvas* f = _instance.Get()) return f;
    FakeFadeCanvas* last = nullptr;
    // With several singletons the last one found is kept; those with isSingleton unset are passed
    // over.
    for (FakeFadeCanvas* f : engine::FindObjectsOfType<FakeFadeCanvas>())
        if (f->isSingleton) last = f;
    _instance = last;
    return last;
}

engine::SpritePtr FakeFadeCanvas::BackgroundSprite() {
    FakeFadeCanvas* f = i();
    return f && f->RealBackground ? f->RealBackground->sprite : nullptr;
}

engine::Color FakeFadeCanvas::RealBGColor() {
    FakeFadeCanvas* f = i();
    return f && f->RealBackground ? f->RealBackground->color : engine::Color{1, 1, 1, 1};
}

void FakeFadeCanvas::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(RealBackground);
    map.RemapField(FakeBackground);
    for (auto& o : objetsToDisable) map.RemapField(o);
}

void FakeFadeCanvas::Awake() {
    // Whichever singleton is stored first is kept. A later one destroys its whole object and
    // returns, so it is not marked to survive scene loads; objects with isSingleton unset skip
    // this check.
    if (isSingleton) {
        if (!_instance) {
            _instance = this;
        } else if (_instance.Get() != this) {
            engine::Destroy(gameObject());
            return;
        }
    }
    if (DoDontDestroyOnLoad) engine::DontDestroyOnLoad(gameObject());
}

void FakeFadeCanvas::OnEnable() {
    if (DoDontDestroyOnLoad && !gameObject()->IsDestroying()) engine::DontDestroyOnLoad(gameObject());
    engine::Image* fake = FakeBackground.Get();
    if (!fake) return;
    fake->sprite = BackgroundSprite();
    engine::Color real = RealBGColor();
    fake->color = {real.r, real.g, real.b, fake->color.a};
}

void FakeFadeCanvas::FadeTo(float from, float to, float timeToFade, std::function<void(float)> After) {
    StartCoroutine(fadeTo(from, to, timeToFade, std::move(After)));
}

float FakeFadeCanvas::alpha() const {
    return BackgroundAlpha(FakeBackground.Get());
}

void FakeFadeCanvas::alpha(float a) {
    SetBackgroundAlpha(FakeBackground.Get(), a);
}

void FakeFadeCanvas::SetAlpha(float a) {
    ShowFadeAmount(FakeBackground.Get(), a);
}

void FakeFadeCanvas::SetActiveAllObjs(bool active) {
    for (auto& o : objetsToDisable)
        if (o) o->SetActive(active);
}

engine::Routine FakeFadeCanvas::fadeTo(float from, float to, float time, std::function<void(float)> After) {
    // The ends are swapped: a request from 1 to 0 takes the copy from clear to opaque, and one
    // from 0 to 1 clears it.
    const float start = Clamp01(to), end = Clamp01(from);
    alpha(start);
    float counter = 0;
    if (FakeBackground) FakeBackground->gameObject()->SetActive(true);
    // The listed objects come back before a fade that ends below opaque, as they will show
    // through. For one that ends opaque they are hidden only at the end, once the copy covers
    // them.
    if (std::fabs(end - 1) > 1e-6f) SetActiveAllObjs(true);
    if (time > 0)
        while (counter < time) {
            counter += engine::Time::DeltaTime();
            co_await engine::NextFrame();
            alpha(start + (end - start) * counter / time);
        }
    if (std::fabs(end - 1) <= 1e-6f) SetActiveAllObjs(false);
    if (end == 0 && FakeBackground) FakeBackground->gameObject()->SetActive(false);
    alpha(end);
    if (After) After(end);
}

// ---- FadePopUp -----------------------------------------------------------------------

void FadePopUp::FadeTo(float from, float to, float timeToFade, float waitTime, std::function<void()> After) {
    engine::Weak<FadePopUp> self(this);
    WaitFor(waitTime, [self, from, to, timeToFade, After] {
        if (FadePopUp* p = self.Get()) p->FadeTo(from, to, timeToFade, After);
    });
}

void FadePopUp::FadeTo(float from, float to, float timeToFade, std::function<void()> After) {
    StartCoroutine(fadeTo(from, to, timeToFade, std::move(After)));
}

void FadePopUp::WaitFor(float waitTime, std::function<void()> act) {
    StartCoroutine(waitFor(waitTime, std::move(act)));
}

void FadePopUp::SetAlpha(float alpha) {
    if (myCG) myCG->alpha = alpha;
}

engine::Routine FadePopUp::fadeTo(float from, float to, float time, std::function<void()> After) {
    co_await FadeGroup(myCG, from, to, time);
    if (After) After();
}

engine::Routine FadePopUp::waitFor(float time, std::function<void()> act) {
    co_await engine::WaitForSeconds(time);
    if (act) act();
}

// ---- FakeFadePopUp -------------------------------------------------------------------

void FakeFadePopUp::OnEnable() {
    alpha(0);
    if (FakeBackground) FakeBackground->gameObject()->SetActive(true);
}

float FakeFadePopUp::alpha() const {
    return BackgroundAlpha(FakeBackground.Get());
}

void FakeFadePopUp::alpha(float a) {
    SetBackgroundAlpha(FakeBackground.Get(), a);
}

void FakeFadePopUp::SetAlpha(float a) {
    ShowFadeAmount(FakeBackground.Get(), a);
}

void FakeFadePopUp::FadeTo(float from, float to, float timeToFade, bool fadeAfterCanvas, float waitTime,
                           std::function<void(float)> After) {
    // Hides the pop-up at once, so its content does not show during the wait.
    if (myCG) myCG->alpha = 0;
    engine::Weak<FakeFadePopUp> self(this);
    WaitFor(waitTime, [self, from, to, timeToFade, fadeAfterCanvas, After] {
        if (FakeFadePopUp* p = self.Get()) p->FadeTo(from, to, timeToFade, fadeAfterCanvas, After);
    });
}

void FakeFadePopUp::FadeTo(float from, float to, float timeToFade, bool fadeAfterCanvas,
                           std::function<void(float)> After) {
    if (engine::Graphic* g = FakeBackground.Get()) {
        if (auto* img = dynamic_cast<engine::Image*>(g)) img->sprite = FakeFadeCanvas::BackgroundSprite();
        engine::Color real = FakeFadeCanvas::RealBGColor();
        g->color = {real.r, real.g, real.b, g->color.a};
    }
    if (myCG) myCG->alpha = 0;
    // Null both when the order was not asked for and when no fake canvas exists; either way the
    // pop-up's fade starts at once.
    FakeFadeCanvas* canvas = fadeAfterCanvas ? FakeFadeCanvas::i() : nullptr;
    if (!canvas) {
        StartCoroutine(fadeTo(from, to, timeToFade, std::move(After)));
        return;
    }
    engine::Weak<FakeFadePopUp> self(this);
    // The arguments go in as (to, from) and are swapped again inside, so the screen's copy moves
    // the opposite way to the pop-up's. For from 1, to 0 the screen copy goes from 1 to 0, then
    // the pop-up's from 0 to 1.
    canvas->StartCoroutine(canvas->fadeTo(to, from, timeToFade, [self, from, to, timeToFade, After](float) {
        if (FakeFadePopUp* p = self.Get()) p->StartCoroutine(p->fadeTo(from, to, timeToFade, After));
    }));
}

void FakeFadePopUp::WaitFor(float waitTime, std::function<void()> act) {
    StartCoroutine(waitFor(waitTime, std::move(act)));
}

engine::Routine FakeFadePopUp::fadeTo(float from, float to, float time, std::function<void(float)> After) {
    const float start = Clamp01(to), end = Clamp01(from);
    alpha(start);
    // The group hidden by FadeTo is shown again only after the copy has its start alpha.
    if (myCG) myCG->alpha = 1;
    float counter = 0;
    if (FakeBackground) FakeBackground->gameObject()->SetActive(true);
    if (time > 0)
        while (counter < time) {
            counter += engine::Time::DeltaTime();
            co_await engine::NextFrame();
            alpha(start + (end - start) * counter / time);
        }
    alpha(end);
    if (end == 0 && FakeBackground) FakeBackground->gameObject()->SetActive(false);
    if (end == 1 && FakeBackground) FakeBackground->raycastTarget = true;  // blocks what lies behind
    // Reads the alpha back from the background, so After gets 0 when there is none.
    if (After) After(alpha());
}

engine::Routine FakeFadePopUp::waitFor(float time, std::function<void()> act) {
    co_await engine::WaitForSeconds(time);
    if (act) act();
}
