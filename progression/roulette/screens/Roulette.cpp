/*
 * Lays a loot table out as pooled slices and turns the wheel to a result that is drawn before the
 * motion starts. Initialize fetches the table and fills the slices; Spin then draws the numbers,
 * stores them in last and starts a coroutine that moves the wheel through SetAngle, where the
 * ticks are decided. The rotating state tells Spin whether to start, to bring an endless spin to
 * rest or to do nothing. StopAnimation ends both kinds of spin and hands over the prize, after
 * which ResetRouletteState makes the button usable again. One light routine runs at a time,
 * replaced at each change of phase.
 */
#include "progression/roulette/screens/Roulette.h"

#include <cmath>

#include "engine/Time.h"
#include "engine/gfx/Random.h"
#include "engine/gfx/RectTransform.h"
#include "framework/Trace.h"
#include "monetization/purchases/IAPIds.h"
#include "player/profile/CurrencyManager.h"
#include "ui/localization/Localization.h"
#include "ui/sound/SoundSystem.h"
#include "ui/widgets/TButton.h"

using roulette::RotationState;
using roulette::RouletteDirection;
using roulette::RouletteDirection_internal;

namespace {

void PlaySound(const char* alias) {
    if (SoundSystem* s = SoundSystem::i()) s->PlayClipAlias(alias);
}

// Without a currency manager this counts as no free spins, so the button shows the purchase offer.
int FreeSpins() {
    CurrencyManager* m = CurrencyManager::i();
    return m ? m->GetCurrency(CurrencyManager::ROULETTE) : 0;
}

}  // namespace

// ------------------------------------------------------------------ lights and slices

void RouletteLight::TurnLight(bool On) {
    on_ = On;
    if (engine::Image* b = BackLight.Get()) b->color = On ? onColor : offColor;
    if (engine::Image* f = FrontLight.Get()) f->gameObject()->SetActive(On);
}

// A size close to 1/n picks the wedge picture. With 8 equal slices the size is 0.125175, n rounds
// to 8 and the difference of 0.000175 passes; a size of 0.3 gives n = 3, is 0.033 away from 1/3
// and uses the filled disc. The lower bound of 1e-3 keeps a zero size from dividing by 0.
void RouletteSlate::Initialize(float rotation, float size) {
    if (engine::Image* i = BackImage.Get()) {
        const int n = static_cast<int>(std::lround(1.f / std::max(size, 1e-3f)));
        const bool wedge = !WedgeSprites.empty() && n >= 2 && n <= 12 && std::fabs(size - 1.f / n) < 0.005f;
        const std::string sprite = wedge ? WedgeSprites + std::to_string(n) : DiscSprite;
        if (!i->sprite || i->sprite->name != sprite) i->SetSprite(sprite);
        i->type = wedge ? engine::ImageType::Simple : engine::ImageType::Filled;
        i->fillAmount = size;
        // A reused slice may still carry the alternate tint. Starting from BaseColor again keeps
        // the tint from multiplying up with each new layout.
        i->color = BaseColor;
    }
    engine::RectTransform::Of(gameObject())->localRotation = rotation - 0.1f;
}

