#include "tutorial/coach/CoachDialog.h"

#include <memory>
#include <utility>

#include "engine/Time.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/RectTransform.h"
#include "engine/gfx/Texture.h"
#include "framework/images/ImageDictionary.h"
#include "framework/remote/RemoteConfigManager.h"
#include "matchscreen/InGameUIController.h"
#include "matchscreen/MatchAnimatorEvents.h"
#include "tutorial/coach/CoachOverlay.h"
#include "ui/widgets/Builders.h"

using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;

CoachDialog* CoachDialog::instance = nullptr;
TutorialBoostersCoachDialog* TutorialBoostersCoachDialog::instance = nullptr;

// ---- the pages

void CoachPager::TakeSettings(const CoachDialogData& record) {
    data = record;
    data.WaitTime = coach::WaitTimeOr(data.WaitTime, DEFAULT_WAIT_TIME);
}

void CoachPager::Open(GameObject* bubble, std::function<void()> action, std::vector<std::string> pages) {
    endAction = std::move(action);
    bubble->SetActive(true);
    texts = std::move(pages);
    DialogIndex = -1;
    WaitedTime = 0;
    closing_ = false;
    NextDialog(bubble);
    // The first page's time counts from the end of the opening (an empty list closed instead).
    if (!closing_ && events)
        events->callback = [this] { WaitedTime = 0; };
}

void CoachPager::NextDialog(GameObject* bubble) {
    ++DialogIndex;
    if (DialogIndex >= static_cast<int>(texts.size())) {
        Close(bubble);
        return;
    }
    if (DialogIndex == 0) {
        if (text) text->SetText(texts[0]);
        if (animator) animator->Play("DialogOpen");
    } else if (animator) {
        animator->Play("DialogSwap");  // the label changes at the swap's first event
    }
    if (!events) return;
    events->callback = [this] {
        if (text && DialogIndex >= 0 && DialogIndex < static_cast<int>(texts.size()))
            text->SetText(texts[static_cast<std::size_t>(DialogIndex)]);
        events->callback = [this] { WaitedTime = 0; };
    };
}

void CoachPager::Close(GameObject* bubble) {
    closing_ = true;
    WaitedTime = data.WaitTime;  // no page turns while the bubble closes
    if (animator) animator->Play("DialogClose");
    if (!events) return;
    engine::Weak<GameObject> weakBubble(bubble);
    events->callback = [this, weakBubble] {
        if (GameObject* b = weakBubble.Get()) b->SetActive(false);
        closing_ = false;
        // Taken out first: the end action may open the next dialog with an end action of its own.
        auto action = std::move(endAction);
        endAction = nullptr;
        if (action) action();
    };
}

void CoachPager::Tick(GameObject* bubble, float dt) {
    if (WaitedTime >= data.WaitTime) return;  // stands still until an animation event restarts it
    WaitedTime += dt;
    if (WaitedTime >= data.WaitTime) NextDialog(bubble);
}

void CoachPager::Remap(const engine::CloneMap& map) {
    map.RemapField(text);
    map.RemapField(animator);
    map.RemapField(events);
}

void CoachPager::Dump(const GameObject* bubble, nlohmann::json& out) const {
    out["shown"] = bubble && bubble->ActiveSelf();
    out["animation"] = animator ? animator->GetCurrentAnimatorStateInfo(0).name : "";
    out["page"] = DialogIndex;
    out["pages"] = texts.size();
    out["text"] = text ? text->text() : "";
    out["waitedTime"] = WaitedTime;
    out["waitTime"] = data.WaitTime;
    out["closing"] = closing_;
    if (!bubble) return;
    if (GameObject* b = bubble->Find("Bubble")) out["bubbleRect"] = coach::WorldRect(RectTransform::Of(b));
    if (GameObject* c = bubble->Find("Coach")) out["coachRect"] = coach::WorldRect(RectTransform::Of(c));
    if (text) out["textRect"] = coach::WorldRect(RectTransform::Of(text->gameObject()));
}

// ---- the bubble's objects

