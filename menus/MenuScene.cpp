// The home scene "Menu": player card, arena card with the avatar, coin bar, the side menu
// button, the play buttons and the input blocker; the side menu itself; the menu pop-up
// templates; the developer scene of the older settings panel.
#include "engine/Scene.h"
#include "gameflow/consent/Cookies.h"
#include "framework/GEvents.h"
#include "gameflow/currency/CurrencyUI.h"
#include "gameflow/flow/GameFlow.h"
#include "menus/AvatarPopUp.h"
#include "menus/Match3Manager.h"
#include "menus/MenuArt.h"
#include "menus/MenuController.h"
#include "menus/SettingsManager.h"
#include "menus/SettingsMenuPanel.h"
#include "menus/SettingsPopUp.h"
#include "menus/VelmorCommands.h"
#include "ui/localization/Localization.h"
#include "ui/popups/PopUps.h"
#include "ui/widgets/TButton.h"

using namespace menu_art;
using engine::GameObject;

namespace {
// Declared ahead of its definition because HomeArenaCard, which stands outside the unnamed
// namespaces, calls it.
Profile* CurrentProfile();
}  // namespace

// The arena of the player's rank with the avatar on it; the avatar opens the chooser.
class HomeArenaCard : public engine::ComponentT<HomeArenaCard> {
  public:
    // Weak references filled in by BuildMenuScene after the component is added. Each reader checks
    // them first, so a card without its pictures or label skips that part.
    engine::Weak<engine::Image> arena, avatar;
    engine::Weak<engine::Label> arenaName;

    // Draws the current state once, then follows the chooser. The event carries the new avatar's
    // name, so the listener needs neither the profile nor a full Refresh.
    void Start() override {
        Refresh();
        token_ = GEvent_OnAvatarSelected::RegisterListener([this](GEvent_OnAvatarSelected& e) { ShowAvatar(e.avatarName); },
                                                           this);
    }
    void OnDestroy() override {
        // The token is still empty if the card is destroyed before Start ran.
        if (token_) GEvent_OnAvatarSelected::UnregisterListener(token_);
    }
    // The arena's name follows every change of language while the card is enabled (and is
    // shown again when it is enabled, in case the language changed meanwhile).
    void OnEnable() override {
        // The listener holds a weak handle instead of `this`, so a call that arrives after the
        // card is gone finds null and does nothing.
        engine::Weak<HomeArenaCard> self(this);
        languageToken_ = Localization::OnLanguageChange.Add(
            [self](Language) {
                if (HomeArenaCard* card = self.Get()) card->ShowArenaName();
            },
            this);
        ShowArenaName();
    }
    // Language listening ends with each disable, while avatar listening lasts from Start to
    // OnDestroy. A choice made while the card is disabled therefore still reaches the picture.
    void OnDisable() override { Localization::OnLanguageChange.Remove(languageToken_); }
    // Without the match module the pictures given by BuildMenuScene stay. Without a profile the
    // arena is drawn for index 0 and the avatar is left alone.
    void Refresh() {
        Profile* p = CurrentProfile();
        Match3Manager* m = Match3Manager::i();
        if (m)
            if (engine::Image* a = arena.Get())
                if (auto s = m->GetArenaBackground(ArenaIndex())) a->sprite = s;
        ShowArenaName();
        if (p && p->User) ShowAvatar(p->User->AvatarName());
    }
    // GetString resolves the name when called and the label keeps only the resulting text, which
    // is why a change of language has to run this again.
    void ShowArenaName() {
        Match3Manager* m = Match3Manager::i();
        if (m)
            if (engine::Label* n = arenaName.Get()) n->SetText(m->GetArenaName(ArenaIndex()).GetString());
    }
    // A look-up that answers no sprite leaves the previous picture in place instead of blanking
    // the image.
    void ShowAvatar(const std::string& name) {
        Match3Manager* m = Match3Manager::i();
        if (engine::Image* a = avatar.Get())
            if (m)
                if (auto s = m->GetAvatarImage(name)) a->sprite = s;
    }
    void DumpState(nlohmann::json& out) const override {
        // Missing references or sprites are written as empty strings, so the three keys are
        // present in every dump.
        out["arena"] = arena && arena->sprite ? arena->sprite->name : std::string();
        out["avatar"] = avatar && avatar->sprite ? avatar->sprite->name : std::string();
        out["arenaName"] = arenaName ? arenaName->text() : std::string();
    }
    // In a cloned card the fields must point to the clone's own children; otherwise it would
    // redraw the source card's pictures and label.
    void RemapReferences(const engine::CloneMap& map) override {
        map.RemapField(arena);
        map.RemapField(avatar);
        map.RemapField(arenaName);
    }

