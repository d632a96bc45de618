// The x2-mode bar's objects on the home screen: the candy badge with "x2", the bar and its fill
// with the games-left text, the prizes text, the sparkles shown while the mode is on and the
// activation splash (animator "SugarTimeBar", state "ChangeTurn").
#include "engine/gfx/Animator.h"
#include "engine/gfx/RectTransform.h"
#include "progression/sugartime/SugarTimeUIController.h"
#include "ui/localization/Localization.h"
#include "ui/localization/LocalizedComponents.h"
#include "ui/widgets/Builders.h"

using engine::GameObject;
using widgets::Node;
using widgets::Stretch;

namespace {

constexpr engine::Color kWhite{1, 1, 1, 1};
constexpr engine::Color kGold{1, 214 / 255.f, 64 / 255.f, 1};

engine::Image* Picture(GameObject* go, const std::string& sprite, bool sliced = false) {
    return widgets::AddImage(go, sprite, {.sliced = sliced});
}

engine::Label* Text(GameObject* go, const std::string& text, int size, engine::Color color = kWhite) {
    const widgets::TextLook look{.size = size,
                                 .outline = 3,
                                 .overflow = engine::HorizontalWrapMode::Overflow,
                                 .minSize = size / 2,
                                 .outlineColor = {0, 0, 0, 0.45f}};
    if (text.size() > 2 && text.front() == '<' && text.back() == '>')
        return widgets::AddLocalizedLabel(go, text, Localization::TranslateNoError(text), look, color);
    return widgets::AddLabel(go, text, look, color);
}

}  // namespace

namespace sugar_time_bar {

SugarTimeUIController* Build(GameObject* homeCanvas) {
    // Between the pop-up buttons and the play button, across the screen's reference column.
    GameObject* root = Node("SugarTimeBar", homeCanvas, {0.5f, 0}, {0, 585}, {900, 84});
    GameObject* frame = Node("Frame", root, {0.5f, 0.5f}, {-40, 0}, {460, 64});
    Picture(frame, "SugarTime_Frame", true);
    // The fill grows from the frame's left edge; its full width is the bar's WIDTH.
    GameObject* fillGo = Node("Fill", frame, {0, 0.5f}, {20, 0}, {SugarTimeUIController::WIDTH, 40});
    auto* frt = engine::RectTransform::Of(fillGo);
    frt->pivot = {0, 0.5f};
    frt->anchoredPosition = {20, 0};
    engine::Image* fill = Picture(fillGo, "SugarTime_Fill", true);
    GameObject* leftGo = Node("GamesLeft", frame, {0.5f, 0.5f}, {0, 1}, {420, 52});
    engine::Label* gamesLeft = Text(leftGo, "", 32);

    GameObject* badge = Node("Icon", root, {0.5f, 0.5f}, {-335, 0}, {84, 84});
    engine::Image* icon = Picture(badge, "SugarTime_Badge");
    engine::Label* x2 = Text(Node("X2", badge, {0.5f, 0.5f}, {0, 2}, {80, 56}), "x2", 38);
    engine::Label* prizes = Text(Node("Prizes", root, {0.5f, 0.5f}, {335, 0}, {210, 70}), "<X2_PRIZES>", 30, kGold);
    prizes->settings.horizontalOverflow = engine::HorizontalWrapMode::Wrap;

    // Sparkles around the bar while the mode is on.
    GameObject* particles = Node("Particles", root, {0.5f, 0.5f}, {-40, 0}, {460, 84});
    const engine::Vector2 spots[] = {{-220, 30}, {-90, -34}, {60, 34}, {205, -30}};
    for (int i = 0; i < 4; ++i) {
        GameObject* s = Node("Sparkle" + std::to_string(i), particles, {0.5f, 0.5f}, spots[i], {34, 34});
        Picture(s, "Sparkle");
    }
    auto* twinkle = particles->AddComponent<engine::Animator>();
    twinkle->runtimeAnimatorController = engine::AnimatorController::Load("SugarTimeSparkles");
    particles->SetActive(false);

    // The activation: a glow over the bar and "x2!" popping out of it.
    GameObject* splash = Node("Activation", root, {0.5f, 0.5f}, {-40, 0}, {460, 84});
    widgets::AddImage(Node("Glow", splash, {0.5f, 0.5f}, {0, 0}, {520, 160}), "Glow", {.color = {1, 0.8f, 0.95f, 1}});
    Text(Node("Burst", splash, {0.5f, 0.5f}, {0, 0}, {300, 90}), "x2!", 72, kGold);
    auto* anim = splash->AddComponent<engine::Animator>();
    anim->runtimeAnimatorController = engine::AnimatorController::Load("SugarTimeBar");
    splash->SetActive(false);

    auto* bar = root->AddComponent<SugarTimeUIController>();
    bar->fillBar = fill;
    bar->gamesLeftText = gamesLeft;
    bar->x2Text = x2;
    bar->prizesText = prizes;
    bar->icon = icon;
    bar->sugarTimeAnim = anim;
    bar->particlesGO = particles;
    engine::RectTransform::Of(fillGo)->SetWidth(0);
    fill->SetEnabled(false);
    return bar;
}

}  // namespace sugar_time_bar
