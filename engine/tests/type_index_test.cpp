// The type look-ups (FindObjectOfType / FindObjectsOfType) answer from an index kept beside
// the component registry. Whatever happens to the scenes, they must give what a full scan of
// the registry gives, in the same order.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Object.h"
#include "engine/Scene.h"

namespace {

using engine::Component;
using engine::ComponentRegistry;
using engine::GameObject;

// Derived is also a Base, so a look-up for Base must return both kinds, while Other must never
// show up in it.
class Base : public engine::ComponentT<Base> {};
class Derived : public engine::ComponentT<Derived, Base> {};
class Other : public engine::ComponentT<Other> {};
// A second base, so that the indexed pointer is not the component's address.
struct Mixin {
    virtual ~Mixin() = default;
    int tag = 7;
};
// Mixin is not a Component, so asking for it tests a look-up by a type that only some components
// happen to inherit.
class Mixed : public engine::ComponentT<Mixed>, public Mixin {};

// The look-ups as a scan of every registered component.
template <class T>
std::vector<T*> Scan(bool includeInactive) {
    // Results are gathered in registry order, and the vectors are later compared element by
    // element, so an index that holds the right components in another order fails too.
    std::vector<T*> out;
    for (std::size_t i = 0; i < ComponentRegistry::Size(); ++i) {
        Component* c = ComponentRegistry::At(i);
        // A registry slot may be null and a component may have no game object; neither counts as a
        // result.
        if (!c || !c->gameObject()) continue;
        // The two modes filter differently: the plain look-up asks for objects active in the
        // hierarchy, the inactive one for objects in a loaded scene, whatever their active state.
        if (!includeInactive && !c->gameObject()->ActiveInHierarchy()) continue;
        if (includeInactive && !engine::detail::InLoadedScene(c->gameObject())) continue;
        // The dynamic_cast also crosses from Component to Mixin and adjusts the address, which
        // gives the pointer the index has to match.
        if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
    }
    return out;
}

// A failed ASSERT returns from this function only, so the remaining types and later steps are
// still compared.
template <class T>
void ExpectLikeAScan(const std::string& when) {
    for (bool inactive : {false, true})
        ASSERT_EQ(engine::FindObjectsOfType<T>(inactive), Scan<T>(inactive))
            << typeid(T).name() << " inactive=" << inactive << " after " << when;
    // The single look-up takes no inactive flag, so it must equal the first entry of the active
    // scan, or null when that scan is empty.
    const auto active = Scan<T>(false);
    ASSERT_EQ(engine::FindObjectOfType<T>(), active.empty() ? nullptr : active.front())
        << typeid(T).name() << " after " << when;
}

void ExpectAllLikeAScan(const std::string& when) {
    ExpectLikeAScan<Base>(when);
    ExpectLikeAScan<Derived>(when);
    ExpectLikeAScan<Other>(when);
    ExpectLikeAScan<Mixed>(when);
    ExpectLikeAScan<Mixin>(when);
}

// Every live object of the loaded scenes and the persistent one, depth first.
void Collect(GameObject* go, std::vector<GameObject*>& out) {
    // An object being destroyed is skipped together with its whole subtree, so no later step picks
    // from it.
    if (go->IsDestroying()) return;
    out.push_back(go);
    for (GameObject* child : go->Children()) Collect(child, out);
}
std::vector<GameObject*> LiveObjects() {
    std::vector<GameObject*> out;
    for (int i = 0; i < engine::SceneManager::SceneCount(); ++i)
        for (GameObject* root : engine::SceneManager::GetSceneAt(i)->GetRootGameObjects()) Collect(root, out);
    for (GameObject* root : engine::SceneManager::PersistentScene().GetRootGameObjects()) Collect(root, out);
    return out;
}

// Callers pass raw random bits cast to int, which may be negative. The remainder then keeps the
// sign: -3 % 4 is -3, which lands in the default case and adds a Mixed.
void AddSome(GameObject* go, int kind) {
    switch (kind % 4) {
        case 0: go->AddComponent<Base>(); break;
        case 1: go->AddComponent<Derived>(); break;
        case 2: go->AddComponent<Other>(); break;
        default: go->AddComponent<Mixed>(); break;
    }
}

}  // namespace

