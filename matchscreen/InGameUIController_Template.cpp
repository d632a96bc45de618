/*
 * Gives the program one cached way to the loaded match screen and keeps the quest light in step
 * with the profile's flag. The cached handle is weak, so a screen that has gone is searched for
 * again on the next request. While enabled, a component listens to the quest manager installed at
 * that moment, and each completed quest leads back to the same light check that enabling it and
 * opening the pop-up use.
 */
#include "matchscreen/InGameUIController_Template.h"

#include "framework/Trace.h"
#include "gameflow/flow/GameFlow.h"
#include "match3/duel/GameController.h"
#include "matchscreen/InGameUIController.h"
#include "ui/popups/PopUps.h"

engine::Weak<engine::Component> InGameUIController_Template::_instance;
IQuestCompletedSource* InGameUIController_Template::questManager_ = nullptr;

InGameUIController_Template::~InGameUIController_Template() {
    // The source is called only if it is still the installed one, because the raw pointer kept
    // since OnEnable may have outlived its object.
    if (listenedTo_ && listenedTo_ == questManager_) listenedTo_->RemoveQuestCompletedListener(questListener_);
}

InGameUIController* InGameUIController_Template::i() {
    // The cast holds because each write to _instance stores an InGameUIController.
    auto* held = static_cast<InGameUIController*>(_instance.Get());
    if (held) return held;
    held = engine::FindObjectOfType<InGameUIController>();
    _instance = held;
    return held;
}

void InGameUIController_Template::SetInstance(InGameUIController* ui) { _instance = ui; }

void InGameUIController_Template::ResolveSingleton() {
    if (_instance.Get()) return;
    // Only the screen controller itself becomes the instance, never the quest variant.
    if (auto* ui = dynamic_cast<InGameUIController*>(this)) _instance = ui;
}

void InGameUIController_Template::Awake() { ResolveSingleton(); }

void InGameUIController_Template::OnEnable() {
    if (questManager_) {
        listenedTo_ = questManager_;
        questListener_ = questManager_->AddQuestCompletedListener(
            [w = engine::Weak<engine::Component>(this)](const std::string& quest) {
                if (auto* self = static_cast<InGameUIController_Template*>(w.Get()))
                    self->QuestCompleted_Listener(quest);
            });
    }
    CheckQuestLight();
}

void InGameUIController_Template::OnDisable() {
    if (listenedTo_ && listenedTo_ == questManager_) listenedTo_->RemoveQuestCompletedListener(questListener_);
    listenedTo_ = nullptr;
    questListener_ = -1;
}

void InGameUIController_Template::QuestCompleted_Listener(const std::string&) { CheckQuestLight(); }

void InGameUIController_Template::CheckQuestLight() {
    GameController* gc = GameController::i();
    if (!gc || gc->isLevelFinished || GameFlow_Template::isInstaceNull()) return;
    auto* gf = GameFlow_Template::i();
    if (!gf->Profile) return;
    if (gf->Profile->QuestLightActive)
        ActivateQuestLight();
    else
        DeactivateQuestLight();
}

void InGameUIController_Template::ShowQuestPopUp() {
    CheckQuestLight();
    PopUp_Template::ShowAdvancedPopUp("QuestPopUp");
    if (!GameFlow_Template::isInstaceNull() && GameFlow_Template::i()->Profile) {
        // Opening the pop-up counts as seeing the quest, so the flag is dropped and the second
        // check turns the light off.
        GameFlow_Template::i()->Profile->QuestLightActive = false;
        CheckQuestLight();
    }
}

void InGameUIController_Quest::RemapReferences(const engine::CloneMap& map) {
    map.RemapField(QuestRedLight);
}
