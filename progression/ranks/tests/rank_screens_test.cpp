// The rank screens on their own canvas over the shipped arenas and unlocks: the ranks list's
// rows and scroll position, the rank-up pop-up's close order, the arenas bar's rank-up and
// threshold, and the experience bar's widths.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/Resources.h"
#include "engine/gfx/RectTransform.h"
#include "engine/gfx/tests/ui_fixture.h"
#include "framework/GEvents.h"
#include "menus/Match3Manager.h"
#include "menus/VelmorCommands.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "progression/ranks/ArenasUIController.h"
#include "progression/ranks/NewLevelPopUp.h"
#include "progression/ranks/RankScreens.h"
#include "progression/ranks/RanksPopUp.h"
#include "progression/ranks/UIProgressionSystem.h"
#include "ui/localization/tests/InstallTable.h"
#include "ui/widgets/Panels.h"

namespace {

constexpr const char* kTable =
    "KEY,EN,ES,FR,DE,PT,RU\n"
    "<ARENA_1>,Puppy Park,Parque de cachorros,Parc des chiots,Welpenpark,Parque dos filhotes,Щенячий парк\n"
    "<ARENA_2>,Bone Beach,Playa del hueso,Plage de l'os,Knochenstrand,Praia do osso,Пляж косточек\n"
    "<ARENA_3>,Sunny Yard,Patio soleado,Cour ensoleillée,Sonnenhof,Quintal ensolarado,Солнечный двор\n"
    "<UNLOCK_VACUUM>,Vacuum booster,Potenciador aspirador,Bonus aspirateur,Staubsauger-Booster,Reforço aspirador,Бустер\n"
    "<UNLOCK_VACUUM_DES>,Sucks up a colour.,Aspira un color.,Aspire une couleur.,Saugt eine Farbe.,Aspira uma cor.,Цвет\n"
    "<RANKS_TITLE>,Ranks,Rangos,Rangs,Ränge,Ranques,Ранги\n"
    "<NEW_RANK>,New rank!,¡Nuevo rango!,Nouveau rang !,Neuer Rang!,Novo ranque!,Новый ранг!\n"
    "<UNLOCKED>,Unlocked:,Desbloqueado:,Débloqué :,Freigeschaltet:,Desbloqueado:,Открыто:\n"
    "<CONTINUE>,Continue,Continuar,Continuer,Weiter,Continuar,Дальше\n";

class RankScreensTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        InstallTable(kTable, Language::English, false);
        experience.EXP_TO_NEXT_LEVEL = {0, 100, 250, 500};
        auto& s = ProfileServices::Get();
        s.CurrentProfile = [this] { return &profile; };
        s.Experience = [this] { return &experience; };
        const auto shipped = nlohmann::ordered_json::parse(
            std::ifstream(std::string(GAME_RESOURCES_DIR) + "/Match3/Match3Settings.json"));
        auto* host = engine::GameObject::Create("Match3");
        host->AddComponent<Match3Manager>()->Initialize(
            std::make_shared<Match3Settings>(Match3Settings::FromJson(shipped)));
        RegisterRankPopUpTemplates();
    }
    void TearDown() override {
        ProfileServices::Reset();
        ::NewLevelPopUp::DoOnClose = nullptr;
        RanksPopUp::DoOnClose = nullptr;
        UiTest::TearDown();
    }
    template <class T>
    T* Open(const char* name) {
        engine::GameObject* go = engine::Instantiate(engine::Resources::LoadTemplate(name), nullptr);
        T* popUp = go->GetComponent<T>();
        popUp->InitializePopUp();
        return popUp;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) eng->RunFrame();
    }
    void Rank(int rank, int exp) {
        profile.CurrentExp(exp);  // the profile's own rank rule first, then the rank asked for
        profile.CurrentRank(rank);
    }
    Profile profile;
    Experience_RCSettings experience;
};

