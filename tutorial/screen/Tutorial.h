#pragma once
// Screen tutorials: an overlay placed on a screen to explain it, a panel holding a list of
// parts (TutorialComponent.h). While its object is enabled a tutorial is registered under its
// alias, so any code can find it, start it, finish it or cancel it.
//
//   auto* tut = overlay->AddComponent<Tutorial>();
//   tut->Alias = "AvatarTip";
//   tut->MainPanel = panel;                        // hidden at creation, shown while it runs
//   tut->Components = {block, focus, arrow, label, button};
//   Tutorial::GetTutorial("AvatarTip")->StartTutorial(afterEnter, whenFinished);
//   tut->FinishTutorial(nullptr);                  // exit animations, then hidden
//
// Finishing records the alias in the profile's completed list (AutoMarkCompleted); the
// profile's next save writes it.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Object.h"
#include "tutorial/screen/TutorialComponent.h"

class TutorialCommon : public engine::Component {
  protected:
    TutorialCommon() = default;
};

class Tutorial : public TutorialCommon {
  public:
    // A handler of the four tutorial events; the same handler object subscribed twice is
    // kept once.
    using Handler = std::shared_ptr<const std::function<void()>>;
    using TutRegisterDelegate = std::shared_ptr<const std::function<void(Tutorial*)>>;
    static Handler MakeHandler(std::function<void()> fn) {
        return std::make_shared<const std::function<void()>>(std::move(fn));
    }
    static TutRegisterDelegate MakeDelegate(std::function<void(Tutorial*)> fn) {
        return std::make_shared<const std::function<void(Tutorial*)>>(std::move(fn));
    }

    enum class RegisterTutorialResolutionEnum { TutorialIsNull = 0, TutorialNameRepeated = 1, Sucess = 2 };
    enum class UnRegisterTutorialResolutionEnum { TutorialIsNull = 0, TutorialDidntExitsAlready = 1, Sucess = 2 };
    using Registry = std::vector<std::pair<std::string, Tutorial*>>;

    std::string Alias;
    bool AutoMarkCompleted = true;
    engine::Weak<engine::GameObject> MainPanel;
    std::vector<TutorialComponent*> Components;
    SceneEvent StartedTutorialEvent;
    SceneEvent FinishedTutorialEvent;
    bool SetToFinish = false;

    // ---- registry
    static Registry& i();
    static RegisterTutorialResolutionEnum _RegisterTutorial(Tutorial* tut);
    static UnRegisterTutorialResolutionEnum _UnregisterTutorial(Tutorial* tut);
    static UnRegisterTutorialResolutionEnum _UnregisterTutorial(const std::string& alias);
    static Tutorial* GetTutorial(const std::string& alias);
    static bool IsTutorial(const std::string& alias);
    static bool IsAnyTutorialActive();
    static std::vector<Tutorial*> ActiveTutorials();
    static std::vector<Tutorial*> AllTutorials();
    static void SubscribeRegistered(const TutRegisterDelegate& d);
    static void UnsubscribeRegistered(const TutRegisterDelegate& d);
    static void SubscribeUnRegistered(const TutRegisterDelegate& d);
    static void UnsubscribeUnRegistered(const TutRegisterDelegate& d);
    // Forgets the registry and its listeners (between runs and tests).
    static void ResetStaticState();

    // ---- one tutorial
    bool isActive() const;
    bool isAnimating() const;
    virtual std::string GetAlias() const { return Alias; }
    virtual void SetTarget_UIElement(engine::RectTransform* Target);
    virtual void SetTarget_WorldElement(engine::RectTransform* Target);
    virtual void StartTutorial(std::function<void()> AfterAnimationsCallback,
                               std::function<void()> WhenTutorialFinishesCallback);
    // Does not check isActive; its callers do.
    virtual void FinishTutorial(std::function<void()> afterAnimationsCallback);
    void CancelTutorial(bool fireEvents);
    void MarkTutorialAsCompleted();
    void SubscribeStart(const Handler& h);
    void UnsubscribeStart(const Handler& h);
    void SubscribeFinish(const Handler& h);
    void UnsubscribeFinish(const Handler& h);
    // Callbacks waiting to run (after the enter animations, when finished).
    std::size_t PendingAfterAnimations() const { return _AfterAnimationsCallback.size(); }
    std::size_t PendingWhenFinished() const { return _WhenTutorialFinishesCallback.size(); }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void DumpState(nlohmann::json& out) const override;

  private:
    void OnStartHandler(unsigned round);
    void OnEndHandler(unsigned round);
    void CompleteFinish();
    void RaiseStartEvents();
    void RaiseFinishEvents();
    static void RunAndClear(std::vector<std::function<void()>>& pending);

    std::vector<std::function<void()>> _WhenTutorialFinishesCallback;
    std::vector<std::function<void()>> _AfterAnimationsCallback;
    std::vector<Handler> _onTutorialStart;
    std::vector<Handler> _onFinishTutorial;
    int pendingStarts_ = 0;
    int pendingEnds_ = 0;
    unsigned startRound_ = 0;
    unsigned endRound_ = 0;
};