void RouletteSlate_Text::Initialize(float rotation, roulette::Roulette_Loot& data, float size) {
    const RewardData* reward = data.Reward();
    if (engine::Label* l = RewardText.Get()) l->SetText(reward ? "+" + std::to_string(reward->Amount) : "");
    engine::RectTransform::Of(gameObject())->localRotation = rotation;
    // Only money picks its picture by amount; slices of other currencies keep the picture their
    // template came with.
    if (reward && reward->Currency_Key == CurrencyManager::MONEY)
        if (engine::Image* i = RewardImage.Get()) i->SetSprite(GetCoinsSprite(reward->Amount));
    // The picture and the amount stand in the middle of the slice, upright under the pointer.
    if (engine::GameObject* c = Content.Get()) {
        auto* rt = engine::RectTransform::Of(c);
        // Half the slice's angle: a size of 0.125 spans 45 degrees, so its middle is at 22.5.
        const float middle = size * 180.f;
        // Only the distance from the centre is taken from the old position. Placing the content by
        // angle leaves that distance as it was, so a pooled slice can be initialized again and
        // again without drifting.
        const float radius = rt->anchoredPosition.x * rt->anchoredPosition.x + rt->anchoredPosition.y * rt->anchoredPosition.y;
        const float r = std::sqrt(radius);
        const float rad = middle * 3.14159265f / 180.f;
        rt->anchoredPosition = {r * std::sin(rad), -r * std::cos(rad)};
        // At rest on a slice's middle the turns cancel out. For index 2 of 8 the wheel stands at
        // 180 - 112.5 = 67.5, the slice at 90 and the content at 202.5, which add up to 360:
        // upright.
        rt->localRotation = middle + 180.f;
    }
}

std::string RouletteSlate_Text::GetCoinsSprite(int amount) const {
    // With fewer than three pictures the amount plays no part: the first one serves all amounts,
    // and an empty list gives an empty name.
    if (CoinsSprites.size() < 3) return CoinsSprites.empty() ? std::string() : CoinsSprites.front();
    if (amount <= 50) return CoinsSprites[0];
    if (amount < 200) return CoinsSprites[1];
    return CoinsSprites[2];
}

// Null when no slice is free and the template is gone. Handles to destroyed objects are passed
// over but stay in the list.
engine::GameObject* RoulettePool::GiveMeSlate() {
    for (auto& w : pool)
        if (engine::GameObject* g = w.Get(); g && !g->ActiveSelf()) {
            g->SetActive(true);
            return g;
        }
    engine::GameObject* original = Original.Get();
    if (!original) return nullptr;
    engine::GameObject* copy = engine::Instantiate(original, TransformToSpawnTo.Get());
    engine::RectTransform::Of(copy)->localScale = {1, 1, 1};
    pool.emplace_back(copy);
    // A template may itself be switched off, so the copy is switched on explicitly.
    copy->SetActive(true);
    return copy;
}

void RoulettePool::RemoveSlate(engine::GameObject* slate) {
    if (slate) slate->SetActive(false);
}

// The slices are only hidden, so the next layout reuses them instead of making new copies.
void RoulettePool::RemoveAll() {
    for (auto& w : pool)
        if (engine::GameObject* g = w.Get()) g->SetActive(false);
}

namespace {

// The pointer leads into the vector, so it holds only until that list changes size. Of two pools
// with the same key the first is used.
RoulettePool* Find(std::vector<RoulettePool>& list, const std::string& key) {
    for (RoulettePool& p : list)
        if (p.Key == key) return &p;
    return nullptr;
}

// Logs when the key has no pool or the pool yields no object. An object without the component T
// gives null without a log, so callers must check the result in both cases.
template <class T>
T* Give(std::vector<RoulettePool>& list, const std::string& key, const char* what) {
    RoulettePool* p = Find(list, key);
    engine::GameObject* g = p ? p->GiveMeSlate() : nullptr;
    if (!g) {
        Trace::LogError(std::string("RoulettePoolSpawner: No puedo dar un ") + what + key);
        return nullptr;
    }
    return g->GetComponent<T>();
}

}  // namespace

RouletteSlate* RoulettePoolSpawner::GiveMeBack(const std::string& key) {
    return Give<RouletteSlate>(BackPool, key, "Slate Back de Tier: ");
}
RouletteSlate* RoulettePoolSpawner::GiveMeBack_Text(const std::string& key) {
    return Give<RouletteSlate>(BackTextPool, key, "Slate Back Text de Tier: ");
}
RouletteSlate_Text* RoulettePoolSpawner::GiveMeFront(const std::string& key) {
    return Give<RouletteSlate_Text>(FrontPool, key, "Slate Front de Tier: ");
}
RouletteSlate_Text* RoulettePoolSpawner::GiveMeFront_Text(const std::string& key) {
    return Give<RouletteSlate_Text>(FrontTextPool, key, "Slate Front de Tier: ");
}

