/*
 * Follows a level session from creation through start and scoring to its history entry and its
 * save file. StartSession picks the level parameters, either given directly or looked up in the
 * level table by id, clears the points and stamps the start. The points, game mode and remaining
 * moves then give the result, which LevelProfile copies into a history entry. Clock, random source
 * and win threshold are replaceable functions, which is how the tests fix their values.
 */
#include <limits>

#include "player/profile/tests/TestSupport.h"

using profile_test::Env;
using profile_test::NoLevelTable;
using profile_test::UseLevelTable;

namespace {

class Session : public Env {};

TEST_F(Session, NewSessionDefaults) {
    LevelSession s(true);
    EXPECT_TRUE(s.NewSession);
    EXPECT_EQ(s.Beated(), 0.0f);
    EXPECT_EQ(s.ResolveBeated(), 0.0f);
    EXPECT_EQ(s.points, (std::array<int, 2>{0, 0}));
    EXPECT_EQ(s.maxMoves, 1);
    EXPECT_EQ(s.leftMoves, -1);
    EXPECT_EQ(s.Parameters().SceneName, "Game");
    EXPECT_EQ(s.SAVE_FILE(), "SessionFile.dat");

    // The result of a new session is 0, and a threshold of 0 is already won, so PlayerWon accepts
    // equality.
    const std::pair<float, bool> thresholds[] = {{1.0f, false}, {0.0f, true}, {-1.0f, true}};
    for (auto [t, won] : thresholds) {
        LevelSessionServices::Get().LevelWonThreshold = [t] { return t; };
        EXPECT_EQ(s.PlayerWon(), won) << t;
    }
}

TEST_F(Session, ResultIsThePointsDifference) {
    LevelSession s(true);
    s.StartSession(LevelParameters(2, "Game", 1, 0), 1, 1, false);
    // Element 0 is the player's own score and element 1 the opponent's: 120 - 90 = 30.
    s.points = {120, 90};
    EXPECT_EQ(s.Beated(), 30.0f);
    s.PlayerCannotWin(true);
    EXPECT_EQ(s.Beated(), 0.0f);
    LevelSessionServices::Get().LevelWonThreshold = [] { return 25.0f; };
    // PlayerWon looks at the points difference, 30 against 25, although Beated now reports 0.
    EXPECT_TRUE(s.PlayerWon());  // PlayerCannotWin does not enter the test

    LevelSession single(true);
    single.StartSession(LevelParameters(), 0, 0, false);
    single.gameMode = GameTypes::Singleplayer;
    single.points = {500, 0};
    // In single player a session with leftMoves not yet set gives -1 whatever the points. With 3
    // moves left the result is the player's own 500 points.
    EXPECT_EQ(single.ResolveBeated(), -1.0f);
    single.leftMoves = 3;
    EXPECT_EQ(single.ResolveBeated(), 500.0f);

    // Stored points at the ends of the int range give their true difference.
    s.PlayerCannotWin(false);
    // The difference, 2147483648, is one more than an int can hold, so the subtraction has to be
    // done in a wider type. The second expected value, -2147483649, is rounded as a float, and the
    // comparison is between two values rounded the same way.
    s.points = {std::numeric_limits<int>::max(), -1};
    EXPECT_EQ(s.Beated(), 2147483648.0f);
    s.points = {std::numeric_limits<int>::min(), 1};
    EXPECT_EQ(s.Beated(), -2147483649.0f);
}

TEST_F(Session, StartingResetsPointsAndStampsTheStart) {
    DateTime::SetUtcClock([] { return DateTime(2026, 12, 20, 10, 0, 0).Ticks(); });
    UseLevelTable({{1, 1}, {2, 1}});
    LevelSession s(true);
    // Leftover points show that starting clears them rather than relying on a new object.
    s.points = {4, 4};
    int started = 0;
    LevelSessionServices::Get().FireOnStartSession = [&] { ++started; };
    s.StartSession(2, 2, 1, true);
    EXPECT_FALSE(s.NewSession);
    EXPECT_EQ(s.points, (std::array<int, 2>{0, 0}));
    EXPECT_EQ(s.Parameters().ID, 2);
    EXPECT_EQ(s.Parameters().SceneName, "Level2");
    EXPECT_TRUE(s.LastLevelOnTile);
    // The start is compared in UTC, so the result doesn't depend on the time zone of the machine.
    EXPECT_EQ(s.LevelStarted.ToUniversalTime(), DateTime(2026, 12, 20, 10, 0, 0));
    EXPECT_EQ(started, 1);
}

TEST_F(Session, RandomLevelKeepsTheTableIdsAndMarksZero) {
    UseLevelTable({{1, 1}, {2, 1}, {3, 2}});
    // Level id 0 asks for a random level. The draw is an index with an exclusive upper bound: 0 up
    // to 3 for three rows, so 2 selects the third.
    FrameworkRandom::SetSource([](int lo, int hi) {
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(hi, 3);
        return 2;  // level 3
    });
    LevelSession s(true);
    s.StartSession(0, 1, 1, false);
    EXPECT_EQ(s.Parameters().ID, 0);
    EXPECT_EQ(s.Parameters().SceneName, "Level3");
    // The session sets its own ID to 0 to mark a random level. The table row must keep 3, or later
    // lookups of that level would go wrong.
    EXPECT_EQ(DBReader::GetLevelParameters(3)->ID, 3);
}

TEST_F(Session, UnknownLevelOrEmptyTableLogsAndKeepsTheDefaultLevel) {
    UseLevelTable({{1, 1}});
    LevelSession s(true);
    // Starting a valid level first shows that the failed start goes back to the default parameters
    // instead of keeping Level1.
    s.StartSession(LevelParameters(1, "Level1", 1, 0), 1, 1, false);
    s.StartSession(9, 1, 1, false);
    EXPECT_EQ(s.Parameters(), LevelParameters());
    EXPECT_TRUE(
        Logged("GF: SetParameters: level 9 is not in the level table; the session keeps the "
               "default level"));

    UseLevelTable({});
    LevelSession r(true);
    r.StartSession(0, 1, 1, false);
    EXPECT_EQ(r.Parameters(), LevelParameters());
    NoLevelTable();
    LevelSession n(true);
    n.StartSession(0, 1, 1, false);
    EXPECT_EQ(n.Parameters().SceneName, "Game");
    // One line for the unknown level 9, one for the empty table and one for the absent table.
    EXPECT_EQ(Logs().size(), 3u);
    EXPECT_TRUE(Logged(
        "GF: StartSession: no level to draw at random; the session keeps the default level"));

    LevelSession stored(true);
    // A stored null for the parameters reads as the default level.
    stored.FromJson(nlohmann::ordered_json::parse(R"({"_Parameters": null})"));
    EXPECT_EQ(stored.Parameters(), LevelParameters());
}

TEST_F(Session, ChangeEventsFireOnlyOnChange) {
    LevelSession s(true);
    std::vector<int> levels, tiles, coins, power;
    s.OnLevelChanged.Add([&](int v) { levels.push_back(v); });
    s.OnTileChanged.Add([&](int v) { tiles.push_back(v); });
    s.OnCoinsGainedChanged.Add([&](int v) { coins.push_back(v); });
    s.OnPowerGainedChanged.Add([&](int v) { power.push_back(v); });
    s.Level(3);
    s.Level(3);
    // Tile 0 is the value a new session already has, so this sets nothing new and fires no event.
    s.Tile(0);
    s.Tile(2);
    s.CoinsGained(10);
    s.CoinsGained(10);
    s.PowerGained(1);
    EXPECT_EQ(levels, (std::vector<int>{3}));
    EXPECT_EQ(tiles, (std::vector<int>{2}));
    EXPECT_EQ(coins, (std::vector<int>{10}));
    EXPECT_EQ(power, (std::vector<int>{1}));
}

TEST_F(Session, HistoryEntryAbortedOnlyWhenStartedAndUnfinished) {
    LevelSession fresh(true);
    // Aborted means started but not finished, so a session that never began does not count as
    // aborted.
    EXPECT_FALSE(LevelProfile(fresh).LevelAborted);
    LevelSession started(true);
    started.StartSession(LevelParameters(4, "Game", 1, 0), 4, 1, false);
    started.points = {10, 3};
    LevelProfile aborted(started);
    EXPECT_TRUE(aborted.LevelAborted);
    EXPECT_EQ(aborted.Beated, 7.0f);
    EXPECT_EQ(aborted.Parameters.ID, 4);
    EXPECT_EQ(aborted.Level, 4);
    started.FinishedSession = true;
    started.PlayerCannotWin(true);
    // The entry is a snapshot of the moment it is built: the same session now gives a finished
    // entry, and PlayerCannotWin turns 10 - 3 = 7 into 0.
    LevelProfile done(started);
    EXPECT_FALSE(done.LevelAborted);
    EXPECT_EQ(done.Beated, 0.0f);
}

TEST_F(Session, SavedAndReloadedKeepsEveryFieldAndDatesToTheTick) {
    LevelSession s(true);
    s.StartSession(LevelParameters(5, "Game", 2, 7), 3, 2, true);
    // The last seven digits are a fraction of a second in ticks. A file that rounded to seconds or
    // milliseconds would lose them.
    s.LevelStarted = DateTime(638700000001234567LL, DateTimeKind::Local);
    s.LevelFinished = DateTime(638700000009876543LL, DateTimeKind::Local);
    s.points = {77, 12};
    s.gameMode = GameTypes::Singleplayer;
    s.maxMoves = 20;
    s.leftMoves = 4;
    s.IsTechnicalResult = true;
    s.TechnicalResult = ConnectionIssuesResult::TECHNICAL_LOSS;
    s.SugarTimeModeActive = true;
    s.HintsTaken = 2;
    s.CoinsGained(40);
    s.RatePopUpOnThisLevel = true;
    ASSERT_TRUE(s.Save());
    LevelSession fresh(true);
    LevelSession back = fresh.Load();
    // ToBinary carries the kind of the date along with its ticks, so this also catches a local
    // time that comes back as another kind.
    EXPECT_EQ(back.LevelStarted.ToBinary(), s.LevelStarted.ToBinary());
    EXPECT_EQ(back.LevelFinished.ToBinary(), s.LevelFinished.ToBinary());
    EXPECT_EQ(back.ToJsonText(), s.ToJsonText());
    EXPECT_EQ(back.Parameters(), LevelParameters(5, "Game", 2, 7));
    EXPECT_EQ(back.points, (std::array<int, 2>{77, 12}));
    EXPECT_EQ(back.TechnicalResult, ConnectionIssuesResult::TECHNICAL_LOSS);
}

TEST_F(Session, FieldOrderOfTheFile) {
    LevelSession s(true);
    // ordered_json keeps the keys as written, while the plain json type would sort them and hide a
    // change of order.
    auto j = nlohmann::ordered_json::parse(s.ToJsonText());
    std::vector<std::string> keys;
    for (auto& [k, v] : j.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"Save_Time_Binary",
                                              "Saveable",
                                              "FirstSave",
                                              "NewSession",
                                              "RatePopUpOnThisLevel",
                                              "FinishedSession",
                                              "_Parameters",
                                              "LastLevelOnTile",
                                              "_playerCannotWin",
                                              "_coinsGained",
                                              "_powerGained",
                                              "_level",
                                              "_tile",
                                              "_sessionStarted_binary",
                                              "_sessionFinished_binary",
                                              "HintsTaken",
                                              "gameMode",
                                              "points",
                                              "maxMoves",
                                              "leftMoves",
                                              "IsTechnicalResult",
                                              "TechnicalResult",
                                              "SugarTimeModeActive"}));
}

