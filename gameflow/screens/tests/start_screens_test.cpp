// The loading screen's timing, label and interstitial wait, and the no-connection pop-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/gfx/tests/ui_fixture.h"
#include "framework/GEvents.h"
#include "framework/Trace.h"
#include "gameflow/flow/GameFlow.h"
#include "gameflow/screens/StartScreens.h"
#include "ui/localization/Localization.h"

namespace {

class Screens : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        GameFlow_Template::ResetStaticState();
        GameFlow_Template::SetDevelopmentBuild(true);
        RegisterStartScreens();
        Localization::Translate("<LOADING>");  // the tables load at the first use
        engine::SceneManager::RegisterScene("Target", [](engine::Scene&) { engine::GameObject::Create("TargetThing"); });
        Trace::SetEcho(true);
        previous = engine::SetLogSink([this](engine::LogLevel, std::string_view m) { logs.emplace_back(m); });
        engine::SceneManager::LoadScene("LoadingScene", engine::LoadSceneMode::Additive);
        eng->RunFrames(2);
        ASSERT_TRUE(LoadingScreenManager::instance());
    }
    void TearDown() override {
        engine::SetLogSink(previous);
        Trace::SetEcho(false);
        LoadingScreenManager::ResetStaticState();
        GameFlow_Template::ResetStaticState();
        UiTest::TearDown();
    }
    bool Logged(const std::string& part) const {
        for (const auto& l : logs)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    bool TargetActive() const {
        engine::Scene* s = engine::SceneManager::GetActiveScene();
        return s && s->Name() == "Target";
    }
    engine::LogSink previous;
    std::vector<std::string> logs;
};

TEST_F(Screens, TheLoadingScreenHoldsTheSceneAboutTwoSecondsAndCyclesItsLabel) {
    LoadingScreenManager* ls = LoadingScreenManager::instance();
    int callbacks = 0;
    ASSERT_TRUE(LoadingScreenManager::LoadScene("LoadingScene", "Target", [&] { ++callbacks; }));
    // A second request while it loads is refused.
    EXPECT_FALSE(LoadingScreenManager::LoadScene("LoadingScene", "Target", [&] { ++callbacks; }));
    std::vector<std::string> labels;
    int frames = 0, activatedAt = -1;
    while (ls->isLoading() && frames < 600) {
        const std::string text = ls->loadingText->text();
        if (labels.empty() || labels.back() != text) labels.push_back(text);
        eng->RunFrame();
        ++frames;
        if (activatedAt < 0 && TargetActive()) activatedAt = frames;
    }
    // Activation after the two 1-s delays and the frames around them; hidden one frame later.
    EXPECT_GE(activatedAt, 120);
    EXPECT_LE(activatedAt, 126);
    EXPECT_EQ(frames, activatedAt + 1);
    EXPECT_EQ(callbacks, 1);
    // "<LOADING>" with 0 to 3 dots, a step every 0.3 s: ~7 steps in 2 s.
    ASSERT_GE(labels.size(), 5u);
    // (The tables load while the first steps show, so the word may change; the dots follow.)
    for (std::size_t n = 0; n < labels.size(); ++n) {
        const std::string& l = labels[n];
        const std::size_t word = l.find_last_not_of('.');
        EXPECT_EQ(l.size() - word - 1, n % 4) << l;
    }
    EXPECT_GE(ls->labelSteps(), 6);
    EXPECT_LE(ls->labelSteps(), 8);
}

TEST_F(Screens, AnInterstitialThatNeverComesReleasesTheScreenAfterThreeSeconds) {
    LoadingScreenManager* ls = LoadingScreenManager::instance();
    // An ad asks the screen to wait while the new scene starts.
    const int token = engine::SceneManager::AddSceneLoadedListener([](engine::Scene& s, engine::LoadSceneMode) {
        if (s.Name() == "Target" && LoadingScreenManager::AtAStart) LoadingScreenManager::WaitInterstitial = true;
    });
    ASSERT_TRUE(LoadingScreenManager::LoadScene("LoadingScene", "Target", nullptr));
    int frames = 0, activatedAt = -1;
    while (ls->isLoading() && frames < 900) {
        eng->RunFrame();
        ++frames;
        if (activatedAt < 0 && TargetActive()) activatedAt = frames;
    }
    engine::SceneManager::RemoveListener(token);
    ASSERT_GT(activatedAt, 0);
    EXPECT_GE(frames - activatedAt, 180);
    EXPECT_LE(frames - activatedAt, 184);
    EXPECT_TRUE(Logged("Interstitial Timeout, disabling Loading Screen"));
    EXPECT_FALSE(LoadingScreenManager::WaitInterstitial);
}

TEST_F(Screens, TheNoConnectionAdviceRunsItsActionOncePerAdvice) {
    auto* popup = engine::FindObjectOfType<NoConnectionPopUp>();
    ASSERT_TRUE(popup);
    int retries = 0;
    GEvent_ShowNoConnectionAdvice advice;
    advice.showButton = true;
    advice.callback = [&] { ++retries; };
    advice.FireEvent();
    EXPECT_TRUE(popup->Showing());
    // A double click: the second press lands while the pop-up closes.
    popup->retryBtn->OnClickDown_zero.Invoke();
    popup->retryBtn->OnClickDown_zero.Invoke();
    eng->RunFrames(3);
    popup->retryBtn->OnClickDown_zero.Invoke();
    eng->RunFrames(120);  // the exit animation (or its time-out) ends
    EXPECT_EQ(retries, 1);
    EXPECT_FALSE(popup->Showing());
    // A new advice gets its own single run.
    GEvent_ShowNoConnectionAdvice again;
    again.showButton = true;
    again.callback = [&] { ++retries; };
    again.FireEvent();
    popup->retryBtn->OnClickDown_zero.Invoke();
    eng->RunFrames(120);
    popup->retryBtn->OnClickDown_zero.Invoke();
    EXPECT_EQ(retries, 2);
}

}  // namespace
