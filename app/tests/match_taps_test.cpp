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
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/tests/GameRun.h"
#include "framework/config/RemoteConfigModels.h"
#include "match3/board/StandaloneBoardController.h"
#include "match3/bot/Bot.h"
#include "match3/duel/BoosterEffects.h"
#include "match3/duel/HeadlessDriver.h"
#include "match3/duel/MatchSeed.h"
#include "match3/duel/tests/DuelFixture.h"
#include "player/boosters/BoosterBase.h"
#include "player/user/VelmorUser.h"

namespace fs = std::filesystem;

namespace {

using Dir = Board::Directions;
using GS = GameController::GameStates;

// The settings the game ships as its remote defaults (what a fresh data folder plays with).
struct Shipped {
    InGame_RCSettings inGame;
    Booster_RCSettings boosters;
    Bot_RCSettings bot;
};

const Shipped& ShippedSettings() {
    static const Shipped s = [] {
        Shipped out;
        const auto file = nlohmann::json::parse(
            std::ifstream(std::string(GAME_RESOURCES_DIR) + "/RemoteConfig/RemoteConfigSettings.json"));
        const auto& d = file["DefaultsDictionary"];
        for (std::size_t i = 0; i < d["_keys"].size(); ++i) {
            const std::string key = d["_keys"][i];
            const std::string text = d["_values"][i]["StringValue"].dump();
            bool read = true;
            if (key == InGame_RCSettings::RC_KEY) read = ReadRemoteModel(text, out.inGame);
            if (key == Booster_RCSettings::RC_KEY) read = ReadRemoteModel(text, out.boosters);
            if (key == Bot_RCSettings::RC_KEY) read = ReadRemoteModel(text, out.bot);
            EXPECT_TRUE(read) << key;
        }
        return out;
    }();
    return s;
}

// The rules' headless driver for the match the developer start plays: a fresh player (rank 4,
// the default booster) against the computer, the match id seeding the board.
class Driver {
  public:
    explicit Driver(const std::string& matchId) {
        const Shipped& s = ShippedSettings();
        Boosters::SetSettingsSource([] { return &ShippedSettings().boosters; });
        RegisterModelBoosterEffects();
        host.userId = "player";
        host.rank = 4;
        host.inGame = s.inGame;
        host.bot = s.bot;
        gc = std::make_unique<GameController>(host, screen, nullptr);
        screen.Attach(*gc);
        bot = std::make_unique<Bot>(*gc, screen);
        bot->SetTiming({std::chrono::milliseconds(0), false});
        gc->SetComputerOpponent(bot.get());
        GameData game;
        game.id = matchId;
        game.players[0] = VelmorUser("player", "You");
        game.players[1] = VelmorUser("computer", "Rival");
        game.players[0].SetBoosterID(VelmorUser::DEFAULT_BOOSTER);
        game.players[1].SetBoosterID(VelmorUser::DEFAULT_BOOSTER);
        game.players[0].SetLevel(4);
        game.players[1].SetLevel(4);
        game.data.player = (MatchIdHash(std::string_view(matchId)) & 1) ? "computer" : "player";
        game.data.turnTime = s.inGame.TURN_MAX_TIME;
        game.data.isAgainstBot = true;
        gc->Activate();
        gc->Initialize(game);
    }
    ~Driver() {
        bot->Stop();
        bot.reset();
        gc.reset();
    }
    // Frames until the local player may act again (the computer's turn played out).
    bool PlayUntilLocalTurn() {
        gc->Activate();
        for (int guard = 0; guard < 20000; ++guard) {
            if (gc->PlayerSide() == 0 && gc->GameState() == GS::Play && !gc->InAction()) return true;
            if (gc->GameState() == GS::Play && gc->PlayerSide() == 1)
                if (auto snap = gc->LatestSnapshot())
                    bot->WaitProcessed(snap->serial, std::chrono::seconds(10));
            screen.Frame(1.f / 60);
        }
        return false;
    }
    const Board& board() const { return gc->GetBoard(); }

