/*
 * Runs the challenge track pop-up: it turns the running challenge's rewards into a row of steps,
 * lets the player claim those reached, and hands each claim to the reward chest. Opening refills a
 * pool of steps, computes each state from the profile's points and claims, then sizes and centres
 * the track. A tap stores the claim, opens the chest and, once that closes, comes back through the
 * static OnRewardClaimed, which may close the track for a follow-up pop-up. The opening counter
 * keeps late animation callbacks of an earlier opening from touching the current one. Steps must
 * be handed out before the track is measured.
 */
#include "progression/challengescreens/ChallengesPopUp.h"

#include <utility>

#include <algorithm>
#include <cmath>

#include "engine/MainThread.h"
#include "engine/gfx/Layout.h"
#include "engine/gfx/RectTransform.h"
#include "framework/Trace.h"
#include "framework/images/ImageDictionary.h"
#include "gameflow/currency/CurrencyUI.h"
#include "gameflow/rewards/RewardPanel.h"
#include "online/analytics/Analytics.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "progression/challenges/ChallengesManager.h"
#include "ui/localization/Localization.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/TButton.h"

// The switch has no default, so a compiler can warn when a new state is added; the "?" is for a
// value outside the enum. The names end up in the state dumps.
const char* ToString(ChallengeRewardState s) {
    switch (s) {
        case ChallengeRewardState::LOCKED: return "LOCKED";
        case ChallengeRewardState::CLAIMED: return "CLAIMED";
        case ChallengeRewardState::TO_RECLAIM: return "TO_RECLAIM";
    }
    return "?";
}

ChallengeScreensServices& ChallengeScreensServices::Get() {
    static ChallengeScreensServices s;
    return s;
}

// The object is assigned over, not replaced, so references from Get() stay valid. The two static
// callbacks live outside the struct and have to be cleared separately.
void ChallengeScreensServices::Reset() {
    Get() = ChallengeScreensServices{};
    ChallengesPopUp::DoOnClose = nullptr;
    ChallengeRewardUI::OnRewardClaimed = nullptr;
}

namespace {

Profile* CurrentProfile() { return ProfileServices::Get().Profile_(); }

// Empty both when there is no manager and when no challenge runs, so callers need only one check.
// The answer is asked for anew at each call and not stored.
std::optional<ChallengeData> Running() {
    ChallengesManager* m = ChallengesManager::i();
    return m ? m->CurrentChallenge() : std::nullopt;
}

// Keeps the order of the configuration, which becomes the left-to-right order of the steps and
// their reported position.
std::vector<RewardData> TrackOf(const ChallengeData& c) {
    std::vector<RewardData> steps;
    for (const RCJson& j : c.rewards) {
        RewardData r;
        from_json(j, r);
        steps.push_back(r);
    }
    return steps;
}

// The icon of a reward whose image key the image dictionary does not hold.
std::string DefaultIcon(const std::string& key) {
    if (key == "Roulette") return "Icon_Roulette";
    if (key == RewardData::AVATAR) return "Avatar_Anon";
    return "Star";
}

// Waits for the chest to be gone from the screen when nobody can put an action in its close slot.
class ChestWatch : public engine::ComponentT<ChestWatch> {
  public:
    // Runs once, in the first Update that finds the chest gone; the watch removes its own object
    // at the same time.
    std::function<void()> action;
    void Update() override {
        if (PopUp_Template::IsAdvancedPopUpActive(PopUp::CHEST_ADV_POPUP)) return;
        // Moved to a local first, so the action no longer depends on the watch, which is destroyed
        // before it is called.
        auto a = std::move(action);
        action = nullptr;
        engine::Destroy(gameObject());
        if (a) a();
    }
};

}  // namespace

