// The challenge screens on the game binary with scripted input only: a returning player of rank 5
// whose last won matches brought the running challenge's points between its second and third
// steps comes home; the start-up shows the challenge button with a badge of two and opens the
// track by itself, its first two steps waiting to be claimed; a tap claims the first (the coins or
// the reward credited, the step claimed, stored in the profile), Escape closes the track and the
// badge counts one; a tap on the button opens the track again. Portrait and landscape, checked in
// the state dump and at known pixels of the screenshots.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/tests/BinaryRuns.h"
#include "app/tests/GameRun.h"
#include "app/tests/HomeFixture.h"
#include "engine/tests/TempDir.h"
#include "gameflow/flow/GameFlow.h"
#include "player/profile/CurrencyManager.h"
#include "engine/Routine.h"
#include "menus/MenuController.h"
#include "progression/challenges/ChallengesManager.h"
#include "progression/challengescreens/ChallengesPopUp.h"

namespace {

namespace fs = std::filesystem;
using gametest::Pixel;

struct Screen {
    const char* name;
    int w, h;
};

engine::Routine CloseTheTrack() {
    ChallengesPopUp* p = nullptr;
    for (int i = 0; i < 1200 && !(p && p->Interactable()); ++i) {
        for (ChallengesPopUp* c : engine::FindObjectsOfType<ChallengesPopUp>())
            if (c->gameObject()->ActiveInHierarchy()) p = c;
        co_await engine::NextFrame();
    }
    if (p) p->ClosePopUp();
}

class ChallengeScreensBinary : public ::testing::TestWithParam<Screen>, protected gametest::BinaryRuns {
  protected:
    void SetUp() override {
        screen = {"--screen", std::to_string(GetParam().w) + "x" + std::to_string(GetParam().h)};
        int token = 0;
        CipherSettings::Forget();
        GEvent_GF_AfterSplash::RegisterListener(
            [this](GEvent_GF_AfterSplash&) {
                Profile& p = *GameFlow_Template::i()->Profile;
                p.CurrentRank(5);
                p.CompleteTutorial("AvatarTip");
                CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, 4);
                ChallengesManager* m = ChallengesManager::i();
                ASSERT_TRUE(m && m->CurrentChallenge()) << "a challenge runs every month of the shipped list";
                steps = m->CurrentChallenge()->StepPoints();
                ASSERT_GE(steps.size(), 3u);
                // What the won matches brought, as the experience system adds it.
                m->AddChallengePoints((steps[1] + steps[2]) / 2, true);
            },
            &token);
        // The start-up opens the track: it is closed, so that the start-up ends before the run does.
        GEvent_InitializeBackground::RegisterListener(
            [](GEvent_InitializeBackground&) {
                if (MenuController* m = MenuController::i()) m->StartCoroutine(CloseTheTrack());
            },
            &token);
        EXPECT_EQ(gametest::RunAndReset({"--headless", "--frames", "1200", "--stop-at-menu", "--data-dir",
                                         Prepared().string()}),
                  0);
        GEvent_GF_AfterSplash::UnregisterListener(&token);
        GEvent_InitializeBackground::UnregisterListener(&token);
    }
    int Game(const std::string& name, int frames, const std::string& input) {
        return BinaryRuns::Game(name, {"--frames", std::to_string(frames)}, input);
    }
    void Keep(const std::string& name) const {
        BinaryRuns::Keep(Shot(name), "challenges-" + name + "-" + GetParam().name);
    }
    // The screen points (origin bottom left) of the active objects whose path holds `part` and
    // ends with `end`, in dump order.
    static std::vector<std::pair<int, int>> Points(const nlohmann::json& dump, const std::string& part,
                                                   const std::string& end) {
        std::vector<std::pair<int, int>> out;
        for (const auto& s : dump["scenes"])
            for (const auto& o : s["objects"]) {
                const std::string path = o["path"];
                if (!o.value("activeInHierarchy", false) || path.find(part) == std::string::npos ||
                    path.size() < end.size() || path.compare(path.size() - end.size(), end.size(), end) != 0)
                    continue;
                for (const auto& c : o["components"])
                    if (c["type"] == "engine::RectTransform")
                        out.emplace_back(static_cast<int>(c["worldPosition"][0].get<double>()),
                                         static_cast<int>(c["worldPosition"][1].get<double>()));
            }
        return out;
    }
    static bool PopUpActive(const nlohmann::json& dump) {
        for (const auto& [path, c] : gametest::Components(dump, "ChallengesPopUp"))
            if (const nlohmann::json* o = gametest::FindObject(dump, path); o && o->value("activeInHierarchy", false))
                return true;
        return false;
    }
    std::vector<int> steps;
};

std::string Str(Pixel p) { return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b); }
// The gold face of a step waiting to be claimed, the muted violet of a locked one.
bool GoldFace(Pixel p) { return p.r > 200 && p.g > 140 && p.b < 170; }
bool Violet(Pixel p) { return p.b > p.g + 20 && p.r < 160; }

