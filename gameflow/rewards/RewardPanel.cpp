/*
 * Runs three pieces of reward interface: a claim panel that pays a normal amount at once or
 * another amount after a rewarded ad, a slate that shows one reward with its animation, and a
 * pop-up that offers coins for a video. The pop-up opens a claim panel, the panel answers through
 * its callback, and the pop-up then passes the coins to the chest hook and closes. The panel
 * listens to its ad from initialization until it closes or is destroyed. Callbacks of animations
 * and coroutines hold weak references, because their object may be gone when they run.
 */
#include "gameflow/rewards/RewardPanel.h"

#include <cmath>
#include <utility>

#include "engine/Application.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/RectTransform.h"
#include "framework/Trace.h"
#include "framework/images/ImageDictionary.h"
#include "gameflow/currency/CurrencyUI.h"
#include "gameflow/flow/GameFlow.h"
#include "match3/duel/GameController_Template.h"
#include "monetization/ads/AdManager.h"
#include "ui/localization/Localization.h"
#include "ui/sound/SoundSystem.h"

namespace {

bool Online() {
    return engine::Application::InternetReachability() != engine::NetworkReachability::NotReachable;
}

void SetImageFromKey(engine::Image* img, const std::string& key) {
    if (!img || key.empty()) return;
    // A key without an image leaves the sprite that is already there.
    if (engine::SpritePtr s = ImageDictionary::GetImage(key)) img->sprite = s;
}

void PlaySound(const std::string& alias) {
    if (SoundSystem* s = SoundSystem::i()) s->PlayClipAlias(alias);
}

}  // namespace

RewardChestServices& RewardChestServices::Get() {
    // One instance serves the whole program and is created on the first call.
    static RewardChestServices s;
    return s;
}

void RewardChestServices::SetChestHook::operator()(std::vector<RewardData>& rewards, const std::string& titleKey,
                                                   const std::string& chestImageKey, bool fullScreen, bool instant,
                                                   bool launchPopUp, bool give, bool interstitialCheck,
                                                   bool handleAndroidBack) const {
    // An installed chest takes over completely, including crediting and closing; the steps below
    // only stand in when there is none.
    if (fn_) {
        fn_(rewards, titleKey, chestImageKey, fullScreen, instant, launchPopUp, give, interstitialCheck,
            handleAndroidBack);
        return;
    }
    Trace::LogWarning("ChestPopup: no reward chest installed, the rewards are credited without it");
    // When give is false the rewards are not credited here, only the currency display is
    // refreshed.
    if (give) RewardData::GiveRewardsToPlayer(rewards);
    CurrencyUI::UpdateAndAnimate_AllInstances(0.6f, nullptr);
    if (!launchPopUp) return;
    // DoOnClose is emptied before it runs, so it fires once, and a callback that sets a new one
    // for the next chest does not have it wiped.
    if (auto close = std::exchange(Get().DoOnClose, nullptr)) close();
    GEvent_ChestPopUp_Closed closed;
    closed.Description = "ChestPopUp: Closed";
    // Without a chest there is no window to close, so the event is sent straight away for
    // listeners that wait for it.
    closed.FireEvent();
}

// ------------------------------------------------------------------ claim panel

void RewardPanel::Awake() {
    // InitializeSprite calls Awake as well. Without this flag the handlers would be added again
    // and one click would run them twice.
    if (wired_) return;
    wired_ = true;
    if (TButton* b = RewardedButton.Get()) b->OnClick.Add([this] { RewardButtonClicked(); });
    if (TButton* b = NormalButton.Get()) b->OnClick.Add([this] { NormalClicked(); });
}

void RewardPanel::OnDestroy() {
    // The ad's listeners hold a plain pointer to this panel, so they must be removed before the
    // panel goes away.
    UnSubscribe();
}

// Falls back to the last finished level's id when there is no game flow, no session, or a session
// that has not started a level yet.
int RewardPanel::LevelID() const {
    if (GameFlow_Template::isInstaceNull()) return GameController_Template::LastIDLevel;
    const LevelSession* s = GameFlow_Template::i()->CurrentSession.get();
    if (!s || s->NewSession) return GameController_Template::LastIDLevel;
    return s->Parameters().ID;
}

