#pragma once

// The tutorial's walkthrough: the newcomer's whole road (TutorialWalk.h) with its checkpoints,
// each checked on the running game's state and at known pixels of a screenshot, shared by the
// headless run and the window.
//
//   tutorialwalk::Road road;  road.Plan();
//   tutorialwalk::Walkthrough checks(road);
//   checks.Add(walk);                       // then run the game with the walk's finger
//   checks.ExpectAfterwards();
//   for (auto [what, frame] : checks.Frames(walk)) checks.ExpectInReplay(what, dumpAt(frame));
//
// Screen points are input pixels (origin bottom left); the screenshots' pixels are read with
// Shot::AtUp at the same points.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "app/tests/GameRun.h"
#include "app/tests/TutorialWalk.h"
#include "engine/Time.h"
#include "framework/GEvents.h"
#include "ui/localization/Localization.h"

namespace tutorialwalk {

using gametest::Pixel;

inline int Brightness(Pixel p) { return p.r + p.g + p.b; }

// The mean brightness of the box of half size `half` around a point (input pixels).
inline int MeanBrightness(const gametest::Shot& shot, Point at, int half) {
    long sum = 0, n = 0;
    for (int y = at.y - half; y <= at.y + half; y += 2)
        for (int x = at.x - half; x <= at.x + half; x += 2) {
            const Pixel p = shot.AtUp(x, y);
            if (p.r < 0) continue;
            sum += Brightness(p), ++n;
        }
    return n ? static_cast<int>(sum / n) : -1;
}

inline Point PointOf(const nlohmann::json& xy) {
    return {static_cast<int>(std::lround(xy[0].get<double>())), static_cast<int>(std::lround(xy[1].get<double>()))};
}

// The translated text of a key, as the game shows it.
inline std::string Tr(const std::string& key) { return Localization::Translate(key); }

class Walkthrough {
  public:
    explicit Walkthrough(Road& road) : road_(road) {
        GEvent_GF_SceneChange::RegisterListener([this](GEvent_GF_SceneChange& e) { scenes.push_back(e.sceneName); }, this);
    }
    ~Walkthrough() { GEvent_GF_SceneChange::UnregisterListener(this); }
    Walkthrough(const Walkthrough&) = delete;
    Walkthrough& operator=(const Walkthrough&) = delete;

    void Add(Walk& walk) {
        const tm::Plan& first = road_.plans[0];
        // 1, 2: the splash leads into match 1; the welcome, then its page of numbers.
        walk.Add({"the welcome's first page", [] { return CoachPageAtRest<CoachDialog>(0); },
                  [this](Walk& w) {
                      EXPECT_EQ(scenes, std::vector<std::string>{"Game"});
                      const nlohmann::json c = Overlay<CoachDialog>();
                      EXPECT_EQ(c.value("text", std::string()), Tr("<TUTORIAL_BIENVENIDA>"));
                      ExpectBubble(w, "welcome-1", c);
                  }});
        walk.Add({kWelcomeNumbers, [] { return CoachPageAtRest<CoachDialog>(1); },
                  [&first](Walk& w) {
                      const nlohmann::json c = Overlay<CoachDialog>();
                      const std::string text = c.value("text", std::string());
                      EXPECT_NE(text.find(std::to_string(first.firstGoal)), std::string::npos) << text;
                      EXPECT_NE(text.find(std::to_string(first.start.actionsLeft)), std::string::npos) << text;
                      EXPECT_EQ(text.find("{X}"), std::string::npos) << text;
                      ExpectBubble(w, "welcome-2", c);
                  }});
        // 3, 4: the hand over (3, 6)-(3, 5) in the opening; the back key and a stray swipe do
        // nothing, the hinted swipe is taken.
        road_.AddMatch(walk, 0, {.escape = true, .stray = true, .atFirstHand = [](Walk& w) { ExpectFirstHand(w); }});
        // 5: match 2.
        road_.AddMatch(walk, 1);
        // 6: home opens the booster pop-up: three pages of two seconds, then the hand.
        for (int page = 0; page < 3; ++page)
            walk.Add({"the booster lesson's page " + std::to_string(page + 1),
                      [page] { return ActiveScene() == "Menu" && CoachPageAtRest<TutorialBoostersCoachDialog>(page); },
                      [this, page](Walk&) {
                          pageTimes_.push_back(engine::Time::SinceStart());
                          EXPECT_EQ(Overlay<TutorialBoostersCoachDialog>().value("text", std::string()),
                                    Tr("<TUTORIAL_BOOSTERS_SCREEN_" + std::to_string(page + 1) + ">"));
                      }});
        // 7: a tap on the hinted play button gives step 3 and match 3, which stores step 2.
        road_.AddBoosterLesson(walk, [this](Walk& w) {
            handTime_ = engine::Time::SinceStart();
            ExpectPopUpHand(w);
        });
        // 8: match 3's booster lesson, released by the booster press.
        road_.AddMatch(walk, 2, {.atBoosterLesson = [](Walk& w) { ExpectBoosterLesson(w); }});
        // 9: the win gives step 4; the home screen's play buttons take taps.
        road_.AddHomeAfterTheTutorial(walk);
    }

