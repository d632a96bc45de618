#include "app/QuestsWiring.h"

#include <functional>
#include <string>

#include "gameflow/flow/GameFlow.h"
#include "matchscreen/InGameUIController_Template.h"
#include "progression/quests/QuestManager.h"
#include "progression/share/Share.h"

namespace {

FlowSignal<>* SignalOf(GameFlow_Template& flow, QuestFlowSignal signal) {
    switch (signal) {
        case QuestFlowSignal::StartSession: return &flow.OnStartSession;
        case QuestFlowSignal::BeforeSessionFinish: return &flow.OnBeforeSessionFinish;
        case QuestFlowSignal::AfterSessionFinish: return &flow.OnAfterSessionFinish;
        case QuestFlowSignal::MenuLevelsSceneLoaded: return &flow.OnMenuLevelsSceneLoaded;
        case QuestFlowSignal::MenuSceneLoaded: return &flow.OnMenuSceneLoaded;
    }
    return nullptr;
}

// The match screen's view of the quest manager's completions; follows the manager of the
// run (a listener added before the manager exists hears nothing).
class QuestCompletions : public IQuestCompletedSource {
  public:
    int AddQuestCompletedListener(std::function<void(const std::string&)> listener) override {
        QuestManager* m = QuestManager::i();
        return m ? m->AddQuestCompletedListener(std::move(listener)) : 0;
    }
    void RemoveQuestCompletedListener(int id) override {
        if (QuestManager* m = QuestManager::i()) m->RemoveQuestCompletedListener(id);
    }
};

}  // namespace

void WireQuests() {
    QuestManagerServices::Reset();
    RegisterQuestModules();
    QuestManagerServices::Get().SubscribeFlow = [](QuestFlowSignal which,
                                                   std::function<void()> handler) -> std::function<void()> {
        GameFlow_Template* flow = GameFlow_Template::i();
        FlowSignal<>* signal = flow ? SignalOf(*flow, which) : nullptr;
        if (!signal) return nullptr;
        const auto token = signal->Add(std::move(handler));
        engine::Weak<GameFlow_Template> weak(flow);
        return [weak, which, token] {
            if (GameFlow_Template* f = weak.Get())
                if (FlowSignal<>* s = SignalOf(*f, which)) s->Remove(token);
        };
    };
    ShareServices::Get().ValidateQuests = [](const std::string& kind) {
        if (QuestManager* m = QuestManager::i()) m->ValidateAllConditions(kind);
    };
    static QuestCompletions completions;
    InGameUIController_Template::SetQuestManager(&completions);
}
