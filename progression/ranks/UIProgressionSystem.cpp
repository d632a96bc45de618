/*
 * Shows the player's experience as a fill inside its parent track and writes the rank labels.
 * Start sets fill and labels from the current profile and fixes the width per experience point;
 * the main bar then also listens for experience events. An event goes through UpdateUI, which
 * works out a target width and hands it to one Animate coroutine. Width changes pass through
 * SetFill, which holds them to the track.
 */
#include "progression/ranks/UIProgressionSystem.h"

#include <algorithm>

#include "engine/Time.h"
#include "engine/gfx/RectTransform.h"
#include "framework/GEvents.h"
#include "player/profile/Profile.h"
#include "progression/ranks/RankTexts.h"

namespace {

int PlayerRank() {
    Profile* p = ranks::CurrentProfile();
    return p ? p->CurrentRank() : 1;
}

}  // namespace

// The listener token, the coroutine and the width per point are left out: a clone starts without
// them and gets its own, so it cannot unregister the source's listener.
UIProgressionSystem::UIProgressionSystem(const UIProgressionSystem& o)
    : ComponentT(o),
      _levelText(o._levelText),
      _nextLevelText(o._nextLevelText),
      _expImage(o._expImage),
      _animatedTime(o._animatedTime),
      isMainProgressionUI(o.isMainProgressionUI),
      newLevelAnimator(o.newLevelAnimator) {}

void UIProgressionSystem::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(_levelText);
    map.RemapField(_nextLevelText);
    map.RemapField(_expImage);
    map.RemapField(newLevelAnimator);
}

engine::Vector3 UIProgressionSystem::GetLevelPosition() {
    UIProgressionSystem* main = _instance.Get();
    engine::Label* l = main ? main->_levelText.Get() : nullptr;
    return l ? engine::RectTransform::Of(l->gameObject())->position() : engine::Vector3{0, 0, 0};
}

void UIProgressionSystem::Start() {
    Initialize();
    if (isMainProgressionUI)
        token_ = GEvent_Data_Exp::RegisterListener([this](GEvent_Data_Exp& e) { UpdateUI(e); }, this);
}

void UIProgressionSystem::OnDestroy() {
    if (isMainProgressionUI) {
        if (token_) GEvent_Data_Exp::UnregisterListener(token_);
        token_ = {};
        // Initialize gives the instance to the first main bar, so a later one must not clear it
        // when destroyed.
        if (_instance.Get() == this) _instance = nullptr;
    }
}

float UIProgressionSystem::BarWidth() const {
    const engine::Image* f = _expImage.Get();
    engine::GameObject* parent = f ? f->gameObject()->Parent() : nullptr;
    return parent ? engine::RectTransform::Of(parent)->GetWidth() : 0;
}

float UIProgressionSystem::FillWidth() const {
    const engine::Image* f = _expImage.Get();
    return f ? engine::RectTransform::Of(f->gameObject())->GetWidth() : 0;
}

void UIProgressionSystem::SetFill(float w) {
    if (engine::Image* f = _expImage.Get()) {
        w = std::clamp(w, 0.0f, BarWidth());
        engine::RectTransform::Of(f->gameObject())->SetWidth(w);
        f->SetEnabled(w > 0.5f);
    }
}

void UIProgressionSystem::Initialize() {
    if (isMainProgressionUI && !_instance.Get()) _instance = this;
    const int rank = PlayerRank();
    // The experience at which the rank ends (the index held to the table); none: no width.
    const int end = ranks::TableEntry(rank);
    // A 430-wide track and a rank ending at 100 give 4.3 per point, so 50 experience fills 215.
    _expWidth = end > 0 ? BarWidth() / static_cast<float>(end) : 0.0f;
    Profile* p = ranks::CurrentProfile();
    SetFill(_expWidth * static_cast<float>(p ? p->CurrentExp() : 0));
    if (engine::Label* l = _levelText.Get()) l->SetText(std::to_string(rank));
    if (engine::Label* l = _nextLevelText.Get()) l->SetText(std::to_string(rank + 1));
}

void UIProgressionSystem::UpdateUI(const GEvent_Data_Exp& data) {
    // A rank-up target may lie past the track: at 4.3 per point an entry of 250 gives 1075, which
    // SetFill holds to 430, so the bar is full well before the animation time is over.
    const float target = data.newLevel ? _expWidth * static_cast<float>(ranks::TableEntry(PlayerRank()))
                                       : _expWidth * static_cast<float>(data.exp);
    // Two animations would fight over the same fill, so the old one stops first; the new one
    // starts from the width reached.
    if (anim_) StopCoroutine(anim_);
    anim_ = {};
    if (!gameObject()->ActiveInHierarchy()) return;
    anim_ = StartCoroutine(Animate(target, data.level, data.newLevel));
}

engine::Routine UIProgressionSystem::Animate(float target, int level, bool newLevel) {
    const float w0 = FillWidth();
    for (float t = 0; t < 1;) {
        co_await engine::NextFrame();
        // Adds this frame's share of the animation time; a time of zero or less jumps to the end
        // instead of dividing by it.
        t = _animatedTime > 0 ? t + engine::Time::DeltaTime() / _animatedTime : 1;
        SetFill(w0 + (target - w0) * std::clamp(t, 0.0f, 1.0f));
    }
    if (newLevel) {
        if (engine::Animator* a = newLevelAnimator.Get()) a->Play("NewLevel");
        co_await engine::WaitForSeconds(0.5);
    }
    SetFill(newLevel ? 0 : target);
    if (engine::Label* l = _levelText.Get()) l->SetText(std::to_string(level));
    if (engine::Label* l = _nextLevelText.Get()) l->SetText(std::to_string(PlayerRank() + 1));
    // Makes Animating() false and leaves UpdateUI no finished coroutine to stop.
    anim_ = {};
}

void UIProgressionSystem::DumpState(nlohmann::json& out) const {
    out["main"] = isMainProgressionUI;
    out["expWidth"] = _expWidth;
    out["fill"] = FillWidth();
    out["bar"] = BarWidth();
    out["level"] = _levelText ? _levelText->text() : std::string();
    out["nextLevel"] = _nextLevelText ? _nextLevelText->text() : std::string();
}
