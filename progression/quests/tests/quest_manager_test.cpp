// The quest manager on a headless engine with a profile, a quest table, a scripted game
// flow (its five signals) and the currency manager: validation by kind, completion, the
// quest light, collection, unique IDs, the levels path and the module's start.
#include <gtest/gtest.h>

#include <map>

#include "engine/Engine.h"
#include "framework/FrameworkRandom.h"
#include "framework/Signal.h"
#include "framework/Trace.h"
#include "framework/tables/DBReader.h"
#include "framework/tables/ScriptableBBDD.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/GameFlowHooks.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "progression/quests/QuestManager.h"
#include "ui/popups/PopUps.h"

namespace {

using Json = nlohmann::ordered_json;

// Makes a table row with text keys derived from its ID. Each pair in conds is a condition's kind
// and its target; the second condition parameter keeps its default.
BBDDQuest Row(int id, const std::string& type, int reward, std::vector<std::pair<std::string, int>> conds,
              int tile = 1) {
    BBDDQuest q;
    q.ID = id;
    q.Type = type;
    q.Parent_Levels_Menu_ID = tile;
    q.Quest_Title_Key = "QUEST_" + std::to_string(id) + "_TITLE";
    q.Quest_Desc_Key = "QUEST_" + std::to_string(id) + "_DESC";
    q.Reward = reward;
    int n = 0;
    for (auto& [kind, target] : conds) {
        BBDDQuestCondition c;
        // Numbered from the quest's ID: the two conditions of quest 13 become 131 and 132. The IDs
        // stay distinct between quests as long as a quest has fewer than ten conditions.
        c.ID = id * 10 + (++n);
        c.Type = kind;
        c.Condition_Desc_Key = "COND_" + kind;
        c.Parameter1 = target;
        q.Conditions.push_back(c);
    }
    return q;
}

// Stands in for the quest pop-up: open while its object is active.
class FakeQuestPopUp : public engine::ComponentT<FakeQuestPopUp, AdvancedPopUp> {
  public:
    void ClosePopUp() override { gameObject()->SetActive(false); }
    void InitializePopUp() override {}
};

// The service hooks read the fixture's members at each call, so a test changes what the manager
// sees by assigning profile, session, behaviour or flowExists, without installing anything again.
class Quests : public ::testing::Test {
  protected:
    void SetUp() override {
        Trace::SetGate(nullptr);
        Trace::SetEcho(true);
        Trace::SetDeviceLogSink([this](std::string_view line) { logs.emplace_back(line); });
        eng = std::make_unique<engine::Engine>();

        auto bbdd = std::make_shared<ScriptableBBDD>();
        auto table = std::make_shared<QuestTable_BBDD>();
        // The rows cover the cases the tests need: two SHARE quests that one event completes, a
        // RUSH with a target of 3, quests with two kinds, a levels quest on another tile, and a
        // kind that does not exist.
        table->Quests_list = std::vector<BBDDQuest>{
            Row(1, "LEVELSQUEST", 150, {{"TILE", 1}}),
            Row(10, "SHARE", 50, {{"SHARE", 0}}),
            Row(11, "SHARE", 70, {{"SHARE", 0}}),
            Row(12, "RUSH", 90, {{"RUSH", 3}}),
            Row(13, "OPTIONAL", 30, {{"FLASH", 1}, {"LEVELS", 2}}),
            Row(14, "OPTIONAL", 20, {{"SHOP", 0}, {"SHARE", 0}}),
            Row(15, "LEVELSQUEST", 80, {{"SHARE", 0}}, 4),
            Row(16, "OPTIONAL", 10, {{"LEVELS", 1}, {"SHARE", 0}, {"BOGUS", 1}}),
        };
        table->Table_Name = QuestTable_BBDD::TableName;
        table->Quests.emplace();
        // The list and the map must hold the same rows. The map is keyed by quest ID, so a
        // repeated ID would keep just its last row.
        for (const auto& r : *table->Quests_list) (*table->Quests)[r.ID] = r;
        bbdd->Quests_Table = table;
        NO_DBREADER::_bbdd = bbdd;

        ProfileServices::Reset();
        ProfileServices::Get().CurrentProfile = [this] { return profile.get(); };
        ProfileServices::Get().Behaviour = [this] { return &behaviour; };
        behaviour.UseMapQuests = true;
        GameFlowHooks::Reset();
        GameFlowHooks::Get().Exists = [this] { return flowExists; };
        GameFlowHooks::Get().CurrentSession = [this] {
            // Counts the lookups of the session, which shows from outside whether a parameter
            // builder that needs the session has run.
            ++sessionReads;
            return session.get();
        };
        QuestManagerServices::Reset();
        QuestManagerServices::Get().SubscribeFlow = [this](QuestFlowSignal s, std::function<void()> fn) {
            // The entry is created on first use. References into a std::map stay valid while other
            // keys are added, so the returned unsubscribe function can hold on to this one.
            Signal<>& signal = signals[s];
            const auto token = signal.Add(std::move(fn));
            return std::function<void()>([&signal, token] { signal.Remove(token); });
        };
        QuestServices::Reset();
        // Same order as RegisterQuestModules: the static state is cleared first, then the hooks go
        // in. The hooks also have to follow the reset of QuestServices above.
        QuestManager_Template::ResetStaticState();
        InstallQuestHooks();

        host = engine::GameObject::Create("VelmorHost");
        popups = host->AddComponent<PopUp>();
        auto* popUpObject = engine::GameObject::Create("QuestPopUp");
        // Inactive means closed. The quest light comes on at a completion just while this pop-up
        // is closed, so most tests need it this way.
        popUpObject->SetActive(false);
        popups->AdvancedPopUps.push_back({"QuestPopUp", popUpObject->AddComponent<FakeQuestPopUp>()});
        questPopUp = popUpObject;

        money = host->AddComponent<CurrencyManager>();
        auto currency = std::make_shared<CurrencySettings>();
        currency->InitialCurrencies.Set("Money", 100);
        money->Initialize(currency);
        // Comes last in the set-up; it gives the profile 100 Money, so the totals in the tests
        // read as 100 plus the rewards paid.
        NewProfile();
    }

