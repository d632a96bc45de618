/*
 * Runs a reward chest from request to closing. SetChest_Normal or SetChest_Rewarded stores the
 * request in shared fields, and InitializePopUp copies it into the pop-up, binds the reward tiles
 * and starts the animator. From then on the ANIMATOR_ handlers, called by name from animation
 * events, play shines and sound, reveal tiles and finally call ClosePopUp. A multi-reward chest
 * opens by tap or instantly, while a video chest waits for the reward panel's answer in
 * After_RewardPanel. Callbacks that may come late hold a weak pointer, and those of the fades and
 * closing steps also compare the opening number, so an earlier opening cannot disturb a later one.
 */
#include "progression/chest/ChestPopUp.h"

#include <algorithm>
#include <utility>

#include "engine/Time.h"
#include "framework/Trace.h"
#include "gameflow/currency/CurrencyUI.h"
#include "gameflow/flow/GameFlow.h"
#include "match3/duel/GameController_Template.h"
#include "monetization/ads/AdManager.h"
#include "progression/chest/ChestEvents.h"
#include "ui/fades/Fades.h"
#include "ui/localization/Localization.h"
#include "ui/sound/SoundSystem.h"

namespace {

// Passing no width leaves the material's current _ShineWidth as it is. An image without a material
// gets a fresh one here, so the values have somewhere to go.
void SetShine(const ShineAnimation& anim, float location, std::optional<float> width) {
    engine::Image* img = anim.ShineImage.Get();
    if (!img) return;
    if (!img->material) img->material = std::make_shared<engine::Material>();
    img->material->SetFloat("_ShineLocation", location);
    if (width) img->material->SetFloat("_ShineWidth", *width);
}

void EnableImage(const ShineAnimation& anim, bool on) {
    if (engine::Image* img = anim.ShineImage.Get()) img->SetEnabled(on);
}

// The name is the only link between an animation event and its handler, so it must match the
// event's function name exactly.
void On(const char* name, void (ChestPopUp::*op)()) {
    engine::AnimationEvents::Register<ChestPopUp>(name,
                                                  [op](ChestPopUp& c, const engine::AnimationEvent&) { (c.*op)(); });
}

// Runs during static initialization, so the handlers are registered without any chest having been
// created. A new animation event needs its line here as well as its method.
const bool registered = [] {
    On("ANIMATOR_SETCLICKABLE", &ChestPopUp::ANIMATOR_SETCLICKABLE);
    On("ANIMATOR_PlayTopShine", &ChestPopUp::ANIMATOR_PlayTopShine);
    On("ANIMATOR_PlayChestShine", &ChestPopUp::ANIMATOR_PlayChestShine);
    On("ANIMATOR_PlayButtonShine", &ChestPopUp::ANIMATOR_PlayButtonShine);
    On("ANIMATOR_ShowRewards", &ChestPopUp::ANIMATOR_ShowRewards);
    On("ANIMATOR_PlaySound", &ChestPopUp::ANIMATOR_PlaySound);
    On("ANIMATOR_Rewards_Opened", &ChestPopUp::ANIMATOR_Rewards_Opened);
    On("Animator_ShowFinalChestAnimation", &ChestPopUp::Animator_ShowFinalChestAnimation);
    On("ANIMATOR_CLOSEPOPUP", &ChestPopUp::ANIMATOR_CLOSEPOPUP);
    return true;
}();

}  // namespace

// ------------------------------------------------------------------ set-up

void ChestPopUp::SetChest_Normal(std::vector<RewardData>& data, const std::string& Title_Key,
                                 const std::string& Image_Key, bool fullScreen, bool instant, bool LaunchPopUp,
                                 bool GiveCurrencyToPlayer, bool interstitialCheck, bool handleAndroidBack) {
    FullScreen = fullScreen;
    HasRewarded = false;
    SingleRewardData_Rewarded.reset();
    RewardTitle_Key = Title_Key;
    ChestImage_Key = Image_Key;
    Instant = instant;
    InterstitialCheck = interstitialCheck;
    // A multi-reward chest is paid right here, before it is shown, so nothing is left for the
    // pop-up to give.
    GiveCurrency = false;
    HandleAndroidBack = handleAndroidBack;
    // Generic rewards are resolved in place, so the tiles show what was given.
    if (GiveCurrencyToPlayer) RewardData::GiveRewardsToPlayer(data);
    RewardsData = data;
    // An empty list has no sound to play; the chest closes itself when it opens.
    ChestSound = data.empty() ? std::string() : data.front().RewardSound;
    // Launching comes last because the pop-up reads the fields set above when it initializes.
    if (LaunchPopUp) PopUp_Template::ShowAdvancedPopUp(CHEST_ADV_POPUP);
}

