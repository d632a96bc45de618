#pragma once

// The quest list, one-instance pop-up "QuestPopUp": the player's quests in one scrolling list,
// first the completed quests whose reward waits, then the active ones, then those already
// collected, each group ordered by quest ID (equal IDs keep the manager's order), with a
// separator between the groups. A tap on a row whose reward waits collects it once (the coins
// fly from the row to the counter) and rebuilds the list.
//
//   PopUp_Template::ShowAdvancedPopUp(PopUp::QUEST_ADV_POPUP);   // the home and match screens
//
// Rows are pooled: a rebuild hides every row and takes, per quest, the first hidden row of the
// pool (or a new copy of the template). Taps and closing are ignored until the opening
// animation has ended, and collect taps for a moment after a collection (the rows moved under
// the finger). The back key closes the list.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/gfx/Graphic.h"
#include "ui/popups/PopUps.h"

namespace engine {
class Label;
class RectTransform;
class ScrollRect;
}  // namespace engine
class Quest;
class QuestSlate;
class Template_Animation_UIPanel;
enum class QuestSlateState;

// What the list needs of the quest manager, filled at start-up. While `Manager` is unset or
// answers false there is no manager: the list is not rebuilt.
struct QuestScreensServices {
    std::function<bool()> Manager;
    // The manager's active and completed quests, in its order.
    std::function<std::vector<std::shared_ptr<Quest>>()> ActiveQuests, CompletedQuests;
    // Whether a quest belongs to the levels path; unset: its type is "LEVELSQUEST".
    std::function<bool(const Quest&)> IsLevelsQuest;
    // Collects the quest's reward (nothing for a quest that cannot be collected).
    std::function<void(Quest&)> CollectThisQuest;
    // The row the player tapped last, from which the collected coins fly; null clears it.
    std::function<void(engine::RectTransform*)> SetLastQuestButtonClicked;

    bool HasManager() const { return Manager && Manager(); }
    static QuestScreensServices& Get();
    static void Reset();
};

class QuestUIManager;

class QuestUIManager_Template : public AdvancedPopUp {
  public:
    static constexpr const char* ALIAS = "QuestPopUp";
    static constexpr const char* TEMPLATE = "PopUpPrefabs/QuestPopUp";
    static constexpr const char* LEVELS_QUEST = "LEVELSQUEST";
    // After a collection the list ignores collect taps this long (unscaled seconds): the rows
    // have moved, and the second tap of a double tap would land on the next waiting quest.
    static constexpr double COLLECT_GUARD = 0.5;

    engine::Weak<Template_Animation_UIPanel> AnimPanel;
    std::vector<engine::Weak<QuestSlate>> Pool;
    engine::Weak<QuestSlate> OriginalSlate;
    engine::Weak<engine::RectTransform> ContentToSpawnIn;
    engine::Color QuestCompletedColor{0.35f, 0.3f, 0.55f, 1}, QuestActiveColor{0.1f, 0.12f, 0.25f, 1},
        QuestToCollectColor{0.45f, 0.2f, 0, 1};
    engine::Weak<engine::ScrollRect> ScrollView;
    bool UseSeparators = true;
    engine::Weak<engine::GameObject> Separador1, Separador2;
    // Shown while the list has no row at all (optional).
    engine::Weak<engine::GameObject> EmptyText;
    // The close button (optional).
    engine::Weak<TButton> CloseButton;

    static QuestUIManager* i();
    static QuestUIManager* instance() { return i(); }

    void ClosePopUp() override;
    void InitializePopUp() override;
    QuestSlate* DameUnQuestSlateLibre();
    QuestSlate* CreaUnNuevoSlate();
    void QuitarQuestSlate(QuestSlate& slate);
    void QuitarTodosLosQuestSlates();
    bool Clickable() const { return clickable_; }
    void Clickable(bool value) { clickable_ = value; }
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Initialize();
    engine::Routine WaitForGoTop();
    // The list scrolled to its top (vertical position 1).
    void GoTop();
    void InstanciarSeparador(engine::Weak<engine::GameObject>& separador);
    void InstanciarDesdeLista(const std::vector<std::shared_ptr<Quest>>& list);
    static QuestSlateState CalculaQuestSlateState(const Quest& quest);
    static std::string DameMaximo(Quest& quest);
    static std::string DameCurrent(Quest& quest);
    void OnQuestSlateClickListener(Quest& quest, QuestSlate& slate);
    engine::Routine WaitFor(float time, std::function<void()> act);
    engine::Color GetColorByState(QuestSlateState state) const;
    void BackToMenuScene();

    // The rows shown, in list order: the quest's ID, or 0 for a separator.
    std::vector<int> Shown() const;
    int Rebuilds() const { return rebuilds_; }

    void DumpState(nlohmann::json& out) const override;
    void RemapReferences(const engine::CloneMap& map) override;

  protected:
    QuestUIManager_Template() = default;
    QuestUIManager_Template(const QuestUIManager_Template& o);
    static bool IsLevelsQuest(const Quest& quest);

  private:
    static inline engine::Weak<QuestUIManager> instance_;
    // The collect listener this list put on each row whose reward waits.
    std::vector<std::pair<engine::Weak<QuestSlate>, std::uint64_t>> bindings_;
    double collectGuardUntil_ = -1;
    bool clickable_ = false;
    bool bound_ = false;
    int rebuilds_ = 0;
    int opening_ = 0;
};

class QuestUIManager : public engine::ComponentT<QuestUIManager, QuestUIManager_Template> {
  public:
    QuestUIManager() = default;
    QuestUIManager(const QuestUIManager&) = default;
};

// Registers the pop-up's template "PopUpPrefabs/QuestPopUp" (built in code, in the project's art).
void RegisterQuestPopUp();
