#pragma once

// A newcomer's walk through the tutorial in the real game, played with a finger only: the three
// tutorial matches planned on the rules' headless driver (match3/duel/tests/TutorialMatches.h),
// each move turned into a drag (press, move, release) from the tile's centre on the screen to
// its neighbour's, the buttons between the matches tapped where the screen shows them.
//
// The walk is a list of stops. Each stop waits until the running game shows something (read on
// the live objects at the end of a frame), then checks it (the state dump, a screenshot) and
// gives the input that leads on. The same stops drive a headless run, where the finger writes
// a frame-numbered input script as it goes (the game binary can replay it with --input), and a
// window, where the finger is the SDL mouse.
//
//   tutorialwalk::ScriptFinger finger;
//   tutorialwalk::Walk walk(finger, {.frameBudget = 4000});
//   walk.Add({"match 1 on the screen", [] { return ...; }, [](tutorialwalk::Walk& w) { w.Drag(a, b); }});
//   int hook = engine::Engine::Current().AddPhaseHook(engine::FramePhase::EndOfFrame,
//                                                     [&] { walk.Frame(); });
//   ... RunWith(...);  walk.failure, walk.reached, finger.Script()

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/tests/GameRun.h"
#include "engine/Application.h"
#include "engine/DumpState.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Object.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/gfx/RectTransform.h"
#include "engine/gfx/Renderer2D.h"
#include "engine/gfx/UISystem.h"
#include "engine/sdl/SdlBackend.h"
#include "match3/duel/tests/TutorialMatches.h"
#include "matchscreen/BoostersPopUp.h"
#include "matchscreen/GameEndScreen.h"
#include "matchscreen/InGameUIController.h"
#include "matchscreen/MatchServices.h"
#include "matchscreen/SinglePlayerScreen.h"
#include "engine/Scene.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/Profile.h"
#include "ui/widgets/TButton.h"

namespace tutorialwalk {

using tutorialmatches::Dir;
using GS = GameController::GameStates;

// A point of the screen in input pixels (origin bottom left).
struct Point {
    int x = 0, y = 0;
};

// The centre of an object's rectangle on the screen; none when it is missing or hidden.
inline std::optional<Point> CentreOf(const engine::GameObject* o) {
    if (!o || !o->ActiveInHierarchy()) return std::nullopt;
    const auto* rt = o->GetComponent<engine::RectTransform>();
    if (!rt) return std::nullopt;
    engine::Vector3 c[4];
    rt->GetWorldCorners(c);
    return Point{static_cast<int>(std::lround((c[0].x + c[2].x) / 2)),
                 static_cast<int>(std::lround((c[0].y + c[2].y) / 2))};
}

inline std::string TilePath(int x, int y) {
    return "GameCanvas/Column/Board/X: " + std::to_string(x) + ", Y:" + std::to_string(y);
}

inline std::optional<Point> TileCentre(Board::Cell c) {
    return CentreOf(engine::GameObject::FindActive(TilePath(c.x, c.y)));
}

// The first active object of the scene whose path ends in `/name` (or is `name`).
inline engine::GameObject* FindNamed(const std::string& name) {
    const nlohmann::json dump = engine::DumpState();
    for (const auto& sc : dump["scenes"])
        for (const auto& o : sc["objects"]) {
            const std::string path = o["path"];
            if (!o.value("activeInHierarchy", false)) continue;
            if (path == name || (path.size() > name.size() && path.ends_with("/" + name)))
                if (engine::GameObject* go = engine::GameObject::FindActive(path)) return go;
        }
    return nullptr;
}

inline bool ButtonReady(const engine::GameObject* o) {
    if (!o || !o->ActiveInHierarchy()) return false;
    const auto* button = o->GetComponent<engine::Button>();
    return button && button->interactable;
}

// The finger: presses, moves and releases queued one a frame, handed to the game at the end of
// a frame for the frames after it.
class Finger {
  public:
    enum class Kind { Down, Move, Up, EscapeDown, EscapeUp };
    virtual ~Finger() = default;
    void Queue(Kind kind, Point at) { queued_.push_back({kind, at}); }
    // Hands what is queued to the game.
    virtual void EndOfFrame() = 0;
    // Whether something queued has not reached the game yet.
    virtual bool Busy() const = 0;

