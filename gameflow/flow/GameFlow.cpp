#include "gameflow/flow/GameFlow.h"

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "framework/Trace.h"
#include "framework/VelmorController.h"
#include "framework/VelmorInitializer.h"
#include "gameflow/profile/CurrencyManager.h"
#include "gameflow/profile/ProfileServices.h"

GameFlow_Template* GameFlow_Template::_instance = nullptr;
bool GameFlow_Template::_isTest = false;
std::optional<bool> GameFlow_Template::_development;
std::string GameFlow_Template::_developerScene;
Signal<bool> GameFlow_Template::OnAndroidBackButtonPress;
std::function<bool()> GameFlow_Template::IsAnyPopUpActive;

namespace {
// Waiting longer than this for the module loader starts the developer scene anyway.
constexpr double kDeveloperSceneWait = 10.0;
}  // namespace

bool GameFlow_Template::DevelopmentBuild() {
#ifdef NDEBUG
    return _development.value_or(false);
#else
    return _development.value_or(true);
#endif
}

void GameFlow_Template::SetDevelopmentBuild(bool development) {
    _development = development;
}

bool GameFlow_Template::isInstaceNull() {
    if (_instance) return false;
    return engine::Engine::TryCurrent() == nullptr ||
           engine::FindObjectOfType<GameFlow_Template>() == nullptr;
}

GameFlow_Template* GameFlow_Template::i() {
    if (engine::Application::QuitRequested()) return nullptr;
    if (_instance) return _instance;
    if (!engine::Engine::TryCurrent()) return nullptr;
    if (auto* found = engine::FindObjectOfType<GameFlow_Template>()) {
        _instance = found;
        return found;
    }
    if (!DevelopmentBuild()) {
        Trace::LogError("GameFlow: no game flow exists (a release build makes no test instance)");
        return nullptr;
    }
    engine::GameObject* go = engine::GameObject::Create("GameFlow (test)");
    auto* flow = go->AddComponent<GameFlow_Template>();
    _instance = flow;
    _isTest = true;
    flow->Profile = std::make_shared<::Profile>(flow->Behaviour.VersionCode);
    flow->Profile->Saveable = false;
    return flow;
}

Orientation GameFlow_Template::GB_Default_Orientation() {
    if (_instance) return _instance->Behaviour.default_Orientation;
    if (auto gb = GameBehaviour::Load()) return gb->default_Orientation;
    return Orientation::Portrait;
}

void GameFlow_Template::ResetStaticState() {
    _instance = nullptr;
    _isTest = false;
    _development.reset();
    _developerScene.clear();
    OnAndroidBackButtonPress.Clear();
    IsAnyPopUpActive = nullptr;
}

void GameFlow_Template::Awake() {
    if (!_instance) _instance = this;
}

void GameFlow_Template::OnDestroy() {
    if (_instance == this) {
        _instance = nullptr;
        _isTest = false;
    }
}

void GameFlow_Template::LoadData() {
    if (auto gb = GameBehaviour::Load()) Behaviour = *gb;
    auto profile = std::make_shared<::Profile>(Behaviour.VersionCode);
    *profile = profile->Load();
    if (profile->FirstSave && !Behaviour.ForceNewProfile) {
        profile->NewProfile = false;
    } else {
        auto fresh = std::make_shared<::Profile>(Behaviour.VersionCode);
        fresh->NewProfile = true;
        if (CurrencyManager* m = CurrencyManager::i())
            fresh->Currency = m->GetInitalCurrency_Dictionary();
        profile = std::move(fresh);
    }
    Profile = std::move(profile);
    _dataLoaded = true;
    _dataLoadedAt = engine::Time::UnscaledSinceStart();
}

void GameFlow_Template::Update() {
    if (!NoAndroidBack && engine::Input::BackKeyDown()) {
        const bool popUp = IsAnyPopUpActive ? IsAnyPopUpActive() : false;
        OnAndroidBackButtonPress.Invoke(popUp);
    }
    if (_developerScene.empty() || _developerSceneStarted || !_dataLoaded || this != _instance)
        return;
    const bool loaderDone = engine::FindObjectOfType<VelmorController>() == nullptr;
    const bool waitedTooLong =
        engine::Time::UnscaledSinceStart() - _dataLoadedAt > kDeveloperSceneWait;
    if (!loaderDone && !waitedTooLong) return;
    if (!loaderDone)
        Trace::LogWarning("GameFlow: the module loader has not finished; starting scene " +
                          _developerScene + " anyway");
    _developerSceneStarted = true;
    if (!engine::SceneManager::LoadScene(_developerScene))
        Trace::LogError("GameFlow: scene " + _developerScene + " could not be loaded");
}

void GameFlow_Template::DumpState(nlohmann::json& out) const {
    out["dataLoaded"] = _dataLoaded;
    out["test"] = _isTest && _instance == this;
    if (Profile) {
        out["newProfile"] = Profile->NewProfile;
        out["ChosenLanguage"] = static_cast<int>(Profile->Settings.ChosenLanguage);
        out["MasterSoundVolume"] = Profile->Settings.MasterSoundVolume();
        out["MasterMusicVolume"] = Profile->Settings.MasterMusicVolume();
    }
}

namespace {

class GameFlowDataLoadInitializer : public VelmorInitializerT<GameFlowDataLoadInitializer> {
  public:
    static constexpr const char* Name = "GameFlow: Data Load";
    static constexpr bool isRequiredVelmor = true;
    static constexpr const char* ScriptingSymbol = "VM_GF";
    static std::vector<std::string> Dependencies() { return {"CurrencySystem", "Challenges"}; }

    void Initialize(VelmorInitParameters p) override {
        if (!p.gameObject) {
            Trace::LogError("GameFlow: Data Load needs the loader's host object");
            return;
        }
        auto* flow = p.gameObject->GetComponent<GameFlow_Template>();
        if (!flow) flow = p.gameObject->AddComponent<GameFlow_Template>();
        flow->LoadData();
        if (p.Callback) p.Callback();
    }
};

}  // namespace

void RegisterGameFlowModules() {
    ProfileServices& s = ProfileServices::Get();
    s.CurrentProfile = []() -> Profile* {
        GameFlow_Template* flow = GameFlow_Template::isInstaceNull() ? nullptr : GameFlow_Template::i();
        return flow ? flow->Profile.get() : nullptr;
    };
    s.Behaviour = []() -> const GameBehaviour* {
        GameFlow_Template* flow = GameFlow_Template::isInstaceNull() ? nullptr : GameFlow_Template::i();
        return flow ? &flow->Behaviour : nullptr;
    };
    GameFlowDataLoadInitializer::AttachToInitialization();
}
