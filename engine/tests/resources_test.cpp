/*
 * Runs the resource loader on a temporary folder filled anew for each test, so results do not
 * depend on the game's own files. The fixture points the global root at that folder and collects
 * error messages, which the tests count to see that a failed load reports exactly once.
 * Asynchronous loads complete through the engine's frame loop, and templates are built by
 * registered functions and cloned into the scene.
 */
#include "engine/Resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Object.h"
#include "engine/Scene.h"
#include "engine/WorkerPool.h"
#include "engine/tests/TempDir.h"

namespace {

struct PopUpSettings {
    int poolSize = 0;
    std::string prefab;
};
// Found by nlohmann::json through argument-dependent lookup. The at() calls throw on a missing
// key, so incomplete settings fail to load and do not silently keep the defaults.
void from_json(const nlohmann::json& j, PopUpSettings& s) {
    j.at("poolSize").get_to(s.poolSize);
    j.at("prefab").get_to(s.prefab);
}

class ResourcesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir.Write("PopUps/PopUpSettings.json",
                  R"({"poolSize": 3, "prefab": "PopUpPrefabs/PopUpObject"})");
        dir.Write("Toast/ToastSettings/ToastSettings.json", R"({"poolSize": 5})");
        dir.Write("Localization/Template.csv", "key,en\n<LEVEL>,Level\n");
        dir.Write("Broken/Broken.json", "{ not json");
        dir.Write("secret.json", "{}");
        engine::Resources::SetRoot(dir.Path());
        // The sink captures this, so TearDown has to put the previous one back before the fixture
        // is destroyed.
        previous = engine::SetLogSink([this](engine::LogLevel l, std::string_view m) {
            if (l == engine::LogLevel::Error) errors.emplace_back(m);
        });
    }
    void TearDown() override {
        engine::SetLogSink(previous);
        // The root is global state, so later tests would otherwise keep looking in this test's
        // folder.
        engine::Resources::SetRoot(GAME_RESOURCES_DIR);
    }
    TempDir dir;
    engine::LogSink previous;
    std::vector<std::string> errors;
};

TEST_F(ResourcesTest, SettingsTextAndMissingOrBrokenResources) {
    auto s = engine::Resources::LoadSettings<PopUpSettings>("PopUpSettings");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->poolSize, 3);
    // A backslash works as a folder separator, and a bare name such as "PopUpSettings" is found
    // inside its subfolder.
    EXPECT_EQ(engine::Resources::LoadJson("ToastSettings\\ToastSettings")->at("poolSize"), 5);
    EXPECT_EQ(*engine::Resources::LoadText("Template"), "key,en\n<LEVEL>,Level\n");
    EXPECT_TRUE(errors.empty());

    struct Bad {
        const char* name;
        const char* logged;
    } bad[] = {{"Nowhere", "no resource named 'Nowhere'"},
               {"Broken", "not valid JSON"},
               {"../etc/passwd", "refused"},
               {"/etc/passwd", "refused"}};
    for (const Bad& b : bad) {
        errors.clear();
        EXPECT_FALSE(engine::Resources::LoadJson(b.name)) << b.name;
        ASSERT_EQ(errors.size(), 1u) << b.name;
        EXPECT_NE(errors[0].find(b.logged), std::string::npos) << errors[0];
    }
    errors.clear();
    // This file has poolSize but no prefab, so from_json throws: the result is empty and one error
    // is logged.
    EXPECT_FALSE(engine::Resources::LoadSettings<PopUpSettings>("ToastSettings/ToastSettings"));
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(ResourcesTest, AsyncLoadCompletesOnALaterFrame) {
    engine::Engine engine;
    auto t = engine::Resources::LoadJsonAsync("PopUpSettings");
    auto missing = engine::Resources::LoadTextAsync("Nowhere");
    engine::WorkerPool::Shared().WaitIdle();
    // The pool is idle, yet the task stays open, because completion is handed over only when a
    // frame runs.
    EXPECT_FALSE(t.IsDone());
    engine.RunFrame();  // the request came before frame 1: done in frame 1
    ASSERT_TRUE(t.IsDone());
    EXPECT_EQ(t.Result()->at("poolSize"), 3);
    ASSERT_TRUE(missing.IsDone());
    // A missing resource still completes its task, with an empty result, so a waiting caller is
    // not left hanging.
    EXPECT_FALSE(missing.Result().has_value());
}

class Popup : public engine::ComponentT<Popup> {
  public:
    int awakes = 0;
    void Awake() override { ++awakes; }
};

TEST_F(ResourcesTest, TemplatesByNameAreNeverLiveAndCloneIntoScenes) {
    engine::Engine engine;
    engine::Resources::RegisterTemplate("PopUpPrefabs/PopUpObject", [](engine::GameObject* root) {
        root->AddComponent<Popup>();
        engine::GameObject::Create("Panel", root);
    });
    engine::GameObject* prefab = engine::Resources::LoadTemplate("PopUpPrefabs\\PopUpObject");
    ASSERT_NE(prefab, nullptr);
    // The same pointer for both spellings shows that the template is built once and then reused.
    EXPECT_EQ(prefab, engine::Resources::LoadTemplate("PopUpPrefabs/PopUpObject"));
    EXPECT_EQ(prefab->Name(), "PopUpObject");
    EXPECT_FALSE(prefab->ActiveInHierarchy());
    EXPECT_EQ(prefab->GetComponent<Popup>()->awakes, 0);
    EXPECT_EQ(engine::FindObjectOfType<Popup>(), nullptr);
    // Even a search that includes inactive objects must not see templates.
    EXPECT_TRUE(engine::FindObjectsOfType<Popup>(true).empty());

    engine::GameObject* copy = engine::Instantiate(prefab);
    EXPECT_TRUE(copy->ActiveInHierarchy());
    // Awake ran inside Instantiate, before any frame.
    EXPECT_EQ(copy->GetComponent<Popup>()->awakes, 1);
    EXPECT_NE(copy->Find("Panel"), nullptr);
    EXPECT_EQ(engine::FindObjectOfType<Popup>(), copy->GetComponent<Popup>());

    EXPECT_EQ(engine::Resources::LoadTemplate("Missing"), nullptr);
    EXPECT_EQ(errors.size(), 1u);
    auto later = engine::Resources::LoadTemplateAsync("PopUpPrefabs/PopUpObject");
    // The template already exists, but the task still waits for a frame.
    EXPECT_FALSE(later.IsDone());
    engine.RunFrame();
    ASSERT_TRUE(later.IsDone());
    EXPECT_EQ(later.Result(), prefab);
}

}  // namespace