void RoulettePoolSpawner::RemoveAll() {
    for (auto* list : {&BackPool, &FrontPool, &BackTextPool, &FrontTextPool})
        for (RoulettePool& p : *list) p.RemoveAll();
}

// Counts objects, not wheel slices: a table of 8 loots reaches 32 when all four lists can serve
// its keys.
int RoulettePoolSpawner::ActiveSlices() const {
    int n = 0;
    for (const auto* list : {&BackPool, &FrontPool, &BackTextPool, &FrontTextPool})
        for (const RoulettePool& p : *list)
            for (const auto& w : p.pool)
                if (const engine::GameObject* g = w.Get(); g && g->ActiveSelf()) ++n;
    return n;
}

// Slices already pooled are remapped along with the templates; otherwise a cloned spawner would
// show and hide the slices of the one it was copied from.
void RoulettePoolSpawner::RemapReferences(const engine::CloneMap& map) {
    for (auto* list : {&BackPool, &FrontPool, &BackTextPool, &FrontTextPool})
        for (RoulettePool& p : *list) {
            map.RemapField(p.Original);
            map.RemapField(p.TransformToSpawnTo);
            for (auto& w : p.pool) map.RemapField(w);
        }
}

// ------------------------------------------------------------------ the wheel

Roulette::Roulette(const Roulette& o)
    : ComponentT(o),
      textBtn(o.textBtn),
      _spinButton(o._spinButton),
      Rotator(o.Rotator),
      Curves(o.Curves),
      AmountOfSpinsMin(o.AmountOfSpinsMin),
      AmountOfSpinsMax(o.AmountOfSpinsMax),
      TimeToSpinMin(o.TimeToSpinMin),
      TimeToSpinMax(o.TimeToSpinMax),
      default_SpinDirection(o.default_SpinDirection),
      AutoSizeUI(o.AutoSizeUI),
      AutoSizeUI_MiddleSlice(o.AutoSizeUI_MiddleSlice),
      InfiniteSpin(o.InfiniteSpin),
      InfiniteSpin_Timeout(o.InfiniteSpin_Timeout),
      Lights(o.Lights),
      RotateFrecuency_Init(o.RotateFrecuency_Init),
      RotateFrecuency_Rotate(o.RotateFrecuency_Rotate),
      FinishFrecuency(o.FinishFrecuency),
      spawner(o.spawner),
      AlternateTint(o.AlternateTint) {}

// The copy constructor carries over settings and references but not the table, the routines or the
// last spin, so a cloned wheel needs its own Initialize before it can spin.
void Roulette::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(textBtn);
    map.RemapField(_spinButton);
    map.RemapField(Rotator);
    map.RemapField(spawner);
    for (auto& l : Lights) map.RemapField(l);
}

float Roulette::Draw() const { return RandomValue ? RandomValue() : engine::Random::value(); }

float Roulette::RotatorZ() const {
    const engine::GameObject* r = Rotator.Get();
    return r ? roulette::Mod360(engine::RectTransform::Of(const_cast<engine::GameObject*>(r))->localRotation) : 0.f;
}

// The tick rule sees the raw angle, which is negative for part of a left spin, while the wheel
// stores it within one turn. That keeps RotatorZ in the range CalculateAmountOfDegrees expects as
// its start.
void Roulette::SetAngle(float v) {
    if (tick.Set(v)) {
        ++ticks_;
        PlaySound("rouletteTick");
    }
    if (engine::GameObject* r = Rotator.Get()) engine::RectTransform::Of(r)->localRotation = roulette::Mod360(v);
}

