// The match against the computer in the window (not headless), played with the mouse only:
// SDL mouse events pushed into SDL's queue reach the game through the window's own input
// path. Each step (the shuffle, the tennis ball's aim, cancel and flight, swaps charging the
// booster, the computer's turns, "Activate") is fed only once the match is ready for it, and
// after each the screen's board is the headless driver's for the same actions. The window
// runs on real time, so nothing here counts frames or sleeps: each step waits on the match's
// state. The turn time is served long from a loopback remote-settings server, so a loaded
// machine never runs a turn out. Registered to run under xvfb-run.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/App.h"
#include "app/tests/GameRun.h"
#include "app/tests/WindowRun.h"
#include "app/tests/MatchTapsPlan.h"
#include "engine/Application.h"
#include "engine/DumpState.h"
#include "engine/Engine.h"
#include "engine/Object.h"
#include "engine/Screen.h"
#include "engine/gfx/EventSystem.h"
#include "engine/sdl/SdlBackend.h"
#include "engine/tests/TempDir.h"
#include "framework/GEvents.h"
#include "matchscreen/InGameUIController.h"
#include "platform/remoteconfig/tests/LoopbackHttpServer.h"

namespace {

using namespace matchtaps;
using Clock = std::chrono::steady_clock;

// A turn no loaded machine runs out (seconds).
constexpr int kLongTurn = 900;
// How long one step may take on a loaded machine before the run is given up.
constexpr auto kStepTime = std::chrono::seconds(150);

bool Shown(const std::string& path) {
    return engine::GameObject::FindActive(path) != nullptr;
}

bool ButtonReady(const engine::GameObject* o) {
    if (!o || !o->ActiveInHierarchy()) return false;
    const auto* button = o->GetComponent<engine::Button>();
    return button && button->interactable;
}

// The local player's turn with the board at rest and open to a swipe.
bool LocalTurnQuiet(const InGameUIController& ui) {
    const GameController* gc = ui.Controller();
    return gc && gc->GameState() == GS::Play && gc->PlayerSide() == 0 && !gc->InAction() &&
           gc->ActionsLeft() > 0 && ui.canCrush && ui.enableSwipe && ui.boardData.boardBlocker &&
           !ui.boardData.boardBlocker->ActiveInHierarchy();
}

nlohmann::json ScreenState(const InGameUIController& ui) {
    nlohmann::json s;
    ui.DumpState(s);
    return s;
}

// The screen as the driver holds it at the checkpoint (what the headless run compares).
bool AsDriver(const InGameUIController& ui, const Checkpoint& c) {
    const nlohmann::json s = ScreenState(ui);
    using Pair = std::array<int, 2>;
    if (!s.is_object() || s["board"] != c.board || s["points"].get<Pair>() != c.points ||
        s["boostersPoints"].get<Pair>() != c.boostersPoints || s["player"] != c.player ||
        s["actionsLeft"] != c.actionsLeft || s["round"] != c.round ||
        s["state"] != static_cast<int>(GS::Play) || !s["canCrush"].get<bool>())
        return false;
    for (const auto& [path, on] : c.shown)
        if (Shown(path) != on) return false;
    return true;
}

void ExpectAsDriver(const InGameUIController& ui, const Checkpoint& c) {
    SCOPED_TRACE(c.what);
    const nlohmann::json s = ScreenState(ui);
    ASSERT_TRUE(s.is_object());
    EXPECT_EQ(s["board"].get<std::string>(), c.board);
    using Pair = std::array<int, 2>;
    EXPECT_EQ(s["points"].get<Pair>(), c.points);
    EXPECT_EQ(s["boostersPoints"].get<Pair>(), c.boostersPoints);
    EXPECT_EQ(s["player"].get<int>(), c.player);
    EXPECT_EQ(s["actionsLeft"].get<int>(), c.actionsLeft);
    EXPECT_EQ(s["round"].get<int>(), c.round);
    EXPECT_EQ(s["state"].get<int>(), static_cast<int>(GS::Play));
    EXPECT_TRUE(s["canCrush"].get<bool>());
    for (const auto& [path, on] : c.shown) EXPECT_EQ(Shown(path), on) << path;
}

const char* KindName(Step::Kind k) {
    switch (k) {
        case Step::Kind::Shuffle: return "the shuffle's tap";
        case Step::Kind::Aim: return "the tennis ball's tap";
        case Step::Kind::Cancel: return "the cancel's tap";
        case Step::Kind::Target: return "the target cell's tap";
        case Step::Kind::Swipe: return "a swipe";
        case Step::Kind::ComputerTurn: return "the computer's turn";
        case Step::Kind::Booster: return "Activate's tap";
    }
    return "?";
}

// Plays the plan with the mouse, one step at a time, from the end of each frame: it waits for
// the step's moment (the match's state), pushes its mouse events one per frame, waits until
// SDL's queue has handed them to the game, then waits for the driver's checkpoint.
class MouseRun {
  public:
    explicit MouseRun(const Plan& plan) : plan_(plan) { Arm(); }

