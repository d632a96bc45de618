#pragma once

// The game-flow object: owns the loaded player profile, raises the back key, and starts a
// developer scene when one was asked for on the command line.
//
//   GameFlow_Template* gf = GameFlow_Template::i();        // the flow (or a test instance)
//   Profile& p = *gf->Profile;
//   auto token = GameFlow_Template::OnAndroidBackButtonPress.Add([](bool popUpShowing) {...});
//   GameFlow_Template::OnAndroidBackButtonPress.Remove(token);
//
// The module "GameFlow: Data Load" (RegisterGameFlowModules) adds the flow to the loader's host,
// loads the "GameBehaviour" settings and the profile, and reports ready. A development build
// answers i() with a test instance (an unsaveable profile) when no flow exists; a release build
// answers none and logs an error.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/Signal.h"
#include "gameflow/profile/Profile.h"
#include "gameflow/settings/GameBehaviour.h"

class GameFlow_Template : public engine::ComponentT<GameFlow_Template> {
  public:
    // The loaded player profile; present once "GameFlow: Data Load" has reported ready.
    std::shared_ptr<::Profile> Profile;
    // The game-flow settings in force (the defaults until loaded).
    GameBehaviour Behaviour;
    // While set, the back key raises nothing.
    bool NoAndroidBack = false;

    // Raised when the back key went down this frame, with whether a pop-up was showing.
    static Signal<bool> OnAndroidBackButtonPress;
    // Answers whether any pop-up is showing; the pop-up manager installs it.
    static std::function<bool()> IsAnyPopUpActive;

    // The flow; none once the application is quitting. See the top of this file.
    static GameFlow_Template* i();
    static GameFlow_Template* instance() { return i(); }
    static bool isInstaceNull();
    static bool isThisInstanceTest() { return _isTest; }
    static Orientation GB_Default_Orientation();

    // Development builds make a test instance when none exists. Tests may switch it.
    static bool DevelopmentBuild();
    static void SetDevelopmentBuild(bool development);

    // A registered scene to start instead of the flow's own first scene change, once the
    // module loader has finished and the data is loaded (the --scene option).
    static void SetDeveloperScene(std::string name) { _developerScene = std::move(name); }
    static const std::string& DeveloperScene() { return _developerScene; }

    // Loads the settings (resource "GameBehaviour") and the profile. A new profile gets the
    // initial balances of the currency manager when there is one; a saved one is no longer new.
    void LoadData();
    bool DataLoaded() const { return _dataLoaded; }

    // Forgets statics between runs and tests.
    static void ResetStaticState();

    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;

  private:
    static GameFlow_Template* _instance;
    static bool _isTest;
    static std::optional<bool> _development;
    static std::string _developerScene;
    bool _dataLoaded = false;
    bool _developerSceneStarted = false;
    double _dataLoadedAt = 0;
};

// Module "GameFlow: Data Load" (symbol "VM_GF", required, after "CurrencySystem" and
// "Challenges"); installs the live-profile hooks of ProfileServices.
void RegisterGameFlowModules();