void Roulette::Initialize(int levelID) {
    // The table is borrowed from the loot manager; the wheel does not own it.
    myTable = roulette::RouletteLootManager::GetLootTable(levelID);
    if (engine::GameObject* r = Rotator.Get()) engine::RectTransform::Of(r)->localRotation = 30.f;
    // The wheel was just set to 30 directly, past SetAngle. Resetting the rule from the new angle
    // keeps that jump from counting as movement.
    tick.Reset(RotatorZ());
    initLights_STATE(false);
    RoulettePoolSpawner* s = spawner.Get();
    // Old slices must be hidden before new ones are asked for, since the pools hand out only
    // switched-off objects.
    if (s) s->RemoveAll();
    if (myTable && s) {
        const float n = static_cast<float>(myTable->Loots.size());
        const int base = roulette::RouletteLootManager::CHANCE_BASE();
        float start = 0;
        for (std::size_t i = 0; i < myTable->Loots.size(); ++i) {
            roulette::Roulette_Loot& loot = myTable->Loots[i];
            // The share must follow the same AutoSizeUI setting that Spin passes to
            // CalculateSpinResult, or the pointer would rest on a slice other than the winner. A
            // loot with a quarter of CHANCE_BASE takes 0.25, or 90 degrees, when sizes follow
            // chances.
            const float f = AutoSizeUI ? 1.f / n : static_cast<float>(loot.Chances) / static_cast<float>(base);
            const float rotation = start * 360.f;
            const RewardData* reward = loot.Reward();
            const std::string key = reward ? reward->Currency_Key : std::string();
            RouletteSlate* back = s->GiveMeBack(key);
            RouletteSlate* backText = s->GiveMeBack_Text(key);
            // The backs are slightly larger than their share so that filled neighbours overlap:
            // for 8 slices 0.0014 / 8 of a turn is 0.063 degrees. The fronts below get the exact
            // share, which keeps the prize centred.
            for (RouletteSlate* b : {back, backText})
                if (b) b->Initialize(rotation, f + 0.0014f / n);
            if (back && i % 2 == 1)
                if (engine::Image* img = back->BackImage.Get())
                    img->color = {img->color.r * AlternateTint.r, img->color.g * AlternateTint.g,
                                  img->color.b * AlternateTint.b, img->color.a};
            for (RouletteSlate_Text* t : {s->GiveMeFront(key), s->GiveMeFront_Text(key)})
                if (t) t->Initialize(rotation, loot, f);
            // This advances even when the pools gave nothing, so a missing slice leaves a gap and
            // the later ones stay where the draw expects them.
            start += f;
        }
    }
    // Set even without a table; CanSpin checks myTable as well.
    initialized = true;
    if (!myTable) {
        // Nothing to win: the spin button stays off.
        SetSpinButtonInteractable(false);
        if (engine::Label* l = textBtn.Get()) l->SetText(Localization::Translate("<ROULETTE_UNAVAILABLE>"));
        return;
    }
    SetSpinButtonInteractable(true);
    UpdateSpinButton();
}

void Roulette::SetSpinButtonInteractable(bool on) {
    if (TButton* b = _spinButton.Get()) b->Interactable(on);
}

// Free spins come first. Without any, the label offers the product's first reward amount and its
// price, and the button stays on so that it can be pressed to buy.
void Roulette::UpdateSpinButton() {
    // Leaves the unavailable text and the disabled button alone, also when called through
    // ResetRouletteState.
    if (!myTable) return;
    SetSpinButtonInteractable(true);
    engine::Label* label = textBtn.Get();
    if (!label) return;
    if (FreeSpins() > 0) {
        label->SetText(Localization::Translate("<SPIN>"));
        return;
    }
    IAPProduct* product = IAPIds::Find(IAPIds::BuyRoulette);
    if (!product) {
        Trace::LogWarning("Roulette: the catalogue has no product \"roulette\" to sell spins");
        label->SetText(Localization::Translate("<SPIN>"));
        return;
    }
    const auto& rewards = product->Rewards();
    const int amount = rewards.empty() ? 0 : rewards.front().Amount;
    label->SetText(std::to_string(amount) + " " + Localization::Translate("<SPINS>") + " \n " + product->Price_string());
}