    LocalDuelHost host;
    HeadlessMatchScreen screen;
    std::unique_ptr<GameController> gc;
    std::unique_ptr<Bot> bot;
};

// The valid swap whose first matches hold the most tiles of `colour` (what charges a booster),
// probed on a copy that draws from a generator of its own; the first such in x, y, direction
// order among equals.
bool ChargingSwap(const Board& board, int colour, int* x, int* y, Dir* d) {
    StandaloneBoardController probeController(1);
    Board probe(board);
    probe.SetController(probeController);
    int best = -1;
    for (int px = 0; px < board.width; ++px)
        for (int py = 0; py < board.height; ++py)
            for (Dir pd : {Dir::Top, Dir::Bottom, Dir::Left, Dir::Right}) {
                int score = -1;
                if (probe.Move(px, py, pd) == Board::VALID) {
                    score = 0;
                    for (const auto& m : probe.FindMatches())
                        if (m.value == colour) score += m.Count();
                }
                probe.CopyStateFrom(board);
                if (score > best) {
                    best = score;
                    *x = px, *y = py, *d = pd;
                }
            }
    return best >= 0;
}

// A point of the screen in input pixels (origin bottom left).
struct Point {
    int x = 0, y = 0;
};

// The centre of the object at `path` in a state dump, from its world position and rect.
std::optional<Point> CentreOf(const nlohmann::json& dump, const std::string& path) {
    const nlohmann::json* o = gametest::FindObject(dump, path);
    if (!o) return std::nullopt;
    for (const auto& c : (*o)["components"])
        if (c["type"] == "engine::RectTransform") {
            const auto& p = c["worldPosition"];
            const auto& r = c["rect"];
            return Point{static_cast<int>(std::lround(p[0].get<double>() + r[0].get<double>() + r[2].get<double>() / 2)),
                         static_cast<int>(std::lround(p[1].get<double>() + r[1].get<double>() + r[3].get<double>() / 2))};
        }
    return std::nullopt;
}

bool ActiveIn(const nlohmann::json& dump, const std::string& path) {
    const nlohmann::json* o = gametest::FindObject(dump, path);
    return o && (*o).value("activeInHierarchy", false);
}

std::string TilePath(int x, int y) {
    return "GameCanvas/Column/Board/X: " + std::to_string(x) + ", Y:" + std::to_string(y);
}

// What the driver holds at a checkpoint, to be found in the game's dump at that frame.
struct Checkpoint {
    std::string what;
    int frame = 0;
    std::string board;
    std::array<int, 2> points{}, boostersPoints{};
    int player = 0, actionsLeft = 0, round = 0;
    // Objects of the screen shown (true) or hidden (false) then.
    std::vector<std::pair<std::string, bool>> shown;
};

// The input script, written frame by frame, and the driver's state at its checkpoints.
class Script {
  public:
    explicit Script(Driver& driver) : driver_(driver) {}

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
    void Check(int frame, const std::string& what,
               std::vector<std::pair<std::string, bool>> shown = {}) {
        const GameController& gc = *driver_.gc;
        checks.push_back({what, frame, driver_.board().ToString(), gc.Points(), gc.BoostersPoints(),
                          gc.PlayerSide(), gc.ActionsLeft(), gc.Round(), std::move(shown)});
    }
    const std::string& Text() const { return text_; }

    static constexpr int kCell = 136;
    std::vector<Checkpoint> checks;

