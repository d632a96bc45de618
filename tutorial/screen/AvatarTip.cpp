/*
 * Builds the home screen's avatar tip as an overlay, wires its parts to a Tutorial and controls
 * when it runs. Build assembles everything under one inactive root and wakes it last, which
 * registers the tutorial; StartIfNew then finds it by alias and passes control to
 * AvatarTipController. The controller checks the profile, waits out pop-ups and starts the
 * tutorial, then turns taps and back presses into a finish that returns through Finished.
 * Meanwhile `counted_` records whether the tip has added its one to BackKey::PanelsShowing, and
 * `finishing_` whether a dismissal is already under way.
 */
#include "tutorial/screen/AvatarTip.h"

#include "engine/gfx/Canvas.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/HoleShade.h"
#include "engine/gfx/RectTransform.h"
#include "framework/BackKey.h"
#include "framework/Trace.h"
#include "gameflow/flow/GameFlow.h"
#include "tutorial/screen/Tutorial.h"
#include "tutorial/screen/TutorialArrow.h"
#include "tutorial/screen/TutorialButtons.h"
#include "tutorial/screen/TutorialParts.h"
#include "ui/localization/Localization.h"
#include "ui/localization/LocalizedComponents.h"
#include "ui/sound/SoundSystem.h"
#include "ui/widgets/Builders.h"

using engine::GameObject;

namespace {

// Null both without a game flow and without a profile in it, so callers have one pointer to test.
Profile* CurrentProfile() {
    if (GameFlow_Template::isInstaceNull()) return nullptr;
    GameFlow_Template* gf = GameFlow_Template::i();
    return gf ? gf->Profile.get() : nullptr;
}

// A player still on the newcomer road (whose play button leads into the tutorial matches)
// meets the tip when back home after them.
bool OnNewcomerRoad() {
    if (GameFlow_Template::isInstaceNull()) return false;
    GameFlow_Template* gf = GameFlow_Template::i();
    return gf && gf->IsNewcomer();
}

engine::CanvasGroup* Group(GameObject* go) {
    return go->AddComponent<engine::CanvasGroup>();
}

// A point of a target's rect, `offset` from its centre, that a tutorial part can point at.
engine::RectTransform* PointOn(engine::RectTransform* target, const char* name, engine::Vector2 offset) {
    // A zero-sized child anchored at the target's centre, so the point moves along with its
    // target.
    GameObject* go = widgets::Node(name, target->gameObject(), {0.5f, 0.5f}, offset, {0, 0});
    return engine::RectTransform::Of(go);
}

engine::RectTransform* Rt(GameObject* go) { return engine::RectTransform::Of(go); }

}  // namespace

