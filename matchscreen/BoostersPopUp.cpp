/*
 * Builds and runs the pop-up where the player picks a booster, deals one card to each booster from
 * two pools, and starts the search for a match. InitializePopUp refills the cards from the
 * profile, the currency amounts and the remote prices, then fires one selection event. Each live
 * card answers it by showing itself as chosen or not, so the cards need no links to one another. A
 * card's play button fires the search event, and the pop-up then closes or, in the tutorial,
 * queues. Build must come first, and listeners are dropped by owner before they are registered
 * again.
 */
#include "matchscreen/BoostersPopUp.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/Time.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Layout.h"
#include "engine/gfx/RectTransform.h"
#include "framework/Extensions.h"
#include "framework/GEvents.h"
#include "framework/images/ImageDictionary.h"
#include "framework/remote/RemoteConfigManager.h"
#include "framework/time/TimeSystem.h"
#include "gameflow/flow/GameFlow.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "player/profile/RewardData.h"
#include "player/boosters/BoosterBase.h"
#include "matchscreen/InGameUIController.h"
#include "matchscreen/MatchServices.h"
#include "ui/widgets/Builders.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/TButton.h"

using engine::GameObject;

namespace BoosterSelectionServices {
// Callers test each hook before use, so after a reset the pop-up falls back on its own paths, such
// as the template market, or skips the step.
void Reset() {
    openMarket = nullptr;
    runOutOffer = nullptr;
    offerCommands = nullptr;
    addPlayerToQueue = nullptr;
    coachDialog = nullptr;
    showHint = nullptr;
    hideHint = nullptr;
    changeToGame = nullptr;
    analytics = nullptr;
}
}  // namespace BoosterSelectionServices

