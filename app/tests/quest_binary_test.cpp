// The quest list on the game binary with scripted input only: a returning player whose profile
// holds quests waiting {7, 2}, active {5} and collected {1} taps the home screen's quest button;
// the list shows 2, 7, a separator, 5, a separator, 1; a tap on the collect button of quest 2
// credits its coins and moves it to the collected group; a second tap there collects nothing;
// Escape closes the list. Portrait and landscape, checked in the state dump and at known pixels
// of the screenshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/tests/BinaryRuns.h"
#include "app/tests/ScreenRuns.h"
#include "app/tests/GameRun.h"
#include "app/tests/HomeFixture.h"
#include "app/tests/QuestSeed.h"
#include "gameflow/flow/GameFlow.h"
#include "player/profile/CurrencyManager.h"

namespace {

using gametest::Pixel;

// The plates of the three row states: bright gold (reward waiting), cream (active), lilac grey
// (collected).
bool Gold(Pixel p) { return p.r > 220 && p.g > 150 && p.b < 120; }
bool Cream(Pixel p) { return p.r > 220 && p.g > 210 && p.b > 170; }
bool Lilac(Pixel p) { return p.b > p.g + 10 && p.r > 150 && p.b > 180 && p.g < 215; }

class QuestBinary : public gametest::ScreenRuns {
  protected:
    void SetUp() override {
        UseScreen();
        int token = 0;
        CipherSettings::Forget();
        GEvent_GF_AfterSplash::RegisterListener(
            [](GEvent_GF_AfterSplash&) {
                Profile& p = *GameFlow_Template::i()->Profile;
                p.CurrentRank(5);
                p.CompleteTutorial("AvatarTip");
                CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, 4);
                questtest::SeedQuests();
            },
            &token);
        EXPECT_EQ(gametest::RunAndReset({"--headless", "--frames", "1200", "--stop-at-menu", "--data-dir",
                                         Prepared().string()}),
                  0);
        GEvent_GF_AfterSplash::UnregisterListener(&token);
    }
    int Game(const std::string& name, int frames, const std::string& input) {
        return BinaryRuns::Game(name, {"--frames", std::to_string(frames)}, input);
    }
    void Keep(const std::string& name) const { BinaryRuns::Keep(Shot(name), "quests-" + name + "-" + GetParam().name); }
    // The screen point (origin bottom left) of the object `part` under the row of the quest `id`
    // (the row itself for ""). Rows share one path: the row is found by its quest, its parts
    // among the objects that follow it in the dump.
    static std::pair<int, int> RowPart(const nlohmann::json& dump, int id, const std::string& part) {
        for (const auto& s : dump["scenes"]) {
            const auto& objects = s["objects"];
            for (std::size_t i = 0; i < objects.size(); ++i) {
                const auto& row = objects[i];
                if (!row.value("activeInHierarchy", false)) continue;
                bool match = false;
                for (const auto& c : row["components"])
                    if (c["type"] == "QuestSlate" && c.value("quest", 0) == id) match = true;
                if (!match) continue;
                const std::string want = row["path"].get<std::string>() + part;
                for (std::size_t j = i; j < objects.size(); ++j) {
                    if (objects[j]["path"] != want) continue;
                    for (const auto& c : objects[j]["components"])
                        if (c["type"] == "engine::RectTransform")
                            return {static_cast<int>(c["worldPosition"][0].get<double>()),
                                    static_cast<int>(c["worldPosition"][1].get<double>())};
                }
            }
        }
        ADD_FAILURE() << "no row of quest " << id << " with " << part;
        return {0, 0};
    }
    static nlohmann::json List(const nlohmann::json& dump) { return hometest::One(dump, "QuestUIManager"); }
    static bool ListOpen(const nlohmann::json& dump) {
        for (const auto& [path, c] : gametest::Components(dump, "QuestUIManager"))
            if (const nlohmann::json* o = gametest::FindObject(dump, path); o && o->value("activeInHierarchy", false))
                return true;
        return false;
    }
    float Scale() const { return std::min(GetParam().w / 1080.f, GetParam().h / 1920.f); }
};

