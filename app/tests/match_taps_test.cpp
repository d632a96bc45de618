// A match against the computer played through the game binary with scripted taps and swipes
// only: the helpers (the shuffle, the tennis ball's aim, cancel and flight) and the charged
// booster answer their buttons, and after each the board is the rules' headless driver's for
// the same actions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/tests/GameRun.h"
#include "app/tests/MatchTapsPlan.h"

namespace fs = std::filesystem;

namespace {

using namespace matchtaps;

// The input script, written frame by frame.
class Script {
  public:
    void Tap(int frame, Point p) {
        Line(frame, "tap", p);
    }
    // A press on the cell's centre, a drag to the neighbour's, a release.
    void Swipe(int frame, Point from, Dir d) {
        const Board::Cell o = Board::DirectionOffset(d);
        const Point to{from.x + kCell * o.x, from.y - kCell * o.y};
        Line(frame, "down", from);
        Line(frame + 1, "move", {(from.x + to.x) / 2, (from.y + to.y) / 2});
        Line(frame + 2, "move", to);
        Line(frame + 3, "up", to);
    }
    const std::string& Text() const { return text_; }

    static constexpr int kCell = 136;

  private:
    void Line(int frame, const char* kind, Point p) {
        text_ += std::to_string(frame) + " " + kind + " " + std::to_string(p.x) + " " +
                 std::to_string(p.y) + "\n";
    }
    std::string text_;
};

class MatchTaps : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("match_taps_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    struct Dumps {
        std::map<int, nlohmann::json> snapshots;  // by frame
        nlohmann::json last;
    };
    // Runs the game binary on the match for `frames` frames with `input` from a fresh data
    // folder; the dump at the end and those at the frames `snapshotsAt`.
    Dumps Run(const std::string& input, int frames, const std::vector<int>& snapshotsAt = {},
              const std::vector<std::string>& extra = {}) {
        std::ofstream(dir / "input.txt") << input;
        fs::remove_all(dir / "data");
        std::vector<std::string> argv{
            "--headless", "--frames", std::to_string(frames), "--match", "computer", "--match-id",
            matchId, "--data-dir", (dir / "data").string(), "--input", (dir / "input.txt").string(),
            "--dump-state", (dir / "dump.json").string(), "--screenshot", (dir / "shot.png").string()};
        for (int at : snapshotsAt) argv.insert(argv.end(), {"--snapshot-at", std::to_string(at)});
        argv.insert(argv.end(), extra.begin(), extra.end());
        EXPECT_EQ(gametest::ExecGame(GAME_BINARY, argv, {.log = dir / "log.txt", .logOutput = true}), 0)
            << gametest::ReadText(dir / "log.txt");
        Dumps out;
        out.last = nlohmann::json::parse(gametest::ReadText(dir / "dump.json"), nullptr, false);
        for (int at : snapshotsAt)
            out.snapshots[at] = nlohmann::json::parse(
                gametest::ReadText(dir / ("dump-" + std::to_string(at) + ".json")), nullptr, false);
        return out;
    }
    static nlohmann::json Screen(const nlohmann::json& dump) {
        return gametest::FirstComponent(dump, "InGameUIController");
    }
    // The game's screen at a checkpoint: quiet, and the driver's board, points and turn.
    static void ExpectAsDriver(const nlohmann::json& dump, const Checkpoint& c) {
        SCOPED_TRACE(c.what + " at frame " + std::to_string(c.frame));
        const nlohmann::json s = Screen(dump);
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
        for (const auto& [path, on] : c.shown) EXPECT_EQ(ActiveIn(dump, path), on) << path;
    }

    std::string matchId = "taps-14";
    fs::path dir;
};

// The local player begins this match; the first turn has begun and the board is quiet by then.
constexpr int kLocalTurn = 300;
// Frames each step is given before its checkpoint (its animations end well within them).
constexpr int kShuffle = 180, kAim = 30, kFlight = 200, kSwap = 330, kComputerTurn = 1500,
              kBooster = 300;

TEST_F(MatchTaps, HelpersAndTheBoosterAnswerTapsAndSwipesAsTheDriverPlaysThem) {
    Driver driver(matchId);
    Plan plan;
    ASSERT_NO_FATAL_FAILURE(PlanTheMatch(driver, &plan));
    Script script;
    std::vector<Checkpoint> checks{plan.start};
    checks.back().frame = kLocalTurn;

    // Where the buttons and the cells are, from the screen at the local turn's start.
    const nlohmann::json start = Run("", kLocalTurn).last;
    ExpectAsDriver(start, checks.back());
    const auto shuffle = CentreOf(start, kShuffleButton);
    const auto tennis = CentreOf(start, kTennisButton);
    const auto cancel = CentreOf(start, kCancel);
    const auto activate = CentreOf(start, kActivate);
    ASSERT_TRUE(shuffle && tennis && cancel && activate);
    ASSERT_TRUE(ActiveIn(start, kShuffleButton));
    ASSERT_TRUE(ActiveIn(start, kTennisButton));
    auto cell = [&](Board::Cell at) {
        const auto c = CentreOf(start, TilePath(at.x, at.y));
        EXPECT_TRUE(c) << at.x << "," << at.y;
        return c.value_or(Point{});
    };

    // Each step's input, then the frames it is given before its checkpoint.
    int f = kLocalTurn;
    for (const Step& step : plan.steps) {
        switch (step.kind) {
            case Step::Kind::Shuffle: script.Tap(f, *shuffle), f += kShuffle; break;
            case Step::Kind::Aim: script.Tap(f, *tennis), f += kAim; break;
            case Step::Kind::Cancel: script.Tap(f, *cancel), f += kAim; break;
            case Step::Kind::Target: script.Tap(f, cell(step.cell)), f += kFlight; break;
            case Step::Kind::Swipe: script.Swipe(f, cell(step.cell), step.dir), f += kSwap; break;
            case Step::Kind::ComputerTurn: f += kComputerTurn; break;
            case Step::Kind::Booster: script.Tap(f, *activate), f += kBooster; break;
        }
        if (step.check) {
            checks.push_back(*step.check);
            checks.back().frame = f;
        }
    }

    // One run of the game binary, with a snapshot at every checkpoint.
    std::vector<int> frames;
    for (std::size_t i = 1; i < checks.size(); ++i) frames.push_back(checks[i].frame);
    const Dumps d = Run(script.Text(), frames.back(), frames);
    for (std::size_t i = 1; i < checks.size(); ++i) ExpectAsDriver(d.snapshots.at(checks[i].frame), checks[i]);
}