// Shows one reward in the chest and calls onClosed afterwards. There are three ways to get there:
// no chest, where the call is queued; a chest with a close slot, which receives the action; and a
// chest without one, where a ChestWatch waits for it to disappear.
void OpenChallengeChest(const RewardData& reward, std::function<void()> onClosed) {
    std::vector<RewardData> rewards{reward};
    auto& setUp = RewardChestServices::Get().SetChest_Normal;
    const bool chestShown = setUp && PopUp_Template::HasAdvancedPopUp(PopUp::CHEST_ADV_POPUP);
    if (!chestShown) {
        // No chest to show it: the reward is credited here (or by the set-up), the counters count
        // up, and the track goes on next frame as after a chest.
        if (setUp)
            setUp(rewards, "<COLLECT>", "Normal_Chest");
        else
            RewardData::GiveRewardsToPlayer(rewards);
        CurrencyUI::UpdateAndAnimate_AllInstances(0.5f, nullptr);
        // Queued rather than called, so ReclaimReward can first report the claim and redraw the
        // step as claimed. The callback may close the whole track.
        engine::MainThreadQueue::Get().Post(std::move(onClosed));
        return;
    }
    auto& slot = ChallengeScreensServices::Get().SetChestDoOnClose;
    // The close action is handed over before the chest is set up and shown, so it is in place
    // however soon the chest closes.
    if (slot) slot(onClosed);
    setUp(rewards, "<COLLECT>", "Normal_Chest");
    // The set-up may already have brought the chest up; it is asked for only if it is not active.
    if (!PopUp_Template::IsAdvancedPopUpActive(PopUp::CHEST_ADV_POPUP))
        PopUp_Template::ShowAdvancedPopUp(PopUp::CHEST_ADV_POPUP);
    if (!slot) {
        // Created only after the chest was shown: a watch that started earlier would find no chest
        // and run its action at once.
        auto* watch = engine::GameObject::Create("ChallengeChestWatch")->AddComponent<ChestWatch>();
        watch->action = std::move(onClosed);
    }
}

// ------------------------------------------------------------------ one step

std::string ChallengeRewardUI::LabelKey(const std::string& key) {
    if (key == RewardData::NORMAL_BOOSTER) return "<NORMAL_BOOSTER>";
    if (key == RewardData::GOLD_BOOSTER) return "<GOLD_BOOSTER>";
    if (key == RewardData::RANDOM_BOOSTER) return "<RANDOM_BOOSTER>";
    if (key == RewardData::AVATAR) return "<AVATAR>";
    if (key == RewardData::TROPHY) return "<TROPHY>";
    if (key == "Roulette") return "<LUCKY_SPIN>";
    // An empty key means no caption, and the caller then clears the label.
    return "";
}

// There are only two looks: index 1 for claimed, index 0 for both locked and waiting to be
// claimed. Pictures and colours share the index.
void ChallengeRewardUI::SetCheckState(ChallengeRewardState state) {
    const int i = state == ChallengeRewardState::CLAIMED ? 1 : 0;
    if (engine::Image* c = checkImage.Get()) c->SetSprite(checkImages[i]);
    if (engine::Image* b = checkBarImage.Get()) b->color = checkBarColors[i];
}

void ChallengeRewardUI::SetPoints(const RewardData& data, ChallengeRewardState state) {
    engine::Label* l = pointsText.Get();
    if (!l) return;
    l->SetText(std::to_string(data.UnlockPoints));
    // The badge is the label's parent object. It shows only while the step is locked; after that
    // the threshold has no more to tell.
    if (engine::GameObject* badge = l->gameObject()->Parent())
        badge->SetActive(state == ChallengeRewardState::LOCKED);
}

void ChallengeRewardUI::SetRewardCurrency(const RewardData& data) {
    if (engine::Label* l = coinsText.Get()) l->SetText(std::to_string(data.Amount));
}

void ChallengeRewardUI::SetButtonRewardData(const RewardData& data) {
    // Coins have their own block with an amount; other currencies use the picture and caption
    // block, which shows no amount.
    const bool coins = data.Currency_Key == "Money";
    if (engine::GameObject* g = coinsGO.Get()) g->SetActive(coins);
    if (engine::GameObject* g = defaultGO.Get()) g->SetActive(!coins);
    if (coins) {
        SetRewardCurrency(data);
        return;
    }
    if (engine::Image* i = defaultImage.Get()) {
        // The trophy's picture depends on the running challenge, not on the reward's own sprite
        // key. With no challenge running the manager is asked with an empty id.
        if (data.Currency_Key == RewardData::TROPHY) {
            ChallengesManager* m = ChallengesManager::i();
            const auto c = Running();
            if (m) i->SetSprite(m->GetTrophyImage(c ? c->ID() : std::string()));
        } else if (engine::SpritePtr s = ImageDictionary::GetImage(data.Sprite_Key)) {
            // The dictionary delivers a ready sprite, so it is assigned directly; SetSprite is for
            // names.
            i->sprite = s;
        } else {
            i->SetSprite(DefaultIcon(data.Currency_Key));
        }
    }
    if (engine::Label* l = defaultText.Get()) {
        const std::string key = LabelKey(data.Currency_Key);
        // Also written when there is no key, because a reused step would otherwise keep the
        // caption of its last reward.
        l->SetText(key.empty() ? std::string() : Localization::TranslateNoError(key));
    }
}