    void Frame() {
        if (finished_) return;
        InGameUIController* ui = InGameUIController::i();
        if (!ui || !ui->Controller()) {
            if (Clock::now() > deadline_) Fail("the match screen never opened");
            return;
        }
        if (!batches_.empty()) {
            for (SDL_Event& e : batches_.front()) SDL_PushEvent(&e);
            batches_.pop_front();
            return;
        }
        if (phase_ == Phase::Delivering) {
            // Still in SDL's queue: the next frame's input takes them.
            if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_MOUSEMOTION, SDL_MOUSEWHEEL) > 0) return;
            phase_ = Phase::Checking;
            Arm();
        }
        if (phase_ == Phase::Checking) {
            const Checkpoint* c = index_ < 0 ? &plan_.start : (Current().check ? &*Current().check : nullptr);
            if (c && !AsDriver(*ui, *c)) {
                if (Clock::now() > deadline_) {
                    ExpectAsDriver(*ui, *c);
                    Fail("the screen never showed the driver's state after " + What());
                }
                return;
            }
            if (c) matched.push_back(c->what);
            if (index_ < 0) servedTurn = ui->Controller()->MaxTime();
            if (++index_ == static_cast<int>(plan_.steps.size())) {
                finished_ = true;
                engine::Application::Quit();
                return;
            }
            phase_ = Phase::Waiting;
            Arm();
        }
        if (phase_ == Phase::Waiting) {
            if (!Ready(*ui, Current())) {
                if (Clock::now() > deadline_) Fail("the match was never ready for " + What());
                return;
            }
            if (!Feed(Current())) return;
            phase_ = Phase::Delivering;
            Arm();
        }
    }

    bool Finished() const { return finished_; }
    std::vector<std::string> matched;
    int servedTurn = 0;
    std::string failure;

  private:
    enum class Phase { Waiting, Delivering, Checking };

    const Step& Current() const { return plan_.steps[static_cast<std::size_t>(index_)]; }
    std::string What() const {
        return index_ < 0 ? std::string("the start") : KindName(Current().kind) + (" (step " + std::to_string(index_) + ")");
    }
    void Arm() { deadline_ = Clock::now() + kStepTime; }
    void Fail(const std::string& why) {
        failure = why;
        finished_ = true;
        engine::Application::Quit();
    }

    static bool Ready(const InGameUIController& ui, const Step& step) {
        const GameController& gc = *ui.Controller();
        const bool aimed = Shown(kCancel) && Shown(kBall) && Shown(kDark) && ui.tileClickedAction != nullptr;
        switch (step.kind) {
            case Step::Kind::Shuffle:
                return LocalTurnQuiet(ui) && gc.CanUseHelper(DuelHelper::Shuffle, 0, true) &&
                       ButtonReady(ui.helpersData.shuffleButtons[0]);
            case Step::Kind::Aim:
                return LocalTurnQuiet(ui) && gc.CanUseHelper(DuelHelper::TennisBall, 0, true) &&
                       ButtonReady(ui.helpersData.tennisBallButtons[0]);
            case Step::Kind::Cancel:
            case Step::Kind::Target: return aimed;
            case Step::Kind::Swipe: return LocalTurnQuiet(ui);
            case Step::Kind::ComputerTurn: return true;
            case Step::Kind::Booster:
                return LocalTurnQuiet(ui) && gc.BoostersPoints()[0] >= gc.BoostersPointsMax()[0] &&
                       Shown(kActivate);
        }
        return false;
    }

    // The step's mouse events, one batch a frame; false (and a failure) when a target is not
    // on the screen.
    bool Feed(const Step& step) {
        if (step.kind == Step::Kind::ComputerTurn) return true;
        const nlohmann::json dump = engine::DumpState();
        auto at = [&](const std::string& path) {
            const auto p = CentreOf(dump, path);
            if (!p) Fail("no " + path + " on the screen for " + What());
            return p;
        };
        std::optional<Point> p;
        switch (step.kind) {
            case Step::Kind::Shuffle: p = at(kShuffleButton); break;
            case Step::Kind::Aim: p = at(kTennisButton); break;
            case Step::Kind::Cancel: p = at(kCancel); break;
            case Step::Kind::Booster: p = at(kActivate); break;
            case Step::Kind::Target:
            case Step::Kind::Swipe: p = at(TilePath(step.cell.x, step.cell.y)); break;
            case Step::Kind::ComputerTurn: break;
        }
        if (!p) return false;
        if (step.kind != Step::Kind::Swipe) {
            batches_.push_back({Button(SDL_MOUSEBUTTONDOWN, *p)});
            batches_.push_back({Button(SDL_MOUSEBUTTONUP, *p)});
            return true;
        }
        // A press on the cell's centre, a drag to the neighbour's, a release.
        const Board::Cell o = Board::DirectionOffset(step.dir);
        const auto to = at(TilePath(step.cell.x + o.x, step.cell.y + o.y));
        if (!to) return false;
        batches_.push_back({Button(SDL_MOUSEBUTTONDOWN, *p)});
        batches_.push_back({Motion({(p->x + to->x) / 2, (p->y + to->y) / 2})});
        batches_.push_back({Motion(*to)});
        batches_.push_back({Button(SDL_MOUSEBUTTONUP, *to)});
        return true;
    }

    static void ToWindow(Point p, Uint32* window, int* x, int* y) { ScreenPointToWindow(p.x, p.y, window, x, y); }
    static SDL_Event Button(Uint32 type, Point p) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        ToWindow(p, &e.button.windowID, &e.button.x, &e.button.y);
        return e;
    }
    static SDL_Event Motion(Point p) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.state = SDL_BUTTON_LMASK;
        ToWindow(p, &e.motion.windowID, &e.motion.x, &e.motion.y);
        return e;
    }

    const Plan& plan_;
    int index_ = -1;  // -1: the start checkpoint
    Phase phase_ = Phase::Checking;
    std::deque<std::vector<SDL_Event>> batches_;
    Clock::time_point deadline_;
    bool finished_ = false;
};

