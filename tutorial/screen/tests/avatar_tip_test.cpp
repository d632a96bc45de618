// The home screen's tip on a stand-in home screen: it waits for the pop-ups, the back key
// finishes it (the screen below hears that press as one over a panel), it is recorded, and a
// player who completed it never sees it again.
#include "ScreenTutorialFixture.h"
#include "engine/gfx/HoleShade.h"
#include "framework/BackKey.h"
#include "tutorial/screen/AvatarTip.h"

namespace {

class Tip : public ScreenTutorialTest {
  protected:
    void SetUp() override {
        ScreenTutorialTest::SetUp();
        home = engine::GameObject::Create("MenuCanvas");
        widgets::AddScreenCanvas(home, 0);
        engine::GameObject* arena = widgets::Node("Arena", home, {0.5f, 0.5f}, {0, 160}, {900, 900});
        avatar = engine::RectTransform::Of(widgets::Node("AvatarButton", arena, {0.5f, 0.5f}, {0, -40}, {360, 360}));
        BackKey::IsAnyPopUpActive = [this] { return popUp; };
        Frames(1);
    }
    void TearDown() override {
        BackKey::IsAnyPopUpActive = nullptr;
        ScreenTutorialTest::TearDown();
        EXPECT_EQ(BackKey::PanelsShowing.load(), 0);
    }
    engine::GameObject* home = nullptr;
    engine::RectTransform* avatar = nullptr;
    bool popUp = false;
};

TEST_F(Tip, WaitsForPopUpsThenShowsAndTheBackKeyFinishesIt) {
    Profile& profile = TestProfile();
    profile.CurrentRank(3);
    Tutorial* tip = avatar_tip::Build(home);
    ASSERT_TRUE(tip);
    EXPECT_EQ(Tutorial::GetTutorial("AvatarTip"), tip);
    EXPECT_FALSE(tip->isActive());
    popUp = true;
    avatar_tip::StartIfNew();
    Frames(10);
    EXPECT_FALSE(tip->isActive()) << "not over a pop-up";
    popUp = false;
    Frames(60);
    ASSERT_TRUE(tip->isActive());
    EXPECT_FALSE(tip->isAnimating());
    // The opening sits on the avatar button.
    auto* shade = tip->gameObject()->Find("Panel/Shade")->GetComponent<engine::HoleShade>();
    const engine::Rect hole = shade->HoleWorldRect();
    EXPECT_NEAR(hole.x + hole.width / 2, avatar->position().x, 1);
    EXPECT_NEAR(hole.y + hole.height / 2, avatar->position().y, 1);
    // The press the tip takes is heard below as one over a panel.
    std::vector<bool> heard;
    auto token = BackKey::OnPress.Add([&](bool overPanel) { heard.push_back(overPanel); });
    BackKey::OnPress.Invoke(BackKey::PopUpShowing());
    EXPECT_TRUE(profile.IsTutorialCompleted("AvatarTip"));
    Frames(60);
    EXPECT_FALSE(tip->isActive());
    BackKey::OnPress.Invoke(BackKey::PopUpShowing());
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
    BackKey::OnPress.Remove(token);
    // Seen: it does not start again.
    avatar_tip::StartIfNew();
    Frames(5);
    EXPECT_FALSE(tip->isActive());
}

TEST_F(Tip, TapsDuringTheEnterAreIgnoredAndTheButtonFinishesOnce) {
    TestProfile().CurrentRank(3);
    Tutorial* tip = avatar_tip::Build(home);
    auto* controller = tip->GetComponent<AvatarTipController>();
    int finishes = 0;
    tip->SubscribeFinish(Tutorial::MakeHandler([&] { ++finishes; }));
    avatar_tip::StartIfNew();
    controller->Tapped(false);
    controller->Tapped(true);
    Frames(60);
    EXPECT_TRUE(tip->isActive()) << "taps while it enters do nothing";
    controller->Tapped(false);
    controller->Tapped(false);
    BackKey::OnPress.Invoke(true);  // the back key while it exits: nothing more
    Frames(60);
    EXPECT_FALSE(tip->isActive());
    EXPECT_EQ(finishes, 1);
    EXPECT_FALSE(tip->SetToFinish);
}

TEST_F(Tip, AHomeWithoutTheAvatarButtonGetsNoTip) {
    engine::GameObject* bare = engine::GameObject::Create("Bare");
    EXPECT_EQ(avatar_tip::Build(bare), nullptr);
    EXPECT_TRUE(Logged("no avatar tip"));
    EXPECT_FALSE(Tutorial::IsTutorial("AvatarTip"));
}

}  // namespace