void ChallengeRewardUI::SetButtonImage(ChallengeRewardState state) {
    if (engine::Image* i = buttonImage.Get()) {
        // The state's enum value is the index, so buttonImages has to follow the order of
        // ChallengeRewardState.
        i->SetSprite(buttonImages[static_cast<int>(state)]);
        i->SetEnabled(state == ChallengeRewardState::TO_RECLAIM);
    }
    if (engine::GameObject* g = claimTextGO.Get()) g->SetActive(state == ChallengeRewardState::TO_RECLAIM);
}

void ChallengeRewardUI::SetBoneImage() {
    const auto c = Running();
    // Without a running challenge the sprite is left as it was.
    if (engine::Image* i = boneImage.Get(); i && c) i->SetSprite(c->BoneImage());
}

void ChallengeRewardUI::SetButtonData(const RewardData& data, ChallengeRewardState state) {
    TButton* b = button.Get();
    if (!b) return;
    b->Interactable(state == ChallengeRewardState::TO_RECLAIM);
    // Steps are reused and initialised again, so old listeners go first; otherwise one tap would
    // claim for an earlier reward too.
    b->RemoveAllOnClickListerners();
    if (state == ChallengeRewardState::TO_RECLAIM) {
        // The listener holds a weak reference, so a tap does nothing once the step is gone, and
        // its own copy of the reward, as the track's list lives only while the pop-up is being
        // filled.
        engine::Weak<ChallengeRewardUI> weak(this);
        b->OnClick.Add([weak, data] {
            if (ChallengeRewardUI* s = weak.Get()) s->ReclaimReward(data);
        });
    }
}

// Runs at each opening and again right after a claim, so everything that depends on reward or
// state has to be set here in both directions, on and off.
void ChallengeRewardUI::Initialize(const RewardData& data, ChallengeRewardState state) {
    data_ = data;
    state_ = state;
    SetCheckState(state);
    SetPoints(data, state);
    SetButtonRewardData(data);
    SetButtonImage(state);
    SetBoneImage();
    SetButtonData(data, state);
}

void ChallengeRewardUI::ReclaimReward(const RewardData& data) {
    Profile* p = CurrentProfile();
    // Without a profile nothing is credited and nothing is redrawn, so the step can still be
    // claimed later.
    if (!p) {
        Trace::LogError("Challenges: no profile to store the claim in; the step stays as it is");
        return;
    }
    // The claim is stored before the chest opens. If the track is built again before the chest
    // closes, GetRewardState already reports the step as claimed.
    p->AddRewardClaimed(data);
    if (TButton* b = button.Get()) b->RemoveAllOnClickListerners();
    // The reward is copied into the callback, and OnRewardClaimed is read when the chest closes
    // rather than now, so whichever track is registered by then gets the call.
    OpenChallengeChest(data, [data] {
        if (auto claimed = ChallengeRewardUI::OnRewardClaimed) claimed(data);
    });
    if (Analytics* a = Analytics::i()) a->FireChallengeRewardClaimed(position);
    Initialize(data, ChallengeRewardState::CLAIMED);
}

// After cloning, the fields still point into the template; this turns them to the matching objects
// of the copy. A reference left out here would make a step draw on the template.
void ChallengeRewardUI::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(button);
    map.RemapField(buttonImage);
    map.RemapField(claimTextGO);
    map.RemapField(coinsGO);
    map.RemapField(coinsText);
    map.RemapField(defaultGO);
    map.RemapField(defaultImage);
    map.RemapField(defaultText);
    map.RemapField(checkImage);
    map.RemapField(checkBarImage);
    map.RemapField(boneImage);
    map.RemapField(pointsText);
}