void RewardPanel::Initialize(int rewardAmount, Callback callback, const std::string& key,
                             const std::string& origin) {
    // The id is cleared first because InitializeSprite sends an event that carries it, and this
    // offer has no roulette.
    RouletteID.reset();
    InitializeSprite(rewardAmount, std::move(callback), origin, "");
    SetImageFromKey(CurrencyImage_Rewarded.Get(), key);
    SetImageFromKey(CurrencyImage_Normal.Get(), key);
}

void RewardPanel::Initialize(int normalAmount, int rewardAmount, Callback callback,
                             const std::string& key, const std::string& origin) {
    RouletteID.reset();
    InitializeSprite(normalAmount, rewardAmount, std::move(callback), origin, "");
    SetImageFromKey(CurrencyImage_Rewarded.Get(), key);
    SetImageFromKey(CurrencyImage_Normal.Get(), key);
}

void RewardPanel::InitializeSprite(int rewardAmount, Callback callback, const std::string& origin,
                                   const std::string& sprite) {
    Awake();
    Analytics_Origin = origin;
    myRewarded = AdManager_Template::GetRewarded(RewardAlias);
    // Listening starts before LoadAd, so the loading events it may raise already reach the panel.
    Subscribe();
    if (myRewarded) myRewarded->LoadAd(false);
    if (engine::GameObject* g = Normal_Continue_GO.Get()) g->SetActive(true);
    if (engine::GameObject* g = Normal_Claim_GO.Get()) g->SetActive(false);
    _callback = std::move(callback);
    _myReward = rewardAmount;
    // This form has no normal payout: the normal button becomes a plain continue that closes the
    // panel with amount 0.
    _myNormalAmount = 0;
    if (!sprite.empty()) {
        if (engine::Image* i = CurrencyImage_Rewarded.Get()) i->SetSprite(sprite);
        if (engine::Image* i = CurrencyImage_Normal.Get()) i->SetSprite(sprite);
    }
    if (engine::Label* l = RewardAmountText.Get()) l->SetText(std::to_string(rewardAmount));
    FireOption();
}

void RewardPanel::InitializeSprite(int normalAmount, int rewardAmount, Callback callback,
                                   const std::string& origin, const std::string& sprite) {
    Awake();
    Analytics_Origin = origin;
    myRewarded = AdManager_Template::GetRewarded("default");
    Subscribe();
    if (myRewarded) myRewarded->LoadAd(false);
    userRewarded = false;
    // Two amounts mean the normal button also claims something, so the claim look replaces the
    // continue look.
    if (engine::GameObject* g = Normal_Claim_GO.Get()) g->SetActive(true);
    if (engine::GameObject* g = Normal_Continue_GO.Get()) g->SetActive(false);
    _callback = std::move(callback);
    _myReward = rewardAmount;
    _myNormalAmount = normalAmount;
    if (!sprite.empty()) {
        if (engine::Image* i = CurrencyImage_Rewarded.Get()) i->SetSprite(sprite);
        if (engine::Image* i = CurrencyImage_Normal.Get()) i->SetSprite(sprite);
    }
    if (engine::Label* l = RewardAmountText.Get()) l->SetText(std::to_string(rewardAmount));
    if (engine::Label* l = NormalAmountText.Get()) l->SetText(std::to_string(normalAmount));
    FireOption();
}

void RewardPanel::Initialize(const RewardData& slice, int rouletteID,
                             std::function<void(const RewardData&, bool)> callback,
                             const std::string& origin) {
    // The scale returns to 1 before the check, otherwise the factor of an earlier slice would
    // stick to the next one.
    adjust = 1;
    if (UseAdjust)
        for (const auto& k : AdjustOn)
            if (k == slice.Currency_Key) adjust = AdjustFactor;
    for (engine::Image* i : {CurrencyImage_Normal.Get(), CurrencyImage_Rewarded.Get()})
        if (i) engine::RectTransform::Of(i->gameObject())->localScale = {adjust, adjust, 1};
    RewardData copy = slice;
    // The callback keeps its own copy of the slice, as it runs long after this call returns. It
    // ignores the amount: the slice holds both, and the flag tells which one was earned.
    InitializeSprite(
        slice.Amount, slice.VideoRewarded_Amount,
        [copy, callback](int, bool rewarded) {
            if (callback) callback(copy, rewarded);
        },
        origin, "");
    // The sprites are set here from the slice's key, which is why InitializeSprite was given an
    // empty sprite name.
    SetImageFromKey(CurrencyImage_Rewarded.Get(), slice.RewardSprite_Key);
    SetImageFromKey(CurrencyImage_Normal.Get(), slice.RewardSprite_Key);
    RouletteID = rouletteID;
}