TEST(TypeIndex, MatchesAFullScanThroughEveryKindOfChange) {
    engine::Engine engine;
    engine::SceneManager::RegisterScene("Extra", [](engine::Scene&) {
        for (int i = 0; i < 3; ++i) GameObject::Create("extra" + std::to_string(i))->AddComponent<Derived>();
    });
    // The fixed seed repeats the same draws on each run, so a step number in a failure message can
    // be reached again.
    std::mt19937 rng(20261229);
    // n must not be zero, as it is the divisor; callers check for an empty list first.
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    // Kinds 0 to 5 wrap at 4, giving two Base, two Derived, one Other and one Mixed.
    for (int i = 0; i < 6; ++i) AddSome(GameObject::Create("root" + std::to_string(i)), i);
    ExpectAllLikeAScan("the first objects");

    // The position of each name is its case number in the switch below, with the last, "frame",
    // handled by default. Keep both in step, or failures will name the wrong change.
    const char* kinds[] = {"create",   "child",       "add",      "destroy",   "destroy now", "remove",
                           "activate", "deactivate",  "reparent", "to root",   "disable",     "clone",
                           "persist",  "load extra",  "unload",   "frame"};
    for (int step = 0; step < 1500; ++step) {
        // Collected afresh each step, since the previous change may have freed objects that an
        // older list still points to.
        std::vector<GameObject*> live = LiveObjects();
        const std::size_t kind = pick(std::size(kinds));
        GameObject* go = live.empty() ? nullptr : live[pick(live.size())];
        switch (kind) {
            case 0: AddSome(GameObject::Create("new"), static_cast<int>(rng())); break;
            case 1:
                if (go) AddSome(GameObject::Create("child", go), static_cast<int>(rng()));
                break;
            case 2:
                if (go) AddSome(go, static_cast<int>(rng()));
                break;
            case 3: engine::Destroy(go); break;
            case 4:
                // Immediate destruction needs more than four live objects, which keeps some
                // material for the following steps.
                if (live.size() > 4) engine::DestroyImmediate(go);
                break;
            case 5:
                if (go && !go->Components().empty()) {
                    auto components = go->Components();
                    Component* c = components[pick(components.size())];
                    // Half of the removals are immediate and half go through Destroy, so the index
                    // is checked against both paths.
                    if (rng() % 2)
                        engine::DestroyImmediate(c);
                    else
                        engine::Destroy(c);
                }
                break;
            case 6:
                if (go) go->SetActive(true);
                break;
            case 7:
                if (go) go->SetActive(false);
                break;
            case 8:
                // The new parent comes from the same list, so it can be the object itself or one
                // of its descendants.
                if (go && !live.empty()) go->SetParent(live[pick(live.size())]);
                break;
            case 9:
                if (go) go->SetParent(nullptr);
                break;
            case 10:
                // Scan ignores the enabled flag, so switching a component off must not take it out
                // of the look-ups.
                if (go && !go->Components().empty()) go->Components().front()->SetEnabled(rng() % 2 == 0);
                break;
            case 11:
                // Clones can be cloned again, so the limit of 120 keeps the object count, and with
                // it each full scan, from running away.
                if (go && live.size() < 120) engine::Instantiate(go, rng() % 2 ? go->Parent() : nullptr);
                break;
            case 12:
                if (go && rng() % 4 == 0) engine::DontDestroyOnLoad(go);
                break;
            case 13:
                engine::SceneManager::LoadScene("Extra", rng() % 3 == 0 ? engine::LoadSceneMode::Single
                                                                         : engine::LoadSceneMode::Additive);
                break;
            case 14:
                if (engine::SceneManager::GetSceneByName("Extra")) engine::SceneManager::UnloadSceneAsync("Extra");
                break;
            default: engine.RunFrame(); break;
        }
        ExpectAllLikeAScan(std::string(kinds[kind]) + " at step " + std::to_string(step));
        // Steps 0, 7, 14 and so on get an extra frame; the steps between are compared without one,
        // while deferred work may still be waiting.
        if (step % 7 == 0) {
            engine.RunFrame();  // destroys and compaction
            ExpectAllLikeAScan("a frame at step " + std::to_string(step));
        }
    }
}

TEST(TypeIndex, GivesTheComponentAsTheAskedTypeAcrossASecondBase) {
    engine::Engine engine;
    auto* go = GameObject::Create("mixed");
    Mixed* mixed = go->AddComponent<Mixed>();
    GameObject::Create("other")->AddComponent<Other>();
    Mixin* asMixin = engine::FindObjectOfType<Mixin>();
    ASSERT_NE(asMixin, nullptr);
    // The static_cast applies the offset of the Mixin part inside Mixed, so a look-up that
    // returned the component's own address would fail here.
    EXPECT_EQ(asMixin, static_cast<Mixin*>(mixed));
    EXPECT_EQ(asMixin->tag, 7);
}

TEST(TypeIndex, ANewEngineStartsWithNoneOfTheLastOnesComponents) {
    {
        // The inner scope destroys this engine before the second one is built.
        engine::Engine first;
        for (int i = 0; i < 5; ++i) GameObject::Create("a")->AddComponent<Derived>();
        // Asking for Base while only Derived exist shows that the index was filled under the base
        // type as well.
        ASSERT_EQ(engine::FindObjectsOfType<Base>().size(), 5u);
    }
    engine::Engine second;
    // Including inactive objects makes this the wider query, so leftovers that are merely inactive
    // would also be noticed.
    EXPECT_TRUE(engine::FindObjectsOfType<Base>(true).empty());
    EXPECT_EQ(engine::FindObjectOfType<Derived>(), nullptr);
    auto* fresh = GameObject::Create("b")->AddComponent<Derived>();
    // Exactly one result proves that the new engine indexes its own component without bringing
    // back the earlier five.
    EXPECT_EQ(engine::FindObjectsOfType<Base>(), std::vector<Base*>{fresh});
}