void ChallengeRewardUI::DumpState(nlohmann::json& out) const {
    out["inUse"] = InUse;
    out["state"] = ToString(state_);
    out["position"] = position;
    out["currency"] = data_.Currency_Key;
    out["unlockPoints"] = data_.UnlockPoints;
}

// ------------------------------------------------------------------ the track

ChallengesPopUp::ChallengesPopUp(const ChallengesPopUp& o)
    : ComponentT(o),
      stepTemplate(o.stepTemplate),
      rewardsParent(o.rewardsParent),
      animator(o.animator),
      closeBtn(o.closeBtn),
      content(o.content),
      fillBarImage(o.fillBarImage),
      progressBarRT(o.progressBarRT),
      rewardsScrollRect(o.rewardsScrollRect),
      earnBonesText(o.earnBonesText),
      titleImage(o.titleImage),
      trophyImage(o.trophyImage),
      lightbackImage(o.lightbackImage),
      particleSystem(o.particleSystem),
      contentParent(o.contentParent),
      playerPos(o.playerPos),
      pointsText(o.pointsText),
      leftSideGO(o.leftSideGO),
      rightSideGO(o.rightSideGO),
      leftSidePoints(o.leftSidePoints),
      rightSidePoints(o.rightSidePoints),
      leftArrow(o.leftArrow),
      rightArrow(o.rightArrow),
      bonesImages(o.bonesImages) {}

// Goes with the copy constructor, which copies the references but not the running state. A clone
// therefore builds its own pool and binds its own buttons.
void ChallengesPopUp::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(stepTemplate);
    map.RemapField(rewardsParent);
    map.RemapField(animator);
    map.RemapField(closeBtn);
    map.RemapField(content);
    map.RemapField(fillBarImage);
    map.RemapField(progressBarRT);
    map.RemapField(rewardsScrollRect);
    map.RemapField(earnBonesText);
    map.RemapField(titleImage);
    map.RemapField(trophyImage);
    map.RemapField(lightbackImage);
    map.RemapField(particleSystem);
    map.RemapField(contentParent);
    map.RemapField(playerPos);
    map.RemapField(pointsText);
    map.RemapField(leftSideGO);
    map.RemapField(rightSideGO);
    map.RemapField(leftSidePoints);
    map.RemapField(rightSidePoints);
    map.RemapField(leftArrow);
    map.RemapField(rightArrow);
    for (auto& b : bonesImages) map.RemapField(b);
}

void ChallengesPopUp::Awake() {
    AndroidBackClosable = true;
    // Guards against a second Awake, which would add the listeners twice and scroll two strides
    // per tap.
    if (!bound_) {
        bound_ = true;
        // The close button does nothing until the entrance has finished, because interactable is
        // set only then.
        if (TButton* b = closeBtn.Get()) b->OnClick.Add([this] {
                if (interactable) ClosePopUp();
            });
        if (engine::GameObject* a = leftArrow.Get())
            if (auto* b = a->GetComponent<TButton>()) b->OnClick.Add([this] { Scroll(-1); });
        if (engine::GameObject* a = rightArrow.Get())
            if (auto* b = a->GetComponent<TButton>()) b->OnClick.Add([this] { Scroll(1); });
    }
    if (rewardsUI.empty()) InitializeRewardUIPool(POOL_SIZE);
}

// Returns null when the template or the parent is missing, so callers check. A new step is added
// to the pool but not marked as in use; that is left to GetRewardUI.
ChallengeRewardUI* ChallengesPopUp::NewStep() {
    ChallengeRewardUI* original = stepTemplate.Get();
    engine::GameObject* parent = rewardsParent.Get();
    if (!original || !parent) return nullptr;
    ChallengeRewardUI* step = engine::Instantiate(original, parent);
    if (auto* rt = engine::RectTransform::Of(step->gameObject())) rt->SetDefaultScale();
    rewardsUI.emplace_back(step);
    return step;
}

void ChallengesPopUp::InitializeRewardUIPool(int count) {
    for (int i = 0; i < count; ++i)
        if (ChallengeRewardUI* s = NewStep()) s->gameObject()->SetActive(false);
}

