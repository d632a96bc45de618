/*
 * Runs the resolution initializer twice, first without a game flow and then with one, and follows
 * the flow's default orientation into the checker and on to the rotation flags of the screen. The
 * hooks are installed before the first run, and the phone's rotation setting is stored as off
 * before either run.
 */
#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/Screen.h"
#include "gameflow/flow/GameFlow.h"
#include "platform/device/DeviceSettings.h"
#include "player/profile/GameFlowHooks.h"
#include "player/profile/ProfileServices.h"
#include "ui/screen/ResolutionChecker.h"

namespace {

TEST(ResolutionCheckerModule, StartsFromTheGameFlowsDefaultOrientation) {
    engine::Screen::Reset();
    ResolutionChecker::ResetStaticState();
    GameFlow_Template::ResetStaticState();
    InstallGameFlowHooks();
    DeviceSettings::SetSystemInt("accelerometer_rotation", 0);
    {
        // The inner scope destroys the engine and its objects before the static state below is
        // reset.
        engine::Engine eng;
        GameFlow_Template::SetDevelopmentBuild(false);
        int ready = 0;
        ResolutionCheckerInitializer init;
        init.Initialize(VelmorInitParameters(nullptr, [&] { ++ready; }, nullptr));
        EXPECT_EQ(ready, 0);  // no game flow: nothing to start from

        engine::GameObject* host = engine::GameObject::Create("Host");
        // Inactive until the default orientation is set, so activation already finds landscape in
        // place.
        host->SetActive(false);
        host->AddComponent<GameFlow_Template>()->Behaviour.default_Orientation =
            Orientation::Landscape;
        host->SetActive(true);
        init.Initialize(VelmorInitParameters(nullptr, [&] { ++ready; }, nullptr));
        // Still one call in total: the first run added none, this one added one.
        EXPECT_EQ(ready, 1);
        EXPECT_EQ(ResolutionChecker::defaultOrientation, Orientation::Landscape);
        EXPECT_FALSE(ResolutionChecker::DeviceAutoRotate);
        // Rotation off on the phone: only the default orientation, landscape.
        EXPECT_FALSE(engine::Screen::AutorotateToPortrait());
        EXPECT_TRUE(engine::Screen::AutorotateToLandscapeRight());
        EXPECT_EQ(ResolutionCheckerInitializer().Link().VelmorName(), "ResolutionChecker");
    }
    GameFlow_Template::ResetStaticState();
    GameFlowHooks::Reset();
    ProfileServices::Reset();
    ResolutionChecker::ResetStaticState();
    DeviceSettings::Reset();
    engine::Screen::Reset();
}

}  // namespace
