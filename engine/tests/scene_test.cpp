/*
 * Drives scene loading through the engine and checks which objects survive, when a load takes
 * effect and in what order callbacks arrive. Each test builds an Engine and registers two scenes
 * of one root object. The Recorder on a root writes lifecycle calls into a shared event list, so a
 * test clears that list just before the step it measures. Asynchronous operations advance as
 * frames are run, so the tests run a set number of frames and look at the state in between.
 */
#include "engine/Scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Object.h"
#include "engine/Time.h"
#include "engine/tests/Recorder.h"

using engine::GameObject;
using engine::LoadSceneMode;
using engine::SceneManager;

namespace {

// Carries no behaviour; it gives FindObjectOfType a type that only the persistent object holds.
class Marker : public engine::ComponentT<Marker> {};

// Stores a builder for each scene without creating anything yet. The root and its Recorder come
// into being when the scene is loaded, which is why GameRoot.Awake shows up in the events after
// the load.
void RegisterTwo() {
    SceneManager::RegisterScene(
        "Menu", [](engine::Scene&) { GameObject::Create("MenuRoot")->AddComponent<Recorder>(); });
    SceneManager::RegisterScene(
        "Game", [](engine::Scene&) { GameObject::Create("GameRoot")->AddComponent<Recorder>(); });
}

TEST(Scenes, PersistentObjectsSurviveASceneChange) {
    engine::Engine engine;
    RegisterTwo();
    ASSERT_TRUE(SceneManager::LoadScene("Menu"));
    GameObject* keeper = GameObject::Create("_SoundSystem");
    keeper->AddComponent<Marker>();
    GameObject* child = GameObject::Create("Child", keeper);
    engine::DontDestroyOnLoad(child);  // moves the whole root
    // A weak handle is needed because the next load destroys this object; it then reads as false,
    // where a raw pointer would dangle.
    engine::Weak<GameObject> menuRoot(SceneManager::GetActiveScene()->GetRootGameObjects()[0]);
    // Drops the events of the first load, so the list compared below holds only the change from
    // Menu to Game.
    Recorder::Events().clear();
    ASSERT_TRUE(SceneManager::LoadScene("Game"));
    EXPECT_FALSE(menuRoot);
    EXPECT_EQ(SceneManager::GetActiveScene()->Name(), "Game");
    EXPECT_EQ(keeper->GetScene(), &SceneManager::PersistentScene());
    EXPECT_TRUE(keeper->ActiveInHierarchy());
    EXPECT_NE(engine::FindObjectOfType<Marker>(), nullptr);
    // The old scene is torn down completely before the new root wakes, and the persistent objects
    // add nothing because they carry no Recorder.
    EXPECT_EQ(Recorder::Events(),
              (std::vector<std::string>{"MenuRoot.OnDisable", "MenuRoot.OnDestroy",
                                        "GameRoot.Awake", "GameRoot.OnEnable"}));
    // Finding the child by its path shows that it kept its parent when the root moved.
    EXPECT_EQ(GameObject::FindActive("_SoundSystem/Child"), child);
}

TEST(Scenes, AsyncLoadWithHeldActivation) {
    engine::Engine engine;
    RegisterTwo();
    SceneManager::LoadScene("Menu");
    std::vector<std::string> notes;
    // The previous scene is passed by name rather than by reference; in the order expected at the
    // end of this test it has already been unloaded when this listener runs.
    SceneManager::AddActiveSceneChangedListener([&](const std::string& prev, engine::Scene& next) {
        notes.push_back("active:" + prev + ">" + next.Name());
    });
    SceneManager::AddSceneUnloadedListener(
        [&](const std::string& n) { notes.push_back("unloaded:" + n); });
    SceneManager::AddSceneLoadedListener(
        [&](engine::Scene& s, LoadSceneMode) { notes.push_back("loaded:" + s.Name()); });

    Recorder::Events().clear();
    auto op = SceneManager::LoadSceneAsync("Game", LoadSceneMode::Single);
    ASSERT_TRUE(op);
    // Has to be set before the first frame, or the load could activate while the frames below run.
    op->SetAllowSceneActivation(false);
    bool completed = false;
    op->OnCompleted([&](engine::AsyncOperation&) { completed = true; });
    // Progress goes 0.0 before a frame, 0.5 after one, 0.9 while activation is held back and 1.0
    // once the scene is active.
    EXPECT_FLOAT_EQ(op->Progress(), 0.0f);
    engine.RunFrame();
    EXPECT_FLOAT_EQ(op->Progress(), 0.5f);
    engine.RunFrames(10);
    EXPECT_FLOAT_EQ(op->Progress(), 0.9f);
    EXPECT_FALSE(op->IsDone());
    EXPECT_FALSE(completed);
    // Built but not activated: no lifecycle calls, old scene still up, not findable.
    for (const std::string& e : Recorder::Events())
        EXPECT_EQ(e.rfind("GameRoot", 0), std::string::npos) << e;
    EXPECT_EQ(SceneManager::GetSceneByName("Game"), nullptr);
    EXPECT_EQ(GameObject::FindActive("GameRoot"), nullptr);

    op->SetAllowSceneActivation(true);
    // One frame is enough here because the scene is already built and waits only for permission.
    engine.RunFrame();
    EXPECT_TRUE(op->IsDone());
    EXPECT_TRUE(completed);
    EXPECT_FLOAT_EQ(op->Progress(), 1.0f);
    EXPECT_EQ(SceneManager::GetActiveScene()->Name(), "Game");
    EXPECT_EQ(SceneManager::SceneCount(), 1);
    EXPECT_EQ(notes,
              (std::vector<std::string>{"unloaded:Menu", "active:Menu>Game", "loaded:Game"}));
}

TEST(Scenes, AdditiveLoadAndUnload) {
    engine::Engine engine;
    RegisterTwo();
    SceneManager::LoadScene("Menu");
    SceneManager::LoadScene("Game", LoadSceneMode::Additive);
    EXPECT_EQ(SceneManager::SceneCount(), 2);
    EXPECT_EQ(SceneManager::GetActiveScene()->Name(), "Menu");
    EXPECT_NE(GameObject::FindActive("GameRoot"), nullptr);
    auto op = SceneManager::UnloadSceneAsync("Game");
    ASSERT_TRUE(op);
    // No frame has run since Game's unload was accepted, yet that pending unload already counts,
    // so Menu is the last scene left and the request yields no operation.
    EXPECT_FALSE(SceneManager::UnloadSceneAsync("Menu"));  // would leave no scene
    engine.RunFrame();
    EXPECT_TRUE(op->IsDone());
    EXPECT_EQ(SceneManager::SceneCount(), 1);
    EXPECT_EQ(GameObject::FindActive("GameRoot"), nullptr);
    // A name that was not registered makes the load return false.
    EXPECT_FALSE(SceneManager::LoadScene("Nowhere"));
}

TEST(Scenes, SyncLoadInsideAFrameHappensAtTheFrameEnd) {
    engine::Engine engine;
    RegisterTwo();
    SceneManager::LoadScene("Menu");
    auto* r = GameObject::Create("Switcher")->AddComponent<Recorder>();
    // Has to be captured inside the callback, since the switch is over by the time RunFrame
    // returns.
    bool stillMenuAfterCall = false;
    r->onUpdate = [&](Recorder&) {
        // The count reads 1 during the first frame of a new Engine, so the load is requested once.
        if (engine::Time::FrameCount() != 1) return;
        SceneManager::LoadScene("Game");
        stillMenuAfterCall = SceneManager::GetActiveScene()->Name() == "Menu";
    };
    engine.RunFrame();
    EXPECT_TRUE(stillMenuAfterCall);
    EXPECT_EQ(SceneManager::GetActiveScene()->Name(), "Game");
}

}  // namespace