    void TearDown() override {
        manager = nullptr;
        // The engine owns the objects and components and goes first, while the hooks are still in
        // place for components that use them as they are destroyed.
        eng.reset();
        NO_DBREADER::SetQuestTransform(nullptr);
        NO_DBREADER::_bbdd = nullptr;
        QuestServices::Reset();
        QuestManagerServices::Reset();
        GameFlowHooks::Reset();
        ProfileServices::Reset();
        QuestManager_Template::ResetStaticState();
        FrameworkRandom::SetSource(nullptr);
        DateTime::SetUtcClock(nullptr);
        // The sink holds a pointer to this fixture, so it must be gone before the fixture is.
        Trace::SetDeviceLogSink(nullptr);
        Trace::SetEcho(false);
    }

    // Replaces the profile by one with empty quest lists. The hooks follow the member, so they
    // give out the new profile from here on.
    void NewProfile() {
        profile = std::make_shared<Profile>(4);
        profile->Currency = SerializedCurrencyDictionary();
        profile->Currency->Set("Money", 100);
    }

    // The manager as the module starts it: created (its hooks run), then initialised.
    QuestManager* Start() {
        manager = host->AddComponent<QuestManager>();
        EXPECT_TRUE(manager->Initialize(std::make_shared<Json>(Json{{"FirstLevelsMenuQuestID", 1}})));
        return manager;
    }

    // Stores table quests in the profile's active list, as a saved profile holds them.
    void StoreActive(std::initializer_list<int> ids) {
        // Each read goes through BuildQuest, which also adds the quest's conditions to the
        // profile's lists by kind. Call this before Start, so that the manager finds the quests
        // when it takes up the profile.
        for (int id : ids) profile->Quests.ActiveQuestList().push_back(DBReader_Template::GetQuestByID(id));
    }

    // Saves the profile and reads it back into a new one; a new manager takes it up.
    void Restart() {
        // The order matters. The profile is saved first, then the old manager is destroyed so that
        // it no longer reacts to signals, then the static state and the profile are replaced.
        // Start comes after FromJson so that the new manager works on the restored lists.
        Json saved;
        profile->ToJson(saved);
        if (manager) engine::DestroyImmediate(manager);
        manager = nullptr;
        QuestManager_Template::ResetStaticState();
        NewProfile();
        profile->FromJson(saved);
        Start();
    }

    // Plays the end of a level. The points must be set before the signal, because its listeners
    // ask the session whether the player won: 10 to 0 is a win, 0 to 10 a loss.
    void FinishSession(int level, bool won) {
        session = std::make_shared<LevelSession>(false, false, true, LevelParameters(level, "L", 1, 0), level,
                                                 1, 0, 0);
        session->points = won ? std::array<int, 2>{10, 0} : std::array<int, 2>{0, 10};
        signals[QuestFlowSignal::BeforeSessionFinish].Invoke();
    }

