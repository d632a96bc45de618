#pragma once
// Animation clips, state-machine controllers and the animator that plays them.
// Clips and controllers are JSON files under "Animations/" of the resources folder:
//
//   Animations/PanelShow.clip.json
//   {"name": "PanelShow", "length": 0.5, "loop": false,
//    "tracks": [{"path": "", "property": "localScale", "curve": [[0, 0], [0.5, 1]]},
//               {"path": "Icon", "component": "CanvasGroup", "property": "alpha", "curve": [[0, 0],
//               [0.5, 1]]}],
//    "events": [{"time": 0.5, "function": "Animator_FireInEnds"}]}
//   Animations/Panel.controller.json
//   {"name": "Panel", "parameters": {"active": {"type": "bool", "default": false}},
//    "layers": [{"name": "Base", "default": "Hidden",
//      "states": [{"name": "Hidden", "clip": "PanelHidden"}, {"name": "Show", "clip": "PanelShow",
//                  "behaviours": ["ClearAbort"]}],
//      "transitions": [{"from": "Hidden", "to": "Show", "conditions": [{"parameter": "active",
//      "mode": "if"}]},
//                      {"from": "Show", "to": "Hidden", "exitTime": 1.0}]}]}
//
//   auto* anim = go->AddComponent<engine::Animator>();
//   anim->runtimeAnimatorController = engine::AnimatorController::Load("Panel");
//   anim->SetBool("active", true);
//   anim->Play("Show");
//
// Track properties: "active", "anchoredPosition.x|y", "localPosition.x|y",
// "localScale[.x|y]", "rotation", "sizeDelta.x|y", "color.r|g|b|a", "alpha",
// "fillAmount", "enabled" (with "component"), and any field a component exposes
// through IAnimatedProperties (with "component": its type name).
// Every event whose time a frame crosses fires, in time order, also when one long
// frame crosses several loops or runs through several states.

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "engine/Object.h"
#include "engine/gfx/Curve.h"

namespace engine {

class Animator;

struct AnimationEvent {
    float time = 0;
    std::string functionName;
    std::string stringParameter;
    float floatParameter = 0;
    int intParameter = 0;
    Animator* animator = nullptr;  // set while dispatching
};

struct AnimationTrack {
    std::string path;       // child path from the animated object ("" for itself)
    std::string component;  // component type name, or "" for the built-in properties
    std::string property;
    AnimationCurve curve;
};

class AnimationClip {
  public:
    std::string name;
    float length = 0;
    bool loop = false;
    std::vector<AnimationTrack> tracks;
    std::vector<AnimationEvent> events;  // sorted by time

    // Throws std::invalid_argument on malformed data.
    static std::shared_ptr<AnimationClip> FromJson(const nlohmann::json& j);
    // "Animations/<name>.clip.json"; null (and an error log) when missing or malformed.
    static std::shared_ptr<AnimationClip> Load(const std::string& name);
    // Applies every track at a time to the object tree.
    void Sample(GameObject* root, float time) const;
};
using ClipPtr2 = std::shared_ptr<AnimationClip>;

struct AnimatorCondition {
    enum class Mode { If, IfNot, Greater, Less, Equals, NotEqual };
    std::string parameter;
    Mode mode = Mode::If;
    float threshold = 0;
};

struct AnimatorTransition {
    std::string from;  // "Any" for every state
    std::string to;
    std::vector<AnimatorCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 1;  // normalized
};

struct AnimatorStateData {
    std::string name;
    ClipPtr2 clip;
    float speed = 1;
    std::vector<std::string> behaviours;
};

struct AnimatorLayerData {
    std::string name;
    std::string defaultState;
    std::vector<AnimatorStateData> states;
    std::vector<AnimatorTransition> transitions;
    const AnimatorStateData* Find(const std::string& state) const;
};

class AnimatorController {
  public:
    enum class ParamType { Bool, Float, Int, Trigger };
    struct Parameter {
        ParamType type = ParamType::Bool;
        float defaultValue = 0;
    };
    std::string name;
    std::map<std::string, Parameter> parameters;
    std::vector<AnimatorLayerData> layers;

