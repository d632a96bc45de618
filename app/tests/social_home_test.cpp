// The home screen and the start-up sign-in, in the real game: a record of the signed-in account
// that is not the profile's own is not taken silently; the next home visit offers it once
// through the restore hook.
#include "app/tests/HomeFixture.h"

#include "online/multiplayer/VelmorMultiplayer.h"

namespace {

using namespace hometest;

TEST_F(HomeScripted, AnotherRecordOfTheAccountIsOfferedOnceAtTheHomeVisit) {
    int offered = 0;
    std::string offeredId, ownId, ownAfter;
    bool pendingAfter = true;
    Returning(3, 4, [&](Profile& p) {
        MenuServices::Get().ShowRestoreData = [&](const VelmorUser& found, std::function<void()> doOnClose) {
            ++offered;
            offeredId = found.UserId();
            doOnClose();
        };
        ownId = p.User->UserId();
        // What the start-up sign-in leaves when the directory holds another record of the account.
        VelmorUser old("old-user-9", "Old Name");
        old.SetFacebookID("1000003");
        ASSERT_NE(VelmorMultiplayer::i(), nullptr);
        VelmorMultiplayer::i()->OnLoginCompleted(old, nullptr, nullptr);
    });
    OnHome([&](MenuController*) -> engine::Routine {
        while (Frame() < 340) co_await engine::NextFrame();
        pendingAfter = VelmorMultiplayer::i()->PendingRestore().has_value();
        ownAfter = GameFlow_Template::i()->Profile->User->UserId();
    });
    ASSERT_EQ(Run({"--frames", "360"}), 0);
    EXPECT_EQ(offered, 1);
    EXPECT_EQ(offeredId, "old-user-9");
    EXPECT_FALSE(pendingAfter);
    EXPECT_EQ(ownAfter, ownId);  // the profile keeps its record until the player chooses
}

}  // namespace