TEST(GameWindowMatchTaps, HelpersAndTheBoosterAnswerTheMouseAsTheDriverPlaysThem) {
    ASSERT_TRUE(windowtest::HasDisplay()) << "needs an X display (run under xvfb-run)";
    const std::string matchId = "taps-14";

    // The shipped match settings with a long turn, served as the remote settings.
    nlohmann::json inGameValue = ShippedValues()["INGAME_DATA"];
    ASSERT_TRUE(inGameValue.is_object());
    inGameValue["TURN_MAX_TIME"] = kLongTurn;
    InGame_RCSettings inGame;
    ASSERT_TRUE(ReadRemoteModel(inGameValue.dump(), inGame));
    LoopbackHttpServer remote({200, {{"Content-Type", "application/json"}},
                               nlohmann::json{{"INGAME_DATA", inGameValue}}.dump()});

    // The driver's match, planned before the game starts (its hooks then cleared, so the game
    // plays with its own).
    Plan plan;
    {
        Driver driver(matchId, &inGame);
        ASSERT_NO_FATAL_FAILURE(PlanTheMatch(driver, &plan));
    }
    Boosters::ClearEffects();
    Boosters::SetSettingsSource(nullptr);

    MouseRun run(plan);
    // The run's hook goes in with the game flow's first change of scene (the engine is up then).
    int hook = 0, token = 0;
    GEvent_GF_SceneChange::RegisterListener(
        [&](GEvent_GF_SceneChange&) {
            if (hook == 0)
                hook = engine::Engine::Current().AddPhaseHook(engine::FramePhase::EndOfFrame, [&run] { run.Frame(); });
        },
        &token);
    TempDir dir;
    const std::string shot = (dir.Path() / "shot.png").string();
    const std::string data = (dir.Path() / "data").string();
    setenv("GAME_REMOTE_CONFIG_URL", remote.Url("/remote.json").c_str(), 1);
    // The frame count only bounds the run; the last step ends it.
    const int rc = gametest::RunWith({"--frames", "200000", "--match", "computer", "--match-id", matchId,
                                      "--data-dir", data, "--screenshot", shot});
    unsetenv("GAME_REMOTE_CONFIG_URL");
    GEvent_GF_SceneChange::UnregisterListener(&token);
    engine::Screen::Reset();
    // GAME_TEST_SHOTS names a folder that keeps a copy of the screenshot (for a look by eye).
    if (const char* keep = std::getenv("GAME_TEST_SHOTS"))
        std::filesystem::copy_file(shot, std::filesystem::path(keep) / "window-match-taps.png",
                                   std::filesystem::copy_options::overwrite_existing);

    EXPECT_EQ(rc, 0);
    EXPECT_EQ(run.failure, "");
    ASSERT_TRUE(run.Finished());
    EXPECT_EQ(run.servedTurn, kLongTurn) << "the served settings did not reach the match";
    std::vector<std::string> planned{plan.start.what};
    for (const Step& s : plan.steps)
        if (s.check) planned.push_back(s.check->what);
    EXPECT_EQ(run.matched, planned);
}

}  // namespace