  protected:
    struct Event {
        Kind kind;
        Point at;
    };
    std::deque<Event> queued_;
};

// The headless finger: each event becomes a line of the frame-numbered input script, fed to the
// running game through its scripted input (as --input feeds a script from the start).
class ScriptFinger : public Finger {
  public:
    void EndOfFrame() override {
        if (queued_.empty()) return;
        long frame = static_cast<long>(engine::Time::FrameCount());
        std::vector<engine::ScriptedEvent> events;
        using K = engine::ScriptedEvent::Kind;
        for (const Event& e : queued_) {
            ++frame;
            if (e.kind == Kind::EscapeDown || e.kind == Kind::EscapeUp) {
                const bool down = e.kind == Kind::EscapeDown;
                events.push_back({frame, down ? K::KeyDown : K::KeyUp, {}, engine::KeyCode::Escape, 0});
                script_ += std::to_string(frame) + (down ? " keydown Escape\n" : " keyup Escape\n");
                continue;
            }
            const K kind = e.kind == Kind::Down ? K::PointerDown : e.kind == Kind::Move ? K::PointerMove : K::PointerUp;
            events.push_back({frame, kind, {static_cast<float>(e.at.x), static_cast<float>(e.at.y)}, engine::KeyCode::None, 0});
            script_ += std::to_string(frame) + (e.kind == Kind::Down ? " down " : e.kind == Kind::Move ? " move " : " up ") +
                       std::to_string(e.at.x) + " " + std::to_string(e.at.y) + "\n";
        }
        queued_.clear();
        last_ = frame;
        engine::ScriptedInput::Set(std::move(events));
    }
    bool Busy() const override {
        return !queued_.empty() || static_cast<long>(engine::Time::FrameCount()) <= last_;
    }
    // Every event handed over so far, as --input reads it.
    const std::string& Script() const { return script_; }

  private:
    long last_ = 0;
    std::string script_;
};

// The window's finger: the SDL mouse, one event pushed into SDL's queue a frame.
class MouseFinger : public Finger {
  public:
    void EndOfFrame() override {
        if (queued_.empty()) return;
        const Event e = queued_.front();
        queued_.pop_front();
        SDL_Event ev{};
        Uint32 window = 0;
        int x = 0, y = 0;
        ToWindow(e.at, &window, &x, &y);
        if (e.kind == Kind::EscapeDown || e.kind == Kind::EscapeUp) {
            ev.type = e.kind == Kind::EscapeDown ? SDL_KEYDOWN : SDL_KEYUP;
            ev.key.state = e.kind == Kind::EscapeDown ? SDL_PRESSED : SDL_RELEASED;
            ev.key.windowID = window;
            ev.key.keysym.sym = SDLK_ESCAPE;
            ev.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
        } else if (e.kind == Kind::Move) {
            ev.type = SDL_MOUSEMOTION;
            ev.motion.state = SDL_BUTTON_LMASK;
            ev.motion.windowID = window;
            ev.motion.x = x;
            ev.motion.y = y;
        } else {
            ev.type = e.kind == Kind::Down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            ev.button.button = SDL_BUTTON_LEFT;
            ev.button.state = e.kind == Kind::Down ? SDL_PRESSED : SDL_RELEASED;
            ev.button.clicks = 1;
            ev.button.windowID = window;
            ev.button.x = x;
            ev.button.y = y;
        }
        SDL_PushEvent(&ev);
    }
    bool Busy() const override {
        // Still in SDL's queue: the next frame's input takes them.
        return !queued_.empty() || SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_MOUSEWHEEL) > 0;
    }