TEST_F(RankScreensTest, TheListShowsOneRowPerRankHighestFirstWithTheThresholdsReached) {
    Rank(2, 120);
    auto* list = Open<RanksPopUp>("Ranks/RanksPopUp");
    nlohmann::json dump;
    list->DumpState(dump);
    EXPECT_EQ(dump["rows"], (nlohmann::json{3, 2, 1}));
    EXPECT_EQ(list->PlainRows(), RanksPopUp::kPlainRows);
    EXPECT_EQ(list->UnlockRows(), RanksPopUp::kUnlockRows);
    std::map<int, nlohmann::json> rows;
    float rankOneHeight = 0;
    for (RankUI* r : engine::FindObjectsOfType<RankUI>()) {
        if (!r->gameObject()->ActiveSelf()) continue;
        r->DumpState(rows[r->Level()]);
        if (r->Level() == 1) rankOneHeight = engine::RectTransform::Of(r->gameObject())->GetHeight();
    }
    ASSERT_EQ(rows.size(), 3u);
    // Rank 3 unlocks the vacuum (the shipped unlocks): the taller row with its unlock.
    EXPECT_EQ(rows[3]["unlockTitle"], "Vacuum booster");
    EXPECT_EQ(rows[3]["title"], "3. SUNNY YARD");
    EXPECT_EQ(rows[3]["lockedPoints"], "250+");
    EXPECT_EQ(rows[3]["unlockedPoints"], "");
    EXPECT_FALSE(rows[3]["avatar"]);
    EXPECT_EQ(rows[2]["unlockedPoints"], "100+");
    EXPECT_TRUE(rows[2]["avatar"]);
    // Rank 1 begins at 0: neither threshold label.
    EXPECT_EQ(rows[1]["unlockedPoints"], "");
    EXPECT_EQ(rows[1]["lockedPoints"], "");
    EXPECT_FALSE(rows[1]["avatar"]);
    EXPECT_TRUE(rows[1]["unlock"]);
    // The content sits the offset plus rank 1's row below the view's centre, and stays there.
    EXPECT_FLOAT_EQ(rankOneHeight, RankScreens::kRowHeight);
    EXPECT_FLOAT_EQ(dump["contentY"].get<float>(), -(920 + rankOneHeight));
    Frames(40);
    EXPECT_TRUE(list->Interactable());
    EXPECT_NEAR(engine::RectTransform::Of(list->ranksContent->gameObject())->anchoredPosition.y, -(920 + rankOneHeight), 0.5);
    // The player's row is inside the view.
    auto* view = engine::RectTransform::Of(list->scrollRect->gameObject());
    for (RankUI* r : engine::FindObjectsOfType<RankUI>())
        if (r->gameObject()->ActiveSelf() && r->Level() == 2) {
            const float y = view->InverseTransformPoint(engine::RectTransform::Of(r->gameObject())->position()).y;
            EXPECT_GT(y, -RankScreens::kViewHeight / 2);
            EXPECT_LT(y, RankScreens::kViewHeight / 2);
        }
}

