/*
 * Takes the network away during a match against the computer and checks the pause, the overlay's
 * texts and look, and the return to play. UTC comes from a fake clock that moves a sixtieth of a
 * second per frame, so the periodic checks and the countdown advance with the frames and not with
 * real time. The test switches a reachability override and runs frames until the overlay or the
 * game state follows.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Screen.h"
#include "engine/gfx/Audio.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/Renderer2D.h"
#include "engine/gfx/UISystem.h"
#include "framework/time/TimeSystem.h"
#include "match3/bot/Bot.h"
#include "match3/duel/tests/DuelFixture.h"
#include "matchscreen/InGameUIController.h"
#include "matchscreen/MatchServices.h"
#include "matchscreen/MatchView.h"
#include "matchscreen/tests/MatchFixture.h"
#include "online/presence/AliveManager.h"
#include "online/presence/ConnectionIssues.h"

namespace {

// A match against the computer whose network goes: presence pauses it under
// the connection-lost overlay, and the network's return lets play go on.
class ConnectionOverlay : public MatchFixture {
  protected:
    int64_t utc = DateTime(2026, 12, 20, 9, 0, 0).Ticks();

    void SetUp() override {
        // The clock and the network state are replaced before anything that could read them is
        // created. The Time and AliveManager objects come after MatchFixture::SetUp, which makes
        // the engine.
        DateTime::SetUtcClock([this] { return utc; });
        engine::Application::SetReachabilityOverride(
            static_cast<int>(engine::NetworkReachability::ReachableViaLocalAreaNetwork));
        TimeSystem::ResetStaticState();
        MatchFixture::SetUp();
        engine::GameObject::Create("Time")->AddComponent<TimeSystem>()->Initialize(
            {TimeSystemUpdatePeriodEnum::EverySecond, 5, ""});
        engine::GameObject::Create("AliveManager")->AddComponent<AliveManager>();
        BuildMatch(MakeGame("bot-net", "me", "cpu", "me", true), true);
    }
    void TearDown() override {
        // The match goes first, while the fake clock still works. That clock refers to this
        // fixture, so it must be removed before the fixture is destroyed; -1 ends the network
        // override.
        MatchFixture::TearDown();
        TimeSystem::ResetStaticState();
        DateTime::SetUtcClock({});
        engine::Application::SetReachabilityOverride(-1);
    }
    // The fake clock moves with the frames.
    void Frame() override {
        // The clock moves before the frame runs, so the frame sees the new time.
        utc += TimeSpan::FromSeconds(1.0 / 60).Ticks;
        eng->RunFrame();
    }
};

TEST_F(ConnectionOverlay, NoNetworkPausesUnderTheOverlayAndItsReturnPlaysOn) {
    engine::RenderTarget target(1080, 1920);
    engine::UISystem::Get().SetRenderer(&target.renderer());
    // Draws afresh at each call and reads the surface directly, so y counts downwards: 1750 of
    // 1920 is near the bottom.
    auto pixel = [&](int px, int py) {
        engine::UISystem::Get().Render(target.renderer());
        SDL_Surface* s = target.surface();
        SDL_LockSurface(s);
        Uint32 v = *reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + py * s->pitch + px * 4);
        SDL_UnlockSurface(s);
        Uint8 r, g, b, a;
        SDL_GetRGBA(v, s->format, &r, &g, &b, &a);
        return std::array<int, 3>{r, g, b};
    };
    ASSERT_TRUE(RunUntil([&] { return gc->GameState() == GS::Play; }, 3000));
    ASSERT_NE(ui->connectionIssues, nullptr);
    EXPECT_TRUE(ui->connectionIssues->Registered());
    const auto before = pixel(540, 1750);

    engine::Application::SetReachabilityOverride(0);
    // The check comes within 5 s, the pause 3 s after it.
    ASSERT_TRUE(RunUntil([&] { return ui->connectionIssues->connectionIssues->ActiveSelf(); }, 60 * 9));
    EXPECT_EQ(gc->GameState(), GS::Pause);
    EXPECT_EQ(ui->connectionIssues->TopText(), ConnectionIssues::NO_INTERNET);
    // A condition that never holds turns RunUntil into a plain wait, here of one second.
    RunUntil([] { return false; }, 60);
    EXPECT_EQ(ui->connectionIssues->BottomText(), "TECHNICAL LOSS IN 44s");
    // The panel's light centre over the board and the dimmed margin beside it.
    const auto panel = pixel(100, 1000);
    EXPECT_GT(panel[0], 200);
    EXPECT_GT(panel[1], 200);
    const auto margin = pixel(540, 1750);
    // The same pixel was read before the loss, so the dimming is judged against the screen's own
    // brightness.
    EXPECT_LT(margin[0] + margin[1] + margin[2], before[0] + before[1] + before[2]);
    target.SavePng(::testing::TempDir() + "connection_lost.png");

    engine::Application::SetReachabilityOverride(
        static_cast<int>(engine::NetworkReachability::ReachableViaLocalAreaNetwork));
    ASSERT_TRUE(RunUntil([&] { return gc->GameState() != GS::Pause; }, 120));
    const float left = ui->connectionIssues->timeLeft;
    // The first clock tick (whole seconds) with the network back resumes.
    EXPECT_GT(left, 42.9f);
    EXPECT_LE(left, 44.f);
    ASSERT_TRUE(RunUntil([&] { return !ui->connectionIssues->connectionIssues->ActiveSelf(); }, 60));
    RunUntil([] { return false; }, 120);
    // Two more seconds of play must leave the value exactly equal: the countdown stops where it
    // was and is not refilled.
    EXPECT_EQ(ui->connectionIssues->timeLeft, left);  // not spent while playing
}

}  // namespace