    // The clock is set in UTC ticks, so the local offset valid at that moment is taken off. With
    // an offset of two hours, 10:00 local becomes 8:00 UTC; the test then sees the same local hour
    // in any time zone.
    void SetLocalNow(int year, int month, int day, int hour) {
        const DateTime local(year, month, day, hour);
        const int64_t utc = local.Ticks() - DateTime::LocalOffsetAtLocal(local.Ticks()).Ticks;
        DateTime::SetUtcClock([utc] { return utc; });
    }

    bool Logged(const std::string& text) const {
        for (const auto& l : logs)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    std::vector<int> Ids(const QuestList& list) const {
        std::vector<int> out;
        for (const auto& q : list) out.push_back(q->ID());
        return out;
    }

    std::unique_ptr<engine::Engine> eng;
    std::vector<std::string> logs;
    std::shared_ptr<Profile> profile;
    std::shared_ptr<LevelSession> session;
    GameBehaviour behaviour;
    bool flowExists = true;
    int sessionReads = 0;
    // Subscribers hold references to these entries, so the map must not be cleared while a manager
    // is alive.
    std::map<QuestFlowSignal, Signal<>> signals;
    // This pointer and the four below are borrowed: the engine owns what they point to, and they
    // dangle once it is reset.
    engine::GameObject* host = nullptr;
    engine::GameObject* questPopUp = nullptr;
    PopUp* popups = nullptr;
    CurrencyManager* money = nullptr;
    QuestManager* manager = nullptr;
};

TEST_F(Quests, OneShareCompletesEveryActiveShareQuestAndLightsTheQuestButton) {
    StoreActive({10, 11, 12});
    Start();
    std::vector<std::string> completed;
    const int id = manager->AddQuestCompletedListener([&](const std::string& q) {
        // Notes the state of the light inside the listener, which proves that the light is set
        // before the listeners are told.
        completed.push_back(q + (profile->QuestLightActive ? " lit" : " dark"));
    });
    manager->ValidateAllConditions("SHARE");
    EXPECT_EQ(completed, (std::vector<std::string>{"SHARE10 lit", "SHARE11 lit"}));
    EXPECT_EQ(Ids(profile->Quests.ActiveQuestList()), std::vector<int>{12});
    EXPECT_EQ(Ids(profile->Quests.CompletedQuestList()), (std::vector<int>{10, 11}));
    for (const auto& q : profile->Quests.CompletedQuestList()) EXPECT_FALSE(q->isCollected());
    EXPECT_TRUE(manager->isANYQuestReadyToCollect());
    // The count for a kind falls as its conditions are met; both SHARE conditions are done, so
    // none is left to validate.
    EXPECT_EQ(manager->dic()["SHARE"], 0u);

    // Nothing left to meet: a second share completes nothing more.
    manager->ValidateAllConditions("SHARE");
    EXPECT_EQ(completed.size(), 2u);
    manager->RemoveQuestCompletedListener(id);
}

TEST_F(Quests, NoLightWhileTheQuestPopUpIsOpen) {
    StoreActive({10});
    Start();
    // Opened after Start and before the validation, since the light is decided when the quest
    // completes. The completion itself is not affected.
    questPopUp->SetActive(true);
    manager->ValidateAllConditions("SHARE");
    EXPECT_EQ(Ids(profile->Quests.CompletedQuestList()), std::vector<int>{10});
    EXPECT_FALSE(profile->QuestLightActive);
}

TEST_F(Quests, CollectingPaysTheRewardOnce) {
    StoreActive({10});
    Start();
    manager->ValidateAllConditions("SHARE");
    const auto quest = profile->Quests.CompletedQuestList().at(0);
    int collected = 0;
    manager->OnQuestCollected.Add({this, 1}, [&](Quest&) { ++collected; });
    manager->CollectThisQuest(quest);
    // The second call must change nothing: 100 plus one reward of 50 gives 150, and the listener
    // has run once.
    manager->CollectThisQuest(quest);
    EXPECT_EQ(profile->Currency->At("Money"), 150);
    EXPECT_EQ(collected, 1);
    EXPECT_TRUE(quest->isCollected());
    EXPECT_FALSE(manager->isANYQuestReadyToCollect());
    EXPECT_TRUE(Logged("QM: Quest Collected! SHARE(10) => +50"));
}

TEST_F(Quests, ACompletedUncollectedQuestStaysCollectableAfterARestart) {
    StoreActive({11});
    Start();
    manager->ValidateAllConditions("SHARE");
    Restart();
    ASSERT_EQ(Ids(profile->Quests.CompletedQuestList()), std::vector<int>{11});
    manager->CollectThisQuest(profile->Quests.CompletedQuestList()[0]);
    // The 70 is paid by the manager made after the restart, on top of the 100 that was saved.
    EXPECT_EQ(profile->Currency->At("Money"), 170);
}

// Quest 12 needs 3 wins. Wins at 10, 12 and 13 o'clock and a loss at 11 take the count through 1,
// 1, 2 and 3, with restarts in between that must not lose any.
TEST_F(Quests, RushWinsRecordedInARunSurviveARestart) {
    behaviour.UseMapQuests = false;
    StoreActive({12});
    Start();
    SetLocalNow(2026, 4, 2, 10);
    FinishSession(3, true);
    SetLocalNow(2026, 4, 2, 11);
    FinishSession(4, false);  // a loss counts nothing
    // A reference into the current profile's list. Restart replaces that profile, so the checks
    // after it fetch the condition anew.
    const auto& rush = profile->Quests.list_rush->at(0);
    ASSERT_EQ(rush->GetIntCurrent(), 1);

    Restart();
    ASSERT_EQ(profile->Quests.list_rush->size(), 1u);
    EXPECT_EQ(profile->Quests.list_rush->at(0)->GetIntCurrent(), 1);
    SetLocalNow(2026, 4, 2, 12);
    FinishSession(5, true);
    Restart();
    auto& quest = profile->Quests.ActiveQuestList().at(0);
    ASSERT_EQ(quest->Conditions().size(), 1u);
    EXPECT_EQ(quest->Conditions()[0]->GetIntCurrent(), 2);
    // The condition the manager validates is the one that is saved.
    EXPECT_EQ(quest->Conditions()[0], std::static_pointer_cast<QuestCondition>(profile->Quests.list_rush->at(0)));
    SetLocalNow(2026, 4, 2, 13);
    FinishSession(6, true);
    EXPECT_EQ(Ids(profile->Quests.CompletedQuestList()), std::vector<int>{12});
    Restart();
    EXPECT_TRUE(profile->Quests.list_rush->at(0)->isCompleted());
    EXPECT_TRUE(profile->Quests.CompletedQuestList().at(0)->isCompleted());
}

// SHARE1 is taken, so a number is drawn and appended: 17 gives SHARE117, which is taken too, and 4
// gives SHARE14, which is free. Both draws ask for the range 1 to 1000.
TEST_F(Quests, UniqueIDsTakeANumberedSuffixWhenTheirBaseIsTaken) {
    EXPECT_EQ(QuestManager::GenerateUniqueID("SHARE", 1), "SHARE1");
    auto taken = [&](const std::string& id) {
        auto q = std::make_shared<Quest>(1, "SHARE", 1, "", "", 0, 0);
        q->UniqueID(id);
        profile->Quests.CompletedQuestList().push_back(q);
    };
    taken("SHARE1");
    taken("SHARE117");
    std::vector<std::pair<int, int>> asked;
    std::vector<int> answers = {17, 4};
    // Hands out the prepared answers in order. There are two, so a third draw would read from an
    // empty vector.
    FrameworkRandom::SetSource([&](int lo, int hi) {
        asked.emplace_back(lo, hi);
        const int a = answers.front();
        answers.erase(answers.begin());
        return a;
    });
    EXPECT_EQ(QuestManager::GenerateUniqueID("SHARE", 1), "SHARE14");
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{1, 1000}, {1, 1000}}));
    // The current levels quest counts too; without a game flow every ID is free.
    auto current = std::make_shared<Quest>(1, "LEVELSQUEST", 1, "", "", 0, 0);
    current->UniqueID("LEVELSQUEST1");
    profile->Quests.CurrentLevelsQuest(current);
    // CheckUniqueID answers true when the ID is already in use, not when it is free.
    EXPECT_TRUE(QuestManager::CheckUniqueID("LEVELSQUEST1"));
    flowExists = false;
    EXPECT_FALSE(QuestManager::CheckUniqueID("SHARE1"));
}

