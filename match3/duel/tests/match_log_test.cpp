/*
 * Checks the match log from both ends: the five set-up lines and the action lines it reads, the
 * replay file it looks for, and the text it writes for a new log. The log keeps static state and
 * finds its files through the application's persistent data path, so a fixture resets the one and
 * points the other at an empty folder around each test. Initialize is where the paths part: a
 * readable replay in that folder supplies the match, otherwise a new log is started from the
 * arguments. Log appends to such a log, and ReadLog turns its lines back into actions.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/Application.h"
#include "match3/duel/Match3Log.h"
#include "match3/duel/tests/DuelFixture.h"

namespace {

namespace fs = std::filesystem;
using Types = Match3Log::Action::Types;

// Gives each test its own folder and a log with nothing carried over. The static state outlives a
// test within one process, so it is reset both before and after.
class MatchLog : public ::testing::Test {
  protected:
    void SetUp() override {
        InstallBoosters();
        Match3Log::ResetStaticState();
        // The process id and test name keep test processes running at the same time out of each
        // other's folders.
        dir = fs::temp_directory_path() /
              ("match_log_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that crashed may have left a folder of the same name, and an old replay in it
        // would change what Initialize does.
        fs::remove_all(dir);
        fs::create_directories(dir);
        engine::Application::SetPersistentDataPath(dir);
    }
    void TearDown() override {
        Match3Log::ResetStaticState();
        fs::remove_all(dir);
    }
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the next call reads it. It creates no folders: a name with a subfolder needs that folder
    // made first.
    void Write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
    // Finds new logs by their "log_" prefix, so replay files are left out. Directory order is
    // unspecified, so callers check that there is exactly one before taking element 0.
    std::vector<std::string> LogFiles() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind("log_", 0) == 0) out.push_back(e.path().filename().string());
        return out;
    }
    // A complete set-up with no actions. It ends in a newline so that action lines can be appended
    // directly.
    static constexpr const char* kSetUp = "Seed: 77\nPlayer: 1\nPlayerRank: 6\nSinglePlayerLevel: null\nBoosters: Ovni-King Dog\n";
    fs::path dir;
};

// Without a call to Initialize, logging an action leaves the folder empty.
TEST_F(MatchLog, TheGameNeverLogsOrReplays) {
    Match3Log::Log(Match3Log::Action(Types::Move, 0, 3, 4, Board::Directions::Right, DuelHelper::None, {}, ""));
    EXPECT_TRUE(Match3Log::NextMove());
    EXPECT_FALSE(Match3Log::IsReplay());
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(MatchLog, FiveLinesQueueNothingAndPlayerOneLinesAreNotQueued) {
    std::vector<std::string> lines{"Seed: 77", "Player: 1", "PlayerRank: 6", "SinglePlayerLevel: null",
                                   "Boosters: Ovni-King Dog"};
    std::vector<Match3Log::Action> actions;
    auto s = Match3Log::ReadLog(lines, actions, nullptr);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->seed, 77);
    EXPECT_EQ(s->player, 1);
    EXPECT_EQ(s->rank, 6);
    EXPECT_EQ(s->level, "null");
    EXPECT_EQ(s->boosters, (std::array<std::string, 2>{"Ovni", "King Dog"}));
    EXPECT_TRUE(actions.empty());
    // Five of these nine lines are queued. The two with 1 in the second field, the unknown letter
    // x and the non-numeric "four" are skipped, and ReadLog still succeeds.
    lines.insert(lines.end(), {"m;0;3;4;Right", "m;1;3;4;Right", "b;0;2;2", "h;0;-1;-1;Shuffle", "h;0;1;1;1",
                               "k;0;Ovni;2;3;T32;Verde", "k;1;;2;3;0;0", "x;0;1;1", "m;0;3;four;Right"});
    ASSERT_TRUE(Match3Log::ReadLog(lines, actions, nullptr));
    ASSERT_EQ(actions.size(), 5u);
    EXPECT_EQ(actions[0].Type, Types::Move);
    EXPECT_EQ(actions[0].Player, 0);
    EXPECT_EQ(actions[0].Tile, std::make_pair(3, 4));
    EXPECT_EQ(actions[0].Direction, Board::Directions::Right);
    EXPECT_EQ(actions[1].Type, Types::Booster);
    EXPECT_EQ(actions[1].Direction, Board::Directions::None);
    EXPECT_EQ(actions[2].Helper, DuelHelper::Shuffle);
    // The helper was written as the number 1 here, while the line before it used the name Shuffle;
    // both forms are read.
    EXPECT_EQ(actions[3].Helper, DuelHelper::TennisBall);
    EXPECT_EQ(actions[4].Type, Types::Hack);
    // A hack's coordinates go into Hack.Tile, and the action's own Tile stays at -1, -1.
    EXPECT_EQ(actions[4].Tile, std::make_pair(-1, -1));
    EXPECT_EQ(actions[4].Hack.Booster, "Ovni");
    EXPECT_EQ(actions[4].Hack.Tile, std::make_pair(2, 3));
    EXPECT_EQ(actions[4].Hack.Transform, Board::Transforms::T32);
    EXPECT_EQ(actions[4].Hack.Color, Board::Colores::Verde);
}

TEST_F(MatchLog, MalformedSetUpsAreRefused) {
    // Each row has one defect: a missing line, a seed that is no number, a player outside 0 and 1,
    // a wrong label, a single booster, and a booster name that is not installed.
    const std::vector<std::vector<std::string>> bad{
        {"Seed: 77", "Player: 1", "PlayerRank: 6", "SinglePlayerLevel: null"},
        {"Seed: x", "Player: 1", "PlayerRank: 6", "SinglePlayerLevel: null", "Boosters: Ovni-Ovni"},
        {"Seed: 7", "Player: 3", "PlayerRank: 6", "SinglePlayerLevel: null", "Boosters: Ovni-Ovni"},
        {"Seed: 7", "Player: 0", "Rank: 6", "SinglePlayerLevel: null", "Boosters: Ovni-Ovni"},
        {"Seed: 7", "Player: 0", "PlayerRank: 6", "SinglePlayerLevel: null", "Boosters: Ovni"},
        {"Seed: 7", "Player: 0", "PlayerRank: 6", "SinglePlayerLevel: null", "Boosters: Ovni-Rocket"},
    };
    for (const auto& lines : bad) {
        std::vector<Match3Log::Action> actions;
        std::string why;
        EXPECT_FALSE(Match3Log::ReadLog(lines, actions, &why)) << lines[0];
        EXPECT_FALSE(why.empty());
    }
}

TEST_F(MatchLog, AReplayFileIsPlayedAndABadOneFallsBackToANewLog) {
    Device d("me");
    d.gc->currentGame = MakeGame("log", "me", "rival", "me", true);
    Write("match_replay.txt", std::string(kSetUp) + "m;0;3;4;Right\n");
    Match3Log::Initialize(1, 0, 3, "", {nullptr, nullptr}, false);
    EXPECT_TRUE(Match3Log::IsReplay());
    EXPECT_EQ(Match3Log::LogFileName(), "match_replay.txt");
    ASSERT_EQ(Match3Log::LogActions().size(), 1u);
    EXPECT_EQ(d.gc->GetBoosters()[0]->Name(), "Ovni");
    // Player: 1 in the file picks the second player, so the turn passes from "me", set by
    // MakeGame, to "rival".
    EXPECT_EQ(d.gc->CurrentGame().data.player, "rival");
    EXPECT_TRUE(LogFiles().empty());

    Match3Log::ResetStaticState();
    fs::remove(dir / "match_replay.txt");
    // Two lines are too few for a set-up, so this file is found by name but cannot be replayed.
    Write("broken_replay.txt", "Seed: 77\nPlayer: 1\n");
    Match3Log::Initialize(5, 0, 3, "", {Boosters::ByName("Ovni", false), Boosters::ByName("Frisbee", false)}, false);
    EXPECT_FALSE(Match3Log::IsReplay());
    ASSERT_EQ(LogFiles().size(), 1u);
    std::ifstream in(dir / LogFiles()[0]);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    // The header comes from Initialize's arguments, with nothing taken from the broken file's seed
    // 77.
    EXPECT_EQ(all, "Seed: 5\nPlayer: 0\nPlayerRank: 3\nSinglePlayerLevel: \nBoosters: Ovni-Frisbee\n");
}

TEST_F(MatchLog, OnlyTheFileNameIsSearchedForTheReplayMark) {
    fs::create_directories(dir / "old_replay");
    Write("old_replay/inside.txt", kSetUp);
    Write("plain.txt", kSetUp);
    EXPECT_EQ(Match3Log::FindReplay(dir), dir / "old_replay");  // the folder itself is an entry
    fs::remove_all(dir / "old_replay");
    EXPECT_FALSE(Match3Log::FindReplay(dir));
    // Written before a_replay.txt, so the result below follows the names and not the order of
    // creation.
    Write("z_replay.txt", kSetUp);
    Write("a_replay.txt", kSetUp);
    EXPECT_EQ(Match3Log::FindReplay(dir), dir / "a_replay.txt");
}

TEST_F(MatchLog, StampsParametersAndTheRandomLevel) {
    EXPECT_EQ(Match3Log::TimeStamp(2024, 5, 17, 9, 30, 5), "2024-05-17_09.30.05");
    // The year is not padded, while the other parts are padded to two digits.
    EXPECT_EQ(Match3Log::TimeStamp(987, 1, 2, 3, 4, 5), "987-01-02_03.04.05");
    EXPECT_EQ(Match3Log::GetGamePlayParameter<int>("Seed: ", "Seed: -12"), -12);
    EXPECT_EQ(Match3Log::GetGamePlayParameter<int>("Seed: ", "XXXXX 12"), 12);  // the prefix is not compared
    // One trailing letter refuses the whole value; it is not read as 12.
    EXPECT_FALSE(Match3Log::GetGamePlayParameter<int>("Seed: ", "Seed: 12a"));
    EXPECT_EQ(Match3Log::GetGamePlayParameter<std::string>("Boosters: ", "Boosters: Ovni-Frisbee"), "Ovni-Frisbee");
    EXPECT_EQ(Match3Log::RandomLevelText(), "1i;1p;1g;7w;7h;6c;50a;100s;(5S_2)fn;()fc");
}

TEST_F(MatchLog, TheRandomGameSetsASinglePlayerLevelAndWritesBothFiles) {
    Device d("me");
    d.gc->currentGame = MakeGame("log", "me", "rival", "me", true);
    Match3Log::Initialize(0, 0, 0, "", {nullptr, nullptr}, true);
    EXPECT_EQ(Match3Log::single_level, "1i;1p;1g;7w;7h;6c;50a;100s;(5S_2)fn;()fc");
    EXPECT_TRUE(d.gc->IsSinglePlayerMatch());
    ASSERT_EQ(d.gc->FichasNecesarias().size(), 1u);
    // The 5 comes from "(5S_2)fn" in the level text, and the S_2 shows up in the tiles file below.
    EXPECT_EQ(d.gc->FichasNecesarias()[0].cantidadNecesaria, 5);
    EXPECT_EQ(LogFiles().size(), 1u);
    std::ifstream tiles(dir / Match3Log::TilesLogFileName());
    std::string all((std::istreambuf_iterator<char>(tiles)), {});
    EXPECT_EQ(all, "Percent: 100\nFicha: S_2\n");
}

// A started log takes every action with a letter; the replay reads back what was written, and a
// replay itself writes nothing.
TEST_F(MatchLog, AStartedLogAppendsEachActionsLineAndTheReaderReadsItBack) {
    Match3Log::Initialize(5, 0, 3, "", {Boosters::ByName("Ovni", false), Boosters::ByName("Frisbee", false)}, false);
    ASSERT_TRUE(Match3Log::Logging());
    using Hack = Match3Log::HackAction;
    Match3Log::Log(Match3Log::Action(Types::Hack, 1, 2, 5, Board::Directions::None, DuelHelper::None,
                                     Hack{Hack::Types::Tile, "", {2, 5}, Board::Transforms::L212, Board::Colores::Azul},
                                     ""));
    Match3Log::Log(Match3Log::Action(Types::Hack, 0, -1, -1, Board::Directions::None, DuelHelper::None,
                                     Hack{Hack::Types::Booster, "King Dog", {-1, -1}, Board::Transforms::None,
                                          Board::Colores::Rojo},
                                     ""));
    Match3Log::Log(Match3Log::Action(Types::Move, 0, 3, 4, Board::Directions::Left, DuelHelper::None, {}, ""));
    Match3Log::Log(Match3Log::Action(Types::Helper, 0, 1, 6, Board::Directions::None, DuelHelper::TennisBall, {}, ""));
    // A Tile action has no letter, so it adds no line: five set-up lines and four of the five
    // actions make the nine expected below.
    Match3Log::Log(Match3Log::Action(Types::Tile, 0, 1, 6, Board::Directions::None, DuelHelper::None, {}, ""));
    ASSERT_EQ(LogFiles().size(), 1u);
    std::ifstream in(dir / LogFiles()[0]);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 9u);
    // The empty booster name keeps its place between two semicolons, so the later fields do not
    // shift.
    EXPECT_EQ(lines[5], "k;1;;2;5;L212;Azul");
    EXPECT_EQ(lines[6], "k;0;King Dog;-1;-1;None;Rojo");
    EXPECT_EQ(lines[7], "m;0;3;4;Left");
    EXPECT_EQ(lines[8], "h;0;1;6;TennisBall");
    std::vector<Match3Log::Action> actions;
    ASSERT_TRUE(Match3Log::ReadLog(lines, actions, nullptr));
    // The tile hack's line has 1 in its second field: the reader drops it, as any such line.
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[0].Hack.Booster, "King Dog");
    EXPECT_EQ(actions[0].Hack.Type, Hack::Types::Booster);
    EXPECT_EQ(actions[1].Direction, Board::Directions::Left);
    EXPECT_EQ(actions[2].Helper, DuelHelper::TennisBall);

    // A replay writes nothing into its file.
    Match3Log::ResetStaticState();
    fs::remove(dir / LogFiles()[0]);
    // A replay holding just the set-up is still accepted, and any line logged afterwards would
    // show up in the exact comparison at the end.
    Write("match_replay.txt", kSetUp);
    Device d("me");
    d.gc->currentGame = MakeGame("log", "me", "rival", "me", true);
    Match3Log::Initialize(1, 0, 3, "", {nullptr, nullptr}, false);
    ASSERT_TRUE(Match3Log::IsReplay());
    EXPECT_FALSE(Match3Log::Logging());
    Match3Log::Log(Match3Log::Action(Types::Move, 0, 3, 4, Board::Directions::Left, DuelHelper::None, {}, ""));
    std::ifstream replay(dir / "match_replay.txt");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(replay)), {}), kSetUp);
}

}  // namespace