// A caller's Right, Left or Random wins over the wheel's own setting, which counts only for
// Default. A random number of exactly 0.5 goes left.
bool Roulette::GetRightDirection(RouletteDirection direction) const {
    switch (direction) {
        case RouletteDirection::Right: return true;
        case RouletteDirection::Left: return false;
        case RouletteDirection::Random: return Draw() > 0.5f;
        case RouletteDirection::Default: break;
    }
    switch (default_SpinDirection) {
        case RouletteDirection_internal::Right: return true;
        case RouletteDirection_internal::Left: return false;
        case RouletteDirection_internal::Random: break;
    }
    return Draw() > 0.5f;
}

// Starts a spin from rest, or brings an endless one to rest. In the second case this call's
// OnFinish and direction are ignored: the callback given at the start is still in last and is the
// one that runs. During a finite spin or without a table it returns last unchanged and calls
// nothing.
RouletteAnimData Roulette::Spin(OnFinishFn OnFinish, std::function<void()> OnInfiniteStops,
                                RouletteDirection direction) {
    if (rotating == RotationState::Infinte) {
        // The endless spin comes to rest on the result drawn when it started.
        StopRoutine(endlessRoutine_);
        if (OnInfiniteStops) OnInfiniteStops();
        // The endless motion has moved the wheel since the result was drawn, so the start angle
        // and the distance are worked out again; the result itself stays.
        last.Offset = RotatorZ();
        last.TotalDegrees = roulette::CalculateAmountOfDegrees(last.SpinToRight, last.Offset, last.SpinResult,
                                                               last.AmountOfSpins);
        StopRoutine(spinRoutine_);
        rotating = RotationState::Finite;
        spinRoutine_ = StartCoroutine(StopAnimation(last));
        return last;
    }
    if (rotating != RotationState::Stopped || !myTable) return last;
    SetSpinButtonInteractable(false);
    // The order of draws matters to a replaced RandomValue: direction if random, r, the place
    // within the slice unless it is the middle, turns, then time.
    const bool right = GetRightDirection(direction);
    RouletteAnimData d;
    d.AnimCurve = Curves.empty() ? roulette::AnimCurve(roulette::EaseOutCubic) : Curves.front();
    d.CounterStartsAt = 0;
    d.Offset = RotatorZ();
    const float r = Draw();
    const float m = AutoSizeUI_MiddleSlice ? 0.5f : Draw();
    const roulette::SpinDraw draw = roulette::CalculateSpinResult(*myTable, AutoSizeUI, AutoSizeUI_MiddleSlice, r, m);
    d.DataSpinResult = draw.DataSpinResult;
    d.SpinResult = draw.SpinResult;
    Trace::Log("result: " + std::to_string(r));
    d.AmountOfSpins = AmountOfSpinsMin + static_cast<int>(std::floor(Draw() * (AmountOfSpinsMax - AmountOfSpinsMin + 1)));
    // Draw can return exactly 1. With 3 to 5 turns, 0.4 gives 3 + floor(1.2) = 4, but 1 gives 3 +
    // 3 = 6, which is cut to 5.
    if (d.AmountOfSpins > AmountOfSpinsMax) d.AmountOfSpins = AmountOfSpinsMax;
    d.SpinToRight = right;
    d.TotalDegrees = roulette::CalculateAmountOfDegrees(right, d.Offset, d.SpinResult, d.AmountOfSpins);
    d.OnFinish = std::move(OnFinish);
    d.TimeToSpin = TimeToSpinMin + Draw() * (TimeToSpinMax - TimeToSpinMin);
    // Stored with its callback before any routine starts, because the Spin call that ends an
    // endless spin works from last.
    last = d;
    if (InfiniteSpin) {
        StopRoutine(endlessRoutine_);
        rotating = RotationState::Infinte;
        endlessRoutine_ = StartCoroutine(Endless(d, 0.1f));
        StopRoutine(timeOutRoutine_);
        timeOutActive = false;
        if (InfiniteSpin_Timeout > 0) timeOutRoutine_ = StartCoroutine(TimeOut(InfiniteSpin_Timeout, OnInfiniteStops));
    } else {
        StopRoutine(spinRoutine_);
        rotating = RotationState::Finite;
        spinRoutine_ = StartCoroutine(StopAnimation(d));
    }
    // The lights run against the wheel: a spin to the right steps their indices down.
    rotateLights_STATE(!right);
    return last;
}

