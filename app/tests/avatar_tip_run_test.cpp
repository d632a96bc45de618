// The home screen's avatar tip on the real road: a returning player who has not seen it
// arrives home, the screen darkens around the avatar button, an arrow points at it and a card
// explains it; the finish button, a tap on the background or the back key dismisses it, the
// completion is saved, and the next run shows no tip.
#include <gtest/gtest.h>

#include "app/tests/HomeFixture.h"
#include "player/profile/Profile.h"

namespace {

using hometest::One;
using hometest::Pixel;

// Reference points (1080x1920, origin bottom left).
constexpr int kAvatarX = 540, kAvatarY = 1080;  // the avatar button's centre
constexpr int kFinishX = 540, kFinishY = 490;   // the tip's finish button
constexpr int kPlayX = 540, kPlayY = 440;       // the home screen's play button

class AvatarTip : public hometest::Home {
  protected:
    void SetUp() override { tipSeen = false; }
    // The tip's tutorial in the dump, or null.
    static const nlohmann::json* Tip(const nlohmann::json& dump) {
        static nlohmann::json found;
        for (const auto& [path, c] : gametest::Components(dump, "Tutorial"))
            if (c["alias"] == "AvatarTip") {
                found = c;
                return &found;
            }
        return nullptr;
    }
    bool SavedAsSeen() {
        engine::Application::SetPersistentDataPath(dir.Path() / "data");
        CipherSettings::Forget();
        Profile p(1);
        p = p.Load();
        CipherSettings::Forget();
        return p.IsTutorialCompleted("AvatarTip");
    }
    static int Sum(Pixel p) { return p.r + p.g + p.b; }
};

TEST_F(AvatarTip, ShowsOverTheHomeScreenWithTheOpeningOnTheAvatar) {
    Returning(3, 4);
    ASSERT_EQ(Run({"--frames", "420", "--screenshot", Shot()}), 0);
    Keep("avatar_tip");
    const nlohmann::json dump = Dump();
    EXPECT_EQ(dump["activeScene"], "Menu");
    const nlohmann::json* tip = Tip(dump);
    ASSERT_TRUE(tip);
    EXPECT_TRUE((*tip)["active"]);
    EXPECT_TRUE((*tip)["registered"]);
    EXPECT_TRUE(One(dump, "AvatarTipController")["showing"]);
    const nlohmann::json arrow = One(dump, "TutorialComponent_Arrow");
    EXPECT_TRUE(arrow["pointing"]) << "the arrow moves";
    EXPECT_TRUE(One(dump, "TutorialComponent_FinishButton")["pulsing"]);
    // The opening lies over the avatar button.
    const nlohmann::json shade = One(dump, "engine::HoleShade");
    const float hx = shade["hole"][0], hy = shade["hole"][1], hw = shade["hole"][2], hh = shade["hole"][3];
    EXPECT_NEAR(hx + hw / 2, kAvatarX, 2);
    EXPECT_NEAR(hy + hh / 2, kAvatarY, 2);
    EXPECT_GE(hw, 360);
    EXPECT_TRUE(hometest::ShowsText(dump, "This is your dog. Tap it to pick another one!"));
    EXPECT_TRUE(hometest::ShowsText(dump, "Got it!"));
    // On the screen: the avatar bright in the opening, the rest dark.
    const gametest::Shot shot(Shot());
    ASSERT_TRUE(shot.Loaded());
    const Pixel avatar = shot.AtUp(kAvatarX, kAvatarY - 100);
    const Pixel card = shot.AtUp(200, 1770);     // the player card, top left
    const Pixel play = shot.AtUp(kPlayX - 300, kPlayY);  // beside the play button's caption
    const Pixel coins = shot.AtUp(900, 1810);    // the coin bar
    EXPECT_GT(Sum(avatar), 300) << avatar.r << "," << avatar.g << "," << avatar.b;
    for (const Pixel& p : {card, play, coins}) EXPECT_LT(Sum(p), 200) << p.r << "," << p.g << "," << p.b;
}

TEST_F(AvatarTip, FinishButtonHidesItSavesItAndTheNextRunShowsNone) {
    Returning(3, 4);
    const std::string tap = "420 tap " + std::to_string(kFinishX) + " " + std::to_string(kFinishY) + "\n";
    ASSERT_EQ(Run({"--frames", "500"}, tap), 0);
    nlohmann::json dump = Dump();
    const nlohmann::json* tip = Tip(dump);
    ASSERT_TRUE(tip);
    EXPECT_FALSE((*tip)["active"]);
    EXPECT_FALSE(One(dump, "AvatarTipController")["showing"]);
    EXPECT_TRUE(SavedAsSeen());
    // No search began under the tip.
    EXPECT_FALSE(One(dump, "MenuController")["searching"]);
    for (auto& t : tokens) t();
    tokens.clear();
    Returning(3, 4);
    ASSERT_EQ(Run({"--frames", "420"}), 0);
    dump = Dump();
    tip = Tip(dump);
    ASSERT_TRUE(tip);
    EXPECT_FALSE((*tip)["active"]) << "the tip never returns";
}

TEST_F(AvatarTip, TapOutsideTheOpeningReachesNothingBelow) {
    Returning(3, 4);
    int searches = 0;
    Listen<GEvent_OnSearchGameInitialized>([&](GEvent_OnSearchGameInitialized&) { ++searches; });
    // Once the tip shows, the play button's place is covered by the tip's background.
    const std::string taps = "420 tap " + std::to_string(kPlayX - 300) + " " + std::to_string(kPlayY) + "\n";
    ASSERT_EQ(Run({"--frames", "520"}, taps), 0);
    const nlohmann::json dump = Dump();
    EXPECT_EQ(dump["activeScene"], "Menu");
    EXPECT_EQ(searches, 0);
    EXPECT_FALSE(One(dump, "MenuController")["searching"]);
    EXPECT_FALSE(hometest::ActiveAt(dump, "PopUpPool/BoostersPopUp(Clone)/MainPanel"));
    EXPECT_FALSE((*Tip(dump))["active"]) << "a tap on the background dismisses it";
}

TEST_F(AvatarTip, BackKeyDismissesItWithoutCountingTowardsQuitting) {
    Returning(3, 4);
    // Dismissed, then a second press within 3 s only arms the quit toast.
    ASSERT_EQ(Run({"--frames", "560"}, "420 key Escape\n480 key Escape\n"), 0);
    const nlohmann::json dump = Dump();
    EXPECT_GE(dump["frame"].get<int>(), 559) << "the game did not quit";
    EXPECT_FALSE((*Tip(dump))["active"]);
    EXPECT_TRUE(One(dump, "MenuController")["backArmed"]);
    EXPECT_TRUE(hometest::ShowsText(dump, "Press back again to exit"));
    EXPECT_TRUE(SavedAsSeen());
}

}  // namespace
