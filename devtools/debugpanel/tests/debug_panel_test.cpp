// The debug panel on a headless engine with a game flow holding a profile, a currency manager, a
// level table and an experience table: what each control does to the profile, what it refuses
// (and that a refusal changes nothing), what it announces, and Escape.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devtools/debugpanel/DebugPanel.h"
#include "devtools/menu/DevMenu.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/gfx/tests/ui_fixture.h"
#include "framework/DebugEvent.h"
#include "framework/Trace.h"
#include "framework/tables/DBReader.h"
#include "framework/tables/ScriptableBBDD.h"
#include "gameflow/flow/GameFlow.h"
#include "player/boosters/BoosterBase.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "ui/widgets/InputField.h"
#include "ui/widgets/TButton.h"

namespace {

// Levels by (id, tile); the table's ids need not run without a gap.
void UseLevels(const std::vector<std::pair<int, int>>& rows) {
    // Swaps in a fresh table holding just these rows; level id needs 100 * id coins, which lets a
    // test tell whose parameters it got. The reader's pointer is cleared before the new table is
    // installed, so that a second call in one test, as the gap test makes, does not leave the
    // SetUp table in use.
    auto bbdd = std::make_shared<ScriptableBBDD>();
    auto table = std::make_shared<ParamTable_BBDD>();
    table->LevelParameters_list.emplace();
    for (auto [id, tile] : rows) table->LevelParameters_list->push_back(LevelParameters(id, "Game", tile, 100 * id));
    bbdd->Tables.push_back(table);
    NO_DBREADER::_bbdd = nullptr;
    BBDDManager::Initialize(bbdd);
}

std::vector<std::pair<int, int>> Levels(int count) {
    std::vector<std::pair<int, int>> rows;
    // Integer division: id 4 gives 3 / 4 + 1 = 1 and id 5 gives 4 / 4 + 1 = 2, so twelve levels
    // fill tiles 1 to 3.
    for (int id = 1; id <= count; ++id) rows.emplace_back(id, (id - 1) / 4 + 1);   // four levels a tile
    return rows;
}

// Each test gets its own flow, profile, services and panel, and the panel's effects end up in
// three records: pushes counts user record pushes, logs keeps the trace lines and events keeps the
// announcements with their frame.
class DebugPanelTest : public UiTest {
  protected:
    // The order matters: static state left by an earlier test is reset first, then the flow and
    // its profile are made, then the services that hand them out, and the panel is installed last,
    // when what it may ask for is in place. The callbacks capture this, so TearDown has to take
    // them back.
    void SetUp() override {
        UiTest::SetUp();
        Trace::SetGate(nullptr);
        Trace::SetEcho(true);
        Trace::SetDeviceLogSink([this](std::string_view line) { logs.emplace_back(line); });
        GameFlow_Template::ResetStaticState();
        ProfileServices::Reset();
        flowObject = engine::GameObject::Create("GameFlow");
        // The last test loads another scene, and the flow with its currency manager has to live
        // through that.
        engine::DontDestroyOnLoad(flowObject);
        flow = flowObject->AddComponent<GameFlow_Template>();
        flow->Profile = std::make_shared<Profile>(4);
        // A plain pointer into what flow->Profile owns; it is good only as long as some shared_ptr
        // holds the profile.
        profile = flow->Profile.get();
        profile->User = VelmorUser("u1", "Guest 0001");
        ProfileServices::Get().CurrentProfile = [this] { return profile; };
        ProfileServices::Get().PushUserRecord = [this] { ++pushes; };
        ProfileServices::Get().Experience = [this] { return &experience; };
        // Answers inside the call with a fixed time, so the online time does not depend on a
        // network or on today's date.
        ProfileServices::Get().OnlineTime = [](std::function<void(const DateTime_Online&)> cb) {
            const DateTime now(2026, 6, 1, 12, 0, 0);
            cb(DateTime_Online(now, now, now));
        };
        // Rank r starts at entry r - 1: rank 3 at 250, rank 10 at 3200. Twelve entries reach past
        // rank 10, so with this table the limit of 10 is met first.
        experience.EXP_TO_NEXT_LEVEL = {0, 100, 250, 450, 700, 1000, 1400, 1900, 2500, 3200, 4000, 5000};
        auto settings = std::make_shared<CurrencySettings>();
        for (const BoosterBase* b : Boosters::All()) settings->InitialCurrencies.Set(b->Name(), 2);
        settings->InitialCurrencies.Set("Money", 100);
        profile->Currency = SerializedCurrencyDictionary();
        for (const auto& [k, v] : settings->InitialCurrencies) profile->Currency->Set(k, v);
        currencies = flowObject->AddComponent<CurrencyManager>();
        currencies->Initialize(settings);
        UseLevels(Levels(12));
        eventToken = DebugEvent::RegisterListener([this](DebugEvent& e) {
            events.push_back({e.newLevel, e.challengeTheme, engine::Time::FrameCount()});
        });
        panel = DebugPanel::Install();
        ASSERT_TRUE(panel);
    }
    // Whatever holds this is detached here: the listener, the services and the log sink. A test
    // may have destroyed the flow itself and set flowObject to null, hence the check. The base
    // class goes last, so the objects above are destroyed before it winds down.
    void TearDown() override {
        DebugEvent::UnregisterListener(eventToken);
        if (DebugPanel* p = DebugPanel::Current()) engine::DestroyImmediate(p->gameObject());
        if (flowObject) engine::DestroyImmediate(flowObject);
        NO_DBREADER::_bbdd = nullptr;
        BBDDManager::BBDD = nullptr;
        ProfileServices::Reset();
        GameFlow_Template::ResetStaticState();
        Trace::SetDeviceLogSink(nullptr);
        Trace::SetEcho(false);
        UiTest::TearDown();
    }
    // Finds text as a part of any line kept since the last logs.clear(); the loops clear first so
    // that one round's message cannot pass for the next one's.
    bool Logged(const std::string& text) const {
        for (const auto& l : logs)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    // What the controls may change, to see that a refusal changed none of it.
    struct Snapshot {
        size_t history;
        int firstId, exp, rank, points;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot Take() const {
        const auto& h = profile->_LevelHistory;
        return {h.size(), h.empty() ? -1 : h.front().Parameters.ID, profile->CurrentExp(), profile->CurrentRank(),
                profile->ChallengePoints()};
    }
    void Type(engine::Weak<TInputField>& field, const std::string& text) { field->SetText(text); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) eng->RunFrame();
    }
    struct Heard {
        bool newLevel;
        std::optional<std::string> theme;
        std::uint64_t frame;
    };

    engine::GameObject* flowObject = nullptr;
    GameFlow_Template* flow = nullptr;
    Profile* profile = nullptr;
    CurrencyManager* currencies = nullptr;
    DebugPanel* panel = nullptr;
    Experience_RCSettings experience;
    int pushes = 0;
    std::vector<std::string> logs;
    std::vector<Heard> events;
    GEventListenerToken eventToken{};
};

TEST(DebugPanelNumbers, AFieldHoldsAnIntegerWithSpacesAndOneSignOrNothing) {
    // The whole text must be one int. Spaces around it and a single sign are accepted, but 12abc
    // and 3.5 are refused rather than cut to 12 and 3, and 9999999999 gives nothing rather than a
    // wrapped value. The lowest int is written as -2147483647 - 1 because 2147483648 itself does
    // not fit an int.
    struct Case {
        const char* text;
        std::optional<int> value;
    } cases[] = {{"3", 3},           {" 12 ", 12},      {"+7", 7},        {"-5", -5},         {"0", 0},
                 {"abc", {}},        {"", {}},          {"  ", {}},       {"3.5", {}},        {"1e3", {}},
                 {"12abc", {}},      {"--4", {}},       {"+-4", {}},      {"9999999999", {}}, {"2147483647", 2147483647},
                 {"-2147483648", -2147483647 - 1}};
    for (const Case& c : cases) EXPECT_EQ(DebugPanel_Template::ParseInteger(c.text), c.value) << '"' << c.text << '"';
}

TEST_F(DebugPanelTest, NotANumberInAnyFieldIsRefusedAndChangesNothing) {
    // Values that differ from a fresh state, so a refusal that reset something would show: the
    // snapshot is 2 levels, first id 1, experience 250, rank 3 and 9 points.
    profile->ChallengePoints(9);
    profile->Cheat_SetRankAndExp(250, 3);
    panel->FakeInput->SetText("2");
    panel->DebugPanel_FakeLevels();
    const Snapshot before = Take();
    ASSERT_EQ(before.history, 2u);
    struct Field {
        const char* name;
        engine::Weak<TInputField>& field;
        void (*run)(DebugPanel*);
    } fields[] = {
        {"levels", panel->FakeInput, [](DebugPanel* p) { p->DebugPanel_FakeLevels(); }},
        {"rank", panel->FakeInputLevel, [](DebugPanel* p) { p->SetPLayerLevel(); }},
        {"points", panel->FakeInputChallengePoints, [](DebugPanel* p) { p->SetChallengePoints(); }},
    };
    for (Field& f : fields)
        for (const char* text : {"abc", "", "4.0"}) {
            SCOPED_TRACE(std::string(f.name) + " '" + text + "'");
            logs.clear();
            Type(f.field, text);
            f.run(panel);
            EXPECT_TRUE(Logged("DEBUG_PANEL: NO ES UN NUMERO"));
            EXPECT_EQ(panel->Status(), "DEBUG_PANEL: NO ES UN NUMERO");
            EXPECT_TRUE(panel->Failed());
            EXPECT_EQ(Take(), before);
        }
    // The rank announcement comes about 60 frames after its call, so 90 frames give a late one
    // time to arrive. The empty list also shows that the successful fake at the start announced
    // nothing.
    Frames(90);
    EXPECT_TRUE(events.empty()) << "a refusal announces nothing";
    EXPECT_EQ(pushes, 0);
}

TEST_F(DebugPanelTest, AFakeHistoryIsExactlyTheWonLevelsFromOneAndAnythingBeyondTheTableIsRefused) {
    std::vector<LevelProfile> old(5);
    // The old entries differ from a won level in id, abort flag and Beated, so any of the five
    // left behind would fail the checks below.
    for (LevelProfile& l : old) l.Parameters.ID = 9, l.LevelAborted = true, l.Beated = -1;
    profile->LevelHistory(old);
    const DateTime before = DateTime::Now();
    Type(panel->FakeInput, "3");
    panel->DebugPanel_FakeLevels();
    const DateTime after = DateTime::Now();
    // A reference, so the later checks of h see the history as each further call leaves it.
    const auto& h = profile->_LevelHistory;
    ASSERT_EQ(h.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(h[i].Parameters.ID, i + 1);
        EXPECT_EQ(h[i].Parameters.CoinsNeededToWin, 100 * (i + 1)) << "the level's own parameters";
        EXPECT_FLOAT_EQ(h[i].Beated, 1.0f);
        EXPECT_FALSE(h[i].LevelAborted);
        EXPECT_EQ(h[i].Level, i + 1) << "its place on its tile";
        EXPECT_EQ(h[i].Tile, 1);
        EXPECT_TRUE(h[i].LevelStarted >= before && h[i].LevelStarted <= after);
        EXPECT_EQ(h[i].LevelFinished, h[i].LevelStarted);
    }
    EXPECT_FALSE(panel->Failed());
    // The fifth level is the first of the second tile.
    Type(panel->FakeInput, "5");
    panel->DebugPanel_FakeLevels();
    ASSERT_EQ(h.size(), 5u);
    EXPECT_EQ(std::make_pair(h[4].Level, h[4].Tile), std::make_pair(1, 2));

    // 13 is one past the twelve rows. -1 is a proper number, so it passes the parser and is
    // refused with the level message, not the number message.
    for (const char* refused : {"13", "-1", "100000"}) {
        SCOPED_TRACE(refused);
        logs.clear();
        Type(panel->FakeInput, refused);
        panel->DebugPanel_FakeLevels();
        EXPECT_TRUE(Logged("DEBUG_PANEL: Nivel no encontrado"));
        EXPECT_EQ(h.size(), 5u) << "the history stays";
    }
    // The whole table is allowed; none at all empties the history.
    Type(panel->FakeInput, "12");
    panel->DebugPanel_FakeLevels();
    EXPECT_EQ(h.size(), 12u);
    Type(panel->FakeInput, "0");
    panel->DebugPanel_FakeLevels();
    EXPECT_TRUE(h.empty());
    EXPECT_FALSE(panel->Failed());
}

TEST_F(DebugPanelTest, ATableWithAGapInItsIdsLeavesTheHistoryAsItWas) {
    // Three rows but ids 1, 2 and 4: a request for 3 fits the row count and still meets no level
    // 3, so the check has to go by id.
    UseLevels({{1, 1}, {2, 1}, {4, 1}});
    Type(panel->FakeInput, "2");
    panel->DebugPanel_FakeLevels();
    ASSERT_EQ(profile->_LevelHistory.size(), 2u);
    // Three levels in the table, but no level 3 to win.
    Type(panel->FakeInput, "3");
    panel->DebugPanel_FakeLevels();
    EXPECT_TRUE(Logged("DEBUG_PANEL: Nivel no encontrado"));
    EXPECT_EQ(profile->_LevelHistory.size(), 2u);
}

TEST_F(DebugPanelTest, WithoutAGameFlowTheOperationsSaySoAndChangeNothing) {
    profile->ChallengePoints(7);
    // A second owner: the profile outlives the flow that is destroyed next, and can still be read
    // to see that nothing changed. CurrentProfile also goes on returning it, so the refusal comes
    // from the missing flow, not from a missing profile.
    std::shared_ptr<Profile> kept = flow->Profile;
    engine::DestroyImmediate(flowObject);
    flowObject = nullptr;
    ASSERT_EQ(GameFlow_Template::Existing(), nullptr);
    Type(panel->FakeInput, "2");
    panel->DebugPanel_FakeLevels();
    EXPECT_TRUE(Logged("DEBUG_PANEL: NO Encuentro GAMEFLOW"));
    logs.clear();
    Type(panel->FakeInputChallengePoints, "3");
    panel->SetChallengePoints();
    EXPECT_TRUE(Logged("DEBUG_PANEL: NO Encuentro GAMEFLOW"));
    EXPECT_EQ(kept->ChallengePoints(), 7);
    EXPECT_TRUE(kept->_LevelHistory.empty());
    EXPECT_TRUE(events.empty());
}

TEST_F(DebugPanelTest, ChallengePointsAreSetUncappedFromZeroAndNegativesAreRefused) {
    profile->ChallengePoints(42);
    // Zero is the lowest value accepted, and going from 42 to 0 makes the change visible. The
    // event is checked without running a frame: it is sent inside the call, with neither a new
    // level nor a theme.
    Type(panel->FakeInputChallengePoints, "0");
    panel->SetChallengePoints();
    EXPECT_EQ(profile->ChallengePoints(), 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FALSE(events[0].newLevel);
    EXPECT_FALSE(events[0].theme);

    Type(panel->FakeInputChallengePoints, "-5");
    panel->SetChallengePoints();
    EXPECT_TRUE(Logged("DEBUG_PANEL: NO PUEDER SER MENOR QUE 0"));
    EXPECT_EQ(profile->ChallengePoints(), 0);
    EXPECT_EQ(events.size(), 1u);

    Type(panel->FakeInputChallengePoints, "250000");
    panel->SetChallengePoints();
    EXPECT_EQ(profile->ChallengePoints(), 250000);
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(DebugPanelTest, ARankFromOneToTenStartsAtItsExperienceAndIsAnnouncedASecondLater) {
    profile->Cheat_SetRankAndExp(120, 2);
    // One below the range, one above it and a negative: values that are too low get the same
    // message as 11.
    for (const char* refused : {"0", "11", "-3"}) {
        SCOPED_TRACE(refused);
        logs.clear();
        Type(panel->FakeInputLevel, refused);
        panel->SetPLayerLevel();
        EXPECT_TRUE(Logged("DEBUG_PANEL: EL NIVEL NO PUEDE SER MAYOR QUE 10"));
        EXPECT_EQ(profile->CurrentExp(), 120);
        EXPECT_EQ(profile->CurrentRank(), 2);
    }
    DebugPanel::Open();
    ASSERT_TRUE(panel->Shown());
    // Rank 10 takes entry 9 of the table, 3200. The one push counted below also shows that the
    // three refusals pushed nothing.
    Type(panel->FakeInputLevel, "10");
    panel->SetPLayerLevel();
    EXPECT_EQ(profile->CurrentExp(), 3200) << "the entry before rank 10's";
    EXPECT_EQ(profile->CurrentRank(), 10);
    EXPECT_EQ(profile->User->Level(), 10) << "the user record follows";
    EXPECT_EQ(pushes, 1);
    EXPECT_FALSE(panel->Shown()) << "the panel puts itself away";
    const std::uint64_t setAt = engine::Time::FrameCount();
    // 30 frames and then 45 make 75, past the second of about 60 frames; the lower bound of 59
    // leaves one frame of slack.
    Frames(30);
    EXPECT_TRUE(events.empty()) << "not yet: half a second";
    Frames(45);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].newLevel);
    EXPECT_FALSE(events[0].theme);
    EXPECT_GE(events[0].frame - setAt, 59u);

    // The same rank again, the panel put away: announced as no change, the panel back.
    panel->SetPLayerLevel();
    Frames(75);
    ASSERT_EQ(events.size(), 2u);
    // The field still held 10 and the rank was 10 already, so the event comes without a new level.
    EXPECT_FALSE(events[1].newLevel);
    EXPECT_TRUE(panel->Shown()) << "toggled back";
}

TEST_F(DebugPanelTest, ARankPastTheEndOfTheExperienceTableIsRefused) {
    // Experience hands out a pointer to this member, so the panel works from the short table. Rank
    // 6 would need entry 5 and the last is 4; rank 5 takes entry 4, which is 700.
    experience.EXP_TO_NEXT_LEVEL = {0, 100, 250, 450, 700};
    profile->Cheat_SetRankAndExp(120, 2);
    DebugPanel::Open();
    Type(panel->FakeInputLevel, "6");
    panel->SetPLayerLevel();
    EXPECT_TRUE(Logged("DEBUG_PANEL: EL NIVEL 6 NO ESTA EN EXP_TO_NEXT_LEVEL (5 entradas)"));
    EXPECT_EQ(profile->CurrentExp(), 120);
    EXPECT_EQ(profile->CurrentRank(), 2);
    EXPECT_TRUE(panel->Shown());
    EXPECT_EQ(pushes, 0);
    // The last rank the table holds is still taken.
    Type(panel->FakeInputLevel, "5");
    panel->SetPLayerLevel();
    EXPECT_EQ(profile->CurrentExp(), 700);
    Frames(75);
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(DebugPanelTest, BoostersAreUnlockedOnceStockedAndEmptied) {
    // A reference to the user's own list: assigning to it sets up the profile, and reading it
    // shows what the panel did.
    auto& unlocked = profile->User->UnlockedBoosters();
    unlocked = {"Lata de Comida"};
    panel->UnlockAllBoosters();
    std::vector<std::string> all;
    for (const BoosterBase* b : Boosters::All()) all.push_back(b->Name());
    // Sorted copies compare the contents whatever the order; the live list stays as it is, since
    // front() below checks that the booster already there kept its place.
    std::vector<std::string> sorted = unlocked, expected = all;
    std::sort(sorted.begin(), sorted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected) << "each once";
    EXPECT_EQ(unlocked.front(), "Lata de Comida");
    EXPECT_EQ(pushes, 1);

    // Just two are unlocked, and one of them has a give-back pending: adding stocks the unlocked
    // ones, 2 to 3, and clears the pending time.
    unlocked = {"Lata de Comida", "Aspirador"};
    const DateTime due(2030, 1, 1);
    profile->BoosterTimeUnlockDictionary().Set("Aspirador", DateTime_Online(due, due, due));
    panel->AddBoostersAmount();
    EXPECT_EQ(currencies->GetCurrency("Lata de Comida"), 3);
    EXPECT_EQ(currencies->GetCurrency("Aspirador"), 3);
    EXPECT_EQ(currencies->GetCurrency("Ovni"), 2) << "not unlocked: not stocked";
    EXPECT_EQ(profile->BoosterTimeUnlockDictionary().Count(), 0u);
    EXPECT_EQ(pushes, 2);

    panel->RemoveAllBoosters();
    for (const std::string& name : all) {
        EXPECT_EQ(currencies->GetCurrency(name), 0) << name;
        const BoosterBase* b = Boosters::ByName(name, false);
        EXPECT_EQ(profile->BoosterTimeUnlockDictionary().ContainsKey(name), b->Type() == Boosters::Types::Standard)
            << name << ": a normal booster starts its give-back";
    }
    EXPECT_EQ(pushes, 3);
}

TEST_F(DebugPanelTest, TheResetsClearTheX2LockTheClaimsAndTheChallenge) {
    // The lock is a flag and a timer, and the reset has to clear both.
    profile->isSugarTimeLocked = true;
    const DateTime later(2030, 1, 1);
    profile->sugarTimeLockedTimer = DateTime_Online(later, later, later);
    panel->ResetSugarTime();
    EXPECT_FALSE(profile->IsSugarTimeLocked());
    EXPECT_FALSE(profile->SugarTimeLockedTimer());

    ChallengeData running;
    running.id = "CHEESE_RUN";
    // Makes the service answer with a copy of this challenge, which ResetChallenge then has to
    // take over as the profile's current one.
    ProfileServices::Get().CurrentChallenge = [running] { return std::optional<ChallengeData>(running); };
    profile->ChallengePoints(30);
    profile->AddRewardClaimed(RewardData::GetCoinsRewards(100, 200));
    panel->ResetChallengeRewards();
    EXPECT_TRUE(profile->RewardsClaimed().empty());
    EXPECT_EQ(profile->ChallengePoints(), 30) << "the points stay";
    EXPECT_TRUE(events.empty());

    profile->AddRewardClaimed(RewardData::GetCoinsRewards(100, 200));
    panel->ResetChallenge();
    EXPECT_EQ(profile->ChallengePoints(), 0);
    EXPECT_TRUE(profile->RewardsClaimed().empty());
    ASSERT_TRUE(profile->currentChallenge);
    EXPECT_EQ(profile->currentChallenge->ID(), "CHEESE_RUN");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FALSE(events[0].newLevel);
}

TEST_F(DebugPanelTest, TheThemeListOffersTheSixThemesAndAChoiceAnnouncesIt) {
    ASSERT_TRUE(panel->challengeThemeDD);
    EXPECT_EQ(panel->challengeThemeDD->options(),
              (std::vector<std::string>{"Cheese", "GoldenRun", "Halloween", "Jelly", "VelmorRun", "Watermelon"}));
    // Indexes count from 0, so 2 is Halloween, and the choice goes through the widget rather than
    // straight to the panel. With six themes the last index is 5, and 6 is the first one refused.
    panel->challengeThemeDD->SetValue(2);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].theme, std::optional<std::string>("Halloween"));
    EXPECT_FALSE(events[0].newLevel);
    panel->SetChallengeTheme(6);
    EXPECT_TRUE(Logged("DEBUG_PANEL: no theme 6"));
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(DebugPanelTest, EscapeFirstLeavesTheFieldThenClosesThePanelWhichSurvivesASceneChange) {
    engine::SceneManager::RegisterScene("Other", [](engine::Scene&) {});
    EXPECT_FALSE(panel->gameObject()->ActiveSelf()) << "put away until a control turns it on";
    DebugPanel::Open();
    EXPECT_TRUE(panel->Shown());
    panel->FakeInput->Focus();
    Type(panel->FakeInput, "7");
    // Script lines are stamped with frame numbers counted from now: the Escapes fall on f + 2 and
    // f + 6, and each run of 4 frames takes in just one of them.
    const long f = static_cast<long>(engine::Time::FrameCount());
    std::vector<engine::ScriptedEvent> script;
    std::string error;
    ASSERT_TRUE(engine::ScriptedInput::Parse(std::to_string(f + 2) + " key Escape\n" + std::to_string(f + 6) +
                                                 " key Escape\n",
                                             script, error))
        << error;
    engine::ScriptedInput::Set(std::move(script));
    Frames(4);
    EXPECT_FALSE(panel->FakeInput->Focused());
    EXPECT_TRUE(panel->Shown()) << "the first Escape was the field's";
    Frames(4);
    EXPECT_FALSE(panel->Shown());
    engine::ScriptedInput::Clear();

    ASSERT_TRUE(engine::SceneManager::LoadScene("Other"));
    Frames(3);
    ASSERT_EQ(DebugPanel::Current(), panel);
    DebugPanel::Open();
    EXPECT_TRUE(panel->Shown());

    // The developer menu opened over the panel: Escape closes the menu only.
    DevMenu* menu = DevMenu::Install();
    menu->Open();
    Frames(2);
    const long g = static_cast<long>(engine::Time::FrameCount());
    // The vector was moved from above, so it is cleared to a known state before it is filled
    // again.
    script.clear();
    ASSERT_TRUE(engine::ScriptedInput::Parse(std::to_string(g + 2) + " key Escape\n", script, error)) << error;
    engine::ScriptedInput::Set(std::move(script));
    Frames(5);
    EXPECT_FALSE(menu->IsOpen());
    EXPECT_TRUE(panel->Shown());
    engine::ScriptedInput::Clear();
    engine::DestroyImmediate(menu->gameObject());
}

}  // namespace