  private:
    static void ToWindow(Point p, Uint32* window, int* x, int* y) {
        auto* backend = dynamic_cast<engine::sdl::WindowBackend*>(&engine::Engine::Current().GetBackend());
        if (!backend) {
            ADD_FAILURE() << "not a window run";
            return;
        }
        *window = SDL_GetWindowID(backend->Window());
        SDL_RenderLogicalToWindow(backend->Renderer(), static_cast<float>(p.x),
                                  static_cast<float>(engine::Screen::Height() - p.y), x, y);
    }
};

class Walk;

// One stop of the walk: what the game must show, then what is checked and done there. An
// optional stop (an ad that may or may not come) is passed by when the next one comes first.
struct Stop {
    std::string what;
    std::function<bool()> reached;
    std::function<void(Walk&)> at;
    bool optional = false;
};

class Walk {
  public:
    struct Options {
        // How long one stop may take before the walk is given up: frames of a headless run, or
        // seconds of the window's real time (a guard, never a pace).
        long frameBudget = 0;
        std::chrono::seconds timeBudget = std::chrono::seconds(0);
        // Where the stops' screenshots go (none: not taken).
        std::filesystem::path shots = {};
    };
    Walk(Finger& finger, Options options) : finger_(finger), options_(std::move(options)) {}

    void Add(Stop stop) { stops_.push_back(std::move(stop)); }

    // At the end of every frame of the run.
    void Frame() {
        if (finished_) return;
        finger_.EndOfFrame();
        if (finger_.Busy()) return;
        if (!armed_) Arm();
        if (stops_[index_].optional && index_ + 1 < stops_.size() && !stops_[index_].reached() &&
            stops_[index_ + 1].reached())
            ++index_;
        Stop& stop = stops_[index_];
        if (!stop.reached()) {
            if (OutOfBudget()) Fail("never reached: " + stop.what);
            return;
        }
        reached.push_back(stop.what);
        reachedFrame.push_back(static_cast<long>(engine::Time::FrameCount()));
        {
            SCOPED_TRACE("at " + stop.what);
            if (stop.at) stop.at(*this);
        }
        armed_ = false;
        if (++index_ == stops_.size()) {
            finished_ = true;
            engine::Application::Quit();
        }
    }

    // The input given at a stop.
    void Tap(Point at) {
        finger_.Queue(Finger::Kind::Down, at);
        finger_.Queue(Finger::Kind::Up, at);
    }
    void Drag(Point from, Point to) {
        finger_.Queue(Finger::Kind::Down, from);
        finger_.Queue(Finger::Kind::Move, {(from.x + to.x) / 2, (from.y + to.y) / 2});
        finger_.Queue(Finger::Kind::Move, to);
        finger_.Queue(Finger::Kind::Up, to);
    }
    // The back key, pressed and released.
    void Escape() {
        finger_.Queue(Finger::Kind::EscapeDown, {});
        finger_.Queue(Finger::Kind::EscapeUp, {});
    }
    // A swipe from a board cell towards its neighbour, from the tiles' centres on the screen.
    bool Swipe(Board::Cell cell, Dir d) {
        const Board::Cell o = Board::DirectionOffset(d);
        const auto from = TileCentre(cell), to = TileCentre({cell.x + o.x, cell.y + o.y});
        if (!from || !to) {
            Fail("no tile on the screen at (" + std::to_string(cell.x) + ", " + std::to_string(cell.y) + ")");
            return false;
        }
        Drag(*from, *to);
        return true;
    }
    // The screen now as a file of the shots folder (empty when none is kept): the canvases
    // drawn on a software renderer of their own, as the game's screenshot draws them (from
    // within the frame, where the engine draws nothing on request).
    std::string Screenshot(const std::string& name) {
        if (options_.shots.empty()) return {};
        const std::string file = (options_.shots / (name + ".png")).string();
        SDL_Surface* surface =
            SDL_CreateRGBSurfaceWithFormat(0, engine::Screen::Width(), engine::Screen::Height(), 32, SDL_PIXELFORMAT_RGBA32);
        SDL_Renderer* r = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
        bool ok = r != nullptr;
        if (ok) {
            SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
            SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
            SDL_RenderClear(r);
            {
                engine::Renderer2D once(r);
                engine::UISystem::Get().Render(once);
            }
            SDL_RenderPresent(r);
            ok = IMG_SavePNG(surface, file.c_str()) == 0;
        }
        if (r) SDL_DestroyRenderer(r);
        if (surface) SDL_FreeSurface(surface);
        if (!ok) {
            ADD_FAILURE() << "screenshot " << name << ": " << SDL_GetError();
            return {};
        }
        return file;
    }
    void Fail(const std::string& why) {
        if (finished_) return;
        failure = why;
        finished_ = true;
        engine::Application::Quit();
    }
    bool Finished() const { return finished_ && failure.empty(); }