namespace avatar_tip {

Tutorial* Build(GameObject* home) {
    // A null `home` leaves by the same exit as a missing button, before any object is created.
    GameObject* avatarGo = home ? home->Find(kAvatarButtonPath) : nullptr;
    if (!avatarGo) {
        Trace::LogError("Tutorial: the home screen has no avatar button; no avatar tip");
        return nullptr;
    }
    engine::RectTransform* avatar = Rt(avatarGo);

    // Built inactive: the tutorial wakes with its panel set (and hides it), then registers.
    GameObject* root = GameObject::Create("AvatarTipCanvas");
    root->SetActive(false);
    widgets::AddScreenCanvas(root, kSortingOrder);
    GameObject* panel = widgets::Stretch("Panel", root);

    // The background catches every tap the rest of the tip does not take.
    GameObject* back = widgets::Stretch("Background", panel);
    back->AddComponent<UIRayCastReciever>();
    auto* backTap = back->AddComponent<TipTap>();

    // The dark layer with its opening.
    GameObject* shadeGo = widgets::Stretch("Shade", panel);
    engine::CanvasGroup* shadeGroup = Group(shadeGo);
    auto* shade = shadeGo->AddComponent<engine::HoleShade>();
    shade->color = {0.03f, 0.02f, 0.1f, 0.8f};
    shade->softness = 0.3f;
    GameObject* opening = widgets::Node("Opening", shadeGo, {0.5f, 0.5f}, {0, 0}, {400, 400});
    // The shade and the focus part share this rect: whatever moves or resizes it moves the opening
    // too.
    shade->hole = Rt(opening);

    // The arrow's tip is the bottom centre of its picture.
    GameObject* arrowGo = widgets::Node("Arrow", panel, {0.5f, 0.5f}, {0, 0}, {120, 120});
    Rt(arrowGo)->pivot = {0.5f, 0};
    engine::CanvasGroup* arrowGroup = Group(arrowGo);
    widgets::AddImage(arrowGo, "TipArrow");

    // The card with the message, below the opening.
    GameObject* card = widgets::Node("Message", panel, {0.5f, 0.5f}, {0, -265}, {920, 200});
    engine::CanvasGroup* cardGroup = Group(card);
    widgets::AddImage(card, "TipCard", {.sliced = true});
    // Anchored to all four edges, so the size is relative to the card: 920 - 80 by 200 - 50 leaves
    // 840 by 150 for the text.
    GameObject* text = widgets::Node("Text", card, {0, 0}, {1, 1}, {0, 0}, {-80, -50});
    widgets::AddLocalizedLabel(text, "<AVATAR_TIP>", Localization::TranslateNoError("<AVATAR_TIP>"),
                               {.size = 50, .outline = 3, .minSize = 30});

    // The finish button.
    GameObject* buttonGo = widgets::Node("FinishButton", panel, {0.5f, 0.5f}, {0, -470}, {460, 140});
    engine::CanvasGroup* buttonGroup = Group(buttonGo);
    // TipTap answers taps on its own object's graphic, so this picture has to take raycasts.
    engine::Image* buttonImage = widgets::AddImage(buttonGo, "Button_Green", {.sliced = true, .raycastTarget = true});
    widgets::AddLocalizedLabel(widgets::Node("Caption", buttonGo, {0, 0}, {1, 1}, {0, 6}, {-50, -30}),
                               "<AVATAR_TIP_OK>", Localization::TranslateNoError("<AVATAR_TIP_OK>"),
                               {.size = 56, .outline = 3, .minSize = 32});
    auto* buttonTap = buttonGo->AddComponent<TipTap>();

    // Above everything while the tip animates in and out.
    GameObject* blockGo = widgets::Stretch("Blocker", panel);
    auto* blockCatcher = blockGo->AddComponent<UIRayCastReciever>();
    // Off at first: lying on top, an enabled catcher would take the taps meant for the button and
    // the background.
    blockCatcher->SetEnabled(false);

    // The parts, the tutorial and the controller sit on the root, not the panel, so hiding the
    // panel between runs leaves them enabled and the alias registered.
    auto* block = root->AddComponent<TutorialComponentBlock>();
    block->Blocker = blockCatcher;

    auto* focus = root->AddComponent<TutorialComponent_Focus>();
    focus->Masked = shadeGroup;
    focus->Mask_RT = Rt(opening);
    focus->Masked_RT = Rt(shadeGo);
    focus->_Target.Type = AnimPositionType::UI_Element;
    focus->_Target.RectTransform = avatar;
    focus->Offset_Vector = {60, 60};
    focus->Squared = true;
    focus->GiggleDelta = 0.04f;
    focus->GiggleTime = 0.8f;

    auto* arrow = root->AddComponent<TutorialComponent_Arrow>();
    arrow->Arrow_CG = arrowGroup;
    arrow->Arrow_RT = Rt(arrowGo);
    arrow->Animation_Delay = 0.2f;
    // The arrow's pivot is its bottom centre, so both points place its tip: from 330 down to 225
    // above the avatar's centre, a way of 105.
    arrow->InitialPos.RectTransform = PointOn(avatar, "TipArrowFrom", {0, 330});
    arrow->InitialPos.Curve = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
    arrow->FinalPos.RectTransform = PointOn(avatar, "TipArrowTo", {0, 225});
    arrow->PointingTime = 0.8f;
    arrow->PingPong = true;
    arrow->PingPong_BackTime = 0.4f;
    arrow->PingPong_BackAlpha = 0.7f;

    auto* label = root->AddComponent<TutorialComponent_Label>();
    label->Label_CG = cardGroup;
    label->Label_RT = Rt(card);
    label->Animation_Delay = 0.1f;

    auto* button = root->AddComponent<TutorialComponent_FinishButton>();
    button->Button = buttonImage;
    button->canvasGroup = buttonGroup;
    button->Button_RT = Rt(buttonGo);
    button->Background_RT = Rt(back);
    button->Animation_Delay = 0.2f;
    button->GiggleDelta = 0.05f;

    auto* tip = root->AddComponent<Tutorial>();
    tip->Alias = kAlias;
    tip->MainPanel = panel;
    // StartTutorial starts the parts in this order, the block before those that animate.
    tip->Components = {block, focus, arrow, label, button};
    auto* controller = root->AddComponent<AvatarTipController>();
    controller->tutorial = tip;
    controller->button = button;
    buttonTap->OnTap = [controller] {
        if (SoundSystem* s = SoundSystem::i()) s->PlayClipAlias("click");
        controller->Tapped(false);
    };
    backTap->OnTap = [controller] { controller->Tapped(true); };
    // Alias and MainPanel must be set by now: waking hides the panel and registers the tutorial
    // under the alias that StartIfNew looks up.
    root->SetActive(true);
    return tip;
}

void StartIfNew() {
    // Nothing is found when Build failed or the overlay is disabled, and the call then does
    // nothing.
    Tutorial* tip = Tutorial::GetTutorial(kAlias);
    if (!tip) return;
    if (auto* c = tip->GetComponent<AvatarTipController>()) c->StartIfNew();
}

}  // namespace avatar_tip

