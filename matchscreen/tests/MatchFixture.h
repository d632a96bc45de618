#pragma once

// The match screen on a headless engine: a 1080x1920 screen with the UI system, the match's
// services and the boosters installed; a test builds the view and its controller on a game,
// then runs frames until the screen reaches a state.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "engine/Engine.h"
#include "engine/Screen.h"
#include "engine/gfx/Audio.h"
#include "engine/gfx/UISystem.h"
#include "match3/bot/Bot.h"
#include "match3/duel/tests/DuelFixture.h"
#include "matchscreen/InGameUIController.h"
#include "matchscreen/MatchServices.h"
#include "matchscreen/MatchView.h"

class MatchFixture : public ::testing::Test {
  protected:
    using GS = GameController::GameStates;

    void SetUp() override {
        engine::Screen::Configure(1080, 1920, 0);
        engine::UIScreen::Set(1080, 1920, 0);
        eng = std::make_unique<engine::Engine>();
        engine::UISystem::Get().Install(*eng);
        engine::Audio::Get().Reset();
        MatchServices::Reset();
        InstallBoosters();
        host.userId = "me";
    }
    // The view first, then the computer opponent and the controller, then the engine.
    void TearDown() override {
        if (ui) engine::DestroyImmediate(ui->gameObject());
        ui = nullptr;
        bot.reset();
        gc.reset();
        engine::UISystem::Get().Uninstall();
        engine::UISystem::Get().SetRenderer(nullptr);
        eng.reset();
        MatchServices::Reset();
    }

    // The view and its controller; the game starts with the view's first frames. Against the
    // computer (`withBot`), which answers at once and shows a second of thinking.
    void BuildMatch(const GameData& game, bool withBot = false) {
        ui = BuildMatchView();
        gc = std::make_unique<GameController>(host, *ui, &sink);
        if (withBot) {
            bot = std::make_unique<Bot>(*gc, *ui);
            bot->SetTiming({std::chrono::milliseconds(0), false});
            gc->SetComputerOpponent(bot.get());
            ui->waitForComputer = true;
            ui->computerThinkSeconds = 1;
        }
        ui->Attach(*gc, bot.get());
        ui->onStart = [this, game] { gc->Initialize(game); };
    }

    // One frame of the engine (a fixture with a fake clock moves it here too).
    virtual void Frame() { eng->RunFrame(); }
    bool RunUntil(const std::function<bool()>& done, int maxFrames = 3000) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            Frame();
        }
        return done();
    }
    // The local player may move: playing, the board open and nothing resolving.
    bool Quiet() const {
        return gc && gc->GameState() == GS::Play && ui->canCrush && !gc->InAction();
    }
    // The view's event log: how often `what` was logged, and when it first was (-1: never).
    int Logged(const std::string& what) const {
        int n = 0;
        for (const auto& e : ui->eventLog) n += e.what == what;
        return n;
    }
    double EventTime(const std::string& what, std::size_t from = 0) const {
        for (std::size_t i = from; i < ui->eventLog.size(); ++i)
            if (ui->eventLog[i].what == what) return ui->eventLog[i].time;
        return -1;
    }

    std::unique_ptr<engine::Engine> eng;
    LocalDuelHost host;
    RecordingSink sink;
    InGameUIController* ui = nullptr;
    std::unique_ptr<GameController> gc;
    std::unique_ptr<Bot> bot;
};
