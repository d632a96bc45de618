/*
 * Plays animation clips on game objects, either through a state machine (Animator) or one clip at
 * a time (SimpleAnimation). Clips and controllers are parsed from JSON into shared data, while
 * each player keeps its own time and current state or clip. Animator::AdvanceAll drives both
 * kinds: a step moves the time on, fires the clip events that were crossed and samples the curves,
 * which ApplyProperty writes to the target. Event handlers may switch the state, or disable or
 * destroy the player in the middle of a step, so the stepping code rechecks weak references and
 * the current state after firing events.
 */
#include "engine/gfx/Animator.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "engine/Log.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/RectTransform.h"

namespace engine {

namespace {

std::filesystem::path AnimationsDir() {
    return std::filesystem::path(GAME_RESOURCES_DIR) / "Animations";
}

// Refuses an empty name, a path separator and "..", so "ui.fade" passes but "ui/fade" and
// "ui..fade" do not.
bool PlainName(const std::string& n) {
    return !n.empty() && n.find('/') == std::string::npos && n.find('\\') == std::string::npos &&
           n.find("..") == std::string::npos;
}

nlohmann::json ReadJson(const std::filesystem::path& p) {
    std::ifstream in(p);
    if (!in) throw std::invalid_argument("missing file " + p.string());
    return nlohmann::json::parse(in);
}

// Loads "<name><suffix>" from the animations folder; null, with a logged error,
// for a name that is not a plain file name or a file that does not read.
template <class T>
std::shared_ptr<T> LoadNamed(const std::string& name, const std::string& what, const char* suffix) {
    if (!PlainName(name)) {
        LogError(what + " name \"" + name + "\" is not a plain name");
        return nullptr;
    }
    try {
        auto loaded = T::FromJson(ReadJson(AnimationsDir() / (name + suffix)));
        if (loaded->name.empty()) loaded->name = name;
        return loaded;
    } catch (const std::exception& e) {
        LogError(what + " \"" + name + "\": " + e.what());
        return nullptr;
    }
}

// Matches a type name with or without its namespace: "Image" fits "Image" and "engine::Image" but
// not "RawImage", because the character before the match must be a colon.
bool EndsWithType(Component* c, const std::string& type) {
    std::string n = c->TypeName();
    if (n == type) return true;
    return n.size() > type.size() && n.compare(n.size() - type.size(), type.size(), type) == 0 &&
           n[n.size() - type.size() - 1] == ':';
}

Component* FindComponent(GameObject* go, const std::string& type) {
    for (Component* c : go->Components())
        if (EndsWithType(c, type)) return c;
    return nullptr;
}

// Writes one curve value to the target. "active" goes to the object itself and a named component
// gets its own branch; a track without one is routed by property name: colour and fill to the
// Graphic, alpha to a CanvasGroup or Graphic, the rest to the RectTransform. An unknown property
// or a missing named component is ignored without a log.
void ApplyProperty(GameObject* target, const AnimationTrack& t, float v) {
    const std::string& p = t.property;
    if (p == "active") {
        // Curves give floats, so above 0.5 counts as on. SetActive is called just on a change,
        // because sampling repeats the same value frame after frame.
        bool on = v > 0.5f;
        if (target->ActiveSelf() != on) target->SetActive(on);
        return;
    }
    if (!t.component.empty() && t.component != "RectTransform") {
        Component* c = FindComponent(target, t.component);
        if (!c) return;
        // Tested before the type-specific branches, so it works for whatever component was found.
        if (p == "enabled") {
            c->SetEnabled(v > 0.5f);
            return;
        }
        if (auto* cg = dynamic_cast<CanvasGroup*>(c)) {
            if (p == "alpha") cg->alpha = v;
            return;
        }
        if (auto* g = dynamic_cast<Graphic*>(c)) {
            if (p == "color.r")
                g->color.r = v;
            else if (p == "color.g")
                g->color.g = v;
            else if (p == "color.b")
                g->color.b = v;
            else if (p == "color.a" || p == "alpha")
                g->color.a = v;
            else if (auto* img = dynamic_cast<Image*>(g); img && p == "fillAmount")
                img->fillAmount = v;
            else if (auto* ap = dynamic_cast<IAnimatedProperties*>(c))
                ap->SetAnimatedProperty(p, v);
            return;
        }
        if (auto* ap = dynamic_cast<IAnimatedProperties*>(c)) ap->SetAnimatedProperty(p, v);
        return;
    }
    if (p.rfind("color.", 0) == 0 || p == "fillAmount") {
        Graphic* g = target->GetComponent<Graphic>();
        if (!g) return;
        if (p == "color.r")
            g->color.r = v;
        else if (p == "color.g")
            g->color.g = v;
        else if (p == "color.b")
            g->color.b = v;
        else if (p == "color.a")
            g->color.a = v;
        else if (auto* img = dynamic_cast<Image*>(g))
            img->fillAmount = v;
        return;
    }
    // A CanvasGroup wins over a Graphic on the same object, whose own colour is then left alone.
    if (p == "alpha") {
        if (auto* cg = target->GetComponent<CanvasGroup>())
            cg->alpha = v;
        else if (auto* g = target->GetComponent<Graphic>())
            g->color.a = v;
        return;
    }
    RectTransform* rt = RectTransform::Of(target);
    if (p == "anchoredPosition.x")
        rt->anchoredPosition.x = v;
    else if (p == "anchoredPosition.y")
        rt->anchoredPosition.y = v;
    else if (p == "localPosition.x") {
        Vector3 l = rt->localPosition();
        rt->SetLocalPosition({v, l.y, l.z});
    } else if (p == "localPosition.y") {
        Vector3 l = rt->localPosition();
        rt->SetLocalPosition({l.x, v, l.z});
    } else if (p == "localScale")
        rt->localScale = {v, v, v};
    else if (p == "localScale.x")
        rt->localScale.x = v;
    else if (p == "localScale.y")
        rt->localScale.y = v;
    else if (p == "localScale.z")
        rt->localScale.z = v;
    else if (p == "rotation" || p == "localEulerAngles.z")
        rt->localRotation = v;
    else if (p == "sizeDelta.x")
        rt->sizeDelta.x = v;
    else if (p == "sizeDelta.y")
        rt->sizeDelta.y = v;
}

// A function-local static, created on first use, so Register can be called from static
// initialisers of other source files whatever order they run in.
std::map<std::string, std::function<std::unique_ptr<StateMachineBehaviour>()>>& Behaviours() {
    static std::map<std::string, std::function<std::unique_ptr<StateMachineBehaviour>()>> m;
    return m;
}

std::multimap<std::string, std::function<bool(Component*, const AnimationEvent&)>>& EventTable() {
    static std::multimap<std::string, std::function<bool(Component*, const AnimationEvent&)>> m;
    return m;
}



// Shortest looping clip a file may hold.
constexpr float kMinLoopLength = 0.001f;

// Most events one advance fires; a long frame over a short loop stops there.
constexpr int kMaxEventsPerAdvance = 256;

// Calls fire(e) for the events of the clip in (t0, t1] (from the start, inclusive, when
// t0 < 0) in time order, every cycle of a looping clip in turn: an event at the clip's
// length fires once for each cycle completed. False when fire answers false.
template <class F>
bool WalkEvents(const AnimationClip& clip, double t0, double t1, F&& fire) {
    if (clip.events.empty() || t1 < t0) return true;
    const bool inclusiveStart = t0 < 0;
    const double len = clip.length;
    int fired = 0;
    auto limitReached = [&] {
        if (++fired < kMaxEventsPerAdvance) return false;
        LogWarning("Animation clip \"" + clip.name + "\": more than " +
                   std::to_string(kMaxEventsPerAdvance) + " events in one advance; the rest skipped");
        return true;
    };
    // Plays once: event times are compared directly. !(len > 0) also catches a NaN length and
    // keeps zero out of the divisions below.
    if (!clip.loop || !(len > 0)) {
        for (const auto& e : clip.events) {
            bool after = inclusiveStart ? e.time >= 0 : e.time > t0;
            if (after && e.time <= t1) {
                if (!fire(e)) return false;
                if (limitReached()) return true;
            }
        }
        return true;
    }
    const double start = inclusiveStart ? 0 : t0;
    // Cycle numbers. With length 1 and the range (0.9, 2.3], cycles 0 to 2 are walked, and an
    // event at 0.25 fires at 1.25 and 2.25; its 0.25 in cycle 0 is not after 0.9.
    double first = std::floor(start / len);
    const double last = std::floor(t1 / len);
    // Only the last cycles of a very long frame can fire within the limit.
    first = std::max(first, last - kMaxEventsPerAdvance);
    for (double k = first; k <= last; ++k) {
        for (const auto& e : clip.events) {
            double at = k * len + e.time;
            bool after = inclusiveStart ? at >= 0 : at > t0;
            if (after && at <= t1) {
                if (!fire(e)) return false;
                if (limitReached()) return true;
            }
        }
    }
    return true;
}

}  // namespace

// ---- clips -------------------------------------------------------------------

std::shared_ptr<AnimationClip> AnimationClip::FromJson(const nlohmann::json& j) {
    if (!j.is_object()) throw std::invalid_argument("clip: expected an object");
    auto clip = std::make_shared<AnimationClip>();
    clip->name = j.value("name", std::string());
    clip->loop = j.value("loop", false);
    // Becomes the default length: the longest curve or the latest event, whichever is greater. A
    // curve of 0.5 s with an event at 0.8 gives 0.8. A "length" in the file overrides it and may
    // be shorter.
    float longest = 0;
    if (j.contains("tracks")) {
        for (const auto& t : j.at("tracks")) {
            AnimationTrack track;
            track.path = t.value("path", std::string());
            track.component = t.value("component", std::string());
            track.property = t.at("property").get<std::string>();
            track.curve = AnimationCurve::FromJson(t.at("curve"));
            longest = std::max(longest, track.curve.Duration());
            clip->tracks.push_back(std::move(track));
        }
    }
    if (j.contains("events")) {
        for (const auto& e : j.at("events")) {
            AnimationEvent ev;
            ev.time = e.at("time").get<float>();
            ev.functionName = e.at("function").get<std::string>();
            ev.stringParameter = e.value("string", std::string());
            ev.floatParameter = e.value("float", 0.0f);
            ev.intParameter = e.value("int", 0);
            longest = std::max(longest, ev.time);
            clip->events.push_back(std::move(ev));
        }
    }
    // WalkEvents relies on this to fire in time order; the stable sort keeps events with equal
    // times in file order.
    std::stable_sort(
        clip->events.begin(), clip->events.end(),
        [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    clip->length = j.value("length", longest);
    // The negated comparison also rejects NaN.
    if (!(clip->length >= 0) || !std::isfinite(clip->length))
        throw std::invalid_argument("clip: length must be a finite number of seconds, at least 0");
    if (clip->loop && clip->length < kMinLoopLength)
        throw std::invalid_argument("clip: a looping clip must last at least 1 ms");
    return clip;
}

std::shared_ptr<AnimationClip> AnimationClip::Load(const std::string& name) {
    return LoadNamed<AnimationClip>(name, "Animation clip", ".clip.json");
}

// Poses the object for one moment. It fires no events and does no looping itself: the time goes to
// the curves as given. Paths are looked up again on each call; one that finds nothing is skipped,
// and an empty path means root.
void AnimationClip::Sample(GameObject* root, float time) const {
    for (const AnimationTrack& t : tracks) {
        GameObject* target = t.path.empty() ? root : root->Find(t.path);
        if (!target) continue;
        ApplyProperty(target, t, t.curve.Evaluate(time));
    }
}

// ---- controllers ---------------------------------------------------------------

const AnimatorStateData* AnimatorLayerData::Find(const std::string& state) const {
    // The result points into the states vector and Animator layers hold on to it, so states must
    // not be added or removed while the controller is in use. With duplicate names the first wins.
    for (const auto& s : states)
        if (s.name == state) return &s;
    return nullptr;
}

std::vector<ClipPtr2> AnimatorController::animationClips() const {
    std::vector<ClipPtr2> out;
    for (const auto& l : layers)
        for (const auto& s : l.states)
            if (s.clip && std::find(out.begin(), out.end(), s.clip) == out.end())
                out.push_back(s.clip);
    return out;
}

std::shared_ptr<AnimatorController> AnimatorController::FromJson(const nlohmann::json& j) {
    if (!j.is_object()) throw std::invalid_argument("controller: expected an object");
    auto c = std::make_shared<AnimatorController>();
    c->name = j.value("name", std::string());
    // Clips defined in the controller file, read before the states so that these can refer to them
    // by name; a later clip of the same name replaces the earlier one.
    std::map<std::string, ClipPtr2> inlineClips;
    if (j.contains("clips")) {
        for (const auto& cj : j.at("clips")) {
            auto clip = AnimationClip::FromJson(cj);
            inlineClips[clip->name] = clip;
        }
    }
    if (j.contains("parameters")) {
        for (auto& [name, p] : j.at("parameters").items()) {
            Parameter par;
            std::string type = p.value("type", std::string("bool"));
            par.type = type == "float"     ? ParamType::Float
                       : type == "int"     ? ParamType::Int
                       : type == "trigger" ? ParamType::Trigger
                                           : ParamType::Bool;
            if (p.contains("default")) {
                const auto& d = p.at("default");
                par.defaultValue = d.is_boolean() ? (d.get<bool>() ? 1.0f : 0.0f) : d.get<float>();
            }
            c->parameters[name] = par;
        }
    }
    for (const auto& lj : j.at("layers")) {
        AnimatorLayerData layer;
        layer.name = lj.value("name", std::string("Base Layer"));
        for (const auto& sj : lj.at("states")) {
            AnimatorStateData s;
            s.name = sj.at("name").get<std::string>();
            s.speed = sj.value("speed", 1.0f);
            if (sj.contains("clip") && sj.at("clip").is_string()) {
                std::string clipName = sj.at("clip").get<std::string>();
                auto it = inlineClips.find(clipName);
                // An inline clip goes before a file of the same name. A file that fails to load
                // gives null after a logged error, and the state then plays with length 0; a
                // faulty inline clip throws and rejects the controller.
                s.clip = it != inlineClips.end() ? it->second : AnimationClip::Load(clipName);
            } else if (sj.contains("clip") && sj.at("clip").is_object()) {
                s.clip = AnimationClip::FromJson(sj.at("clip"));
            }
            if (sj.contains("behaviours"))
                for (const auto& b : sj.at("behaviours"))
                    s.behaviours.push_back(b.get<std::string>());
            layer.states.push_back(std::move(s));
        }
        layer.defaultState =
            lj.value("default", layer.states.empty() ? std::string() : layer.states.front().name);
        if (!layer.Find(layer.defaultState) && !(layer.states.empty() && layer.defaultState.empty()))
            throw std::invalid_argument("controller: layer " + layer.name +
                                        " has no default state \"" + layer.defaultState + "\"");
        if (lj.contains("transitions")) {
            for (const auto& tj : lj.at("transitions")) {
                AnimatorTransition t;
                t.from = tj.value("from", std::string("Any"));
                t.to = tj.at("to").get<std::string>();
                if (tj.contains("exitTime")) {
                    t.hasExitTime = true;
                    t.exitTime = tj.at("exitTime").get<float>();
                }
                if (tj.contains("conditions")) {
                    for (const auto& cj : tj.at("conditions")) {
                        AnimatorCondition cond;
                        cond.parameter = cj.at("parameter").get<std::string>();
                        std::string mode = cj.value("mode", std::string("if"));
                        cond.mode = mode == "ifnot"      ? AnimatorCondition::Mode::IfNot
                                    : mode == "greater"  ? AnimatorCondition::Mode::Greater
                                    : mode == "less"     ? AnimatorCondition::Mode::Less
                                    : mode == "equals"   ? AnimatorCondition::Mode::Equals
                                    : mode == "notequal" ? AnimatorCondition::Mode::NotEqual
                                                         : AnimatorCondition::Mode::If;
                        cond.threshold = cj.value("threshold", 0.0f);
                        t.conditions.push_back(cond);
                    }
                }
                // Checked at load, so Advance can look up the target without meeting null.
                if (!layer.Find(t.to))
                    throw std::invalid_argument("controller: transition to unknown state " + t.to);
                layer.transitions.push_back(std::move(t));
            }
        }
        c->layers.push_back(std::move(layer));
    }
    if (c->layers.empty()) throw std::invalid_argument("controller: no layers");
    return c;
}

std::shared_ptr<AnimatorController> AnimatorController::Load(const std::string& name) {
    return LoadNamed<AnimatorController>(name, "Animator controller", ".controller.json");
}

// ---- behaviours and events -----------------------------------------------------

void StateMachineBehaviour::Register(const std::string& name,
                                     std::function<std::unique_ptr<StateMachineBehaviour>()> make) {
    // A second registration under the same name replaces the first, unlike AnimationEvents::Add,
    // which gathers handlers.
    Behaviours()[name] = std::move(make);
}

std::unique_ptr<StateMachineBehaviour> StateMachineBehaviour::Create(const std::string& name) {
    auto it = Behaviours().find(name);
    return it == Behaviours().end() ? nullptr : it->second();
}

void AnimationEvents::Add(const std::string& function,
                          std::function<bool(Component*, const AnimationEvent&)> fn) {
    EventTable().emplace(function, std::move(fn));
}

// Runs each handler registered under the event's name against each enabled component while the
// object lives: 2 components and 3 handlers make 6 calls. A handler that answers true does not
// stop the rest; the result tells whether at least one did.
bool AnimationEvents::Dispatch(GameObject* go, const AnimationEvent& e) {
    if (!go) return false;
    auto range = EventTable().equal_range(e.functionName);
    if (range.first == range.second) return false;
    bool any = false;
    Weak<GameObject> alive(go);
    for (Component* c : go->Components()) {
        if (!alive) break;
        if (!c->IsActiveAndEnabled()) continue;
        for (auto it = range.first; it != range.second; ++it)
            if (it->second(c, e)) any = true;
    }
    return any;
}

// ---- Animator ------------------------------------------------------------------

void Animator::EnsureInit() {
    // Play, the parameter setters and Advance start with this method, so a swapped controller
    // takes effect at the next such call; otherwise it returns here at once.
    if (initFor_ == runtimeAnimatorController) return;
    // Stored before the default states are entered: a behaviour that sets a parameter in
    // OnStateEnter comes back here and must find the work marked as done, or it would start over.
    initFor_ = runtimeAnimatorController;
    layers_.clear();
    params_.clear();
    if (!runtimeAnimatorController) return;
    // Filled before the layers are entered, so behaviours can already read the defaults.
    for (const auto& [name, p] : runtimeAnimatorController->parameters)
        params_[name] = p.defaultValue;
    layers_.resize(runtimeAnimatorController->layers.size());
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        const auto& l = runtimeAnimatorController->layers[i];
        Enter(static_cast<int>(i), l.Find(l.defaultState), 0);
    }
}

void Animator::OnEnable() {
    EnsureInit();
}

int Animator::layerCount() const {
    return static_cast<int>(layers_.size());
}

// Switches a layer to a state, or to none when state is null. The old behaviours get OnStateExit
// while the old state is still in place, so info describes what is being left; then the layer is
// reset and new behaviours are created and told of the entry.
void Animator::Enter(int layer, const AnimatorStateData* state, float time) {
    LayerState& ls = layers_[layer];
    if (ls.state) {
        AnimatorStateInfo info = GetCurrentAnimatorStateInfo(layer);
        for (auto& b : ls.behaviours)
            if (b) b->OnStateExit(*this, info, layer);
    }
    ls.state = state;
    ls.time = time;
    // Makes the next Advance fire events at time 0 too, which the half-open range (t0, t1] would
    // miss.
    ls.fireStart = true;
    ls.behaviours.clear();
    if (!state) return;
    for (const auto& name : state->behaviours) {
        auto b = StateMachineBehaviour::Create(name);
        if (!b) LogWarning("Animator: unknown state behaviour " + name);
        // An unknown name leaves a null entry, which is why the loops over behaviours test each
        // one.
        ls.behaviours.push_back(std::move(b));
    }
    Weak<Animator> self(this);
    AnimatorStateInfo info = GetCurrentAnimatorStateInfo(layer);
    // OnStateEnter may call Play, which replaces this vector, or destroy the animator, so self and
    // the size are checked on each round and the layer is indexed afresh.
    for (std::size_t i = 0; self && i < layers_[layer].behaviours.size(); ++i)
        if (auto& b = layers_[layer].behaviours[i]) b->OnStateEnter(*this, info, layer);
}

void Animator::Play(const std::string& state, int layer, float normalizedTime) {
    EnsureInit();
    if (layer < 0 || layer >= static_cast<int>(layers_.size())) return;
    const AnimatorStateData* s = runtimeAnimatorController->layers[layer].Find(state);
    if (!s) {
        LogWarning("Animator: state " + state + " not found");
        return;
    }
    float len = s->clip ? s->clip->length : 0;
    // normalizedTime is a fraction of the clip: 0.5 of a 2 s clip starts at 1 s. A state without a
    // clip starts at 0.
    Enter(layer, s, normalizedTime * len);
    if (s->clip && gameObject()) s->clip->Sample(gameObject(), layers_[layer].time);
}

// Reads the controller and not layers_, so it works before the first EnsureInit.
bool Animator::HasState(int layer, const std::string& state) const {
    if (!runtimeAnimatorController || layer < 0 ||
        layer >= static_cast<int>(runtimeAnimatorController->layers.size()))
        return false;
    return runtimeAnimatorController->layers[layer].Find(state) != nullptr;
}

void Animator::SetBool(const std::string& n, bool v) {
    // Comes first, because a later initialisation would clear params_ and lose the value. The same
    // holds for the other setters.
    EnsureInit();
    params_[n] = v ? 1.0f : 0.0f;
}
bool Animator::GetBool(const std::string& n) const {
    return Param(n) > 0.5f;
}
void Animator::SetFloat(const std::string& n, float v) {
    EnsureInit();
    params_[n] = v;
}
float Animator::GetFloat(const std::string& n) const {
    return Param(n);
}
void Animator::SetInteger(const std::string& n, int v) {
    EnsureInit();
    params_[n] = static_cast<float>(v);
}
int Animator::GetInteger(const std::string& n) const {
    return static_cast<int>(std::lround(Param(n)));
}
void Animator::SetTrigger(const std::string& n) {
    EnsureInit();
    params_[n] = 1;
}
void Animator::ResetTrigger(const std::string& n) {
    EnsureInit();
    params_[n] = 0;
}

float Animator::Param(const std::string& n) const {
    auto it = params_.find(n);
    return it == params_.end() ? 0.0f : it->second;
}

bool Animator::Conditions(const AnimatorTransition& t) const {
    for (const auto& c : t.conditions) {
        float v = Param(c.parameter);
        bool ok = true;
        switch (c.mode) {
            case AnimatorCondition::Mode::If:
                ok = v > 0.5f;
                break;
            case AnimatorCondition::Mode::IfNot:
                ok = v <= 0.5f;
                break;
            case AnimatorCondition::Mode::Greater:
                ok = v > c.threshold;
                break;
            case AnimatorCondition::Mode::Less:
                ok = v < c.threshold;
                break;
            case AnimatorCondition::Mode::Equals:
                // An exact comparison: dependable for whole numbers up to 16,777,216, which a
                // float holds exactly, but not for computed fractions.
                ok = v == c.threshold;
                break;
            case AnimatorCondition::Mode::NotEqual:
                ok = v != c.threshold;
                break;
        }
        if (!ok) return false;
    }
    return true;
}

// Called only for a transition that is taken, so a trigger stays set until one uses it or
// ResetTrigger clears it. Parameters of other types keep their values even when the conditions
// named them.
void Animator::ConsumeTriggers(const AnimatorTransition& t) {
    if (!runtimeAnimatorController) return;
    for (const auto& c : t.conditions) {
        auto it = runtimeAnimatorController->parameters.find(c.parameter);
        if (it != runtimeAnimatorController->parameters.end() &&
            it->second.type == AnimatorController::ParamType::Trigger)
            params_[c.parameter] = 0;
    }
}

bool Animator::FireEvents(const AnimationClip& clip, float t0, float t1) {
    Weak<Animator> self(this);
    GameObject* go = gameObject();
    return WalkEvents(clip, t0, t1, [&](const AnimationEvent& src) {
        AnimationEvent e = src;
        e.animator = this;
        AnimationEvents::Dispatch(go, e);
        // False ends the walk once a handler has destroyed the animator, disabled it or made its
        // object inactive. self is tested first, as the other checks would touch a dead object.
        return self && go->ActiveInHierarchy() && Enabled();
    });
}

// Moves each layer on by dt. One pass of the inner loop either takes a transition and goes round
// again with the time left over, or finishes the frame in the current state. A long frame can
// therefore run through several short states in turn.
void Animator::Advance(float dt) {
    EnsureInit();
    GameObject* go = gameObject();
    if (!go || !runtimeAnimatorController) return;
    Weak<Animator> self(this);
    for (std::size_t li = 0; li < layers_.size() && self; ++li) {
        const auto& layerData = runtimeAnimatorController->layers[li];
        float remaining = std::max(0.0f, dt * speed);
        // The bound ends a ring of transitions that uses no time, for example between states of
        // length 0; what is left of the frame is then dropped.
        for (int guard = 0; guard < 256 && self; ++guard) {
            LayerState& ls = layers_[li];
            const AnimatorStateData* st = ls.state;
            if (!st) break;
            const float stateSpeed = st->speed;
            const AnimationClip* clip = st->clip.get();
            const float len = clip ? clip->length : 0;
            // Transitions without exit time fire as soon as their conditions hold.
            const AnimatorTransition* now = nullptr;
            const AnimatorTransition* timed = nullptr;
            float exitAt = 0;
            for (const auto& t : layerData.transitions) {
                if (t.from != "Any" && t.from != st->name) continue;
                // Without this, a state reached from "Any" would enter itself again on each pass
                // as long as the conditions held.
                if (t.from == "Any" && t.to == st->name && !t.hasExitTime) continue;
                if (!Conditions(t)) continue;
                if (!t.hasExitTime) {
                    // Wins even over a timed transition listed earlier; among timed ones the first
                    // whose conditions hold is kept.
                    now = &t;
                    break;
                }
                if (!timed) {
                    float at = t.exitTime * len;
                    // In a loop, an exit point already passed moves to a later cycle. With length
                    // 2 and exitTime 0.5, at is 1; at time 3.5, (3.5 - 1) / 2 = 1.25 rounds up to
                    // 2 and at becomes 1 + 4 = 5. The small addition pushes a point exactly at the
                    // current time one full cycle on.
                    if (clip && clip->loop && len > 0 && at <= ls.time)
                        at += std::ceil((ls.time - at) / len + 1e-6f) * len;
                    timed = &t;
                    exitAt = at;
                }
            }
            if (ls.fireStart && clip) {
                // Events at the very start of the state fire with its first frame.
                ls.fireStart = false;
                if (!FireEvents(*clip, -1, ls.time)) break;
                // A handler may have called Play; the transitions picked above then belong to the
                // old state, so a new pass starts.
                if (!self || layers_[li].state != st) continue;
            }
            ls.fireStart = false;
            if (now) {
                ConsumeTriggers(*now);
                Enter(static_cast<int>(li), layerData.Find(now->to), 0);
                continue;
            }
            float t0 = ls.time;
            float t1 = t0 + remaining * stateSpeed;
            // Takes the exit if it falls within this step. A state without a clip has length 0, so
            // its exit point is 0 and it leaves in its first pass, if its conditions hold and its
            // speed is positive.
            if (timed && stateSpeed > 0 && exitAt <= t1) {
                if (clip && !FireEvents(*clip, t0, exitAt)) break;
                if (!self || layers_[li].state != st) continue;
                if (clip) clip->Sample(go, std::min(std::max(exitAt, t0), len));
                // An exit time already behind uses none of this frame.
                float used = std::max(0.0f, (exitAt - t0) / stateSpeed);
                // Counted before the state's speed: with 0.1 left, t0 at 0.95, the exit at 1 and a
                // state speed of 2, used is 0.025 and the next state gets 0.075.
                remaining = std::max(0.0f, remaining - used);
                ConsumeTriggers(*timed);
                Enter(static_cast<int>(li), layerData.Find(timed->to), 0);
                continue;
            }
            if (clip && !FireEvents(*clip, t0, t1)) break;
            if (!self || layers_[li].state != st) continue;
            // Neither wrapped for loops nor capped for other clips, so normalizedTime keeps
            // counting: 2.5 is the middle of the third cycle.
            layers_[li].time = t1;
            if (clip) {
                // A step that ends exactly on a loop's length shows its start, as fmod gives 0; a
                // clip that does not loop holds its last frame.
                float at = clip->loop && len > 0 ? std::fmod(t1, len) : std::min(t1, len);
                clip->Sample(go, at);
            }
            AnimatorStateInfo info = GetCurrentAnimatorStateInfo(static_cast<int>(li));
            for (std::size_t b = 0; self && b < layers_[li].behaviours.size(); ++b)
                if (auto& beh = layers_[li].behaviours[b])
                    beh->OnStateUpdate(*this, info, static_cast<int>(li));
            break;
        }
    }
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    AnimatorStateInfo info;
    if (layer < 0 || layer >= static_cast<int>(layers_.size()) || !layers_[layer].state)
        return info;
    const auto* st = layers_[layer].state;
    info.name = st->name;
    info.length = st->clip ? st->clip->length : 0;
    info.loop = st->clip && st->clip->loop;
    info.speed = st->speed;
    info.normalizedTime = info.length > 0 ? layers_[layer].time / info.length : 1;
    return info;
}

std::vector<AnimatorClipInfo> Animator::GetCurrentAnimatorClipInfo(int layer) const {
    if (layer < 0 || layer >= static_cast<int>(layers_.size()) || !layers_[layer].state ||
        !layers_[layer].state->clip)
        return {};
    return {{layers_[layer].state->clip, 1}};
}

void Animator::AdvanceAll(float scaledDt, float unscaledDt) {
    // Events can create or destroy animators during the loop, so a snapshot of weak references is
    // walked; a new animator waits until the next call.
    std::vector<Weak<Animator>> all;
    for (Animator* a : FindObjectsOfType<Animator>()) all.emplace_back(a);
    for (auto& w : all) {
        Animator* a = w.Get();
        if (!a || !a->IsActiveAndEnabled()) continue;
        a->Advance(a->updateMode == UpdateMode::UnscaledTime ? unscaledDt : scaledDt);
    }
    SimpleAnimation::AdvanceAll(scaledDt, unscaledDt);
}

void Animator::DumpState(nlohmann::json& out) const {
    nlohmann::json layers = nlohmann::json::array();
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        AnimatorStateInfo info = GetCurrentAnimatorStateInfo(static_cast<int>(i));
        layers.push_back({{"state", info.name},
                          {"time", layers_[i].time},
                          {"normalizedTime", info.normalizedTime}});
    }
    if (!layers.empty()) {
        out["state"] = layers[0]["state"];
        out["time"] = layers[0]["time"];
    }
    out["layers"] = layers;
    out["speed"] = speed;
}

// ---- SimpleAnimation -------------------------------------------------------------

bool SimpleAnimation::Play(const std::string& name) {
    // A name found in clips needs no file, and one loaded from disk is kept there for the next
    // call. On failure the current clip plays on.
    auto it = clips.find(name);
    ClipPtr2 clip = it != clips.end() ? it->second : AnimationClip::Load(name);
    if (!clip) return false;
    clips[name] = clip;
    playing_ = clip;
    time_ = 0;
    fireStart_ = true;
    if (gameObject()) clip->Sample(gameObject(), 0);
    return true;
}

bool SimpleAnimation::isPlaying() const {
    return playing_ && (playing_->loop || time_ < playing_->length);
}

const std::string& SimpleAnimation::playingName() const {
    static const std::string none;
    return playing_ ? playing_->name : none;
}

void SimpleAnimation::Advance(float dt) {
    if (!playing_ || !gameObject()) return;
    // Holds the clip for the whole step: a handler may call Play and replace playing_ while the
    // clip's events are being walked.
    ClipPtr2 clip = playing_;
    float t0 = fireStart_ ? -1 : time_;
    fireStart_ = false;
    float t1 = time_ + dt;
    // Stops at the clip's end: length 1, time 0.95 and dt 0.1 give 1 and not 1.05.
    if (!clip->loop) t1 = std::min(t1, std::max(clip->length, time_));
    // Stored before the events fire, so that a Play from a handler, which sets time_ to 0, is not
    // overwritten.
    time_ = t1;
    clip->Sample(gameObject(), clip->loop && clip->length > 0 ? std::fmod(t1, clip->length) : t1);
    Weak<SimpleAnimation> self(this);
    GameObject* go = gameObject();
    WalkEvents(*clip, t0, t1, [&](const AnimationEvent& e) {
        AnimationEvents::Dispatch(go, e);
        return self && go->ActiveInHierarchy() && Enabled();
    });
    if (!self) return;
    // Clears a clip that has ended, but not another one that a handler has started meanwhile.
    if (!clip->loop && time_ >= clip->length && playing_ == clip) playing_.reset();
}

void SimpleAnimation::AdvanceAll(float scaledDt, float unscaledDt) {
    std::vector<Weak<SimpleAnimation>> all;
    for (SimpleAnimation* a : FindObjectsOfType<SimpleAnimation>()) all.emplace_back(a);
    for (auto& w : all)
        if (SimpleAnimation* a = w.Get(); a && a->IsActiveAndEnabled())
            a->Advance(a->useUnscaledTime ? unscaledDt : scaledDt);
}

}  // namespace engine