void RewardPanel::FireOption() {
    GEvent_RewardedOptionGaveToPlayer e;
    e.ThrowAnalytics = true;
    e.origin = Analytics_Origin;
    e.levelID = LevelID();
    e.RouletteID = RouletteID;
    e.Description = "RP: Player saw the option for a rewarded";
    e.FireEvent();
}

void RewardPanel::Subscribe() {
    // Dropping the old listeners first keeps repeated initialization from stacking them, which
    // would handle one ad several times.
    UnSubscribe();
    if (!myRewarded) return;
    // Each slot in tokens_ belongs to one event; UnSubscribe relies on the same numbering.
    tokens_[0] = myRewarded->OnReward_UpdateUI_AdIsLoading.Add([this] { Set_UI_Loading_Listener(); });
    tokens_[1] = myRewarded->OnReward_UpdateUI_AdIsNotLoading.Add([this] { Set_UI_NotLoading_Listener(); });
    tokens_[2] = myRewarded->OnRewardedCompleted.Add([this] { Rewarded_Listener(); });
    tokens_[3] = myRewarded->OnRewardedClosed.Add([this] { AdClosed_Listener(); });
}

void RewardPanel::UnSubscribe() {
    // An ad the manager no longer knows is forgotten before it is touched, so nothing is removed
    // from a dead object.
    if (myRewarded && !AdManager_Template::IsLive(myRewarded)) myRewarded = nullptr;  // a later run
    if (!myRewarded) return;
    myRewarded->OnReward_UpdateUI_AdIsLoading.Remove(tokens_[0]);
    myRewarded->OnReward_UpdateUI_AdIsNotLoading.Remove(tokens_[1]);
    myRewarded->OnRewardedCompleted.Remove(tokens_[2]);
    myRewarded->OnRewardedClosed.Remove(tokens_[3]);
    for (int& t : tokens_) t = 0;
}

void RewardPanel::RewardButtonClicked() {
    // The flag is cleared for each attempt, so that closing this ad early is not taken for an
    // earlier success.
    userRewarded = false;
    // Buttons are locked only when online. Offline they stay usable, so the player is not left
    // waiting for an ad that cannot come.
    if (Online()) interactable(false);
    if (myRewarded) myRewarded->Check(false);
}

void RewardPanel::NormalClicked() {
    userRewarded = false;
    ClosePanel(_myNormalAmount, false);
}

// Marks the reward as earned and closes the panel one frame later. The delay lets the ad's
// completion event finish before ClosePanel removes listeners from it and runs the callback.
void RewardPanel::Rewarded_Listener() {
    userRewarded = true;
    GEvent_PlayerWatchedRewarded e;
    e.ThrowAnalytics = true;
    e.origin = Analytics_Origin;
    e.levelID = LevelID();
    e.RouletteID = RouletteID;
    e.Description = "RP: Player Watched a rewarded fully";
    e.FireEvent();
    engine::Weak<RewardPanel> weak(this);
    // The amount is fixed now, so setting up the panel again before the next frame cannot change
    // what was earned.
    const int amount = _myReward;
    StartCoroutine([weak, amount]() -> engine::Routine {
        co_await engine::NextFrame();
        if (RewardPanel* p = weak.Get()) p->ClosePanel(amount, true);
    });
}

void RewardPanel::AdClosed_Listener() {
    // After a full view the buttons stay locked, since the coroutine from Rewarded_Listener closes
    // the panel. Otherwise they are unlocked for another try or the normal button. This needs the
    // completed event to arrive before the closed one.
    if (userRewarded) {
        Trace::Log("AdClosed: user Rewarded");
        return;
    }
    interactable(true);
    Trace::Log("AdClosed: user not Rewarded");
}

