#pragma once

// Framework base of the match screen: the accessor every other part uses to
// reach the screen of the loaded match, and the quest light, which tells the
// player a quest was completed and opens the quest pop-up.
//
//   if (auto* ui = InGameUIController_Template::i()) ...   // the loaded match screen
//
// The quest manager lives with progression; while none is installed the
// screen holds no listener and the light follows only the profile's flag.

#include <functional>
#include <string>

#include "engine/Object.h"

class InGameUIController;

// What the match screen needs of the quest manager: its completion event.
class IQuestCompletedSource {
  public:
    virtual ~IQuestCompletedSource() = default;
    // Adds a listener of OnQuestCompleted; the id removes it again.
    virtual int AddQuestCompletedListener(std::function<void(const std::string& quest)> listener) = 0;
    virtual void RemoveQuestCompletedListener(int id) = 0;
};

class InGameUIController_Template : public engine::Component {
  public:
    ~InGameUIController_Template() override;

    // The single InGameUIController of the loaded scene, looked up again when
    // the one held has gone (after a scene change).
    static InGameUIController* i();
    static InGameUIController* instance() { return i(); }
    static void SetInstance(InGameUIController* ui);

    // The quest manager (`QuestManager_Template.i`), or none.
    static void SetQuestManager(IQuestCompletedSource* source) { questManager_ = source; }
    static IQuestCompletedSource* QuestManager() { return questManager_; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    virtual void QuestCompleted_Listener(const std::string& quest);
    virtual void ActivateQuestLight() {}
    virtual void DeactivateQuestLight() {}
    // Bound to the quest button of the scene.
    virtual void ShowQuestPopUp();

    void ResolveSingleton();
    // Light on or off from the profile's QuestLightActive, unless there is no
    // duel, its level has finished or there is no game flow.
    void CheckQuestLight();

  private:
    static engine::Weak<engine::Component> _instance;
    static IQuestCompletedSource* questManager_;
    int questListener_ = -1;
    IQuestCompletedSource* listenedTo_ = nullptr;
};

// The variant that shows a red light while a completed quest waits.
class InGameUIController_Quest : public InGameUIController_Template {
  public:
    engine::GameObject* QuestRedLight = nullptr;

    void ActivateQuestLight() override {
        if (QuestRedLight) QuestRedLight->SetActive(true);
    }
    void DeactivateQuestLight() override {
        if (QuestRedLight) QuestRedLight->SetActive(false);
    }
    void RemapReferences(const engine::CloneMap& map) override;
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<InGameUIController_Quest>(*this);
    }
};
