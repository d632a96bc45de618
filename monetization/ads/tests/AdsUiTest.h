#pragma once

// The UI fixture with a development game flow (its unsaveable profile in `profile`) and its
// hooks installed, the ads manager's state cleared and a player outside the EU (no consent
// question).
#include <cstdlib>

#include "engine/gfx/tests/ui_fixture.h"
#include "gameflow/flow/GameFlow.h"
#include "monetization/ads/AdManager.h"
#include "player/profile/GameFlowHooks.h"
#include "player/profile/ProfileServices.h"

class AdsUiTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        setenv("GAME_EU_USER", "0", 1);
        GameFlow_Template::ResetStaticState();
        GameFlow_Template::SetDevelopmentBuild(true);
        InstallGameFlowHooks();
        AdManager_Template::ResetStaticState();
        profile = GameFlow_Template::i()->Profile.get();
    }
    void TearDown() override {
        AdManager_Template::ResetStaticState();
        GameFlow_Template::ResetStaticState();
        GameFlowHooks::Reset();
        ProfileServices::Reset();
        unsetenv("GAME_EU_USER");
        UiTest::TearDown();
    }
    Profile* profile = nullptr;
};