namespace {

// Starts a coroutine that requests an additive load, suspends until the operation completes and
// then logs the frame number at which it resumed.
class Loader : public engine::ComponentT<Loader> {
  public:
    // Borrowed from the test. It must be set before the load completes, because Load writes
    // through it.
    std::vector<std::string>* log = nullptr;
    void Start() override { StartCoroutine(Load()); }
    engine::Routine Load() {
        auto op = SceneManager::LoadSceneAsync("Game", LoadSceneMode::Additive);
        co_await engine::WaitForAsync(op);
        log->push_back("loaded@" + std::to_string(engine::Time::FrameCount()));
    }
};

TEST(Scenes, RoutineWaitsForAnAsyncLoad) {
    engine::Engine engine;
    RegisterTwo();
    std::vector<std::string> log;
    engine::DontDestroyOnLoad(GameObject::Create("Loader"));
    GameObject::FindActive("Loader")->AddComponent<Loader>()->log = &log;
    engine.RunFrames(4);
    // Four frames are run, but the single entry must name frame 3: start, load and resume take
    // three frames together, and the routine resumes once.
    EXPECT_EQ(log, (std::vector<std::string>{"loaded@3"}));
    EXPECT_NE(SceneManager::GetSceneByName("Game"), nullptr);
}

}  // namespace