    // What the whole run shows once the walk is over.
    void ExpectAfterwards() const {
        // No home screen before match 2 was done.
        ASSERT_GE(scenes.size(), 4u);
        EXPECT_EQ(scenes[0], "Game");
        EXPECT_EQ(scenes[1], "Game");
        EXPECT_EQ(scenes[2], "Menu");
        EXPECT_EQ(scenes[3], "Game");
        EXPECT_EQ(scenes.back(), "Menu");
        EXPECT_EQ(road_.Loadings(), (std::vector<std::string>{"GAMEANAL3_1_1", "GAMEANAL3_2_1", "GAMEANAL3_3_1"}));
        // Each page of the booster lesson stays two seconds (its opening or swap, then the
        // wait), and the hand comes after the last.
        ASSERT_EQ(pageTimes_.size(), 3u);
        for (std::size_t i = 1; i < pageTimes_.size(); ++i) EXPECT_GE(pageTimes_[i] - pageTimes_[i - 1], 2.0 - 1e-3);
        EXPECT_GE(handTime_ - pageTimes_.back(), 2.0 - 1e-3);
    }

    // The checkpoints a replay of the script looks at, with the frames the walk met them.
    std::vector<std::pair<std::string, long>> Frames(const Walk& walk) const {
        std::vector<std::pair<std::string, long>> out;
        for (std::size_t i = 0; i < walk.reached.size(); ++i) {
            const std::string& r = walk.reached[i];
            for (const char* what : {kWelcomeNumbers, kFirstHand, kPopUpHand, kHome})
                if (r == what) out.emplace_back(what, walk.reachedFrame[i]);
            if (r.starts_with("match 3, ") && r.ends_with(": the booster lesson's button"))
                out.emplace_back(kBoosterLesson, walk.reachedFrame[i]);
        }
        return out;
    }

    // The replay's dump at a checkpoint's frame shows what the walk saw there.
    void ExpectInReplay(const std::string& what, const nlohmann::json& dump) const {
        if (what == kWelcomeNumbers) {
            const nlohmann::json c = gametest::RequireComponent(dump, "CoachDialog");
            EXPECT_TRUE(c.value("shown", false));
            EXPECT_EQ(c.value("page", -1), 1);
        } else if (what == kFirstHand) {
            const nlohmann::json h = gametest::RequireComponent(dump, "Hint");
            EXPECT_TRUE(h.value("shown", false));
            EXPECT_EQ(h["from"], (nlohmann::json{3, 6}));
            EXPECT_EQ(h.value("animation", std::string()), "HandLoopBT");
            EXPECT_EQ(gametest::RequireComponent(dump, "InGameUIController").value("board", std::string()),
                      road_.plans[0].start.board);
        } else if (what == kPopUpHand) {
            EXPECT_EQ(dump["activeScene"], "Menu");
            EXPECT_TRUE(gametest::RequireComponent(dump, "TutorialBoostersHint").value("shown", false));
        } else if (what == kBoosterLesson) {
            EXPECT_EQ(gametest::RequireComponent(dump, "HighlightMove")["maskSize"], (nlohmann::json{400.0, 150.0}));
        } else if (what == kHome) {
            EXPECT_EQ(dump["activeScene"], "Menu");
            EXPECT_TRUE(gametest::RequireComponent(dump, "MenuController").value("play", false));
        }
    }

    std::vector<std::string> scenes;

    static constexpr const char* kWelcomeNumbers = "the welcome's page of numbers";
    static constexpr const char* kFirstHand = "match 1 shows its first hand";
    static constexpr const char* kPopUpHand = "the booster lesson's hand at home";
    static constexpr const char* kBoosterLesson = "match 3's booster lesson";
    static constexpr const char* kHome = "the home screen past the tutorial";

  private:
    // The bubble shows page `page`, its opening or swap played out (the text is the page's).
    template <class T>
    static bool CoachPageAtRest(int page) {
        const nlohmann::json c = Overlay<T>();
        const std::string clip = c.value("animation", std::string());
        return c.value("shown", false) && !c.value("closing", false) && c.value("page", -1) == page &&
               clip != "DialogOpen" && clip != "DialogSwap";
    }

