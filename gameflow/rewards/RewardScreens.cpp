// The look of the coins-for-a-video pop-up and of the reward slates, in the project's art,
// and the developer scene "RewardSlates" that shows one slate of each look.
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/RectTransform.h"
#include "gameflow/currency/CurrencyUI.h"
#include "player/profile/CurrencyManager.h"
#include "gameflow/rewards/RewardPanel.h"
#include "ui/localization/Localization.h"
#include "ui/localization/LocalizedComponents.h"
#include "ui/widgets/Builders.h"
#include "ui/widgets/Panels.h"

using engine::GameObject;
using engine::Vector2;

namespace {

// Builds the node trees for the coins-for-a-video pop-up and the reward slates, and points each
// component's fields at the nodes it works on. The small helpers come first, then one builder for
// each tree, and the registration functions at the end give those builders their names. Texts and
// sprites that depend on the reward start empty and are filled when the component is initialized.
// The demo scene and the exported slate function share one slate builder, so a change to it shows
// in both.
constexpr engine::Color kWhite{1, 1, 1, 1};
// Channels run from 0 to 1. The `f` matters: 214 / 255.f is about 0.84, while the integer division
// 214 / 255 would give 0.
constexpr engine::Color kGold{1, 214 / 255.f, 64 / 255.f, 1};
constexpr engine::Color kShade{0, 0, 0, 0.6f};
constexpr engine::Color kNight{24 / 255.f, 40 / 255.f, 86 / 255.f, 1};

using widgets::Node;

engine::Image* Img(GameObject* go, const std::string& sprite, engine::Color color = kWhite, bool sliced = false) {
    return widgets::AddImage(go, sprite, {.color = color, .sliced = sliced});
}

// A key ("<CLAIM>") gives a label that translates itself again on every change of language.
engine::Label* Lbl(GameObject* go, const std::string& text, int size, engine::Color color = kWhite) {
    // The length test comes first because front() and back() are undefined on an empty string, and
    // empty texts are passed here. It also keeps a bare "<>" from counting as a key. "<CLAIM>"
    // passes all three tests, while "50" becomes a plain label.
    if (text.size() > 2 && text.front() == '<' && text.back() == '>')
        return widgets::AddLocalizedLabel(go, text, Localization::Translate(text), {.size = size, .outline = 3}, color);
    return widgets::AddLabel(go, text, {.size = size, .outline = 3}, color);
}

// The button comes without a caption; the caller adds one as a child node. Its image is the
// raycast target, which gives touches a surface to hit.
TButton* Button(GameObject* parent, const std::string& name, Vector2 anchor, Vector2 pos, Vector2 size,
                const std::string& sprite) {
    GameObject* go = Node(name, parent, anchor, pos, size);
    Img(go, sprite, kWhite, true)->raycastTarget = true;
    return go->AddComponent<TButton>();
}

void AddCanvas(GameObject* root, int order) { widgets::AddScreenCanvas(root, order); }

// Child nodes are made before the components that refer to them, since the fields at the end need
// their pointers. Those fields are weak, so they don't keep a node alive.
void BuildCurrencyAdsPopUp(GameObject* root) {
    AddCanvas(root, 520);
    engine::RectTransform::Of(root)->FillParent();
    // Much larger than the 1080x1920 layout, so it also dims wide screens. As a raycast target it
    // takes the touches that miss the box, and it is created before the box so that it lies behind
    // it.
    Img(Node("Shade", root, {0.5f, 0.5f}, {0, 0}, {4000, 4000}), "White", kShade)->raycastTarget = true;
    GameObject* box = Node("Box", root, {0.5f, 0.5f}, {0, 0}, {900, 1000});
    box->AddComponent<engine::CanvasGroup>();
    Img(box, "Panel", kWhite, true);
    auto* anim = box->AddComponent<engine::Animator>();
    anim->runtimeAnimatorController = engine::AnimatorController::Load("Panel");
    auto* uiPanel = box->AddComponent<Template_Animation_UIPanel>();
    auto* title = Lbl(Node("Title", box, {0.5f, 1}, {0, -110}, {800, 150}), "", 56, kNight);
    // Lbl gives every label an outline of 3; this dark title goes without one.
    title->settings.outlineWidth = 0;
    Img(Node("Glow", box, {0.5f, 0.5f}, {0, 110}, {420, 420}), "Glow");
    auto* coin = Img(Node("Coin", box, {0.5f, 0.5f}, {0, 110}, {260, 260}), "Coin");
    auto* amount = Lbl(Node("Amount", box, {0.5f, 0.5f}, {0, -70}, {400, 100}), "50", 72, kGold);

    TButton* video = Button(box, "Watch", {0.5f, 0}, {0, 300}, {620, 150}, "Button_Green");
    // Play and Loading have the same anchor, offset and size, so one replaces the other in place.
    // Loading starts hidden, or both icons would overlap.
    GameObject* notLoading = Node("Play", video->gameObject(), {0, 0.5f}, {90, 0}, {90, 90});
    Img(notLoading, "Icon_Play");
    GameObject* loading = Node("Loading", video->gameObject(), {0, 0.5f}, {90, 0}, {90, 90});
    Img(loading, "Icon_Clock");
    loading->SetActive(false);
    Lbl(Node("Label", video->gameObject(), {0.5f, 0.5f}, {50, 0}, {440, 130}), "<WATCH_VIDEO>", 48);
    TButton* normal = Button(box, "Normal", {0.5f, 0}, {0, 120}, {460, 120}, "Button_Grey");
    // Continue and Claim share one rectangle in the same way. Continue is the one showing at
    // first, as this pop-up offers nothing without the video.
    GameObject* cont = Node("Continue", normal->gameObject(), {0.5f, 0.5f}, {0, 0}, {440, 110});
    Lbl(cont, "<NO_THANKS>", 44);
    GameObject* claim = Node("Claim", normal->gameObject(), {0.5f, 0.5f}, {0, 0}, {440, 110});
    Lbl(claim, "<CLAIM>", 44);
    claim->SetActive(false);

    // BackPopUpButton, NormalAmountText and CurrencyImage_Normal stay unset because this pop-up
    // has no such nodes, so panel code that uses them must allow for empty references.
    auto* panel = box->AddComponent<RewardPanel>();
    panel->RewardedButton = video;
    panel->NormalButton = normal;
    panel->RewardAmountText = amount;
    panel->CurrencyImage_Rewarded = coin;
    panel->Normal_Claim_GO = claim;
    panel->Normal_Continue_GO = cont;
    // The button's background changes colour while a video is being fetched and gets its old
    // colour back afterwards.
    panel->UI_To_greyout = {engine::Weak<engine::Graphic>(video->GetComponent<engine::Image>())};
    panel->UI_To_greyout_dark = {engine::Weak<engine::Graphic>(coin)};
    panel->UILoadingGO = loading;
    panel->UINotLoading = notLoading;
    panel->Analytics_Origin = "";

    // The tree is a template that gets copied, so each node reference stored in a component must
    // also be handled in its RemapReferences. The three set here are; a new one left out would not
    // be moved to the copy's nodes.
    auto* popup = root->AddComponent<CurrencyAdsPopUp>();
    popup->AnimPanel = uiPanel;
    popup->TitleText = title;
    popup->rewardPanel = panel;
}

// One slate with every look; the slate picks one when initialized.
PopUpReward_Slate* BuildSlate(GameObject* parent, const std::string& name, Vector2 pos) {
    GameObject* go = Node(name, parent, {0.5f, 0.5f}, pos, {300, 360});
    auto* cg = go->AddComponent<engine::CanvasGroup>();
    Img(go, "PanelDark", kWhite, true);
    auto* slate = go->AddComponent<PopUpReward_Slate>();
    slate->myCG = cg;
    // Makes one look: a child as large as the slate, with its own animator. The five looks lie on
    // top of each other, and all are active until the slate picks one.
    auto look = [&](const char* n) {
        GameObject* l = Node(n, go, {0.5f, 0.5f}, {0, 0}, {300, 360});
        auto* a = l->AddComponent<engine::Animator>();
        a->runtimeAnimatorController = engine::AnimatorController::Load("RewardSlate");
        return std::pair{l, a};
    };
    // Generic look.
    auto [normal, normalAnim] = look("Normal");
    slate->NormalReward = normal;
    slate->normalAnim = normalAnim;
    slate->normalImage = Img(Node("Image", normal, {0.5f, 0.5f}, {0, 40}, {200, 200}), "");
    // Same rectangle as Image and created after it, so the shine lies exactly over the picture.
    slate->normalImage_Shine = Img(Node("Shine", normal, {0.5f, 0.5f}, {0, 40}, {200, 200}), "");
    slate->titleText = Lbl(Node("Title", normal, {0.5f, 1}, {0, -36}, {280, 60}), "", 34);
    // The amount is a child of the badge, so hiding the badge hides both.
    GameObject* badge = Node("Badge", normal, {0.5f, 0}, {0, 50}, {200, 70});
    Img(badge, "Button_Orange", kWhite, true);
    slate->normalAmountText = Lbl(Node("Amount", badge, {0.5f, 0.5f}, {0, 0}, {190, 64}), "", 40);
    slate->normalAmountBadge = badge;
    // Coin look.
    auto [money, moneyAnim] = look("Money");
    slate->MoneyReward = money;
    slate->moneyAnim = moneyAnim;
    // The coin picture is fixed; the slate keeps a reference only to the amount.
    Img(Node("Coin", money, {0.5f, 0.5f}, {0, 40}, {200, 200}), "Coin");
    slate->moneyAmountText = Lbl(Node("Amount", money, {0.5f, 0}, {0, 50}, {280, 70}), "", 48, kGold);
    // Booster look; its clip's event shows the amount and the chosen booster.
    auto [booster, boosterAnim] = look("Booster");
    slate->boosterAnimatorEvents = boosterAnim;
    // Created before the booster image so that the glow stays behind it.
    GameObject* particles = Node("Gold", booster, {0.5f, 0.5f}, {0, 30}, {300, 300});
    Img(particles, "Glow", kGold);
    slate->boostersImage = Img(Node("Image", booster, {0.5f, 0.5f}, {0, 30}, {220, 220}), "");
    slate->goldBoosterParticles = particles;
    // Anchored to the top right corner. With a centred 110x80 box, the offset puts its right edge
    // 60 - 55 = 5 inside the slate and its top edge 50 - 40 = 10 below the top.
    GameObject* bbadge = Node("Badge", booster, {1, 1}, {-60, -50}, {110, 80});
    Img(bbadge, "Button_Red", kWhite, true);
    slate->boosterAmountText = Lbl(Node("Amount", bbadge, {0.5f, 0.5f}, {0, 0}, {100, 70}), "", 44);
    slate->boosterAmountBadge = bbadge;
    auto* hook = booster->AddComponent<AnimatorEvents>();
    // The closure holds this slate's raw pointer. A copied closure would still call the first
    // slate, so a copy has to set its own callback, which is the task of Awake.
    hook->callback = [slate] { slate->BoosterShown(); };
    // Avatar look.
    auto [avatar, avatarAnim] = look("Avatar");
    slate->avatarAnim = avatarAnim;
    slate->iconImage = Img(Node("Icon", avatar, {0.5f, 0.5f}, {0, 30}, {220, 220}), "");
    GameObject* titleBox = Node("TitleBox", avatar, {0.5f, 0}, {0, 40}, {260, 60});
    // In spite of its name, this image belongs to the avatar look; the trophy look has only an
    // icon.
    slate->trophyTitleImage = Img(Node("TitleImage", titleBox, {0.5f, 0.5f}, {0, 0}, {240, 50}), "");
    // Trophy look.
    auto [trophy, trophyAnim] = look("Trophy");
    slate->trophyAnim = trophyAnim;
    slate->trophyIconImage = Img(Node("Icon", trophy, {0.5f, 0.5f}, {0, 30}, {220, 220}), "");
    return slate;
}

// The developer scene: five slates, opened half a second after the scene starts.
class SlatesDemo : public engine::ComponentT<SlatesDemo> {
  public:
    // Parallel lists: slate n shows reward n, so `rewards` needs at least as many entries as
    // `slates`. A slate that has been destroyed reads as null and is skipped.
    std::vector<engine::Weak<PopUpReward_Slate>> slates;
    std::vector<RewardData> rewards;
    void Start() override {
        for (std::size_t n = 0; n < slates.size(); ++n)
            if (PopUpReward_Slate* s = slates[n].Get()) s->Initialize(&rewards[n]);
        StartCoroutine([this]() -> engine::Routine {
            co_await engine::WaitForSeconds(0.5);
            for (auto& w : slates)
                if (PopUpReward_Slate* s = w.Get()) s->ActivateSlate(false);
        });
    }
};

void BuildSlatesScene() {
    GameObject* root = GameObject::Create("SlatesCanvas");
    AddCanvas(root, 0);
    // The background fills the canvas, which is wider than the column on a landscape screen.
    GameObject* background = Node("Background", root, {0.5f, 0.5f}, {0, 0}, {1080, 1920});
    engine::RectTransform::Of(background)->FillParent();
    Img(background, "Background_Menu");
    Lbl(Node("Title", root, {0.5f, 1}, {0, -160}, {1000, 140}), "<REWARD_SLATES_TITLE>", 90, kGold);
    auto* demo = root->AddComponent<SlatesDemo>();
    // The rewards are chosen to cover the variants: coins with a plus, a gold booster with
    // particles, a single booster, an avatar and a shining reward. The booster amounts 3 and 1
    // give a slate with an amount badge and one without.
    RewardData coins = RewardData::GetCoinsRewards(150, 150);
    coins.HasPlus = true;
    RewardData gold = RewardData::GetGoldBooster(3, 3);
    gold.UseParticles = true;
    gold.RewardSprite_Key = "Ovni";
    RewardData single = RewardData::GetNormalBooster(1, 1);
    single.RewardSprite_Key = "Frisbee";
    RewardData avatar("Avatar", "Dog003", 1, "white", false, false, "");
    RewardData ovni = RewardData::GetOvni(2, 2);
    ovni.HasShineAnim = true;
    demo->rewards = {coins, gold, single, avatar, ovni};
    // Slates are 300 wide and 340 apart, which leaves gaps of 40; the outer edges lie at 340 + 150
    // = 490, inside the half width of 540. The rows are 440 apart for a height of 360, and the
    // lower pair is shifted by half a step.
    const Vector2 at[] = {{-340, 380}, {0, 380}, {340, 380}, {-170, -60}, {170, -60}};
    const char* names[] = {"Coins", "GoldBooster", "NormalBooster", "Avatar", "Ovni"};
    // The count must match `at`, `names` and `rewards`. The names are also the paths by which the
    // tests find the slates.
    for (int n = 0; n < 5; ++n) demo->slates.push_back(BuildSlate(root, names[n], at[n]));
    // Opens the coins-for-a-video pop-up, as the store's free-coins button does.
    TButton* free = Button(root, "FreeCoins", {0.5f, 0}, {0, 420}, {640, 150}, "Button_Gold");
    Lbl(Node("Label", free->gameObject(), {0.5f, 0.5f}, {0, 0}, {600, 130}), "<VIDEO_STORE_OFFER_TITLE>", 52);
    free->OnClick.Add([] {
        // TYPE is static and decides the title, so it has to be set before the pop-up opens.
        CurrencyAdsPopUp::TYPE = CurrencyAdsPopUp::MARKET;
        PopUp_Template::ShowAdvancedPopUp(CurrencyAdsPopUp::ALIAS);
    });
    // The balance the video adds to.
    GameObject* bar = Node("MoneyBar", root, {0.5f, 0}, {0, 220}, {560, 120});
    Img(bar, "Bar_Back", kWhite, true);
    Img(Node("CoinIcon", bar, {0, 0.5f}, {60, 0}, {110, 110}), "Coin");
    GameObject* moneyGo = Node("Money", bar, {0.5f, 0.5f}, {40, 0}, {380, 100});
    // Kept inactive while the counter is added, so that it first becomes active with its Type and
    // label already set.
    moneyGo->SetActive(false);
    auto* money = Lbl(moneyGo, "0", 64);
    auto* counter = moneyGo->AddComponent<CurrencyUI>();
    counter->Type = CurrencyManager::MONEY;
    counter->CurrencyCoin = money;
    moneyGo->SetActive(true);
}

}  // namespace

// Gives other files access to the builder, which is local to this one.
PopUpReward_Slate* BuildRewardSlate(GameObject* parent, const std::string& name, Vector2 pos) {
    return BuildSlate(parent, name, pos);
}

void RegisterRewardScreens() {
    // Must run before the pop-up is first loaded, and the name must match the path used for
    // loading.
    engine::Resources::RegisterTemplate("PopUpPrefabs/CurrencyAdsPopUp", BuildCurrencyAdsPopUp);
}

void RegisterRewardSlatesScene() {
    engine::SceneManager::RegisterScene("RewardSlates", [](engine::Scene&) { BuildSlatesScene(); });
}
