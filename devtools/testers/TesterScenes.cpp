/*
 * Builds three test scenes in code: the daily-gift widget, the gesture logger and the frame-rate
 * counter. RegisterTesterScenes just hands the builders to SceneManager, to be run when a scene is
 * loaded. Each builder starts from Frame, which makes the canvas, title, Home button and back-key
 * handler, and places its own content in the centred frame it gets back. Objects are made first
 * and then tied to their component's fields, and button callbacks that need a component hold it
 * weakly.
 */
#include "devtools/testers/TesterScenes.h"

#include <functional>
#include <string>

#include "devtools/testers/Test_DailyGiftWG.h"
#include "devtools/testers/TouchManager_tester.h"
#include "devtools/testers/fps.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/RectTransform.h"
#include "framework/BackKey.h"
#include "gameflow/flow/GameFlow.h"
#include "ui/gestures/TouchManager.h"
#include "ui/widgets/Builders.h"
#include "ui/widgets/TButton.h"

namespace {

const engine::Color kGold{1, 0.86f, 0.35f, 1};
const engine::Color kNight{0.09f, 0.12f, 0.3f, 1};

// Does nothing when no GameFlow_Template exists, so the tester then stays open. The Home button
// and the back key both end here.
void GoHome() {
    if (GameFlow_Template* flow = GameFlow_Template::Existing())
        flow->ChangeScene(GameFlow_Template::menuSceneName, LoadingMode::ASync, nullptr);
}

// Escape leaves the tester, unless a pop-up (the gift's chest) answers it.
class TesterBack : public engine::ComponentT<TesterBack> {
  public:
    void Update() override {
        if (engine::Input::BackKeyDown() && !BackKey::PopUpShowing()) GoHome();
    }
};

TButton* TextButton(engine::GameObject* parent, const std::string& name, const std::string& sprite,
                    const std::string& text, engine::Vector2 anchor, engine::Vector2 pos, engine::Vector2 size) {
    engine::GameObject* go = widgets::Node(name, parent, anchor, pos, size);
    TButton* b = widgets::AddSpriteButton(go, sprite);
    // The text area is 40 narrower and 10 lower than the button: 560 x 170 leaves 520 x 160.
    widgets::AddLabel(widgets::Node("Text", go, {0, 0}, {1, 1}, {0, 0}, {-40, -10}), text,
                      {.size = 46, .outline = 3, .minSize = 24});
    return b;
}

// The scene's canvas, its background, a title and the Home button; the reference-sized frame
// the content stands in (centred, so it fits a portrait or a landscape screen whole).
engine::GameObject* Frame(const std::string& canvasName, const std::string& title) {
    engine::GameObject* root = engine::GameObject::Create(canvasName);
    widgets::AddScreenCanvas(root, 10);
    widgets::AddImage(widgets::Stretch("Background", root), "White", {.color = kNight});
    // Content hangs on this fixed 1080 x 1920 node, while the background is stretched over the
    // root and so also covers the screen beyond the frame.
    engine::GameObject* frame = widgets::Node("Frame", root, {0.5f, 0.5f}, {0, 0}, {1080, 1920});
    widgets::AddLabel(widgets::Node("Title", frame, {0.5f, 1}, {0, -80}, {1000, 110}), title,
                      {.size = 72, .outline = 4}, kGold);
    TextButton(frame, "HomeButton", "Button_Red", "Home", {0.5f, 0}, {0, 110}, {440, 130})->OnClick_zero.Add(GoHome);
    root->AddComponent<TesterBack>();
    return frame;
}

void BuildDailyGiftScene() {
    engine::GameObject* frame = Frame("DailyGiftTestCanvas", "Daily gift tester");
    engine::GameObject* host = widgets::Node("Widget", frame, {0.5f, 0.5f}, {0, 60}, {900, 900});
    widgets::AddImage(host, "PanelPurple", {.sliced = true});

    // Ready and Waiting cover the same area of the host; UpdateUI shows one and hides the other.
    engine::GameObject* ready = widgets::Stretch("Ready", host);
    widgets::AddLabel(widgets::Node("Text", ready, {0.5f, 1}, {0, -200}, {800, 140}), "A gift is ready",
                      {.size = 64, .outline = 4}, kGold);
    TButton* get = TextButton(ready, "GetGiftButton", "Button_Green", "Get gift", {0.5f, 0.5f}, {0, -150}, {560, 170});

    engine::GameObject* waiting = widgets::Stretch("Waiting", host);
    widgets::AddLabel(widgets::Node("Text", waiting, {0.5f, 1}, {0, -200}, {800, 140}), "Next gift in",
                      {.size = 60, .outline = 4});
    engine::GameObject* clockBox = widgets::Node("Clock", waiting, {0.5f, 0.5f}, {0, -120}, {700, 160});
    widgets::AddImage(clockBox, "Button_Grey", {.sliced = true});
    engine::Label* clock = widgets::AddLabel(widgets::Stretch("Text", clockBox), "", {.size = 70, .outline = 3});

    // The component sits on the host, not on Ready or Waiting: those are switched off in turn, and
    // its routine has to keep running in both states.
    auto* widget = host->AddComponent<Test_DailyGiftWG>();
    widget->ActiveGO = ready;
    widget->DisabledGO = waiting;
    widget->ClockText = clock;
    // Shows the waiting state until the manager has answered. It must follow the three
    // assignments, since UpdateUI skips an object that is not set.
    widget->UpdateUI(false);
    engine::Weak<Test_DailyGiftWG> weak(widget);
    get->OnClick_zero.Add([weak] {
        if (Test_DailyGiftWG* w = weak.Get()) w->GetGift();
    });
}

void BuildTouchScene() {
    engine::GameObject* frame = Frame("TouchTestCanvas", "Gesture logger");
    widgets::AddLabel(widgets::Node("Hint", frame, {0.5f, 1}, {0, -190}, {1000, 90}),
                      "Touch, hold, drag or swipe anywhere", {.size = 44, .outline = 2});
    engine::GameObject* box = widgets::Node("Log", frame, {0.5f, 0.5f}, {0, 40}, {1020, 1340});
    widgets::AddImage(box, "White", {.color = {0, 0, 0, 0.55f}});
    // Clips lines that run past the box. The label inside is 980 x 1310 in a box of 1020 x 1340
    // and fills from the upper left.
    box->AddComponent<engine::RectMask2D>();
    engine::Label* lines = widgets::AddLabel(
        widgets::Node("Lines", box, {0, 0}, {1, 1}, {0, 0}, {-40, -30}), "",
        {.size = 36, .align = engine::TextAnchor::UpperLeft, .style = engine::FontNormal});
    // The detector first, so the logger finds it when it is enabled.
    engine::GameObject* detector = engine::GameObject::Create("TouchManager");
    detector->AddComponent<TouchManager>();
    auto* logger = frame->AddComponent<TouchManager_tester>();
    logger->view = lines;
}

void BuildFpsScene() {
    engine::GameObject* frame = Frame("FpsTestCanvas", "Frame rate");
    engine::GameObject* box = widgets::Node("Counter", frame, {0.5f, 0.5f}, {0, 200}, {700, 260});
    widgets::AddImage(box, "PanelPurple", {.sliced = true});
    engine::Label* text = widgets::AddLabel(widgets::Stretch("Text", box), "", {.size = 110, .outline = 4}, kGold);
    auto* counter = box->AddComponent<fps>();
    counter->texto = text;
    TButton* start = TextButton(frame, "StartButton", "Button_Green", "Show the frame rate", {0.5f, 0.5f}, {0, -200},
                                {700, 160});
    engine::Weak<fps> weak(counter);
    engine::Weak<engine::GameObject> button(start->gameObject());
    start->OnClick_zero.Add([weak, button] {
        fps* f = weak.Get();
        // An active box means that the counter already runs, so a second press cannot start a
        // second routine. The box is activated before the routine starts on it, and the button, no
        // longer needed, goes last.
        if (!f || f->gameObject()->ActiveSelf()) return;
        f->gameObject()->SetActive(true);
        f->StartCoroutine([f] { return f->FPSCOUNTER(); });
        if (engine::GameObject* b = button.Get()) b->SetActive(false);
    });
}

}  // namespace

void RegisterTesterScenes() {
    engine::SceneManager::RegisterScene("DailyGiftTest", [](engine::Scene&) { BuildDailyGiftScene(); });
    engine::SceneManager::RegisterScene("TouchTest", [](engine::Scene&) { BuildTouchScene(); });
    engine::SceneManager::RegisterScene("FpsTest", [](engine::Scene&) { BuildFpsScene(); });
}
