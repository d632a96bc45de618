/*
 * Tests the table lookups end to end: a ScriptableBBDD, built in memory or loaded from the default
 * file, is handed to BBDDManager, and the DBReader and DBReader_Template calls are checked against
 * its rows. The manager's BBDD, NO_DBREADER's _bbdd and the quest transform are static, so the
 * fixture clears the first two before a table set goes in and all three after a test. Absent data
 * and an empty result are different answers, and several tests exist to keep them apart.
 */
#include <gtest/gtest.h>

#include <set>

#include "framework/Trace.h"
#include "framework/tables/DBReader.h"

// Stays at global scope because it completes the Quest type that GetQuestByID returns; inside the
// anonymous namespace it would be another type. It keeps just enough to show what the transform
// copied.
class Quest {
  public:
    int ID = 0;
    std::vector<int> conditionIds;
};

namespace {

// Builds an asset with a single level table and keeps the rows in the order given, which the tile
// query below depends on.
std::shared_ptr<ScriptableBBDD> Levels(std::vector<LevelParameters> rows) {
    auto bbdd = std::make_shared<ScriptableBBDD>();
    auto table = std::make_shared<ParamTable_BBDD>();
    table->init(ParamTable_BBDD::TableName);
    table->LevelParameters_list = std::move(rows);
    bbdd->Tables.push_back(table);
    return bbdd;
}

class TablesTest : public ::testing::Test {
  protected:
    void Use(std::shared_ptr<ScriptableBBDD> bbdd) {
        // Both pointers are dropped first, so no lookup can be answered from the table set of an
        // earlier call.
        NO_DBREADER::_bbdd = nullptr;
        BBDDManager::BBDD = nullptr;
        BBDDManager::Initialize(std::move(bbdd));
    }
    void TearDown() override {
        NO_DBREADER::_bbdd = nullptr;
        BBDDManager::BBDD = nullptr;
        // An empty function uninstalls the transform; the quest test relies on starting without
        // one.
        NO_DBREADER::SetQuestTransform({});
    }
};

TEST_F(TablesTest, LevelQueries) {
    // The ids are deliberately out of order and tile 3 has no row, so sorting or gap handling
    // shows in the results.
    Use(Levels({{7, "Game", 2}, {3, "Game", 2}, {5, "Game", 2}, {1, "Game", 1}, {20, "Game", 4}}));
    EXPECT_EQ(DBReader::GetNumberOfLevelParameters(), 5);
    EXPECT_EQ(DBReader_Template::GetMaxLevel(), 5);  // a count, not the largest id
    EXPECT_EQ(DBReader_Template::GetRelativeLevelAndTile(5), (std::array<int, 3>{2, 2, 3}));
    EXPECT_EQ(DBReader_Template::GetRelativeLevelAndTile(1), (std::array<int, 3>{1, 1, 1}));
    // With a level table present, an unknown id gives three zeros; the absent value is kept for a
    // missing table.
    EXPECT_EQ(DBReader_Template::GetRelativeLevelAndTile(99), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(DBReader_Template::GetLevelsAtTile(2), (std::vector<int>{7, 3, 5}));
    // A tile without rows gives an empty list, not an absent one.
    EXPECT_EQ(DBReader_Template::GetLevelsAtTile(3), std::vector<int>{});
    EXPECT_EQ(DBReader_Template::GetMaxTile(), 4);
    ASSERT_TRUE(DBReader::GetLevelParameters(20));
    EXPECT_EQ(DBReader::GetLevelParameters(20)->ParentLevel, 4);
    EXPECT_FALSE(DBReader::GetLevelParameters(2));
}

TEST_F(TablesTest, AbsentAssetOrListAnswersAbsent) {
    NO_DBREADER::_bbdd = nullptr;
    BBDDManager::BBDD = nullptr;
    EXPECT_EQ(DBReader::GetNumberOfLevelParameters(), -1);
    EXPECT_EQ(DBReader_Template::GetMaxTile(), -1);
    EXPECT_FALSE(DBReader_Template::GetLevelsAtTile(1));
    EXPECT_FALSE(DBReader_Template::GetRelativeLevelAndTile(1));
    EXPECT_FALSE(DBReader::GetLevelParameters(1));
    EXPECT_FALSE(DBReader_Template::GetQuestByID(1));

    auto bbdd = std::make_shared<ScriptableBBDD>();
    bbdd->Tables.push_back(std::make_shared<ParamTable_BBDD>());  // no list: no map
    // A null entry in Tables must be passed over while the asset is initialized.
    bbdd->Tables.push_back(nullptr);
    Use(bbdd);
    EXPECT_EQ(DBReader::GetNumberOfLevelParameters(), -1);
    EXPECT_FALSE(DBReader_Template::GetLevelsAtTile(1));
}

TEST_F(TablesTest, LaterTableOfAKindWins) {
    auto bbdd = Levels({{1, "Game", 1}});
    // The later table repeats id 1 and adds id 2, so the expected 2 is its own row count and not
    // the sum of 3.
    bbdd->Tables.push_back(Levels({{1, "Game", 1}, {2, "Game", 1}})->Tables[0]);
    Use(bbdd);
    EXPECT_EQ(DBReader::GetNumberOfLevelParameters(), 2);
}

TEST_F(TablesTest, RepeatedIdsAreLoggedAndSkipped) {
    std::vector<std::string> lines;
    // The sink writes into the local vector, so it has to be taken out again before the test
    // returns.
    Trace::SetDeviceLogSink([&](std::string_view l) { lines.emplace_back(l); });
    Trace::SetEcho(true);
    Use(Levels({{1, "First", 1}, {1, "Second", 1}, {2, "Game", 1}}));
    Trace::SetEcho(false);
    Trace::SetDeviceLogSink({});
    // Three rows hold two different ids; the row that comes first keeps the id.
    EXPECT_EQ(DBReader::GetNumberOfLevelParameters(), 2);
    EXPECT_EQ(DBReader::GetLevelParameters(1)->SceneName, "First");
    ASSERT_TRUE(BBDDManager::BBDD);
    bool logged = false;
    for (const auto& l : lines) logged |= l.find("repeated id: 1") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(TablesTest, QuestsGoThroughTheInstalledTransform) {
    auto bbdd = std::make_shared<ScriptableBBDD>();
    auto quests = std::make_shared<QuestTable_BBDD>();
    BBDDQuest row;
    row.ID = 4;
    row.Type = "LEVELSQUEST";
    row.Conditions = {{10, "TILE", "t", "d", 2, 0}, {11, "PLAY", "t", "d", 1, 0}};
    quests->Quests_list = std::vector<BBDDQuest>{row};
    bbdd->Tables.push_back(quests);
    Use(bbdd);
    // The row with id 4 is there, but without a transform there is nothing to build a Quest with.
    EXPECT_FALSE(DBReader_Template::GetQuestByID(4));  // no quest module installed
    NO_DBREADER::SetQuestTransform([](const BBDDQuest& r) {
        auto q = std::make_shared<Quest>();
        q->ID = r.ID;
        for (const auto& c : r.Conditions) q->conditionIds.push_back(c.ID);
        return q;
    });
    const auto q = DBReader_Template::GetQuestByID(4);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->conditionIds, (std::vector<int>{10, 11}));
    EXPECT_NE(DBReader_Template::GetQuestByID(4), q);  // a new object per call
    EXPECT_FALSE(DBReader_Template::GetQuestByID(5));
}

TEST_F(TablesTest, ShippedTablesReadAndRoundTrip) {
    auto bbdd = ScriptableBBDD::LoadFromFile(ScriptableBBDD::DefaultFile());
    ASSERT_TRUE(bbdd);
    const auto json = bbdd->ToJson();
    // Compares two written forms, so it proves that writing and reading agree, not that the first
    // load kept every field of the file.
    EXPECT_EQ(ScriptableBBDD::FromJson(json)->ToJson(), json);
    Use(bbdd);
    const int levels = DBReader::GetNumberOfLevelParameters();
    ASSERT_GT(levels, 0);
    // The sizes match only while no shipped level id is repeated, since repeated rows are skipped.
    EXPECT_EQ(static_cast<size_t>(levels),
              bbdd->LevelParameters_Table->LevelParameters_list->size());
    EXPECT_GE(DBReader_Template::GetMaxTile(), 1);
    // The shipped tiles must run from 1 to the maximum without a gap.
    for (int tile = 1; tile <= DBReader_Template::GetMaxTile(); ++tile)
        EXPECT_FALSE(DBReader_Template::GetLevelsAtTile(tile)->empty()) << tile;
    // A shipped condition of a new kind fails here until its name is added to this set.
    const std::set<std::string> kinds{"SUPERFLASH", "SHARE",  "TILE", "LEVELS", "HINT",
                                      "FLASH",      "HIDDEN", "SHOP", "PLAY",   "RUSH"};
    ASSERT_TRUE(bbdd->Quests_Table && bbdd->Quests_Table->Quests);
    EXPECT_EQ(bbdd->Quests_Table->Quests->size(), bbdd->Quests_Table->Quests_list->size());
    for (const auto& [id, quest] : *bbdd->Quests_Table->Quests)
        for (const auto& c : quest.Conditions) EXPECT_TRUE(kinds.count(c.Type)) << c.Type;
}

}  // namespace