    // The bubble on the screen: white within its rect beside the text, its text drawn inside.
    static void ExpectBubble(Walk& w, const std::string& name, const nlohmann::json& coach) {
        const std::string file = w.Screenshot(name);
        if (file.empty()) return;
        const gametest::Shot shot(file);
        ASSERT_TRUE(shot.Loaded());
        ASSERT_TRUE(coach["bubbleRect"].is_array());
        const auto& r = coach["bubbleRect"];
        // Near its lower right corner, below the text.
        const Point inside{static_cast<int>(r[0].get<double>() + r[2].get<double>() - 60),
                           static_cast<int>(r[1].get<double>() + 40)};
        const Pixel p = shot.AtUp(inside.x, inside.y);
        EXPECT_GT(Brightness(p), 700) << name << " at " << inside.x << "," << inside.y << ": " << p.r << "," << p.g << "," << p.b;
    }

    // The hand over (3, 6)-(3, 5), its tip on (3, 6), the 408.5 x 272.75 opening bright
    // against the mask around it.
    static void ExpectFirstHand(Walk& w) {
        const nlohmann::json h = Overlay<Hint>(), m = Overlay<HighlightMove>();
        EXPECT_EQ(h.value("animation", std::string()), "HandLoopBT");
        EXPECT_EQ(h.value("way", std::string()), "BT");
        EXPECT_TRUE(h.value("obligatory", false));
        EXPECT_TRUE(m.value("shown", false));
        EXPECT_EQ(m["maskSize"], (nlohmann::json{408.5, 272.75}));
        const auto tile = TileCentre({3, 6});
        ASSERT_TRUE(tile.has_value());
        const Point tip = PointOf(h["handTip"]);
        EXPECT_LE(std::abs(tip.x - tile->x), 68) << tip.x << " vs " << tile->x;
        EXPECT_LE(std::abs(tip.y - tile->y), 68) << tip.y << " vs " << tile->y;
        const std::string file = w.Screenshot("first-hand");
        if (file.empty()) return;
        const gametest::Shot shot(file);
        ASSERT_TRUE(shot.Loaded());
        const Point opening = PointOf(m["opening"]["centre"]);
        const auto far = TileCentre({5, 1});  // under the mask, away from the opening
        ASSERT_TRUE(far.has_value());
        const int inside = MeanBrightness(shot, {opening.x - 120, opening.y + 60}, 20);
        const int outside = MeanBrightness(shot, *far, 20);
        EXPECT_GT(inside, outside + 150) << "opening " << inside << ", mask " << outside;
    }

    // The pop-up's hand on the first card's play button, the opening bright around it.
    static void ExpectPopUpHand(Walk& w) {
        const nlohmann::json h = Overlay<TutorialBoostersHint>();
        EXPECT_TRUE(h.value("shown", false));
        const auto play = CentreOf(FirstNormalCard()->playBtn->gameObject());
        ASSERT_TRUE(play.has_value());
        const std::string file = w.Screenshot("popup-hand");
        if (file.empty()) return;
        const gametest::Shot shot(file);
        ASSERT_TRUE(shot.Loaded());
        const Pixel button = shot.AtUp(play->x - 80, play->y);
        EXPECT_TRUE(button.g > button.r + 40 && button.g > button.b + 40)
            << "the play button at " << play->x - 80 << "," << play->y << ": " << button.r << "," << button.g << "," << button.b;
    }

    // Match 3's booster lesson: the 400 x 150 opening on the booster button, its text.
    static void ExpectBoosterLesson(Walk& w) {
        const nlohmann::json m = Overlay<HighlightMove>();
        EXPECT_EQ(m["maskSize"], (nlohmann::json{400.0, 150.0}));
        EXPECT_EQ(m.value("text", std::string()), Tr("<TUTORIAL_BOOSTER_LLENO>"));
        EXPECT_EQ(LiveStep(), 2);
        const std::string file = w.Screenshot("booster-lesson");
        if (file.empty()) return;
        const gametest::Shot shot(file);
        ASSERT_TRUE(shot.Loaded());
        const auto button = CentreOf(Screen()->boostersData.leftButton);
        ASSERT_TRUE(button.has_value());
        const auto far = TileCentre({3, 3});
        ASSERT_TRUE(far.has_value());
        EXPECT_GT(MeanBrightness(shot, *button, 20), MeanBrightness(shot, *far, 20) + 100);
    }

    Road& road_;
    std::vector<double> pageTimes_;
    double handTime_ = 0;
};

}  // namespace tutorialwalk