// Takes the first free step and adds one when none is left, so a track may be longer than
// POOL_SIZE. Since free steps are taken from the front and new ones go to the end, the pool order
// matches the order on the track.
ChallengeRewardUI* ChallengesPopUp::GetRewardUI() {
    for (auto& w : rewardsUI)
        if (ChallengeRewardUI* s = w.Get(); s && !s->InUse) {
            s->InUse = true;
            s->gameObject()->SetActive(true);
            return s;
        }
    ChallengeRewardUI* s = NewStep();
    if (s) {
        s->InUse = true;
        s->gameObject()->SetActive(true);
    }
    return s;
}

// Steps are only hidden and marked free, ready for the next opening.
void ChallengesPopUp::ClearPool() {
    for (auto& w : rewardsUI)
        if (ChallengeRewardUI* s = w.Get()) {
            s->InUse = false;
            s->gameObject()->SetActive(false);
        }
}

// Counts steps in use, not the pool. The content width rests on it, so it is right only after the
// steps were handed out.
int ChallengesPopUp::StepsShown() const {
    int n = 0;
    for (const auto& w : rewardsUI)
        if (const ChallengeRewardUI* s = w.Get(); s && s->InUse) ++n;
    return n;
}

std::vector<int> ChallengesPopUp::Thresholds() const {
    const auto c = Running();
    return c ? c->StepPoints() : std::vector<int>{};
}

ChallengeRewardState ChallengesPopUp::GetRewardState(const RewardData& reward) const {
    Profile* p = CurrentProfile();
    if (!p) return ChallengeRewardState::LOCKED;
    // A claim is matched by its points alone, and it is looked for before the points are compared,
    // so a claimed step stays claimed whatever the balance says.
    for (const RewardData& claimed : p->RewardsClaimed())
        if (claimed.UnlockPoints == reward.UnlockPoints) return ChallengeRewardState::CLAIMED;
    // Reaching the threshold exactly is enough: 30 points unlock a step at 30.
    return p->ChallengePoints() >= reward.UnlockPoints ? ChallengeRewardState::TO_RECLAIM
                                                        : ChallengeRewardState::LOCKED;
}

// Gives the bar's length so that it meets step i at p + i * s, with straight stretches in between.
// With u = {10, 30, 60}, s = 260 and p = 150, 40 points give k = 2 and a fraction of 10/30, so 260
// + 86.7 + 150 = 496.7. The thresholds must be in rising order.
float ChallengesPopUp::FillWidth(int points, const std::vector<int>& u, float s, float p) {
    const int n = static_cast<int>(u.size());
    if (n == 0) return 0;
    // From the last threshold on the bar stops at the last step: 2 * 260 + 150 = 670 in the same
    // example.
    if (points >= u.back()) return (n - 1) * s + p;
    // The part of the padding before the first step that is filled: 5 of 10 points give 0.5, thus
    // 75 units. A first threshold of 0 counts as reached, which also avoids dividing by it.
    const float first = u[0] > 0 ? std::min(1.f, std::max(0.f, static_cast<float>(points)) / u[0]) : 1.f;
    int k = 0;
    for (int i = 1; i < n; ++i)
        if (u[i] > points) {
            k = i;
            break;
        }
    // k stays 0 for a track with a single step, where only the padding can fill.
    if (k == 0 || points < u[0]) return first * p;
    const int span = u[k] - u[k - 1];
    const float frac = span > 0 ? std::max(0, points - u[k - 1]) / static_cast<float>(span) : 1.f;
    return (k - 1) * s + frac * s + first * p;
}

float ChallengesPopUp::CalculateFillBarSize(float spacing, float padding) const {
    Profile* p = CurrentProfile();
    // No profile counts as 0 points, and no running challenge gives an empty list and a width of
    // 0.
    return FillWidth(p ? p->ChallengePoints() : 0, Thresholds(), spacing, padding);
}