  private:
    // Ranks count from 1 and arenas from 0: rank 1 gives index 0, rank 4 gives 3. No profile
    // counts as the first arena. The upper end is not limited here; the manager's look-up clamps
    // it.
    static int ArenaIndex() {
        Profile* p = CurrentProfile();
        return p ? p->CurrentRank() - 1 : 0;
    }
    GEventListenerToken token_;
    GEventListenerToken languageToken_{};
};

namespace {

// The profile stays owned by the flow; callers borrow the pointer for the current call and must
// expect null.
Profile* CurrentProfile() {
    // A quitting run has no flow to answer (a start-up command may resume during the teardown).
    GameFlow_Template* flow = GameFlow_Template::isInstaceNull() ? nullptr : GameFlow_Template::i();
    return flow ? flow->Profile.get() : nullptr;
}

// Returns the label inside the badge, not the badge itself, so the caller can write the count.
// `pos` is measured from the parent's `anchor`: {1, 1} with {-10, -10} lies 10 units in from the
// top right corner.
engine::Label* Badge(GameObject* parent, engine::Vector2 anchor, engine::Vector2 pos) {
    GameObject* badge = Node("Badge", parent, anchor, pos, {64, 64});
    Img(badge, "Badge");
    return Lbl(Stretch("Count", badge), "0", 36);
}

// Builds the shade first and the drawer after it, so the drawer is drawn above the shade and takes
// taps first. The panel component sits on the menu's root, and everything it controls is below
// that root.
SettingsMenuPanel* BuildSideMenu(GameObject* root, MenuController* controller) {
    GameObject* menu = Stretch("SideMenu", root);
    auto* anim = menu->AddComponent<engine::Animator>();
    anim->runtimeAnimatorController = engine::AnimatorController::Load("SideMenu");
    auto* panel = menu->AddComponent<SettingsMenuPanel>();
    GameObject* shade = Stretch("Shade", menu);
    // Fully transparent at first, yet a raycast target: a tap beside the drawer lands here and
    // closes the menu.
    Img(shade, "White", engine::Color{0, 0, 0, 0})->raycastTarget = true;
    auto* shadeButton = shade->AddComponent<TButton>();
    GameObject* drawer = Node("Drawer", menu, {0, 0.5f}, {-720, 0}, {700, 1920});
    // The anchors replace those given to Node: the drawer now hangs on the left edge over the
    // parent's full height. With the pivot on its own left edge, x = -720 and a width of 700 put
    // it from -720 to -20, just off the screen.
    auto* drt = engine::RectTransform::Of(drawer);
    drt->anchorMin = {0, 0};
    drt->anchorMax = {0, 1};
    drt->pivot = {0, 0.5f};
    // Added to the span of the anchors: both have x 0, so 700 is the whole width; in y they span
    // the parent, so 0 means exactly its height.
    drt->sizeDelta = {700, 0};
    // Catches taps between the buttons, which would otherwise fall through to the shade and close
    // the menu.
    Img(drawer, "PanelPurple", kWhite, true)->raycastTarget = true;
    Lbl(Node("Title", drawer, {0.5f, 1}, {-40, -190}, {520, 110}), "<MENU_TITLE>", 64, kGold);
    TButton* close = MakeIconButton(drawer, "CloseButton", "Icon_Close", {1, 1}, {-80, -190}, {100, 100});
    // The buttons stack from the top; hidden ones leave no gap.
    GameObject* column = Node("Buttons", drawer, {0.5f, 1}, {0, -800}, {600, 1000});
    // The group places its children, so the buttons below pass {0, 0} as their position.
    auto* stack = column->AddComponent<engine::VerticalLayoutGroup>();
    stack->spacing = 50;
    // Without forced expansion the buttons keep their size and spacing instead of spreading over
    // the column. All four take 4 * 150 + 3 * 50 = 750 of its 1000 units.
    stack->childForceExpandHeight = false;
    stack->childForceExpandWidth = false;
    stack->childAlignment = engine::TextAnchor::UpperCenter;
    const engine::Vector2 size{580, 150};
    TButton* connect = MakeButton(column, "ConnectButton", "Button_Blue", "<CONNECT>", {0.5f, 1}, {0, 0}, size, 50);
    // A child of the connect button, not of the column: it hides together with the button and
    // takes no slot in the stack.
    auto* coins = Lbl(Node("Coins", connect->gameObject(), {0.5f, 0}, {0, -30}, {520, 56}), "", 36, kGold);
    TButton* spin = MakeButton(column, "RouletteButton", "Button_Orange", "<ROULETTE>", {0.5f, 1}, {0, 0}, size, 50);
    engine::Label* spinCount = Badge(spin->gameObject(), {1, 1}, {-10, -10});
    TButton* settings = MakeButton(column, "SettingsButton", "Button_Green", "<SETTINGS>", {0.5f, 1}, {0, 0}, size, 50);
    TButton* privacy = MakeButton(column, "PrivacyButton", "Button_Grey", "<PRIVACY>", {0.5f, 1}, {0, 0}, size, 50);
    panel->anim = anim;
    panel->fbButton = connect;
    panel->spinAlertsText = spinCount;
    panel->fbCoinsText = coins;
    panel->panel = menu;
    // The listeners may hold the bare pointer because the buttons live below the panel's own
    // object and are destroyed with it.
    shadeButton->OnClick.Add([panel] { panel->CloseSettings(); });
    close->OnClick.Add([panel] { panel->CloseSettings(); });
    connect->OnClick.Add([panel] { panel->ConnectWithFB(); });
    spin->OnClick.Add([panel] { panel->ShowSpinPanel(); });
    settings->OnClick.Add([panel] { panel->ShowSettingsPanel(); });
    privacy->OnClick.Add([panel] { panel->ShowPrivacyPolicy(); });
    // The roulette is offered only once its pop-up exists.
    spin->gameObject()->SetActive(PopUp_Template::HasAdvancedPopUp(PopUp::ROULETTE_ADV_POPUP));
    (void)controller;
    // Comes last, once the panel has its references. Left active, the full-screen shade would take
    // the taps meant for the home screen.
    menu->SetActive(false);
    return panel;
}

// Creates the objects first and wires them to the controller at the end. The order of creation
// matters: later siblings are drawn over earlier ones and receive taps before them.
void BuildMenuScene() {
    GameObject* root = MakeCanvas("MenuCanvas", 0);
    Img(Stretch("Background", root), "Background_Menu");

    // Player card: photo, name, experience.
    GameObject* card = Node("PlayerCard", root, {0, 1}, {325, -150}, {600, 220});
    Img(card, "PanelDark", kWhite, true);
    GameObject* photoFrame = Node("PhotoFrame", card, {0, 0.5f}, {115, 0}, {180, 180});
    Img(photoFrame, "Frame", kWhite, true);
    auto* photo = Img(Node("Photo", photoFrame, {0.5f, 0.5f}, {0, 0}, {150, 150}), "Avatar_Anon");
    auto* name = Lbl(Node("Name", card, {0, 0.5f}, {400, 40}, {360, 80}), "", 48);
    name->settings.alignment = engine::TextAnchor::MiddleLeft;
    Img(Node("ExpIcon", card, {0, 0.5f}, {250, -50}, {60, 60}), "Star");
    auto* exp = Lbl(Node("Exp", card, {0, 0.5f}, {440, -50}, {340, 64}), "0", 44, kGold);
    exp->settings.alignment = engine::TextAnchor::MiddleLeft;

    // Coins.
    GameObject* bar = Node("MoneyBar", root, {1, 1}, {-230, -110}, {380, 110});
    Img(bar, "Bar_Back", kWhite, true);
    Img(Node("CoinIcon", bar, {0, 0.5f}, {50, 0}, {100, 100}), "Coin");
    // Balances may have changed in a match without a counter on screen.
    CurrencyUI::UpdateAllCurrencies();
    GameObject* moneyGo = Node("Money", bar, {0.5f, 0.5f}, {40, 0}, {260, 90});
    // Inactive while the counter is added, so that CurrencyUI is first enabled with its currency
    // and label already set.
    moneyGo->SetActive(false);
    auto* money = Lbl(moneyGo, "0", 56);
    auto* counter = moneyGo->AddComponent<CurrencyUI>();
    counter->Type = CurrencyManager::MONEY;
    counter->CurrencyCoin = money;
    moneyGo->SetActive(true);

    // The side menu button with the free-spin badge.
    TButton* menuButton = MakeIconButton(root, "SettingsButton", "Icon_Menu", {1, 1}, {-100, -270}, {140, 140});
    engine::Label* alerts = Badge(menuButton->gameObject(), {1, 1}, {-8, -8});

    // Arena card with the avatar (opens the chooser).
    GameObject* arenaGo = Node("Arena", root, {0.5f, 0.5f}, {0, 160}, {900, 900});
    Img(arenaGo, "Frame", kWhite, true);
    auto* arena = Img(Node("ArenaPicture", arenaGo, {0.5f, 0.5f}, {0, 0}, {860, 860}), "Arena_01");
    auto* arenaName = Lbl(Node("ArenaName", arenaGo, {0.5f, 1}, {0, -80}, {800, 110}), "", 64, kGold);
    // The button's own picture serves as the avatar, so the card below fetches the Image from the
    // button's object.
    TButton* avatarButton = MakeIconButton(arenaGo, "AvatarButton", "Avatar_Dog001", {0.5f, 0.5f}, {0, -40}, {360, 360});
    // Above the pop-up buttons, which reach over the card's bottom edge.
    Lbl(Node("ChangeAvatar", arenaGo, {0.5f, 0}, {0, 150}, {700, 80}), "<CHANGE_AVATAR>", 44);
    // The fields are set only after the component is added. An OnEnable that runs inside
    // AddComponent finds no label and skips it; Start draws the card later.
    auto* cardComponent = arenaGo->AddComponent<HomeArenaCard>();
    cardComponent->arena = arena;
    cardComponent->arenaName = arenaName;
    cardComponent->avatar = avatarButton->gameObject()->GetComponent<engine::Image>();

    // Pop-up buttons (shown only for pop-ups that exist).
    GameObject* strip = Node("PopUpButtons", root, {0.5f, 0}, {0, 700}, {1000, 150});
    // Centres whichever buttons are active. All five need 5 * 140 + 4 * 30 = 820 of the strip's
    // 1000 units.
    auto* layout = strip->AddComponent<engine::HorizontalLayoutGroup>();
    layout->spacing = 30;
    layout->childForceExpandWidth = false;
    layout->childAlignment = engine::TextAnchor::MiddleCenter;
    TButton* quest = MakeIconButton(strip, "QuestButton", "Icon_Quest", {0.5f, 0.5f}, {0, 0}, {140, 140});
    TButton* roulette = MakeIconButton(strip, "RouletteButton", "Icon_Roulette", {0.5f, 0.5f}, {0, 0}, {140, 140});
    TButton* market = MakeIconButton(strip, "MarketButton", "Icon_Market", {0.5f, 0.5f}, {0, 0}, {140, 140});
    TButton* trophies = MakeIconButton(strip, "TrophiesButton", "Trophy", {0.5f, 0.5f}, {0, 0}, {140, 140});
    TButton* ranks = MakeIconButton(strip, "RanksButton", "Star", {0.5f, 0.5f}, {0, 0}, {140, 140});

    // Play buttons, disabled until the start-up queue's last command.
    TButton* play = MakeButton(root, "PlayButton", "Button_Green", "<PLAY>", {0.5f, 0}, {0, 440}, {760, 200}, 80);
    TButton* single =
        MakeButton(root, "SinglePlayerButton", "Button_Blue", "<SINGLE_PLAYER>", {0.5f, 0}, {0, 230}, {620, 150}, 54);
    play->Interactable(false);
    single->Interactable(false);

    TButton* connect = MakeButton(root, "ConnectButton", "Button_Blue", "<CONNECT>", {0, 0}, {230, 90}, {380, 110}, 40);

    // The three buttons hang on the left, middle and right of a 360-wide group, at x = 55, 180 and
    // 305. They are 125 apart and 100 wide, which leaves gaps of 25.
    GameObject* debug = Node("DebugButtons", root, {1, 0}, {-200, 90}, {360, 110});
    TButton* d1 = MakeButton(debug, "Debug1", "Button_Grey", "D1", {0, 0.5f}, {55, 0}, {100, 90}, 34);
    TButton* d2 = MakeButton(debug, "Debug2", "Button_Grey", "D2", {0.5f, 0.5f}, {0, 0}, {100, 90}, 34);
    TButton* d3 = MakeButton(debug, "Debug3", "Button_Grey", "D3", {1, 0.5f}, {-55, 0}, {100, 90}, 34);
    // The developer menu, left of the three.
    TButton* dev = MakeButton(debug, "DevButton", "Button_Orange", "Dev", {0, 0.5f}, {-75, 0}, {120, 90}, 34);
    dev->OnClick.Add([] {
        // The hook is looked up at the click, not when the scene is built, so it may be set later;
        // while it is empty the button does nothing.
        if (auto& open = MenuServices::Get().OpenDeveloperMenu) open();
    });

    // Covers the screen while a rank-up is presented.
    GameObject* blocker = Stretch("Blocker", root);
    // As a raycast target it stops taps for everything created before it. The cookies notice and
    // the side menu come later and lie above it.
    Img(blocker, "White", engine::Color{0, 0, 0, 0.35f})->raycastTarget = true;
    blocker->SetActive(false);
    // The EU cookies notice across the bottom (it shows itself by its rules).
    AddCookiesBanner(root);

    auto* c = root->AddComponent<MenuController>();
    // The names run across the captions: `playButton` is the smaller <SINGLE_PLAYER> button,
    // `multiPlayerButton` the large <PLAY> one.
    c->playButton = single;
    c->multiPlayerButton = play;
    c->nameText = name;
    c->expText = exp;
    c->coinsText = money;
    c->userPhoto = photo;
    c->settingsAlertsText = alerts;
    c->blockerGO = blocker;
    c->questButton = quest;
    c->rouletteButton = roulette;
    c->marketButton = market;
    c->trophiesButton = trophies;
    c->ranksButton = ranks;
    // This is the home screen's own connect button. The one in the side menu belongs to the panel
    // and calls the panel's ConnectWithFB.
    c->connectButton = connect;
    c->debugButtons = debug;
    // Built after the rest of the home screen so that the opened drawer covers it, the blocker
    // included.
    c->settingsMenuPanel = BuildSideMenu(root, c);

    // The bare pointer is enough here: the controller sits on the canvas root and the buttons
    // below it, so they go together.
    play->OnClick.Add([c] { c->PlayButtonClicked(0); });
    single->OnClick.Add([c] { c->PlayButtonClickedSingle(); });
    menuButton->OnClick.Add([c] { c->ShowSettings(); });
    avatarButton->OnClick.Add([c] { c->ShowAvatarPopUp(); });
    quest->OnClick.Add([c] { c->ShowQuestUI(); });
    roulette->OnClick.Add([c] { c->ShowRouletteUI(); });
    market->OnClick.Add([c] { c->ShowMarketUI(); });
    trophies->OnClick.Add([c] { c->ShowTrophyRoom(); });
    ranks->OnClick.Add([c] { c->ShowRanksPopUp(); });
    connect->OnClick.Add([c] { c->ConnectWithFB(); });
    d1->OnClick.Add([c] { c->ButtonTest1(); });
    d2->OnClick.Add([c] { c->ButtonTest2(); });
    d3->OnClick.Add([c] { c->ButtonTest3(); });
    // Runs last, when the tree is complete and the controller has its references, so the optional
    // hook can find any object of the home screen under `root`.
    if (auto& decorate = MenuServices::Get().DecorateHome) decorate(root);
}

void BuildSettingsManagerScene() {
    GameObject* root = MakeCanvas("SettingsManagerCanvas", 0);
    Img(Stretch("Background", root), "Background_Menu");
    TButton* open = MakeButton(root, "OpenButton", "Button_Green", "<SETTINGS>", {0.5f, 0.5f}, {0, -700}, {600, 160});
    // Built after the open button, so the settings panel is drawn over it.
    BuildSettingsManager(root);
    open->OnClick.Add([] { SettingsManager::Open(); });
}

}  // namespace

// Registers builders only; the home screen's objects are created when the scene "Menu" is loaded.
// The static flag outlives scenes, so it is reset here to start each registration from a known
// state.
void RegisterMenuScenes() {
    MenuController::ComesFromGame = false;
    RegisterAvatarPopUpTemplate();
    RegisterSettingsPopUpTemplate();
    engine::SceneManager::RegisterScene("Menu", [](engine::Scene&) { BuildMenuScene(); });
}

// Not part of RegisterMenusModules: a build that wants this scene has to call it separately.
void RegisterSettingsManagerTestScene() {
    engine::SceneManager::RegisterScene("SettingsManagerTest", [](engine::Scene&) { BuildSettingsManagerScene(); });
}

void RegisterMenusModules() {
    RegisterMatch3Modules();
    RegisterMenuScenes();
}
