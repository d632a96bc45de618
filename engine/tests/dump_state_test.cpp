/*
 * Builds a small scene and a persistent object, writes the state dump to a file and parses it back
 * to check paths, flags and component fields. The scene must be registered before it is loaded,
 * and the frames run before the dump so that its frame number can be checked too.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/DumpState.h"
#include "engine/Engine.h"
#include "engine/Object.h"
#include "engine/Scene.h"
#include "engine/tests/TempDir.h"

namespace {

class Label : public engine::ComponentT<Label> {
  public:
    std::string text = "Match Duel";
    // Adds the component's own field to the entry that also holds its type and enabled flag.
    void DumpState(nlohmann::json& out) const override { out["text"] = text; }
};

TEST(DumpState, ListsObjectsWithPathsFlagsAndComponentFields) {
    engine::Engine engine;
    engine::SceneManager::RegisterScene("Splash", [](engine::Scene&) {
        auto* canvas = engine::GameObject::Create("Canvas");
        engine::GameObject::Create("Title", canvas)->AddComponent<Label>();
        engine::GameObject::Create("Hidden", canvas)->SetActive(false);
    });
    engine::SceneManager::LoadScene("Splash");
    // Moves the object out of Splash into a scene of its own, which is why the dump lists two
    // scenes.
    engine::DontDestroyOnLoad(engine::GameObject::Create("Keeper"));
    engine.RunFrames(3);
    TempDir dir;
    std::string file = (dir.Path() / "state.json").string();
    ASSERT_TRUE(engine::WriteDumpState(file));
    nlohmann::json j = nlohmann::json::parse(std::ifstream(file));
    EXPECT_EQ(j["frame"], 3);
    EXPECT_EQ(j["activeScene"], "Splash");
    ASSERT_EQ(j["scenes"].size(), 2u);
    const auto& objects = j["scenes"][0]["objects"];
    // Canvas, Title and Hidden, in that order; the inactive object is listed too, and the indexes
    // below rely on it.
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[1]["path"], "Canvas/Title");
    EXPECT_EQ(objects[1]["components"][0]["type"], "(anonymous namespace)::Label");
    EXPECT_EQ(objects[1]["components"][0]["text"], "Match Duel");
    EXPECT_EQ(objects[1]["components"][0]["enabled"], true);
    EXPECT_EQ(objects[2]["activeSelf"], false);
    EXPECT_EQ(j["scenes"][1]["name"], "DontDestroyOnLoad");
    EXPECT_EQ(j["scenes"][1]["objects"][0]["path"], "Keeper");
    EXPECT_FALSE(engine::WriteDumpState((dir.Path() / "no/such/dir/x.json").string()));
    // A device that accepts the open but not the bytes.
    if (std::ifstream("/dev/full")) {
        // Output can sit in a buffer, so the error may show only when the stream is flushed.
        EXPECT_FALSE(engine::WriteDumpState("/dev/full"));
    }
}

}  // namespace