float ChallengesPopUp::CalculateContentSize() {
    float s = 0, p = 0;
    if (engine::GameObject* parent = rewardsParent.Get())
        if (auto* layout = parent->GetComponent<engine::HorizontalLayoutGroup>()) {
            s = layout->spacing;
            p = static_cast<float>(layout->padding.left);
        }
    const int n = StepsShown();
    const float f = CalculateFillBarSize(s, p);
    if (engine::GameObject* c = content.Get()) {
        auto* rt = engine::RectTransform::Of(c);
        // Three steps need 3 * 260 + 150 = 930 plus TROPHY_OFFSET of room.
        rt->SetWidth(TROPHY_OFFSET + s * n + p);
        // The content hangs by its left edge from the middle of the view, so moving it left by the
        // fill's length brings the player's points to the centre.
        rt->SetLocalPosition({-f, 0, 0});
    }
    return f;
}

void ChallengesPopUp::SetFillBarSize(float width) {
    fill_ = width;
    if (engine::Image* i = fillBarImage.Get()) engine::RectTransform::Of(i->gameObject())->SetWidth(width);
    if (engine::GameObject* tag = playerPos.Get()) {
        auto* rt = engine::RectTransform::Of(tag);
        // The tag is anchored at the start of the track, as the fill is, so the same number puts
        // it over the fill's end.
        rt->anchoredPosition.x = width;
    }
}

void ChallengesPopUp::InitializeContentSize() { SetFillBarSize(CalculateContentSize()); }

// Prepares and starts one opening. The order matters: free the pool, hand out the steps, rebuild
// the layout, and only then measure, because the content width counts the steps in use.
void ChallengesPopUp::InitializePopUp() {
    // A new number makes the callbacks of earlier openings stale; they compare the number they
    // captured with this one.
    ++opening_;
    interactable = false;
    closing_ = false;
    edge = Side::none;
    AndroidBackClosable = true;
    if (TButton* b = closeBtn.Get()) {
        b->Interactable(true);
        b->gameObject()->SetActive(true);
    }
    ClearPool();
    const auto c = Running();
    // Not an error that stops the opening: the pop-up comes up with an empty track and the default
    // bone.
    if (!c) Trace::LogWarning("Challenges: the track opened without a running challenge");
    if (c) {
        int position = 0;
        for (const RewardData& step : TrackOf(*c)) {
            ChallengeRewardUI* ui = GetRewardUI();
            if (!ui) break;
            // Counts from 0 along the track; this is the number a claim is reported with.
            ui->position = position++;
            ui->Initialize(step, GetRewardState(step));
        }
    }
    engine::Weak<ChallengesPopUp> weak(this);
    // The callback is static, so the track opened last receives the claims. It holds the pop-up
    // weakly and does nothing once that is destroyed.
    ChallengeRewardUI::OnRewardClaimed = [weak](const RewardData& r) {
        if (ChallengesPopUp* p = weak.Get()) p->ShowRewardPopUp(r);
    };
    // Places the steps now instead of in a later layout pass, so the first picture already has
    // them in their spots.
    if (engine::GameObject* parent = rewardsParent.Get())
        engine::LayoutRebuilder::ForceRebuildLayoutImmediate(engine::RectTransform::Of(parent));
    InitializeContentSize();

    const std::string bone = c ? c->BoneImage() : std::string("Challenge_Bone_Default");
    // The bone is passed into the sentence as a sprite tag, so the translation decides where the
    // picture stands.
    if (engine::Label* l = earnBonesText.Get())
        l->SetText(Localization::Translate("<EARN_BONES>", {"<sprite name=\"" + bone + "\">"}));
    for (auto& w : bonesImages)
        if (engine::Image* i = w.Get()) i->SetSprite(bone);
    Profile* p = CurrentProfile();
    const std::string points = std::to_string(p ? p->ChallengePoints() : 0);
    for (auto* l : {pointsText.Get(), leftSidePoints.Get(), rightSidePoints.Get()})
        if (l) l->SetText(points);
    if (c) {
        if (engine::Image* i = titleImage.Get()) i->SetSprite(c->ChallengeImage());
        if (engine::Image* i = trophyImage.Get()) i->SetSprite(c->TrophyImage());
        const ChallengeColor& k = c->LightbackColor();
        if (engine::Image* i = lightbackImage.Get()) i->color = {k.r, k.g, k.b, k.a};
        // The sparkles take the light's colour but are born fully opaque, whatever the alpha of
        // the light.
        if (UIParticleSystem* ps = particleSystem.Get()) ps->birthColor = {k.r, k.g, k.b, 1};
    }
    if (engine::GameObject* g = leftSideGO.Get()) g->SetActive(false);
    if (engine::GameObject* g = rightSideGO.Get()) g->SetActive(false);
    if (engine::ScrollRect* sr = rewardsScrollRect.Get()) {
        // Inertia stays off during the entrance, so speed left from the last use cannot pull the
        // track away from the player's position; it returns when the entrance ends.
        sr->inertia = false;
        sr->StopMovement();
    }
    const int opening = opening_;
    auto opened = [weak, opening] {
        ChallengesPopUp* self = weak.Get();
        // Ignored if the pop-up is gone, was opened again or is already closing; otherwise a late
        // entrance would make a closing track usable again.
        if (!self || opening != self->opening_ || self->closing_) return;
        self->interactable = true;
        if (engine::ScrollRect* sr = self->rewardsScrollRect.Get()) sr->inertia = true;
    };
    if (Template_Animation_UIPanel* a = animator.Get()) {
        a->gameObject()->SetActive(true);
        a->StartEnterAnimation(opened);
    } else {
        opened();
    }
}