// Unlike SetChest_Normal this pays nothing yet: the sum depends on whether the video is watched,
// so the wish to pay is stored in GiveCurrency and carried out in After_RewardPanel.
void ChestPopUp::SetChest_Rewarded(const RewardData& data, const std::string& Title_Key,
                                   const std::string& Image_Key, bool fullScreen, bool LaunchPopUp,
                                   bool GiveCurrencyToPlayer, bool interstitialCheck,
                                   const std::string& rewardAnalyiticType, bool handleAndroidBack) {
    RewardAnalyticsType = rewardAnalyiticType;
    FullScreen = fullScreen;
    RewardsData.reset();
    HasRewarded = true;
    SingleRewardData_Rewarded = data;
    RewardTitle_Key = Title_Key;
    ChestImage_Key = Image_Key;
    Instant = false;
    InterstitialCheck = interstitialCheck;
    GiveCurrency = GiveCurrencyToPlayer;
    HandleAndroidBack = handleAndroidBack;
    ChestSound = data.RewardSound;
    if (LaunchPopUp) PopUp_Template::ShowAdvancedPopUp(CHEST_ADV_POPUP);
}

// Clears the pending request and both hooks. An opening already set up keeps its own copies, such
// as video_, reward_ and sound_, but rewardWatched is cleared for it too.
void ChestPopUp::ResetStaticState() {
    RewardsData.reset();
    SingleRewardData_Rewarded.reset();
    HasRewarded = false;
    RewardTitle_Key.clear();
    ChestImage_Key.clear();
    FullScreen = Instant = InterstitialCheck = GiveCurrency = HandleAndroidBack = false;
    RewardAnalyticsType.clear();
    ChestSound.clear();
    rewardWatched = false;
    DoOnClose = nullptr;
    RunInterstitialCheck = nullptr;
}

// ------------------------------------------------------------------ lifecycle

ChestPopUp::ChestPopUp(const ChestPopUp& o)
    : ComponentT(o),
      WaitAfterOpened(o.WaitAfterOpened),
      myRewardPanel(o.myRewardPanel),
      _reclaimButton(o._reclaimButton),
      _title(o._title),
      HintObject(o.HintObject),
      MainAnimator(o.MainAnimator),
      TopShineAnim(o.TopShineAnim),
      ChestShineAnim(o.ChestShineAnim),
      ButtonShineAnim(o.ButtonShineAnim),
      FinalChestShineAnim(o.FinalChestShineAnim),
      Q1_Slates(o.Q1_Slates),
      Q2_Slates(o.Q2_Slates),
      Q2v_Slates(o.Q2v_Slates),
      Q3_Slates(o.Q3_Slates),
      Q4_Slates(o.Q4_Slates),
      Q5_Slates(o.Q5_Slates) {}

// OnEnable calls this as well, so wired_ makes it run once. Without it the button would gain
// another click listener on each activation.
void ChestPopUp::Awake() {
    if (wired_) return;
    wired_ = true;
    // Each copy sweeps its own shines: the template's images share one material.
    for (ShineAnimation* a : {&TopShineAnim, &ChestShineAnim, &ButtonShineAnim, &FinalChestShineAnim})
        if (engine::Image* img = a->ShineImage.Get())
            img->material = img->material ? std::make_shared<engine::Material>(*img->material)
                                          : std::make_shared<engine::Material>();
    if (TButton* b = _reclaimButton.Get()) b->OnClick.Add([this] { OpenChest(); });
}

