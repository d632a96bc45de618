// The online turn test on the game binary of a development build, scripted input only: a
// returning player opens the developer menu (F10), takes its "TurnTest" entry, and the scene
// looks for an opponent; without another player the computer comes. On the player's turn the
// roll button is on (green) and shows a die and writes the record; the turn time runs down on
// the time service's ticks and at 0 the turn passes to the computer with 30 s, the record written
// once more. Escape goes home. Portrait and landscape.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/tests/BinaryRuns.h"
#include "app/tests/ScreenRuns.h"
#include "app/tests/GameRun.h"
#include "app/tests/HomeFixture.h"

namespace {

using gametest::Pixel;

class TurnTestBinary : public gametest::ScreenRuns {
  protected:
    static nlohmann::json Controller(const nlohmann::json& dump) {
        return gametest::RequireComponent(dump, "TestGameController");
    }
};

TEST_P(TurnTestBinary, TheDeveloperMenusEntryFindsAMatchWhoseTurnRunsDownAndPasses) {
    const gametest::ScreenShape s = GetParam();
    input += "420 key F10\n";
    const nlohmann::json menu = Run("menu", 435);
    ASSERT_TRUE(gametest::RequireComponent(menu, "DevMenu").value("open", false));
    const nlohmann::json entries = gametest::RequireComponent(menu, "DevMenu")["entries"];
    int index = -1;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i] == "TurnTest") index = static_cast<int>(i);
    ASSERT_GE(index, 0) << entries;
    input += Tap(440, Where(menu, "DevMenu/View/Panel/Entry" + std::to_string(index)));
    const nlohmann::json searching = Run("searching", 520);
    ASSERT_EQ(searching["activeScene"], "TurnTest") << Log("searching");
    EXPECT_TRUE(gametest::ShowsText(searching, "Looking for an opponent..."));

    // The computer comes after the search's wait; the player's own turn.
    const nlohmann::json mine = Run("mine", 1400);
    const nlohmann::json c = Controller(mine);
    ASSERT_FALSE(c.value("match", "").empty()) << Log("mine");
    ASSERT_TRUE(c.value("localTurn", false)) << c;
    EXPECT_TRUE(c.value("rollInteractable", false));
    const float left = c["turnTime"].get<float>();
    EXPECT_GT(left, 0);
    EXPECT_EQ(c["shown"].back().get<int>(), static_cast<int>(left));
    EXPECT_TRUE(gametest::ShowsText(mine, "Your turn"));
    Keep(Shot("mine"), std::string("turntest-") + s.name);
    const float k = std::min(s.w / 1080.f, s.h / 1920.f);
    {
        // The green roll button, the dark clock above it.
        const gametest::Shot shot(Shot("mine"));
        ASSERT_TRUE(shot.Loaded());
        const Pixel roll = shot.AtUp(s.w / 2 - int(200 * k), s.h / 2 - int(410 * k));
        EXPECT_TRUE(roll.g > 150 && roll.g > roll.r + 60 && roll.g > roll.b + 60) << Str(roll);
    }

    input += Tap(1410, Where(mine, "Match/RollButton"));
    const nlohmann::json rolled = Run("rolled", 1430);
    const nlohmann::json r = Controller(rolled);
    ASSERT_TRUE(r["roll"].is_number()) << r;
    EXPECT_GE(r["roll"].get<int>(), 1);
    EXPECT_LE(r["roll"].get<int>(), 6);
    EXPECT_EQ(r["sends"], 1);
    EXPECT_EQ(r["player"], c["player"]) << "the roll passes no turn";
    EXPECT_TRUE(gametest::ShowsText(rolled, std::to_string(r["roll"].get<int>())));

    // The turn's time runs out (one tick a second): the computer's turn with 30 s, sent once.
    const long end = 1430 + static_cast<long>((left + 2) * 60);
    const nlohmann::json passed = Run("passed", end);
    const nlohmann::json p = Controller(passed);
    EXPECT_FALSE(p.value("localTurn", true)) << p;
    EXPECT_FLOAT_EQ(p["turnTime"].get<float>(), 30);
    EXPECT_EQ(p["sends"], 2);
    EXPECT_EQ(p["shown"].back(), 0);

    input += std::to_string(end + 10) + " key Escape\n";
    const nlohmann::json home = Run("home", end + 200);
    EXPECT_EQ(home["activeScene"], "Menu");
}

INSTANTIATE_TEST_SUITE_P(Screens, TurnTestBinary, gametest::BothScreens(), gametest::ScreenName);

}  // namespace
