/*
 * Implements how each condition kind counts toward its target _Parameter1 and when it reports
 * itself met. Validate_Condition takes a ParameterBool1 or ParameterInt1 from the caller, or
 * neither, updates the kind's counter, and returns true once the target is reached, after LogMet.
 * Some kinds add to their counter, others overwrite it with the latest value, and the rush kind
 * derives it from a list of dates. Counters survive a save because ToJson and FromJson call the
 * base first and then handle the kind's own field.
 */
#include "player/quests/QuestConditions.h"

#include "framework/JsonField.h"
#include "framework/Trace.h"

using Json = nlohmann::ordered_json;

// ---- FLASH, SUPERFLASH, HIDDEN ----

void QuestCondition_FlashCount::BehaviourParameters() {
    // The constructor calls this by its qualified name, so the flags are set as soon as the object
    // exists. The flash, superflash and hidden kinds inherit both.
    isConditionHasProgress = true;
    isConditionDontValidateOnAddQuest = true;
}

bool QuestCondition_FlashCount::Validate_Condition(const ValidateParameters& parameters) {
    // The target test runs even when ParameterBool1 is false, so a counter already at the target
    // still reports met. With _Parameter1 = 3, the first two counted calls raise the progress
    // event and return false; the third logs and returns true without raising it.
    if (parameters.ParameterBool1) ++CurrentProgress;
    if (CurrentProgress >= _Parameter1) {
        LogMet();
        return true;
    }
    if (parameters.ParameterBool1) FireOnProgressChange();
    return false;
}

void QuestCondition_FlashCount::ResetCondition() {
    QuestCondition::ResetCondition();
    CurrentProgress = 0;
}

void QuestCondition_FlashCount::ToJson(Json& j) const {
    QuestCondition::ToJson(j);
    j["CurrentProgress"] = CurrentProgress;
}

void QuestCondition_FlashCount::FromJson(const Json& j) {
    QuestCondition::FromJson(j);
    JsonField(j, "CurrentProgress", CurrentProgress);
}

// ---- HINT ----

void QuestCondition_Hint::BehaviourParameters() { isConditionHasProgress = true; }

bool QuestCondition_Hint::Validate_Condition(const ValidateParameters&) {
    // Ignores its parameters: calling it is itself the event being counted, so one hint must lead
    // to exactly one call. No progress event is raised here. With _Parameter1 = 2, the first call
    // returns false and the second true.
    ++CurrentProgress;
    if (CurrentProgress < _Parameter1) return false;
    LogMet();
    return true;
}

void QuestCondition_Hint::ResetCondition() {
    QuestCondition::ResetCondition();
    CurrentProgress = 0;
}

void QuestCondition_Hint::ToJson(Json& j) const {
    QuestCondition::ToJson(j);
    j["CurrentProgress"] = CurrentProgress;
}

void QuestCondition_Hint::FromJson(const Json& j) {
    QuestCondition::FromJson(j);
    JsonField(j, "CurrentProgress", CurrentProgress);
}

// ---- LEVELS ----

void QuestCondition_Levels::BehaviourParameters() {
    isConditionHasProgress = true;
    isConditionValidateOnSessionStart = true;
}

bool QuestCondition_Levels::Validate_Condition(const ValidateParameters& parameters) {
    if (!parameters.ParameterBool1) return false;
    // Overwrites rather than adds, because ParameterInt1 is already a total. A call without
    // ParameterBool1 returns earlier and leaves the last total in place.
    CurrentProgress = parameters.ParameterInt1;
    if (parameters.ParameterInt1 >= _Parameter1) {
        LogMet();
        return true;
    }
    FireOnProgressChange();
    return false;
}

void QuestCondition_Levels::ResetCondition() {
    QuestCondition::ResetCondition();
    CurrentProgress = 0;
}

void QuestCondition_Levels::ToJson(Json& j) const {
    QuestCondition::ToJson(j);
    j["CurrentProgress"] = CurrentProgress;
}

void QuestCondition_Levels::FromJson(const Json& j) {
    QuestCondition::FromJson(j);
    JsonField(j, "CurrentProgress", CurrentProgress);
}

// ---- TILE ----

void QuestCondition_Tile::BehaviourParameters() {
    isConditionHasProgress = true;
    isConditionValidateOnBeforeSessionFinish = true;
}