void RewardPanel::ClosePanel(int amount, bool wasRewarded) {
    // The loading look is undone first, so colours and buttons are back in order if the panel is
    // used again.
    Set_UI_NotLoading_Listener();
    UnSubscribe();
    // The callback comes last and runs from a local copy, so it may set up this panel again
    // without destroying the function being executed.
    if (auto cb = _callback) cb(amount, wasRewarded);
}

void RewardPanel::SetInteractable(bool active) {
    // A request to lock is overruled when offline: SetInteractable(false) without a connection
    // still enables the buttons.
    interactable(Online() ? active : true);
}

// Sets the buttons directly, without the network check of SetInteractable. Missing buttons are
// skipped.
void RewardPanel::interactable(bool value) {
    _interactable = value;
    for (TButton* b : {RewardedButton.Get(), NormalButton.Get(), BackPopUpButton.Get()})
        if (b) b->Interactable(value);
    for (auto& w : ExtraInteractableButtons)
        if (TButton* b = w.Get()) b->Interactable(value);
}

void RewardPanel::Set_UI_Loading_Listener() {
    UI_Loading.Invoke();
    // Colours are saved before the grey goes on, each with a weak reference, so that
    // Set_UI_NotLoading_Listener can restore whatever still exists.
    oldColors.clear();
    oldColors_dark.clear();
    for (auto& w : UI_To_greyout)
        if (engine::Graphic* g = w.Get()) {
            oldColors.emplace_back(w, g->color);
            g->color = GreyColor;
        }
    for (auto& w : UI_To_greyout_dark)
        if (engine::Graphic* g = w.Get()) {
            oldColors_dark.emplace_back(w, g->color);
            g->color = GreyColor_Dark;
        }
    if (engine::GameObject* g = UILoadingGO.Get()) g->SetActive(true);
    if (engine::GameObject* g = UINotLoading.Get()) g->SetActive(false);
    loadingLook_ = true;
}

// Also called by ClosePanel when nothing was loading. The colour lists are empty then, so the
// loops change nothing and only the buttons and the two objects are set.
void RewardPanel::Set_UI_NotLoading_Listener() {
    UI_NotLoading.Invoke();
    SetInteractable(true);
    for (auto& [w, c] : oldColors)
        if (engine::Graphic* g = w.Get()) g->color = c;
    for (auto& [w, c] : oldColors_dark)
        if (engine::Graphic* g = w.Get()) g->color = c;
    oldColors.clear();
    oldColors_dark.clear();
    if (engine::GameObject* g = UILoadingGO.Get()) g->SetActive(false);
    if (engine::GameObject* g = UINotLoading.Get()) g->SetActive(true);
    loadingLook_ = false;
}

void RewardPanel::DumpState(nlohmann::json& out) const {
    out["reward"] = _myReward;
    out["normal"] = _myNormalAmount;
    out["interactable"] = _interactable;
    out["loading"] = loadingLook_;
    out["userRewarded"] = userRewarded;
}

// Points a cloned panel at its own widgets. A new reference field has to be added here too, or the
// clone would keep using the original's.
void RewardPanel::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(RewardedButton);
    map.RemapField(NormalButton);
    map.RemapField(BackPopUpButton);
    for (auto& w : ExtraInteractableButtons) map.RemapField(w);
    map.RemapField(RewardAmountText);
    map.RemapField(NormalAmountText);
    map.RemapField(CurrencyImage_Normal);
    map.RemapField(CurrencyImage_Rewarded);
    map.RemapField(Normal_Claim_GO);
    map.RemapField(Normal_Continue_GO);
    for (auto& w : UI_To_greyout) map.RemapField(w);
    for (auto& w : UI_To_greyout_dark) map.RemapField(w);
    map.RemapField(UILoadingGO);
    map.RemapField(UINotLoading);
}

// ------------------------------------------------------------------ slate

