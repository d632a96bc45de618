// The booster pop-up's lesson with the tutorial installed: the coach's three pages of 2 s, then
// the hand on the first card's play button; a play press ends it, gives the next step and joins
// the queue; a rank-2 player sees the ordinary pop-up.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/UISystem.h"
#include "framework/GEvents.h"
#include "framework/remote/RemoteConfigManager.h"
#include "framework/remote/RemoteConfig_Profile.h"
#include "framework/time/TimeSystem.h"
#include "matchscreen/BoostersPopUp.h"
#include "matchscreen/MatchServices.h"
#include "player/boosters/BoosterBase.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "tutorial/InstallTutorial.h"
#include "tutorial/coach/CoachDialog.h"
#include "tutorial/hint/Hint.h"

namespace {

nlohmann::json DumpOf(const engine::Component* c) {
    nlohmann::json j;
    if (c) c->DumpState(j);
    return j;
}

class BoostersLesson : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Screen::Configure(1080, 1920, 0);
        engine::UIScreen::Set(1080, 1920, 0);
        eng = std::make_unique<engine::Engine>();
        engine::UISystem::Get().Install(*eng);
        MatchServices::Reset();
        BoosterSelectionServices::Reset();
        InstallTutorial();
        BoosterSelectionServices::offerCommands = [this](const std::string& o) { log.push_back("offers " + o); };
        BoosterSelectionServices::addPlayerToQueue = [this] { log.push_back("queue"); };

        auto rc = std::make_shared<RemoteConfig_Profile>();
        auto tut = std::make_shared<Tutorials_RCSettings>();
        tut->BOOSTERS_MENU_TUTORIAL_LEVEL = 2;
        tut->BOOSTERS_GAMEPLAY_TUTORIAL_LEVEL = 3;
        rc->RC_TutorialsSettings = tut;
        RemoteConfigManager_Template::Profile_RCSettings = rc;

        profile.User = VelmorUser("me", "Me");
        profile.User->UnlockedBoosters() = {"Lata de Comida", "Aspirador"};
        profile.CurrentRank(1);
        auto settings = std::make_shared<CurrencySettings>();
        for (auto [k, v] : std::vector<std::pair<std::string, int>>{
                 {"Money", 0}, {"Games", 0}, {"Tutorial", 2}, {"Lata de Comida", 1}, {"Aspirador", 1}})
            settings->InitialCurrencies.Set(k, v);
        profile.Currency = SerializedCurrencyDictionary();
        for (const auto& [k, v] : settings->InitialCurrencies) profile.Currency->Set(k, v);
        ProfileServices::Get().CurrentProfile = [this] { return &profile; };
        ProfileServices::Get().PushUserRecord = [] {};
        ProfileServices::Get().OnlineTime = [this](std::function<void(const DateTime_Online&)> fn) { fn(now); };
        auto* host = engine::GameObject::Create("Currency");
        manager = host->AddComponent<CurrencyManager>();
        manager->Initialize(settings);
        now = DateTime_Online(DateTime(2026, 1, 1, 12, 0, 0), DateTime(2026, 1, 1, 12, 0, 0),
                              DateTime(2026, 1, 1, 12, 0, 0));
        auto* root = engine::GameObject::Create("PopUpCanvas");
        root->AddComponent<engine::Canvas>();
        root->SetActive(false);
        popup = root->AddComponent<BoostersPopUp>();
        root->SetActive(true);
    }
    void TearDown() override {
        engine::UISystem::Get().Uninstall();
        eng.reset();
        ProfileServices::Reset();
        RemoteConfigManager_Template::Profile_RCSettings = nullptr;
        BoosterSelectionServices::Reset();
        TimeSystem::OnTimerOnlineUpdate.Clear();
        MatchServices::Reset();
    }
    bool RunUntil(const std::function<bool()>& done, int frames = 3000) {
        for (int i = 0; i < frames && !done(); ++i) eng->RunFrame();
        return done();
    }
    static bool Shown(const engine::Component* c) { return c && DumpOf(c).value("shown", false); }

    std::unique_ptr<engine::Engine> eng;
    Profile profile{4};
    CurrencyManager* manager = nullptr;
    BoostersPopUp* popup = nullptr;
    DateTime_Online now;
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