bool QuestCondition_Tile::Validate_Condition(const ValidateParameters& parameters) {
    // Stored before the win test, so a lost session also updates the shown level. With _Parameter1
    // = 20, losing level 25 sets the progress to 25 but returns false; winning level 25 returns
    // true.
    CurrentProgress = parameters.ParameterInt1;
    if (parameters.ParameterInt1 < _Parameter1 || !parameters.ParameterBool1) return false;
    LogMet();
    return true;
}

// The last level stays in the count.
void QuestCondition_Tile::ResetCondition() { QuestCondition::ResetCondition(); }

void QuestCondition_Tile::ToJson(Json& j) const {
    QuestCondition::ToJson(j);
    j["CurrentProgress"] = CurrentProgress;
}

void QuestCondition_Tile::FromJson(const Json& j) {
    QuestCondition::FromJson(j);
    JsonField(j, "CurrentProgress", CurrentProgress);
}

// ---- PLAY ----

void QuestCondition_Play::BehaviourParameters() {
    isConditionValidateOnMenuLoad = true;
    isConditionHasProgress = true;
}

bool QuestCondition_Play::Validate_Condition(const ValidateParameters&) {
    const int today = DateTime::Now().DayOfYear();
    // Counts a day once, however often it is validated. LastDayOfTheYearPlayed starts at -1, which
    // no date gives, so the first call counts. With _Parameter1 = 3, calls on days 10, 10 and 12
    // give progress 1, 1 and 2; the days need not be consecutive.
    if (today != LastDayOfTheYearPlayed) ++CurrentProgress;
    if (CurrentProgress >= _Parameter1) {
        LogMet();
        return true;
    }
    LastDayOfTheYearPlayed = today;
    FireOnProgressChange();
    return false;
}

// The last day played stays.
void QuestCondition_Play::ResetCondition() {
    // Because the stored day is kept, validating again on that same day after a reset adds
    // nothing; the count restarts on a different day.
    QuestCondition::ResetCondition();
    CurrentProgress = 0;
}

void QuestCondition_Play::ToJson(Json& j) const {
    QuestCondition::ToJson(j);
    j["CurrentProgress"] = CurrentProgress;
    j["LastDayOfTheYearPlayed"] = LastDayOfTheYearPlayed;
}

void QuestCondition_Play::FromJson(const Json& j) {
    QuestCondition::FromJson(j);
    JsonField(j, "CurrentProgress", CurrentProgress);
    JsonField(j, "LastDayOfTheYearPlayed", LastDayOfTheYearPlayed);
}

// ---- RUSH ----

QuestCondition_Rush::QuestCondition_Rush(const QuestCondition_Rush& r)
    : QuestCondition(r), _horasLong(r._horasLong) {
    // The copy's list is set even when the source's is not, so an unset source gives an empty
    // list. The dates are held by value, so later wins in one object don't show in the other.
    if (r.HoraDeNivelesPasados) HoraDeNivelesPasados = *r.HoraDeNivelesPasados;
    else HoraDeNivelesPasados = std::vector<DateTime>{};
}

void QuestCondition_Rush::BehaviourParameters() {
    isConditionHasProgress = true;
    isConditionHasInterface = true;
    isConditionValidateOnBeforeSessionFinish = true;
}

bool QuestCondition_Rush::Validate_Condition(const ValidateParameters& parameters) {
    if (!parameters.ParameterBool1) return false;
    if (!HoraDeNivelesPasados) HoraDeNivelesPasados.emplace();
    auto& wins = *HoraDeNivelesPasados;
    const DateTime now = DateTime::Now();
    const TimeSpan day = TimeSpan::FromMinutes(1440);
    // Walks from the back so that an erase doesn't shift the indexes still to be visited. A win
    // exactly 1440 minutes old is dropped. With _Parameter1 = 3 and wins at 09:00, 20:00 and 09:00
    // the next day, the first expires as the third arrives, leaving two: not met.
    for (auto i = wins.size(); i-- > 0;)
        if ((now - wins[i]).Ticks >= day.Ticks) wins.erase(wins.begin() + static_cast<long>(i));
    wins.push_back(now);
    if (static_cast<int>(wins.size()) >= _Parameter1) {
        LogMet();
        return true;
    }
    FireOnProgressChange();
    return false;
}

void QuestCondition_Rush::ResetCondition() {
    QuestCondition::ResetCondition();
    HoraDeNivelesPasados = std::vector<DateTime>{};
}

// Counts the stored dates without expiring old ones; that happens only when a new win is
// validated.
int QuestCondition_Rush::GetIntCurrent() const {
    return HoraDeNivelesPasados ? static_cast<int>(HoraDeNivelesPasados->size()) : 0;
}