    std::vector<ClipPtr2> animationClips() const;
    static std::shared_ptr<AnimatorController> FromJson(const nlohmann::json& j);
    // "Animations/<name>.controller.json" (clips by name from the same folder).
    static std::shared_ptr<AnimatorController> Load(const std::string& name);
};
using ControllerPtr = std::shared_ptr<AnimatorController>;

struct AnimatorStateInfo {
    std::string name;
    float normalizedTime = 0;
    float length = 0;
    float speed = 1;
    bool loop = false;
    bool IsName(std::string_view n) const { return name == n; }
};

struct AnimatorClipInfo {
    ClipPtr2 clip;
    float weight = 1;
};

// Code run when a state is entered, exited or updated; named in controllers.
class StateMachineBehaviour {
  public:
    virtual ~StateMachineBehaviour() = default;
    virtual void OnStateEnter(Animator&, const AnimatorStateInfo&, int /*layer*/) {}
    virtual void OnStateExit(Animator&, const AnimatorStateInfo&, int /*layer*/) {}
    virtual void OnStateUpdate(Animator&, const AnimatorStateInfo&, int /*layer*/) {}
    static void Register(const std::string& name,
                         std::function<std::unique_ptr<StateMachineBehaviour>()> make);
    static std::unique_ptr<StateMachineBehaviour> Create(const std::string& name);
};

// Component fields that clips can drive.
class IAnimatedProperties {
  public:
    virtual ~IAnimatedProperties() = default;
    // True when the property is known.
    virtual bool SetAnimatedProperty(std::string_view property, float value) = 0;
};

// Operations that animation events call by name on the components of the animated object.
class AnimationEvents {
  public:
    template <class T>
    static void Register(const std::string& function,
                         std::function<void(T&, const AnimationEvent&)> fn) {
        Add(function, [fn](Component* c, const AnimationEvent& e) {
            if (auto* t = dynamic_cast<T*>(c)) {
                fn(*t, e);
                return true;
            }
            return false;
        });
    }
    // Calls the operation on every active, enabled component of go that has it; false when none
    // had.
    static bool Dispatch(GameObject* go, const AnimationEvent& e);

  private:
    static void Add(const std::string& function,
                    std::function<bool(Component*, const AnimationEvent&)> fn);
};

class Animator : public ComponentT<Animator> {
  public:
    enum class UpdateMode { Normal, UnscaledTime };
    ControllerPtr runtimeAnimatorController;
    UpdateMode updateMode = UpdateMode::Normal;
    float speed = 1;

    // Starts a state from normalizedTime (its start by default).
    void Play(const std::string& state, int layer = 0, float normalizedTime = 0);
    bool HasState(int layer, const std::string& state) const;
    void SetBool(const std::string& name, bool v);
    bool GetBool(const std::string& name) const;
    void SetFloat(const std::string& name, float v);
    float GetFloat(const std::string& name) const;
    void SetInteger(const std::string& name, int v);
    int GetInteger(const std::string& name) const;
    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);
    int layerCount() const;

    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    // No cross-fades: the next state is always empty.
    AnimatorStateInfo GetNextAnimatorStateInfo(int) const { return {}; }
    std::vector<AnimatorClipInfo> GetCurrentAnimatorClipInfo(int layer) const;
    std::vector<AnimatorClipInfo> GetNextAnimatorClipInfo(int) const { return {}; }
    bool IsInTransition(int) const { return false; }

    // Moves time forward (the animation phase does this each frame).
    void Advance(float dt);
    static void AdvanceAll(float scaledDt, float unscaledDt);

    void OnEnable() override;
    void DumpState(nlohmann::json& out) const override;

    Animator() = default;
    Animator(const Animator& o)
        : ComponentT(o),
          runtimeAnimatorController(o.runtimeAnimatorController),
          updateMode(o.updateMode),
          speed(o.speed) {}

  private:
    struct LayerState {
        const AnimatorStateData* state = nullptr;
        float time = 0;  // seconds into the state (speed applied)
        bool fireStart = false;
        std::vector<std::unique_ptr<StateMachineBehaviour>> behaviours;
    };
    void EnsureInit();
    void Enter(int layer, const AnimatorStateData* state, float time);
    bool Conditions(const AnimatorTransition& t) const;
    void ConsumeTriggers(const AnimatorTransition& t);
    // Events in (t0, t1] of the clip (with t0 < 0 meaning "from the start, inclusive").
    bool FireEvents(const AnimationClip& clip, float t0, float t1);
    float Param(const std::string& name) const;

    std::vector<LayerState> layers_;
    std::map<std::string, float> params_;
    ControllerPtr initFor_;
};

// Plays one named clip at a time (one-shot animations).
class SimpleAnimation : public ComponentT<SimpleAnimation> {
  public:
    std::map<std::string, ClipPtr2> clips;
    bool useUnscaledTime = false;
    void AddClip(ClipPtr2 clip) {
        if (clip) clips[clip->name] = clip;
    }
    // Plays the clip (loading it by name when not added); false when unknown.
    bool Play(const std::string& name);
    void Stop() { playing_.reset(); }
    bool isPlaying() const;
    const std::string& playingName() const;
    void Advance(float dt);
    static void AdvanceAll(float scaledDt, float unscaledDt);

  private:
    ClipPtr2 playing_;
    float time_ = 0;
    bool fireStart_ = false;
};

}  // namespace engine