namespace {

// The reward's name as the player reads it: the translated name of a booster or of the spins,
// else the reward's key.
std::string RewardTitle(const std::string& key) {
    // The left column must match the reward keys letter for letter, including the Spanish ones.
    static const std::pair<const char*, const char*> names[] = {
        {"Ovni", "<BOOSTER_NAME_OVNI>"},           {"Frisbee", "<BOOSTER_NAME_FRISBEE>"},
        {"King Dog", "<BOOSTER_NAME_KING_DOG>"},   {"Agujero Negro", "<BOOSTER_NAME_BLACK_HOLE>"},
        {"Lata de Comida", "<BOOSTER_NAME_FOOD_CAN>"}, {"Aspirador", "<BOOSTER_NAME_VACUUM>"},
        {"Roulette", "<SPINS>"}};
    for (const auto& [name, text] : names)
        if (key == name && Localization::KeyExists(text)) return Localization::TranslateNoError(text);
    return key;
}

}  // namespace

void PopUpReward_Slate::Awake() {
    // The callback is assigned, not added, so running Awake again from Initialize does no harm.
    if (engine::Animator* a = boosterAnimatorEvents.Get())
        if (auto* events = a->GetComponent<AnimatorEvents>()) events->callback = [this] { BoosterShown(); };
}

void PopUpReward_Slate::Initialize(const RewardData* data) {
    Awake();
    // The slate stays invisible while it is being filled; ActivateSlate raises the alpha again.
    if (engine::CanvasGroup* cg = myCG.Get()) cg->alpha = 0;
    for (engine::GameObject* g : {NormalReward.Get(), MoneyReward.Get()})
        if (g) g->SetActive(false);
    for (engine::Animator* a : {boosterAnimatorEvents.Get(), avatarAnim.Get(), trophyAnim.Get()})
        if (a) a->gameObject()->SetActive(false);
    // Null empties the slate: it is switched off, and without myData both ActivateSlate and
    // BoosterShown return at once.
    if (!data) {
        myData.reset();
        gameObject()->SetActive(false);
        return;
    }
    myData = *data;
    const RewardData& d = *myData;
    // An amount of 5 reads "+5" with HasPlus and "5" without it.
    const std::string amount = (d.HasPlus ? "+" : "") + std::to_string(d.Amount);
    // Generic look.
    if (engine::Label* l = normalAmountText.Get()) l->SetText(amount);
    SetImageFromKey(normalImage.Get(), d.Sprite_Key);
    SetImageFromKey(normalImage_Shine.Get(), d.Sprite_Key);
    if (engine::Label* l = titleText.Get()) l->SetText(RewardTitle(d.Currency_Key));
    // Exactly one of the two images is shown, depending on whether the reward has the shine.
    if (engine::Image* i = normalImage.Get()) i->gameObject()->SetActive(!d.HasShineAnim);
    if (engine::Image* i = normalImage_Shine.Get()) i->gameObject()->SetActive(d.HasShineAnim);
    // An amount of 0 hides the badge, so a reward that is not counted shows no number.
    if (engine::GameObject* b = normalAmountBadge.Get()) b->SetActive(d.Amount > 0);
    // Coin look.
    if (engine::Label* l = moneyAmountText.Get()) l->SetText(amount);
    // Booster look.
    SetImageFromKey(boostersImage.Get(), d.Sprite_Key);
    if (d.Currency_Key == RewardData::AVATAR) {
        if (engine::Image* i = iconImage.Get()) {
            SetImageFromKey(i, d.Sprite_Key);
            i->gameObject()->SetActive(true);
        }
        if (engine::Image* t = trophyTitleImage.Get()) {
            SetImageFromKey(t, d.RewardSprite_Key);
            if (engine::GameObject* p = t->gameObject()->Parent()) p->SetActive(false);
        }
    } else if (d.Currency_Key == RewardData::TROPHY) {
        if (engine::Image* i = trophyIconImage.Get()) {
            i->SetSprite("Trophy");
            i->gameObject()->SetActive(true);
        }
        if (engine::Image* t = trophyTitleImage.Get())
            if (engine::GameObject* p = t->gameObject()->Parent()) p->SetActive(false);
    }
    // A sweep that is already running is kept. A second one would write the same material and make
    // the shine jump.
    if (d.HasShineAnim && !ShineCor) ShineCor = StartCoroutine(_shineAnim());
}

