// The booster pop-up's lesson with the tutorial installed: the coach's three pages of 2 s, then
// the hand on the first card's play button; a play press ends it, gives the next step and joins
// the queue; a rank-2 player sees the ordinary pop-up.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Time.h"
#include "framework/GEvents.h"
#include "matchscreen/tests/BoostersPopUpFixture.h"
#include "player/boosters/BoosterBase.h"
#include "tutorial/InstallTutorial.h"
#include "tutorial/coach/CoachDialog.h"
#include "tutorial/hint/Hint.h"

namespace {

nlohmann::json DumpOf(const engine::Component* c) {
    nlohmann::json j;
    if (c) c->DumpState(j);
    return j;
}

class BoostersLesson : public BoostersPopUpFixture {
  protected:
    void SetUp() override {
        StartEngine();
        InstallTutorial();
        BoosterSelectionServices::offerCommands = [this](const std::string& o) { log.push_back("offers " + o); };
        BoosterSelectionServices::addPlayerToQueue = [this] { log.push_back("queue"); };
        UseRemoteSettings(nullptr, TutorialLevels(2, 3));
        UsePlayer({"Lata de Comida", "Aspirador"}, 1,
                  {{"Money", 0}, {"Games", 0}, {"Tutorial", 2}, {"Lata de Comida", 1}, {"Aspirador", 1}});
        BuildPopUp(false);
    }
    bool RunUntil(const std::function<bool()>& done, int frames = 3000) {
        for (int i = 0; i < frames && !done(); ++i) eng->RunFrame();
        return done();
    }
    static bool Shown(const engine::Component* c) { return c && DumpOf(c).value("shown", false); }

    std::vector<std::string> log;
};

TEST_F(BoostersLesson, ThreePagesOfTwoSecondsThenTheHandAndAPlayPressEndsIt) {
    popup->InitializePopUp();
    ASSERT_TRUE(popup->tutorialEnabled);
    ASSERT_NE(TutorialBoostersCoachDialog::instance, nullptr);
    // Both overlays live in the pop-up's tree.
    EXPECT_TRUE(TutorialBoostersCoachDialog::instance->gameObject()->IsChildOf(popup->gameObject()));
    std::vector<std::pair<int, double>> pages;
    auto page = [] { return DumpOf(TutorialBoostersCoachDialog::instance).value("page", -1); };
    while (pages.size() < 3) {
        ASSERT_TRUE(RunUntil([&] { return page() == static_cast<int>(pages.size()); }));
        pages.emplace_back(page(), engine::Time::SinceStart());
    }
    // Each page holds 2 s after its swap animation (well under a second more).
    for (int i : {1, 2}) {
        EXPECT_GE(pages[i].second - pages[i - 1].second, 2.0);
        EXPECT_LT(pages[i].second - pages[i - 1].second, 3.0);
    }
    EXPECT_FALSE(TutorialBoostersHint::instance && Shown(TutorialBoostersHint::instance));
    ASSERT_TRUE(RunUntil([&] { return TutorialBoostersHint::instance && Shown(TutorialBoostersHint::instance); }));
    EXPECT_GE(engine::Time::SinceStart() - pages[2].second, 2.0);
    EXPECT_FALSE(Shown(TutorialBoostersCoachDialog::instance));
    EXPECT_TRUE(TutorialBoostersHint::instance->gameObject()->IsChildOf(popup->gameObject()));
    const nlohmann::json hand = DumpOf(TutorialBoostersHint::instance);
    EXPECT_TRUE(hand.value("obligatory", false));
    EXPECT_TRUE(hand.value("maskShown", false));
    // On the first normal card's play button: the hand's pivot and the mask's opening.
    const engine::Vector3 play = popup->normalBoosters.front()->PlayButtonPosition();
    EXPECT_NEAR(hand["pivot"][0].get<float>(), play.x, 0.5f);
    EXPECT_NEAR(hand["pivot"][1].get<float>(), play.y, 0.5f);
    EXPECT_NEAR(hand["maskCenter"][0].get<float>(), play.x, 0.5f);
    EXPECT_NEAR(hand["maskCenter"][1].get<float>(), play.y, 0.5f);
    popup->normalBoosters.front()->Play();
    EXPECT_FALSE(Shown(TutorialBoostersHint::instance));
    EXPECT_EQ(manager->GetCurrency("Tutorial"), 3);
    EXPECT_EQ(log, (std::vector<std::string>{"queue"}));
}

TEST_F(BoostersLesson, ARankTwoPlayerSeesTheOrdinaryPopUp) {
    profile.CurrentRank(2);
    popup->InitializePopUp();
    EXPECT_FALSE(popup->tutorialEnabled);
    EXPECT_EQ(log, (std::vector<std::string>{"offers BOOSTERS"}));
    for (int i = 0; i < 600; ++i) eng->RunFrame();
    EXPECT_FALSE(TutorialBoostersCoachDialog::instance && Shown(TutorialBoostersCoachDialog::instance));
    EXPECT_FALSE(TutorialBoostersHint::instance && Shown(TutorialBoostersHint::instance));
}

}  // namespace
