// The reward chest's look in the project's art ("PopUpPrefabs/ChestPopUp"), and the developer
// scene "RewardChest": one button per kind of chest, over a coin counter.
#include <string>
#include <vector>

#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/RectTransform.h"
#include "gameflow/currency/CurrencyUI.h"
#include "player/profile/CurrencyManager.h"
#include "progression/chest/ChestPopUp.h"
#include "ui/localization/Localization.h"
#include "ui/localization/LocalizedComponents.h"
#include "ui/widgets/Builders.h"

using engine::GameObject;
using engine::Vector2;
using widgets::Node;

namespace {

constexpr engine::Color kWhite{1, 1, 1, 1};
constexpr engine::Color kGold{1, 214 / 255.f, 64 / 255.f, 1};
constexpr engine::Color kShade{8 / 255.f, 10 / 255.f, 40 / 255.f, 0.82f};

// The sliced flag and the tint go straight to the widget builder, so a caller that gives neither
// gets the sprite unsliced in its own colours.
engine::Image* Img(GameObject* go, const std::string& sprite, bool sliced = false, engine::Color color = kWhite) {
    return widgets::AddImage(go, sprite, {.color = color, .sliced = sliced});
}

// Text wrapped in angle brackets is taken as a localization key and anything else is shown as it
// stands: "<CLAIM>" is translated, while "REWARD" and "0" are literal. The length test keeps a
// bare "<>" out of the key branch. Both branches let the text shrink to half its size, so a label
// of 76 can go down to 38 when a longer text has to fit.
engine::Label* Lbl(GameObject* go, const std::string& text, int size, engine::Color color = kWhite) {
    if (text.size() > 2 && text.front() == '<' && text.back() == '>')
        return widgets::AddLocalizedLabel(go, text, Localization::TranslateNoError(text),
                                          {.size = size, .outline = 4, .minSize = size / 2}, color);
    return widgets::AddLabel(go, text, {.size = size, .outline = 4, .minSize = size / 2}, color);
}

TButton* SpriteButton(GameObject* parent, const std::string& name, Vector2 pos, Vector2 size,
                      const std::string& sprite) {
    GameObject* go = Node(name, parent, {0.5f, 0.5f}, pos, size);
    return widgets::AddSpriteButton(go, sprite);
}

// A layout: tiles at the given places, `scale` of their size.
std::vector<engine::Weak<PopUpReward_Slate>> Layout(GameObject* parent, const std::string& name,
                                                    const std::vector<Vector2>& at, float scale) {
    // The group itself stays active and its tiles start inactive, so a new pop-up shows no layout
    // until code switches on the tiles it needs.
    GameObject* group = Node(name, parent, {0.5f, 0.5f}, {0, 0}, {1080, 1000});
    std::vector<engine::Weak<PopUpReward_Slate>> out;
    for (std::size_t i = 0; i < at.size(); ++i) {
        PopUpReward_Slate* s = BuildRewardSlate(group, "Slate" + std::to_string(i + 1), at[i]);
        // The scale is set on the tile's own root and not on the group, so the places in `at` stay
        // as written: at 0.92 a tile shrinks around its spot and does not move towards the centre.
        engine::RectTransform::Of(s->gameObject())->localScale = {scale, scale, 1};
        s->gameObject()->SetActive(false);
        out.emplace_back(s);
    }
    return out;
}

// The video chest's claim panel: the video's amount on the green button, the normal amount on
// the grey one.
RewardPanel* BuildClaimPanel(GameObject* root) {
    // The box is returned inactive, so whoever shows the claim choice has to activate it.
    GameObject* box = Node("ClaimPanel", root, {0.5f, 0.5f}, {0, -700}, {1000, 220});
    TButton* video = SpriteButton(box, "Watch", {230, 0}, {480, 170}, "Button_Green");
    GameObject* play = Node("Play", video->gameObject(), {0, 0.5f}, {70, 0}, {80, 80});
    Img(play, "Icon_Play");
    GameObject* loading = Node("Loading", video->gameObject(), {0, 0.5f}, {70, 0}, {80, 80});
    Img(loading, "Icon_Clock");
    // Loading and Play share one place and size on the button, so they are alternatives. Play is
    // the one visible at the start, and the panel receives both as UILoadingGO and UINotLoading.
    loading->SetActive(false);
    auto* videoCoin = Img(Node("Coin", video->gameObject(), {1, 0.5f}, {-70, 0}, {80, 80}), "Coin");
    auto* videoAmount = Lbl(Node("Amount", video->gameObject(), {0.5f, 0.5f}, {0, 0}, {220, 120}), "0", 64);
    TButton* normal = SpriteButton(box, "Normal", {-260, 0}, {400, 150}, "Button_Grey");
    GameObject* claim = Node("Claim", normal->gameObject(), {0.5f, 0.5f}, {-75, 0}, {210, 120});
    Lbl(claim, "<CLAIM>", 48);
    GameObject* cont = Node("Continue", normal->gameObject(), {0.5f, 0.5f}, {-75, 0}, {210, 120});
    Lbl(cont, "<NO_THANKS>", 40);
    // Claim and Continue also lie on top of each other. The button starts with the claim wording,
    // and the panel holds both objects so that it can swap them.
    cont->SetActive(false);
    auto* normalCoin = Img(Node("Coin", normal->gameObject(), {1, 0.5f}, {-45, 0}, {60, 60}), "Coin");
    auto* normalAmount = Lbl(Node("Amount", normal->gameObject(), {1, 0.5f}, {-120, 0}, {90, 100}), "0", 46);

    // The panel is wired by hand once its parts exist. A new child that the panel must drive has
    // to be assigned here, since nothing looks children up by name.
    auto* panel = box->AddComponent<RewardPanel>();
    panel->RewardedButton = video;
    panel->NormalButton = normal;
    panel->RewardAmountText = videoAmount;
    panel->NormalAmountText = normalAmount;
    panel->CurrencyImage_Rewarded = videoCoin;
    panel->CurrencyImage_Normal = normalCoin;
    panel->Normal_Claim_GO = claim;
    panel->Normal_Continue_GO = cont;
    // This list holds just the green button's background image; the icon, the coin and the amount
    // on the button are separate graphics and are not in it.
    panel->UI_To_greyout = {engine::Weak<engine::Graphic>(video->GetComponent<engine::Image>())};
    panel->UILoadingGO = loading;
    panel->UINotLoading = play;
    box->SetActive(false);
    return panel;
}

// Builds the whole hierarchy on the given root first and then points the ChestPopUp fields at its
// parts. Creation order matters for what overlaps: the shade comes first and the tiles and claim
// panel come after the chest.
void BuildChestPopUp(GameObject* root) {
    widgets::AddScreenCanvas(root, 540);
    engine::RectTransform::Of(root)->FillParent();
    root->AddComponent<engine::CanvasGroup>();
    // Far larger than the 1080 by 1920 design area, so it still covers the edges on unusual aspect
    // ratios. As a raycast target it also catches touches beside the chest before they reach the
    // screen underneath.
    Img(Node("Shade", root, {0.5f, 0.5f}, {0, 0}, {4000, 4000}), "White", false, kShade)->raycastTarget = true;
    GameObject* rays = Node("Rays", root, {0.5f, 0.5f}, {0, 270}, {1000, 1000});
    Img(rays, "Chest_Rays");
    // The rays have their own group, so they can fade apart from the root's group. They start
    // fully transparent.
    rays->AddComponent<engine::CanvasGroup>()->alpha = 0;

    // The title on its ribbon.
    GameObject* ribbon = Node("Title", root, {0.5f, 0.5f}, {0, 700}, {920, 210});
    engine::Image* ribbonImage = Img(ribbon, "Chest_Ribbon");
    engine::Label* title = Lbl(Node("Text", ribbon, {0.5f, 0.5f}, {0, 18}, {700, 120}), "REWARD", 76);

    // The chest on its pedestal: the tap area.
    GameObject* chestGo = Node("Chest", root, {0.5f, 0.5f}, {0, 240}, {600, 600});
    engine::Image* pedestal = Img(Node("Pedestal", chestGo, {0.5f, 0}, {0, 60}, {560, 150}), "Chest_Pedestal");
    engine::Image* closed = Img(Node("Closed", chestGo, {0.5f, 0.5f}, {0, 20}, {480, 440}), "Chest_Closed");
    engine::Image* open = Img(Node("Open", chestGo, {0.5f, 0.5f}, {0, 50}, {500, 500}), "Chest_Open");
    // An image with alpha 0 draws nothing but still receives raycasts, which makes the full 600 by
    // 600 square tappable and not just the painted chest. It sits on the same object as the
    // TButton that uses it.
    auto* tapImage = widgets::AddImage(chestGo, "", {.color = {1, 1, 1, 0}, .raycastTarget = true});
    (void)tapImage;
    auto* tap = chestGo->AddComponent<TButton>();
    GameObject* hint = Node("Hint", root, {0.5f, 0.5f}, {0, -170}, {760, 90});
    Lbl(hint, "<TAP_TO_OPEN>", 56, kGold);
    // Hidden by default, because a chest that opens at once has no use for the hint.
    hint->SetActive(false);

    // The tiles.
    GameObject* slates = Node("Slates", root, {0.5f, 0.5f}, {0, -420}, {1080, 1000});
    auto* popup = root->AddComponent<ChestPopUp>();
    // There is one prepared layout for each reward count from one to five, matching MAX_SLATES,
    // plus Q2v as a second pair with its own tiles. Rows of up to three fit side by side at full
    // size.
    popup->Q1_Slates = Layout(slates, "Q1", {{0, 60}}, 1);
    popup->Q2_Slates = Layout(slates, "Q2", {{-180, 60}, {180, 60}}, 1);
    popup->Q2v_Slates = Layout(slates, "Q2v", {{-180, 60}, {180, 60}}, 1);
    popup->Q3_Slates = Layout(slates, "Q3", {{-350, 60}, {0, 60}, {350, 60}}, 1);
    // Four and five rewards need two rows, 370 units apart, so the tiles are reduced to 0.92. In
    // the five-tile layout the lower pair at -170 and 170 sits midway between the upper tiles at
    // -340, 0 and 340.
    popup->Q4_Slates = Layout(slates, "Q4", {{-170, 170}, {170, 170}, {-170, -200}, {170, -200}}, 0.92f);
    popup->Q5_Slates =
        Layout(slates, "Q5", {{-340, 170}, {0, 170}, {340, 170}, {-170, -200}, {170, -200}}, 0.92f);

    popup->myRewardPanel = BuildClaimPanel(root);
    // The tap area on the chest doubles as the pop-up's reclaim button. No click handler is
    // attached here.
    popup->_reclaimButton = tap;
    popup->_title = title;
    // The four shines are bound to images, not to moments: ribbon, closed chest, pedestal and open
    // chest. The two chest shines also vary their width between the given limits, while the ribbon
    // and pedestal shines set just a duration.
    popup->TopShineAnim = {.ShineImage = ribbonImage, .Duration = 0.8f};
    popup->ChestShineAnim = {.ShineImage = closed, .Duration = 0.5f, .AnimWith = true, .MinWidth = 0.1f, .MaxWidth = 0.4f};
    popup->ButtonShineAnim = {.ShineImage = pedestal, .Duration = 0.7f};
    popup->FinalChestShineAnim = {.ShineImage = open, .Duration = 1.2f, .AnimWith = true, .MinWidth = 0.2f,
                                  .MaxWidth = 0.5f};
    auto* anim = root->AddComponent<engine::Animator>();
    anim->runtimeAnimatorController = engine::AnimatorController::Load("Chest");
    // Unscaled time keeps the chest animating when the game's time scale is zero, so a pause
    // behind the pop-up does not freeze it before it can close.
    anim->updateMode = engine::Animator::UpdateMode::UnscaledTime;
    popup->MainAnimator = anim;
    popup->HintObject = hint;
    // The template ends inactive, so a copy of it stays hidden until it is opened.
    root->SetActive(false);
}

// ------------------------------------------------------------------ developer scene

struct DemoChest {
    const char* name;
    std::vector<RewardData> rewards;
    bool instant;
};

// Covers one to six rewards plus a chest that waits for a tap. "Six" deliberately exceeds the five
// tiles of MAX_SLATES. "TapToOpen" must stay at index 6, because BuildChestScene picks its colour
// and label by that index.
std::vector<DemoChest> DemoChests() {
    RewardData coins = RewardData::GetCoinsRewards(150, 150);
    RewardData ovni = RewardData::GetOvni(2, 2);
    RewardData spins = RewardData::GetRoulette(1, 1);
    RewardData food = RewardData::GetFoodCan(3, 3);
    RewardData random = RewardData::GetNormalBooster(1, 1);
    RewardData dog = RewardData::GetKingDog(1, 1);
    return {{"One", {coins}, true},
            {"Two", {ovni, coins}, true},
            {"Three", {ovni, coins, spins}, true},
            {"Four", {ovni, coins, spins, food}, true},
            {"Five", {ovni, coins, spins, food, random}, true},
            {"Six", {ovni, spins, food, random, dog, coins}, true},
            {"TapToOpen", {coins, ovni}, false}};
}

void BuildChestScene() {
    GameObject* root = GameObject::Create("ChestDemoCanvas");
    widgets::AddScreenCanvas(root, 0);
    GameObject* background = Node("Background", root, {0.5f, 0.5f}, {0, 0}, {1080, 1920});
    engine::RectTransform::Of(background)->FillParent();
    Img(background, "Background_Menu");
    Lbl(Node("Title", root, {0.5f, 0.5f}, {0, 780}, {1000, 140}), "<CHEST_DEMO_TITLE>", 90, kGold);
    const std::vector<DemoChest> chests = DemoChests();
    for (std::size_t i = 0; i < chests.size(); ++i) {
        // Two columns, filled row by row. Index 5 gives x = 250 and y = 500 - 230 * 2 = 40; index
        // 6 starts the fourth row at x = -250, y = -190.
        const float x = (i % 2 == 0) ? -250.f : 250.f;
        const float y = 500.f - 230.f * static_cast<float>(i / 2);
        TButton* b = SpriteButton(root, chests[i].name, {x, y}, {440, 170}, i == 6 ? "Button_Orange" : "Button_Gold");
        const std::string label = i == 6 ? "<TAP_TO_OPEN>" : std::to_string(chests[i].rewards.size());
        Lbl(Node("Label", b->gameObject(), {0.5f, 0.5f}, {0, 0}, {400, 140}), label, i == 6 ? 48 : 80);
        // The handler captures its own copy, because the local `chests` vector is gone by the time
        // a button is clicked.
        DemoChest chest = chests[i];
        b->OnClick.Add([chest] {
            // The set-up takes a modifiable vector and the captured chest is const inside the
            // lambda. A new copy per click also means that changes made to the list do not carry
            // over to the next click.
            std::vector<RewardData> rewards = chest.rewards;
            RewardChestServices::Get().SetChest_Normal(rewards, "<COLLECT>", ChestPopUp::REWARD_IMAGE_KEY_NORMAL,
                                                       false, chest.instant);
        });
    }
    // This works out to y = -190, the free right-hand place beside "TapToOpen". An eighth entry in
    // DemoChests() would land on the same spot.
    TButton* video = SpriteButton(root, "Video", {250, 500 - 230 * 3}, {440, 170}, "Button_Green");
    Lbl(Node("Label", video->gameObject(), {0.5f, 0.5f}, {0, 0}, {400, 140}), "<WATCH_VIDEO>", 48);
    video->OnClick.Add([] {
        // In order, the flags mean not full screen, launch now, credit the player's pick and no
        // interstitial check; after the analytics type, the last one leaves the back key alone.
        // The two amounts differ, 50 and 150, so the choice between claiming and watching is
        // visible in the balance.
        ChestPopUp::SetChest_Rewarded(RewardData::GetCoinsRewards(50, 150), "<THANKYOU>",
                                      ChestPopUp::REWARD_IMAGE_KEY_NORMAL, false, true, true, false, "Chest", false);
    });
    // The balance the chests add to.
    GameObject* bar = Node("MoneyBar", root, {0.5f, 0.5f}, {0, -620}, {560, 120});
    Img(bar, "Bar_Back", true);
    Img(Node("CoinIcon", bar, {0, 0.5f}, {60, 0}, {110, 110}), "Coin");
    GameObject* moneyGo = Node("Money", bar, {0.5f, 0.5f}, {40, 0}, {380, 100});
    // The object is switched off while CurrencyUI is added and configured, so the counter is first
    // enabled with its currency type and label already set.
    moneyGo->SetActive(false);
    auto* money = widgets::AddLabel(moneyGo, "0", {.size = 64, .outline = 4});
    auto* counter = moneyGo->AddComponent<CurrencyUI>();
    counter->Type = CurrencyManager::MONEY;
    counter->CurrencyCoin = money;
    moneyGo->SetActive(true);
}

}  // namespace

// Just the builder is registered here; it runs when the template is needed, so this can be called
// early at start-up.
void RegisterChestPopUp() {
    engine::Resources::RegisterTemplate("PopUpPrefabs/ChestPopUp", BuildChestPopUp);
}

void RegisterRewardChestScene() {
    engine::SceneManager::RegisterScene("RewardChest", [](engine::Scene&) { BuildChestScene(); });
}