TEST_F(Quests, TheFirstLevelsQuestIsTakenFromTheTableAndCompletesOnAWonSession) {
    Start();
    const auto first = profile->Quests.CurrentLevelsQuest();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->ID(), 1);
    EXPECT_EQ(first->UniqueID(), "LEVELSQUEST1");
    EXPECT_EQ(first->Conditions().at(0)->Type(), "TILE");
    EXPECT_EQ(manager->dic()["TILE"], 1u);

    // The levels map's signal validates no kind of this quest.
    signals[QuestFlowSignal::MenuLevelsSceneLoaded].Invoke();
    // The TILE parameters carry the result of the session, so a lost one leaves the quest open.
    FinishSession(1, false);
    EXPECT_FALSE(first->isCompleted());
    std::vector<int> completed;
    manager->OnQuestCompleted.Add({this, 1}, [&](Quest& q) { completed.push_back(q.ID()); });
    FinishSession(2, true);
    EXPECT_TRUE(first->isCompleted());
    EXPECT_TRUE(first->isCollected());  // nothing to collect on the levels path
    EXPECT_EQ(completed, std::vector<int>{1});
    // The levels quest has a reward of 150 in the table, yet the money stays at 100: on this path
    // the quest is marked as collected without a payment.
    EXPECT_EQ(profile->Currency->At("Money"), 100);
    EXPECT_EQ(profile->Quests.CurrentLevelsQuest(), first);  // the reader knows no next one
    EXPECT_EQ(Ids(profile->Quests.CompletedQuestList()), std::vector<int>{1});
    EXPECT_TRUE(profile->QuestLightActive);

    // Saved and reloaded, the path's quest is the same one and stays done.
    Restart();
    ASSERT_TRUE(profile->Quests.CurrentLevelsQuest());
    EXPECT_EQ(profile->Quests.CurrentLevelsQuest()->UniqueID(), "LEVELSQUEST1");
    EXPECT_TRUE(profile->Quests.CurrentLevelsQuest()->isCompleted());
    EXPECT_EQ(manager->dic()["TILE"], 0u);
}

