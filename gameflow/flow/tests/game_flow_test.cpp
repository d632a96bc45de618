#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/tests/TempDir.h"
#include "framework/Trace.h"
#include "framework/VelmorController.h"
#include "gameflow/flow/GameFlow.h"
#include "gameflow/profile/ProfileServices.h"

namespace {

class GameFlow : public ::testing::Test {
  protected:
    void SetUp() override {
        GameFlow_Template::ResetStaticState();
        engine::Application::SetPersistentDataPath(dir.Path());
        Trace::SetEcho(true);
        previous = engine::SetLogSink(
            [this](engine::LogLevel, std::string_view m) { logs.emplace_back(m); });
    }
    void TearDown() override {
        engine::SetLogSink(previous);
        GameFlow_Template::ResetStaticState();
        ProfileServices::Reset();
        VelmorController::ResetStaticState();
    }
    bool Logged(const std::string& part) const {
        for (const auto& l : logs)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    TempDir dir;
    engine::LogSink previous;
    std::vector<std::string> logs;
};

TEST_F(GameFlow, DevelopmentBuildMakesAnUnsaveableTestInstance) {
    engine::Engine eng;
    GameFlow_Template::SetDevelopmentBuild(true);
    EXPECT_TRUE(GameFlow_Template::isInstaceNull());
    EXPECT_FALSE(GameFlow_Template::isThisInstanceTest());
    GameFlow_Template* flow = GameFlow_Template::i();
    ASSERT_NE(flow, nullptr);
    EXPECT_TRUE(GameFlow_Template::isThisInstanceTest());
    EXPECT_FALSE(GameFlow_Template::isInstaceNull());
    ASSERT_TRUE(flow->Profile);
    EXPECT_FALSE(flow->Profile->Save());
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "ProfileFile.dat"));
    EXPECT_EQ(GameFlow_Template::i(), flow);
}

TEST_F(GameFlow, ReleaseBuildAnswersNoneWithAnError) {
    engine::Engine eng;
    GameFlow_Template::SetDevelopmentBuild(false);
    EXPECT_EQ(GameFlow_Template::i(), nullptr);
    EXPECT_FALSE(GameFlow_Template::isThisInstanceTest());
    EXPECT_TRUE(Logged("GameFlow: no game flow exists")) << testing::PrintToString(logs);
    EXPECT_TRUE(GameFlow_Template::isInstaceNull());
}

TEST_F(GameFlow, ANewProfileIsSavedAtOnceAndStaysNewUntilFirstSeen) {
    engine::Engine eng;
    auto* flow = engine::GameObject::Create("Flow")->AddComponent<GameFlow_Template>();
    EXPECT_EQ(GameFlow_Template::i(), flow);
    EXPECT_FALSE(GameFlow_Template::isThisInstanceTest());
    flow->LoadData();
    ASSERT_TRUE(flow->Profile);
    EXPECT_TRUE(flow->Profile->NewProfile);
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "ProfileFile.dat"));
    flow->Profile->Settings.ChosenLanguage = Language::German;
    ASSERT_TRUE(flow->Profile->Save());

    flow->LoadData();
    EXPECT_TRUE(flow->Profile->NewProfile);
    EXPECT_EQ(flow->Profile->Settings.ChosenLanguage, Language::German);
    flow->CheckIfNewProfile();
    flow->LoadData();
    EXPECT_FALSE(flow->Profile->NewProfile);
    EXPECT_EQ(flow->Profile->Settings.ChosenLanguage, Language::German);
}

TEST_F(GameFlow, EscapeRaisesTheBackEventOnceWithThePopUpFlag) {
    engine::Engine eng;
    auto* flow = engine::GameObject::Create("Flow")->AddComponent<GameFlow_Template>();
    std::vector<bool> calls;
    auto token = GameFlow_Template::OnAndroidBackButtonPress.Add(
        [&](bool popUp) { calls.push_back(popUp); });
    bool popUpShowing = true;
    GameFlow_Template::IsAnyPopUpActive = [&] { return popUpShowing; };
    std::vector<engine::ScriptedEvent> script;
    std::string error;
    ASSERT_TRUE(engine::ScriptedInput::Parse("2 key Escape\n5 key Escape\n8 key Escape\n", script,
                                             error));
    engine::ScriptedInput::Set(script);
    for (int f = 0; f < 4; ++f) eng.RunFrame();
    EXPECT_EQ(calls, std::vector<bool>{true});
    popUpShowing = false;
    for (int f = 0; f < 3; ++f) eng.RunFrame();
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));
    flow->NoAndroidBack = true;
    for (int f = 0; f < 3; ++f) eng.RunFrame();
    EXPECT_EQ(calls.size(), 2u);
    GameFlow_Template::OnAndroidBackButtonPress.Remove(token);
    engine::ScriptedInput::Clear();
}

TEST_F(GameFlow, TheDeveloperSceneStartsOnceTheLoaderIsGone) {
    engine::Engine eng;
    int built = 0;
    engine::SceneManager::RegisterScene("DevScene", [&](engine::Scene&) { ++built; });
    GameFlow_Template::SetDeveloperScene("DevScene");
    engine::GameObject* host = engine::GameObject::Create("Host");
    engine::DontDestroyOnLoad(host);
    auto* flow = host->AddComponent<GameFlow_Template>();
    engine::GameObject::Create("Loader")->AddComponent<VelmorController>();
    flow->LoadData();
    // The loader starts the listed modules (none registered here) and then removes itself.
    int frames = 0;
    while (engine::FindObjectOfType<VelmorController>() && frames < 600) {
        EXPECT_EQ(built, 0);
        eng.RunFrame();
        ++frames;
    }
    ASSERT_LT(frames, 600);
    eng.RunFrame();
    eng.RunFrame();
    EXPECT_EQ(built, 1);
    ASSERT_NE(engine::SceneManager::GetActiveScene(), nullptr);
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->Name(), "DevScene");
    for (int f = 0; f < 3; ++f) eng.RunFrame();
    EXPECT_EQ(built, 1);
}

}  // namespace