// The object whose path ends in `/name`, wherever the screen puts it.
const nlohmann::json* Named(const nlohmann::json& dump, const std::string& name) {
    for (const auto& sc : dump["scenes"])
        for (const auto& o : sc["objects"]) {
            const std::string path = o["path"];
            if (path.size() > name.size() && path.ends_with("/" + name)) return &o;
        }
    return nullptr;
}

// An object's rect on the screenshot (origin top left), the canvas drawn at `scale`.
struct Box {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool Meets(const Box& o) const {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
};
Box BoxOf(const nlohmann::json& object, double scale, int screenHeight) {
    for (const auto& c : object["components"])
        if (c["type"] == "engine::RectTransform") {
            const auto& p = c["worldPosition"];
            const auto& r = c["rect"];
            const double x0 = p[0].get<double>() + r[0].get<double>() * scale;
            const double y0 = p[1].get<double>() + r[1].get<double>() * scale;
            const double x1 = x0 + r[2].get<double>() * scale, y1 = y0 + r[3].get<double>() * scale;
            return {x0, screenHeight - y1, x1, screenHeight - y0};
        }
    ADD_FAILURE() << "no rect";
    return {};
}

// The countdown's red (the tiles' red is darker and bluer).
bool CountdownRed(gametest::Pixel p) {
    return p.r > 200 && p.g > 50 && p.g < 110 && p.b > 40 && p.b < 100;
}

// The last seconds of the local turn ("3", "2", "1") show in the HUD, clear of the board: the
// top row's tiles look the same with and without the countdown, on a portrait and a landscape
// screen.
TEST_F(MatchTaps, TheLastSecondsCountdownSitsClearOfTheBoard) {
    struct Case {
        int width, height;
    };
    for (const Case c : {Case{1080, 1920}, Case{1920, 1080}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // No input: the first turn (the local player's) runs down; "2" shows at frame 1300.
        const Dumps d = Run("", 1300, {1000},
                            {"--screen", std::to_string(c.width) + "x" + std::to_string(c.height)});
        const nlohmann::json* before = Named(d.snapshots.at(1000), "TimeEnding");
        const nlohmann::json* during = Named(d.last, "TimeEnding");
        const nlohmann::json* board = Named(d.last, "BoardFrame");
        ASSERT_TRUE(before && during && board);
        EXPECT_FALSE((*before).value("activeInHierarchy", true));
        ASSERT_TRUE((*during).value("activeInHierarchy", false));
        EXPECT_TRUE(gametest::ShowsText(d.last, "2"));
        EXPECT_EQ(Screen(d.last)["player"], 0);

        const double scale = std::min(c.width / 1080.0, c.height / 1920.0);
        const Box boardBox = BoxOf(*board, scale, c.height);
        const Box countdown = BoxOf(*during, scale, c.height);
        EXPECT_FALSE(countdown.Meets(boardBox));

        const gametest::Shot shotBefore((dir / "shot-1000.png").string());
        const gametest::Shot shotDuring((dir / "shot.png").string());
        ASSERT_TRUE(shotBefore.Loaded() && shotDuring.Loaded());
        // The top row of tiles (the frame's border and a margin left out).
        const int rowTop = static_cast<int>(boardBox.top + 30 * scale);
        const int rowBottom = static_cast<int>(boardBox.top + 150 * scale);
        int changed = 0, redOnBoard = 0;
        for (int y = rowTop; y < rowBottom; ++y)
            for (int x = static_cast<int>(boardBox.left + 30 * scale); x < boardBox.right - 30 * scale; ++x) {
                changed += shotBefore.Raw(x, y) != shotDuring.Raw(x, y);
                redOnBoard += CountdownRed(shotDuring.At(x, y)) && !CountdownRed(shotBefore.At(x, y));
            }
        EXPECT_EQ(changed, 0);
        EXPECT_EQ(redOnBoard, 0);
        // The digit itself is drawn where the HUD puts it.
        int red = 0, redBefore = 0;
        for (int y = static_cast<int>(countdown.top); y < countdown.bottom; ++y)
            for (int x = static_cast<int>(countdown.left); x < countdown.right; ++x) {
                red += CountdownRed(shotDuring.At(x, y));
                redBefore += CountdownRed(shotBefore.At(x, y));
            }
        EXPECT_GT(red, static_cast<int>(200 * scale * scale));
        EXPECT_EQ(redBefore, 0);
    }
}

}  // namespace