  private:
    void Line(int frame, const char* kind, Point p) {
        text_ += std::to_string(frame) + " " + kind + " " + std::to_string(p.x) + " " +
                 std::to_string(p.y) + "\n";
    }
    Driver& driver_;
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
        nlohmann::json snapshot, last;
    };
    // Runs the game binary on the match for `frames` frames with `input` from a fresh data
    // folder; the dump at the end and, when `snapshotAt` is set, the one at that frame.
    Dumps Run(const std::string& input, int frames, int snapshotAt = 0,
              const std::vector<std::string>& extra = {}) {
        std::ofstream(dir / "input.txt") << input;
        fs::remove_all(dir / "data");
        std::vector<std::string> argv{
            "--headless", "--frames", std::to_string(frames), "--match", "computer", "--match-id",
            matchId, "--data-dir", (dir / "data").string(), "--input", (dir / "input.txt").string(),
            "--dump-state", (dir / "dump.json").string(), "--screenshot", (dir / "shot.png").string()};
        if (snapshotAt > 0) argv.insert(argv.end(), {"--snapshot-at", std::to_string(snapshotAt)});
        argv.insert(argv.end(), extra.begin(), extra.end());
        EXPECT_EQ(gametest::ExecGame(GAME_BINARY, argv, {.log = dir / "log.txt", .logOutput = true}), 0)
            << gametest::ReadText(dir / "log.txt");
        Dumps out;
        out.last = nlohmann::json::parse(gametest::ReadText(dir / "dump.json"), nullptr, false);
        if (snapshotAt > 0)
            out.snapshot = nlohmann::json::parse(
                gametest::ReadText(dir / ("dump-" + std::to_string(snapshotAt) + ".json")), nullptr, false);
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
    ASSERT_TRUE(driver.PlayUntilLocalTurn());
    Script script(driver);
    script.Check(kLocalTurn, "the local turn");

    // Where the buttons and the cells are, from the screen at the local turn's start.
    const nlohmann::json start = Run("", kLocalTurn).last;
    ExpectAsDriver(start, script.checks.back());
    const auto shuffle = CentreOf(start, "GameCanvas/Column/Shuffle0");
    const auto tennis = CentreOf(start, "GameCanvas/Column/TennisBall0");
    const auto cancel = CentreOf(start, "GameCanvas/Column/TennisBallCancel");
    const auto activate = CentreOf(start, "GameCanvas/Column/PlayerLeft/BoosterButton");
    ASSERT_TRUE(shuffle && tennis && cancel && activate);
    ASSERT_TRUE(ActiveIn(start, "GameCanvas/Column/Shuffle0"));
    ASSERT_TRUE(ActiveIn(start, "GameCanvas/Column/TennisBall0"));
    auto cell = [&](int x, int y) {
        const auto c = CentreOf(start, TilePath(x, y));
        EXPECT_TRUE(c) << x << "," << y;
        return c.value_or(Point{});
    };

    int f = kLocalTurn;
    GameController& gc = *driver.gc;
    // The helpers, then swaps that charge the booster until it is full, then its button.
    script.Tap(f, *shuffle);
    ASSERT_TRUE(driver.screen.UseHelper(0, DuelHelper::Shuffle, -1, -1));
    script.Check(f += kShuffle, "the shuffle");
    script.Tap(f, *tennis);
    const std::string kCancel = "GameCanvas/Column/TennisBallCancel",
                      kBall = "GameCanvas/Boosters/TennisBallFlight", kDark = "GameCanvas/Column/BoardBlack";
    script.Check(f += kAim, "the tennis ball aimed", {{kCancel, true}, {kBall, true}, {kDark, true}});
    script.Tap(f, *cancel);
    script.Check(f += kAim, "the aim cancelled", {{kCancel, false}, {kBall, false}, {kDark, false}});
    script.Tap(f, *tennis);
    const Board::Cell target{3, 2};
    ASSERT_FALSE(driver.board().JailAt(target.x, target.y));
    script.Tap(f += kAim, cell(target.x, target.y));
    ASSERT_TRUE(driver.screen.UseHelper(0, DuelHelper::TennisBall, target.x, target.y));
    script.Check(f += kFlight, "the tennis ball's flight", {{kBall, false}, {kDark, false}});

    bool used = false;
    for (int guard = 0; guard < 8 && !used; ++guard) {
        if (gc.PlayerSide() != 0) {
            ASSERT_TRUE(driver.PlayUntilLocalTurn());
            script.Check(f += kComputerTurn, "the computer's turn");
        }
        if (gc.BoostersPoints()[0] >= gc.BoostersPointsMax()[0]) {
            ASSERT_FALSE(gc.GetBoosters()[0]->PickPosition());  // used at once, no target
            script.Tap(f, *activate);
            gc.Activate();
            gc.ActivateBooster();
            used = true;
            script.Check(f += kBooster, "the booster",
                         {{"GameCanvas/Column/PlayerLeft/BoosterButton", false}});
            break;
        }
        int x, y;
        Dir d;
        ASSERT_TRUE(ChargingSwap(driver.board(), gc.BoostersColors()[0], &x, &y, &d));
        script.Swipe(f, cell(x, y), d);
        gc.Activate();
        ASSERT_EQ(driver.screen.Move(x, y, d), Board::VALID);
        f += kSwap;
        // A swap that ends the turn is seen after the computer's turn.
        if (gc.PlayerSide() == 0) script.Check(f, "a swap");
    }
    ASSERT_TRUE(used) << "the booster did not fill";

    // The game binary at every checkpoint, two a run.
    const auto& checks = script.checks;
    for (std::size_t i = 1; i < checks.size(); i += 2) {
        const bool pair = i + 1 < checks.size();
        const Dumps d = Run(script.Text(), pair ? checks[i + 1].frame : checks[i].frame,
                            pair ? checks[i].frame : 0);
        ExpectAsDriver(pair ? d.snapshot : d.last, checks[i]);
        if (pair) ExpectAsDriver(d.last, checks[i + 1]);
    }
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
        const Dumps d = Run("", 1300, 1000,
                            {"--screen", std::to_string(c.width) + "x" + std::to_string(c.height)});
        const nlohmann::json* before = Named(d.snapshot, "TimeEnding");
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