void ChallengesPopUp::OnDestroy() {
    // Being destroyed while open counts as closing, so a waiter is still told. A pop-up that was
    // not opened, is already closing or is hidden stays silent.
    if (opening_ == 0 || closing_ || !gameObject()->ActiveSelf()) return;
    closing_ = true;
    // Taken out first: the waiter's own steps may open or close pop-ups.
    if (auto close = std::exchange(DoOnClose, nullptr)) close();
}

void ChallengesPopUp::ClosePopUp() {
    if (closing_ || !gameObject()->ActiveSelf()) return;  // one close per opening
    closing_ = true;
    interactable = false;
    // The steps go at once, before the exit animation, so none can be tapped while the window
    // leaves.
    ClearPool();
    if (engine::ScrollRect* sr = rewardsScrollRect.Get()) sr->inertia = false;
    const int opening = opening_;
    engine::Weak<ChallengesPopUp> weak(this);
    auto finish = [weak, opening] {
        ChallengesPopUp* self = weak.Get();
        // If the pop-up was opened again during the exit, this must not hide it.
        if (!self || opening != self->opening_) return;
        if (auto close = DoOnClose) close();
        self->gameObject()->SetActive(false);
    };
    Template_Animation_UIPanel* a = animator.Get();
    // The exit animation is used only when the pop-up is visible through its parents too;
    // otherwise the close is finished on the spot.
    if (a && gameObject()->ActiveInHierarchy())
        a->StartExitAnimation(finish);
    else
        finish();
}

// Only the lucky spin and the boosters lead on to another pop-up. For other rewards, such as coins
// or the trophy, the track simply stays open.
void ChallengesPopUp::ShowRewardPopUp(const RewardData& reward) {
    const std::string& k = reward.Currency_Key;
    const char* next = nullptr;
    if (k == "Roulette")
        next = PopUp::ROULETTE_ADV_POPUP;
    else if (k == RewardData::GOLD_BOOSTER || k == RewardData::NORMAL_BOOSTER || k == RewardData::RANDOM_BOOSTER)
        next = PopUp::BOOSTERS_POPUP;
    if (!next) return;
    ClosePopUp();
    PopUp_Template::ShowAdvancedPopUp(next);
}

void ChallengesPopUp::Scroll(int direction) {
    engine::GameObject* c = content.Get();
    engine::GameObject* parent = rewardsParent.Get();
    if (!c || !parent || !interactable) return;
    auto* layout = parent->GetComponent<engine::HorizontalLayoutGroup>();
    const float step = layout ? layout->spacing * 2 : 400;
    auto* rt = engine::RectTransform::Of(c);
    // Direction 1 moves the content left and so shows later steps; with a spacing of 260 one tap
    // moves it by 520.
    float x = rt->anchoredPosition.x - direction * step;
    // Kept so that the track still covers the visible area.
    if (engine::GameObject* view = contentParent.Get()) {
        const float viewW = engine::RectTransform::Of(view)->GetWidth();
        const float width = rt->GetWidth();
        // For a view of 900 and a track of 2000, x may run from -1550 to -450. For a track of 600
        // the right-hand limit would be -150, so min() brings it to -450; the range never turns
        // upside down, which std::clamp requires.
        const float minX = std::min(-viewW / 2, viewW / 2 - width);
        x = std::clamp(x, minX, -viewW / 2);
    }
    rt->anchoredPosition.x = x;
    // Drops the speed of a drag still running, which would carry the track on from the new place.
    if (engine::ScrollRect* sr = rewardsScrollRect.Get()) sr->StopMovement();
}

