// The trophies pop-up and the home counter on a headless engine with the pop-up manager: which
// rows light, the pool growing past six rows and keeping its surplus, closing by the button and
// by the back key, and the counter's text and icon.
#include <gtest/gtest.h>

#include "engine/gfx/tests/ui_fixture.h"
#include "framework/BackKey.h"
#include "framework/GEvents.h"
#include "framework/remote/RemoteConfigManager.h"
#include "framework/remote/RemoteConfig_Profile.h"
#include "framework/time/TimeSystem.h"
#include "engine/Application.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "progression/challenges/ChallengesManager.h"
#include "progression/trophies/TrophiesPopUp.h"
#include "progression/trophies/TrophyUIButton.h"
#include "ui/localization/tests/InstallTable.h"
#include "ui/popups/PopUps.h"
#include "ui/widgets/TButton.h"

namespace {

using Json = nlohmann::ordered_json;

// Settings naming `ids`, each with its own trophy "T_<id>" and title "N_<id>".
Json SettingsOf(const std::vector<std::string>& ids) {
    // The three arrays grow in step, so index i of keys, trophies and titles belongs to ids[i].
    // For {"A", "B"} the keys are [A, B], the trophies [T_A, T_B] and the titles [N_A, N_B].
    Json keys = Json::array(), trophies = Json::array(), titles = Json::array();
    for (const auto& id : ids) {
        keys.push_back(id);
        trophies.push_back("T_" + id);
        titles.push_back("N_" + id);
    }
    return {{"defaultTrophyImage", "Challenge_Trophy_Default"},
            {"TrophyImagesDictionary", {{"_keys", keys}, {"_values", trophies}}},
            {"TitleImagesDictionary", {{"_keys", keys}, {"_values", titles}}}};
}

// Fixture with one profile, one challenges manager and the pooled pop-up. Each test starts with
// the six ids A to F and edits the won list, or the ids through UseIds, before it opens anything.
class Trophies : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        InstallTable("KEY,EN\n<TROPHIES_TITLE>,Trophies\n<TROPHIES_HINT>,Win them\n<CHALLENGE_A>,Alpha\n",
                     Language::English, false);
        ProfileServices::Reset();
        // The services read the fixture's own profile through this hook, so editing `profile`
        // changes what the code under test sees. The lambda holds `this`, which is why TearDown
        // resets the services.
        ProfileServices::Get().CurrentProfile = [this] { return &profile; };
        profile.User = VelmorUser("u1", "Me");
        TimeSystem::ResetStaticState();
        engine::Application::SetReachabilityOverride(0);
        RemoteConfigManager_Template::Profile_RCSettings = std::make_shared<RemoteConfig_Profile>();
        RemoteConfigManager_Template::Profile_RCSettings->RC_ChallengesSettings = std::make_shared<Challenges_RCSettings>();
        host = engine::GameObject::Create("Host");
        ChallengesManager::ResetStaticState();
        challenges = host->AddComponent<ChallengesManager>();
        UseIds({"A", "B", "C", "D", "E", "F"});