TEST_P(QuestBinary, TheHomeButtonOpensTheSortedListATapCollectsOnceAndEscapeClosesIt) {
    constexpr int kHome = 600, kOpened = 720, kCollect = 740, kCollected = 840, kAgain = 860, kAfter = 960,
                  kEscape = 980, kClosed = 1060;
    ASSERT_EQ(Game("home", kHome, ""), 0) << Log("home");
    const nlohmann::json home = gametest::LoadDump(Dump("home"));
    ASSERT_EQ(home["activeScene"], "Menu") << Log("home");
    const int coins = Money(home);
    const std::string open = Tap(kHome, Where(home, "/PopUpButtons/QuestButton"));

    ASSERT_EQ(Game("open", kOpened, open), 0) << Log("open");
    const nlohmann::json opened = gametest::LoadDump(Dump("open"));
    ASSERT_TRUE(ListOpen(opened)) << Log("open");
    const nlohmann::json list = List(opened);
    EXPECT_TRUE(list["clickable"]) << list;
    EXPECT_EQ(list["shown"], (std::vector<int>{2, 7, 0, 5, 0, 1})) << list;
    EXPECT_TRUE(gametest::ShowsText(opened, "Quests"));
    EXPECT_TRUE(gametest::ShowsText(opened, "In progress"));
    EXPECT_TRUE(gametest::ShowsText(opened, "Collected"));
    EXPECT_TRUE(gametest::ShowsText(opened, "Collect " + std::to_string(questtest::kReward2)));
    Keep("open");
    {
        const gametest::Shot shot(Shot("open"));
        ASSERT_TRUE(shot.Loaded());
        // Each row's plate left of its title (the title starts 36 units in from the row's edge).
        const int in = static_cast<int>(412 * Scale());
        auto plate = [&](int id) {
            const auto [x, y] = RowPart(opened, id, "");
            return shot.AtUp(x - in, y);
        };
        EXPECT_TRUE(Gold(plate(2))) << Str(plate(2));
        EXPECT_TRUE(Gold(plate(7))) << Str(plate(7));
        EXPECT_TRUE(Cream(plate(5))) << Str(plate(5));
        EXPECT_TRUE(Lilac(plate(1))) << Str(plate(1));
        // The collect button's green.
        const auto [bx, by] = RowPart(opened, 2, "/Collect/CollectButton");
        const Pixel green = shot.AtUp(bx + static_cast<int>(140 * Scale()), by);
        EXPECT_TRUE(green.g > green.r + 40 && green.g > green.b + 20) << Str(green);
    }

    const std::string collect = open + Tap(kCollect, RowPart(opened, 2, "/Collect/CollectButton"));
    ASSERT_EQ(Game("collected", kCollected, collect), 0) << Log("collected");
    const nlohmann::json collected = gametest::LoadDump(Dump("collected"));
    EXPECT_EQ(List(collected)["shown"], (std::vector<int>{7, 0, 5, 0, 1, 2})) << List(collected);
    EXPECT_EQ(Money(collected), coins + questtest::kReward2) << Log("collected");
    Keep("collected");

    // The same point again: the row there now is quest 7's, still waiting; a tap on the collected
    // row of quest 2 collects nothing.
    const std::string again = collect + Tap(kAgain, RowPart(collected, 2, ""));
    ASSERT_EQ(Game("again", kAfter, again), 0) << Log("again");
    const nlohmann::json after = gametest::LoadDump(Dump("again"));
    EXPECT_EQ(List(after)["shown"], (std::vector<int>{7, 0, 5, 0, 1, 2}));
    EXPECT_EQ(Money(after), coins + questtest::kReward2);

    ASSERT_EQ(Game("closed", kClosed, again + std::to_string(kEscape) + " key Escape\n"), 0) << Log("closed");
    const nlohmann::json closed = gametest::LoadDump(Dump("closed"));
    EXPECT_EQ(closed["activeScene"], "Menu");
    EXPECT_FALSE(ListOpen(closed));
}

INSTANTIATE_TEST_SUITE_P(Screens, QuestBinary, gametest::BothScreens(), gametest::ScreenName);

}  // namespace