// Awake comes first so that the shine positions below are written to this copy's own materials and
// not to shared ones.
void ChestPopUp::OnEnable() {
    Awake();
    for (ShineAnimation* a : {&TopShineAnim, &ChestShineAnim, &ButtonShineAnim, &FinalChestShineAnim})
        if (a->ShineImage) SetShine(*a, a->MinShine, std::nullopt);
    // Sweeps stopped by a deactivation never finished: none runs now.
    if (shinePlaying) shinePlaying->clear();
    Clickable(false);
}

void ChestPopUp::SetBool(const char* name, bool value) {
    if (engine::Animator* a = MainAnimator.Get()) a->SetBool(name, value);
}

// ------------------------------------------------------------------ opening

void ChestPopUp::InitializePopUp() {
    // Each opening gets its own number. A fade started in opening 3 that ends during opening 4
    // still carries n = 3, sees the mismatch and does nothing.
    ++opening_;
    closing_ = false;
    engine::Animator* anim = MainAnimator.Get();
    if (FullScreen && FadeCanvas::i()) {
        // The animator stands still while the screen fades in, and the fade's callback sets it
        // going again.
        if (anim) anim->speed = 0;
        engine::Weak<ChestPopUp> weak(this);
        const int n = opening_;
        FadeCanvas::i()->FadeTo(1, 0, 0.5f, [weak, n] {
            ChestPopUp* p = weak.Get();
            if (!p || p->opening_ != n) return;
            if (engine::Animator* a = p->MainAnimator.Get()) a->speed = 1;
        });
    } else if (anim) {
        // An earlier full-screen opening may have left the speed at 0 if its fade callback was
        // dropped, so it is set here explicitly.
        anim->speed = 1;
    }
    init();
    if (engine::Label* t = _title.Get()) {
        if (Localization::KeyExists(RewardTitle_Key)) {
            t->SetText(Localization::Translate(RewardTitle_Key));
        } else {
            t->SetText("REWARD");
            Trace::LogError("ChestPopup: the Localization Key " + RewardTitle_Key + " Does not exists on the CSV");
        }
    }
    HideAllSlates();
    // An instant chest starts with Open already true, the same flag OpenChest sets after a tap, so
    // it needs no tap.
    SetBool("Open", Instant);
    SetBool("Instant", Instant);
    SetBool("Rewarded", false);
    if (anim) anim->Play("Enter");
    // The request is copied because a new SetChest call can overwrite the shared fields while this
    // chest is still on screen.
    video_ = HasRewarded;
    fullScreen_ = FullScreen;
    interstitial_ = InterstitialCheck;
    give_ = GiveCurrency;
    sound_ = ChestSound;
    const int n = opening_;
    if (video_)
        SetUpRewarded();
    else
        SetUpNormal();
    // Set-up can fail and close the pop-up, and without a fade the close action and listeners run
    // inside that call and may even open the chest again. Clicks are allowed only if this opening
    // is still the current one and not closing.
    if (opening_ == n && !closing_) Clickable(true);
}

// Clears what the previous opening left behind. It must run before SetUpNormal or SetUpRewarded,
// which fill reward_, OnShowRewards and layout_ anew.
void ChestPopUp::init() {
    Clickable(false);
    heldBack_ = false;
    if (HandleAndroidBack)
        if (GameFlow_Template* flow = GameFlow_Template::i()) {
            // heldBack_ remembers that this pop-up blocked the back button, so CloseSteps lifts
            // the block only if it was set here.
            flow->NoAndroidBack = true;
            heldBack_ = true;
        }
    AdManager_Template::Banner_Hide();
    EnableImage(FinalChestShineAnim, false);
    EnableImage(ChestShineAnim, true);
    if (TButton* b = _reclaimButton.Get()) b->gameObject()->SetActive(true);
    // The hint is for chests the player must tap, so instant and video chests go without it.
    if (engine::GameObject* h = HintObject.Get()) h->SetActive(!Instant && !HasRewarded);
    if (RewardPanel* p = myRewardPanel.Get()) p->gameObject()->SetActive(false);
    _reclaimed = false;
    rewardWatched = false;
    reward_.reset();
    // Reveals can be left over if the last opening closed before ANIMATOR_ShowRewards. Kept, they
    // would activate old tiles in this opening.
    OnShowRewards.clear();
    layout_ = nullptr;
    // A wait still running from the last opening would set Open to false in the middle of this
    // one.
    if (wait_) StopCoroutine(wait_);
    wait_ = {};
}