TEST_F(Session, FileWithoutPointsReadsZeroZero) {
    LevelSession s(true);
    s.FromJson(nlohmann::ordered_json::parse(R"({"points": [5], "NewSession": false})"));
    // Points need both elements. A single 5 is not completed to {5, 0}, and the rest of the file
    // is still read.
    EXPECT_EQ(s.points, (std::array<int, 2>{0, 0}));
    EXPECT_FALSE(s.NewSession);
}

TEST_F(Session, GameCopyTakesTheSessionPartOnly) {
    LevelSession s(false);
    s.StartSession(LevelParameters(3, "Game", 1, 0), 2, 1, true);
    s.CoinsGained(9);
    s.points = {5, 1};
    LevelSession c = LevelSession::CopyOf(s);
    EXPECT_FALSE(c.Saveable);
    EXPECT_EQ(c.Parameters().ID, 3);
    EXPECT_EQ(c.CoinsGained(), 9);
    EXPECT_EQ(c.Level(), 2);
    // The copy takes parameters, level and coins. The last-level flag and the points go back to
    // their defaults, although the source holds true and {5, 1}.
    EXPECT_FALSE(c.LastLevelOnTile);
    EXPECT_EQ(c.points, (std::array<int, 2>{0, 0}));
}

}  // namespace
