#pragma once

// The condition kinds. Ten have a kind key under which the profile keeps them
// ("FLASH", "SUPERFLASH", "HIDDEN", "HINT", "LEVELS", "TILE", "PLAY", "RUSH",
// "SHARE", "SHOP"); Money, Stars, KillEnemies and HasSwordEquipped have none.
// Each kind sets its behaviour flags, counts from the parameters and says when
// it is met; the completion itself is the validation step's (QuestRecords.h).
//
//   QuestCondition_Rush rush;                       // met after Parameter1 wins in 24 hours
//   rush.Validate_Condition(won);                   // records a win at the local now

#include <optional>
#include <vector>

#include "framework/time/DateTime.h"
#include "player/quests/QuestRecords.h"

// A kind that counts one step per validation with ParameterBool1 set.
class QuestCondition_FlashCount : public QuestCondition {
  public:
    int CurrentProgress = 0;
    QuestCondition_FlashCount() { QuestCondition_FlashCount::BehaviourParameters(); }
    void BehaviourParameters() override;
    bool Validate_Condition(const ValidateParameters& parameters) override;
    void ResetCondition() override;
    int GetIntCurrent() const override { return CurrentProgress; }
    void ToJson(nlohmann::ordered_json& j) const override;
    void FromJson(const nlohmann::ordered_json& j) override;
};

class QuestCondition_Flash : public QuestCondition_FlashCount {};
class QuestCondition_SuperFlash : public QuestCondition_FlashCount {};
class QuestCondition_Hidden : public QuestCondition_FlashCount {};

class QuestCondition_Hint : public QuestCondition {
  public:
    int CurrentProgress = 0;
    QuestCondition_Hint() { QuestCondition_Hint::BehaviourParameters(); }
    void BehaviourParameters() override;
    bool Validate_Condition(const ValidateParameters& parameters) override;
    void ResetCondition() override;
    int GetIntCurrent() const override { return CurrentProgress; }
    void ToJson(nlohmann::ordered_json& j) const override;
    void FromJson(const nlohmann::ordered_json& j) override;
};

// Won levels in the history (ParameterInt1) reach Parameter1.
class QuestCondition_Levels : public QuestCondition {
  public:
    int CurrentProgress = 0;
    QuestCondition_Levels() { QuestCondition_Levels::BehaviourParameters(); }
    void BehaviourParameters() override;
    bool Validate_Condition(const ValidateParameters& parameters) override;
    void ResetCondition() override;
    int GetIntCurrent() const override { return CurrentProgress; }
    void ToJson(nlohmann::ordered_json& j) const override;
    void FromJson(const nlohmann::ordered_json& j) override;
};

// A won session of level Parameter1 or higher.
class QuestCondition_Tile : public QuestCondition {
  public:
    int CurrentProgress = 0;
    QuestCondition_Tile() { QuestCondition_Tile::BehaviourParameters(); }
    void BehaviourParameters() override;
    bool Validate_Condition(const ValidateParameters& parameters) override;
    void ResetCondition() override;
    int GetIntCurrent() const override { return CurrentProgress; }
    void ToJson(nlohmann::ordered_json& j) const override;
    void FromJson(const nlohmann::ordered_json& j) override;
};

// Played on Parameter1 different days of the year.
class QuestCondition_Play : public QuestCondition {
  public:
    int CurrentProgress = 0;
    int LastDayOfTheYearPlayed = -1;
    QuestCondition_Play() { QuestCondition_Play::BehaviourParameters(); }
    void BehaviourParameters() override;
    bool Validate_Condition(const ValidateParameters& parameters) override;
    void ResetCondition() override;
    int GetIntCurrent() const override { return CurrentProgress; }
    void ToJson(nlohmann::ordered_json& j) const override;
    void FromJson(const nlohmann::ordered_json& j) override;
};

// Parameter1 won sessions within the last 24 hours (device's local clock).
class QuestCondition_Rush : public QuestCondition {
  public:
    // The times of the recent wins, oldest first (not saved as such).
    std::optional<std::vector<DateTime>> HoraDeNivelesPasados;

    QuestCondition_Rush() { QuestCondition_Rush::BehaviourParameters(); }
    // The base's copy and a new list of the same dates.
    QuestCondition_Rush(const QuestCondition_Rush& r);
    void BehaviourParameters() override;
    bool Validate_Condition(const ValidateParameters& parameters) override;
    void ResetCondition() override;
    int GetIntCurrent() const override;

    // The dates in their saved 64-bit form and back.
    void OnBeforeSerialize() const;
    void OnAfterDeserialize();
    const std::vector<std::int64_t>& horasLong() const { return _horasLong; }

    void ToJson(nlohmann::ordered_json& j) const override;
    void FromJson(const nlohmann::ordered_json& j) override;

  private:
    mutable std::vector<std::int64_t> _horasLong;
};

// Met on the first validation with ParameterBool1 set.
class QuestCondition_Share : public QuestCondition {
  public:
    bool Validate_Condition(const ValidateParameters& parameters) override;
};

class QuestCondition_Shop : public QuestCondition {
  public:
    bool Validate_Condition(const ValidateParameters& parameters) override;
};

// ParameterInt1 (a balance, a star count) reaches Parameter1.
class QuestCondition_Money : public QuestCondition {
  public:
    int progress = 0;
    QuestCondition_Money() { QuestCondition_Money::BehaviourParameters(); }
    void BehaviourParameters() override;
    bool Validate_Condition(const ValidateParameters& parameters) override;
    int GetIntCurrent() const override { return progress; }
    void ToJson(nlohmann::ordered_json& j) const override;
    void FromJson(const nlohmann::ordered_json& j) override;
};

class QuestCondition_Stars : public QuestCondition_Money {};

// Adds ParameterInt1 each validation until Parameter1.
class QuestCondition_KillEnemies : public QuestCondition {
  public:
    int progress = 0;
    QuestCondition_KillEnemies() { QuestCondition_KillEnemies::BehaviourParameters(); }
    void BehaviourParameters() override;
    bool Validate_Condition(const ValidateParameters& parameters) override;
    void ResetCondition() override { progress = 0; }
    int GetIntCurrent() const override { return progress; }
    void ToJson(nlohmann::ordered_json& j) const override;
    void FromJson(const nlohmann::ordered_json& j) override;
};

// A revalidable, not required priority condition.
class QuestCondition_HasSwordEquipped : public QuestCondition {
  public:
    QuestCondition_HasSwordEquipped() { QuestCondition_HasSwordEquipped::BehaviourParameters(); }
    void BehaviourParameters() override;
    bool Validate_Condition(const ValidateParameters& parameters) override;
};