void ChestPopUp::HideAllSlates() {
    for (auto* list : {&Q1_Slates, &Q2_Slates, &Q2v_Slates, &Q3_Slates, &Q4_Slates, &Q5_Slates})
        for (auto& w : *list)
            if (PopUpReward_Slate* s = w.Get()) s->gameObject()->SetActive(false);
}

// Fills the tile now but queues its reveal for ANIMATOR_ShowRewards, which passes on whether the
// video was watched. The weak pointer lets a tile vanish in between.
void ChestPopUp::Bind(PopUpReward_Slate& slate, const RewardData* data) {
    slate.gameObject()->SetActive(true);
    slate.Initialize(data);
    engine::Weak<PopUpReward_Slate> weak(&slate);
    OnShowRewards.push_back([weak](bool watched) {
        if (PopUpReward_Slate* s = weak.Get()) s->ActivateSlate(watched);
    });
}

void ChestPopUp::SetUpNormal() {
    SetBool("Claim", true);
    // The list is taken out of the shared field, so each request is shown once. Opening again
    // without a new SetChest_Normal finds no data, logs and closes.
    std::optional<std::vector<RewardData>> taken = std::exchange(RewardsData, std::nullopt);
    if (!taken) {
        Trace::LogError("ChestPopup: We have No data!");
        ClosePopUp();
        return;
    }
    std::vector<RewardData>& rewards = *taken;
    if (rewards.empty()) {
        Trace::LogError("ChestPopup: Amount of Data is 0!");
        ClosePopUp();
        return;
    }
    // The cap is applied before the coins move to the front, so it limits how many tiles are shown
    // but not which rewards. With a cap of 5, the list A, B, C, D, E, Money shows Money, A, B, C,
    // D and leaves out E.
    const int count = std::min<int>(static_cast<int>(rewards.size()), MAX_SLATES);
    if (static_cast<int>(rewards.size()) > MAX_SLATES)
        Trace::LogError(
            "ChestPopup: We got more rewards than we can show!, we will only show the first 5 rewards!");
    auto coins = std::find_if(rewards.begin(), rewards.end(),
                              [](const RewardData& r) { return r.Currency_Key == "Money"; });
    const bool hasCoins = coins != rewards.end();
    // Moves the first Money reward to the front and keeps the order of the others: A, B, Money
    // becomes Money, A, B.
    if (hasCoins) std::rotate(rewards.begin(), coins, coins + 1);
    const std::vector<engine::Weak<PopUpReward_Slate>>* layout = nullptr;
    switch (count) {
        case 1: layout = &Q1_Slates; break;
        // Two rewards are the one case with a separate layout for coins.
        case 2: layout = hasCoins ? &Q2v_Slates : &Q2_Slates; break;
        case 3: layout = &Q3_Slates; break;
        case 4: layout = &Q4_Slates; break;
        default: layout = &Q5_Slates; break;
    }
    // Counts the slates that still exist. Three rewards with only two live slates in Q3_Slates
    // close the chest with an error instead of showing part of the prize.
    const int tiles = static_cast<int>(std::count_if(layout->begin(), layout->end(),
                                                     [](const auto& w) { return static_cast<bool>(w); }));
    if (tiles < count || static_cast<int>(layout->size()) < count) {
        const std::string n = std::to_string(count);
        Trace::LogError("ChestPopUp: La lista de Q" + n + "_Slates no está lo suficientemente llena para albergar a " +
                        n + " Rewards");
        ClosePopUp();
        return;
    }
    // Remembered so that DumpState can name the layout in use.
    layout_ = layout;
    for (int i = 0; i < count; ++i) Bind(*(*layout)[i].Get(), &rewards[i]);
}