        PopUp_Template::ResetStaticState();
        RegisterPopUpTemplates();
        RegisterTrophiesPopUp();
        // Initialization may finish in a later frame, so frames run until both the callback and
        // the manager's own flag report it. The callback writes to a local by reference, hence the
        // wait here while `ready` is alive.
        bool ready = false;
        PopUp_Template::Initialize([&] { ready = true; });
        RunUntil([&] { return ready && PopUp_Template::initializated; });
        ASSERT_TRUE(PopUp_Template::HasAdvancedPopUp(TrophiesPopUp::ALIAS));
        TrophiesPopUp::DoOnClose = nullptr;
    }
    void TearDown() override {
        // Cleared before anything is destroyed, because a test may have left a lambda here that
        // refers to its own locals.
        TrophiesPopUp::DoOnClose = nullptr;
        if (host) engine::DestroyImmediate(host);
        PopUp_Template::ResetStaticState();
        ChallengesManager::ResetStaticState();
        RemoteConfigManager_Template::Profile_RCSettings.reset();
        engine::Application::SetReachabilityOverride(-1);
        ProfileServices::Reset();
        Localization::ResetStaticState();
        UiTest::TearDown();
    }
    // Initializes the same manager with new settings. A test may call it again while the pop-up is
    // closed: the next opening then works from the new ids.
    void UseIds(const std::vector<std::string>& ids) {
        challenges->Initialize(std::make_shared<const Json>(SettingsOf(ids)));
    }
    // Returns the first direct child of the pool that carries the component, or null when there is
    // none.
    TrophiesPopUp* Popup() {
        for (engine::GameObject* c : PopUp_Template::PoolGameObject->Children())
            if (auto* p = c->GetComponent<TrophiesPopUp>()) return p;
        return nullptr;
    }
    // Shows the pop-up and runs frames until it accepts input, so a test never acts on one that is
    // still opening. The checks are EXPECTs and do not stop the test, so the result can be null.
    TrophiesPopUp* Open() {
        EXPECT_TRUE(PopUp_Template::ShowAdvancedPopUp(TrophiesPopUp::ALIAS));
        TrophiesPopUp* p = Popup();
        RunUntil([p] { return p && p->Interactable(); });
        EXPECT_TRUE(p && p->Interactable());
        return p;
    }
    // Keeps the pool's order and returns plain pointers, so two results are equal only if the very
    // same row objects sit in the same places.
    static std::vector<TrophyUI*> Rows(TrophiesPopUp* p) {
        std::vector<TrophyUI*> rows;
        for (auto& w : p->trophiesPool) rows.push_back(w.Get());
        return rows;
    }
    Profile profile;
    engine::GameObject* host = nullptr;
    ChallengesManager* challenges = nullptr;
};

TEST_F(Trophies, TwoWonOfSixLightExactlyThoseTwoRows) {
    profile.User->UnlockedChallengeTrophies() = {"B", "E"};
    TrophiesPopUp* p = Open();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->ShownIds(), (std::vector<std::string>{"A", "B", "C", "D", "E", "F"}));
    const auto rows = Rows(p);
    ASSERT_EQ(rows.size(), 6u) << "the six pooled rows serve six ids";
    for (size_t i = 0; i < rows.size(); ++i) {
        // B and E are the second and fifth ids, hence indexes 1 and 4.
        const bool lit = i == 1 || i == 4;
        EXPECT_TRUE(rows[i]->InUse);
        EXPECT_EQ(rows[i]->Lit(), lit) << i;
        EXPECT_EQ(rows[i]->Icon(), "T_" + p->ShownIds()[i]);
        const engine::Color c = rows[i]->iconImage->color;
        // A lit icon is pure white at full alpha; an unlit one has to differ in at least one
        // channel. The title is judged by its alpha alone.
        EXPECT_EQ(c.r == 1 && c.g == 1 && c.b == 1 && c.a == 1, lit) << i;
        EXPECT_EQ(rows[i]->titleImage->color.a == 1, lit) << i;
    }
    EXPECT_EQ(p->titleText->text(), "Trophies");
}

TEST_F(Trophies, MoreIdsThanRowsGrowThePoolAndSurplusRowsStayShown) {
    UseIds({"A", "B", "C", "D", "E", "F", "G", "H"});
    profile.User->UnlockedChallengeTrophies() = {"H"};
    TrophiesPopUp* p = Open();
    ASSERT_EQ(Rows(p).size(), 8u);
    // H is the eighth id, so the win lands on index 7, a row beyond the six that served the first
    // test.
    EXPECT_TRUE(Rows(p)[7]->Lit());
    EXPECT_EQ(Rows(p)[7]->Icon(), "T_H");

    // Closed and opened again: the same rows, none made.
    p->ClosePopUp();
    // Closing takes frames and ends with the object switched off, not destroyed, so `p` stays
    // usable across the later openings.
    RunUntil([p] { return !p->gameObject()->ActiveSelf(); });
    for (TrophyUI* r : Rows(p)) EXPECT_FALSE(r->InUse);
    const std::vector<TrophyUI*> before = Rows(p);
    Open();
    EXPECT_EQ(Rows(p), before);

    // Fewer ids: the rows beyond them are free but still shown.
    p->ClosePopUp();
    RunUntil([p] { return !p->gameObject()->ActiveSelf(); });
    UseIds({"A", "B"});
    Open();
    const auto rows = Rows(p);
    ASSERT_EQ(rows.size(), 8u);
    for (size_t i = 0; i < rows.size(); ++i) {
        // The pool keeps all eight rows: 0 and 1 serve A and B, while 2 to 7 have InUse false.
        EXPECT_EQ(rows[i]->InUse, i < 2) << i;
        EXPECT_TRUE(rows[i]->gameObject()->ActiveInHierarchy()) << i;
    }
}

