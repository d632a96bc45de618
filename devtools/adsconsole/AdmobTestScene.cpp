// The scene "AdmobTestScene": the console's three ad kinds with their statuses and buttons, the
// stamped lines below them, and the way home.
#include <functional>
#include <string>

#include "devtools/adsconsole/TestAdmob.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/RectTransform.h"
#include "monetization/ads/AdNetwork.h"
#include "monetization/ads/HouseAdCard.h"
#include "ui/widgets/Builders.h"
#include "ui/widgets/TButton.h"

namespace {

const engine::Color kGold{1, 0.86f, 0.35f, 1};
// Backs the whole screen and also colours the dots on the gold loading mark, so a change here
// shows in both places.
const engine::Color kNight{0.09f, 0.12f, 0.3f, 1};

// Escape leaves the console, unless an ad is on screen (its card takes the key).
class AdmobTestBack : public engine::ComponentT<AdmobTestBack> {
  public:
    void Update() override {
        if (!engine::Input::BackKeyDown() || houseads::AdNetwork::Get().Current()) return;
        AdTesterMenuButton::BackToMenu();
    }
};

// Builds a button from three parts: a node placed from the parent's centre, the sprite button on
// it, and a label stretched over it. The label is 30 units narrower than the button, so a button
// 460 wide leaves 430 for its text and one 235 wide leaves 205.
engine::GameObject* TextButton(engine::GameObject* parent, const std::string& name, const std::string& sprite,
                               const std::string& text, engine::Vector2 pos, engine::Vector2 size,
                               std::function<void()> action, engine::Label** caption = nullptr) {
    engine::GameObject* go = widgets::Node(name, parent, {0.5f, 0.5f}, pos, size);
    TButton* b = widgets::AddSpriteButton(go, sprite);
    engine::Label* l = widgets::AddLabel(widgets::Node("Text", go, {0, 0}, {1, 1}, {0, 0}, {-30, 0}), text,
                                         {.size = 38, .outline = 2, .overflow = engine::HorizontalWrapMode::Overflow, .minSize = 22});
    // The label is handed out only on request. The banner's show button asks for it, because its
    // text later changes between "Show" and "Hide".
    if (caption) *caption = l;
    // The button keeps the action from here on, so whatever the action captures has to stay valid,
    // or be checked, for as long as the button can be clicked.
    b->OnClick_zero.Add(std::move(action));
    return go;
}

// One ad kind's row: its name and status above, its buttons below.
engine::GameObject* Section(engine::GameObject* frame, const std::string& name, const std::string& title, float y,
                            engine::Label** status) {
    // The box hangs from the frame's top edge, which is why y is negative. At 250 high, the steps
    // of 270 between -280, -550 and -820 leave 20 units between sections; a taller box needs
    // larger steps.
    engine::GameObject* box = widgets::Node(name, frame, {0.5f, 1}, {0, y}, {1020, 250});
    widgets::AddImage(box, "PanelPurple", {.sliced = true});
    widgets::AddLabel(widgets::Node("Title", box, {0.5f, 1}, {-240, -55}, {460, 70}), title,
                      {.size = 50, .outline = 3, .align = engine::TextAnchor::MiddleLeft}, kGold);
    *status = widgets::AddLabel(widgets::Node("Status", box, {0.5f, 1}, {240, -55}, {440, 70}), "",
                                {.size = 50, .outline = 3, .align = engine::TextAnchor::MiddleRight});
    return box;
}

// Builds the tree from the canvas down and fills the console's fields on the way. The positions
// are worked out for a frame of 1080 by 1920, so moving one block means checking its neighbours.
void BuildScene() {
    engine::GameObject* root = engine::GameObject::Create("AdmobTestCanvas");
    widgets::AddScreenCanvas(root, 10);
    widgets::AddImage(widgets::Stretch("Background", root), "White", {.color = kNight});
    engine::GameObject* frame = widgets::Node("Frame", root, {0.5f, 0.5f}, {0, 0}, {1080, 1920});
    widgets::AddLabel(widgets::Node("Title", frame, {0.5f, 1}, {0, -70}, {1000, 110}), "Ads test console",
                      {.size = 72, .outline = 4}, kGold);

    // The component is made before its labels and buttons because the button actions need it as
    // their target. Its fields are filled in further down.
    auto* console = root->AddComponent<TestAdmob>();
    engine::Weak<TestAdmob> weak(console);
    // Turns a member function of the console into a click action. The action holds a weak handle,
    // so a click after the console is gone does nothing instead of calling through a dead pointer.
    const auto call = [weak](void (TestAdmob::*op)()) {
        return [weak, op] {
            if (TestAdmob* t = weak.Get()) (t->*op)();
        };
    };
    // The buttons are 100 high, so around -70 they span -20 to -120, just inside the box's lower
    // edge at -125 and clear of the title line above.
    const float row = -70;   // the buttons' line inside a section, from its centre
    engine::Label* status = nullptr;
    engine::Label* caption = nullptr;

    // Each call to Section overwrites the shared status pointer, so it must be stored in the
    // console before the next section is built.
    engine::GameObject* banner = Section(frame, "Banner", "Banner", -280, &status);
    console->BannerStatus = status;
    console->Banner_LoadAd_Button =
        TextButton(banner, "LoadButton", "Button_Blue", "Load", {-250, row}, {460, 100}, call(&TestAdmob::Banner_LoadAd));
    // Passes the caption out so that Banner_Show can rewrite it after each toggle.
    console->Banner_Show_Button = TextButton(banner, "ShowButton", "Button_Green", "Show", {250, row}, {460, 100},
                                             call(&TestAdmob::Banner_Show), &caption);
    console->ShowHideBannerText = caption;

    // Lays out the four buttons of a video section and hands back three of them. At 235 wide and
    // 250 apart they leave gaps of 15 and reach from -492.5 to 492.5, inside the box's 1020. The
    // check button is not handed back, since the console keeps no field for it.
    const auto videoRow = [&](engine::GameObject* box, void (TestAdmob::*load)(), void (TestAdmob::*show)(),
                              void (TestAdmob::*loadShow)(), void (TestAdmob::*check)(), engine::GameObject*& loadGo,
                              engine::GameObject*& showGo, engine::GameObject*& loadShowGo) {
        loadGo = TextButton(box, "LoadButton", "Button_Blue", "Load", {-375, row}, {235, 100}, call(load));
        showGo = TextButton(box, "ShowButton", "Button_Green", "Show", {-125, row}, {235, 100}, call(show));
        loadShowGo = TextButton(box, "LoadShowButton", "Button_Orange", "Load+Show", {125, row}, {235, 100}, call(loadShow));
        TextButton(box, "CheckButton", "Button_Grey", "Check", {375, row}, {235, 100}, call(check));
    };
    // Both video sections write to these same three pointers. The interstitial's must be copied
    // into the console before the rewarded row replaces them, or both kinds would switch the same
    // buttons.
    engine::GameObject *load = nullptr, *show = nullptr, *loadShow = nullptr;
    engine::GameObject* interstitial = Section(frame, "Interstitial", "Interstitial", -550, &status);
    console->InterstitialStatus = status;
    videoRow(interstitial, &TestAdmob::Interstitial_LoadAd, &TestAdmob::Interstitial_Show,
             &TestAdmob::Interstitial_LoadShow, &TestAdmob::Interstitial_Check, load, show, loadShow);
    console->Interstitial_LoadAd_Button = load;
    console->Interstitial_Show_Button = show;
    console->Interstitial_LoadShowAd_Button = loadShow;

    engine::GameObject* rewarded = Section(frame, "Rewarded", "Rewarded", -820, &status);
    console->RewardedStatus = status;
    videoRow(rewarded, &TestAdmob::Rewarded_LoadAd, &TestAdmob::Rewarded_Show, &TestAdmob::Rewarded_LoadShow,
             &TestAdmob::Rewarded_Check, load, show, loadShow);
    console->Rewarded_LoadAd_Button = load;
    console->Rewarded_Show_Button = show;
    console->Rewarded_LoadShowAd_Button = loadShow;
    // The rewarded video's loading mark: a gold dot beside its title.
    engine::GameObject* visuals = widgets::Node("LoadingVisuals", rewarded, {0.5f, 1}, {-90, -55}, {44, 44});
    widgets::AddImage(visuals, "White", {.color = kGold});
    widgets::AddLabel(widgets::Stretch("Text", visuals), "...", {.size = 30}, kNight);
    // Hidden until the manager's "is loading" event switches it on through the console's handler.
    visuals->SetActive(false);
    console->Rewarded_LoadingVisuals = visuals;

    // The lines, newest on top, cut off at the box's bottom.
    engine::GameObject* box = widgets::Node("Console", frame, {0.5f, 1}, {0, -1330}, {1020, 700});
    widgets::AddImage(box, "White", {.color = {0, 0, 0, 0.55f}});
    // The list of lines is not shortened as it grows, so without the mask old lines would run over
    // the buttons at the bottom.
    box->AddComponent<engine::RectMask2D>();
    // Stretched over the box with 20 units free at each side and 15 at top and bottom. Aligning to
    // the upper left keeps the newest line in view, as the text starts with it.
    console->console = widgets::AddLabel(
        widgets::Node("Lines", box, {0, 0}, {1, 1}, {0, 0}, {-40, -30}), "",
        {.size = 36, .outline = 0, .align = engine::TextAnchor::UpperLeft, .style = engine::FontNormal});

    // Goes through the console and asks for the loading screen, whereas the home button calls a
    // static function that needs no console and changes the scene asynchronously.
    TextButton(frame, "MenuButton", "Button_Blue", "Menu", {-260, -880}, {440, 110}, call(&TestAdmob::GoToMenu));
    engine::GameObject* home = TextButton(frame, "HomeButton", "Button_Red", "Home", {260, -880}, {440, 110},
                                          [] { AdTesterMenuButton::BackToMenu(); });
    home->AddComponent<AdTesterMenuButton>();
    root->AddComponent<AdmobTestBack>();
    // The network's card draws the shown ads over the console.
    HouseAdCard::Ensure();
}

}  // namespace

// Uses the same name constant that GoToAdTestScene passes to the game flow, so the registered name
// and the requested one cannot drift apart.
void RegisterAdmobTestScene() {
    engine::SceneManager::RegisterScene(AdTesterMenuButton::SceneName, [](engine::Scene&) { BuildScene(); });
}