// Chooses one look by the reward's key. Keys without a branch of their own, such as Roulette or
// Ovni, get the normal look. The alpha is raised last, once that look is in place, and a slate
// without data stays hidden.
void PopUpReward_Slate::ActivateSlate(bool) {
    if (!myData) return;
    const std::string& key = myData->Currency_Key;
    auto show = [](engine::Animator* a) {
        if (!a) return;
        a->gameObject()->SetActive(true);
        a->Play("Show");
    };
    if (key == "Money") {
        if (engine::GameObject* g = MoneyReward.Get()) g->SetActive(true);
        show(moneyAnim.Get());
    } else if (key == RewardData::GOLD_BOOSTER || key == RewardData::NORMAL_BOOSTER ||
               key == RewardData::RANDOM_BOOSTER) {
        // Particles and badge start hidden and are switched on by BoosterShown, when the animation
        // reports that the booster is visible.
        if (engine::GameObject* g = goldBoosterParticles.Get()) g->SetActive(false);
        if (engine::GameObject* g = boosterAmountBadge.Get()) g->SetActive(false);
        if (engine::Animator* a = boosterAnimatorEvents.Get()) {
            show(a);
            a->SetTrigger("Booster");
        }
    } else if (key == RewardData::AVATAR) {
        if (engine::Animator* a = avatarAnim.Get()) {
            show(a);
            a->SetTrigger("Avatar");
        }
    } else if (key == RewardData::TROPHY) {
        show(trophyAnim.Get());
    } else {
        if (engine::GameObject* g = NormalReward.Get()) g->SetActive(true);
        show(normalAnim.Get());
    }
    if (engine::CanvasGroup* cg = myCG.Get()) cg->alpha = 1;
}

// Completes the booster look in the middle of its animation, when the generic picture gives way to
// the reward's own sprite. An amount of 3 shows "x3", while a single booster gets no badge.
void PopUpReward_Slate::BoosterShown() {
    if (!myData) return;
    if (myData->Amount > 1) {
        if (engine::Label* l = boosterAmountText.Get()) l->SetText("x" + std::to_string(myData->Amount));
        if (engine::GameObject* g = boosterAmountBadge.Get()) g->SetActive(true);
    }
    if (myData->UseParticles)
        if (engine::GameObject* g = goldBoosterParticles.Get()) g->SetActive(true);
    SetImageFromKey(boostersImage.Get(), myData->RewardSprite_Key);
}

// Sweeps the shine across the image, waits ShineDelay and starts over. The loop has no end of its
// own; OnDisable stops it.
engine::Routine PopUpReward_Slate::_shineAnim() {
    while (true) {
        double progress = 0;
        while (progress < 1) {
            // Progress grows by the frame's share of ShineDuration: a frame of 0.5 s with a
            // duration of 2 adds 0.25. The lower bound avoids dividing by zero, and the cap at 1
            // makes the last step land exactly on MaxShine.
            progress = std::min(1.0, progress + engine::Time::DeltaTime() / std::max(1e-4f, ShineDuration));
            if (engine::Image* img = normalImage_Shine.Get()) {
                // The image may have no material yet, so one is created on the first frame that
                // needs it.
                if (!img->material) img->material = std::make_shared<engine::Material>();
                img->material->SetFloat("_ShineLocation",
                                        MinShine + static_cast<float>(progress) * (MaxShine - MinShine));
            }
            co_await engine::NextFrame();
        }
        ++shineSweeps_;
        co_await engine::WaitForSeconds(ShineDelay);
    }
}

void PopUpReward_Slate::OnDisable() {
    if (ShineCor) StopCoroutine(ShineCor);
    // Clearing the handle lets the next Initialize start a new sweep; its check would otherwise
    // take the stopped one for running.
    ShineCor = {};
}

void PopUpReward_Slate::DumpState(nlohmann::json& out) const {
    out["reward"] = myData ? myData->Currency_Key : "";
    out["amount"] = myData ? myData->Amount : 0;
    out["shineSweeps"] = shineSweeps_;
}

