#pragma once
// A headless engine with the presentation layer, one screen canvas and the traces collected,
// for the screen tutorials' tests; and a part whose enter and exit the test ends by hand.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Engine.h"
#include "engine/Time.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/UISystem.h"
#include "framework/Trace.h"
#include "gameflow/flow/GameFlow.h"
#include "tutorial/screen/Tutorial.h"
#include "ui/widgets/Builders.h"

class ScreenTutorialTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Trace::SetGate(nullptr);
        Trace::SetEcho(true);
        Trace::SetDeviceLogSink([this](std::string_view line) { logs.emplace_back(line); });
        engine::UIScreen::Set(1080, 1920, 0);
        eng = std::make_unique<engine::Engine>();
        engine::UISystem::Get().Install(*eng);
        Tutorial::ResetStaticState();
        root = engine::GameObject::Create("Canvas");
        canvas = root->AddComponent<engine::Canvas>();
        engine::UISystem::Get().UpdateLayout();
    }
    void TearDown() override {
        // The registry's listeners belong to the test body, gone by now.
        Tutorial::ResetStaticState();
        engine::UISystem::Get().Uninstall();
        engine::Time::SetTimeScale(1);
        eng.reset();
        GameFlow_Template::ResetStaticState();
        Tutorial::ResetStaticState();
        Trace::SetDeviceLogSink(nullptr);
        Trace::SetEcho(false);
    }
    void Frames(int n) {
        for (int k = 0; k < n; ++k) eng->RunFrame();
    }
    bool Logged(const std::string& text) const {
        for (const auto& l : logs)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    int CountLogged(const std::string& text) const {
        int n = 0;
        for (const auto& l : logs) n += l.find(text) != std::string::npos;
        return n;
    }
    // A tutorial on a new object under the canvas, its panel a child, built inactive and then
    // shown as a screen's builder does; its parts are added by the test.
    Tutorial* MakeTutorial(const std::string& alias, engine::GameObject** panelOut = nullptr) {
        engine::GameObject* host = widgets::Stretch("Tut_" + alias, root);
        host->SetActive(false);
        engine::GameObject* panel = widgets::Stretch("Panel", host);
        auto* t = host->AddComponent<Tutorial>();
        t->Alias = alias;
        t->MainPanel = panel;
        host->SetActive(true);
        if (panelOut) *panelOut = panel;
        return t;
    }
    // A game flow with a profile that is never written.
    Profile& TestProfile() {
        GameFlow_Template::SetDevelopmentBuild(true);
        return *GameFlow_Template::i()->Profile;
    }
    std::unique_ptr<engine::Engine> eng;
    engine::GameObject* root = nullptr;
    engine::Canvas* canvas = nullptr;
    std::vector<std::string> logs;
};

// A part that enters and exits until the test says so (or at once when `instant`), writing
// what happens to `log`.
class HandPart : public TutorialComponent {
  public:
    std::vector<std::string>* log = nullptr;
    std::string name;
    bool instant = false;
    bool entering = false, exiting = false;
    int starts = 0, ends = 0, resets = 0, allStarted = 0;

    void StartComponent(Tutorial*, std::function<void()> cb) override {
        ++starts;
        Write("start");
        startCb_ = std::move(cb);
        entering = true;
        if (instant) EnterDone();
    }
    void EndComponent(std::function<void()> cb) override {
        ++ends;
        Write("end");
        endCb_ = std::move(cb);
        exiting = true;
        if (instant) ExitDone();
    }
    void TutorialStartedAfterAnimations() override {
        ++allStarted;
        Write("allStarted");
    }
    void TutorialFinishedAfterAnimations() override {
        ++resets;
        Write("reset");
    }
    bool IsAnimating() const override { return entering || exiting; }
    float AnimTime() const override { return 0.5f; }
    float AnimationDelay() const override { return 0; }
    void EnterDone() {
        entering = false;
        Write("started");
        auto cb = std::move(startCb_);
        ReportStarted(cb);
    }
    void ExitDone() {
        exiting = false;
        Write("ended");
        auto cb = std::move(endCb_);
        ReportEnded(cb);
    }

  private:
    void Write(const std::string& what) {
        if (log) log->push_back(name + ":" + what);
    }
    std::function<void()> startCb_, endCb_;
};
