/*
 * Sets up and clears the world around each levels map test, with helpers that fill it and read it
 * back. SetUp leaves an empty profile and no level table, so a test calls Table first, then Played
 * or LevelsQuest, and Manager last, because the manager's creation step runs at once on what is
 * there. Played looks levels up in the table, and TileAt and LevelAt read the states the manager
 * has built. The table holders, map settings and flow state are static, so they are reset between
 * tests.
 */
#pragma once

// A headless engine with a game flow (its profile and settings), a level table made by the
// test and the engine's log collected, for the levels map's components.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/gfx/UISystem.h"
#include "engine/tests/TempDir.h"
#include "framework/Trace.h"
#include "framework/tables/ScriptableBBDD.h"
#include "framework/tables/DBReader.h"
#include "gameflow/flow/GameFlow.h"
#include "menus/levelsmap/LevelsMenuManager.h"
#include "menus/levelsmap/MapSettings.h"
#include "player/profile/Profile.h"
#include "player/quests/QuestConditions.h"
#include "player/quests/QuestRecords.h"

class MapFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        GameFlow_Template::ResetStaticState();
        engine::Application::SetPersistentDataPath(dir.Path());
        Trace::SetEcho(true);
        // The sink is set before the engine exists, so messages from its creation are collected
        // too. Each view is copied into a string, since the text behind it need not outlive the
        // call.
        previousSink = engine::SetLogSink([this](engine::LogLevel, std::string_view m) { logs.emplace_back(m); });
        eng = std::make_unique<engine::Engine>();
        engine::UISystem::Get().Install(*eng);  // animators and buttons run
        flow = engine::GameObject::Create("Flow")->AddComponent<GameFlow_Template>();
        flow->Profile = std::make_shared<Profile>();
        flow->Behaviour.UseMenuLevels = true;
        flow->Behaviour.LevelWonThreshold = 0.5f;
        flow->Behaviour.MenuLevelsToMenu_LoadingScreen = LoadingMode::Sync;
        flow->Behaviour.MenuToGame_LoadingScreen = LoadingMode::Sync;
        LevelsMapSettings::Override(std::nullopt);
    }
    void TearDown() override {
        // The UI system is taken out while its engine still exists. The log sink is put back near
        // the end so that the steps before it can still log, but it must go before the fixture
        // does, because its lambda writes to `logs`.
        engine::UISystem::Get().Uninstall();
        eng.reset();
        NO_DBREADER::_bbdd = nullptr;
        BBDDManager::BBDD = nullptr;
        LevelsMapSettings::Override(std::nullopt);
        GameFlow_Template::ResetStaticState();
        engine::SetLogSink(previousSink);
        Trace::SetEcho(false);
    }

    // A level table: tile t (from 1) holds perTile[t - 1] levels, ids counting up from 1.
    void Table(const std::vector<int>& perTile) {
        // Table({2, 1}) puts levels 1 and 2 on tile 1 and level 3 on tile 2. A 0 leaves that tile
        // without levels but still uses up its number.
        std::vector<LevelParameters> rows;
        int id = 1;
        for (std::size_t t = 0; t < perTile.size(); ++t)
            for (int k = 0; k < perTile[t]; ++k) rows.push_back({id++, "Game", static_cast<int>(t + 1)});
        auto bbdd = std::make_shared<ScriptableBBDD>();
        auto table = std::make_shared<ParamTable_BBDD>();
        table->init(ParamTable_BBDD::TableName);
        table->LevelParameters_list = std::move(rows);
        bbdd->Tables.push_back(table);
        // Clearing both holders first lets a later call replace the table.
        NO_DBREADER::_bbdd = nullptr;
        BBDDManager::BBDD = nullptr;
        BBDDManager::Initialize(std::move(bbdd));
    }
    // One entry of the profile's level history; later calls finish later.
    void Played(int levelId, float score, bool aborted = false) {
        // A level missing from the table gets stand-by parameters with tile 0, so history for
        // unknown levels can be made as well.
        auto params = DBReader_Template::GetLevelParameters(levelId).value_or(LevelParameters{levelId, "Game", 0});
        LevelProfile entry(score, params, 0, params.ParentLevel);
        entry.LevelAborted = aborted;
        // The counter goes up before use: the first entry finishes at 10:00:01 and the second at
        // 10:00:02, so "latest" is never a tie.
        entry.LevelFinished = DateTime(2026, 1, 1, 10, 0, ++finished_);
        flow->Profile->LevelHistory().push_back(entry);
    }
    // The profile's current levels quest: placed after `place`, asking `target` (none: no
    // conditions), completed or not.
    std::shared_ptr<Quest> LevelsQuest(int place, std::optional<int> target, bool completed = false) {
        QuestConditionList conditions;
        if (target) {
            auto c = std::make_shared<QuestCondition_Levels>();
            c->_Re_Set_Parameters(*target, 0);
            c->isCompleted(completed);
            conditions.push_back(c);
        }
        auto q = std::make_shared<Quest>(1, "LEVELSQUEST", place, "T", "D", 10, 0, conditions);
        if (completed) {
            // A quest without conditions is given an empty condition list before it is validated;
            // one with a target already carries its condition, marked completed above.
            if (conditions.empty()) q->_DefineQuestConditions({});
            q->ValidateQuest();
        }
        flow->Profile->Quests.CurrentLevelsQuest(q);
        return q;
    }
    // A manager on a new object (its creation step runs at once).
    LevelsMenuManager* Manager() {
        return engine::GameObject::Create("LevelsMenuManager")->AddComponent<LevelsMenuManager>();
    }
    TileStateEnum TileAt(LevelsMenuManager* m, int t) {
        const TileState* s = m->TileState_Dictionary.Find(t);
        // ASSERT cannot be used in a function that returns a value, so a missing tile is recorded
        // as a failure and Locked is returned to avoid reading through null. LevelAt does the same
        // for both of its lookups.
        EXPECT_NE(s, nullptr) << "tile " << t;
        return s ? s->State : TileStateEnum::Locked;
    }
    LevelStateEnum LevelAt(LevelsMenuManager* m, int t, int id) {
        const TileState* s = m->TileState_Dictionary.Find(t);
        const LevelState* l = s ? s->LevelsState_Dictionary.Find(id) : nullptr;
        EXPECT_NE(l, nullptr) << "tile " << t << " level " << id;
        return l ? l->State : LevelStateEnum::Locked;
    }
    bool Logged(const std::string& part) const {
        for (const auto& l : logs)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) eng->RunFrame();
    }

    // Members are destroyed in reverse order, so the temporary folder, declared first, is the last
    // to go.
    TempDir dir;
    std::unique_ptr<engine::Engine> eng;
    GameFlow_Template* flow = nullptr;
    engine::LogSink previousSink;
    std::vector<std::string> logs;
    int finished_ = 0;
};
