/*
 * Builds the two pop-up templates in code and registers a builder for each under its resource
 * path. BuildPool makes the root that carries the PopUp manager and a camera; BuildPopUpObject
 * makes one simple pop-up: canvas, animated panel, dimmed background, window, texts and buttons.
 * While building, it stores each part in the PopUpObject fields, because the pop-up code reaches
 * its parts through those fields and not by child names. The registration has to come before the
 * manager loads the templates.
 */
#include <string>

#include "engine/Resources.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/RectTransform.h"
#include "ui/popups/PopUps.h"
#include "ui/widgets/Builders.h"
#include "ui/widgets/TButton.h"

namespace {

constexpr engine::Color kInk{0.29f, 0.2f, 0.12f, 1};
constexpr engine::Color kWhiteText{1, 1, 1, 1};

engine::GameObject* Child(const char* name, engine::GameObject* parent, engine::Vector2 anchorMin,
                          engine::Vector2 anchorMax, engine::Vector2 size, engine::Vector2 pos = {0, 0}) {
    return widgets::Node(name, parent, anchorMin, anchorMax, pos, size);
}

// The smallest size is half of the nominal one by integer division: 66 gives 33, 52 gives 26.
engine::Label* AddText(engine::GameObject* go, int size, bool bold, engine::Color color) {
    return widgets::AddLabel(go, "", {.size = size, .minSize = size / 2, .style = bold ? engine::FontBold : engine::FontNormal},
                             color);
}

// A 9-sliced button with a caption; returns the button, the caption through `text`.
TButton* AddButton(engine::GameObject* parent, const char* name, const char* sprite, float x,
                   engine::Label** text) {
    engine::GameObject* go = Child(name, parent, {0.5f, 0.5f}, {0.5f, 0.5f}, {300, 120}, {x, 0});
    widgets::AddImage(go, sprite, {.sliced = true, .raycastTarget = true});
    TButton* button = widgets::AddAnimatedButton(go);
    // The caption stretches with the button and is inset by the negative size: 300 x 120 leaves
    // 276 x 104.
    engine::GameObject* caption = Child("Text", go, {0, 0}, {1, 1}, {-24, -16});
    *text = AddText(caption, 52, true, kWhiteText);
    (*text)->settings.outlineWidth = 3;
    (*text)->settings.outlineColor = {0, 0, 0, 0.45f};
    return button;
}

void BuildPool(engine::GameObject* root) {
    root->AddComponent<PopUp>();
    // The camera has to sit on the same object as PopUp: the manager looks for it there and
    // registers no advanced pop-ups without it.
    auto* cam = root->AddComponent<engine::Camera>();
    cam->depth = 10;
}

void BuildPopUpObject(engine::GameObject* root) {
    widgets::AddScreenCanvas(root, 500);
    auto* popup = root->AddComponent<PopUpObject>();

    engine::GameObject* main = Child("MainPanel", root, {0, 0}, {1, 1}, {0, 0});
    main->AddComponent<engine::CanvasGroup>();
    auto* anim = main->AddComponent<engine::Animator>();
    anim->runtimeAnimatorController = engine::AnimatorController::Load("PopUp");
    // A preset may set the time scale to 0 while the pop-up shows; on scaled time the opening and
    // closing would then stand still.
    anim->updateMode = engine::Animator::UpdateMode::UnscaledTime;

    engine::GameObject* dim = Child("Background", main, {0, 0}, {1, 1}, {0, 0});
    dim->AddComponent<engine::Image>()->color = {0.02f, 0.03f, 0.08f, 0.66f};
    // The whole background is a button. PopUpObject::ButtonOutside decides by the preset whether a
    // click on it closes anything.
    auto* outside = dim->AddComponent<TButton>();
    outside->Animate_OnDown = false;
    outside->Sound_OnDown = false;

    engine::GameObject* window = Child("Window", main, {0.5f, 0.5f}, {0.5f, 0.5f}, {900, 720});
    auto* frame = window->AddComponent<engine::Image>();
    frame->SetSprite("Panel");
    frame->type = engine::ImageType::Sliced;

    engine::GameObject* titlePanel = Child("TitlePanel", window, {0, 1}, {1, 1}, {-80, 130}, {0, -95});
    engine::GameObject* title = Child("TitleText", titlePanel, {0, 0}, {1, 1}, {0, 0});
    popup->_TitleText = AddText(title, 66, true, kInk);

    // With centred pivots the 720 high window divides, from the top, into title 30 to 160, content
    // 180 to 520 and buttons 540 to 680.
    engine::GameObject* contentPanel = Child("ContentPanel", window, {0, 0}, {1, 1}, {-100, -380}, {0, 10});
    engine::GameObject* content = Child("ContentText", contentPanel, {0, 0}, {1, 1}, {0, 0});
    popup->_ContentText = AddText(content, 46, false, kInk);
    engine::GameObject* picture = Child("ContentImage", contentPanel, {0.5f, 0.5f}, {0.5f, 0.5f}, {220, 220});
    auto* pictureImage = picture->AddComponent<engine::Image>();
    pictureImage->preserveAspect = true;
    pictureImage->raycastTarget = false;
    popup->_ContentImage = pictureImage;

    engine::GameObject* okRow = Child("OkPanel", window, {0, 0}, {1, 0}, {0, 140}, {0, 110});
    engine::Label* okText = nullptr;
    popup->OkButton = AddButton(okRow, "ButtonOk", "Button_Green", 0, &okText);
    // Takes the same place as OkPanel; ChoseType shows one of the two rows according to the
    // preset's type.
    engine::GameObject* yesNoRow = Child("YesNoPanel", window, {0, 0}, {1, 0}, {0, 140}, {0, 110});
    engine::Label* yesText = nullptr;
    engine::Label* noText = nullptr;
    // At 300 wide, No covers -340 to -40 and Yes 40 to 340, which leaves a gap of 80.
    popup->NoButton = AddButton(yesNoRow, "ButtonNo", "Button_Red", -190, &noText);
    popup->YesButton = AddButton(yesNoRow, "ButtonYes", "Button_Green", 190, &yesText);

    popup->MainPanel = main;
    popup->BackgroundPanel = dim;
    popup->YesNoPanel = yesNoRow;
    popup->OkPanel = okRow;
    popup->_OkText = okText;
    popup->_YesText = yesText;
    popup->_NoText = noText;
    popup->_TitlePanel = titlePanel;
    popup->_ContentPanel = contentPanel;
    popup->Animator = anim;
    popup->AnimatorControlBool = "active";
    // These two names are compared with the clip names of the controller to find the durations; a
    // name that matches no clip gives a duration of 0.
    popup->OpeningStateName = "PopUpOpen";
    popup->ClosingStateName = "PopUpClose";
    popup->OutsideButton = outside;
    // An active MainPanel means "in use", so the template stays hidden and its copies enter the
    // pool as free.
    main->SetActive(false);
}

}  // namespace

void RegisterPopUpTemplates() {
    engine::Resources::RegisterTemplate("PopUpPrefabs/PopUpPool", BuildPool);
    engine::Resources::RegisterTemplate("PopUpPrefabs/PopUpObject", BuildPopUpObject);
}
