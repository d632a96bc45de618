// The hack panel on the game binary of a development build, scripted input only: a returning
// player searches from the home screen and meets the computer; in the match, the "Hacks" button
// opens the panel (both of the player's helpers at the largest count, the computer's untouched),
// the blue colour button turns the special-tile buttons blue, a booster button fills the first
// slot, a special-tile button closes the panel and the next tap on a cell writes that tile, and
// Escape closes the open panel without leaving the match. Portrait and landscape.
#include <gtest/gtest.h>

#include <climits>
#include <nlohmann/json.hpp>
#include <string>

#include "app/tests/BinaryRuns.h"
#include "app/tests/ScreenRuns.h"
#include "app/tests/GameRun.h"
#include "app/tests/HomeFixture.h"

namespace {

using gametest::Pixel;

class HacksBinary : public gametest::ScreenRuns {
  protected:
    static nlohmann::json Hacks(const nlohmann::json& dump) { return gametest::RequireComponent(dump, "HacksPannel"); }
    // The sprite a tile's picture shows.
    static std::string TileSprite(const nlohmann::json& dump, const std::string& tile) {
        const nlohmann::json* o = gametest::FindObject(dump, "GameCanvas/Column/Board/" + tile + "/Icon/BaseIcon");
        if (!o) return "";
        for (const auto& c : (*o)["components"])
            if (c["type"] == "engine::Image") return c.value("sprite", "");
        return "";
    }
};

TEST_P(HacksBinary, TheMatchsHacksButtonOpensThePanelWhoseButtonsHackThisDevicesMatch) {
    const gametest::ScreenShape s = GetParam();
    // The home screen's Play and the booster card's Play; the computer comes after the search.
    const nlohmann::json home = Run("home", 320);
    ASSERT_EQ(home["activeScene"], "Menu") << Log("home");
    input += Tap(330, Where(home, "/PlayButton"));
    const nlohmann::json cards = Run("cards", 415);
    input += Tap(420, Where(cards, "/Play"));
    const nlohmann::json match = Run("match", 1800);
    ASSERT_EQ(match["activeScene"], "Game") << Log("match");
    // The opening is over: the board takes taps.
    const nlohmann::json* blocker = gametest::FindObject(match, "GameCanvas/Column/BoardBlocker");
    ASSERT_TRUE(blocker);
    ASSERT_FALSE((*blocker).value("activeInHierarchy", true));
    EXPECT_FALSE(Hacks(match).value("open", true));
    EXPECT_TRUE(gametest::ShowsText(match, "Hacks"));

    input += Tap(1810, Where(match, "Column/Hacks/HacksButton"));
    const nlohmann::json open = Run("open", 1840);
    const nlohmann::json h = Hacks(open);
    ASSERT_TRUE(h.value("open", false)) << h;
    EXPECT_EQ(h["localHelpers"], (nlohmann::json{INT_MAX, INT_MAX}));
    EXPECT_EQ(h["opponentHelpers"], Hacks(match)["opponentHelpers"]);
    EXPECT_NE(h["opponentHelpers"][0], INT_MAX);
    for (const char* text : {"Booster", "Colour", "Special tile", "Close"}) EXPECT_TRUE(gametest::ShowsText(open, text)) << text;
    Keep(Shot("open"), std::string("hacks-") + s.name);
    {
        // The purple panel over the board, its red Close button at the bottom, the orange
        // Hacks button below it; the column is scaled to fit the screen.
        const float k = std::min(s.w / 1080.f, s.h / 1920.f);
        const int cx = s.w / 2, cy = s.h / 2;
        const gametest::Shot shot(Shot("open"));
        ASSERT_TRUE(shot.Loaded());
        const auto at = [&](float x, float y) { return shot.AtUp(cx + int(x * k), cy + int(y * k)); };
        const Pixel panel = at(350, -120 + 580 - 175);   // right of the "Booster" heading
        EXPECT_TRUE(panel.b > 120 && panel.b > panel.g + 40) << Str(panel);
        const Pixel close = at(-150, -120 - 580 + 110);
        EXPECT_TRUE(close.r > 170 && close.r > close.g + 60) << Str(close);
        const Pixel toggle = at(-100, -960 + 120);
        EXPECT_TRUE(toggle.r > 200 && toggle.g > 90 && toggle.b < 100) << Str(toggle);
    }

    // Blue, then the black hole, then the L-shaped special tile, then a cell.
    input += Tap(1850, Where(open, "HacksPannel/Colors/Color1"));
    input += Tap(1870, Where(open, "HacksPannel/Boosters/Booster_Agujero Negro"));
    const nlohmann::json blue = Run("blue", 1900);
    EXPECT_EQ(Hacks(blue)["transformSprites"],
              (nlohmann::json{"Tile_Azul", "Tile_Azul_Horizontal4", "Tile_Azul_Vertical4", "Tile_Azul_Horizontal5",
                              "Tile_Azul_L212", "Tile_Azul_T32"}));
    EXPECT_EQ(Hacks(blue)["booster"], "Agujero Negro");
    EXPECT_EQ(Hacks(blue)["boosterPoints"], Hacks(blue)["boosterPointsMax"]);
    EXPECT_GT(Hacks(blue)["boosterPointsMax"].get<int>(), 0);
    input += Tap(1910, Where(blue, "HacksPannel/Transforms/Transform_L212"));
    const nlohmann::json armed = Run("armed", 1940);
    EXPECT_FALSE(Hacks(armed).value("open", true));
    EXPECT_TRUE(Hacks(armed).value("pickArmed", false));
    {
        // A tile's point is its top-left corner: the tap goes to its middle (136 wide).
        const float k = std::min(s.w / 1080.f, s.h / 1920.f);
        const auto [x, y] = Where(armed, "Board/X: 3, Y:4");
        input += Tap(1950, {x + int(68 * k), y - int(68 * k)});
    }
    const nlohmann::json written = Run("written", 1980);
    EXPECT_FALSE(Hacks(written).value("pickArmed", true));
    EXPECT_EQ(TileSprite(written, "X: 3, Y:4"), "Tile_Azul_L212");

    // Escape closes the open panel, and only the panel: the match goes on, no surrender asked.
    input += Tap(1990, Where(written, "Column/Hacks/HacksButton"));
    input += "2020 key Escape\n";
    const nlohmann::json escaped = Run("escaped", 2060);
    EXPECT_FALSE(Hacks(escaped).value("open", true));
    EXPECT_EQ(escaped["activeScene"], "Game");
    EXPECT_FALSE(gametest::ShowsText(escaped, "Surrender")) << "Escape reached the match";
}

INSTANTIATE_TEST_SUITE_P(Screens, HacksBinary, gametest::BothScreens(), gametest::ScreenName);

}  // namespace