void AvatarTipController::StartIfNew() {
    Tutorial* t = tutorial.Get();
    // `waiting_` keeps a second call from starting another coroutine while the first still waits
    // for the pop-ups.
    if (!t || t->isActive() || waiting_) return;
    Profile* p = CurrentProfile();
    if (!p || p->IsTutorialCompleted(avatar_tip::kAlias) || OnNewcomerRoad()) return;
    if (!BackKey::PopUpShowing()) {
        Begin();
        return;
    }
    waiting_ = true;
    StartCoroutine([this]() -> engine::Routine {
        // The player may do anything during this wait, so Begin checks the tutorial and the
        // profile again.
        co_await engine::WaitWhile([] { return BackKey::PopUpShowing(); });
        waiting_ = false;
        Begin();
    });
}

void AvatarTipController::Begin() {
    Tutorial* t = tutorial.Get();
    if (!t || t->isActive()) return;
    // Another screen may have completed it meanwhile.
    if (Profile* p = CurrentProfile(); !p || p->IsTutorialCompleted(avatar_tip::kAlias)) return;
    finishing_ = false;
    // The flag limits the tip to one count however often Begin runs. Counting comes before
    // StartTutorial because a tutorial without parts finishes inside that call, and Finished must
    // find the count to take back.
    if (!counted_) {
        ++BackKey::PanelsShowing;
        counted_ = true;
    }
    t->StartTutorial(nullptr, [this] { Finished(); });
}

// Called by the tutorial once its panel is hidden, so the count drops only after the exit
// animations.
void AvatarTipController::Finished() {
    Uncount();
    finishing_ = false;
    // The completion was recorded when the finish began; written now, so the next run knows.
    if (Profile* p = CurrentProfile()) p->Save();
}

void AvatarTipController::Tapped(bool background) {
    Tutorial* t = tutorial.Get();
    TutorialComponent_FinishButton* b = button.Get();
    if (!t || !b) return;
    // The button finishes only a tip that shows and stands still.
    const bool finishes = !finishing_ && t->isActive() && !t->isAnimating() && (!background || b->ClickOnBackFinishes);
    // The part hears of the tap even when it finishes nothing; a background tap with
    // ClickOnBackFinishes off still arrives as BackPanelClicked.
    if (background)
        b->BackPanelClicked();
    else
        b->FinishButton();
    if (finishes) finishing_ = true;
}

void AvatarTipController::BackKey(bool) {
    Tutorial* t = tutorial.Get();
    if (!t || !t->isActive() || finishing_) return;
    // Set before the call, because a finish that completes at once runs Finished, which clears it.
    // It also stops a second press during the enter animations: the first only leaves a request in
    // SetToFinish, and another FinishTutorial call would go ahead without waiting.
    finishing_ = true;
    t->FinishTutorial(nullptr);
}

void AvatarTipController::Uncount() {
    // Both Finished and OnDisable come here; the flag makes sure one Begin is matched by one
    // decrement.
    if (!counted_) return;
    --BackKey::PanelsShowing;
    counted_ = false;
}

void AvatarTipController::OnEnable() {
    if (listening_) return;
    // Before `::` the name means the framework's BackKey; the call inside the lambda is this
    // class's own method. One token is stored, hence the `listening_` check above.
    back_ = BackKey::OnPress.Add([this](bool popUp) { BackKey(popUp); }, this);
    listening_ = true;
}

void AvatarTipController::OnDisable() {
    if (listening_) BackKey::OnPress.Remove(back_);
    listening_ = false;
    // A screen that goes away with the tip still up must not leave the panel count raised.
    Uncount();
}

void AvatarTipController::DumpState(nlohmann::json& out) const {
    // Reports the tip's share in the panel count, which is taken just before the start and given
    // back after the finish.
    out["showing"] = counted_;
    out["waitingForPopUps"] = waiting_;
    out["finishing"] = finishing_;
}
