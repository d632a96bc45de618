/*
 * Builds a fresh engine, screen and camera for each test and feeds scripted touches into it. A
 * derived fixture or test fills the page list and changes settings first, then calls Start, after
 * which frames are run directly or through Script. The screen, input, orientation and scroll
 * manager keep static state that outlives the engine, so it is reset on both sides of a test.
 */
#pragma once
// A small map for the camera's tests: a main camera with the scroll manager and pages as
// world-space canvases 2160 canvas pixels (10 world units) high, on a fixed-step engine.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/UISystem.h"
#include "menus/levelsmap/camera/LevelsMenuScrollManager.h"
#include "ui/gestures/TouchManager.h"
#include "ui/screen/ResolutionChecker.h"

class MapCameraFixture : public ::testing::Test {
  protected:
    // 2160 canvas pixels times this scale are 10 units, the height of the view at orthographic
    // size 5. The default width of 1215 gives 5.625 units, the view's width on a 1080x1920 screen.
    static constexpr float kPageScale = 10.0f / 2160.0f;
    std::unique_ptr<engine::Engine> eng;
    engine::GameObject* camObj = nullptr;
    engine::Camera* cam = nullptr;
    LevelsMenuScrollManager* scroll = nullptr;

    void SetUp() override { Build(1080, 1920); }
    void TearDown() override {
        engine::ScriptedInput::Clear();
        // The UI system is uninstalled while the engine it was installed on still exists; the
        // engine goes next, and the statics last.
        engine::UISystem::Get().Uninstall();
        eng.reset();
        LevelsMenuScrollManager_Template::ResetStaticState();
        ResolutionChecker::ResetStaticState();
        TouchManager::ResetStaticState();
        engine::Input::Reset();
        engine::Screen::Reset();
    }
    void Build(int w, int h) {
        engine::Screen::Configure(w, h, 420);
        ResolutionChecker::ResetStaticState();
        ResolutionChecker::ScreenOrientation = w > h ? Orientation::Landscape : Orientation::Portrait;
        TouchManager::ResetStaticState();
        LevelsMenuScrollManager_Template::ResetStaticState();
        eng = std::make_unique<engine::Engine>();
        engine::UISystem::Get().Install(*eng);
        camObj = engine::GameObject::Create("Main Camera");
        engine::RectTransform::Of(camObj)->sizeDelta = {0, 0};
        cam = camObj->AddComponent<engine::Camera>();
        cam->orthographicSize = 5;
        scroll = camObj->AddComponent<LevelsMenuScrollManager>();
        scroll->Max_Portrait_Zoom = scroll->Max_Landscape_Zoom = 5;
        scroll->Min_Portrait_Zoom = scroll->Min_Landscape_Zoom = 2;
    }
    // A page canvas with its centre at a world position.
    engine::GameObject* Page(const std::string& name, engine::Vector3 at, float width = 1215) {
        auto* go = engine::GameObject::Create(name);
        auto* canvas = go->AddComponent<engine::Canvas>();
        canvas->renderMode = engine::Canvas::RenderMode::WorldSpace;
        canvas->worldCamera = cam;
        auto* rt = engine::RectTransform::Of(go);
        rt->sizeDelta = {width, 2160};
        rt->localScale = {kPageScale, kPageScale, 1};
        rt->SetPosition(at);
        return go;
    }
    // Three portrait pages one under the other (the first on top) and free scroll.
    void FreeScrollMap(int pages = 3) {
        // Page centres lie 10 units apart (0, -10, -20), so neighbours touch without a gap.
        scroll->Mode = ScrollManagerScrollModeEnum::FreeScrollBETA;
        for (int i = 0; i < pages; ++i)
            scroll->TileCanvases_Portrait.push_back(
                MapPage::Of(Page("Page" + std::to_string(i), {0, -10.0f * static_cast<float>(i), 0})));
    }
    // Call this once the pages and settings are in place: the orientation step runs first, then
    // the manager's own start.
    void Start() {
        scroll->LevelsMenu_1_Orientation_Listener();
        scroll->LevelsMenu_4_ScrollManagerStart();
    }
    // Runs a script whose frame numbers count from the next frame (1), then `frames` frames.
    void Script(const std::string& relative, int frames) {
        std::string text;
        // With 40 frames already counted, "1 down 5 5" becomes "41 down 5 5", so a second script
        // in the same test can count from 1 again.
        const long base = static_cast<long>(engine::Time::FrameCount());
        std::size_t pos = 0;
        while (pos < relative.size()) {
            std::size_t end = relative.find('\n', pos);
            std::string line = relative.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            pos = end == std::string::npos ? relative.size() : end + 1;
            if (line.empty()) continue;
            std::size_t sp = line.find(' ');
            // A line needs a number, then a space: the rest is copied from that space on, and a
            // line without one throws.
            text += std::to_string(base + std::stol(line.substr(0, sp))) + line.substr(sp) + "\n";
        }
        std::vector<engine::ScriptedEvent> events;
        std::string error;
        ASSERT_TRUE(engine::ScriptedInput::Parse(text, events, error)) << error;
        engine::ScriptedInput::Set(events);
        eng->RunFrames(frames);
    }
    engine::Vector3 CamPos() const { return scroll->position(); }
    engine::Vector3 WorldAt(float sx, float sy) const { return cam->ScreenToWorldPoint({sx, sy, 0}); }
};