    std::vector<std::string> reached;
    std::vector<long> reachedFrame;
    std::string failure;

  private:
    void Arm() {
        armed_ = true;
        armedFrame_ = static_cast<long>(engine::Time::FrameCount());
        armedAt_ = std::chrono::steady_clock::now();
    }
    bool OutOfBudget() const {
        if (options_.frameBudget > 0)
            return static_cast<long>(engine::Time::FrameCount()) - armedFrame_ > options_.frameBudget;
        return std::chrono::steady_clock::now() - armedAt_ > options_.timeBudget;
    }

    Finger& finger_;
    Options options_;
    std::vector<Stop> stops_;
    std::size_t index_ = 0;
    bool armed_ = false, finished_ = false;
    long armedFrame_ = 0;
    std::chrono::steady_clock::time_point armedAt_;
};

// ---------------------------------------------------------------- the road's moments

inline InGameUIController* Screen() { return InGameUIController::i(); }

// The tutorial match's board at rest and open to a swipe (state Play, or Tutorial while the
// hand shows a swap).
inline bool BoardOpen() {
    const InGameUIController* ui = Screen();
    const GameController* gc = ui ? ui->Controller() : nullptr;
    if (!gc || gc->InAction() || gc->ActionsLeft() <= 0) return false;
    const GS s = gc->GameState();
    return (s == GS::Play || s == GS::Tutorial) && ui->canCrush && ui->enableSwipe && ui->boardData.boardBlocker &&
           !ui->boardData.boardBlocker->ActiveInHierarchy() && ui->IsActionNull();
}

inline nlohmann::json ScreenState() {
    nlohmann::json s;
    if (const InGameUIController* ui = Screen()) ui->DumpState(s);
    return s;
}

// The screen shows the driver's state after a move.
inline bool AsDriver(const tutorialmatches::State& st) {
    const nlohmann::json s = ScreenState();
    return s.is_object() && s.value("board", std::string()) == st.board && s["actionsLeft"] == st.actionsLeft;
}

inline void ExpectAsDriver(const tutorialmatches::State& st) {
    const nlohmann::json s = ScreenState();
    ASSERT_TRUE(s.is_object());
    EXPECT_EQ(s["board"].get<std::string>(), st.board);
    EXPECT_EQ(s["actionsLeft"].get<int>(), st.actionsLeft);
    using Pair = std::array<int, 2>;
    EXPECT_EQ(s["points"].get<Pair>(), st.points);
    EXPECT_EQ(s["boostersPoints"].get<Pair>(), st.boostersPoints);
}


// ---------------------------------------------------------------- the newcomer's road

namespace tm = tutorialmatches;

inline int LiveStep() {
    CurrencyManager* m = CurrencyManager::i();
    return m ? m->GetCurrency(CurrencyManager::TUTORIAL) : -1;
}

// The step in the profile file, read as the game reads it at start-up.
inline int SavedStep() {
    Profile p(1);
    p = p.Load();
    int step = -1;
    if (p.Currency) p.Currency->TryGetValue(CurrencyManager::TUTORIAL, step);
    return step;
}

inline bool Ready(const TButton* b) {
    return b && b->gameObject() && b->gameObject()->ActiveInHierarchy() && b->Interactable();
}

inline std::string ActiveScene() {
    engine::Scene* s = engine::SceneManager::GetActiveScene();
    return s ? s->Name() : std::string();
}

