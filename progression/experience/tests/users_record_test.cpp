/*
 * Follows a guest's experience from a merged match to the stored user record. The fixture joins
 * one profile to the experience system, the profile services and the multiplayer component, then
 * the test creates a guest and merges two wins. Creation and writes finish later, so the test runs
 * until a result shows before it checks further.
 */
#include <gtest/gtest.h>

#include "engine/Object.h"
#include "online/database/FirebaseDBManager.h"
#include "online/database/tests/DbManagerFixture.h"
#include "online/multiplayer/VelmorMultiplayer.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "progression/experience/ExperienceSystem.h"

namespace {

// A guest player's merged matches reach the online directory through the users manager, which
// hears the experience announced at the end of each merge.
class GuestRecord : public DbManagerFixture {
  protected:
    void SetUp() override {
        // The multiplayer and profile services keep static state, so both are reset before and
        // after a test.
        VelmorMultiplayer::ResetStaticState();
        DbManagerFixture::SetUp();
        ProfileServices::Reset();
        experience.EXP_TO_NEXT_LEVEL = {0, 100, 250, 500};
        experience.EXP_WIN = {50, 60, 70};
        experience.EXP_LOSE = {5, 20, 30};
        ProfileServices::Get().Experience = [this] { return &experience; };
        ProfileServices::Get().CurrentProfile = [this] { return &profile; };
        VelmorMultiplayer::LiveProfile = [this] { return &profile; };
        host_ = engine::GameObject::Create("Host");
        mp = host_->AddComponent<VelmorMultiplayer>();
        ExperienceSystem::Initialize(&profile);
    }
    void TearDown() override {
        ExperienceSystem::Shutdown();
        DbManagerFixture::TearDown();
        VelmorMultiplayer::ResetStaticState();
        ProfileServices::Reset();
    }
    Experience_RCSettings experience;
    VelmorMultiplayer* mp = nullptr;
    Profile profile{4};
};

TEST_F(GuestRecord, EachMergeRewritesTheGuestsExperienceAndRank) {
    FirebaseDBManager* db = AddDb(host_);
    mp->Initialize();
    int ok = 0, failed = 0;
    mp->CreateNewGuestUser([&] { ++ok; }, [&] { ++failed; });
    // Waits for either callback, so a failed creation ends the wait and is reported by the check
    // that follows.
    ASSERT_TRUE(RunUntil([&] { return ok + failed > 0; }));
    ASSERT_EQ(ok, 1);
    ASSERT_TRUE(profile.User);
    const std::string path = "users/" + profile.User->UserId();
    // A guest has no social-network id: the merge's own push leaves the directory alone.
    ASSERT_TRUE(profile.User->FacebookID().empty());

    LevelSession win;
    win.NewSession = false;
    win.points = {40, 10};
    // The same session is merged twice at rank 1, giving 60 each time. The second sum, 120, passes
    // 100 and reaches rank 2.
    for (int expected : {60, 120}) {
        profile.MergeSessionResults(win);
        // The type is checked first, so the number is read only once an integer is stored there.
        ASSERT_TRUE(RunUntil([&] { return dbtest::Peek(*db, path + "/exp").IsInt() &&
                                          dbtest::Peek(*db, path + "/exp").AsInt() == expected; }))
            << expected;
    }
    EXPECT_EQ(dbtest::Peek(*db, path + "/level").AsInt(), 2);
    EXPECT_EQ(profile.CurrentRank(), 2);
}

}  // namespace
