// The hack panel and the turn test are installed in a development build only: a release build
// gets no match-scene hook, no "TurnTest" scene and no menu entry.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/DevToolsWiring.h"
#include "app/HacksWiring.h"
#include "devtools/menu/DevMenu.h"
#include "devtools/turntest/TestGameController.h"
#include "engine/Engine.h"
#include "engine/Scene.h"
#include "gameflow/flow/GameFlow.h"
#include "matchscreen/MatchScene.h"

namespace {

bool HasEntry(const std::string& label) {
    const auto& e = DevMenu::Entries();
    return std::any_of(e.begin(), e.end(), [&](const DevMenu::Entry& x) { return x.label == label; });
}

TEST(HacksWiring, OnlyADevelopmentBuildGetsTheHackPanelAndTheTurnTest) {
    engine::Engine eng;
    GameFlow_Template::SetDevelopmentBuild(true);
    WireDevTools();
    WireHacks();
    EXPECT_TRUE(MatchSceneDecorate());
    EXPECT_TRUE(HasEntry(TURN_TEST_SCENE));
    EXPECT_TRUE(engine::SceneManager::IsRegistered(TURN_TEST_SCENE));

    GameFlow_Template::SetDevelopmentBuild(false);
    WireDevTools();
    WireHacks();
    EXPECT_FALSE(MatchSceneDecorate());
    EXPECT_FALSE(HasEntry(TURN_TEST_SCENE));
    GameFlow_Template::SetDevelopmentBuild(true);
    DevMenu::ResetEntries();
}

}  // namespace