// Follows the rule of RewardPanel::RemapReferences: each widget reference has to be listed for
// clones to use their own.
void PopUpReward_Slate::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(myCG);
    map.RemapField(NormalReward);
    map.RemapField(MoneyReward);
    map.RemapField(normalImage);
    map.RemapField(normalImage_Shine);
    map.RemapField(titleText);
    map.RemapField(normalAmountText);
    map.RemapField(moneyAmountText);
    map.RemapField(normalAmountBadge);
    map.RemapField(boosterAnimatorEvents);
    map.RemapField(avatarAnim);
    map.RemapField(trophyAnim);
    map.RemapField(normalAnim);
    map.RemapField(moneyAnim);
    map.RemapField(boostersImage);
    map.RemapField(iconImage);
    map.RemapField(trophyIconImage);
    map.RemapField(trophyTitleImage);
    map.RemapField(boosterAmountText);
    map.RemapField(boosterAmountBadge);
    map.RemapField(goldBoosterParticles);
}

// ------------------------------------------------------------------ coins for a video

void CurrencyAdsPopUp::InitializePopUp() {
    // The flag from the last closing is reset, or ClosePopUp would refuse to close the pop-up when
    // it is opened again.
    closing_ = false;
    if (engine::Label* t = TitleText.Get())
        t->SetText(Localization::Translate(TYPE == MARKET ? VIDEO_STORE_OFFER_TITLE : VIDEO_NOCOINS_OFFER_TITLE));
    // The banner stays hidden while the pop-up is open and returns when ClosePopUp has finished.
    AdManager_Template::Banner_Hide();
    AdManager_Template::Rewarded_LoadAd(false);
    RewardPanel* panel = rewardPanel.Get();
    if (panel) {
        engine::Weak<CurrencyAdsPopUp> weak(this);
        // This is the form with a single amount, so the normal button reports no reward and merely
        // closes the pop-up.
        panel->Initialize(
            CURRENCY_ADS_AMOUNT,
            [weak](int amount, bool rewarded) {
                if (CurrencyAdsPopUp* p = weak.Get()) p->after_RewardedPanel(amount, rewarded);
            },
            CurrencySprite_Key, TYPE);
        // Clicks are blocked until the entrance animation ends. Without an animation the panel is
        // unlocked at once below.
        panel->interactable(false);
    }
    PlaySound(Sound_PopUp_Open_Key);
    engine::Weak<RewardPanel> weakPanel(panel);
    if (Template_Animation_UIPanel* a = AnimPanel.Get())
        a->StartEnterAnimation([weakPanel] {
            if (RewardPanel* p = weakPanel.Get()) p->interactable(true);
        });
    else if (panel)
        panel->interactable(true);
}

void CurrencyAdsPopUp::after_RewardedPanel(int, bool wasRewarded) {
    if (wasRewarded) {
        // The coins are built from the constant and not from the reported amount, which equals it
        // after a watched ad.
        std::vector<RewardData> rewards{RewardData::GetCoinsRewards(CURRENCY_ADS_AMOUNT, CURRENCY_ADS_AMOUNT)};
        RewardChestServices::Get().SetChest_Normal(rewards, "<THANKYOU>", "Normal_Chest");
    }
    // Both outcomes close the pop-up; the chest is requested before that if the ad was watched.
    ClosePopUp();
}

void CurrencyAdsPopUp::ClosePopUp() {
    // Closing may be requested again while the exit animation runs; the flag keeps the sound and
    // the animation from starting twice.
    if (closing_) return;
    closing_ = true;
    PlaySound(Sound_PopUp_Close_Key);
    if (RewardPanel* p = rewardPanel.Get()) p->interactable(false);
    engine::Weak<CurrencyAdsPopUp> weak(this);
    // The same last step serves both paths, after the animation or directly. If the pop-up has
    // been destroyed by then, it does nothing.
    auto finish = [weak] {
        CurrencyAdsPopUp* p = weak.Get();
        if (!p) return;
        p->gameObject()->SetActive(false);
        AdManager_Template::Banner_Show();
    };
    if (Template_Animation_UIPanel* a = AnimPanel.Get())
        a->StartExitAnimation(finish);
    else
        finish();
}

void CurrencyAdsPopUp::DumpState(nlohmann::json& out) const {
    out["TYPE"] = TYPE;
    // A pop-up without a title label reports an empty title.
    out["title"] = TitleText ? TitleText->text() : "";
    out["closing"] = closing_;
}
