#pragma once
// The parts of a screen tutorial (an overlay that explains one screen, see Tutorial.h).
// Every part derives from TutorialComponent and keeps one contract with its tutorial:
// StartComponent plays the enter animation and reports started once; EndComponent plays the
// exit and reports ended once; TutorialStartedAfterAnimations runs once every part has
// started, TutorialFinishedAfterAnimations once all have ended (or on a cancel) and undoes
// what the animations changed. A report raises the code listeners, then the part's
// builder-configured event, then runs the callback.
//
// The base supplies three frame-driven lerps (a graphic's alpha, a canvas group's alpha, a
// rect's scale) on scaled time, the bookkeeping behind IsAnimating, and the conversion of a
// target (TutorialPosition) into the space of the part's own canvas.

#include <functional>
#include <utility>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Curve.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/RectTransform.h"

class Tutorial;

// A list of callbacks a screen's builder fills; invoked in order.
using SceneEvent = std::vector<std::function<void()>>;
void InvokeSceneEvent(const SceneEvent& event);

// A plain multicast notification without arguments: a handler added twice runs twice.
class TutorialSignal {
  public:
    int Add(std::function<void()> fn) {
        listeners_.emplace_back(next_, std::move(fn));
        return next_++;
    }
    void Remove(int id);
    void Invoke() const;
    std::size_t Count() const { return listeners_.size(); }

  private:
    std::vector<std::pair<int, std::function<void()>>> listeners_;
    int next_ = 1;
};

enum class AnimPositionType { UI_Element = 0, World_Element = 1 };

// Where a part points: a UI element or an object of the game world.
struct TutorialPosition {
    AnimPositionType Type = AnimPositionType::UI_Element;
    engine::Weak<engine::RectTransform> RectTransform;
    engine::Weak<engine::RectTransform> Transform;

    // Whether the reference that Type selects is set.
    bool ImSet() const { return static_cast<bool>(Selected()); }
    engine::GameObject* gameObject() const;
    engine::RectTransform* Selected() const {
        return Type == AnimPositionType::UI_Element ? RectTransform.Get() : Transform.Get();
    }
    // A screen point: the main camera's projection of a world target, the world x and y of a
    // UI target; (0, 0) with an error when the selected reference is unset.
    engine::Vector2 GetPos() const;
};

// A target with the easing of the leg that starts at it.
struct TutorialPosition_Animation : TutorialPosition {
    engine::AnimationCurve Curve = engine::AnimationCurve::Linear(0, 0, 1, 1);
};

// The parts that point at a target the tutorial may set at run time.
class ITutorialComponentHasTarget {
  public:
    virtual ~ITutorialComponentHasTarget() = default;
    virtual TutorialPosition& Target() = 0;
};

class TutorialComponent : public engine::Component {
  public:
    SceneEvent ComponentStartedEvent;
    SceneEvent ComponentEndedEvent;
    TutorialSignal OnComponentStarted;
    TutorialSignal OnComponentEnded;

    virtual void StartComponent(Tutorial* parentTutorial, std::function<void()> afterAnimationCallback) = 0;
    virtual void TutorialStartedAfterAnimations() {}
    virtual void TutorialFinishedAfterAnimations() {}
    virtual void EndComponent(std::function<void()> afterAnimationCallback) = 0;
    // True while one of this part's lerps runs.
    virtual bool IsAnimating() const;
    virtual float AnimTime() const = 0;
    virtual float AnimationDelay() const = 0;

    // The lerps: a second lerp on a target already being animated only runs its OnFinish.
    engine::Routine LerpAlphaColor(engine::Graphic* target, float initial, float destination,
                                   std::function<void()> OnFinish);
    engine::Routine LerpAlphaColor(engine::CanvasGroup* target, float initial, float destination,
                                   std::function<void()> OnFinish);
    engine::Routine LerpScale(engine::RectTransform* target, engine::Vector2 initial,
                              engine::Vector2 destination, std::function<void()> OnFinish);