inline const BoosterUI* FirstNormalCard() {
    const auto* popUp = engine::FindObjectOfType<BoostersPopUp>();
    if (!popUp || !popUp->gameObject()->ActiveInHierarchy() || !popUp->Interactable() ||
        popUp->normalBoosters.empty())
        return nullptr;
    return popUp->normalBoosters.front();
}

// The matches as the game plays them today, before the tutorial's scripts paint cells or show
// a hand: the level and the seed of the step, moved by nothing but the duel's own end.
inline std::vector<tm::Match> UnscriptedMatches() {
    std::vector<tm::Match> out = tm::Matches();
    for (tm::Match& m : out) {
        m.cells.clear();
        m.hinted.clear();
        m.playStep = m.loadStep;
    }
    return out;
}

// The single-player level's offer of extra moves once the moves ran out.
inline bool ExtraMovesOffered() {
    const RewardedPanel* p = RewardedPanel::instance;
    return p && p->panel && p->panel->ActiveInHierarchy() && Ready(p->cancelButton);
}

// The newcomer's road as stops of a walk: the tutorial matches planned on the driver, and the
// analytics the game sent (a recording sink installed while the road lives).
class Road {
  public:
    explicit Road(std::vector<tm::Match> played) : matches(std::move(played)) {
        sink = std::make_shared<RecordingAnalyticsSink>();
        MatchAnalytics::Get().SetSink(sink);
    }
    ~Road() { MatchAnalytics::Get().SetSink(nullptr); }
    Road(const Road&) = delete;
    Road& operator=(const Road&) = delete;

    // Plans every match (the driver's hooks then cleared, so the game plays with its own).
    void Plan() {
        plans.assign(matches.size(), {});
        for (std::size_t k = 0; k < matches.size(); ++k)
            ASSERT_NO_FATAL_FAILURE(tm::PlanMatch(matches[k], &plans[k]));
        Boosters::ClearEffects();
        Boosters::SetSettingsSource(nullptr);
    }

    // The tutorial's loading ids fired so far, in order.
    std::vector<std::string> Loadings() const {
        std::vector<std::string> out;
        for (const std::string& c : sink->calls)
            if (c.starts_with("event:GAMEANAL3_") && c.ends_with("_1")) out.push_back(c.substr(6));
        return out;
    }