namespace {

// The bounds of `rt` in the local space of `space`: (min x, max x).
std::pair<float, float> XBoundsIn(engine::RectTransform* rt, engine::RectTransform* space) {
    // Corners go through world space into the view's space, so the result can be compared with the
    // view's rectangle whatever the nesting or scale between them.
    engine::Vector3 corners[4];
    rt->GetWorldCorners(corners);
    float lo = 1e9f, hi = -1e9f;
    for (auto& w : corners) {
        const float x = space->InverseTransformPoint(w).x;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    return {lo, hi};
}

}  // namespace

// Shows a pill at the edge where the player's tag left the view. It works over several frames:
// while the tag crosses an edge the side is only remembered, and once it is fully out the
// remembered side's pill appears. In a view from -450 to 450, a tag from -480 to -360 sets edge to
// left; at -600 to -480 the left pill shows.
void ChallengesPopUp::CalculatePointsTagPosition() {
    engine::GameObject* tag = playerPos.Get();
    engine::GameObject* view = contentParent.Get();
    engine::GameObject* left = leftSideGO.Get();
    engine::GameObject* right = rightSideGO.Get();
    if (!tag || !view || !left || !right) return;
    auto* space = engine::RectTransform::Of(view);
    const engine::Rect r = space->rect();
    const auto [lo, hi] = XBoundsIn(engine::RectTransform::Of(tag), space);
    auto inside = [&](float x) { return x >= r.x && x <= r.x + r.width; };
    if (inside(hi)) {
        if (inside(lo)) {
            left->SetActive(false);
            right->SetActive(false);
            edge = Side::none;
        } else if (!left->ActiveSelf()) {
            edge = Side::left;
        } else {
            // The tag is coming back in over the left edge, so its pill makes room before the tag
            // is fully visible.
            left->SetActive(false);
        }
        return;
    }
    if (!inside(lo) && edge == Side::left) {
        left->SetActive(true);
        return;
    }
    if (!inside(lo) && edge == Side::right) {
        right->SetActive(true);
        return;
    }
    if (!right->ActiveSelf())
        edge = Side::right;
    else
        right->SetActive(false);
}

void ChallengesPopUp::CalculateArrowsPosition() {
    engine::GameObject* bar = progressBarRT.Get();
    engine::GameObject* view = contentParent.Get();
    if (!bar || !view) return;
    auto* space = engine::RectTransform::Of(view);
    const engine::Rect r = space->rect();
    const auto [lo, hi] = XBoundsIn(engine::RectTransform::Of(bar), space);
    auto inside = [&](float x) { return x >= r.x && x <= r.x + r.width; };
    // Tolerates 100 units: with the view's left edge at -450, a bar starting at -500 shows no
    // arrow, one starting at -600 does. The right arrow has no such margin and shows as soon as
    // the bar's end lies outside.
    if (engine::GameObject* a = leftArrow.Get()) a->SetActive(!inside(lo + 100));
    if (engine::GameObject* a = rightArrow.Get()) a->SetActive(!inside(hi));
}

// Checked each frame because dragging, inertia and the arrows all move the content without telling
// the pop-up.
void ChallengesPopUp::Update() {
    CalculatePointsTagPosition();
    CalculateArrowsPosition();
}

void ChallengesPopUp::DumpState(nlohmann::json& out) const {
    out["interactable"] = interactable;
    out["closing"] = closing_;
    // This is the size of the whole pool, hidden steps included; the states below cover only the
    // steps in use, in track order.
    out["pool"] = rewardsUI.size();
    out["fill"] = fill_;
    out["edge"] = static_cast<int>(edge);
    nlohmann::json states = nlohmann::json::array();
    for (const auto& w : rewardsUI)
        if (const ChallengeRewardUI* s = w.Get(); s && s->InUse) states.push_back(ToString(s->State()));
    out["steps"] = states;
}
