/*
 * Plays matches through the real match screen and checks that its tile views, sounds, banners and
 * timing agree with the game's model. Several tests run the same GameData on a headless Device
 * beside the screen and compare boards and points after the same swaps. Others read the screen's
 * event log, where they note the log's length, act, wait with RunUntil and then look at what was
 * added. The rest look at rendered pixels, combo messages, analytics, launch options, atlas
 * pictures and tile lookup. Where a screen match and a headless one live side by side, the one
 * about to be used has to be activated first.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>

#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/gfx/Audio.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/EventSystem.h"
#include "engine/gfx/Renderer2D.h"
#include "engine/gfx/UISystem.h"
#include "framework/GEvents.h"
#include "framework/Trace.h"
#include "framework/images/TexturePacker.h"
#include "match3/board/StandaloneBoardController.h"
#include "match3/bot/Bot.h"
#include "match3/duel/tests/DuelFixture.h"
#include "matchscreen/ComboMessages.h"
#include "matchscreen/InGameUIController.h"
#include "matchscreen/MatchAnimatorEvents.h"
#include "matchscreen/MatchScene.h"
#include "matchscreen/MatchServices.h"
#include "matchscreen/MatchView.h"
#include "matchscreen/tests/MatchFixture.h"
#include "match3/records/OnlineEvents.h"

namespace {

using GS = GameController::GameStates;
using Dir = Board::Directions;
// The length of one frame in seconds. Timing checks allow about a frame of slack, because an event
// can be logged only when a frame runs.
constexpr float kFrame = 1.f / 60;

// Adds to the match fixture what these tests share: pointer input on a cell, the sounds since a
// given point, and the comparison of views with the board.
class MatchScreen : public MatchFixture {
  protected:
    // Half a width to the right and half a height down from the tile's origin, in a space where y
    // grows upwards. The result is a screen position with the same upward y.
    engine::Vector2 CellCentre(int x, int y) {
        Tile* t = ui->GetTile(x, y);
        const auto p = t->rectTransform->TransformPoint(
            {t->rectTransform->GetWidth() / 2, -t->rectTransform->GetHeight() / 2, 0});
        return {p.x, p.y};
    }
    // A press on a tile, a drag of 120 pixels in the direction, a release.
    void Drag(int x, int y, Dir d) {
        const auto c = CellCentre(x, y);
        const Board::Cell o = Board::DirectionOffset(d);
        // Board rows count downwards from the top while screen y grows upwards, so the row offset
        // is subtracted.
        const engine::Vector2 to{c.x + 120.f * o.x, c.y - 120.f * o.y};
        // The script starts on the next frame, since the current one has already been handled.
        const long f = static_cast<long>(engine::Time::FrameCount()) + 1;
        using K = engine::ScriptedEvent::Kind;
        std::vector<engine::ScriptedEvent> script(3);
        script[0].frame = f, script[0].kind = K::PointerDown, script[0].position = c;
        script[1].frame = f + 2, script[1].kind = K::PointerMove, script[1].position = to;
        script[2].frame = f + 4, script[2].kind = K::PointerUp, script[2].position = to;
        engine::ScriptedInput::Set(std::move(script));
        // The release is due on frame f + 4, so six frames, f to f + 5, play the whole gesture and
        // one frame more.
        for (int i = 0; i < 6; ++i) eng->RunFrame();
    }
    // The sound log keeps growing over a test. Callers note its size before an action and pass it
    // here to get just the sounds that followed.
    std::vector<std::string> Sounds(std::size_t from = 0) const {
        std::vector<std::string> out;
        const auto& log = MatchServices::SoundLog();
        for (std::size_t i = from; i < log.size(); ++i) out.push_back(log[i].alias);
        return out;
    }
    // Checks that each cell is claimed by exactly one tile view and that the view has the cell's
    // colour. Call it when the board has settled, with the screen's own match active: during a
    // swap or a fall, views and model may differ.
    void ExpectViewsMatchTheModel() {
        const Board& b = gc->GetBoard();
        for (int x = 0; x < b.width; ++x)
            for (int y = 0; y < b.height; ++y) {
                int claimants = 0;
                for (const auto& t : ui->boardData.tiles)
                    if (t->x == x && t->y == y) ++claimants;
                EXPECT_EQ(claimants, 1) << x << "," << y;
                Tile* t = ui->GetTile(x, y);
                ASSERT_NE(t, nullptr);
                const int v = b.values[b.Index(x, y)];
                if (v >= 0) {
                    // A special tile's board value isn't a plain colour, so its colour is taken
                    // from the transform. Negative values are skipped by the test above.
                    EXPECT_EQ(t->value, b.HasTransform(x, y) ? b.TransformAt(x, y).color : v)
                        << x << "," << y;
                }
            }
    }
};

// A swap whose first resolution makes a special tile (probed on a copy).
bool FindSpecialSwap(const Board& board, int* x, int* y, Dir* d) {
    // The copies get a controller of their own, so trying out moves doesn't reach the match being
    // played.
    StandaloneBoardController probeController(1);
    for (int px = 0; px < board.width; ++px)
        for (int py = 0; py < board.height; ++py)
            for (Dir pd : {Dir::Right, Dir::Bottom}) {
                // Move changes the board it is called on, so each trial starts from a fresh copy.
                // Right and Bottom are enough: the other two directions would name the same pairs
                // of cells from the other end.
                Board probe(board);
                probe.SetController(probeController);
                if (probe.Move(px, py, pd) != Board::VALID) continue;
                for (const auto& m : probe.FindMatches())
                    if (probe.GetTransformForMatch(m) == Board::Transforms::Horizontal4 ||
                        probe.GetTransformForMatch(m) == Board::Transforms::Vertical4) {
                        *x = px, *y = py, *d = pd;
                        return true;
                    }
            }
    // Nothing was found and the outputs are untouched; callers must check the result before they
    // use them.
    return false;
}

// A swap the board plays as a slide there and back.
bool FindRefusedSwap(const Board& board, int* x, int* y, Dir* d) {
    StandaloneBoardController probeController(1);
    // Stops one column short so that the right neighbour exists: a refusal then comes from the
    // swap itself and not from the board's edge.
    for (int px = 0; px + 1 < board.width; ++px)
        for (int py = 0; py < board.height; ++py) {
            Board probe(board);
            probe.SetController(probeController);
            if (probe.Move(px, py, Dir::Right) == Board::INVALID) {
                *x = px, *y = py, *d = Dir::Right;
                return true;
            }
        }
    return false;
}

// One swap made with the pointer must leave the same board and points as the same swap on a device
// without a screen, and must play its sounds and steps in order.
TEST_F(MatchScreen, ADraggedSwapGivesTheHeadlessBoardAndItsSounds) {
    const GameData game = MakeGame("screen-swipe", "me", "cpu", "me", true);
    Device headless("me");
    headless.Start(game);
    BuildMatch(game, false);
    ASSERT_TRUE(RunUntil([&] { return Quiet(); }));
    // Building and running the screen's match comes after the headless one was started. Board has
    // static state that both share, so the match whose board is read next is made the active one.
    gc->Activate();
    EXPECT_EQ(gc->GetBoard().ToString(), headless.board().ToString());
    ExpectViewsMatchTheModel();
    int x, y;
    Dir d;
    ASSERT_TRUE(FirstValidSwap(gc->GetBoard(), &x, &y, &d));
    const std::size_t sounds = MatchServices::SoundLog().size();
    const std::size_t events = ui->eventLog.size();
    Drag(x, y, d);
    EXPECT_FALSE(ui->canCrush);  // the swap is playing
    // The swap may use up the turn, in which case the screen never becomes quiet for the local
    // player; the change of side ends the wait as well.
    ASSERT_TRUE(RunUntil([&] { return Quiet() || gc->PlayerSide() == 1; }));
    ASSERT_TRUE(RunUntil([&] { return ui->canCrush; }));
    // The headless match is activated, moved and compared, and then the screen's match is made
    // active again before its views are checked.
    headless.gc->Activate();
    headless.screen.Move(x, y, d);
    EXPECT_EQ(gc->GetBoard().ToString(), headless.board().ToString());
    EXPECT_EQ(gc->Points(), headless.gc->Points());
    gc->Activate();
    ExpectViewsMatchTheModel();
    const auto played = Sounds(sounds);
    // At least the swap, one match or new special, and one fall.
    ASSERT_GE(played.size(), 3u);
    EXPECT_EQ(played[0], "swap_tile");
    EXPECT_TRUE(played[1] == "match3" || played[1] == "create_transform") << played[1];
    int falls = 0, fallSounds = 0;
    // Fall entries begin with "fall-start" and may carry more text, so this compares the prefix.
    for (std::size_t i = events; i < ui->eventLog.size(); ++i)
        if (ui->eventLog[i].what.rfind("fall-start", 0) == 0) ++falls;
    for (const auto& s : played) fallSounds += s == "fall_tile";
    EXPECT_GT(falls, 0);
    EXPECT_EQ(fallSounds, falls);  // one per falling tile
    EXPECT_EQ(ui->stepLog.front(), "Resolved");
    EXPECT_EQ(ui->stepLog.back(), "Done");
}

// Plays a full local turn and the computer's reply on both devices, with locked cells on the
// board, and expects equal boards and points at the end.
TEST_F(MatchScreen, ALocalTurnAndTheComputersGiveTheHeadlessBoard) {
    host.rank = 7;  // a jail and its keys: locked tiles must never move
    const GameData game = MakeGame("screen-bot", "me", "cpu", "me", true);
    Device headless("me");
    // Both hosts need the same rank, since it decides whether the jail is there; otherwise the
    // boards would differ from the start.
    headless.host.rank = 7;
    Bot headlessBot(*headless.gc, headless.screen);
    // No thinking time for the headless computer, so the loop below doesn't have to simulate its
    // pauses.
    headlessBot.SetTiming({std::chrono::milliseconds(0), false});
    headless.gc->SetComputerOpponent(&headlessBot);
    headless.Start(game);
    BuildMatch(game, true);
    ASSERT_TRUE(RunUntil([&] { return Quiet(); }));
    std::vector<std::pair<Board::Cell, Tile*>> locked;
    // Remembers the very view objects that stand on locked cells, so that a swap of two
    // equal-looking views would be noticed too.
    for (const auto& c : Board::GetLockedCoordinates()) locked.push_back({c, ui->GetTile(c)});
    ASSERT_FALSE(locked.empty());
    // The local turn: the first valid swap until the turn passes, on both devices.
    while (gc->PlayerSide() == 0) {
        ASSERT_TRUE(RunUntil([&] { return Quiet() || gc->PlayerSide() == 1; }));
        // The turn can pass while the wait above is running, and a swap must not be tried then.
        if (gc->PlayerSide() == 1) break;
        int x, y;
        Dir d;
        ASSERT_TRUE(FirstValidSwap(gc->GetBoard(), &x, &y, &d));
        ASSERT_EQ(ui->Move(x, y, d), Board::VALID);
        // Both devices get the same swap, each while its own match is active, and the screen's
        // match is active again before any more of its frames run.
        headless.gc->Activate();
        ASSERT_EQ(headless.screen.Move(x, y, d), Board::VALID);
        gc->Activate();
        ASSERT_TRUE(RunUntil([&] { return ui->canCrush; }));
        ExpectViewsMatchTheModel();
    }
    // The computer's turn, then the turn back.
    ASSERT_TRUE(RunUntil([&] { return gc->PlayerSide() == 0 && Quiet(); }, 6000));
    headless.gc->Activate();
    // Runs until the turn is back with the local player; the guard ends the loop if it never comes
    // back, and the comparison below then fails.
    for (int guard = 0; guard < 20000 && !(headless.gc->PlayerSide() == 0 &&
                                           headless.gc->GameState() == GS::Play);
         ++guard) {
        // The computer thinks on a worker. Waiting until it has handled the newest snapshot before
        // the next frame keeps the outcome independent of thread timing.
        if (headless.gc->GameState() == GS::Play && headless.gc->PlayerSide() == 1)
            headlessBot.WaitProcessed(headless.gc->LatestSnapshot()->serial, std::chrono::seconds(10));
        headless.screen.Frame(kFrame);
    }
    EXPECT_EQ(gc->GetBoard().ToString(), headless.board().ToString());
    EXPECT_EQ(gc->Points(), headless.gc->Points());
    gc->Activate();
    ExpectViewsMatchTheModel();
    int stillLocked = 0;
    for (const auto& [cell, tile] : locked) {
        if (!Board::IsLocked(cell.x, cell.y)) continue;  // a collected key falls like any tile
        ++stillLocked;
        EXPECT_EQ(tile->x, cell.x);
        EXPECT_EQ(tile->y, cell.y);
    }
    // Without this the loop could pass by skipping every cell that had lost its lock.
    EXPECT_GT(stillLocked, 0);
    EXPECT_EQ(bot->DroppedActions(), 0);
    // Ends the worker while the headless match it reads is still there.
    headlessBot.Stop();
}

// A swap that makes no match must cost nothing: same board, same number of actions, two slides and
// a single completion event.
TEST_F(MatchScreen, ARefusedSwapSlidesThereAndBackWithOneCompletion) {
    BuildMatch(MakeGame("screen-refused", "me", "cpu", "me", true), false);
    ASSERT_TRUE(RunUntil([&] { return Quiet(); }));
    int x, y;
    Dir d;
    ASSERT_TRUE(FindRefusedSwap(gc->GetBoard(), &x, &y, &d));
    int completions = 0;
    // The listener captures a local counter, so it is taken off again before the test ends.
    auto token = GEvent_OnExecutionEventCompleted::RegisterListener(
        [&](GEvent_OnExecutionEventCompleted&) { ++completions; });
    const std::string before = gc->GetBoard().ToString();
    const int actions = gc->ActionsLeft();
    const std::size_t sounds = MatchServices::SoundLog().size();
    const std::size_t events = ui->eventLog.size();
    ASSERT_EQ(ui->Move(x, y, d), Board::INVALID);
    EXPECT_EQ(ui->Move(x, y, d), -2);  // a second swap while the first plays is ignored
    ASSERT_TRUE(RunUntil([&] { return ui->canCrush; }));
    GEvent_OnExecutionEventCompleted::UnregisterListener(token);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(gc->ActionsLeft(), actions);
    EXPECT_EQ(gc->GetBoard().ToString(), before);
    EXPECT_EQ(Sounds(sounds), (std::vector<std::string>{"swap_tile", "swap_tile"}));
    // The log gives the moments of both slides and of the pause between them; -1 stays if no pause
    // is logged, and the timing check then fails.
    std::vector<double> slides;
    double pause = -1;
    for (std::size_t i = events; i < ui->eventLog.size(); ++i) {
        if (ui->eventLog[i].what == "slide") slides.push_back(ui->eventLog[i].time);
        if (ui->eventLog[i].what == "pause") pause = ui->eventLog[i].time;
    }
    ASSERT_EQ(slides.size(), 2u);
    // 0.25 s there (plus the last frame), the 1/60 s pause, then back.
    EXPECT_NEAR(pause - slides[0], 0.25 + kFrame, kFrame + 1e-3);
    // The way back begins one sixtieth of a second after the pause starts, give or take a frame.
    EXPECT_NEAR(slides[1] - pause, 1.0 / 60, kFrame + 1e-3);
    ExpectViewsMatchTheModel();
}

TEST_F(MatchScreen, AFourInARowGathersAfterAPauseAndMarksTheExtraMove) {
    // A seed whose opening board offers a four-in-a-row.
    int x = 0, y = 0;
    Dir d = Dir::None;
    std::string id;
    // Whether a four-in-a-row is on offer depends on the game id, so ids "four-0" to "four-199"
    // are tried on headless devices. The first hit leaves its swap in x, y and d, and the screen
    // then plays that same id.
    for (int i = 0; i < 200 && id.empty(); ++i) {
        Device probe("me");
        probe.Start(MakeGame("four-" + std::to_string(i), "me", "cpu", "me", true));
        if (FindSpecialSwap(probe.board(), &x, &y, &d)) id = "four-" + std::to_string(i);
    }
    ASSERT_FALSE(id.empty());
    BuildMatch(MakeGame(id, "me", "cpu", "me", true), false);
    ASSERT_TRUE(RunUntil([&] { return Quiet(); }));
    const std::size_t events = ui->eventLog.size();
    const int actions = gc->ActionsLeft();
    ASSERT_EQ(ui->Move(x, y, d), Board::VALID);
    // EventTime is negative while no such entry exists after the given position, so this waits for
    // the first one.
    ASSERT_TRUE(RunUntil([&] { return EventTime("extra-move", events) >= 0; }));
    const double slide = EventTime("slide", events);
    const double start = EventTime("gather:start", events);
    const double end = EventTime("gather:end", events);
    // The slide takes 0.25 s and a frame; the copies wait 0.25 s, then gather in 0.25 s.
    EXPECT_NEAR(start - slide, 0.25 + kFrame + 0.25, 2 * kFrame + 1e-3);
    EXPECT_NEAR(end - start, 0.25, kFrame + 1e-3);
    EXPECT_GE(EventTime("extra-move", events), end);
    EXPECT_EQ(gc->ActionsLeft(), actions + 1);  // the special's extra action, before this one is spent
    ASSERT_TRUE(RunUntil([&] { return ui->canCrush; }));
    ExpectViewsMatchTheModel();
}

// Follows one full change of turns by time, with no computer attached: opening fall, banner with
// its sounds, greyed board, and back to the local player.
TEST_F(MatchScreen, OpeningFallBannerAndTurnChange) {
    BuildMatch(MakeGame("screen-banner", "me", "cpu", "me", true), false);
    ASSERT_TRUE(RunUntil([&] { return Quiet(); }));
    // The opening fall: 49 tiles, the last (top right) 0.6 s after the first.
    std::vector<double> starts;
    for (const auto& e : ui->eventLog)
        if (e.what.rfind("fall-start", 0) == 0) starts.push_back(e.time);
    ASSERT_EQ(starts.size(), 49u);
    EXPECT_NEAR(*std::max_element(starts.begin(), starts.end()) -
                    *std::min_element(starts.begin(), starts.end()),
                0.6, kFrame + 1e-3);
    EXPECT_EQ(ui->gameInfoData.boardInfoBotText->text(),
              "<size=105><color=#3D9EFF>Your turn</color></size>");
    // The turn passes to the computer by time: the banner "ChangeRound", out after the setting.
    const std::size_t events = ui->eventLog.size();
    const std::size_t sounds = MatchServices::SoundLog().size();
    ASSERT_TRUE(RunUntil([&] { return gc->PlayerSide() == 1; }, 2000));
    ASSERT_TRUE(RunUntil([&] { return EventTime("banner:callback", events) >= 0; }, 600));
    const double in = EventTime("banner:ChangeRoundIn", events);
    const double out = EventTime("banner:ChangeRoundOut", events);
    ASSERT_GE(in, 0);
    // The banner's stay is a setting, so the expected gap is read from the host's settings instead
    // of being written here.
    EXPECT_NEAR(out - in, host.inGame.CHANGE_TURN_INFO_TIME, kFrame + 1e-3);
    EXPECT_GE(EventTime("banner:callback", events), out);
    EXPECT_EQ(gc->GameState(), GS::Play);
    const auto played = Sounds(sounds);
    ASSERT_GE(played.size(), 2u);
    EXPECT_EQ(played[0], "open_popup");
    EXPECT_EQ(played[1], "close_popup");
    const auto& log = MatchServices::SoundLog();
    EXPECT_NEAR(log[sounds + 1].time - log[sounds].time, 0.5, kFrame + 1e-3);
    // The opponent's turn text uses a different colour from the local player's blue checked
    // earlier.
    EXPECT_NE(ui->gameInfoData.boardInfoBotText->text().find("#FF5959"), std::string::npos);
    // Greyed row by row: the top row first, the bottom row last.
    ASSERT_TRUE(RunUntil([&] { return ui->GetTile(0, 6)->Saturation() == 25; }, 120));
    // The wait above ended when the bottom row turned grey, so the top row has to be grey by now.
    EXPECT_EQ(ui->GetTile(3, 0)->Saturation(), 25);
    // An action handed over for the turn that has ended never runs.
    bool ran = false;
    // Hands over an action under the previous turn's serial. The slot must drop it on the next
    // frame and be empty afterwards, not keep it waiting.
    ui->ActionSlot().Set(1, gc->TurnSerial() - 1, [&] { ran = true; });
    eng->RunFrame();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(ui->IsActionNull());
    // Back to the local player: "ChangeTurn", and the warning is reset.
    const std::size_t back = ui->eventLog.size();
    ASSERT_TRUE(RunUntil([&] { return gc->PlayerSide() == 0 && Quiet(); }, 2000));
    EXPECT_GE(EventTime("banner:ChangeTurnIn", back), 0);
    EXPECT_FALSE(ui->informationData.timeEnding->ActiveSelf());
}

// Plays a whole match with both sides moving and watches the final-round text, the time warning
// and the end, which has to be announced once.
TEST_F(MatchScreen, AMatchAgainstTheComputerEndsAfterRoundFiveOnce) {
    // Short turns keep the simulated match short. The warning's seconds are checked against the
    // same 6.
    host.inGame.TURN_MAX_TIME = 6;
    BuildMatch(MakeGame("screen-whole", "me", "cpu", "cpu", true), true);
    int finished = 0;
    auto token = GEvent_OnGameFinished::RegisterListener([&](GEvent_OnGameFinished&) { ++finished; });
    bool finalRound = false, warned = false;
    int warning = 0;
    // The condition does the work of the test: it runs again and again while waiting, notes what
    // it sees and makes the local player's swaps.
    const bool ended = RunUntil(
        [&] {
            if (gc->Round() == 5 && ui->gameInfoData.boardInfoTopText->text().find("Final round") !=
                                        std::string::npos)
                finalRound = true;
            if (ui->informationData.timeEnding->ActiveSelf()) {
                warned = true;
                // The warning shows whole seconds: 1 to 5 with turns of 6, and it may appear just
                // on the local player's turn.
                const int n = std::stoi(ui->informationData.timeEndingText->text());
                EXPECT_GT(n, 0);
                EXPECT_LT(n, 6);
                EXPECT_EQ(gc->PlayerSide(), 0);
                warning = n;
            }
            // The local player swaps on every other quiet frame of its turn.
            if (Quiet() && gc->PlayerSide() == 0 && engine::Time::FrameCount() % 2 == 0) {
                // The swap waits until under 4 seconds are left, so the clock gets low enough in
                // the local turn for the warning to show.
                int x, y;
                Dir d;
                if (FirstValidSwap(gc->GetBoard(), &x, &y, &d) && gc->LeftTime() < 4)
                    ui->Move(x, y, d);
            }
            return gc->GameState() == GS::End && ui->gameInfoData.resultPanel->ActiveSelf();
        },
        60 * 400);
    GEvent_OnGameFinished::UnregisterListener(token);
    ASSERT_TRUE(ended);
    EXPECT_EQ(finished, 1);
    // The round counter has moved past the last round: five were played and it stands at 6.
    EXPECT_EQ(gc->Round(), 6);
    EXPECT_TRUE(finalRound);
    EXPECT_TRUE(warned);
    (void)warning;
    EXPECT_EQ(bot->DroppedActions(), 0);
    EXPECT_FALSE(bot->WorkerFailed());
    gc->Activate();
    ExpectViewsMatchTheModel();
    // The board stays blocked after the last round.
    EXPECT_TRUE(ui->boardData.boardBlocker->ActiveSelf());
}

// Pixels: tiles in their colour during the local turn, grey on the opponent's, the banner.
TEST_F(MatchScreen, ScreenshotsShowColourGreyAndTheBanner) {
    BuildMatch(MakeGame("screen-shot", "me", "cpu", "me", true), false);
    engine::RenderTarget target(1080, 1920);
    engine::UISystem::Get().SetRenderer(&target.renderer());
    // Draws the interface afresh and reads one pixel. Positions have y upwards and surface rows
    // count downwards, so y = 1500 is read from row 1920 - 1500 = 420. Four bytes per pixel are
    // assumed.
    auto pixel = [&](engine::Vector2 p) {
        engine::UISystem::Get().Render(target.renderer());
        SDL_Surface* s = target.surface();
        SDL_LockSurface(s);
        const int px = static_cast<int>(p.x), py = 1920 - static_cast<int>(p.y);
        Uint32 v = *reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + py * s->pitch + px * 4);
        SDL_UnlockSurface(s);
        Uint8 r, g, b, a;
        SDL_GetRGBA(v, s->format, &r, &g, &b, &a);
        return std::array<int, 3>{r, g, b};
    };
    // Mid-change: the banner covers the board centre with its light panel.
    ASSERT_TRUE(RunUntil([&] { return EventTime("banner:ChangeRoundIn") >= 0; }));
    // Lets the banner finish coming in before its colour is read.
    RunUntil([] { return false; }, 40);
    const auto banner = pixel(CellCentre(0, 3));
    EXPECT_GT(banner[0], 200);
    EXPECT_GT(banner[1], 200);
    ASSERT_TRUE(RunUntil([&] { return Quiet(); }));
    // A red tile (colour 0) in colour.
    int rx = -1, ry = -1;
    // The break leaves the inner loop, and rx < 0 in the outer condition stops the search after
    // the first hit. Special tiles are passed over because their picture isn't the plain red tile.
    for (int x = 0; x < 7 && rx < 0; ++x)
        for (int y = 0; y < 7; ++y)
            if (gc->GetBoard().CellValue(x, y) == 0 && !gc->GetBoard().HasTransform(x, y)) {
                rx = x, ry = y;
                break;
            }
    ASSERT_GE(rx, 0);
    const auto red = pixel(CellCentre(rx, ry));
    EXPECT_GT(red[0], red[1] + 80);
    EXPECT_GT(red[0], red[2] + 80);
    target.SavePng(::testing::TempDir() + "match_local.png");
    // The opponent's turn: the same tile grey.
    ASSERT_TRUE(RunUntil([&] { return gc->PlayerSide() == 1; }, 2000));
    // Waits for the tile to be grey and for the board to be at rest; the frames after it give the
    // picture time to settle.
    ASSERT_TRUE(RunUntil([&] { return ui->GetTile(rx, ry)->Saturation() == 25 && ui->canCrush; }, 200));
    RunUntil([] { return false; }, 30);
    const auto grey = pixel(CellCentre(rx, ry));
    // Some colour remains at saturation 25, so the test asks for a smaller gap between red and
    // green than before and not for equal channels.
    EXPECT_LT(std::abs(grey[0] - grey[1]), red[0] - red[1]);
    EXPECT_LT(grey[0] - grey[1], 60);
    target.SavePng(::testing::TempDir() + "match_opponent.png");
}

// Drives ComboMessages without a match, with points, seed and settings supplied by the test. The
// message depends on the points gained between two calls of Set and not on the total.
TEST(ComboMessagesTest, ThresholdsTiesAndZero) {
    engine::Engine eng;
    auto* go = engine::GameObject::Create("Combo");
    auto* c = go->AddComponent<ComboMessages>();
    int points = 0;
    c->currentPoints = [&] { return points; };
    c->seed = [] { return 42; };
    ComboMessagesData data;
    // Wow and Super share the threshold 30 on purpose, to force a tie.
    data.Yeah = 10, data.Wow = 30, data.Super = 30, data.Boom = 60;
    c->settings = [&] { return data; };
    // The thresholds start at 0 here; Setup fills in those that the settings know by name.
    for (const char* n : {"Yeah", "Wow", "Super", "Boom", "Own"}) c->messages.push_back({n, nullptr, 0});
    c->messages.back().points = 1000;  // a scene threshold the settings leave alone
    c->Setup();
    // Runs the coroutine on the component and gives it 60 frames to finish before the list of
    // shown messages is read.
    auto show = [&] {
        auto* host = go;
        host->GetComponent<ComboMessages>()->StartCoroutine(ComboMessages::Show());
        for (int i = 0; i < 60; ++i) eng.RunFrame();
    };
    points = 9;
    ComboMessages::Set();
    show();
    EXPECT_TRUE(c->shown.empty());  // below every threshold
    // From 9 to 19 is a gain of 10, which just reaches "Yeah"; the total of 19 plays no part.
    points = 19;
    ComboMessages::Set();
    show();
    ASSERT_EQ(c->shown.size(), 1u);
    EXPECT_EQ(c->shown.back(), "Yeah");  // exactly 10 reaches it
    // Ties: a pick among the messages of the threshold reached, repeated by the seed.
    auto twelve = [&] {
        c->Setup();
        c->shown.clear();
        for (int i = 0; i < 12; ++i) {
            points += 35;
            ComboMessages::Set();
            show();
        }
        return c->shown;
    };
    const auto first = twelve();
    EXPECT_EQ(std::set<std::string>(first.begin(), first.end()),
              (std::set<std::string>{"Super", "Wow"}));
    EXPECT_EQ(twelve(), first);
    // A zero threshold shows after actions that reach no positive one.
    c->messages.push_back({"Zero", nullptr, 0});
    show();
    EXPECT_EQ(c->shown.back(), "Zero");
}

// Makes four swaps in one turn and expects three events. The third move sends nothing and uses up
// no name, so the fourth sends "c" and "d" is left.
TEST_F(MatchScreen, MoveAnalyticsSkipTheThirdMove) {
    auto sink = std::make_shared<RecordingAnalyticsSink>();
    MatchAnalytics::Get().SetSink(sink);
    InGameUIController::PLAYER_MOVE_ANALYTICS = {"a", "b", "c", "d"};
    // Enough moves per turn for all four swaps to fall in the local player's first turn, which the
    // loop also checks.
    host.inGame.CANTIDAD_MOVIMIENTOS.NORMAL = {6, 6};
    BuildMatch(MakeGame("screen-analytics", "me", "cpu", "me", true), false);
    ASSERT_TRUE(RunUntil([&] { return Quiet(); }));
    for (int i = 0; i < 4; ++i) {
        int x, y;
        Dir d;
        ASSERT_TRUE(FirstValidSwap(gc->GetBoard(), &x, &y, &d));
        ASSERT_EQ(ui->Move(x, y, d), Board::VALID);
        ASSERT_TRUE(RunUntil([&] { return Quiet() || gc->PlayerSide() == 1; }));
        ASSERT_EQ(gc->PlayerSide(), 0);
    }
    EXPECT_EQ(sink->calls, (std::vector<std::string>{"event:a", "event:b", "event:c"}));
    EXPECT_EQ(InGameUIController::PLAYER_MOVE_ANALYTICS, (std::vector<std::string>{"d"}));
    // The list of names and the analytics sink are shared by the whole process, so both are put
    // back for the tests that follow.
    InGameUIController::PLAYER_MOVE_ANALYTICS.clear();
    MatchAnalytics::Get().SetSink(nullptr);
}

// Taps are the screen's own: the board's swap input is never written by a tap.
TEST_F(MatchScreen, ATapPicksWithoutTouchingTheBoardsInput) {
    BuildMatch(MakeGame("screen-tap", "me", "cpu", "me", true), false);
    ASSERT_TRUE(RunUntil([&] { return Quiet(); }));
    const auto input = Board::UserInput();
    std::vector<std::pair<int, int>> clicks;
    auto token = GEvent_ClickTile::RegisterListener([&](GEvent_ClickTile& e) { clicks.push_back({e.x, e.y}); });
    int asked = 0;
    // Accepts a tap in column 5 and refuses others. An accepted tap disarms the action and raises
    // GEvent_ClickTile; a refused one does neither.
    ui->tileClickedAction = [&](int x, int) { ++asked; return x == 5; };
    ui->Click(3, 4);
    // The tap is recorded even though the action refused it.
    EXPECT_EQ(ui->LastTapped(), (Board::Cell{3, 4}));
    EXPECT_TRUE(ui->tileClickedAction != nullptr);  // refused: still armed
    ui->Click(5, 1);
    GEvent_ClickTile::UnregisterListener(token);
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(ui->tileClickedAction != nullptr);
    EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{5, 1}}));
    EXPECT_EQ(Board::UserInput(), input);
}

// A view that finds no fall lands at once; a missing view leaves the cascade without its slide.
TEST_F(MatchScreen, ZeroFallsAndMissingViewsDoNotStallTheBoard) {
    BuildMatch(MakeGame("screen-missing", "me", "cpu", "me", true), false);
    ASSERT_TRUE(RunUntil([&] { return Quiet(); }));
    Tile* still = ui->GetTile(2, 2);
    // Puts the view at its resting place, so there is no distance left to fall.
    still->FlushPosition();
    // The fall counts itself out on landing. It is started by hand here, so the counter is raised
    // by hand as well, from 1 back to 0.
    ui->animatingFalligTiles = 1;
    // With nothing to fall, the coroutine finishes inside this call: the checks that follow run no
    // frame first.
    ui->StartCoroutine(ui->FallTile(0, still));
    EXPECT_EQ(ui->animatingFalligTiles, 0);
    EXPECT_EQ(still->LastState(), "Empty");
    int x, y;
    Dir d;
    ASSERT_TRUE(FirstValidSwap(gc->GetBoard(), &x, &y, &d));
    Tile* gone = ui->GetTile(x, y);
    // Column 40 is off the board, so the lookup for the swapped cell finds no view. The model
    // still plays the swap, and the cascade must reach "Done" without it.
    gone->x = 40;  // no view claims the swapped cell any more
    ASSERT_EQ(ui->Move(x, y, d), Board::VALID);
    EXPECT_EQ(ui->missingViews, 1);
    ASSERT_TRUE(RunUntil([&] { return ui->canCrush; }));
    EXPECT_EQ(ui->stepLog.back(), "Done");
}

// A banner whose clips raise no callback still hands the turn over, after the clip and 1 s.
TEST_F(MatchScreen, ABannerWithoutItsEventStillEndsTheTurnChange) {
    // Short turns, so that the change of turns comes soon.
    host.inGame.TURN_MAX_TIME = 2;
    BuildMatch(MakeGame("screen-silent-banner", "me", "cpu", "me", true), false);
    // The same state names as the real banner, but with clips that raise no callback:
    // ChangeRoundOut plays the "ChangeTurnIn" clip.
    nlohmann::json silent = {
        {"name", "Silent"},
        {"layers",
         {{{"name", "Base"},
           {"default", "Hidden"},
           {"states",
            {{{"name", "Hidden"}, {"clip", "BoardInfoHidden"}},
             {{"name", "ChangeRoundIn"}, {"clip", "ChangeRoundIn"}},
             {{"name", "ChangeRoundOut"}, {"clip", "ChangeTurnIn"}},
             {{"name", "ChangeTurnIn"}, {"clip", "ChangeTurnIn"}},
             {{"name", "ChangeTurnOut"}, {"clip", "ChangeTurnIn"}}}},
           {"transitions", nlohmann::json::array()}}}}};
    ui->gameInfoData.boardInfoEvents->animatorA->runtimeAnimatorController =
        engine::AnimatorController::FromJson(silent);
    ASSERT_TRUE(RunUntil([&] { return Quiet(); }, 3000));
    const std::size_t events = ui->eventLog.size();
    ASSERT_TRUE(RunUntil([&] { return gc->PlayerSide() == 1 && Quiet(); }, 3000));
    const double out = EventTime("banner:ChangeRoundOut", events);
    const double back = EventTime("banner:callback", events);
    ASSERT_GE(out, 0);
    // Expected is the clip's 0.35 s plus 1 s, so the callback entry comes 1.35 s after the way out
    // began.
    EXPECT_NEAR(back - out, 0.35 + 1.0, 2 * kFrame + 1e-3);  // the "In" clip's length stands in
}

// An empty answer means the options are accepted; anything else is the error text. An id needs the
// computer mode beside it and must not contain a line break.
TEST(MatchLaunch, TheDeveloperOptionAcceptsOnlyAComputerMatch) {
    EXPECT_EQ(MatchLaunchError("computer", ""), "");
    EXPECT_EQ(MatchLaunchError("computer", "my-id"), "");
    EXPECT_EQ(MatchLaunchError("", ""), "");
    EXPECT_NE(MatchLaunchError("online", ""), "");
    EXPECT_NE(MatchLaunchError("", "my-id"), "");
    EXPECT_NE(MatchLaunchError("computer", std::string("a\nb")), "");
}

}  // namespace

// The arena and the HUD strip come from the match's atlas: the arena at the size it is drawn
// (its canvas laid out), the strip still 9-sliced.
TEST_F(MatchScreen, AtlasPicturesKeepTheirDrawnSizeAndBorders) {
    BuildMatch(MakeGame("atlas", "me", "cpu", "me", true), false);
    ASSERT_TRUE(RunUntil([&] { return Quiet(); }));
    const auto atlas = ui->utilsData.texturePacker->AtlasTexture();
    engine::Image* arena = ui->informationData.background;
    engine::Image* strip = ui->informationData.decorationBar;
    ASSERT_TRUE(arena && arena->sprite && strip && strip->sprite);
    EXPECT_EQ(arena->sprite->texture, atlas);
    EXPECT_EQ(strip->sprite->texture, atlas);
    const engine::Vector2 size = arena->rectTransform()->GetSize();
    // Adding 0.5 before the cast rounds to the nearest pixel: 1079.6 becomes 1080 where a bare
    // cast would give 1079.
    EXPECT_EQ(arena->sprite->rect.w, static_cast<int>(size.x + 0.5f));
    EXPECT_EQ(arena->sprite->rect.h, static_cast<int>(size.y + 0.5f));
    // The same sprite loaded by itself is the reference for the strip's size and borders. It must
    // have a border, or equal zeros would prove nothing.
    const auto original = engine::SpriteLibrary::Get().Load("PanelDark");
    ASSERT_TRUE(original && original->border.Any());
    EXPECT_EQ(strip->sprite->rect.w, original->rect.w);
    EXPECT_EQ(strip->sprite->border.left, original->border.left);
    EXPECT_EQ(strip->sprite->border.top, original->border.top);
    EXPECT_EQ(strip->sprite->border.right, original->border.right);
    EXPECT_EQ(strip->sprite->border.bottom, original->border.bottom);
}

// Two tiles claiming one cell (or one old cell): the first is answered and both are logged.
TEST_F(MatchScreen, TwoTilesAtOneCellAreLoggedWithTheirPlaces) {
    BuildMatch(MakeGame("lookup", "me", "cpu", "me", true), false);
    ASSERT_TRUE(RunUntil([&] { return Quiet(); }));
    std::vector<std::string> logged;
    Trace::SetEcho(true);
    // The sink writes into a local list, so it is removed again at the end of the test.
    Trace::SetDeviceLogSink([&](std::string_view line) { logged.emplace_back(line); });
    Tile* a = ui->GetTile(1, 2);
    Tile* b = ui->GetTile(4, 5);
    ASSERT_TRUE(a && b);
    // Each case moves b onto a; these are the places it is put back to, so that the second case
    // starts clean.
    const int bx = b->x, by = b->y, blx = b->lastx, bly = b->lasty;
    struct Case {
        const char* title;
        std::function<void()> collide;
        std::function<Tile*()> lookup;
    } cases[] = {
        {"Get Tile Error.", [&] { b->x = a->x, b->y = a->y; }, [&] { return ui->GetTile(1, 2); }},
        {"Get Tile From Old Error.", [&] { b->lastx = a->lastx, b->lasty = a->lasty; },
         [&] { return ui->GetTileFromOld(a->lastx, a->lasty); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        logged.clear();
        c.collide();
        // The lookup answers with whichever tile comes first in the tile list, so the expected one
        // is found by walking that list instead of assuming it is a.
        Tile* first = nullptr;
        for (const auto& t : ui->boardData.tiles)
            if (!first && (t.get() == a || t.get() == b)) first = t.get();
        Tile* second = first == a ? b : a;
        EXPECT_EQ(c.lookup(), first);
        // The report may arrive in several pieces, so they are joined before searching.
        std::string all;
        for (const auto& l : logged) all += l;
        EXPECT_NE(all.find(c.title), std::string::npos) << all;
        // Both claimants must be listed, numbered from 0 in the order of the tile list, with their
        // current and old places.
        for (auto [i, t] : {std::pair{0, first}, std::pair{1, second}}) {
            char line[96];
            std::snprintf(line, sizeof line, "%d - X %d : Y %d - OldX %d : OldY %d\n", i, t->x,
                          t->y, t->lastx, t->lasty);
            EXPECT_NE(all.find(line), std::string::npos) << all;
        }
        b->x = bx, b->y = by, b->lastx = blx, b->lasty = bly;
    }
    Trace::SetDeviceLogSink({});
    Trace::SetEcho(false);
}
