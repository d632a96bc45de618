/*
 * Feeds single quest conditions hand-made win, loss and amount values, then checks whether they
 * are met, what they count, when they raise progress events and what they save. The conditions are
 * built without a quest or a profile, so no quest list is involved. Kinds that depend on the date
 * see a frozen clock, which is shared static state that the fixture puts back after each test.
 * Validate_Condition moves the count and returns the result, while Validate also records
 * completion, so the reset test goes through Validate.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "player/quests/QuestConditions.h"

using nlohmann::ordered_json;

namespace {

// Sets the device clock so that the local wall time reads as given.
void SetLocalNow(int year, int month, int day, int hour, int minute = 0) {
    const DateTime local(year, month, day, hour, minute);
    // Uses the offset in force at that local time, so the tests read the same in any time zone:
    // two hours ahead of UTC, 10:00 is stored as 08:00 and reads back as 10:00.
    const int64_t utc = local.Ticks() - DateTime::LocalOffsetAtLocal(local.Ticks()).Ticks;
    // The clock holds its own copy of the value, so it outlives this call and time stands still
    // until the next one.
    DateTime::SetUtcClock([utc] { return utc; });
}

ValidateParameters Params(bool b1, int i1 = 0) {
    ValidateParameters p;
    p.ParameterBool1 = b1;
    p.ParameterInt1 = i1;
    return p;
}

// The target ends up as Parameter1, and the unique id is the type plus "1", for example "RUSH1".
// The null argument leaves the condition without an owning quest.
template <class C>
std::shared_ptr<C> Make(const char* type, int target) {
    auto c = std::make_shared<C>();
    c->SET_QuestCondition(1, std::string(type) + "1", type, nullptr, "T", "D", target, 0);
    return c;
}

class QuestConditionsTest : public ::testing::Test {
  protected:
    void TearDown() override { DateTime::SetUtcClock(nullptr); }
};

TEST_F(QuestConditionsTest, RushCountsTheWinsOfTheLastTwentyFourHours) {
    struct Case {
        int lastHour;
        bool met;
        int count;
    };
    for (const Case c : {Case{9, true, 3}, Case{11, false, 2}}) {
        // A new condition for each case, because the dates of earlier wins would otherwise add to
        // the count.
        auto rush = Make<QuestCondition_Rush>("RUSH", 3);
        int progress = 0;
        rush->OnProgressChange.AddAlways({}, [&](QuestCondition&) { ++progress; });
        SetLocalNow(2026, 3, 10, 10);
        EXPECT_FALSE(rush->Validate_Condition(Params(true)));
        SetLocalNow(2026, 3, 10, 20);
        EXPECT_FALSE(rush->Validate_Condition(Params(true)));
        // The first win was at 10:00 the day before. At 9:00 it is 23 hours old and still counts,
        // giving 3; at 11:00 it is 25 hours old and drops out, leaving 2.
        SetLocalNow(2026, 3, 11, c.lastHour);
        EXPECT_EQ(rush->Validate_Condition(Params(true)), c.met) << c.lastHour;
        EXPECT_EQ(rush->GetIntCurrent(), c.count) << c.lastHour;
        EXPECT_EQ(rush->GetIntMax(), 3);
        // The win that reaches the target raises no progress event, so three wins give 2 events
        // when met and 3 when not.
        EXPECT_EQ(progress, c.met ? 2 : 3) << c.lastHour;
    }
}

TEST_F(QuestConditionsTest, RushIgnoresALostSession) {
    auto rush = Make<QuestCondition_Rush>("RUSH", 1);
    int progress = 0;
    rush->OnProgressChange.AddAlways({}, [&](QuestCondition&) { ++progress; });
    EXPECT_FALSE(rush->Validate_Condition(Params(false)));
    EXPECT_EQ(rush->GetIntCurrent(), 0);
    // The date list is created by the first win, so it is still null here and the count has to
    // read a null list as 0.
    EXPECT_FALSE(rush->HoraDeNivelesPasados);
    EXPECT_EQ(progress, 0);
}

TEST_F(QuestConditionsTest, RushDatesSurviveASaveInOrderAndACopyHasItsOwnList) {
    auto rush = Make<QuestCondition_Rush>("RUSH", 5);
    ordered_json empty;
    rush->ToJson(empty);
    // A list that was never created is saved as an empty array, not as null.
    EXPECT_EQ(empty["_horasLong"], ordered_json::array());

    SetLocalNow(2026, 7, 1, 8, 15);
    rush->Validate_Condition(Params(true));
    SetLocalNow(2026, 7, 1, 9, 40);
    rush->Validate_Condition(Params(true));
    const auto dates = *rush->HoraDeNivelesPasados;
    ordered_json saved;
    rush->ToJson(saved);
    ASSERT_EQ(saved["_horasLong"].size(), 2u);
    EXPECT_EQ(saved["_horasLong"][0].get<int64_t>(), dates[0].ToBinary());

    QuestCondition_Rush back;
    back.FromJson(saved);
    ASSERT_TRUE(back.HoraDeNivelesPasados);
    ASSERT_EQ(back.HoraDeNivelesPasados->size(), 2u);
    EXPECT_EQ((*back.HoraDeNivelesPasados)[0].Hour(), 8);
    EXPECT_EQ((*back.HoraDeNivelesPasados)[0].Minute(), 15);
    EXPECT_EQ((*back.HoraDeNivelesPasados)[1].Minute(), 40);
    EXPECT_EQ(back.Parameter1(), 5);
    EXPECT_TRUE(back.isConditionHasInterface && back.isConditionValidateOnBeforeSessionFinish);

    QuestCondition_Rush copy(back);
    // The copy owns a separate list, so emptying it leaves both dates in the source. The unique id
    // is not carried over.
    copy.HoraDeNivelesPasados->clear();
    EXPECT_EQ(back.GetIntCurrent(), 2);
    EXPECT_FALSE(copy.UniqueID());
}

TEST_F(QuestConditionsTest, CountingKindsMeetTheirTargets) {
    // {kind, target, validations, met after the last one, count, progress events}
    struct Case {
        std::shared_ptr<QuestCondition> c;
        // Applied in turn to the same condition, so counts can build up from one run to the next.
        std::vector<ValidateParameters> runs;
        bool met;
        // Flash and KillEnemies add up: kills of 2 and then 3 give 5. Levels and Tile take the
        // amount as it is, but a lost Levels run leaves 0, while a lost Tile run still records 12
        // and is just not met. Hint counts whatever the bool says.
        int count;
        // Flash, Levels and KillEnemies raise an event when the count moves but stays short of the
        // target, so 2 kills followed by 0 raise one. Hint and Tile raise none even when short.
        int events;
    };
    std::vector<Case> cases = {
        {Make<QuestCondition_Flash>("FLASH", 2), {Params(true)}, false, 1, 1},
        {Make<QuestCondition_Flash>("FLASH", 2), {Params(true), Params(true)}, true, 2, 1},
        {Make<QuestCondition_SuperFlash>("SUPERFLASH", 2), {Params(false)}, false, 0, 0},
        {Make<QuestCondition_Hidden>("HIDDEN", 1), {Params(true)}, true, 1, 0},
        {Make<QuestCondition_Hint>("HINT", 1), {Params(false)}, true, 1, 0},
        {Make<QuestCondition_Hint>("HINT", 3), {Params(false), Params(true)}, false, 2, 0},
        {Make<QuestCondition_Levels>("LEVELS", 5), {Params(true, 4)}, false, 4, 1},
        {Make<QuestCondition_Levels>("LEVELS", 5), {Params(false, 7)}, false, 0, 0},
        {Make<QuestCondition_Levels>("LEVELS", 5), {Params(true, 5)}, true, 5, 0},
        {Make<QuestCondition_Tile>("TILE", 12), {Params(true, 11)}, false, 11, 0},
        {Make<QuestCondition_Tile>("TILE", 12), {Params(false, 12)}, false, 12, 0},
        {Make<QuestCondition_Tile>("TILE", 12), {Params(true, 14)}, true, 14, 0},
        {Make<QuestCondition_Share>("SHARE", 0), {Params(true)}, true, 0, 0},
        {Make<QuestCondition_Shop>("SHOP", 0), {Params(false)}, false, 0, 0},
        {Make<QuestCondition_Money>("MONEY", 100), {Params(true, 99)}, false, 99, 0},
        {Make<QuestCondition_Stars>("STARS", 3), {Params(true, 3)}, true, 3, 0},
        {Make<QuestCondition_KillEnemies>("KILL", 5), {Params(true, 2), Params(true, 0)}, false, 2,
         1},
        {Make<QuestCondition_KillEnemies>("KILL", 5), {Params(true, 2), Params(true, 3)}, true, 5,
         1},
    };
    for (auto& k : cases) {
        int events = 0;
        k.c->OnProgressChange.AddAlways({}, [&](QuestCondition&) { ++events; });
        bool met = false;
        // Overwritten by each run, so the expected value is the result of the last one.
        for (const auto& p : k.runs) met = k.c->Validate_Condition(p);
        const std::string what = k.c->Type() + "/" + std::to_string(k.c->Parameter1()) + " x" +
                                 std::to_string(k.runs.size());
        EXPECT_EQ(met, k.met) << what;
        EXPECT_EQ(k.c->GetIntCurrent(), k.count) << what;
        EXPECT_EQ(events, k.events) << what;
        EXPECT_EQ(k.c->GetIntMax(), k.c->Parameter1()) << what;
        EXPECT_FALSE(k.c->isCompleted()) << what;  // the validation step sets it, not the kind
    }
}

TEST_F(QuestConditionsTest, PlayCountsDifferentDaysOnly) {
    auto play = Make<QuestCondition_Play>("PLAY", 3);
    SetLocalNow(2026, 5, 2, 9);
    EXPECT_FALSE(play->Validate_Condition(Params(false)));
    // Same date as the 9:00 visit, so the count stays at 1.
    SetLocalNow(2026, 5, 2, 23);
    EXPECT_FALSE(play->Validate_Condition(Params(false)));
    EXPECT_EQ(play->GetIntCurrent(), 1);
    SetLocalNow(2026, 5, 3, 1);
    EXPECT_FALSE(play->Validate_Condition(Params(false)));
    EXPECT_EQ(play->LastDayOfTheYearPlayed, DateTime(2026, 5, 3).DayOfYear());
    // The days need not be consecutive: 2, 3 and 7 May make 3.
    SetLocalNow(2026, 5, 7, 12);
    EXPECT_TRUE(play->Validate_Condition(Params(false)));
    EXPECT_EQ(play->GetIntCurrent(), 3);
    // The validation that meets the target leaves the stored day at 3 May.
    EXPECT_EQ(play->LastDayOfTheYearPlayed, DateTime(2026, 5, 3).DayOfYear());
    play->ResetCondition();
    EXPECT_EQ(play->GetIntCurrent(), 0);
    EXPECT_EQ(play->LastDayOfTheYearPlayed, DateTime(2026, 5, 3).DayOfYear());
}

TEST_F(QuestConditionsTest, ResetsClearWhatEachKindClears) {
    auto tile = Make<QuestCondition_Tile>("TILE", 12);
    tile->Validate(Params(true, 13));
    ASSERT_TRUE(tile->isCompleted());
    // Tile loses its completion but keeps its progress; KillEnemies below does the opposite,
    // staying completed with its progress back at 0.
    tile->ResetCondition();
    EXPECT_FALSE(tile->isCompleted());
    EXPECT_EQ(tile->CurrentProgress, 13);

    auto kill = Make<QuestCondition_KillEnemies>("KILL", 1);
    kill->Validate(Params(true, 1));
    ASSERT_TRUE(kill->isCompleted());
    kill->ResetCondition();
    EXPECT_TRUE(kill->isCompleted());
    EXPECT_EQ(kill->progress, 0);

    auto flash = Make<QuestCondition_Flash>("FLASH", 5);
    flash->Validate(Params(true));
    flash->ResetCondition();
    EXPECT_EQ(flash->GetIntCurrent(), 0);
}

TEST_F(QuestConditionsTest, EachKindCarriesItsFlags) {
    EXPECT_TRUE(QuestCondition_Flash().isConditionDontValidateOnAddQuest);
    EXPECT_TRUE(QuestCondition_Levels().isConditionValidateOnSessionStart);
    EXPECT_TRUE(QuestCondition_Tile().isConditionValidateOnBeforeSessionFinish);
    EXPECT_TRUE(QuestCondition_Play().isConditionValidateOnMenuLoad);
    EXPECT_TRUE(QuestCondition_Money().isConditionValidateOnMenuLevelsLoad);
    EXPECT_TRUE(QuestCondition_Stars().isConditionValidateOnMenuLevelsLoad);
    const QuestCondition_Share share;
    EXPECT_FALSE(share.isConditionHasProgress || share.isConditionValidateOnMenuLoad ||
                 share.isConditionDontValidateOnAddQuest || share.isConditionHasInterface);
    const QuestCondition_HasSwordEquipped sword;
    EXPECT_TRUE(sword.isConditionHasPriority && sword.isConditionHidden &&
                sword.isConditionRevalidable && sword.isConditionNotRequiredCondition);
    // Flags are saved and read back.
    ordered_json j;
    // The record of one kind is read into an object of another, so the flag has to travel through
    // the JSON.
    QuestCondition_Levels().ToJson(j);
    QuestCondition_Share loaded;
    loaded.FromJson(j);
    EXPECT_TRUE(loaded.isConditionValidateOnSessionStart);
}

}  // namespace
