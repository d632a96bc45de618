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
#include "framework/GEvents.h"
#include "framework/save/CipherSettings.h"
#include "app/tests/WindowPoint.h"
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
#include "progression/challengescreens/ChallengesPopUp.h"
#include "matchscreen/GameEndScreen.h"
#include "matchscreen/InGameUIController.h"
#include "matchscreen/MatchServices.h"
#include "matchscreen/SinglePlayerScreen.h"
#include "engine/Scene.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/Profile.h"
#include "ui/widgets/TButton.h"
#include "menus/MenuController.h"
#include "monetization/ads/HouseAdCard.h"
#include "tutorial/coach/CoachDialog.h"
#include "tutorial/coach/HighlightMove.h"
#include "tutorial/hint/Hint.h"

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
    static void ToWindow(Point p, Uint32* window, int* x, int* y) { ScreenPointToWindow(p.x, p.y, window, x, y); }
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
            if (OutOfBudget()) {
                // How the screen stood, for a look by eye, and its state.
                Screenshot("never-reached");
                if (!options_.shots.empty()) engine::WriteDumpState((options_.shots / "never-reached.json").string());
                Fail("never reached: " + stop.what);
            }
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

// An optional stop: the house ad a result may be followed by, closed by its button.
inline Stop AdClosed(std::string what) {
    return {std::move(what),
            [] {
                const HouseAdCard* ad = HouseAdCard::Current();
                return ad && ad->card.Get() && ad->card.Get()->ActiveInHierarchy() && Ready(ad->closeButton.Get());
            },
            [](Walk& w) {
                if (auto p = CentreOf(HouseAdCard::Current()->closeButton.Get()->gameObject())) w.Tap(*p);
            },
            true};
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

// An overlay's state dump (null when it has no live instance).
template <class T>
nlohmann::json Overlay() {
    nlohmann::json out = nlohmann::json::object();
    if (T::instance) static_cast<const engine::Component*>(T::instance)->DumpState(out);
    return out;
}

inline bool Cells(const nlohmann::json& v, Board::Cell c) {
    return v.is_array() && v.size() == 2 && v[0] == c.x && v[1] == c.y;
}

// The hand shows the swap, looping, as an obligatory hint.
inline bool HandShows(const tm::Swap& s) {
    const nlohmann::json h = Overlay<Hint>();
    return h.value("shown", false) && h.value("obligatory", false) && Cells(h["from"], s.from) && Cells(h["to"], s.to) &&
           h.value("animation", std::string()).starts_with("HandLoop");
}

// The booster lesson: the hand on the booster button, the highlight's 400 x 150 opening on it.
inline bool BoosterLessonUp() {
    const nlohmann::json h = Overlay<Hint>(), m = Overlay<HighlightMove>();
    return h.value("shown", false) && Cells(h["from"], {0, 0}) && Cells(h["to"], {0, 0}) && m.value("shown", false) &&
           m["maskSize"] == nlohmann::json{400.0, 150.0};
}

// The board takes a swipe now: at rest, and no bubble or blocking highlight over it.
inline bool BoardTakesSwipes() {
    if (!BoardOpen()) return false;
    if (Overlay<CoachDialog>().value("shown", false)) return false;
    const nlohmann::json m = Overlay<HighlightMove>();
    return !(m.value("shown", false) && m.value("blockInput", false)) && !BoosterLessonUp();
}

// The single-player level's offer of extra moves once the moves ran out.
inline bool ExtraMovesOffered() {
    const RewardedPanel* p = RewardedPanel::instance;
    return p && p->panel && p->panel->ActiveInHierarchy() && Ready(p->cancelButton);
}

// How a match is walked.
struct MatchWay {
    bool escape = false;  // the back key once the first hand shows
    bool stray = false;   // then a swipe the hand does not show
    bool onward = true;   // Continue and the ad after the result
    const tm::Plan* played = nullptr;  // in place of the match's own plan; outlives the walk
    std::function<void(Walk&)> atFirstHand = {};  // more checks when the first hand shows
    std::function<void(Walk&)> atBoosterLesson = {};  // more checks when the booster lesson is up
};

// The newcomer's road as stops of a walk: the tutorial matches planned on the driver, and the
// analytics the game sent (a recording sink installed while the road lives).
class Road {
  public:
    explicit Road(std::vector<tm::Match> played = tm::Matches()) : matches(std::move(played)) {
        sink = std::make_shared<RecordingAnalyticsSink>();
        MatchAnalytics::Get().SetSink(sink);
    }
    ~Road() { MatchAnalytics::Get().SetSink(nullptr); }
    Road(const Road&) = delete;
    Road& operator=(const Road&) = delete;

    // Plans every match, and match 3 lost (the driver's hooks then cleared, so the game plays
    // with its own).
    void Plan() {
        plans.assign(matches.size(), {});
        for (std::size_t k = 0; k < matches.size(); ++k)
            ASSERT_NO_FATAL_FAILURE(tm::PlanMatch(matches[k], &plans[k]));
        {
            tm::Driver driver(matches[2]);
            ASSERT_NO_FATAL_FAILURE(tm::PlanLoss(matches[2], driver, &lostThird));
        }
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

    // Stops: tutorial match `k` (0-based) from its first hand to its result panel, then (unless
    // the way says otherwise) its Continue and the ad after it.
    void AddMatch(Walk& walk, std::size_t k, MatchWay way = {}) {
        const tm::Match& m = matches[k];
        const tm::Plan& plan = way.played ? *way.played : plans[k];
        const std::string name = "match " + std::to_string(m.number);
        walk.Add({name + " shows its first hand",
                  [&m] {
                      const InGameUIController* ui = Screen();
                      return ui && ui->Controller() && ui->Controller()->IsTutorialMatch() && LiveStep() == m.playStep &&
                             BoardTakesSwipes() && HandShows(m.hinted.front());
                  },
                  [this, &m, &plan, way](Walk& w) {
                      EXPECT_EQ(ActiveScene(), "Game");
                      EXPECT_TRUE(Screen()->Controller()->IsSinglePlayerMatch());
                      ExpectAsDriver(plan.start);
                      // Its loading id went out just before it loaded.
                      ASSERT_FALSE(Loadings().empty());
                      EXPECT_EQ(Loadings().back(), "GAMEANAL3_" + std::to_string(m.number) + "_1");
                      if (way.atFirstHand) way.atFirstHand(w);
                      if (way.escape) w.Escape();
                  }});
        if (way.escape)
            walk.Add({name + ": the back key did nothing", [] { return true; },
                      [&m, &plan](Walk&) {
                          EXPECT_EQ(ActiveScene(), "Game");
                          EXPECT_FALSE(Screen()->SurrenderPanelOpen());
                          EXPECT_TRUE(BoardTakesSwipes());
                          EXPECT_TRUE(HandShows(m.hinted.front()));
                          ExpectAsDriver(plan.start);
                      }});
        if (way.stray) {
            walk.Add({name + ": a swipe the hand does not show", [] { return BoardTakesSwipes(); },
                      [&plan](Walk& w) { w.Swipe(plan.stray.cell, plan.stray.dir); }});
            walk.Add({name + ": that swipe was ignored", [] { return true; },
                      [&m, &plan](Walk&) {
                          EXPECT_TRUE(BoardTakesSwipes());
                          EXPECT_TRUE(HandShows(m.hinted.front()));
                          ExpectAsDriver(plan.start);
                      }});
        }
        std::size_t hinted = 0;
        for (std::size_t i = 0; i < plan.moves.size(); ++i) {
            const tm::Move& mv = plan.moves[i];
            const bool lessonNext = i + 1 < plan.moves.size() && plan.moves[i + 1].kind == tm::Move::Kind::Booster;
            const std::string what = name + ", move " + std::to_string(i + 1);
            if (mv.kind == tm::Move::Kind::Booster) {
                walk.Add({what + ": the booster lesson's button",
                          [] {
                              // Settled: the highlight open, the hand looping, the full bar's button up.
                              const InGameUIController* ui = Screen();
                              return BoosterLessonUp() && Overlay<HighlightMove>().value("animation", std::string()) == "HighlightMoveShown" &&
                                     Overlay<Hint>().value("animation", std::string()).starts_with("HandLoop") &&
                                     ui->boostersData.leftButton && ui->boostersData.leftButton->ActiveInHierarchy();
                          },
                          [way](Walk& w) {
                              if (way.atBoosterLesson) way.atBoosterLesson(w);
                              if (auto p = CentreOf(Screen()->boostersData.leftButton)) w.Tap(*p);
                          }});
            } else if (mv.kind == tm::Move::Kind::Hinted) {
                const tm::Swap s = m.hinted[hinted++];
                walk.Add({what + ": the hinted swap", [s] { return BoardTakesSwipes() && HandShows(s); },
                          [mv](Walk& w) { w.Swipe(mv.cell, mv.dir); }});
            } else {
                walk.Add({what, [] { return BoardTakesSwipes(); }, [mv](Walk& w) { w.Swipe(mv.cell, mv.dir); }});
            }
            if (lessonNext) {
                // The action waits for the booster press before it is counted.
                walk.Add({what + " played out, the booster lesson up",
                          [mv] { return BoosterLessonUp() && ScreenState().value("board", std::string()) == mv.after.board; },
                          {}});
                continue;
            }
            walk.Add({what + " played out",
                      [mv] {
                          const GameController* gc = Screen() ? Screen()->Controller() : nullptr;
                          return gc && AsDriver(mv.after) &&
                                 (BoardTakesSwipes() || gc->GameState() == GS::End || ExtraMovesOffered());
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
                  [&m, &plan, way](Walk& w) {
                      EXPECT_EQ(LiveStep(), plan.won ? m.stepAfterWin : m.playStep);
                      // Kept at once: a player who quits on the result panel keeps the step.
                      EXPECT_EQ(SavedStep(), LiveStep());
                      if (!way.onward) return;
                      if (auto p = CentreOf(Screen()->resultPanel->closeButton)) w.Tap(*p);
                  }});
        if (!way.onward) return;
        walk.Add(AdClosed(name + ": the ad after it"));
    }

    // The home screen opened the booster pop-up with its lesson; once the hand shows, the tap on
    // the first card's play button (`at` adds checks there).
    void AddBoosterLesson(Walk& walk, std::function<void(Walk&)> at = {}) {
        walk.Add({"the booster lesson's hand at home",
                  [] {
                      const BoosterUI* card = FirstNormalCard();
                      // Once the hand loops, the mask lets the taps through its opening.
                      const nlohmann::json hand = Overlay<TutorialBoostersHint>();
                      return ActiveScene() == "Menu" && card && Ready(card->playBtn) && hand.value("shown", false) &&
                             hand.value("animation", std::string()).starts_with("HandLoop");
                  },
                  [at](Walk& w) {
                      EXPECT_EQ(LiveStep(), 2);
                      EXPECT_EQ(SavedStep(), 2);
                      EXPECT_TRUE(engine::FindObjectOfType<BoostersPopUp>()->tutorialEnabled);
                      if (at) at(w);
                      if (auto p = CentreOf(FirstNormalCard()->playBtn->gameObject())) w.Tap(*p);
                  }});
    }

    // Match `k` loaded and showing its first hand (the walk may end there).
    void AddMatchStart(Walk& walk, std::size_t k) {
        const tm::Match& m = matches[k];
        const tm::Plan& plan = plans[k];
        walk.Add({"match " + std::to_string(m.number) + " shows its first hand",
                  [&m] {
                      const InGameUIController* ui = Screen();
                      return ui && ui->Controller() && ui->Controller()->IsTutorialMatch() && LiveStep() == m.playStep &&
                             BoardTakesSwipes() && HandShows(m.hinted.front());
                  },
                  [&plan](Walk&) { ExpectAsDriver(plan.start); }});
    }

    // The home screen past the tutorial, its play buttons taking taps. The start-up may first
    // open the challenge track (the tutorial's wins reached a step); the player closes it.
    void AddHomeAfterTheTutorial(Walk& walk) {
        walk.Add({"the challenge track the start-up opened",
                  [] {
                      const auto* track = engine::FindObjectOfType<ChallengesPopUp>();
                      return ActiveScene() == "Menu" && track && track->gameObject()->ActiveInHierarchy() &&
                             track->Interactable() && Ready(track->closeBtn.Get());
                  },
                  [](Walk& w) {
                      if (auto p = CentreOf(engine::FindObjectOfType<ChallengesPopUp>()->closeBtn.Get()->gameObject()))
                          w.Tap(*p);
                  },
                  true});
        walk.Add({"the home screen past the tutorial",
                  [] {
                      const MenuController* menu = MenuController::i();
                      return ActiveScene() == "Menu" && menu && Ready(menu->playButton.Get()) &&
                             Ready(menu->multiPlayerButton.Get());
                  },
                  [](Walk&) {
                      EXPECT_EQ(LiveStep(), 4);
                      EXPECT_EQ(SavedStep(), 4);
                      const auto* popUp = engine::FindObjectOfType<BoostersPopUp>();
                      EXPECT_FALSE(popUp && popUp->gameObject()->ActiveInHierarchy());
                  }});
    }

    std::vector<tm::Match> matches;
    std::vector<tm::Plan> plans;
    tm::Plan lostThird;
    std::shared_ptr<RecordingAnalyticsSink> sink;
};

// Runs the game in this process, headless for at most `frames`, from the data folder with the
// walk's finger on it from the first scene change on (`extra` after the data folder); `eachFrame`
// runs after the walk at the end of every frame. The screen and the cipher's settings are back
// to their defaults after.
inline int RunWalk(Walk& walk, const std::string& dataDir, std::vector<std::string> extra = {},
                   std::function<void()> eachFrame = {}, long frames = 60000) {
    int hook = 0, token = 0;
    GEvent_GF_SceneChange::RegisterListener(
        [&](GEvent_GF_SceneChange&) {
            if (hook == 0)
                hook = engine::Engine::Current().AddPhaseHook(engine::FramePhase::EndOfFrame, [&walk, &eachFrame] {
                    walk.Frame();
                    if (eachFrame) eachFrame();
                });
        },
        &token);
    std::vector<std::string> args{"--headless", "--frames", std::to_string(frames), "--data-dir", dataDir};
    args.insert(args.end(), extra.begin(), extra.end());
    const int rc = gametest::RunWith(args);
    GEvent_GF_SceneChange::UnregisterListener(&token);
    engine::Screen::Reset();
    CipherSettings::Forget();
    return rc;
}

}  // namespace tutorialwalk
