/*
 * Flips a switch on its button's click: SetState starts the animation, stores the new state and
 * runs the action, and the state text follows when the animator's event calls Translate.
 */
#include "ui/widgets/SwitchController.h"

#include "ui/localization/Localization.h"
#include "ui/widgets/Panels.h"

void SwitchController::Initialize() {
    if (titleText) titleText->SetText(Localization::TranslateNoError(title));
    engine::Weak<SwitchController> self(this);
    if (button && !listening_) {
        listening_ = true;
        button->AddListener([self] {
            if (SwitchController* s = self.Get()) s->SetState(!s->state);
        });
    }
    if (animator) {
        if (auto* events = animator->GetComponent<AnimatorEvents>())
            events->callback = [self] {
                if (SwitchController* s = self.Get()) s->Translate();
            };
        animator->SetBool("state", state);
    }
    Translate();
}

void SwitchController::SetState(bool value) {
    if (animator) animator->Play(value ? "SwitchOn" : "SwitchOff");
    // Stored before the action runs because the action reads state to learn the new value. The
    // label is left alone here.
    state = value;
    if (action) action();
}

void SwitchController::Translate() {
    if (titleText) titleText->SetText(Localization::TranslateNoError(title));
    if (stateText) stateText->SetText(Localization::TranslateNoError(state ? onText : offText));
}