void ChestPopUp::SetUpRewarded() {
    if (!SingleRewardData_Rewarded) {
        Trace::LogError("ChestPopup: We have No single data!");
        ClosePopUp();
        return;
    }
    if (Q1_Slates.empty() || !Q1_Slates.front()) {
        Trace::LogError("ChestPopup: We have No Q1 Slates for Rewarded!");
        ClosePopUp();
        return;
    }
    // The pop-up keeps its own copy, since the panel's answer, the payment and the closing event
    // all need the reward later. The shared field is not emptied, unlike the list in SetUpNormal.
    reward_ = SingleRewardData_Rewarded;
    if (RewardPanel* panel = myRewardPanel.Get()) {
        panel->gameObject()->SetActive(true);
        engine::Weak<ChestPopUp> weak(this);
        panel->Initialize(
            reward_->Amount, reward_->VideoRewarded_Amount,
            [weak](int amount, bool rewarded) {
                if (ChestPopUp* c = weak.Get()) c->After_RewardPanel(amount, rewarded);
            },
            "Chest_" + reward_->Currency_Key, RewardAnalyticsType);
    }
    // The reverse of SetUpNormal, which leaves Rewarded false and sets Claim. After_RewardPanel
    // clears Rewarded once the player has chosen.
    SetBool("Rewarded", true);
    SetBool("Claim", false);
    layout_ = &Q1_Slates;
    Bind(*Q1_Slates.front().Get(), &*reward_);
}

// ------------------------------------------------------------------ the player

void ChestPopUp::After_RewardPanel(int, bool wasRewarded) {
    // Ignores an answer that arrives for a multi-reward chest, during closing or after init has
    // cleared the reward. The panel's amount is not used: what is given and shown comes from
    // reward_.
    if (!video_ || closing_ || !reward_) return;
    rewardWatched = wasRewarded;
    // For a video chest the wait starts with the player's answer, because ANIMATOR_Rewards_Opened
    // skips video chests.
    WaitThenClose();
    SetBool("Rewarded", false);
    if (give_) RewardData::GiveRewardToPlayer(*reward_, wasRewarded);
    // The tile shows what the player took.
    if (wasRewarded && !Q1_Slates.empty())
        if (PopUpReward_Slate* s = Q1_Slates.front().Get()) {
            // Changes a copy so that reward_.Amount is left alone for the closing event. With
            // Amount 50 and VideoRewarded_Amount 100, the tile is filled again with 100.
            RewardData shown = *reward_;
            shown.Amount = reward_->VideoRewarded_Amount;
            s->Initialize(&shown);
        }
    if (RewardPanel* p = myRewardPanel.Get()) p->gameObject()->SetActive(false);
    SetBool("Open", true);
    Clickable(false);
}

// Turning clicks off makes a second tap do nothing. A video chest never opens this way, since its
// reward panel decides.
void ChestPopUp::OpenChest() {
    if (!Clickable() || video_) return;
    SetBool("Open", true);
    Clickable(false);
    if (engine::GameObject* h = HintObject.Get()) h->SetActive(false);
}

// Does not close the pop-up itself. After the delay it sets Open to false, and ClosePopUp follows
// when the animation fires ANIMATOR_CLOSEPOPUP. Calling it again restarts the delay instead of
// adding a second one.
void ChestPopUp::WaitThenClose() {
    if (wait_) StopCoroutine(wait_);
    engine::Weak<ChestPopUp> weak(this);
    const float seconds = WaitAfterOpened;
    wait_ = StartCoroutine([weak, seconds]() -> engine::Routine {
        co_await engine::WaitForSeconds(seconds);
        if (ChestPopUp* c = weak.Get()) {
            // The handle is dropped once the wait is over, so init and WaitThenClose do not try to
            // stop a finished coroutine.
            c->wait_ = {};
            c->SetBool("Open", false);
        }
    });
}

// ------------------------------------------------------------------ shines

void ChestPopUp::PlayShineAnim(ShineAnimation& anim, std::function<void()> callback) {
    if (!shinePlaying) shinePlaying.emplace();
    // A sweep is recognised by the address of its ShineAnimation, so one image never runs two at
    // once. A repeated request does not wait for the running sweep: its callback is called
    // immediately.
    if (std::find(shinePlaying->begin(), shinePlaying->end(), &anim) != shinePlaying->end()) {
        if (callback) callback();
        return;
    }
    // Listed before the coroutine starts, because a sweep without an image has no frame to wait
    // for and goes straight to the erase at its end.
    shinePlaying->push_back(&anim);
    StartCoroutine(_shineAnim(&anim, std::move(callback)));
}