    engine::Canvas* GetRootCanvas() const;
    // Among the canvases on g and its ancestors, nearest first, the first root canvas.
    static engine::Canvas* GetRootCanvasOf(const engine::GameObject* g);
    // Where the target lies, in the space in which this part's canvas places its elements;
    // z is this part's own.
    engine::Vector3 GiveMeCorrectPosition(const TutorialPosition& tut) const;

    std::size_t AnimatedTargetCount() const {
        return GraphicsBeingAnimated.size() + CGBeingAnimated.size() + RTBeingAnimated.size();
    }

    // A part whose object is hidden or disabled stops its routines: the lerps it was running
    // release their targets, so the part no longer counts as animating.
    void OnDisable() override;
    void DumpState(nlohmann::json& out) const override;

  protected:
    TutorialComponent() = default;
    void ReportStarted(const std::function<void()>& callback);
    void ReportEnded(const std::function<void()>& callback);
    // Runs a lerp as this part's routine. On an object that is not active, where no routine
    // runs, the lerp's part counts as done at once (`done` runs now).
    void RunLerp(engine::Routine lerp, const std::function<void()>& done);
    // The enter of a part that fades and grows: `group` from 0 to `alpha`, `rect` from 0 to
    // the scale it has now; each counts as done at once when it is null (not animated), and
    // `done` runs once per part.
    void FadeScaleIn(engine::CanvasGroup* group, float alpha, engine::RectTransform* rect,
                     const std::function<void()>& done);
    // Called when the routines were stopped by a disable (after the lists are cleared).
    virtual void RoutinesStopped() {}

    std::vector<engine::Weak<engine::Graphic>> GraphicsBeingAnimated;
    std::vector<engine::Weak<engine::CanvasGroup>> CGBeingAnimated;
    std::vector<engine::Weak<engine::RectTransform>> RTBeingAnimated;

  private:
    template <class T, class Write>
    engine::Routine Lerp(std::vector<engine::Weak<T>>& list, T* target, Write write,
                         std::function<void()> OnFinish);
};

// Whether a root canvas places its elements in the world (world space, or screen space
// through an assigned camera); otherwise it is an overlay in screen pixels.
bool IsCameraSpace(const engine::Canvas* canvas);

// Sets the pivot so that the rect, drawn at `scale`, stays where it is on the screen (an arrow
// about to grow from 0 to `scale` keeps the place the scene gave it).
void SetPivotInPlace(engine::RectTransform* rt, engine::Vector2 pivot, engine::Vector2 scale);

// The endless pulse of a focus opening or a finish button: per axis from the scale s read at
// its start, minimum + 2 * delta * (2c - c^2) with c in 0..1 rising and falling in legs of
// `legTime` seconds of scaled time, starting at c = 0.5 rising.
engine::Routine PulseScale(engine::RectTransform* rt, float delta, float legTime);

// That pulse as a component runs it: started once, stopped at once; Forget when the
// component's routines were stopped under it.
class ScalePulse {
  public:
    void Start(engine::Component& owner, engine::RectTransform* rt, float delta, float legTime) {
        if (routine_.IsRunning()) return;
        routine_ = owner.StartCoroutine(PulseScale(rt, delta, legTime));
    }
    void Stop(engine::Component& owner) {
        if (!routine_) return;
        owner.StopCoroutine(routine_);
        routine_ = {};
    }
    void Forget() { routine_ = {}; }
    bool Running() const { return routine_.IsRunning(); }

  private:
    engine::Coroutine routine_;
};
// A callback that runs `whenDone` once it has been called `parts` times (the parts of one
// enter or exit: its fade and its scale).
std::function<void()> PartDone(int parts, std::function<void()> whenDone);

// The pulse's value at progress c for the scale s.
float PulseValue(float s, float delta, float c);