TEST_F(Trophies, TheCloseButtonAndTheBackKeyCloseAndRunTheCloseActionOnce) {
    int closed = 0;
    TrophiesPopUp::DoOnClose = [&] { ++closed; };
    TrophiesPopUp* p = Open();
    TButton* close = p->closeBtn.Get();
    ASSERT_TRUE(close);
    // Raises the button's event directly. Interactable must turn false at once, as no frame runs
    // before it is checked.
    close->OnClickDown_zero.Invoke();
    p->ClosePopUp();  // a second close while closing does nothing more
    EXPECT_FALSE(p->Interactable());
    RunUntil([p] { return !p->gameObject()->ActiveSelf(); });
    EXPECT_FALSE(p->gameObject()->ActiveSelf());
    EXPECT_EQ(closed, 1);

    Open();
    EXPECT_TRUE(PopUp_Template::IsAdvancedPopUpActive(TrophiesPopUp::ALIAS));
    // The key arrives through the static BackKey event rather than a call on the pop-up. The count
    // going from 1 to 2 also shows that the close action stays set after its first run.
    BackKey::OnPress.Invoke(true);
    RunUntil([p] { return !p->gameObject()->ActiveSelf(); });
    EXPECT_FALSE(PopUp_Template::IsAdvancedPopUpActive(TrophiesPopUp::ALIAS));
    EXPECT_EQ(closed, 2);
}

TEST_F(Trophies, TheCounterReadsWonOfKnownAndFollowsTheUserRecord) {
    profile.User->UnlockedChallengeTrophies() = {"A", "C"};
    engine::GameObject* home = Make("Home", root, {1080, 1920});
    engine::GameObject* button = Make("TrophiesButton", home, {140, 140});
    button->AddComponent<engine::Image>()->SetSprite("Trophy");
    // Attach is given the home object but the counter is expected on the button, so the button and
    // its image are made first.
    trophy_counter::Attach(home);
    auto* counter = button->GetComponent<TrophyUIButton>();
    ASSERT_TRUE(counter);
    eng->RunFrame();
    EXPECT_EQ(counter->trophiesText->text(), "2/6");
    // No challenge runs: the default trophy.
    EXPECT_EQ(counter->icon->sprite ? counter->icon->sprite->name : "", "Challenge_Trophy_Default");

    profile.User->UnlockedChallengeTrophies().push_back("F");
    GEvent_OnUserDataUpdated e;
    e.FireEvent();
    // F is the third win, and the text has changed by the time FireEvent returns, without another
    // frame.
    EXPECT_EQ(counter->trophiesText->text(), "3/6");

    // Off the screen it does not listen.
    button->SetActive(false);
    profile.User->UnlockedChallengeTrophies().push_back("D");
    GEvent_OnUserDataUpdated again;
    again.FireEvent();
    EXPECT_EQ(counter->trophiesText->text(), "3/6");
    button->SetActive(true);
    // D was added while the button was off, so the text stayed at 3/6. Switching it on reads the
    // list again with no new event: A, C, F and D make 4.
    EXPECT_EQ(counter->trophiesText->text(), "4/6");
}

}  // namespace