engine::Routine ChestPopUp::_shineAnim(ShineAnimation* anim, std::function<void()> callback) {
    if (anim->ShineImage) {
        double t = 0;
        while (true) {
            // Fetched anew each frame, as the image may be destroyed between frames. While it is
            // merely inactive the time runs on, but nothing is written to its material.
            engine::Image* img = anim->ShineImage.Get();
            if (!img) break;
            if (img->IsActiveAndEnabled()) {
                // The clamp makes the sweep end exactly on its maximum. With steps of 0.4, t runs
                // 0, 0.4, 0.8, 1.2 and the last frame uses k = 1. A sweep from 0.2 to 0.8 stands
                // at 0.5 when k is 0.5.
                const float k = static_cast<float>(std::min(t, 1.0));
                SetShine(*anim, anim->MinShine + k * (anim->MaxShine - anim->MinShine),
                         anim->AnimWith ? std::optional<float>(anim->MinWidth + k * (anim->MaxWidth - anim->MinWidth))
                                        : std::nullopt);
            }
            // Tested after drawing, so the final position is written before the loop ends.
            if (t >= 1) break;
            co_await engine::NextFrame();
            // The lower bound avoids dividing by zero. With Duration 0, a frame of 0.016 s adds
            // 160 to t, and the sweep finishes on that frame.
            t += engine::Time::DeltaTime() / std::max(1e-4f, anim->Duration);
        }
    }
    // Removed before the callback runs, so the callback can start the same sweep again.
    if (shinePlaying) std::erase(*shinePlaying, anim);
    ++sweepsDone_;
    if (callback) callback();
}

// ------------------------------------------------------------------ animation events

void ChestPopUp::ANIMATOR_SETCLICKABLE() { Clickable(true); }
void ChestPopUp::ANIMATOR_PlayTopShine() { PlayShineAnim(TopShineAnim); }
void ChestPopUp::ANIMATOR_PlayChestShine() { PlayShineAnim(ChestShineAnim); }
void ChestPopUp::ANIMATOR_PlayButtonShine() { PlayShineAnim(ButtonShineAnim); }

void ChestPopUp::ANIMATOR_ShowRewards() {
    EnableImage(FinalChestShineAnim, false);
    EnableImage(ChestShineAnim, false);
    // The queue is emptied before the reveals run, so a second event in the same opening reveals
    // nothing twice.
    auto reveal = std::move(OnShowRewards);
    OnShowRewards.clear();
    for (auto& r : reveal) r(rewardWatched);
}

void ChestPopUp::ANIMATOR_PlaySound() {
    if (sound_.empty()) return;
    if (SoundSystem* s = SoundSystem::i()) s->PlayClipAlias(sound_);
}

void ChestPopUp::ANIMATOR_Rewards_Opened() {
    // Video chests began their wait in After_RewardPanel, and starting it here would reset the
    // delay.
    if (!video_) WaitThenClose();
}

void ChestPopUp::Animator_ShowFinalChestAnimation() {
    // The image must be enabled before the sweep starts, because _shineAnim writes only to an
    // active and enabled image.
    EnableImage(FinalChestShineAnim, true);
    EnableImage(ChestShineAnim, false);
    PlayShineAnim(FinalChestShineAnim);
}

void ChestPopUp::ANIMATOR_CLOSEPOPUP() { ClosePopUp(); }

// ------------------------------------------------------------------ closing

void ChestPopUp::ClosePopUp() {
    // closing_ stays true until the next InitializePopUp, so closing steps run once per opening
    // even if several callers ask. An inactive pop-up has nothing to close.
    if (closing_ || !gameObject()->ActiveInHierarchy()) return;
    closing_ = true;
    Clickable(false);
    engine::Weak<ChestPopUp> weak(this);
    const int n = opening_;
    auto close = [weak, n] {
        ChestPopUp* p = weak.Get();
        if (!p || p->opening_ != n) return;
        // The action is taken out before it is called, so it runs once, and an action that sets
        // DoOnClose for a following chest does not have it wiped. It may also reopen or destroy
        // this pop-up, hence the second check before CloseSteps.
        if (auto action = std::exchange(DoOnClose, nullptr)) action();
        if (ChestPopUp* q = weak.Get(); q && q->opening_ == n) q->CloseSteps();
    };
    if (fullScreen_ && FadeCanvas::i())
        FadeCanvas::i()->FadeTo(0, 1, 0.5f, close);
    else
        close();
}