TEST_P(ChallengeScreensBinary, TheStartUpOpensTheTrackAClaimStoresItEscapeClosesTheButtonOpensItAgain) {
    // The claim shows its reward in the chest (frame 760), which closes by itself some six
    // seconds later; the track is then closed and opened again.
    constexpr int kOpened = 700, kClaimed = 760, kEscape = 1180, kClosed = 1260, kReopen = 1280, kReopened = 1380;
    ASSERT_EQ(Game("home", kOpened, ""), 0) << Log("home");
    const nlohmann::json home = gametest::LoadDump(Dump("home"));
    ASSERT_EQ(home["activeScene"], "Menu") << Log("home");
    const nlohmann::json button = hometest::One(home, "ChallengesUIController");
    EXPECT_TRUE(button["shown"]) << button;
    EXPECT_EQ(button["badge"], "2") << button;
    EXPECT_EQ(button["claimed"], 0);
    const int points = (steps[1] + steps[2]) / 2;
    EXPECT_EQ(button["challengePoints"], points);
    EXPECT_EQ(button["points"], std::to_string(points - steps[1]) + "/" + std::to_string(steps[2] - steps[1]));
    const nlohmann::json track = hometest::One(home, "ChallengesPopUp");
    ASSERT_TRUE(track["interactable"]) << track;
    ASSERT_GE(track["steps"].size(), 3u);
    EXPECT_EQ(track["steps"][0], "TO_RECLAIM");
    EXPECT_EQ(track["steps"][1], "TO_RECLAIM");
    EXPECT_EQ(track["steps"][2], "LOCKED");
    const auto cards = Points(home, "/Track/Content/Steps/", "/Card");
    ASSERT_GE(cards.size(), 3u);
    Keep("home");
    {
        const gametest::Shot shot(Shot("home"));
        ASSERT_TRUE(shot.Loaded());
        const float scale = std::min(GetParam().w / 1080.f, GetParam().h / 1920.f);
        // The card's face right of its reward's icon (the first card may be cut on the left).
        const int left = static_cast<int>(88 * scale), up = static_cast<int>(60 * scale);
        for (int i : {0, 1}) {
            const Pixel p = shot.AtUp(cards[i].first + left, cards[i].second + up);
            EXPECT_TRUE(GoldFace(p)) << i << ": " << Str(p);
        }
        const Pixel locked = shot.AtUp(cards[2].first + left, cards[2].second + up);
        EXPECT_TRUE(Violet(locked)) << Str(locked);
    }

    const std::string claim = Tap(kOpened, cards[0]);
    ASSERT_EQ(Game("claimed", kClaimed, claim), 0) << Log("claimed");
    const nlohmann::json claimed = gametest::LoadDump(Dump("claimed"));
    EXPECT_EQ(hometest::One(claimed, "ChallengesUIController")["claimed"], 1);
    const nlohmann::json after = hometest::One(claimed, "ChallengesPopUp");
    ASSERT_GE(after["steps"].size(), 3u);
    EXPECT_EQ(after["steps"][0], "CLAIMED");
    EXPECT_EQ(after["steps"][1], "TO_RECLAIM");
    // The step's reward in the reward chest over the track.
    const nlohmann::json chest = hometest::One(claimed, "ChestPopUp");
    EXPECT_EQ(chest["title"], "Collect") << chest;
    EXPECT_EQ(chest["layout"], "Q1") << chest;
    Keep("claimed");

    const std::string escape = claim + std::to_string(kEscape) + " key Escape\n";
    ASSERT_EQ(Game("closed", kClosed, escape), 0) << Log("closed");
    const nlohmann::json closed = gametest::LoadDump(Dump("closed"));
    EXPECT_EQ(closed["activeScene"], "Menu");
    EXPECT_FALSE(PopUpActive(closed));
    const nlohmann::json badge = hometest::One(closed, "ChallengesUIController");
    EXPECT_EQ(badge["badge"], "1") << badge;
    Keep("closed");
    const auto buttonAt = Points(closed, "/Arena/ChallengesUI", "/ChallengeButton");
    ASSERT_EQ(buttonAt.size(), 1u);
    const auto badgeAt = Points(closed, "/ChallengeButton", "/Badge");
    ASSERT_EQ(badgeAt.size(), 1u);
    {
        // The red badge on the button's corner (left of its white count).
        const gametest::Shot shot(Shot("closed"));
        ASSERT_TRUE(shot.Loaded());
        const float scale = std::min(GetParam().w / 1080.f, GetParam().h / 1920.f);
        const Pixel red = shot.AtUp(badgeAt[0].first - static_cast<int>(22 * scale), badgeAt[0].second);
        EXPECT_TRUE(red.r > 180 && red.g < 110 && red.b < 120) << Str(red);
    }

    ASSERT_EQ(Game("reopened", kReopened, escape + Tap(kReopen, buttonAt[0])), 0) << Log("reopened");
    const nlohmann::json reopened = gametest::LoadDump(Dump("reopened"));
    EXPECT_TRUE(PopUpActive(reopened));
    const nlohmann::json again = hometest::One(reopened, "ChallengesPopUp");
    EXPECT_TRUE(again["interactable"]);
    ASSERT_GE(again["steps"].size(), 2u);
    EXPECT_EQ(again["steps"][0], "CLAIMED");
    EXPECT_EQ(again["steps"][1], "TO_RECLAIM");
}

INSTANTIATE_TEST_SUITE_P(Screens, ChallengeScreensBinary,
                         ::testing::Values(Screen{"portrait", 1080, 1920}, Screen{"landscape", 1920, 1080}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
