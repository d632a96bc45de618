/*
 * Builds the widget demo scene in code. Build creates a background, a game and a fade canvas,
 * fills the game canvas with an effects panel, buttons, an answer line and rising sparkles, and
 * wires the clicks. DemoWidgetsView sits on the game canvas and receives the panel and the answer
 * label from Build; its Start then opens the panel and fires the background event. Handlers that
 * touch scene objects hold them weakly, so a pop-up or fade that ends after those objects are gone
 * does nothing.
 */
#include "ui/demo/DemoWidgets.h"

#include <string>

#include "engine/Scene.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/RectTransform.h"
#include "framework/GEvents.h"
#include "ui/effects/Effects.h"
#include "ui/fades/Fades.h"
#include "ui/localization/Localization.h"
#include "ui/particles/UIParticleSystem.h"
#include "ui/popups/PopUps.h"
#include "ui/toasts/Toast.h"
#include "ui/widgets/Builders.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/TButton.h"

namespace {

constexpr engine::Color kInk{0.29f, 0.2f, 0.12f, 1};

// Takes the size before the position, the reverse of widgets::Node. Both are Vector2, so swapped
// arguments still compile and only show up as a misplaced node.
engine::GameObject* Place(const char* name, engine::GameObject* parent, engine::Vector2 anchor,
                          engine::Vector2 size, engine::Vector2 pos) {
    return widgets::Node(name, parent, anchor, pos, size);
}

using widgets::Stretch;

// The key is translated once, here, and the label is given the finished text. The smallest font
// size is half the asked one: a caption of 46 may shrink to 23.
engine::Label* Text(engine::GameObject* go, const std::string& key, int size, bool bold,
                    engine::Color color) {
    return widgets::AddLabel(go, Localization::TranslateNoError(key),
                             {.size = size, .minSize = size / 2, .style = bold ? engine::FontBold : engine::FontNormal},
                             color);
}

engine::Canvas* RootCanvas(const char* name, int order) {
    return widgets::AddScreenCanvas(engine::GameObject::Create(name), order);
}

TButton* MakeButton(engine::GameObject* parent, const char* name, const char* sprite,
                    const std::string& key, engine::Vector2 pos) {
    engine::GameObject* go = Place(name, parent, {0.5f, 0.5f}, {440, 124}, pos);
    TButton* button = widgets::AddSpriteButton(go, sprite);
    engine::GameObject* caption = Stretch("Text", go);
    // On a stretched node the size is relative to the parent, so this is a margin: a 440x124
    // button leaves 410x108 for its caption.
    engine::RectTransform::Of(caption)->sizeDelta = {-30, -16};
    auto* label = Text(caption, key, 46, true, {1, 1, 1, 1});
    label->settings.outlineWidth = 3;
    label->settings.outlineColor = {0, 0, 0, 0.45f};
    return button;
}

engine::Image* Picture(engine::GameObject* parent, const char* name, const char* sprite,
                       engine::Vector2 size, engine::Vector2 pos) {
    return widgets::AddImage(Place(name, parent, {0.5f, 0.5f}, size, pos), sprite);
}

void Build(engine::Scene&) {
    // The scrolling menu background, on a canvas of its own (it stays across scenes).
    engine::Canvas* back = RootCanvas("BackgroundCanvas", -10);
    engine::GameObject* bgGo = Stretch("Background", back->gameObject());
    // Kept inactive until the material and speed are set, so that Background does not wake up
    // without them.
    bgGo->SetActive(false);
    auto* bgImage = bgGo->AddComponent<engine::Image>();
    bgImage->SetSprite("Background_Menu");
    bgImage->raycastTarget = false;
    // The image and Background share this one material object, so what Background changes on it
    // shows in the picture. Being a new object, it leaves other images alone.
    bgImage->material = std::make_shared<engine::Material>();
    auto* background = bgGo->AddComponent<Background>();
    background->backgroundMat = bgImage->material;
    background->backgroundSpeed = {0.01f, 0.02f};
    bgGo->SetActive(true);

    engine::Canvas* canvas = RootCanvas("GameCanvas", 0);
    engine::GameObject* root = canvas->gameObject();
    auto* view = root->AddComponent<DemoWidgetsView>();
    engine::GameObject* content = Stretch("Content", root);
    // Sits on Content and is handed to the fade cover further down; Extras and the other canvases
    // are outside its subtree.
    auto* disabler = content->AddComponent<GraphicDisabler>();

    Text(Place("Title", content, {0.5f, 1}, {960, 130}, {0, -120}), "<DEMO_WIDGETS_TITLE>", 84, true,
         {1, 0.84f, 0.25f, 1})
        ->settings.outlineWidth = 4;

    // The panel with the image effects opens with its entry animation.
    engine::GameObject* panelGo = Place("EffectsPanel", content, {0.5f, 1}, {960, 420}, {0, -430});
    panelGo->AddComponent<engine::CanvasGroup>();
    auto* frame = panelGo->AddComponent<engine::Image>();
    frame->SetSprite("Panel");
    frame->type = engine::ImageType::Sliced;
    frame->raycastTarget = false;
    auto* panelAnim = panelGo->AddComponent<engine::Animator>();
    panelAnim->runtimeAnimatorController = engine::AnimatorController::Load("Panel");
    auto* panel = panelGo->AddComponent<Template_Animation_UIPanel>();

    auto* grey = Picture(panelGo, "GreyTile", "Tile_Rojo", {200, 200}, {-320, 0});
    grey->gameObject()->AddComponent<Shaders::UIDefault>()->_saturacion = 0;
    auto* shine = Picture(panelGo, "ShinyTile", "Tile_Azul", {200, 200}, {-80, 0});
    shine->gameObject()->AddComponent<Shiny>()->waitTime = 0.5f;
    auto* bar = Place("GradientBar", panelGo, {0.5f, 0.5f}, {200, 300}, {160, 0})->AddComponent<engine::Image>();
    bar->SetSprite("White");
    bar->raycastTarget = false;
    auto* gradient = bar->gameObject()->AddComponent<UIGradient>();
    gradient->m_color1(engine::Color{0.9f, 0.1f, 0.1f, 1});
    gradient->m_color2(engine::Color{0.1f, 0.2f, 0.95f, 1});
    gradient->Multiply = false;
    auto* tinted = Picture(panelGo, "TintedTile", "Tile_Verde", {200, 200}, {360, 0});
    auto* tint = tinted->gameObject()->AddComponent<Shaders::UIDefault>();
    tint->_matiz = 120;
    tint->_white = 0.15f;
    // Start plays the entry animation through this reference and skips it when the reference is
    // unset.
    view->panel = panel;

    // Buttons.
    engine::GameObject* column = Place("Buttons", content, {0.5f, 0.5f}, {960, 800}, {0, -120});
    // Two buttons of 440 at x -240 and 240 span -460 to -20 and 20 to 460: a gap of 40, inside the
    // column's 960. Rows are 160 apart for a height of 124, which leaves 36 between them.
    TButton* ask = MakeButton(column, "AskButton", "Button_Green", "<DEMO_ASK>", {-240, 300});
    TButton* notice = MakeButton(column, "NoticeButton", "Button_Blue", "<DEMO_NOTICE>", {240, 300});
    TButton* toast = MakeButton(column, "ToastButton", "Button_Orange", "<DEMO_TOAST>", {-240, 140});
    TButton* fade = MakeButton(column, "FadeButton", "Button_Blue", "<DEMO_FADE>", {240, 140});
    TButton* locked = MakeButton(column, "LockedButton", "Button_Grey", "<DEMO_LOCKED>", {0, -20});
    // Both flags are set ahead of Interactable(false), so they are already in place when the
    // button is disabled.
    locked->Animate_Disabled = true;
    locked->sound_disabled = true;
    locked->Interactable(false);

    auto* answerBox = Place("AnswerBox", column, {0.5f, 0.5f}, {900, 130}, {0, -200});
    auto* boxImage = answerBox->AddComponent<engine::Image>();
    boxImage->SetSprite("PanelDark");
    boxImage->type = engine::ImageType::Sliced;
    boxImage->raycastTarget = false;
    // Shown until the first ShowAnswer replaces it.
    view->answer = Text(Stretch("Answer", answerBox), "<DEMO_NO_ANSWER>", 50, false, {1, 1, 1, 1});

    // The handlers below may run after the scene is gone, for example from a pop-up answered late;
    // a raw pointer would dangle then.
    engine::Weak<DemoWidgetsView> weakView(view);
    ask->OnClick.Add([weakView] {
        // Each click works on its own copy of the preset, so the alias, type and texts set here do
        // not leak into "Default".
        auto preset = std::make_shared<PopUpPreset>(PopUp_Template::GetPreset("Default"));
        preset->Alias = "DemoQuestion";
        preset->Type = PopUpType::YesNoPanel;
        preset->TitleText = "<DEMO_QUESTION_TITLE>";
        preset->ContentText = "<DEMO_QUESTION>";
        // Captures copies of the two button texts, not the preset: the preset owns this callback,
        // and a shared pointer to itself in there would keep it alive forever.
        preset->ResponseCallback = [weakView, yes = preset->YesText, no = preset->NoText](PopUpResponse r) {
            DemoWidgetsView* v = weakView.Get();
            if (!v) return;
            // The texts are keys, translated only now. Yes shows the first; a response other than
            // Yes shows the No text.
            v->ShowAnswer(Localization::TranslateNoError(r == PopUpResponse::Yes ? yes : no));
        };
        PopUp_Template::ShowPopUp(preset);
    });
    notice->OnClick.Add([weakView] {
        // The response is ignored, so the answer line shows the OK text however the notice was
        // closed.
        PopUp_Template::ShowPopUp("Default", [weakView](PopUpResponse) {
            if (DemoWidgetsView* v = weakView.Get()) v->ShowAnswer(Localization::TranslateNoError("<POPUP_OK>"));
        });
    });
    toast->OnClick.Add([] { Toast::ShowToast(Localization::TranslateNoError("<DEMO_LONG_TOAST>")); });

    // Sparkles rising from the bottom of the screen.
    engine::GameObject* layer = Stretch("Particles", content);
    auto* origin = Place("Origin", layer, {0.5f, 0}, {0, 0}, {0, 120});
    auto* spark = Place("Spark", layer, {0.5f, 0.5f}, {48, 48}, {0, 0});
    spark->AddComponent<engine::Image>()->SetSprite("Sparkle");
    // The layer comes after the buttons under Content, so sparks can lie over them; they must not
    // catch the clicks.
    spark->GetComponent<engine::Image>()->raycastTarget = false;
    auto* emitterGo = Place("Emitter", layer, {0.5f, 0}, {0, 0}, {0, 0});
    // Inactive while it is configured, as with Background: the prefab, parent and origin have to
    // be known before the emitter wakes up.
    emitterGo->SetActive(false);
    auto* emitter = emitterGo->AddComponent<UIParticleSystem>();
    emitter->particlePrefab = spark;
    emitter->particleParent = engine::RectTransform::Of(layer);
    emitter->emitPosition = engine::RectTransform::Of(origin);
    emitter->lifeTime = 1.6f;
    emitter->velocity = 260;
    emitter->spawnQuantity = 1;
    emitter->positionVariation = {700, 20};
    emitter->birthColor = {1, 0.95f, 0.6f, 1};
    // Alpha 0 together with the small death scale lets a spark fade and shrink over its 1.6 s
    // instead of vanishing at full size.
    emitter->deathColor = {1, 0.6f, 0.2f, 0};
    emitter->deathScale = 0.3f;
    emitter->emit = true;
    emitterGo->SetActive(true);

    // The full-screen cover for the fade, over everything but the pop-ups.
    engine::Canvas* cover = RootCanvas("FadeCanvas", 400);
    engine::GameObject* coverGo = Stretch("Cover", cover->gameObject());
    auto* coverImage = coverGo->AddComponent<engine::Image>();
    coverImage->color = {0.02f, 0.03f, 0.08f, 1};
    coverImage->raycastTarget = false;
    auto* cg = coverGo->AddComponent<engine::CanvasGroup>();
    // The cover's colour is opaque, so the group's alpha alone hides it. With raycasts off as
    // well, the buttons underneath stay clickable although the cover fills the screen.
    cg->alpha = 0;
    cg->blocksRaycasts = false;
    auto* fader = coverGo->AddComponent<FadeCanvas>();
    fader->myCG = cg;
    fader->disabler = disabler;
    fader->UseFakeInstead = false;
    engine::Weak<FadeCanvas> weakFader(fader);
    fade->OnClick.Add([weakFader] {
        // Half a second to opaque, then half a second back, started from the first fade's
        // completion. The weak reference is resolved again there because the cover may have been
        // destroyed in between.
        if (FadeCanvas* f = weakFader.Get())
            f->FadeTo(0, 1, 0.5f, [weakFader] {
                if (FadeCanvas* g = weakFader.Get()) g->FadeTo(1, 0, 0.5f, nullptr);
            });
    });

    // Flash images for the animator helpers.
    engine::GameObject* extras = Stretch("Extras", root);
    auto* flash = Stretch("Flash", extras)->AddComponent<engine::Image>();
    // Alpha 0 keeps both flash images invisible at first; they lie over Content, so they must let
    // clicks through too.
    flash->color = {1, 1, 1, 0};
    flash->raycastTarget = false;
    auto* circle = Place("CicleFlash", extras, {0.5f, 0.5f}, {600, 600}, {0, 0})->AddComponent<engine::Image>();
    circle->SetSprite("Glow");
    circle->color = {1, 1, 1, 0};
    circle->raycastTarget = false;
}

}  // namespace

void DemoWidgetsView::Start() {
    if (panel) panel->StartEnterAnimation();
    // Fired from Start, not from Build, so the background object has been set up and activated by
    // then.
    GEvent_InitializeBackground().FireEvent();
}

// Expects text that is already translated, since it is inserted as it stands into the translated
// sentence. The answer is remembered even when there is no label to show it.
void DemoWidgetsView::ShowAnswer(const std::string& translatedButton) {
    lastAnswer = translatedButton;
    if (answer) answer->SetText(Localization::Translate("<DEMO_ANSWER>", {translatedButton}));
}

void RegisterDemoWidgetsScene() {
    // Only stores Build under the name; nothing is created until the scene is loaded.
    engine::SceneManager::RegisterScene("DemoWidgets", Build);
}