int ChestPopUp::LevelID() {
    GameFlow_Template* flow = GameFlow_Template::isInstaceNull() ? nullptr : GameFlow_Template::i();
    const LevelSession* s = flow ? flow->CurrentSession.get() : nullptr;
    // Without a session, or with one marked NewSession, the ID comes from the game controller's
    // last level instead of the session's parameters.
    if (!s || s->NewSession) return GameController_Template::LastIDLevel;
    return s->Parameters().ID;
}

// The order matters: listeners hear of the closing while the object is still active, then the back
// button, the ad check and the currency display follow, and the object is deactivated last.
void ChestPopUp::CloseSteps() {
    const int n = opening_;
    engine::Weak<ChestPopUp> weak(this);
    GEvent_ChestPopUp_Closed closed;
    closed.Description = "ChestPopUp: Closed";
    if (video_) {
        closed.RewardWatched = rewardWatched;
        closed.RewardedData = reward_;
    }
    closed.FireEvent();
    // A listener may have opened the chest again: that opening owns it now.
    if (!weak || opening_ != n) return;
    if (heldBack_)
        if (GameFlow_Template* flow = GameFlow_Template::i()) flow->NoAndroidBack = false;
    heldBack_ = false;
    // A player who has just watched the chest's video is spared the interstitial check. A video
    // chest whose video was declined still goes through it, like a multi-reward chest.
    if (interstitial_ && !(video_ && rewardWatched)) {
        const int level = LevelID();
        // RunInterstitialCheck, when set, replaces the AdManager call entirely.
        if (RunInterstitialCheck)
            RunInterstitialCheck(level);
        else
            AdManager::Interstitial_Check(level, false);
    }
    CurrencyUI::UpdateAndAnimate_AllInstances(0.5f, nullptr);
    // The steps above can run outside code too, so the object is switched off only if it still
    // exists and no new opening has begun.
    if (weak && opening_ == n) gameObject()->SetActive(false);
}

// ------------------------------------------------------------------ state

void ChestPopUp::DumpState(nlohmann::json& out) const {
    out["clickable"] = _Clickable;
    out["video"] = video_;
    out["closing"] = closing_;
    out["title"] = _title ? _title->text() : "";
    out["sound"] = sound_;
    out["rewardWatched"] = rewardWatched;
    out["shinesPlaying"] = ShinesPlaying();
    out["sweeps"] = sweepsDone_;
    std::string layout;
    const std::pair<const std::vector<engine::Weak<PopUpReward_Slate>>*, const char*> names[] = {
        {&Q1_Slates, "Q1"}, {&Q2_Slates, "Q2"}, {&Q2v_Slates, "Q2v"},
        {&Q3_Slates, "Q3"}, {&Q4_Slates, "Q4"}, {&Q5_Slates, "Q5"}};
    // Layouts are matched by list address. Before set-up succeeds layout_ is null, matches none,
    // and the name stays empty.
    for (const auto& [list, name] : names)
        if (layout_ == list) layout = name;
    out["layout"] = layout;
    if (const engine::Animator* a = MainAnimator.Get()) {
        out["state"] = a->GetCurrentAnimatorStateInfo(0).name;
        for (const char* b : {"Open", "Instant", "Rewarded", "Claim"}) out[b] = a->GetBool(b);
    }
}

// The copy constructor copies references as they stand, so a clone's fields start out pointing at
// the source's objects, and the map redirects them. A new reference field belongs in both places,
// or the clone would lack it or keep driving the source's object.
void ChestPopUp::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(myRewardPanel);
    map.RemapField(_reclaimButton);
    map.RemapField(_title);
    map.RemapField(HintObject);
    map.RemapField(MainAnimator);
    for (ShineAnimation* a : {&TopShineAnim, &ChestShineAnim, &ButtonShineAnim, &FinalChestShineAnim})
        map.RemapField(a->ShineImage);
    for (auto* list : {&Q1_Slates, &Q2_Slates, &Q2v_Slates, &Q3_Slates, &Q4_Slates, &Q5_Slates})
        for (auto& w : *list) map.RemapField(w);
}
