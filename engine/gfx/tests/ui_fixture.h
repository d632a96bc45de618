#pragma once
// A headless engine with the presentation layer installed and one screen canvas.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Time.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/UISystem.h"

class UiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::UIScreen::Set(1080, 1920, 0);
        eng = std::make_unique<engine::Engine>();
        engine::UISystem::Get().Install(*eng);
        root = engine::GameObject::Create("Canvas");
        canvas = root->AddComponent<engine::Canvas>();
        engine::UISystem::Get().UpdateLayout();
    }
    void TearDown() override {
        engine::UISystem::Get().Uninstall();
        engine::UISystem::Get().SetRenderer(nullptr);
        engine::Time::SetTimeScale(1);
        eng.reset();
    }
    // Frames until done holds; resource loads finish on a worker thread, so this waits on
    // the wall clock (at most 10 s).
    void RunUntil(const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end) {
            eng->RunFrame();
            std::this_thread::yield();
        }
    }
    // A child with a rect: anchors at the centre unless changed.
    engine::GameObject* Make(const char* name, engine::GameObject* parent, engine::Vector2 size) {
        auto* go = engine::GameObject::Create(name, parent);
        auto* rt = engine::RectTransform::Of(go);
        rt->sizeDelta = size;
        return go;
    }
    std::unique_ptr<engine::Engine> eng;
    engine::GameObject* root = nullptr;
    engine::Canvas* canvas = nullptr;
};
