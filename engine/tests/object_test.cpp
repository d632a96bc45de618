/*
 * Drives object trees through engine frames and compares the recorded lifecycle calls with an
 * exact expected order, then checks cloning, lookup, weak references and nested destruction. A
 * table case builds its scene in setup, runs some frames and reads the event log that the Recorder
 * components share. That log outlasts a single test, so tests that compare it clear it first. Each
 * test constructs its Engine before it creates objects.
 */
#include "engine/Object.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/tests/Recorder.h"

using engine::GameObject;

namespace {

struct LifecycleCase {
    const char* name;
    std::function<void()> setup;  // runs before the frames
    int frames;
    // The whole log in order, including any "--" mark pushed by setup. LateUpdate entries are
    // filtered out before the comparison, so they are not listed.
    std::vector<std::string> expected;
};

// GoogleTest finds this through argument-dependent lookup and prints the case name on a failure in
// place of the raw bytes of the struct.
void PrintTo(const LifecycleCase& c, std::ostream* os) {
    *os << c.name;
}

class Lifecycle : public ::testing::TestWithParam<LifecycleCase> {};

// Keeps the events that do not end in suffix. The length test has to come first: the sizes are
// unsigned, so for "--" (2 characters) against ".LateUpdate" (11) the subtraction would wrap to a
// huge position and compare would throw.
std::vector<std::string> Without(std::vector<std::string> events, const std::string& suffix) {
    std::vector<std::string> out;
    for (auto& e : events)
        if (e.size() < suffix.size() ||
            e.compare(e.size() - suffix.size(), suffix.size(), suffix) != 0)
            out.push_back(e);
    return out;
}

TEST_P(Lifecycle, CallsInOrder) {
    engine::Engine engine;
    // Cleared before setup and not after it, because setup itself already causes Awake and
    // OnEnable calls that belong to the expected list.
    Recorder::Events().clear();
    GetParam().setup();
    engine.RunFrames(GetParam().frames);
    EXPECT_EQ(Without(Recorder::Events(), ".LateUpdate"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Lifecycle,
    ::testing::Values(
        LifecycleCase{"StartBeforeFirstUpdate",
                      [] { GameObject::Create("A")->AddComponent<Recorder>(); },
                      2,
                      {"A.Awake", "A.OnEnable", "A.Start", "A.Update", "A.Update"}},
        LifecycleCase{"ParentActivationCascadesToActiveChildrenOnly",
                      [] {
                          auto* p = GameObject::Create("P");
                          // P is switched off before any component is added, so the recorders
                          // below stay silent until the final SetActive.
                          p->SetActive(false);
                          p->AddComponent<Recorder>();
                          auto* on = GameObject::Create("On", p);
                          on->AddComponent<Recorder>();
                          auto* off = GameObject::Create("Off", p);
                          off->SetActive(false);
                          off->AddComponent<Recorder>();
                          // Deep is active itself but sits under the inactive Off, so it must stay
                          // out of the log too.
                          GameObject::Create("Deep", off)->AddComponent<Recorder>();
                          // Splits the log: a call made while P was still inactive would land
                          // before this mark and break the match.
                          Recorder::Events().push_back("--");
                          // Each object gets its Awake and OnEnable as a pair before the cascade
                          // moves to the next one. The Starts follow in the frame, all of them
                          // ahead of the first Update.
                          p->SetActive(true);
                      },
                      1,
                      {"--", "P.Awake", "P.OnEnable", "On.Awake", "On.OnEnable", "P.Start",
                       "On.Start", "P.Update", "On.Update"}},
        LifecycleCase{
            "DeactivationDisablesDescendantsAndSkipsUpdates",
            [] {
                auto* p = GameObject::Create("P");
                p->AddComponent<Recorder>();
                GameObject::Create("C", p)->AddComponent<Recorder>();
                // Both switches happen before the first frame. OnDisable and the second OnEnable
                // reach parent and child, Awake does not repeat, and the still pending Start runs
                // once.
                p->SetActive(false);
                p->SetActive(true);
            },
            1,
            {"P.Awake", "P.OnEnable", "C.Awake", "C.OnEnable", "P.OnDisable", "C.OnDisable",
             "P.OnEnable", "C.OnEnable", "P.Start", "C.Start", "P.Update", "C.Update"}},
        LifecycleCase{"DestroyDuringUpdateIsDeferredToFrameEnd",
                      [] {
                          // B is created first, yet A's recorder is added first, and the expected
                          // Start and Update order follows the recorders. A's Update thus runs
                          // before B's, which lets it request the destruction while B.Update is
                          // still to come in that frame.
                          auto* b = GameObject::Create("B");
                          auto* a = GameObject::Create("A");
                          a->AddComponent<Recorder>()->onUpdate = [b](Recorder& r) {
                              // The count is 1 during the first frame. B is gone by frame 2, so
                              // this guard also keeps the captured raw pointer from being used
                              // again.
                              if (engine::Time::FrameCount() == 1) engine::Destroy(b);
                              (void)r;
                          };
                          b->AddComponent<Recorder>();
                      },
                      2,
                      {"A.Awake", "A.OnEnable", "B.Awake", "B.OnEnable", "A.Start", "B.Start",
                       "A.Update", "B.Update", "B.OnDisable", "B.OnDestroy", "A.Update"}},
        LifecycleCase{"ComponentAddedDuringUpdateStartsNextFrame",
                      [] {
                          auto* a = GameObject::Create("A");
                          a->AddComponent<Recorder>()->onUpdate = [](Recorder& r) {
                              // Without the guard A would create another N on every Update. N
                              // wakes at once, inside A's Update, but its Start and first Update
                              // wait for frame 2, where Start comes ahead of A.Update.
                              if (engine::Time::FrameCount() == 1)
                                  GameObject::Create("N", r.gameObject())->AddComponent<Recorder>();
                          };
                      },
                      2,
                      {"A.Awake", "A.OnEnable", "A.Start", "A.Update", "N.Awake", "N.OnEnable",
                       "N.Start", "A.Update", "N.Update"}},
        LifecycleCase{"DisabledComponentAwakesButDoesNotEnableOrStart",
                      [] {
                          auto* a = GameObject::Create("A");
                          a->SetActive(false);
                          // Disabled while the object is still inactive, so the first activation
                          // already finds it disabled. Awake needs only the active object;
                          // OnEnable, Start and Update need the enabled component as well.
                          a->AddComponent<Recorder>()->SetEnabled(false);
                          a->SetActive(true);
                      },
                      1,
                      {"A.Awake"}},
        LifecycleCase{
            "ReEnableDoesNotAwakeOrStartAgain",
            [] {
                auto* r = GameObject::Create("A")->AddComponent<Recorder>();
                // Toggled before the first frame: OnEnable is logged twice, Awake and Start once
                // each.
                r->SetEnabled(false);
                r->SetEnabled(true);
            },
            1,
            {"A.Awake", "A.OnEnable", "A.OnDisable", "A.OnEnable", "A.Start", "A.Update"}},
        LifecycleCase{"DestroyImmediateIsAtOnceAndNeverAwokenGetsNoOnDestroy",
                      [] {
                          auto* a = GameObject::Create("A");
                          a->AddComponent<Recorder>();
                          auto* sleeping = GameObject::Create("S");
                          // S is never activated, so its recorder never wakes and its destruction
                          // logs nothing, not even OnDestroy. A did wake, and its OnDisable and
                          // OnDestroy must both precede the mark, with no frame in between.
                          sleeping->SetActive(false);
                          sleeping->AddComponent<Recorder>();
                          engine::DestroyImmediate(a);
                          engine::DestroyImmediate(sleeping);
                          Recorder::Events().push_back("--");
                      },
                      1,
                      {"A.Awake", "A.OnEnable", "A.OnDisable", "A.OnDestroy", "--"}},
        LifecycleCase{"SelfDeactivationInsideOnEnableStopsTheCascade",
                      [] {
                          auto* p = GameObject::Create("P");
                          p->SetActive(false);
                          p->AddComponent<Recorder>()->onEnable = [](Recorder& r) {
                              // Runs in the middle of the activation started below. P's OnDisable
                              // follows at once, and C gets no call because its parent is inactive
                              // again when its turn would come. The frame afterwards adds no Start
                              // either.
                              r.gameObject()->SetActive(false);
                          };
                          GameObject::Create("C", p)->AddComponent<Recorder>();
                          p->SetActive(true);
                      },
                      1,
                      {"P.Awake", "P.OnEnable", "P.OnDisable"}}),
    [](const ::testing::TestParamInfo<LifecycleCase>& info) {
        // GoogleTest appends this to the test name, so case names must be unique and hold only
        // letters, digits and underscores.
        return std::string(info.param.name);
    });

// Carries plain data next to raw and weak references, to show what a clone copies and what it
// redirects.
class Holder : public engine::ComponentT<Holder> {
  public:
    std::vector<int> values{1, 2, 3};
    GameObject* inside = nullptr;   // an object of the cloned tree
    GameObject* outside = nullptr;  // an object elsewhere
    engine::Weak<Holder> peer;
    // Offers each reference to the clone map. One that points into the cloned tree is switched to
    // the matching copy, and one that points elsewhere keeps its target. A reference field added
    // to this class has to be listed here too, or the copy would go on pointing into the source
    // tree.
    void RemapReferences(const engine::CloneMap& map) override {
        map.RemapField(inside);
        map.RemapField(outside);
        map.RemapField(peer);
    }
};

TEST(Instantiate, CloneSharesNothingWithItsSource) {
    engine::Engine engine;
    GameObject* other = GameObject::Create("Other");
    GameObject* src = GameObject::Create("Tile");
    GameObject* icon = GameObject::Create("Icon", src);
    GameObject* hidden = GameObject::Create("Hidden", icon);
    // The inactive flag here and the disabled component below are states that the clone has to
    // carry over.
    hidden->SetActive(false);
    Holder* h = src->AddComponent<Holder>();
    h->inside = hidden;
    h->outside = other;
    Holder* hChild = icon->AddComponent<Holder>();
    h->peer = hChild;
    hChild->SetEnabled(false);

    GameObject* parent = GameObject::Create("Parent");
    GameObject* copy = engine::Instantiate(src, parent);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Name(), "Tile(Clone)");
    EXPECT_EQ(copy->Parent(), parent);
    // The path leaves out the root's own name, which matters here since only the root gets the
    // "(Clone)" suffix.
    ASSERT_NE(copy->Find("Icon/Hidden"), nullptr);
    EXPECT_FALSE(copy->Find("Icon/Hidden")->ActiveSelf());
    Holder* hc = copy->GetComponent<Holder>();
    ASSERT_NE(hc, nullptr);
    EXPECT_NE(hc, h);
    EXPECT_EQ(hc->values, h->values);
    EXPECT_EQ(hc->inside, copy->Find("Icon/Hidden"));
    // Other is not part of the cloned tree, so both holders point to the same object.
    EXPECT_EQ(hc->outside, other);
    EXPECT_EQ(hc->peer.Get(), copy->Find("Icon")->GetComponent<Holder>());
    EXPECT_FALSE(hc->peer->Enabled());

    // Changing the copy leaves the source alone, and destroying the source leaves the copy.
    hc->values.push_back(4);
    copy->Find("Icon")->SetName("Changed");
    EXPECT_EQ(h->values.size(), 3u);
    EXPECT_NE(src->Find("Icon"), nullptr);
    // From here on src, h and hidden must not be read. The checks below go through the copy only,
    // and would fail if its references still led into the source.
    engine::DestroyImmediate(src);
    engine.RunFrame();
    EXPECT_EQ(copy->Find("Changed")->GetComponent<Holder>(), hc->peer.Get());
    EXPECT_EQ(hc->inside->Name(), "Hidden");
}

TEST(Instantiate, InactiveTemplateGivesInactiveCopyWithoutLifecycle) {
    engine::Engine engine;
    Recorder::Events().clear();
    GameObject* tmpl = GameObject::Create("T");
    tmpl->SetActive(false);
    tmpl->AddComponent<Recorder>();
    GameObject* copy = engine::Instantiate(tmpl);
    EXPECT_FALSE(copy->ActiveSelf());
    EXPECT_TRUE(Recorder::Events().empty());
    // Activation alone delivers Awake and OnEnable. No frame runs in this test, so no Start is
    // expected.
    copy->SetActive(true);
    EXPECT_EQ(Recorder::Events(),
              (std::vector<std::string>{"T(Clone).Awake", "T(Clone).OnEnable"}));
}

TEST(GameObject, FindAndComponentsInChildrenIncludingInactive) {
    engine::Engine engine;
    GameObject* root = GameObject::Create("Root");
    GameObject* icon = GameObject::Create("Icon", root);
    GameObject* jail = GameObject::Create("Jail", icon);
    GameObject* key = GameObject::Create("Key", jail);
    // Only Jail is switched off. Key below it stays active by its own flag but is inactive in the
    // hierarchy, which the last two checks of this group tell apart.
    jail->SetActive(false);
    key->AddComponent<Holder>();
    root->AddComponent<Holder>();
    EXPECT_EQ(root->Find("Icon/Jail/Key"), key);
    EXPECT_EQ(root->Find("Icon/Nope"), nullptr);
    EXPECT_EQ(key->Path(), "Root/Icon/Jail/Key");
    // The search includes the starting object: Root's own Holder counts, and Key's is skipped
    // under the inactive Jail. That gives 1, or 2 when inactive objects are included.
    EXPECT_EQ(root->GetComponentsInChildren<Holder>().size(), 1u);
    EXPECT_EQ(root->GetComponentsInChildren<Holder>(true).size(), 2u);
    EXPECT_EQ(icon->GetComponentInChildren<Holder>(), nullptr);
    EXPECT_EQ(icon->GetComponentInChildren<Holder>(true), key->GetComponent<Holder>());
    // The upward search starts at the object itself, so Key's own Holder wins over Root's.
    EXPECT_EQ(key->GetComponentInParent<Holder>(), key->GetComponent<Holder>());
    EXPECT_FALSE(key->ActiveInHierarchy());
    EXPECT_TRUE(key->ActiveSelf());

    // Reparenting under a descendant is refused.
    icon->SetParent(key);
    // Key lies below Icon, so accepting the move would have closed a loop and cut both off from
    // Root.
    EXPECT_EQ(icon->Parent(), root);
    GameObject* other = GameObject::Create("Other");
    icon->SetParent(other);
    EXPECT_EQ(root->Find("Icon"), nullptr);
    EXPECT_EQ(other->Find("Icon/Jail/Key"), key);
}

TEST(GameObject, WeakReadsNullAfterDestroy) {
    engine::Engine engine;
    GameObject* a = GameObject::Create("A");
    Holder* h = a->AddComponent<Holder>();
    engine::Weak<GameObject> wa(a);
    engine::Weak<Holder> wh(h);
    engine::Destroy(a);
    // Destroy only marks the object, so the weak references still resolve and a may still be read.
    // After the next frame the raw pointers a and h are dead.
    EXPECT_TRUE(wa);
    EXPECT_TRUE(a->IsDestroying());
    engine.RunFrame();
    EXPECT_FALSE(wa);
    EXPECT_FALSE(wh);
}

TEST(FindObjectOfType, FirstAmongActiveObjectsInCreationOrder) {
    engine::Engine engine;
    GameObject* inactive = GameObject::Create("I");
    inactive->SetActive(false);
    inactive->AddComponent<Holder>();
    Holder* first = GameObject::Create("A")->AddComponent<Holder>();
    GameObject::Create("B")->AddComponent<Holder>();
    // A disabled component is still found, because the search goes by the state of the object and
    // not of the component.
    first->SetEnabled(false);
    EXPECT_EQ(engine::FindObjectOfType<Holder>(), first);
    EXPECT_EQ(engine::FindObjectsOfType<Holder>().size(), 2u);
    EXPECT_EQ(engine::FindObjectsOfType<Holder>(true).size(), 3u);
    EXPECT_EQ(engine::FindObjectOfType<Recorder>(), nullptr);
    // Index 1 is B's holder since results come in creation order and I's is left out as inactive.
    EXPECT_EQ(GameObject::FindActive("B"), engine::FindObjectsOfType<Holder>()[1]->gameObject());
    EXPECT_EQ(GameObject::FindActive("I"), nullptr);
}

}  // namespace

namespace {

// Asks for its parent's destruction from inside its own OnDestroy, the re-entrant case tested
// below.
class DestroysParent : public engine::ComponentT<DestroysParent> {
  public:
    int* destroyed = nullptr;
    void OnDestroy() override {
        // The pointer is used without a null check, so it must be set before the object is
        // destroyed.
        ++*destroyed;
        if (GameObject* p = gameObject()->Parent()) engine::DestroyImmediate(p);
    }
};

TEST(Destroy, DestroyImmediateInsideOnDestroyWaitsForTheRunningDestroy) {
    engine::Engine engine;
    int destroyed = 0;
    GameObject* grand = GameObject::Create("Grand");
    GameObject* parent = GameObject::Create("Parent", grand);
    GameObject* child = GameObject::Create("Child", parent);
    child->AddComponent<DestroysParent>()->destroyed = &destroyed;
    engine::Weak<GameObject> wParent(parent), wGrand(grand);
    engine::DestroyImmediate(child);  // its OnDestroy asks for the parent at once
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(wParent);  // deferred: a destroy was running
    engine.RunFrame();
    EXPECT_FALSE(wParent);
    EXPECT_TRUE(wGrand);
    // Parent has also left Grand's child list. Grand itself survives, since OnDestroy asked only
    // for the direct parent of Child.
    EXPECT_EQ(grand->ChildCount(), 0u);
}

}  // namespace
