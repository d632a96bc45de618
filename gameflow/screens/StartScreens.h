#pragma once

// The screens of the start-up and of every scene change: the splash canvas, the loading
// screen (scene "LoadingScene") and the no-connection pop-up.
//
//   RegisterStartScreens();                    // scene "LoadingScene", hooks
//   LoadingScreenManager::LoadScene("LoadingScene", "Menu", [] { ... });  // false: refused
//   LoadingScreenManager::WaitInterstitial = true;   // an ad is on its way: hold the screen
//
// All of them live on canvases built by code in the project's art and texts.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Scene.h"
#include "engine/gfx/Graphic.h"
#include "framework/GEvents.h"

#include "ui/widgets/Panels.h"
#include "ui/widgets/TButton.h"

// The splash canvas: plays the bool "start" clip of its animator, whose end event calls
// FinishAnimation; shows a loading indicator under it.
class Canvas_Template : public engine::ComponentT<Canvas_Template> {
  public:
    engine::Weak<engine::GameObject> loadingGO;
    static bool AnimationFinished;
    static Canvas_Template* i();
    void StartSplashAnimation();
    void FinishAnimation() { AnimationFinished = true; }
    void ShowLoading(bool active);
    void Awake() override;
    void OnDestroy() override;
    void RemapReferences(const engine::CloneMap& map) override { map.RemapField(loadingGO); }

  private:
    static Canvas_Template* _instance;
};

// One loading tip: an image and a localizable text for players of at least `rank`.
struct TutorialScreenData {
    int rank = 1;
    std::string image;
    std::string text;
};
// The tips of "Match3Settings" (resources/Match3/Match3Settings.json, "tutorialScreens").
std::vector<TutorialScreenData> LoadTutorialScreens();
// A random tip for the rank (the engine's generator); the first when none is for it.
TutorialScreenData GetRandomTutorialScreenData(int rank);

class LoadingScreenManager : public engine::ComponentT<LoadingScreenManager> {
  public:
    static constexpr const char* DOT = ".";
    engine::Weak<engine::GameObject> SceneThings;
    engine::Weak<engine::Image> image;
    engine::Weak<engine::Label> descriptionText;
    engine::Weak<engine::Label> loadingText;
    float delay = 1.0f;

    static inline bool AtAStart = false;
    static std::atomic<bool> WaitInterstitial;
    static inline bool WaitingOthers = false;
    static inline std::vector<std::function<void()>> WaitForOthers_Starter;
    static inline std::function<void()> WaitForOthers_Finisher;
    // The match module's tip for a rank, when it is loaded (else the settings file's tips).
    static inline std::function<std::optional<TutorialScreenData>(int rank)> TipSource;
    static void WaitForOthers_AddStarter(std::function<void()> act) {
        WaitForOthers_Starter.push_back(std::move(act));
    }

    // Refused (false, the callback never runs) without a loading screen or while one loads.
    static bool LoadScene(const std::string& loadingScene, const std::string& target,
                          std::function<void()> callback);
    static LoadingScreenManager* instance() { return _instance; }
    bool isLoading() const;
    float operationProgress() const;
    bool DoneLoading() const;
    int labelSteps() const { return labelStep_; }

    void Awake() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;
    void RemapReferences(const engine::CloneMap& map) override {
        map.RemapField(SceneThings);
        map.RemapField(image);
        map.RemapField(descriptionText);
        map.RemapField(loadingText);
    }
    static void ResetStaticState();

  private:
    void Init(std::string target, std::function<void()> callback);
    engine::Routine LoadRoutine(std::string target);
    engine::Routine LabelRoutine();
    engine::Routine WaitInterstitialRoutine();
    void Hide();
    static LoadingScreenManager* _instance;
    std::shared_ptr<engine::AsyncOperation> operation;
    std::function<void()> localCallback;
    int unloadListener_ = 0;
    int labelStep_ = 0;
};

// Shows GEvent_ShowNoConnectionAdvice on a canvas kept across scenes; the advice's action
// runs once, after the pop-up closed.
class NoConnectionPopUp : public engine::ComponentT<NoConnectionPopUp> {
  public:
    engine::Weak<Template_Animation_UIPanel> animator;
    engine::Weak<engine::Label> descriptionText;
    engine::Weak<TButton> retryBtn;
    engine::Weak<engine::GameObject> panel;
    bool Interactable() const { return interactable_; }
    void Interactable(bool v) { interactable_ = v; }
    void ShowNoConnectionPopUp(GEvent_ShowNoConnectionAdvice& data);
    void ClosePopUp();
    bool Showing() const;
    void Awake() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;
    void RemapReferences(const engine::CloneMap& map) override {
        map.RemapField(animator);
        map.RemapField(descriptionText);
        map.RemapField(retryBtn);
        map.RemapField(panel);
    }

  private:
    bool interactable_ = false;
    bool closing_ = false;
    std::function<void()> doOnClose;
    std::uint64_t adviceId_ = 0;
};

// The splash canvas's parts (the app's "Splash" scene calls it on its canvas).
void AddSplashCanvas(engine::GameObject* canvas, engine::GameObject* animated);
// What the ads ask of the loading screen and the splash canvas (AdsServices).
void InstallStartScreenAdsServices();
// Scene "LoadingScene", the no-connection pop-up, the game flow's screen hooks and the ads'
// (InstallStartScreenAdsServices).
void RegisterStartScreens();
