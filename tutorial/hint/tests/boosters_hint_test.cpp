/*
 * Checks the booster pop-up's hand first in a small hand-made tree, then over the real pop-up, and
 * last with no instance at all. The tree tests place the hand, show it, run frames until the loop
 * clip plays, and read the result from the state dump. The pop-up test compares rendered pixels
 * from before and after the hint. The tests share the static instance, so each one has to leave it
 * null for the next.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "matchscreen/tests/BoostersPopUpFixture.h"
#include "matchscreen/tests/Snapshot.h"
#include "tutorial/hint/Hint.h"
#include "ui/widgets/Builders.h"

namespace {

// A pop-up's tree as the booster pop-up has it: a full-screen panel with the window and its cards.
class BoostersHint : public BoostersPopUpFixture {
  protected:
    // The window is added before the hint is built, which is what makes the hint the panel's last
    // child. The frame then lets the new components run before a test looks at them.
    void SetUp() override {
        StartEngine();
        root = BuildPopUpTree();
        auto* window = widgets::Node("Window", panel, {0.5f, 0.5f}, {0, 0}, {1000, 1700});
        widgets::Node("NormalBoosters", window, {0.5f, 0.5f}, {0, 440}, {940, 440});
        hint = TutorialBoostersHint::Build(root);
        eng->RunFrame();
    }
    void TearDown() override {
        engine::DestroyImmediate(root);
        // Destroying the tree must also unregister the hint, or the next test would start with a
        // dangling instance.
        EXPECT_EQ(TutorialBoostersHint::instance, nullptr);
        BoostersPopUpFixture::TearDown();
    }
    std::string State() const { return hint->animator->GetCurrentAnimatorStateInfo(0).name; }
    nlohmann::json Dump() const {
        nlohmann::json d;
        hint->DumpState(d);
        return d;
    }
    engine::GameObject* root = nullptr;
    TutorialBoostersHint* hint = nullptr;
};

TEST_F(BoostersHint, BuiltOnTopOfTheCardsInsideThePopUp) {
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(TutorialBoostersHint::instance, hint);
    EXPECT_EQ(hint->gameObject()->Parent(), panel);
    EXPECT_EQ(panel->Children().back(), hint->gameObject());  // drawn after the window
    EXPECT_FALSE(hint->Shown());
    EXPECT_EQ(Dump()["maskShown"], false);
}

// The hand shows where the scene placed it, whatever position the phase carries; the mask
// comes with an obligatory hint only; the text label only with a text.
TEST_F(BoostersHint, TheHandShowsWherePlacedAndTheMaskOnlyWhenObligatory) {
    // `placed` goes to PlaceAt and decides where the hand is; `passed` goes to ShowHintBooster,
    // which only hands it back.
    struct Case {
        engine::Vector3 placed;
        engine::Vector2 passed;
        std::string text;
        bool obligatory;
    };
    // All rows run on the same hint, so each also checks that the previous one leaves nothing
    // behind: the third must hide the "PLAY!" label again, and the second must switch off the mask
    // that the first turned on.
    const std::vector<Case> cases = {
        {{300, 1340, 0}, {300, 1340}, "", true},
        {{300, 1340, 0}, {0, 0}, "PLAY!", false},
        {{780, 1340, 0}, {-500, 4000}, "", false},
        {{540, 400, 0}, {540, 1340}, "GO", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + (c.obligatory ? " obligatory" : ""));
        TutorialBoostersHint::PlaceAt(c.placed);
        const engine::Vector2 back = TutorialBoostersHint::ShowHintBooster(c.passed, c.text, c.obligatory);
        EXPECT_EQ(back.x, c.passed.x);
        EXPECT_EQ(back.y, c.passed.y);
        EXPECT_TRUE(hint->Shown());
        EXPECT_EQ(State(), "AppearH");
        // Long enough for the appear clip to fire its event. The same frames let Update lay the
        // mask out again, so the bands settle after the jump to a new place.
        Frames(40);
        EXPECT_EQ(State(), "HandLoopN");
        const nlohmann::json d = Dump();
        EXPECT_NEAR(d["pivot"][0].get<float>(), c.placed.x, 0.01f);
        EXPECT_NEAR(d["pivot"][1].get<float>(), c.placed.y, 0.01f);
        EXPECT_EQ(d["maskShown"], c.obligatory);
        EXPECT_EQ(d["textShown"], !c.text.empty());
        EXPECT_EQ(d["text"], c.text);
        EXPECT_EQ(d["way"], "N");
        if (c.obligatory) {
            // The opening over the play button, the centre no longer blocking touches.
            EXPECT_NEAR(d["maskCenter"][0].get<float>(), c.placed.x, 0.01f);
            EXPECT_NEAR(d["maskCenter"][1].get<float>(), c.placed.y, 0.01f);
            EXPECT_NEAR(d["maskSize"][0].get<float>(), hint->maskSize.x, 0.01f);
            EXPECT_NEAR(d["maskSize"][1].get<float>(), hint->maskSize.y, 0.01f);
            EXPECT_FALSE(hint->mask.images.front()->raycastTarget);
            for (engine::Image* img : hint->mask.images) EXPECT_EQ(img->color, hint->maskColor);
        }
    }
}

TEST_F(BoostersHint, HideGoesAtOnceAndALaterShowStaysHidden) {
    TutorialBoostersHint::PlaceAt({300, 1340, 0});
    TutorialBoostersHint::ShowHintBooster({0, 0}, "", true);
    Frames(5);
    ASSERT_TRUE(hint->Shown());
    TutorialBoostersHint::Hide(true);
    EXPECT_FALSE(hint->Shown());  // the same frame, no animation
    EXPECT_FALSE(hint->gameObject()->ActiveSelf());
    // The lesson's hand phase after a press: the hidden hint shows nothing.
    TutorialBoostersHint::ShowHintBooster({0, 0}, "", true);
    Frames(2);
    EXPECT_FALSE(hint->Shown());
}

// The real pop-up: the hand over the first card's play button, the rest of the pop-up darkened.
class BoostersHintOnThePopUp : public BoostersPopUpFixture {
  protected:
    void SetUp() override {
        StartEngine();
        UseRemoteSettings(BoosterPrices(), std::make_shared<Tutorials_RCSettings>());
        UsePlayer({"Lata de Comida", "Aspirador", "King Dog", "Frisbee"}, 5,
                  {{"Money", 200}, {"Tutorial", 9}, {"Lata de Comida", 2}, {"Aspirador", 1}, {"Frisbee", 1}});
        BuildPopUp(true);
    }
};

TEST_F(BoostersHintOnThePopUp, ScreenshotShowsTheOpeningOverThePlayButtonAndTheHand) {
    popup->InitializePopUp();
    // The button and icon positions are read only after these frames, and both pictures are
    // sampled at those same points.
    Frames(60);
    ASSERT_FALSE(popup->normalBoosters.empty());
    BoosterUI* card = popup->normalBoosters.front();
    Snapshot shot;
    shot.Render();
    const engine::Vector3 play = card->PlayButtonPosition();
    const auto icon = engine::RectTransform::Of(card->iconRoot)->position();
    // The first picture is sampled before the hint exists. The point 80 left of the button's
    // centre lies inside the opening but clear of the hand, which at full scale reaches only about
    // 50 to the left of its tip.
    const auto playBefore = shot.At(play.x - 80, play.y), iconBefore = shot.At(icon.x, icon.y);
    TutorialBoostersHint* hint = TutorialBoostersHint::Build(popup->gameObject());
    ASSERT_NE(hint, nullptr);
    TutorialBoostersHint::PlaceAt(play);
    TutorialBoostersHint::ShowHintBooster({0, 0}, "", true);
    Frames(40);
    ASSERT_EQ(hint->animator->GetCurrentAnimatorStateInfo(0).name, "HandLoopN");
    shot.Render();
    shot.Save("boosters_hint.png");
    const auto playAfter = shot.At(play.x - 80, play.y), iconAfter = shot.At(icon.x, icon.y);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(playAfter[k], playBefore[k], 12) << k;
        // The icon lies under the mask, which leaves 30% of its brightness: a channel of 200
        // should drop to about 60, give or take 12. The button inside the opening must keep its
        // colour.
        EXPECT_NEAR(iconAfter[k], iconBefore[k] * 0.3, 12) << k;
    }
    const auto tip = hint->hand->position();
    EXPECT_NEAR(tip.x, play.x, 1);
    // Y points up, so this samples the finger 50 below its tip. Red has to be strong and well
    // above blue, which tells the hand from a darkened background.
    const auto finger = shot.At(tip.x, tip.y - 50);
    EXPECT_GT(finger[0], 200);
    EXPECT_GT(finger[0], finger[2] + 30);
}

// Without an instance, ShowHintBooster still returns the position it was given, so callers can use
// the result either way. The calls on Hint are held to the same rule: they must simply return.
TEST(BoostersHintStatics, AreNoOpsWithoutAnInstance) {
    ASSERT_EQ(TutorialBoostersHint::instance, nullptr);
    TutorialBoostersHint::PlaceAt({1, 2, 0});
    EXPECT_EQ(TutorialBoostersHint::ShowHintBooster({3, 4}, "x", true).x, 3);
    TutorialBoostersHint::Hide(false);
    ASSERT_EQ(Hint::instance, nullptr);
    Hint::Show({0, 0}, {1, 0}, "", true, true);
    Hint::Hide(true);
    Hint::EnableAutomatic(true);
}

}  // namespace