// Const because saving calls it, which is why _horasLong is mutable. It rebuilds the whole 64-bit
// list from the dates, so values left from an earlier save don't linger.
void QuestCondition_Rush::OnBeforeSerialize() const {
    std::vector<std::int64_t> out;
    if (HoraDeNivelesPasados)
        for (const DateTime& d : *HoraDeNivelesPasados) out.push_back(d.ToBinary());
    _horasLong = std::move(out);
}

void QuestCondition_Rush::OnAfterDeserialize() {
    std::vector<DateTime> dates;
    for (const std::int64_t v : _horasLong) dates.push_back(DateTime::FromBinary(v));
    HoraDeNivelesPasados = std::move(dates);
}

void QuestCondition_Rush::ToJson(Json& j) const {
    // Must run before _horasLong is written, or the save would carry the dates of the previous
    // conversion.
    OnBeforeSerialize();
    QuestCondition::ToJson(j);
    j["_horasLong"] = _horasLong;
}

void QuestCondition_Rush::FromJson(const Json& j) {
    QuestCondition::FromJson(j);
    // Cleared first, so a missing or non-array key ends in an empty list instead of the old dates.
    // Entries that aren't integers are skipped.
    _horasLong.clear();
    if (j.is_object()) {
        const auto it = j.find("_horasLong");
        if (it != j.end() && it->is_array())
            for (const auto& v : *it)
                if (v.is_number_integer()) _horasLong.push_back(v.get<std::int64_t>());
    }
    // Comes last, since it replaces the live dates with whatever _horasLong now holds.
    OnAfterDeserialize();
}

// ---- SHARE, SHOP ----

bool QuestCondition_Share::Validate_Condition(const ValidateParameters& parameters) {
    if (!parameters.ParameterBool1) return false;
    LogMet();
    return true;
}

bool QuestCondition_Shop::Validate_Condition(const ValidateParameters& parameters) {
    if (!parameters.ParameterBool1) return false;
    LogMet();
    return true;
}

// ---- kinds without a key ----

void QuestCondition_Money::BehaviourParameters() {
    isConditionHasProgress = true;
    isConditionValidateOnMenuLevelsLoad = true;
}

bool QuestCondition_Money::Validate_Condition(const ValidateParameters& parameters) {
    // Follows the given amount both up and down: 80 and then 50 leaves the progress at 50. It is
    // stored even when the target isn't reached, and no progress event is raised.
    progress = parameters.ParameterInt1;
    if (parameters.ParameterInt1 < _Parameter1) return false;
    LogMet();
    return true;
}

void QuestCondition_Money::ToJson(Json& j) const {
    QuestCondition::ToJson(j);
    j["progress"] = progress;
}

void QuestCondition_Money::FromJson(const Json& j) {
    QuestCondition::FromJson(j);
    JsonField(j, "progress", progress);
}

void QuestCondition_KillEnemies::BehaviourParameters() {
    isConditionDontValidateOnAddQuest = true;
    isConditionHasProgress = true;
}

bool QuestCondition_KillEnemies::Validate_Condition(const ValidateParameters& parameters) {
    // Adds up across calls and isn't capped at the target: with _Parameter1 = 10, amounts of 6 and
    // 5 give 11 and the condition is met. An amount of 0 below the target raises no event.
    progress += parameters.ParameterInt1;
    if (progress >= _Parameter1) {
        LogMet();
        return true;
    }
    if (parameters.ParameterInt1 > 0) FireOnProgressChange();
    return false;
}

void QuestCondition_KillEnemies::ToJson(Json& j) const {
    QuestCondition::ToJson(j);
    j["progress"] = progress;
}

void QuestCondition_KillEnemies::FromJson(const Json& j) {
    QuestCondition::FromJson(j);
    JsonField(j, "progress", progress);
}

void QuestCondition_HasSwordEquipped::BehaviourParameters() {
    isConditionHasPriority = true;
    isConditionHidden = true;
    isConditionRevalidable = true;
    isConditionNotRequiredCondition = true;
}

bool QuestCondition_HasSwordEquipped::Validate_Condition(const ValidateParameters& parameters) {
    // Keeps no counter: the answer depends only on this call's ParameterBool1, so it can turn from
    // met to unmet between calls.
    if (parameters.ParameterBool1) {
        LogMet();
        return true;
    }
    Trace::Log(_Type + " Condition Des-Cumplida");
    return false;
}
