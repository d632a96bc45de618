/*
 * Checks that a red light on the quest screen copies a flag of the player's profile. The screen
 * reads QuestLightActive when it is enabled and again when a quest completes, which it learns
 * through a listener registered while it is enabled. The fixture supplies the profile through a
 * GameFlow_Template component and an active duel through a Device; the tests then change the flag
 * and watch the light object. The quest manager pointer is static, so teardown has to clear it.
 */
#include <gtest/gtest.h>

#include <map>

#include "engine/Engine.h"
#include "engine/Object.h"
#include "gameflow/flow/GameFlow.h"
#include "match3/duel/tests/DuelFixture.h"
#include "matchscreen/InGameUIController.h"
#include "matchscreen/InGameUIController_Template.h"

namespace {

// Stands in for the quest manager's completion event.
class FakeQuests : public IQuestCompletedSource {
  public:
    int AddQuestCompletedListener(std::function<void(const std::string&)> l) override {
        listeners[next] = std::move(l);
        return next++;
    }
    void RemoveQuestCompletedListener(int id) override { listeners.erase(id); }
    void Complete(const std::string& quest) {
        // Iterates over a copy, because a listener that adds or removes one while it runs would
        // otherwise change the map under the loop.
        auto copy = listeners;
        for (auto& [id, l] : copy) l(quest);
    }
    std::map<int, std::function<void(const std::string&)>> listeners;
    int next = 1;
};

class QuestLight : public ::testing::Test {
  protected:
    void SetUp() override {
        GameFlow_Template::ResetStaticState();
        flow = engine::GameObject::Create("Flow")->AddComponent<GameFlow_Template>();
        flow->Profile = std::make_shared<Profile>();
        device.gc->Activate();
    }
    void TearDown() override {
        // The FakeQuests objects are locals of the test bodies and are gone by now, so the static
        // pointer is cleared before the fixture's own objects are destroyed.
        InGameUIController_Template::SetQuestManager(nullptr);
        GameFlow_Template::ResetStaticState();
    }
    // A quest-light screen with its red light, enabled (the enable step runs).
    InGameUIController_Quest* MakeScreen() {
        auto* root = engine::GameObject::Create("QuestScreen");
        root->SetActive(false);  // references are set before the enable step, as in a scene
        light = engine::GameObject::Create("QuestRedLight");
        light->SetParent(root);
        light->SetActive(false);
        auto* q = root->AddComponent<InGameUIController_Quest>();
        q->QuestRedLight = light;
        root->SetActive(true);
        return q;
    }

    // Declared first, so it is built before the duel device and destroyed after it.
    engine::Engine eng;
    GameFlow_Template* flow = nullptr;
    Device device{"me"};
    engine::GameObject* light = nullptr;
};

TEST_F(QuestLight, TheLightFollowsTheProfileFlagWhenEnabledAndOnCompletion) {
    FakeQuests quests;
    InGameUIController_Template::SetQuestManager(&quests);
    flow->Profile->QuestLightActive = true;
    auto* screen = MakeScreen();
    EXPECT_TRUE(light->ActiveSelf());
    ASSERT_EQ(quests.listeners.size(), 1u);

    flow->Profile->QuestLightActive = false;
    quests.Complete("q1");
    EXPECT_FALSE(light->ActiveSelf());

    flow->Profile->QuestLightActive = true;
    // The flag went up while the light was still out, so a lit light after re-enabling must come
    // from a fresh read.
    screen->gameObject()->SetActive(false);
    EXPECT_TRUE(quests.listeners.empty());  // the listener goes with the disable step
    screen->gameObject()->SetActive(true);
    EXPECT_TRUE(light->ActiveSelf());
    EXPECT_EQ(quests.listeners.size(), 1u);
}

TEST_F(QuestLight, OpeningTheQuestPopUpPutsTheLightOut) {
    flow->Profile->QuestLightActive = true;
    auto* screen = MakeScreen();
    ASSERT_TRUE(light->ActiveSelf());
    screen->ShowQuestPopUp();
    EXPECT_FALSE(flow->Profile->QuestLightActive);
    EXPECT_FALSE(light->ActiveSelf());
}

TEST_F(QuestLight, NoDuelOrAFinishedLevelLeavesTheLightAlone) {
    struct Case {
        const char* name;
        bool finished;
        bool noDuel;
    };
    // Each case tries both directions: flag up with the light out, then flag down with the light
    // lit. A check that ran anyway would flip one of them.
    for (const Case c : {Case{"finished level", true, false}, Case{"no duel", false, true}}) {
        Device other{"me"};
        other.gc->Activate();
        other.gc->isLevelFinished = c.finished;
        if (c.noDuel) other.gc.reset();
        flow->Profile->QuestLightActive = true;
        auto* screen = MakeScreen();
        EXPECT_FALSE(light->ActiveSelf()) << c.name;
        flow->Profile->QuestLightActive = false;
        light->SetActive(true);
        screen->CheckQuestLight();
        EXPECT_TRUE(light->ActiveSelf()) << c.name;
        engine::DestroyImmediate(screen->gameObject());
    }
}

TEST_F(QuestLight, WithoutAQuestManagerNoListenerAndTheVariantIsNeverTheInstance) {
    flow->Profile->QuestLightActive = true;
    auto* screen = MakeScreen();
    EXPECT_TRUE(light->ActiveSelf());
    // The screen is enabled at this point, yet the static instance stays null.
    EXPECT_EQ(InGameUIController_Template::i(), nullptr);
    screen->QuestRedLight = nullptr;  // an unset light: the variant does nothing
    flow->Profile->QuestLightActive = false;
    screen->CheckQuestLight();
    EXPECT_TRUE(light->ActiveSelf());
}

}  // namespace