    // Stops: tutorial match `k` (0-based) from its first quiet board to its result panel, then
    // (with `onward`) its Continue and the ad after it.
    // `played` stands for the match's own plan (a lost one, say); it must outlive the walk.
    void AddMatch(Walk& walk, std::size_t k, bool escape, bool onward = true, const tm::Plan* played = nullptr) {
        const tm::Match& m = matches[k];
        const tm::Plan& plan = played ? *played : plans[k];
        const std::string name = "match " + std::to_string(m.number);
        walk.Add({name + " on the screen",
                  [&m, &plan] {
                      const InGameUIController* ui = Screen();
                      return ui && ui->Controller() && ui->Controller()->IsTutorialMatch() &&
                             LiveStep() == m.playStep && ui->Controller()->ActionsLeft() == plan.start.actionsLeft &&
                             BoardOpen();
                  },
                  [this, &m, &plan, escape](Walk& w) {
                      EXPECT_EQ(ActiveScene(), "Game");
                      EXPECT_TRUE(Screen()->Controller()->IsSinglePlayerMatch());
                      ExpectAsDriver(plan.start);
                      // Its loading id went out just before it loaded.
                      ASSERT_FALSE(Loadings().empty());
                      EXPECT_EQ(Loadings().back(), "GAMEANAL3_" + std::to_string(m.number) + "_1");
                      if (escape) w.Escape();
                  }});
        if (escape)
            walk.Add({name + ": the back key did nothing", [] { return true; },
                      [&plan](Walk&) {
                          EXPECT_EQ(ActiveScene(), "Game");
                          EXPECT_FALSE(Screen()->SurrenderPanelOpen());
                          EXPECT_TRUE(BoardOpen());
                          ExpectAsDriver(plan.start);
                      }});
        for (std::size_t i = 0; i < plan.moves.size(); ++i) {
            const tm::Move& mv = plan.moves[i];
            const std::string what = name + ", move " + std::to_string(i + 1);
            if (mv.kind == tm::Move::Kind::Booster)
                walk.Add({what + ": the full booster's button",
                          [] {
                              const InGameUIController* ui = Screen();
                              return BoardOpen() && ui->boostersData.leftButton &&
                                     ui->boostersData.leftButton->ActiveInHierarchy();
                          },
                          [](Walk& w) {
                              if (auto p = CentreOf(Screen()->boostersData.leftButton)) w.Tap(*p);
                          }});
            else
                walk.Add({what, [] { return BoardOpen(); },
                          [mv](Walk& w) { w.Swipe(mv.cell, mv.dir); }});
            walk.Add({what + " played out",
                      [mv] {
                          const GameController* gc = Screen() ? Screen()->Controller() : nullptr;
                          return gc && AsDriver(mv.after) &&
                                 (BoardOpen() || gc->GameState() == GS::End || ExtraMovesOffered());
                      },
                      [mv](Walk&) { ExpectAsDriver(mv.after); }});
        }
        if (!plan.won)
            walk.Add({name + ": the extra moves refused", [] { return ExtraMovesOffered(); },
                      [](Walk& w) {
                          if (auto p = CentreOf(RewardedPanel::instance->cancelButton->gameObject())) w.Tap(*p);
                      }});
        walk.Add({name + ": the result's Continue",
                  [] {
                      const InGameUIController* ui = Screen();
                      return ui && ui->resultPanel && ui->resultPanel->closeButton &&
                             ui->resultPanel->closeButton->ActiveInHierarchy();
                  },
                  [&m, &plan, onward](Walk& w) {
                      EXPECT_EQ(LiveStep(), plan.won ? m.stepAfterWin : m.playStep);
                      // Kept at once: a player who quits on the result panel keeps the step.
                      EXPECT_EQ(SavedStep(), LiveStep());
                      if (!onward) return;
                      if (auto p = CentreOf(Screen()->resultPanel->closeButton)) w.Tap(*p);
                  }});
        if (!onward) return;
        walk.Add({name + ": the ad after it", [] { return ButtonReady(engine::GameObject::FindActive("HouseAdCanvas/Card/Frame/Close")); },
                  [](Walk& w) {
                      if (auto p = CentreOf(engine::GameObject::FindActive("HouseAdCanvas/Card/Frame/Close"))) w.Tap(*p);
                  },
                  true});
    }

    // The home screen opened the booster pop-up with its lesson: the first card's play button.
    void AddBoosterLesson(Walk& walk) {
        walk.Add({"the booster lesson at home",
                  [] {
                      const BoosterUI* card = FirstNormalCard();
                      return ActiveScene() == "Menu" && card && Ready(card->playBtn);
                  },
                  [](Walk& w) {
                      EXPECT_EQ(LiveStep(), 2);
                      EXPECT_EQ(SavedStep(), 2);
                      EXPECT_TRUE(engine::FindObjectOfType<BoostersPopUp>()->tutorialEnabled);
                      if (auto p = CentreOf(FirstNormalCard()->playBtn->gameObject())) w.Tap(*p);
                  }});
    }

    // Match `k` loaded, its board quiet (the walk may end there).
    void AddMatchStart(Walk& walk, std::size_t k) {
        const tm::Match& m = matches[k];
        const tm::Plan& plan = plans[k];
        walk.Add({"match " + std::to_string(m.number) + " on the screen",
                  [&m] {
                      const InGameUIController* ui = Screen();
                      return ui && ui->Controller() && ui->Controller()->IsTutorialMatch() &&
                             LiveStep() == m.playStep && BoardOpen();
                  },
                  [&plan](Walk&) { ExpectAsDriver(plan.start); }});
    }

    std::vector<tm::Match> matches;
    std::vector<tm::Plan> plans;
    std::shared_ptr<RecordingAnalyticsSink> sink;
};

}  // namespace tutorialwalk
