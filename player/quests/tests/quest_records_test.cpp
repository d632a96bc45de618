/*
 * Checks how quests, their conditions and the profile that stores them fit together. AddCondition
 * creates a condition and files it in the profile's list for that kind; a quest loaded from JSON
 * has no condition list of its own and gathers it from those lists by unique id. Both reach the
 * profile through the QuestServices hook, so the hook must point at the right profile before they
 * are used. The remaining tests cover completion, collection, event handlers, copies and the saved
 * form.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "player/quests/QuestProfile.h"

using nlohmann::ordered_json;

namespace {

// A profile reached the way the game reaches it (through the hook), and a quest
// made of conditions created in it the way the table builder makes them.
class QuestProfileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QuestServices::Reset();
        // The hook hands out the address of the fixture's own profile, so it must be dropped in
        // TearDown before the fixture is destroyed.
        QuestServices::Get().Profile = [this] { return &profile; };
    }
    void TearDown() override { QuestServices::Reset(); }

    // Builds the quest and files its conditions in the hooked profile, but does not put the quest
    // itself in any of the profile's quest lists; tests that need that do it themselves.
    std::shared_ptr<Quest> MakeQuest(int id, const std::string& type,
                                     const std::vector<std::pair<std::string, int>>& conds,
                                     int reward = 0) {
        auto q = std::make_shared<Quest>(id, type, 3, "QT", "QD", reward, 0);
        // Set before the conditions are made, because each one is given this id and is later found
        // by it. Type "OPTIONAL" with id 4 gives "OPTIONAL4".
        q->UniqueID(type + std::to_string(id));
        QuestConditionList list;
        int n = 0;
        for (const auto& [kind, target] : conds) {
            auto c = QuestProfile::AddCondition(kind);
            EXPECT_TRUE(c) << kind;
            // EXPECT_TRUE does not stop the function, so a null condition has to be skipped before
            // it is used.
            if (!c) continue;
            c->SET_QuestCondition(++n, q->UniqueID(), kind, q, "CT", "CD", target, 0);
            list.push_back(c);
        }
        q->_DefineQuestConditions(list);
        return q;
    }

    static ValidateParameters Yes() {
        ValidateParameters p;
        p.ParameterBool1 = true;
        return p;
    }

    QuestProfile profile;
};

TEST_F(QuestProfileTest, EachKindKeyFilesItsConditionInItsOwnListAndOtherKeysAddNothing) {
    struct Case {
        const char* key;
        std::function<std::size_t()> size;
        std::function<bool(const std::shared_ptr<QuestCondition>&)> isKind;
    };
    // The argument is a null pointer that just carries a type. The result is a predicate telling
    // whether a condition is of that type.
    auto is = [](auto* tag) {
        using C = std::remove_pointer_t<decltype(tag)>;
        return [](const std::shared_ptr<QuestCondition>& c) {
            return dynamic_cast<C*>(c.get()) != nullptr;
        };
    };
    // The size functions read the profile when called, not when the table is built, so they see
    // conditions added later.
    const std::vector<Case> cases = {
        {"SUPERFLASH", [&] { return profile.list_superflash->size(); },
         is((QuestCondition_SuperFlash*)nullptr)},
        {"SHARE", [&] { return profile.list_share->size(); }, is((QuestCondition_Share*)nullptr)},
        {"TILE", [&] { return profile.list_tile->size(); }, is((QuestCondition_Tile*)nullptr)},
        {"LEVELS", [&] { return profile.list_levels->size(); }, is((QuestCondition_Levels*)nullptr)},
        {"HINT", [&] { return profile.list_hint->size(); }, is((QuestCondition_Hint*)nullptr)},
        {"FLASH", [&] { return profile.list_flash->size(); }, is((QuestCondition_Flash*)nullptr)},
        {"HIDDEN", [&] { return profile.list_hidden->size(); }, is((QuestCondition_Hidden*)nullptr)},
        {"SHOP", [&] { return profile.list_shop->size(); }, is((QuestCondition_Shop*)nullptr)},
        {"PLAY", [&] { return profile.list_play->size(); }, is((QuestCondition_Play*)nullptr)},
        {"RUSH", [&] { return profile.list_rush->size(); }, is((QuestCondition_Rush*)nullptr)},
    };
    std::size_t total = 0;
    for (const auto& c : cases) {
        const auto made = QuestProfile::AddCondition(c.key);
        ++total;
        ASSERT_TRUE(made) << c.key;
        EXPECT_TRUE(c.isKind(made)) << c.key;
        EXPECT_EQ(c.size(), 1u) << c.key;
    }
    // Summing the lists also shows up a condition filed in a second list, which the check of its
    // own list would miss.
    const auto count = [&] {
        std::size_t n = 0;
        for (const auto& c : cases) n += c.size();
        return n;
    };
    EXPECT_EQ(count(), total);
    // Keys must match exactly, including case and trailing spaces. MONEY and STARS have condition
    // classes but no key here.
    for (const char* other : {"share", "Share", "MONEY", "STARS", "", "SHARE "})
        EXPECT_EQ(QuestProfile::AddCondition(other), nullptr) << other;
    EXPECT_EQ(count(), total);
    const auto play = std::dynamic_pointer_cast<QuestCondition_Play>(profile.list_play->front());
    // Days of the year start at 1, so -1 cannot match a real day and the first visit counts.
    EXPECT_EQ(play->LastDayOfTheYearPlayed, -1);
    EXPECT_EQ(profile.list_rush->front()->GetIntCurrent(), 0);
}

TEST_F(QuestProfileTest, AConditionKeyWithoutAProfileAddsNothing) {
    QuestServices::Get().Profile = nullptr;
    EXPECT_EQ(QuestProfile::AddCondition("SHARE"), nullptr);
    EXPECT_TRUE(profile.list_share->empty());
}

TEST_F(QuestProfileTest, AReloadedQuestFindsItsConditionsInKindOrderWithTheirState) {
    // The kinds are given in a different order from the one expected after the reload, where the
    // order of the profile's kind lists decides: LEVELS, SHARE, FLASH.
    auto q = MakeQuest(4, "OPTIONAL", {{"FLASH", 2}, {"LEVELS", 5}, {"SHARE", 0}});
    MakeQuest(5, "OPTIONAL", {{"LEVELS", 9}});  // another quest's condition in the same list
    profile.ActiveQuestList().push_back(q);
    auto flash = std::dynamic_pointer_cast<QuestCondition_Flash>(q->Conditions()[0]);
    flash->Validate(Yes());
    ASSERT_EQ(flash->CurrentProgress, 1);

    ordered_json saved;
    to_json(saved, profile);
    QuestProfile back;
    from_json(saved, back);
    // Must come before Conditions() is called on the reloaded quest, since the look-up goes
    // through the hook and would otherwise search the old profile.
    QuestServices::Get().Profile = [&] { return &back; };

    ASSERT_EQ(back.ActiveQuestList().size(), 1u);
    auto& reloaded = back.ActiveQuestList()[0];
    // The quest's record holds no conditions; the list is built by the first call to Conditions().
    EXPECT_FALSE(reloaded->HasConditionList());
    const auto& conds = reloaded->Conditions();
    ASSERT_EQ(conds.size(), 3u);
    EXPECT_EQ(conds[0]->Type(), "LEVELS");
    // The target is 5 and not 9, so the condition of the other quest in the same list was left
    // out.
    EXPECT_EQ(conds[0]->Parameter1(), 5);
    EXPECT_EQ(conds[1]->Type(), "SHARE");
    EXPECT_EQ(conds[2]->Type(), "FLASH");
    EXPECT_EQ(conds[2]->GetIntCurrent(), 1);
    EXPECT_EQ(conds[2]->Desc_Key(), "CD");
    // The same objects as the profile's lists, so what is validated is what is saved.
    EXPECT_EQ(conds[2], std::static_pointer_cast<QuestCondition>(back.list_flash->front()));
    EXPECT_FALSE(conds[0]->MyQuest());
}

TEST_F(QuestProfileTest, ASavedQuestPartLoadsAndSavesUnchanged) {
    auto q = MakeQuest(2, "LEVELSQUEST", {{"TILE", 2}, {"RUSH", 3}}, 200);
    profile.CurrentLevelsQuest(q);
    auto done = MakeQuest(1, "OPTIONAL", {{"SHARE", 0}}, 50);
    // The condition has to be completed first, because ValidateQuest completes the quest from the
    // state of its conditions.
    done->Conditions()[0]->Validate(Yes());
    done->ValidateQuest();
    profile.CompletedQuestList().push_back(done);
    ordered_json first;
    to_json(first, profile);
    first["list_future"] = ordered_json::array({1, 2});  // a key of a later version

    QuestProfile back;
    from_json(first, back);
    ordered_json second;
    to_json(second, back);
    // Compares the text, so key order counts too, and the unknown key must have been kept and
    // written back.
    EXPECT_EQ(second.dump(), first.dump());

    // Nothing in this test asked for the active list, so it is still unset and is saved as null.
    EXPECT_EQ(first["_ActiveQuestList"], nullptr);
    const auto& saved = first["_CompletedQuestList"][0];
    std::vector<std::string> keys;
    for (auto it = saved.begin(); it != saved.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"isConditionNotRequiredCondition", "_ID", "_uniqueID",
                                              "_Type", "_TileToPlaceAfter", "_Title_Key",
                                              "_Desc_Key", "_Reward", "_QuestParent",
                                              "_isCompleted", "_isCollected"}));
    EXPECT_EQ(saved["_uniqueID"], "OPTIONAL1");
    EXPECT_EQ(saved["_isCompleted"], true);
    EXPECT_EQ(first["list_share"][0]["_isCompleted"], true);
    EXPECT_EQ(first["list_rush"][0]["_horasLong"], ordered_json::array());
    EXPECT_EQ(first["list_tile"][0]["CurrentProgress"], 0);
}

TEST_F(QuestProfileTest, UnsetFieldsComeBackUnsetAndAnEmptyCurrentQuestTakesTheFirstOne) {
    int asked = 0;
    QuestServices::Get().FirstLevelsMenuQuest = [&] {
        ++asked;
        return std::make_shared<Quest>(1, "LEVELSQUEST", 1, "", "", 0, 0);
    };
    QuestProfile back;
    // Covers three cases: a current quest with id 0, lists that are explicitly null, and lists
    // with no key at all.
    from_json(ordered_json::parse(R"({"_CurrentLevelsQuest": {"_ID": 0}, "_ActiveQuestList": null,
                                     "list_hint": null})"),
              back);
    EXPECT_FALSE(back.isCurrentLevelsQuestEmpty());
    EXPECT_TRUE(back.isActiveQuestEmpty());
    // An explicit null leaves the list unset, while a missing key keeps the empty list of a new
    // profile.
    EXPECT_FALSE(back.list_hint);
    EXPECT_TRUE(back.list_tile && back.list_tile->empty());
    // The stored quest has id 0 and so counts as empty here, although isCurrentLevelsQuestEmpty
    // says otherwise. The first quest is fetched once and kept, so the second call returns the
    // same object.
    const auto first = back.CurrentLevelsQuest();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->ID(), 1);
    EXPECT_EQ(back.CurrentLevelsQuest(), first);
    EXPECT_EQ(asked, 1);
    // Reading the list creates it, so the stored value is set from here on.
    EXPECT_TRUE(back.ActiveQuestList().empty());
    EXPECT_TRUE(back.StoredActiveQuestList().has_value());
    // Conditions of an unset kind list are skipped, not an error.
    auto q = std::make_shared<Quest>(3, "OPTIONAL", 1, "", "", 0, 0);
    q->UniqueID("X");
    EXPECT_TRUE(back.GetMyListOfConditions(*q).empty());
}

TEST_F(QuestProfileTest, ACopiedQuestHasNoUniqueIDAndSoNoConditions) {
    auto q = MakeQuest(6, "OPTIONAL", {{"SHARE", 0}}, 40);
    q->Conditions()[0]->Validate(Yes());
    q->ValidateQuest();
    Quest copy(*q);
    EXPECT_EQ(copy.ID(), 6);
    EXPECT_EQ(copy.Reward(), 40);
    EXPECT_TRUE(copy.isCompleted());
    EXPECT_FALSE(copy.UniqueID());
    EXPECT_TRUE(copy.Conditions().empty());
}

TEST_F(QuestProfileTest, CollectingNeedsACompletedQuestAndASubscriberAndHappensOnce) {
    auto q = MakeQuest(7, "OPTIONAL", {{"SHARE", 0}}, 50);
    int collected = 0;
    q->Collect();  // not completed
    q->OnQuestCollected.Add({this, 1}, [&](Quest&) { ++collected; });
    // There is a subscriber now, but the quest is not completed, so nothing is collected.
    q->Collect();
    EXPECT_FALSE(q->isCollected());
    q->Conditions()[0]->Validate(Yes());
    q->ValidateQuest();
    ASSERT_TRUE(q->isCompleted());

    // A quest without conditions completes as soon as it is validated.
    auto other = MakeQuest(8, "OPTIONAL", {}, 10);
    other->ValidateQuest();
    other->Collect();  // completed, nobody listening
    EXPECT_FALSE(other->isCollected());

    q->Collect();
    q->Collect();
    EXPECT_TRUE(q->isCollected());
    EXPECT_EQ(collected, 1);
    // Collecting also removes the handlers.
    EXPECT_TRUE(q->OnQuestCollected.Empty());
}

TEST_F(QuestProfileTest, AQuestCompletesOnceWhenItsRequiredConditionsAreMet) {
    auto q = MakeQuest(9, "OPTIONAL", {{"SHARE", 0}, {"SHOP", 0}});
    int completes = 0;
    q->OnQuestComplete.Add({this, 1}, [&](Quest&) { ++completes; });
    q->OnQuestComplete.Add({this, 1}, [&](Quest&) { ++completes; });  // same handler: once
    // Done before the sword condition joins the quest; afterwards the unmet priority condition
    // would hold it back.
    q->Conditions()[0]->Validate(Yes());
    auto sword = std::make_shared<QuestCondition_HasSwordEquipped>();
    sword->SET_QuestCondition(3, q->UniqueID(), "SWORD", q, "", "", 0, 0);
    // Added by hand, so it belongs to this quest's list but to none of the profile's kind lists.
    q->MutableConditions().push_back(sword);

    q->ValidateQuest();
    EXPECT_FALSE(q->ValidateMe());
    EXPECT_EQ(completes, 0);
    // The priority condition holds the others back until it is met.
    ValidateParameters no;
    sword->Validate(no);
    q->Conditions()[1]->Validate(Yes());
    EXPECT_FALSE(q->Conditions()[1]->isCompleted());
    sword->Validate(Yes());
    ASSERT_TRUE(sword->isCompleted());
    q->Conditions()[1]->Validate(Yes());
    EXPECT_TRUE(q->ValidateMe());

    sword->Validate(no);  // revalidable: loses its completion, but it is not required
    EXPECT_FALSE(sword->isCompleted());
    EXPECT_TRUE(q->ValidateMe());
    // Validated twice to show that completion is announced once.
    q->ValidateQuest();
    q->ValidateQuest();
    EXPECT_EQ(completes, 1);
    EXPECT_TRUE(q->isCompleted());
}

TEST_F(QuestProfileTest, AMetConditionIgnoresFurtherValidations) {
    auto q = MakeQuest(10, "OPTIONAL", {{"HINT", 1}});
    auto hint = std::dynamic_pointer_cast<QuestCondition_Hint>(q->Conditions()[0]);
    int completed = 0, decompleted = 0;
    hint->OnConditionCompleted.Add({this, 1}, [&](QuestCondition&) { ++completed; });
    hint->OnConditionDecompleted.Add({this, 2}, [&](QuestCondition&) { ++decompleted; });
    hint->Validate(ValidateParameters{});
    ASSERT_TRUE(hint->isCompleted());
    // Hint would count these calls too, reaching 3, if Validate did not stop at a completed
    // condition.
    hint->Validate(ValidateParameters{});
    hint->Validate(ValidateParameters{});
    EXPECT_EQ(hint->CurrentProgress, 1);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(decompleted, 0);
}

TEST(QuestEvents, AHandlerTakenOutDuringARaiseStillRunsInThatRaise) {
    QuestEvent<int> event;
    std::vector<std::string> order;
    event.Add({nullptr, 1}, [&](int&) {
        order.push_back("first");
        event.Remove({nullptr, 2});
    });
    event.Add({nullptr, 2}, [&](int&) { order.push_back("second"); });
    int v = 0;
    // The raise goes on with the handlers present when it began, so "second" still runs. The next
    // raise finds it gone and adds just "first".
    event.Raise(v);
    event.Raise(v);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "first"}));
    EXPECT_FALSE(event.Remove({nullptr, 2}));
}

TEST_F(QuestProfileTest, ACopiedProfileIsIndependent) {
    auto q = MakeQuest(11, "OPTIONAL", {{"FLASH", 3}});
    profile.ActiveQuestList().push_back(q);
    QuestProfile copy = profile;
    profile.list_flash->front()->CurrentProgress = 2;
    EXPECT_EQ(copy.list_flash->front()->CurrentProgress, 0);
    EXPECT_NE(copy.ActiveQuestList()[0], q);
    // Copying a profile keeps the unique ids of its quests, unlike copying a single Quest, so the
    // copied quests can still be matched with the copied conditions.
    EXPECT_EQ(copy.ActiveQuestList()[0]->UniqueID(), q->UniqueID());
}

}  // namespace
