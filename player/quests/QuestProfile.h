#pragma once

// The quest part of the saved profile: the current quest of the levels path,
// the active and completed quests and, per condition kind, every condition ever
// created (the lists only grow). Saved under "Quests" in the profile's JSON.
//
//   QuestProfile& quests = profile.Quests;
//   auto c = quests.AddConditionHere("SHARE");   // a new SHARE condition in list_share
//   quests.ActiveQuestList().push_back(quest);
//   auto conds = quests.GetMyListOfConditions(*quest);  // by the quest's unique ID

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "player/quests/QuestConditions.h"
#include "player/quests/QuestRecords.h"

class QuestProfile_Template {
  public:
    virtual ~QuestProfile_Template() = default;

    virtual QuestConditionList GetMyListOfConditions(Quest& quest) = 0;
    virtual std::shared_ptr<QuestCondition> FixInterfaces(
        const std::shared_ptr<QuestCondition>& condition) = 0;

    // The stored quest of the levels path; unset or ID 0 takes the quest
    // manager's first one.
    std::shared_ptr<Quest> CurrentLevelsQuest();
    void CurrentLevelsQuest(std::shared_ptr<Quest> quest) { _CurrentLevelsQuest = std::move(quest); }
    // Created on first use: the manager's starting list, or empty.
    QuestList& ActiveQuestList();
    void ActiveQuestList(std::optional<QuestList> list) { _ActiveQuestList = std::move(list); }
    // Created empty on first use.
    QuestList& CompletedQuestList();
    void CompletedQuestList(std::optional<QuestList> list) { _CompletedQuestList = std::move(list); }

    bool isActiveQuestEmpty() const { return !_ActiveQuestList || _ActiveQuestList->empty(); }
    bool isCompletedQuestListEmpty() const {
        return !_CompletedQuestList || _CompletedQuestList->empty();
    }
    bool isCurrentLevelsQuestEmpty() const { return !_CurrentLevelsQuest; }

    // What is stored, without any fallback.
    const std::shared_ptr<Quest>& StoredCurrentLevelsQuest() const { return _CurrentLevelsQuest; }
    const std::optional<QuestList>& StoredActiveQuestList() const { return _ActiveQuestList; }
    const std::optional<QuestList>& StoredCompletedQuestList() const {
        return _CompletedQuestList;
    }

    // Appends `cond` when it carries the unique ID of `q` (two unset IDs match).
    static void AddIfValid(const Quest& q, const std::shared_ptr<QuestCondition>& cond,
                           QuestConditionList& result);

  protected:
    std::shared_ptr<Quest> _CurrentLevelsQuest;
    std::optional<QuestList> _ActiveQuestList;
    std::optional<QuestList> _CompletedQuestList;
};

class QuestProfile : public QuestProfile_Template {
  public:
    template <class C>
    using Kind = std::optional<std::vector<std::shared_ptr<C>>>;

    Kind<QuestCondition_Flash> list_flash = Kind<QuestCondition_Flash>::value_type{};
    Kind<QuestCondition_Share> list_share = Kind<QuestCondition_Share>::value_type{};
    Kind<QuestCondition_Hidden> list_hidden = Kind<QuestCondition_Hidden>::value_type{};
    Kind<QuestCondition_Hint> list_hint = Kind<QuestCondition_Hint>::value_type{};
    Kind<QuestCondition_Levels> list_levels = Kind<QuestCondition_Levels>::value_type{};
    Kind<QuestCondition_Play> list_play = Kind<QuestCondition_Play>::value_type{};
    Kind<QuestCondition_SuperFlash> list_superflash = Kind<QuestCondition_SuperFlash>::value_type{};
    Kind<QuestCondition_Rush> list_rush = Kind<QuestCondition_Rush>::value_type{};
    Kind<QuestCondition_Shop> list_shop = Kind<QuestCondition_Shop>::value_type{};
    Kind<QuestCondition_Tile> list_tile = Kind<QuestCondition_Tile>::value_type{};

    // Saved keys: the three quest fields, then the ten kind lists.
    static constexpr const char* kQuestKeys[3] = {"_CurrentLevelsQuest", "_ActiveQuestList",
                                                  "_CompletedQuestList"};
    static constexpr const char* kListKeys[10] = {
        "list_flash", "list_share",      "list_hidden", "list_hint", "list_levels",
        "list_play",  "list_superflash", "list_rush",   "list_shop", "list_tile"};

    QuestProfile() = default;
    // A copy is a separate profile: its quests and conditions are new objects
    // with the same saved state.
    QuestProfile(const QuestProfile& other);
    QuestProfile& operator=(const QuestProfile& other);
    QuestProfile(QuestProfile&&) = default;
    QuestProfile& operator=(QuestProfile&&) = default;

    // The conditions carrying the quest's unique ID, in the fixed kind order
    // levels, tile, hint, share, shop, play, rush, flash, superflash, hidden.
    QuestConditionList GetMyListOfConditions(Quest& quest) override;
    // A RUSH condition gives a copy; any other is returned as it is.
    std::shared_ptr<QuestCondition> FixInterfaces(
        const std::shared_ptr<QuestCondition>& condition) override;

    // A new condition of the kind key (exact) at the end of its list in this
    // profile; nullptr for any other key.
    std::shared_ptr<QuestCondition> AddConditionHere(const std::string& type);
    // The same on the game flow's profile; nullptr without one.
    static std::shared_ptr<QuestCondition> AddCondition(const std::string& type);
    // Whether the key names a kind with a list.
    static bool IsConditionKind(const std::string& type);

    void ToJson(nlohmann::ordered_json& j) const;
    void FromJson(const nlohmann::ordered_json& j);

  private:
    // Keys of a stored file that this version does not know, kept as read.
    nlohmann::ordered_json _unknown = nlohmann::ordered_json::object();
};

void to_json(nlohmann::ordered_json& j, const QuestProfile& q);
void from_json(const nlohmann::ordered_json& j, QuestProfile& q);