// Turns at constant speed until another method stops the routine; it has no end of its own. The
// data is taken by value because it must outlive the call across the waits.
engine::Routine Roulette::Endless(RouletteAnimData d, float curvePoint) {
    rotating = RotationState::Infinte;
    const float T = d.TimeToSpin > 0 ? d.TimeToSpin : 1.0f;
    // The average speed over the curve's first part, divided by 0.8. With the default curve, 1500
    // degrees and 4 seconds, 0.271 * 1500 / (4 * 0.8 * 0.1) is about 1270 degrees a second.
    const float speed = d.AnimCurve(curvePoint) * d.TotalDegrees / (T * 0.8f * curvePoint);  // degrees a second
    for (;;) {
        co_await engine::NextFrame();
        float v = RotatorZ() + (d.SpinToRight ? 1 : -1) * speed * engine::Time::DeltaTime();
        while (v >= 360) v -= 360;
        while (v < 0) v += 360;
        SetAngle(v);
    }
}

engine::Routine Roulette::TimeOut(float seconds, std::function<void()> onInfiniteStops) {
    timeOutActive = true;
    co_await engine::WaitForSeconds(seconds);
    // A second Spin may have stopped the wheel while this timer ran on; rotating is then no longer
    // Infinte and the timer does nothing. A new endless spin stops the old timer before starting
    // its own.
    if (timeOutActive && rotating == RotationState::Infinte) {
        // The null callbacks lose nothing: the finish callback is already in last, and
        // onInfiniteStops is called below, so it runs once.
        Spin(nullptr, nullptr, RouletteDirection::Default);
        SetSpinButtonInteractable(false);
        timeOutActive = false;
        if (onInfiniteStops) onInfiniteStops();
    }
}

engine::Routine Roulette::StopAnimation(RouletteAnimData d) {
    rotating = RotationState::Finite;
    const float T = d.TimeToSpin, D = d.TotalDegrees;
    // CounterStartsAt is a fraction of the spin time. With a time of 0 the loop is skipped, so
    // elapsed / T never divides by 0.
    float elapsed = d.CounterStartsAt * T;
    while (elapsed < T) {
        const float p = d.AnimCurve(elapsed / T);
        SetAngle(roulette::AngleAt(d.SpinToRight, d.Offset, D, p));
        co_await engine::NextFrame();
        elapsed += engine::Time::DeltaTime();
    }
    co_await engine::NextFrame();
    // The final angle still contains the whole turns, for example 1530 where the wheel shows 90,
    // and such a jump would pass the tick rule. Two silent frames cover this call and the first
    // one of the next spin, when the angle jumps back into a single turn.
    tick.soundFrame = 2;
    SetAngle(roulette::FinalAngle(d.SpinToRight, d.Offset, D));
    roulette::Roulette_Loot* won = nullptr;
    int tableId = 0;
    if (myTable) {
        // The prize comes from the drawn number, not from the stop fraction. With two equal slices
        // and chances of 90% and 10%, 0.95 wins index 1 and stops at 0.75; drawing again with 0.75
        // would give index 0.
        const int i = roulette::RouletteLootManager::Draw(*myTable, d.DataSpinResult);
        if (i >= 0) won = &myTable->Loots[static_cast<std::size_t>(i)];
        tableId = myTable->ID;
    }
    // Set before the callback, so CanSpin can already be true there. The button itself stays off
    // until ResetRouletteState.
    rotating = RotationState::Stopped;
    finishLights_STATE();
    PlaySound("rouletteWin");
    if (d.OnFinish) d.OnFinish(d.SpinResult, won, tableId);
}

void Roulette::ResetRouletteState() {
    UpdateSpinButton();
    initLights_STATE(false);
}