TEST_F(Quests, WithoutMapQuestsThereIsNoLevelsQuest) {
    // Set before Start, because the manager takes up the first levels quest while it is being
    // initialised.
    behaviour.UseMapQuests = false;
    Start();
    EXPECT_FALSE(profile->Quests.CurrentLevelsQuest());
    EXPECT_TRUE(manager->dic().empty());
    EXPECT_TRUE(profile->Quests.list_tile->empty());
}

TEST_F(Quests, EachLevelsConditionIsValidatedOncePerSessionStart) {
    // Quest 13: FLASH 1 and LEVELS 2; quest 16: LEVELS 1, SHARE and an unknown kind.
    StoreActive({13, 16});
    Start();
    int progress = 0;
    // The list holds the LEVELS conditions of both quests, so one signal should give two changes.
    // A condition validated twice would push the count above 2.
    for (const auto& c : *profile->Quests.list_levels)
        c->OnProgressChange.AddAlways({}, [&](QuestCondition&) { ++progress; });
    signals[QuestFlowSignal::StartSession].Invoke();
    // No level won yet: each LEVELS condition moved once without meeting its target.
    EXPECT_EQ(progress, 2);
    EXPECT_EQ(manager->ConditionValidateOnSessionStart->size(), 2u);
    // The unknown kind made no condition: quest 16 has two.
    EXPECT_EQ(profile->Quests.ActiveQuestList().at(1)->Conditions().size(), 2u);
}

TEST_F(Quests, AddingAQuestValidatesItAndRefusesLevelsPathQuests) {
    Start();
    // Quest 15 is of the type LEVELSQUEST, which AddQuest refuses: it logs a message and leaves
    // the active list empty.
    manager->AddQuest(15, false);
    EXPECT_TRUE(Logged("QM: Una mision del tipo del Camino de niveles ha intentado se añadida"));
    EXPECT_TRUE(profile->Quests.ActiveQuestList().empty());

    // SHOP and SHARE are both met by the add's validation: completed and collectable at once.
    manager->AddQuest(14, false);
    EXPECT_TRUE(profile->Quests.ActiveQuestList().empty());
    ASSERT_EQ(Ids(profile->Quests.CompletedQuestList()), std::vector<int>{14});
    manager->CollectThisQuest(profile->Quests.CompletedQuestList()[0]);
    EXPECT_EQ(profile->Currency->At("Money"), 120);

    // FLASH is skipped by the add's validation: quest 13 stays active.
    manager->AddQuest(13, false);
    EXPECT_EQ(Ids(profile->Quests.ActiveQuestList()), std::vector<int>{13});
    EXPECT_FALSE(profile->Quests.list_flash->at(0)->isCompleted());
}

