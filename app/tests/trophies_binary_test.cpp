// The trophies on the game binary with scripted input only: a returning player who won two
// challenges' trophies sees "2/12" on the home screen's trophy button; a tap on it opens the
// trophies pop-up with the twelve known challenges, exactly those two lit; Escape closes it.
// Portrait and landscape, checked in the state dump and at known pixels of the screenshots.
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

namespace {

namespace fs = std::filesystem;
using gametest::Pixel;

struct Screen {
    const char* name;
    int w, h;
};

class TrophiesBinary : public ::testing::TestWithParam<Screen>, protected gametest::BinaryRuns {
  protected:
    void SetUp() override {
        screen = {"--screen", std::to_string(GetParam().w) + "x" + std::to_string(GetParam().h)};
        // A player past the tutorial, rank 5, who won the March and December trophies.
        int token = 0;
        CipherSettings::Forget();
        GEvent_GF_AfterSplash::RegisterListener(
            [](GEvent_GF_AfterSplash&) {
                Profile& p = *GameFlow_Template::i()->Profile;
                p.CurrentRank(5);
                p.CompleteTutorial("AvatarTip");
                CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, 4);
                p.UnlockTrophy("CHEESE_RUN");
                p.UnlockTrophy("FROST_FEAST");
            },
            &token);
        EXPECT_EQ(gametest::RunAndReset({"--headless", "--frames", "1200", "--stop-at-menu", "--data-dir",
                                         Prepared().string()}),
                  0);
        GEvent_GF_AfterSplash::UnregisterListener(&token);
    }
    // The centres of the pop-up's trophy cards, in row order.
    static std::vector<std::pair<int, int>> Cards(const nlohmann::json& dump) {
        std::vector<std::pair<int, int>> out;
        for (const auto& s : dump["scenes"])
            for (const auto& o : s["objects"]) {
                const std::string path = o["path"];
                const std::string card = "/Window/Trophies/Trophy";
                const auto at = path.find(card);
                if (!o.value("activeInHierarchy", false) || at == std::string::npos ||
                    path.find('/', at + card.size()) != std::string::npos)
                    continue;
                for (const auto& c : o["components"])
                    if (c["type"] == "engine::RectTransform")
                        out.emplace_back(static_cast<int>(c["worldPosition"][0].get<double>()),
                                         static_cast<int>(c["worldPosition"][1].get<double>()));
            }
        return out;
    }
};

[[maybe_unused]] void PrintPaths(const nlohmann::json& dump, const std::string& part) {
    for (const auto& s : dump["scenes"])
        for (const auto& o : s["objects"])
            if (o["path"].get<std::string>().find(part) != std::string::npos) std::printf("%s\n", o["path"].get<std::string>().c_str());
}

// A lit trophy's gold (or its tint) against the dark silhouette of one not won.
bool Bright(Pixel p) { return p.r + p.g + p.b > 420; }
bool Dark(Pixel p) { return p.r + p.g + p.b < 330; }
std::string Str(Pixel p) { return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b); }

TEST_P(TrophiesBinary, TheHomeButtonCountsTheTrophiesAndOpensThemEscapeCloses) {
    constexpr int kTap = 420, kOpen = 520, kEscape = 530, kClosed = 620;
    ASSERT_EQ(Game("home", {"--frames", std::to_string(kTap)}, ""), 0) << Log("home");
    const nlohmann::json home = gametest::LoadDump(Dump("home"));
    ASSERT_EQ(home["activeScene"], "Menu") << Log("home");
    const nlohmann::json counter = hometest::One(home, "TrophyUIButton");
    EXPECT_EQ(counter["text"], "2/12");
    EXPECT_TRUE(counter["listening"]);
    const auto button = Where(home, "/TrophiesButton");
    {
        // The running challenge's trophy on the button, the gold-rimmed counter below it.
        const gametest::Shot shot(Shot("home"));
        ASSERT_TRUE(shot.Loaded());
        Keep(Shot("home"), std::string("trophies-home-") + GetParam().name);
        const Pixel cup = shot.AtUp(button.first, button.second + 10);
        EXPECT_TRUE(cup.r > 150 && cup.g > 120) << Str(cup);
    }

    const std::string open = Tap(kTap, button);
    ASSERT_EQ(Game("open", {"--frames", std::to_string(kOpen)}, open), 0) << Log("open");
    const nlohmann::json shown = gametest::LoadDump(Dump("open"));
    const nlohmann::json popup = hometest::One(shown, "TrophiesPopUp");
    EXPECT_TRUE(popup["interactable"]) << popup;
    EXPECT_EQ(popup["ids"].size(), 12u);
    EXPECT_EQ(popup["pool"], 12);
    EXPECT_EQ(popup["litIcons"], (nlohmann::json{"Challenge_Trophy_CHEESE_RUN", "Challenge_Trophy_FROST_FEAST"}));
    EXPECT_TRUE(gametest::ShowsText(shown, "Trophies"));
    EXPECT_TRUE(gametest::ShowsText(shown, "Cheese Run"));
    Keep(Shot("open"), std::string("trophies-popup-") + GetParam().name);
    const auto cards = Cards(shown);
    if (cards.size() != 12u) PrintPaths(shown, "Trophies");
    ASSERT_EQ(cards.size(), 12u);
    {
        const gametest::Shot shot(Shot("open"));
        ASSERT_TRUE(shot.Loaded());
        // Card 3 (CHEESE_RUN) and card 12 (FROST_FEAST) lit, cards 1 and 6 not: a point on the
        // cup's body, left of its emblem, above the card's centre.
        const float scale = std::min(GetParam().w / 1080.f, GetParam().h / 1920.f);
        const int left = static_cast<int>(44 * scale), up = static_cast<int>(96 * scale);
        for (int i : {2, 11}) {
            const Pixel p = shot.AtUp(cards[i].first - left, cards[i].second + up);
            EXPECT_TRUE(Bright(p)) << i << ": " << Str(p);
        }
        for (int i : {0, 5}) {
            const Pixel p = shot.AtUp(cards[i].first - left, cards[i].second + up);
            EXPECT_TRUE(Dark(p)) << i << ": " << Str(p);
        }
    }

    ASSERT_EQ(Game("closed", {"--frames", std::to_string(kClosed)}, open + std::to_string(kEscape) + " key Escape\n"), 0)
        << Log("closed");
    const nlohmann::json closed = gametest::LoadDump(Dump("closed"));
    EXPECT_EQ(closed["activeScene"], "Menu") << "Escape closed the pop-up, it did not leave the home screen";
    bool popupActive = false;
    for (const auto& [path, c] : gametest::Components(closed, "TrophiesPopUp")) {
        const nlohmann::json* o = gametest::FindObject(closed, path);
        popupActive = popupActive || (o && (*o).value("activeInHierarchy", false));
    }
    EXPECT_FALSE(popupActive);
}

INSTANTIATE_TEST_SUITE_P(Screens, TrophiesBinary,
                         ::testing::Values(Screen{"portrait", 1080, 1920}, Screen{"landscape", 1920, 1080}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