// Emptying the handle makes a repeated stop harmless.
void Roulette::StopRoutine(engine::Coroutine& c) {
    if (c) StopCoroutine(c);
    c = {};
}

// The old pattern is stopped first, since two routines would switch the same lights against each
// other. On an inactive object the new routine is dropped and the lights keep their last state.
void Roulette::StartLights(engine::Routine routine) {
    StopRoutine(lightRoutine_);
    if (!gameObject()->ActiveInHierarchy()) return;
    lightRoutine_ = StartCoroutine(std::move(routine));
}

// The wait is in seconds per step, so a smaller frequency runs faster. Ten lights start with 0, 3
// and 6 lit; fewer than three lights leave all of them off.
engine::Routine Roulette::Chase(bool right, float frequency) {
    const int L = static_cast<int>(Lights.size());
    chase.Init(L);
    for (;;) {
        for (int i = 0; i < L; ++i)
            if (RouletteLight* l = Lights[static_cast<std::size_t>(i)].Get()) l->TurnLight(chase.IsOn(i));
        co_await engine::WaitForSeconds(frequency);
        chase.Step(right, L);
    }
}

// One full cycle takes frequency seconds: at 2, all lights are off for one second and on for the
// next.
engine::Routine Roulette::Blink(float frequency) {
    for (;;) {
        for (auto& w : Lights)
            if (RouletteLight* l = w.Get()) l->TurnLight(false);
        co_await engine::WaitForSeconds(frequency / 2);
        for (auto& w : Lights)
            if (RouletteLight* l = w.Get()) l->TurnLight(true);
        co_await engine::WaitForSeconds(frequency / 2);
    }
}

void Roulette::initLights_STATE(bool right) {
    lightsPattern_ = "idle";
    StartLights(Chase(right, RotateFrecuency_Init));
}

void Roulette::rotateLights_STATE(bool right) {
    lightsPattern_ = "spin";
    StartLights(Chase(right, RotateFrecuency_Rotate));
}

void Roulette::finishLights_STATE() {
    lightsPattern_ = "finish";
    StartLights(Blink(FinishFrecuency));
}

// A spin cut short here does not call its OnFinish. The slices are hidden and initialized is
// cleared, so the wheel needs Initialize again before CanSpin allows a spin.
void Roulette::OnDisable() {
    initialized = false;
    StopRoutine(spinRoutine_);
    StopRoutine(lightRoutine_);
    StopRoutine(endlessRoutine_);
    StopRoutine(timeOutRoutine_);
    timeOutActive = false;
    rotating = RotationState::Stopped;
    if (RoulettePoolSpawner* s = spawner.Get()) s->RemoveAll();
}

void Roulette::DumpState(nlohmann::json& out) const {
    // Indexed by the value of RotationState, so the order must match the enum.
    static const char* states[] = {"stopped", "endless", "finite"};
    out["rotating"] = states[static_cast<int>(rotating)];
    out["angle"] = RotatorZ();
    out["table"] = myTable ? nlohmann::json(myTable->ID) : nlohmann::json();
    out["slices"] = myTable ? myTable->Loots.size() : 0u;
    out["ticks"] = ticks_;
    out["lights"] = lightsPattern_;
    nlohmann::json lit = nlohmann::json::array();
    for (std::size_t i = 0; i < Lights.size(); ++i)
        if (const RouletteLight* l = Lights[i].Get(); l && l->On()) lit.push_back(i);
    out["lit"] = lit;
    if (const TButton* b = _spinButton.Get()) out["spinInteractable"] = b->Interactable();
    if (const engine::Label* l = textBtn.Get()) out["spinText"] = l->text();
    out["last"] = {{"right", last.SpinToRight},     {"result", last.SpinResult},
                   {"drawn", last.DataSpinResult},  {"offset", last.Offset},
                   {"degrees", last.TotalDegrees},  {"turns", last.AmountOfSpins},
                   {"time", last.TimeToSpin}};
}