TEST_F(Quests, AKindIsAskedForItsParametersEvenWithNothingSubscribed) {
    behaviour.UseMapQuests = false;
    Start();
    ASSERT_TRUE(manager->dic().empty());
    // Cleared after Start, so that lookups made while starting do not count. TILE then reads the
    // session once; SHARE builds its parameters without it, so the count stays at 1.
    sessionReads = 0;
    manager->ValidateAllConditions("TILE");
    EXPECT_EQ(sessionReads, 1);
    manager->ValidateAllConditions("SHARE");
    EXPECT_EQ(sessionReads, 1);
}

TEST_F(Quests, AnUnknownKindValidatesNothingAndSaysSo) {
    StoreActive({10});
    Start();
    // Kinds are compared by exact spelling, so the lower-case name is unknown and quest 10 stays
    // active although its SHARE condition could be met.
    manager->ValidateAllConditions("share");
    EXPECT_TRUE(Logged("QM: No encuentro el tipo de PARAMETRO!"));
    EXPECT_EQ(Ids(profile->Quests.ActiveQuestList()), std::vector<int>{10});
}

TEST_F(Quests, EveryTableReadAddsConditionsThatStay) {
    Start();
    // Measured after Start, so just the two reads below count. Their quests are thrown away, but
    // the conditions stay in the profile's list and are saved with it.
    const std::size_t before = profile->Quests.list_share->size();
    DBReader_Template::GetQuestByID(10);
    DBReader_Template::GetQuestByID(10);
    EXPECT_EQ(profile->Quests.list_share->size(), before + 2);
    Restart();
    EXPECT_EQ(profile->Quests.list_share->size(), before + 2);
}

TEST_F(Quests, WithoutSettingsTheModuleIsReadyWithQuestsOff) {
    StoreActive({10});
    // Run 0 has no loader at all and run 1 has one that answers with null. Both must end alike:
    // ready is reported once and the manager is off.
    for (int run = 0; run < 2; ++run) {
        QuestManager_Template::ResetStaticState();
        auto* moduleHost = engine::GameObject::Create("Host" + std::to_string(run));
        int ready = 0;
        VelmorInitParameters parameters(moduleHost, [&] { ++ready; }, nullptr);
        if (run == 1)  // a loader that finds no asset
            parameters.ScriptableObjectLoaderHelper = [](const std::string&, SettingsCallback cb) { cb(nullptr); };
        // Without this the second run could pass on the message logged by the first.
        logs.clear();
        QuestInitialize().Initialize(parameters);
        auto* m = moduleHost->GetComponent<QuestManager>();
        ASSERT_TRUE(m) << run;
        EXPECT_EQ(ready, 1) << run;
        EXPECT_FALSE(m->Enabled()) << run;
        EXPECT_FALSE(m->IsInitialized()) << run;
        EXPECT_TRUE(Logged("QM: the settings \"QuestSettings\" cannot be used")) << run;
        // Neither the signal nor a direct validation may complete anything while the quests are
        // off.
        signals[QuestFlowSignal::StartSession].Invoke();
        m->ValidateAllConditions("SHARE");
        EXPECT_EQ(Ids(profile->Quests.ActiveQuestList()), std::vector<int>{10}) << run;
        // Removes this run's manager before the next run makes its own.
        engine::DestroyImmediate(moduleHost);
    }
}

TEST_F(Quests, TheModuleStartsWithItsSettings) {
    auto* moduleHost = engine::GameObject::Create("Host");
    int ready = 0;
    std::string asked;
    VelmorInitParameters parameters(moduleHost, [&] { ++ready; }, [&](const std::string& name, SettingsCallback cb) {
        asked = name;
        // This loader answers at once, inside Initialize, so the checks can follow directly. Quest
        // 15 is chosen as the first one to show that the ID comes from the settings; its single
        // condition is the SHARE counted at the end.
        cb(std::make_shared<Json>(Json{{"FirstLevelsMenuQuestID", 15}}));
    });
    QuestInitialize().Initialize(parameters);
    EXPECT_EQ(asked, "QuestSettings");
    EXPECT_EQ(ready, 1);
    ASSERT_EQ(QuestManager::i(), moduleHost->GetComponent<QuestManager>());
    EXPECT_EQ(QuestManager::i()->FirstLevelsMenuQuestID(), 15);
    ASSERT_TRUE(profile->Quests.CurrentLevelsQuest());
    EXPECT_EQ(profile->Quests.CurrentLevelsQuest()->ID(), 15);
    EXPECT_EQ(QuestManager::i()->dic()["SHARE"], 1u);
}

}  // namespace