TEST_F(RankScreensTest, ALongerTableGrowsThePoolsAndClosingReleasesTheRowsBeforeItsCallback) {
    experience.EXP_TO_NEXT_LEVEL = {0, 100, 250, 450, 700, 1000, 1400, 1900, 2500, 3200, 4000, 5000};
    Rank(1, 0);
    auto* list = Open<RanksPopUp>("Ranks/RanksPopUp");
    // Eleven ranks: 3, 5 and 8 unlock something, the other eight are plain rows.
    EXPECT_EQ(list->PlainRows(), 8);
    EXPECT_EQ(list->UnlockRows(), 3);
    nlohmann::json dump;
    list->DumpState(dump);
    EXPECT_EQ(dump["rows"], (nlohmann::json{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_FLOAT_EQ(dump["contentY"].get<float>(), -920);
    Frames(40);
    int closed = 0;
    bool rowsHiddenFirst = false;
    RanksPopUp::DoOnClose = [&] {
        ++closed;
        nlohmann::json d;
        list->DumpState(d);
        rowsHiddenFirst = d["rows"].empty();
    };
    list->ClosePopUp();
    EXPECT_EQ(closed, 0);  // after the exit animation
    Frames(60);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(rowsHiddenFirst);
    EXPECT_FALSE(list->gameObject()->ActiveSelf());
    // Reopened, the rows come from the pools again.
    list->gameObject()->SetActive(true);
    list->InitializePopUp();
    EXPECT_EQ(list->PlainRows(), 8);
}

TEST_F(RankScreensTest, TheRankUpPopUpRunsItsCloseActionBeforeTheExitAnimation) {
    Rank(3, 260);
    auto* popUp = Open<ranks::NewLevelPopUp>("Ranks/NewLevelPopUp");
    nlohmann::json dump;
    popUp->DumpState(dump);
    EXPECT_EQ(dump["arenaName"], "3. SUNNY YARD");
    EXPECT_EQ(dump["arena"], "Arena_03");
    EXPECT_TRUE(dump["unlockShown"]);
    EXPECT_EQ(dump["unlockName"], "Vacuum booster");
    Frames(40);
    int runs = 0;
    bool stillShown = false;
    ::NewLevelPopUp::DoOnClose = [&] {
        ++runs;
        stillShown = popUp->gameObject()->ActiveSelf();
    };
    popUp->ClosePopUp();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(stillShown);
    Frames(60);
    EXPECT_FALSE(popUp->gameObject()->ActiveSelf());
    EXPECT_TRUE(static_cast<bool>(::NewLevelPopUp::DoOnClose));  // kept
    // A rank without an unlock hides the group.
    Rank(2, 120);
    popUp->gameObject()->SetActive(true);
    popUp->InitializePopUp();
    popUp->DumpState(dump);
    EXPECT_FALSE(dump["unlockShown"]);
}

TEST_F(RankScreensTest, TheArenasBarStartsARankUpFromTheRankBelowAndTurnsToTheNewOne) {
    Rank(3, 300);  // two ranks up in one match: from rank 2, not from rank 1
    ArenasUIController* bar = arenas_bar::Build(root);
    Frames(1);
    bool done = false;
    bar->Initialize(true).Then([&](const engine::Task<void>&) { done = true; });
    EXPECT_EQ(bar->ShownRank(), 2);
    EXPECT_EQ(bar->arenaName->text(), "2. BONE BEACH");
    EXPECT_EQ(bar->nextLevelAmount->text(), "250");
    EXPECT_EQ(bar->anim->GetCurrentAnimatorStateInfo(0).name, "NewLevel");
    // A language change during the animation re-translates the current rank's title.
    Localization::ChangeLanguage(Language::Spanish);
    EXPECT_EQ(bar->arenaName->text(), "3. PATIO SOLEADO");
    Localization::ChangeLanguage(Language::English);
    Frames(70);  // a second: the bar turns to the new rank
    EXPECT_EQ(bar->ShownRank(), 3);
    EXPECT_EQ(bar->nextLevelAmount->text(), "500");
    EXPECT_FALSE(done);
    Frames(25);  // 1.5 s: the start-up goes on
    EXPECT_TRUE(done);
    // Without a rank-up the task is done at once; a rank past the table shows its last entry.
    Rank(7, 900);
    bool atOnce = false;
    bar->Initialize(false).Then([&](const engine::Task<void>&) { atOnce = true; });
    EXPECT_TRUE(atOnce);
    EXPECT_EQ(bar->nextLevelAmount->text(), "500");
}

TEST_F(RankScreensTest, TheExperienceBarGuardsAZeroEntryAndRanksPastTheTable) {
    struct Case {
        std::vector<int> table;
        int rank, exp;
        float fill;  // of the 430-wide track
    } cases[] = {
        {{0, 100, 250, 500}, 1, 50, 215},     // 50 of 100
        {{0, 100, 250, 500}, 2, 125, 215},    // 125 of 250
        {{0, 100, 250, 500}, 9, 250, 215},    // past the table: its last entry, 250 of 500
        {{0, 100, 250, 500}, 3, 900, 430},    // more than the rank's end: a full bar, not more
        {{0, 0, 250}, 1, 40, 0},              // a 0 entry: no width per point, no division
        {{}, 1, 40, 0},                       // no table at all
    };
    for (const Case& c : cases) {
        experience.EXP_TO_NEXT_LEVEL = c.table;
        Rank(c.rank, c.exp);
        arenas_bar::Build(root);
        Frames(1);
        UIProgressionSystem* bar = nullptr;
        for (UIProgressionSystem* b : engine::FindObjectsOfType<UIProgressionSystem>()) bar = b;
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(std::isfinite(bar->_expWidth));
        EXPECT_NEAR(bar->FillWidth(), c.fill, 0.01) << c.rank << " " << c.exp;
        engine::DestroyImmediate(bar->gameObject()->Parent());
    }
}

TEST_F(RankScreensTest, TheExperienceBarGrowsOnTheExperienceEventAndEmptiesAfterARankUp) {
    Rank(1, 50);
    arenas_bar::Build(root);
    Frames(1);
    UIProgressionSystem* bar = UIProgressionSystem::Instance();
    ASSERT_NE(bar, nullptr);
    EXPECT_NEAR(bar->FillWidth(), 215, 0.01);
    GEvent_Data_Exp grow;
    grow.exp = 80;
    grow.level = 1;
    grow.FireEvent();
    Frames(40);
    EXPECT_NEAR(bar->FillWidth(), 344, 0.01);
    Rank(2, 130);
    GEvent_Data_Exp up;
    up.exp = 130;
    up.level = 2;
    up.newLevel = true;
    up.FireEvent();
    Frames(10);
    EXPECT_GT(bar->FillWidth(), 344);
    Frames(70);
    EXPECT_NEAR(bar->FillWidth(), 0, 0.01);
    EXPECT_EQ(bar->GetLevelText()->text(), "2");
    EXPECT_EQ(bar->_nextLevelText->text(), "3");
}

}  // namespace