namespace {

namespace S = BoosterSelectionServices;

// Seconds for a full icon move. A frame of 0.02 s advances it by 0.02 / 0.2 = 0.1, so ten such
// frames finish it.
constexpr float kIconMove = 0.2f;
constexpr engine::Vector2 kIconRest{0, -50};
constexpr engine::Vector2 kIconSelected{0, 0};
constexpr const char* kOrigin = "BOOSTERS";

void Analytics(const std::string& name, std::vector<std::pair<std::string, std::string>> params) {
    if (S::analytics) S::analytics(name, std::move(params));
}

// Without a profile the rank is 0, which also passes the "below 2" test for the tutorial in
// InitializePopUp.
int Rank() {
    Profile* p = ProfileServices::Get().Profile_();
    return p ? p->CurrentRank() : 0;
}

GameObject* Node(const std::string& name, GameObject* parent, engine::Vector2 pos, engine::Vector2 size,
                 engine::Vector2 anchor = {0.5f, 0.5f}) {
    return widgets::Node(name, parent, anchor, pos, size);
}

// Pictures catch the pointer unless told not to; sliced ones fill their rect.
engine::Image* Picture(GameObject* go, const std::string& sprite, bool sliced = false) {
    return widgets::AddImage(go, sprite, {.sliced = sliced, .preserveAspect = !sliced, .raycastTarget = true});
}

engine::Label* Text(GameObject* go, int size, engine::Color color = {1, 1, 1, 1}) {
    return widgets::AddLabel(go, "", {.size = size, .outline = 2, .minSize = size / 2}, color);
}

TButton* Button(GameObject* go) { return widgets::AddAnimatedButton(go); }

// The cards use 100 for an unlocked booster and 0 for a locked one. SetDirty must follow the
// write, as the field is set directly.
void SetSaturation(Shaders::UIDefault* fx, float value) {
    if (!fx) return;
    fx->_saturacion = value;
    fx->SetDirty();
}

// Removes every registration of `owner`.
template <class E>
void DropAll(const void* owner) {
    // Relies on UnregisterListener returning false once the owner has nothing left, so one call
    // clears however many registrations have piled up.
    while (E::UnregisterListener(owner)) {
    }
}

void Show(GameObject* go, bool on) {
    if (go) go->SetActive(on);
}

// Passes null through, so Show(ObjectOf(x), on) does nothing when the component is missing.
GameObject* ObjectOf(engine::Component* c) {
    return c ? c->gameObject() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- card

BoosterUI* BuildBoosterCard(GameObject* parent, bool gold) {
    GameObject* root = Node(gold ? "GoldBooster" : "NormalBooster", parent, {0, 0}, {300, 440});
    auto* card = root->AddComponent<BoosterUI>();
    Picture(root, gold ? "PanelPurple" : "PanelDark", true)->raycastTarget = false;
    // The root moves and grows; the icon inside carries the button and its press animation.
    GameObject* iconRoot = Node("IconRoot", root, kIconRest, {156, 156});
    card->iconRoot = iconRoot;
    GameObject* iconGo = Node("Icon", iconRoot, {0, 0}, {156, 156});
    card->icon = Picture(iconGo, "Booster_LataDeComida");
    card->iconMat = iconGo->AddComponent<Shaders::UIDefault>();
    card->iconBtn = Button(iconGo);
    // A child of the icon, so the lock moves and grows together with it.
    GameObject* lockGo = Node("Locked", iconGo, {0, 0}, {110, 110});
    Picture(lockGo, "Icon_Lock")->raycastTarget = false;
    card->lockedGO = lockGo;
    GameObject* badge = Node("Amount", root, {100, 165}, {80, 80});
    Picture(badge, "Button_Red", true)->raycastTarget = false;
    // The badge, the info panel and the timer panel are not stored on the card. Later code reaches
    // them as the parent of their label, so each of these labels must stay a direct child of its
    // panel.
    card->boosterAmountText = Text(Node("Text", badge, {0, 0}, {76, 76}), 46);
    GameObject* info = Node("Info", root, {-105, 165}, {70, 70});
    Picture(info, "Button_Blue", true);
    Text(Node("Text", info, {0, 0}, {60, 60}), 44)->SetText("i");
    card->infoBtn = Button(info);
    GameObject* infoPanel = Node("InfoPanel", root, {0, 10}, {290, 290});
    Picture(infoPanel, "Panel", true)->raycastTarget = false;
    card->infoPanelText = Text(Node("Text", infoPanel, {0, 0}, {260, 270}), 34, {0.29f, 0.2f, 0.12f, 1});
    card->infoPanelText->settings.outlineWidth = 0;
    // Play, Timer and Buy share the same spot. Timer and Buy exclude each other by booster type,
    // while Play follows the selection.
    GameObject* play = Node("Play", root, {0, -170}, {250, 96});
    Picture(play, "Button_Green", true);
    // PlayButtonPosition looks this node up by the name "Image"; renaming it would send the
    // tutorial hint to the zero position.
    GameObject* playImage = Node("Image", play, {0, 0}, {60, 60});
    Picture(playImage, "Icon_Play")->raycastTarget = false;
    card->playBtn = Button(play);
    GameObject* timer = Node("Timer", root, {0, -170}, {270, 90});
    Picture(timer, "PanelDark", true)->raycastTarget = false;
    Picture(Node("Clock", timer, {-100, 0}, {56, 56}), "Icon_Clock")->raycastTarget = false;
    card->timeText = Text(Node("Text", timer, {25, 0}, {190, 80}), 42);
    GameObject* buy = Node("Buy", root, {0, -170}, {250, 96});
    Picture(buy, "Button_Gold", true);
    card->buyButtonMat = buy->AddComponent<Shaders::UIDefault>();
    GameObject* coin = Node("Coin", buy, {-80, 0}, {60, 60});
    Picture(coin, "Coin")->raycastTarget = false;
    card->buyIconMat = coin->AddComponent<Shaders::UIDefault>();
    card->buyBoosterValueText = Text(Node("Text", buy, {25, 0}, {150, 80}), 46);
    card->buyBoosterBtn = Button(buy);
    // Every handler on the press.
    card->iconBtn->OnClickDown.Add([card] { card->SelectBooster(); });
    card->infoBtn->OnClickDown.Add([card] { card->ShowInfoBooster(); });
    card->buyBoosterBtn->OnClickDown.Add([card] { card->BuyBooster(); });
    card->playBtn->OnClickDown.Add([card] { card->Play(); });
    // These three stay hidden until the selection event, or a press on the info button, shows
    // them.
    Show(play, false);
    Show(info, false);
    Show(infoPanel, false);
    return card;
}

// Compares by name with the user's unlocked list. A missing profile, user or booster counts as
// locked.
bool BoosterUI::Unlocked() const {
    Profile* p = ProfileServices::Get().Profile_();
    if (!p || !p->User || !myBooster) return false;
    auto& list = p->User->UnlockedBoosters();
    return std::find(list.begin(), list.end(), myBooster->Name()) != list.end();
}

// Units are held as a currency under the booster's own name, and no manager reads as zero units.
int BoosterUI::Units() const {
    CurrencyManager* m = CurrencyManager::i();
    return m && myBooster ? m->GetCurrency(myBooster->Name()) : 0;
}

// Runs again on the same card after each refill, after a purchase and when the wait runs out, so
// it must leave no second subscription behind.
void BoosterUI::Initialize(BoosterBase* booster) {
    myBooster = booster;
    if (!myBooster) return;
    // InitializeTimer overwrites timerId_, so the old subscription has to go first or it could no
    // longer be removed.
    Unsubscribe();
    InitializeIconBtn();
    InitializeBuyBoosterBtn();
    InitializeTimer();
    SetBoosterAmount(Units());
    SetIconImage();
    SetInfoPanelVisible(false);
    DropAll<GEvent_OnSelectBooster>(this);
    DropAll<GEvent_OnBoosterAmountUpdated>(this);
    selectToken_ = GEvent_OnSelectBooster::RegisterListener(
        [this](GEvent_OnSelectBooster& e) { OnSelectBoosterListener(e.boosterID); }, this);
    // Refreshes the badge alone. The buttons and the timer follow the new amount only at the next
    // Initialize.
    amountToken_ = GEvent_OnBoosterAmountUpdated::RegisterListener(
        [this](GEvent_OnBoosterAmountUpdated&) { SetBoosterAmount(Units()); }, this);
}

void BoosterUI::Clear() {
    // Being inactive is what marks a card as free for TakeCard; there is no separate flag.
    // myBooster keeps its old value until the next Initialize.
    gameObject()->SetActive(false);
}

engine::Vector3 BoosterUI::PlayButtonPosition() const {
    GameObject* play = ObjectOf(playBtn);
    GameObject* image = play ? play->Find("Image") : nullptr;
    return image ? engine::RectTransform::Of(image)->position() : engine::Vector3{};
}

void BoosterUI::InitializeIconBtn() {
    const bool unlocked = Unlocked();
    iconBtn->UseAdvance(unlocked);
    // An unlocked booster with no units left cannot be pressed either, so a press can only select
    // something the player owns.
    iconBtn->Interactable(unlocked && Units() > 0);
}

void BoosterUI::InitializeBuyBoosterBtn() {
    GameObject* buy = ObjectOf(buyBoosterBtn);
    // Standard boosters are not sold here; with no units left they show the waiting timer instead.
    if (myBooster->Type() == Boosters::Types::Standard) {
        Show(buy, false);
        return;
    }
    int price = 0;
    if (!RemoteConfigManager::InternalAdsSettings().BOOSTERS_PRICE.TryGetValue(myBooster->Name(), price)) {
        // Without a price nothing can be bought.
        engine::LogError("BoostersPopUp: no price for '" + myBooster->Name() + "'; its buy button is hidden");
        Show(buy, false);
        return;
    }
    const bool unlocked = Unlocked();
    buyBoosterBtn->Interactable(unlocked);
    // The button shows only when the units are used up. A locked booster still shows its price,
    // but grey and not pressable.
    Show(buy, Units() <= 0);
    buyBoosterValueText->SetText(std::to_string(price));
    SetSaturation(buyButtonMat, unlocked ? 100.f : 0.f);
    SetSaturation(buyIconMat, unlocked ? 100.f : 0.f);
}

void BoosterUI::InitializeTimer() {
    GameObject* panel = timeText->gameObject()->Parent();
    Show(panel, false);
    // The timer is only for an unlocked standard booster with no units; in other cases the panel
    // stays hidden and nothing is subscribed.
    if (myBooster->Type() != Boosters::Types::Standard || !Unlocked() || Units() > 0) return;
    Show(panel, true);
    // A non-zero timerId_ means the card is waiting. The online callback below and DumpState both
    // rely on that.
    timerId_ = TimeSystem::OnTimerOnlineUpdate.Add([this](DateTime_Online now) { OnOnlineTimerUpdate(now); });
    if (const auto& online = ProfileServices::Get().OnlineTime) {
        // The online time may arrive late. The weak pointer covers a card that is gone by then,
        // and timerId_ covers one that stopped waiting. The weak pointer must be tested first,
        // since timerId_ is read through the card itself.
        std::weak_ptr<char> alive = life_;
        online([this, alive](const DateTime_Online& now) {
            if (!alive.expired() && timerId_ != 0) OnOnlineTimerUpdate(now);
        });
    }
}

void BoosterUI::OnOnlineTimerUpdate(const DateTime_Online& now) {
    Profile* p = ProfileServices::Get().Profile_();
    if (!p || !myBooster) return;
    DateTime_Online due;
    // With no due time stored for this booster the text stays as it was and the wait goes on.
    if (!p->BoosterTimeUnlockDictionary().TryGetValue(myBooster->Name(), due)) return;
    const TimeSpan left = due.GMT - now.GMT;
    timeText->SetText(Extensions::ToString_DaysToSeconds_msFormat_scaled(Extensions::TimeSpan(left.Ticks)));
    // Only a negative rest ends the wait: at exactly 0 seconds the text shows zero, and the next
    // update past the due time gets here. Initialize comes after the profile's check so that it
    // reads the new units; if there are still none, it subscribes again.
    if (left.TotalSeconds() < 0) {
        Unsubscribe();
        p->CheckBoosterTimeUnlock(now);
        Initialize(myBooster);
    }
}

void BoosterUI::SetBoosterAmount(int amount) {
    boosterAmountText->SetText(std::to_string(amount));
    // The badge hides at zero units and for a locked booster, even one that has units.
    Show(boosterAmountText->gameObject()->Parent(), Unlocked() && amount > 0);
}

void BoosterUI::SetIconImage() {
    // The dictionary's picture comes first; without one the sprite name is built from the class
    // name.
    engine::SpritePtr sprite = ImageDictionary::GetImage(myBooster->ImageName());
    if (sprite) icon->sprite = sprite;
    else icon->SetSprite("Booster_" + myBooster->ClassName());
    const bool unlocked = Unlocked();
    SetSaturation(iconMat, unlocked ? 100.f : 0.f);
    Show(lockedGO, !unlocked);
}

void BoosterUI::SetInfoPanelVisible(bool visible) {
    Show(infoPanelText->gameObject()->Parent(), visible);
}

// Only announces the choice. The look changes in OnSelectBoosterListener, which runs on this card
// as well as on the others.
void BoosterUI::SelectBooster() {
    if (!myBooster) return;
    GEvent_OnSelectBooster e;
    e.boosterID = myBooster->Name();
    e.FireEvent();
}

void BoosterUI::OnSelectBoosterListener(const std::string& boosterID) {
    if (!myBooster) return;
    // An empty id means nothing is chosen: the card returns to rest at once, without animation. A
    // running move is stopped first, or its next frame would overwrite the reset.
    if (boosterID.empty()) {
        Show(ObjectOf(playBtn), false);
        Show(ObjectOf(infoBtn), false);
        SetInfoPanelVisible(false);
        if (scaling_) StopCoroutine(scaling_);
        auto* rt = engine::RectTransform::Of(iconRoot);
        rt->localScale = {1, 1, 1};
        rt->anchoredPosition = kIconRest;
        return;
    }
    if (boosterID == myBooster->Name()) {
        Show(ObjectOf(playBtn), true);
        Show(ObjectOf(infoBtn), true);
        // The chosen card itself stores the choice in the profile, so an id that matches no live
        // card is not saved.
        if (Profile* p = ProfileServices::Get().Profile_(); p && p->User) p->User->SetBoosterID(boosterID);
        ScaleIcon(1.2f, kIconSelected);
    } else {
        Show(ObjectOf(playBtn), false);
        Show(ObjectOf(infoBtn), false);
        SetInfoPanelVisible(false);
        ScaleIcon(1.f, kIconRest);
    }
}

void BoosterUI::ScaleIcon(float scale, engine::Vector2 position) {
    // Two moves at once would both write the same transform. The new one starts from wherever the
    // old one stopped, so a quick change of choice does not jump.
    if (scaling_) StopCoroutine(scaling_);
    // An inactive card takes the end state directly instead of starting a coroutine.
    if (!gameObject()->ActiveInHierarchy()) {
        auto* rt = engine::RectTransform::Of(iconRoot);
        rt->localScale = {scale, scale, scale};
        rt->anchoredPosition = position;
        return;
    }
    scaling_ = StartCoroutine(ScaleRoutine(scale, position));
}

// Blends linearly from the current state to the target. From scale 1 at y -50 to 1.2 at y 0, a
// first frame of 0.05 s gives progress 0.25, so scale 1.05 and y -37.5.
engine::Routine BoosterUI::ScaleRoutine(float scale, engine::Vector2 position) {
    auto* rt = engine::RectTransform::Of(iconRoot);
    const float fromScale = rt->localScale.x;
    const engine::Vector2 fromPos = rt->anchoredPosition;
    float progress = 0;
    while (progress < 1) {
        // The clamp makes the last step land exactly on the target, however long the frame was.
        progress = std::min(1.f, progress + engine::Time::DeltaTime() / kIconMove);
        const float s = fromScale + (scale - fromScale) * progress;
        rt->localScale = {s, s, s};
        rt->anchoredPosition = {fromPos.x + (position.x - fromPos.x) * progress,
                                fromPos.y + (position.y - fromPos.y) * progress};
        if (progress < 1) co_await engine::NextFrame();
    }
}

float BoosterUI::IconScale() const {
    return engine::RectTransform::Of(iconRoot)->localScale.x;
}

void BoosterUI::ShowInfoBooster() {
    if (!myBooster) return;
    infoPanelText->SetText(MatchServices::Translate(myBooster->DescriptionKey()));
    GameObject* panel = infoPanelText->gameObject()->Parent();
    // Works as a toggle on the panel's own active flag, so a second press hides the text.
    SetInfoPanelVisible(!panel->ActiveSelf());
}

// Maps a booster's name to its reward. An unknown name gives an empty list, and BuyBooster then
// stops before taking money, so a new booster for sale needs a branch here.
std::vector<RewardData> BoosterUI::GetRewardData(const std::string& boosterID, int amount) {
    std::vector<RewardData> out;
    if (boosterID == CurrencyManager::BOOSTER_OVNI) out.push_back(RewardData::GetOvni(amount, amount));
    else if (boosterID == CurrencyManager::BOOSTER_FRESBEE) out.push_back(RewardData::GetFresbee(amount, amount));
    else if (boosterID == CurrencyManager::BOOSTER_KING_DOG) out.push_back(RewardData::GetKingDog(amount, amount));
    else if (boosterID == CurrencyManager::BOOSTER_BLACK_HOLE) out.push_back(RewardData::GetBlackHole(amount, amount));
    return out;
}

void BoosterUI::BuyBooster() {
    if (!myBooster || !Unlocked()) return;
    CurrencyManager* m = CurrencyManager::i();
    if (!m) return;
    const auto& ads = RemoteConfigManager::InternalAdsSettings();
    int price = 0;
    if (!ads.BOOSTERS_PRICE.TryGetValue(myBooster->Name(), price)) return;
    // A balance equal to the price is enough: 100 coins buy a booster priced at 100. With less,
    // the market opens and nothing is charged.
    if (m->GetCurrency(CurrencyManager::MONEY) < price) {
        if (S::openMarket) S::openMarket();
        else PopUp_Template::ShowAdvancedPopUp(PopUp::MARKET_ADV_POPUP);
        return;
    }
    std::vector<RewardData> rewards = GetRewardData(myBooster->Name(), ads.BOOSTERS_AMOUNT);
    if (rewards.empty()) return;
    RewardData::GiveRewardsToPlayer(rewards);
    m->RemoveCurrency_UpdateUIAnimate(CurrencyManager::MONEY, price, true, 0.5f);
    {
        // The open pop-up answers by clearing its pools and dealing the boosters again. Cards are
        // taken from the front, so with an unchanged booster order this card gets the same booster
        // back.
        GEvent_OnBoosterAmountUpdated e;
        e.FireEvent();
    }
    MatchServices::PlaySound("buy");
    Analytics("booster_bought_coins", {{"rank", std::to_string(Rank())}, {"booster", myBooster->Name()}});
    // The badge listener alone would leave the buy button showing and the icon disabled; this
    // refreshes them for the new amount.
    Initialize(myBooster);
}

// Passes no booster along, because the selection has already stored it in the profile.
// OnSearchGameListener decides what follows.
void BoosterUI::Play() {
    {
        GEvent_OnSearchGameInitialized e;
        e.FireEvent();
    }
}

void BoosterUI::Unsubscribe() {
    if (timerId_) TimeSystem::OnTimerOnlineUpdate.Remove(timerId_);
    timerId_ = 0;
}

// OnDestroy and the destructor call this too, so it must bear being run several times: the loops
// then find nothing and timerId_ is already 0.
void BoosterUI::OnDisable() {
    DropAll<GEvent_OnSelectBooster>(this);
    DropAll<GEvent_OnBoosterAmountUpdated>(this);
    selectToken_ = amountToken_ = {};
    Unsubscribe();
}

void BoosterUI::OnDestroy() {
    OnDisable();
}

BoosterUI::~BoosterUI() {
    OnDisable();
}

void BoosterUI::DumpState(nlohmann::json& out) const {
    out["booster"] = myBooster ? myBooster->Name() : "";
    out["unlocked"] = Unlocked();
    out["units"] = myBooster ? Units() : 0;
    out["timer"] = timerId_ != 0;
    out["iconScale"] = IconScale();
}

// ---------------------------------------------------------------- pop-up

void BoostersPopUp::Awake() {
    Build();
}

void BoostersPopUp::Build() {
    // Both Awake and InitializePopUp call Build, and whichever comes first does the work. A second
    // pass would double the widgets and the pools.
    if (built_) return;
    built_ = true;
    GameObject* root = gameObject();
    GameObject* main = Node("MainPanel", root, {0, 0}, {0, 0});
    auto* mrt = engine::RectTransform::Of(main);
    // Anchors in opposite corners with a zero size stretch the panel over its whole parent.
    mrt->anchorMin = {0, 0};
    mrt->anchorMax = {1, 1};
    main->AddComponent<engine::CanvasGroup>();
    auto* dim = main->AddComponent<engine::Image>();
    dim->SetSprite("White");
    dim->color = {0.02f, 0.03f, 0.08f, 0.7f};
    auto* anim = main->AddComponent<engine::Animator>();
    anim->runtimeAnimatorController = engine::AnimatorController::Load("Panel");
    // Unscaled time lets the panel animate even while game time is slowed or stopped.
    anim->updateMode = engine::Animator::UpdateMode::UnscaledTime;
    animator = main->AddComponent<Template_Animation_UIPanel>();
    animator->_anim = anim;
    GameObject* window = Node("Window", main, {0, 0}, {1000, 1700});
    Picture(window, "Panel", true)->raycastTarget = true;
    gameMode = Text(Node("Title", window, {0, 760}, {760, 110}), 72, {0.29f, 0.2f, 0.12f, 1});
    gameMode->settings.outlineWidth = 0;
    GameObject* close = Node("Close", window, {420, 770}, {110, 110});
    Picture(close, "Button_Red", true);
    Picture(Node("X", close, {0, 0}, {60, 60}), "Icon_Close")->raycastTarget = false;
    closeBtn = Button(close);
    // The flag is read at the press, so close and market do nothing until the enter animation ends
    // and again once closing has begun.
    closeBtn->OnClickDown.Add([this] {
        if (interactable_) ClosePopUp();
    });
    // Two columns take 300 + 60 + 300 = 660 of the 940 width. The gold area's height of 896 is two
    // rows, 440 + 16 + 440; the normal area holds one row.
    auto row = [&](const char* name, float y, float height) {
        GameObject* r = Node(name, window, {0, y}, {940, height});
        auto* layout = r->AddComponent<engine::GridLayoutGroup>();
        layout->cellSize = {300, 440};
        layout->spacing = {60, 16};
        layout->childAlignment = engine::TextAnchor::MiddleCenter;
        layout->constraint = engine::GridLayoutGroup::FixedColumnCount;
        layout->constraintCount = 2;
        return r;
    };
    normalBoostersParent = row("NormalBoosters", 440, 440);
    goldBoostersParent = row("GoldBoosters", -258, 896);
    GameObject* market = Node("Market", window, {0, -775}, {440, 110});
    Picture(market, "Button_Orange", true);
    Picture(Node("Coin", market, {-165, 0}, {70, 70}), "Coin")->raycastTarget = false;
    marketText = Text(Node("Text", market, {35, 0}, {320, 96}), 50);
    marketBtn = Button(market);
    marketBtn->OnClickDown.Add([this] {
        if (interactable_) ShowMarketPopUp();
    });
    for (int i = 0; i < NORMAL_POOL; ++i) {
        normalBoosters.push_back(BuildBoosterCard(normalBoostersParent, false));
        normalBoosters.back()->gameObject()->SetActive(false);
    }
    for (int i = 0; i < GOLD_POOL; ++i) {
        goldBoosters.push_back(BuildBoosterCard(goldBoostersParent, true));
        goldBoosters.back()->gameObject()->SetActive(false);
    }
}

namespace {
// Hands out the first inactive card and builds another when all are in use, so the pool sizes are
// a starting stock and not a limit.
BoosterUI* TakeCard(std::vector<BoosterUI*>& pool, GameObject* parent, bool gold) {
    for (BoosterUI* c : pool)
        if (!c->gameObject()->ActiveSelf()) {
            c->gameObject()->SetActive(true);
            return c;
        }
    pool.push_back(BuildBoosterCard(parent, gold));
    return pool.back();
}
}  // namespace

BoosterUI* BoostersPopUp::GetNormalBoosterUI() {
    return TakeCard(normalBoosters, normalBoostersParent, false);
}

BoosterUI* BoostersPopUp::GetGoldBoosterUI() {
    return TakeCard(goldBoosters, goldBoostersParent, true);
}

void BoostersPopUp::ClearPool() {
    for (BoosterUI* c : normalBoosters) c->Clear();
    for (BoosterUI* c : goldBoosters) c->Clear();
}

// Expects ClearPool to have run; otherwise the active cards are passed over and each booster gets
// a second card.
void BoostersPopUp::InitializeBoosters() {
    Profile* p = ProfileServices::Get().Profile_();
    if (p && p->User && p->User->BoosterID().empty()) p->SelectNextBooster();
    for (BoosterBase* b : Boosters::All()) {
        BoosterUI* card = b->Type() == Boosters::Types::Standard ? GetNormalBoosterUI() : GetGoldBoosterUI();
        card->Initialize(b);
    }
    // Must come after the loop, since a card hears the event only once Initialize has registered
    // it. With no choice the id is empty and the cards go to rest.
    GEvent_OnSelectBooster e;
    e.boosterID = p && p->User ? p->User->BoosterID() : "";
    e.FireEvent();
}

void BoostersPopUp::InitializePopUp() {
    Build();
    interactable_ = false;
    closeBtn->Interactable(true);
    closeBtn->gameObject()->SetActive(true);
    ClearPool();
    InitializeBoosters();
    Profile* p = ProfileServices::Get().Profile_();
    const bool single = p && p->GameMode == GameTypes::Singleplayer;
    gameMode->SetText(MatchServices::Translate(single ? "<SINGLE_PLAYER>" : "<MULTIPLAYER>"));
    marketText->SetText(MatchServices::Translate("<STORE>"));
    tutorialEnabled = false;
    CurrencyManager* m = CurrencyManager::i();
    const int tutorial = m ? m->GetCurrency(CurrencyManager::TUTORIAL) : 0;
    // Only ranks 0 and 1 at exactly this tutorial step see the coach. The offers are skipped then,
    // so they do not compete with it.
    if (tutorial == RemoteConfigManager::TutorialSettings().BOOSTERS_MENU_TUTORIAL_LEVEL && Rank() < 2) {
        InitializeTutorial();
    } else {
        CheckRunOutOfBoosters();
        if (S::offerCommands) S::offerCommands(kOrigin);
    }
    // A pop-up opened again without closing would otherwise answer each event twice.
    RemoveListeners();
    searchToken_ = GEvent_OnSearchGameInitialized::RegisterListener(
        [this](GEvent_OnSearchGameInitialized&) { OnSearchGameListener(); }, this);
    amountToken_ = GEvent_OnBoosterAmountUpdated::RegisterListener(
        [this](GEvent_OnBoosterAmountUpdated&) {
            ClearPool();
            InitializeBoosters();
        },
        this);
    Analytics("screen", {{"screen", "BoosterSelection"},
                         {"games", std::to_string(m ? m->GetCurrency(CurrencyManager::GAMES) : 0)}});
    animator->StartEnterAnimation([this] { interactable_ = true; });
}

// Uses the same test as InitializeIconBtn: the booster must be unlocked and have units.
bool BoostersPopUp::AnySelectable() {
    Profile* p = ProfileServices::Get().Profile_();
    CurrencyManager* m = CurrencyManager::i();
    if (!p || !p->User || !m) return false;
    const auto& unlocked = p->User->UnlockedBoosters();
    for (BoosterBase* b : Boosters::All())
        if (std::find(unlocked.begin(), unlocked.end(), b->Name()) != unlocked.end() && m->GetCurrency(b->Name()) > 0)
            return true;
    return false;
}

// Units of a locked booster count too, so a single one stops the offer. Without a currency manager
// nothing counts as owned.
void BoostersPopUp::CheckRunOutOfBoosters() {
    CurrencyManager* m = CurrencyManager::i();
    for (BoosterBase* b : Boosters::All())
        if (m && m->GetCurrency(b->Name()) > 0) return;
    Analytics("run_out_of_boosters", {{"rank", std::to_string(Rank())}});
    if (S::runOutOffer) S::runOutOffer(kOrigin);
    else engine::LogInfo("BoostersPopUp: every booster is used up; no special offer is available");
}

void BoostersPopUp::InitializeTutorial() {
    tutorialEnabled = true;
    tutorialPhases.clear();
    std::vector<std::string> texts{MatchServices::Translate("<TUTORIAL_BOOSTERS_SCREEN_1>"),
                                   MatchServices::Translate("<TUTORIAL_BOOSTERS_SCREEN_2>"),
                                   MatchServices::Translate("<TUTORIAL_BOOSTERS_SCREEN_3>")};
    // The coach phase passes the queue on when its dialog calls back, or at once when there is no
    // dialog.
    tutorialPhases.push_back({"coach", [this, texts] {
                                  auto next = [this] { ExecuteNextTutorialPhase(); };
                                  if (S::coachDialog) S::coachDialog(texts, 2.f, next);
                                  else next();
                              }});
    // The last phase calls nothing further; the hint stays until OnSearchGameListener hides it. It
    // points at the first normal card, which InitializePopUp has dealt before the tutorial starts.
    tutorialPhases.push_back({"hint", [this] {
                                  if (S::showHint && !normalBoosters.empty())
                                      S::showHint(normalBoosters.front()->PlayButtonPosition());
                              }});
    ExecuteNextTutorialPhase();
}

void BoostersPopUp::ExecuteNextTutorialPhase() {
    if (tutorialPhases.empty()) return;
    // The phase leaves the queue before it runs, because running it may call this method again.
    // Left in place, it would start itself over and be erased while still executing.
    TutorialPhase phase = std::move(tutorialPhases.front());
    tutorialPhases.erase(tutorialPhases.begin());
    if (phase.run) phase.run();
}

void BoostersPopUp::OnSearchGameListener() {
    CurrencyManager* m = CurrencyManager::i();
    if (tutorialEnabled) {
        // Clearing the flag first makes the step count once: with 4 stored, the first press on
        // play makes it 5 and a second leaves it at 5.
        tutorialEnabled = false;
        if (m) m->SetCurrency(CurrencyManager::TUTORIAL, m->GetCurrency(CurrencyManager::TUTORIAL) + 1);
        if (S::hideHint) S::hideHint();
    }
    // Read after the increment above, so finishing the menu tutorial can lead straight into the
    // gameplay one. At other steps the pop-up simply closes.
    const int tutorial = m ? m->GetCurrency(CurrencyManager::TUTORIAL) : 0;
    if (tutorial != RemoteConfigManager::TutorialSettings().BOOSTERS_GAMEPLAY_TUTORIAL_LEVEL) {
        ClosePopUp();
        return;
    }
    if (S::addPlayerToQueue) S::addPlayerToQueue();
    else engine::LogError("BoostersPopUp: no matchmaking queue for the tutorial match");
    // Play can be pressed again while the queue is running; dropping the earlier token keeps a
    // single listener and so a single scene change.
    GEvent_OnMatchGameFoundSuccess::UnregisterListener(foundToken_);
    foundToken_ = GEvent_OnMatchGameFoundSuccess::RegisterListener(
        [this](GEvent_OnMatchGameFoundSuccess&) {
            // Answers one match only, so a later match found elsewhere does not load the scene
            // from here.
            GEvent_OnMatchGameFoundSuccess::UnregisterListener(foundToken_);
            foundToken_ = {};
            ClosePopUp();
            Analytics("loading_level", {{"tutorial", "boosters"}});
            InGameUIController::LoadingLevel();
            if (S::changeToGame) S::changeToGame();
            else if (GameFlow_Template* flow = GameFlow_Template::i())
                flow->ChangeScene("Game", LoadingMode::LoadingScreen, nullptr);
        },
        this);
}

void BoostersPopUp::ShowMarketPopUp() {
    // With a store hook the pop-up closes before the store opens; without one the template market
    // replaces it.
    if (S::openMarket) {
        ClosePopUp();
        S::openMarket();
        return;
    }
    // Without a store the cards stay as they were.
    PopUp_Template::ReplaceAdvancedPopUp(*this, PopUp::MARKET_ADV_POPUP);
}

// Leaves foundToken_ alone, as that listener has its own life: it goes when a match is found or
// the pop-up is destroyed.
void BoostersPopUp::RemoveListeners() {
    DropAll<GEvent_OnSearchGameInitialized>(this);
    DropAll<GEvent_OnBoosterAmountUpdated>(this);
    searchToken_ = amountToken_ = {};
}

// Input, listeners and cards go first, so nothing reacts during the exit animation. The object
// turns inactive only when that ends, and the weak handle covers its being destroyed in between.
void BoostersPopUp::ClosePopUp() {
    interactable_ = false;
    RemoveListeners();
    ClearPool();
    engine::Weak<GameObject> self(gameObject());
    animator->StartExitAnimation([self] {
        if (GameObject* go = self.Get()) go->SetActive(false);
    });
}

void BoostersPopUp::OnDestroy() {
    RemoveListeners();
    GEvent_OnMatchGameFoundSuccess::UnregisterListener(foundToken_);
    foundToken_ = {};
}

// Repeats OnDestroy, which is harmless the second time because the listeners are gone and the
// token is empty.
BoostersPopUp::~BoostersPopUp() {
    OnDestroy();
}

void BoostersPopUp::DumpState(nlohmann::json& out) const {
    out["interactable"] = interactable_;
    out["tutorial"] = tutorialEnabled;
}

void RegisterBoostersPopUp() {
    // The canvas is added before the component, whose Awake builds the panel under the same root.
    // The content is filled only later, by InitializePopUp.
    engine::Resources::RegisterTemplate(BoostersPopUp::TEMPLATE, [](GameObject* root) {
        widgets::AddScreenCanvas(root, 500);
        root->AddComponent<BoostersPopUp>();
    });
}