namespace {

constexpr engine::Color kInk{0.22f, 0.13f, 0.45f, 1};

// The coach's picture: the image dictionary's "trainer", drawn at the size it is shown.
void CoachPicture(GameObject* go) {
    std::string sprite = "Avatar_Trainer";
    if (engine::SpritePtr s = ImageDictionary::GetImage("trainer"); s && !s->name.empty()) sprite = s->name;
    widgets::AddImage(go, sprite, {.preserveAspect = true, .rectSized = true});
}

// The coach beside a speech bubble, `size` big, on `root`.
// The root carries the animator and the animation events the pager needs.
template <class C>
C* BuildBubble(GameObject* root, Vector2 size) {
    root->SetActive(false);  // created, then hidden, once its fields are set
    root->AddComponent<engine::CanvasGroup>()->alpha = 0;
    auto* anim = root->AddComponent<engine::Animator>();
    anim->runtimeAnimatorController = engine::AnimatorController::Load("CoachDialog");
    auto* ev = root->AddComponent<MatchAnimatorEvents>();
    ev->animatorA = anim;
    auto* dialog = root->AddComponent<C>();
    dialog->animator = anim;
    dialog->events = ev;

    // The coach in the HUD's gold avatar frame, the bubble's tail reaching to it.
    const float coachSize = size.y - 40;
    GameObject* coachNode = widgets::Node("Coach", root, {0, 0.5f}, {coachSize / 2, 0}, {coachSize, coachSize});
    CoachPicture(widgets::Node("Picture", coachNode, {0.5f, 0.5f}, {0, 0}, {coachSize - 16, coachSize - 16}));
    widgets::AddImage(widgets::Node("Frame", coachNode, {0.5f, 0.5f}, {0, 0}, {coachSize, coachSize}), "Frame",
                      {.sliced = true});

    const float bubbleWidth = size.x - coachSize - 34;
    GameObject* bubble = widgets::Node("Bubble", root, {1, 0.5f}, {0, 0}, {bubbleWidth, size.y});
    RectTransform::Of(bubble)->pivot = {1, 0.5f};
    widgets::AddImage(bubble, "SpeechBubble", {.sliced = true});
    GameObject* tail = widgets::Node("Tail", bubble, {0, 0.5f}, {-18, -20}, {52, 64});
    widgets::AddImage(tail, "SpeechBubbleTail", {.rectSized = true});
    GameObject* textNode = widgets::Node("Text", bubble, {0, 0}, {1, 1}, {4, 6}, {-84, -70});
    textNode->AddComponent<engine::CanvasGroup>();
    dialog->text = widgets::AddLabel(textNode, "", {.size = 46, .minSize = 22}, kInk);
    return dialog;
}

}  // namespace

// ---- the match screen's bubble

CoachDialog* CoachDialog::Build(InGameUIController& screen) {
    if (instance) return instance;
    GameObject* canvas = coach::OverlayCanvas("CoachDialogCanvas", coach::COACH_SORTING_ORDER);
    // At the foot of the portrait column, under the board.
    const Vector2 size{1040, 300};
    GameObject* root = widgets::Node("CoachDialog", canvas, {0.5f, 0}, {0, 18 + size.y / 2}, size);
    auto* dialog = BuildBubble<CoachDialog>(root, size);
    dialog->ui = engine::Weak<InGameUIController>(&screen);
    root->SetActive(true);
    return dialog;
}

void CoachDialog::Awake() {
    instance = this;
    TakeSettings(coach::InGameSettings(ui.Get()).COACHDIALOG);
    WaitedTime = data.WaitTime;  // no page timer runs
    gameObject()->SetActive(false);
}

void CoachDialog::Update() {
    Tick(gameObject(), engine::Time::DeltaTime());
}

void CoachDialog::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void CoachDialog::Show(std::function<void()> endAction, std::vector<std::string> texts) {
    if (instance) instance->Open(instance->gameObject(), std::move(endAction), std::move(texts));
}

void CoachDialog::Hide() {
    if (instance) instance->Close(instance->gameObject());
}

// ---- the booster pop-up's bubble

TutorialBoostersCoachDialog* TutorialBoostersCoachDialog::Build(GameObject* popUpRoot) {
    if (!popUpRoot) return nullptr;
    if (auto* live = popUpRoot->GetComponentInChildren<TutorialBoostersCoachDialog>(true)) return live;
    // Over the lower half of the cards' window, above its store button and clear of the first
    // card's play button.
    const Vector2 size{960, 300};
    GameObject* root = widgets::Node("TutorialBoostersCoachDialog", popUpRoot, {0.5f, 0.5f}, {0, -560}, size);
    auto* dialog = BuildBubble<TutorialBoostersCoachDialog>(root, size);
    // The pop-up runs on real time, so its bubble does too.
    dialog->animator->updateMode = engine::Animator::UpdateMode::UnscaledTime;
    root->SetActive(true);
    return dialog;
}

void TutorialBoostersCoachDialog::Awake() {
    instance = this;
    TakeSettings(RemoteConfigManager::InGameSettings().COACHDIALOG);
    WaitedTime = data.WaitTime;  // no page timer runs
    gameObject()->SetActive(false);
}

void TutorialBoostersCoachDialog::Update() {
    Tick(gameObject(), engine::Time::UnscaledDeltaTime());
}

void TutorialBoostersCoachDialog::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void TutorialBoostersCoachDialog::Show(std::function<void()> endAction, std::vector<std::string> texts) {
    if (!instance) return;
    instance->gameObject()->SetAsLastSibling();  // above the pop-up's own panels
    instance->Open(instance->gameObject(), std::move(endAction), std::move(texts));
}

void TutorialBoostersCoachDialog::Hide() {
    if (instance) instance->Close(instance->gameObject());
}

void TutorialBoostersCoachDialog::SetWaitTime(float seconds) {
    if (!instance) return;
    // A timer standing still (no page shown, or the bubble closing) stays so.
    const bool standing = instance->WaitedTime >= instance->data.WaitTime;
    instance->data.WaitTime = seconds;
    if (standing && instance->WaitedTime < seconds) instance->WaitedTime = seconds;
}
