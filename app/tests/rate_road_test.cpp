// The rate prompt on the real road: with the remote rate levels at [3], a newcomer from a fresh
// data folder plays the tutorial's three matches with a finger and, arriving at home, is asked
// to rate the game. Yes opens the store page and the home screen's start-up queue goes on; the
// prompt never shows again, also after a restart. Replayed by the game binary with Escape in
// place of Yes, the prompt closes with No, the queue goes on, and the next start asks again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/GameRun.h"
#include "app/tests/TutorialWalk.h"
#include "engine/Screen.h"
#include "engine/tests/TempDir.h"
#include "framework/links/Linker.h"
#include "gameflow/flow/GameFlow.h"
#include "platform/remoteconfig/tests/LoopbackHttpServer.h"
#include "ui/popups/PopUps.h"

namespace fs = std::filesystem;

namespace {

using namespace tutorialwalk;

PopUpObject* RatePrompt() {
    if (!PopUp_Template::PrefabsPool) return nullptr;
    for (auto& [alias, list] : *PopUp_Template::PrefabsPool)
        for (auto& w : list)
            if (w && w->InUse() && w->myConfig && w->myConfig->Alias == "Rate") return w.Get();
    return nullptr;
}

// The rate prompts in use in a dump.
int PromptsShown(const nlohmann::json& dump) {
    int n = 0;
    for (const auto& [path, c] : gametest::Components(dump, "PopUpObject"))
        if (c.value("inUse", false) && c.value("preset", std::string()) == "Rate") ++n;
    return n;
}

class RateRoad : public ::testing::Test {
  protected:
    void SetUp() override {
        nlohmann::json gamePlay = gametest::ShippedRemoteValue("GAME_PLAY");
        ASSERT_FALSE(gamePlay.is_null());
        gamePlay["RATE_LEVELS"] = {3};
        remote = std::make_unique<LoopbackHttpServer>(LoopbackHttpServer::Response{
            200, {{"Content-Type", "application/json"}}, nlohmann::json{{"GAME_PLAY", gamePlay}}.dump()});
        setenv("GAME_REMOTE_CONFIG_URL", remote->Url("/remote.json").c_str(), 1);
        ASSERT_NO_FATAL_FAILURE(road.Plan());
    }
    void TearDown() override {
        unsetenv("GAME_REMOTE_CONFIG_URL");
        engine::Screen::Reset();
    }

    int Game(const std::string& name, const fs::path& data, long frames, const std::string& script) {
        dir.Write(name + ".txt", script);
        return gametest::ExecGame(GAME_BINARY,
                                  {"--headless", "--frames", std::to_string(frames), "--data-dir", data.string(),
                                   "--input", (dir.Path() / (name + ".txt")).string(), "--dump-state",
                                   (dir.Path() / (name + ".json")).string(), "--screenshot",
                                   (dir.Path() / (name + ".png")).string()},
                                  {.log = dir.Path() / (name + ".log")});
    }
    std::string Log(const std::string& name) const { return gametest::ReadText(dir.Path() / (name + ".log")); }
    nlohmann::json Dump(const std::string& name) const { return gametest::LoadDump(dir.Path() / (name + ".json")); }

    TempDir dir;
    Road road;
    std::unique_ptr<LoopbackHttpServer> remote;
};

TEST_F(RateRoad, YesOpensTheStorePageOnceAndNoOrEscapeLetsTheHomeQueueGoOn) {
    ScriptFinger finger;
    Walk walk(finger, {.frameBudget = 3200});
    road.AddMatch(walk, 0);
    road.AddMatch(walk, 1);
    road.AddBoosterLesson(walk);
    road.AddMatch(walk, 2);
    long promptFrame = 0;
    walk.Add({"the rate prompt at the first home arrival",
              [] {
                  PopUpObject* p = RatePrompt();
                  return ActiveScene() == "Menu" && p && p->ButtonsActive && Ready(p->YesButton.Get());
              },
              [&](Walk& w) {
                  PopUpObject* p = RatePrompt();
                  EXPECT_EQ(p->_TitleText->text(), "Enjoying the duels?");
                  EXPECT_EQ(p->_YesText->text(), "Rate now");
                  EXPECT_EQ(p->_NoText->text(), "Not now");
                  promptFrame = static_cast<long>(engine::Time::FrameCount());
                  if (auto c = CentreOf(p->YesButton->gameObject())) w.Tap(*c);
              }});
    walk.Add({"the store page opening",
              [] { return RatePrompt() == nullptr && Linker_Template::i() && Linker_Template::i()->Sharing; },
              [](Walk&) {
                  GameFlow_Template* flow = GameFlow_Template::i();
                  ASSERT_TRUE(flow && flow->Profile);
                  EXPECT_TRUE(flow->Profile->RatePopUpSeen);
              }});
    road.AddHomeAfterTheTutorial(walk);
    ASSERT_EQ(RunWalk(walk, (dir.Path() / "data").string()), 0);
    ASSERT_EQ(walk.failure, "") << "reached: " << (walk.reached.empty() ? "nothing" : walk.reached.back());
    ASSERT_GT(promptFrame, 0);

    // The finger's script on the game binary from a fresh data folder: the store page, then a
    // restart from the same folder shows no prompt.
    const fs::path yesData = dir.Path() / "yes-data";
    ASSERT_EQ(Game("yes", yesData, promptFrame + 300, finger.Script()), 0) << Log("yes");
    EXPECT_NE(Log("yes").find("would open https://matchduel.example/get"), std::string::npos) << Log("yes");
    EXPECT_EQ(PromptsShown(Dump("yes")), 0);
    ASSERT_EQ(Game("yes-again", yesData, 700, ""), 0) << Log("yes-again");
    const nlohmann::json again = Dump("yes-again");
    const nlohmann::json rateAgain = gametest::RequireComponent(again, "RateManager");
    EXPECT_EQ(rateAgain.value("shown", -1), 0);
    EXPECT_EQ(rateAgain.value("seen", false), true);
    EXPECT_EQ(rateAgain.value("level", 0), 3);
    EXPECT_EQ(PromptsShown(again), 0);

    // The same road with Escape where the finger tapped Yes.
    std::stringstream upToThePrompt;
    std::istringstream lines(finger.Script());
    for (std::string line; std::getline(lines, line);)
        if (std::stol(line) < promptFrame) upToThePrompt << line << "\n";
    upToThePrompt << promptFrame << " keydown Escape\n" << promptFrame + 2 << " keyup Escape\n";
    const fs::path noData = dir.Path() / "no-data";
    dir.Write("escape.txt", upToThePrompt.str());
    ASSERT_EQ(gametest::ExecGame(GAME_BINARY,
                                 {"--headless", "--frames", std::to_string(promptFrame + 300), "--data-dir",
                                  noData.string(), "--input", (dir.Path() / "escape.txt").string(), "--dump-state",
                                  (dir.Path() / "escape.json").string(), "--screenshot",
                                  (dir.Path() / "escape.png").string(), "--snapshot-at", std::to_string(promptFrame)},
                                 {.log = dir.Path() / "escape.log"}),
              0)
        << Log("escape");
    // The prompt on the screen: its white card at the centre over the home screen's dimmed top.
    const nlohmann::json open = gametest::LoadDump(dir.Path() / ("escape-" + std::to_string(promptFrame) + ".json"));
    EXPECT_EQ(PromptsShown(open), 1);
    EXPECT_TRUE(gametest::ShowsText(open, "Enjoying the duels?"));
    EXPECT_TRUE(gametest::ShowsText(open, "Rate now"));
    const std::string promptShot = (dir.Path() / ("escape-" + std::to_string(promptFrame) + ".png")).string();
    {
        const gametest::Shot shot(promptShot);
        ASSERT_TRUE(shot.Loaded());
        // The card's light face under the buttons, the green "Rate now" right and the red
        // "Not now" left of the centre.
        const gametest::Pixel card = shot.AtUp(200, 640);
        EXPECT_TRUE(card.r > 200 && card.g > 190 && card.b > 170) << card.r << "," << card.g << "," << card.b;
        const gametest::Pixel yes = shot.AtUp(730, 714);
        EXPECT_TRUE(yes.g > yes.r + 60 && yes.g > yes.b + 60) << yes.r << "," << yes.g << "," << yes.b;
        const gametest::Pixel no = shot.AtUp(350, 714);
        EXPECT_TRUE(no.r > no.g + 60 && no.r > no.b + 60) << no.r << "," << no.g << "," << no.b;
    }
    if (const char* keep = std::getenv("GAME_TEST_SHOTS"))
        fs::copy_file(promptShot, fs::path(keep) / "rate-prompt-road.png", fs::copy_options::overwrite_existing);

    const nlohmann::json closed = Dump("escape");
    EXPECT_EQ(PromptsShown(closed), 0);
    EXPECT_EQ(Log("escape").find("would open https://"), std::string::npos);
    // The queue went on: the challenge track, the next start-up command, opened after it.
    bool trackOpen = false;
    for (const auto& s : closed["scenes"])
        for (const auto& o : s["objects"])
            for (const auto& c : o["components"])
                if (c["type"] == "ChallengesPopUp" && o.value("activeInHierarchy", false)) trackOpen = true;
    EXPECT_TRUE(trackOpen);
    // After a restart the same level session does not ask again, and No left the prompt due.
    ASSERT_EQ(Game("escape-again", noData, 700, ""), 0) << Log("escape-again");
    const nlohmann::json rateNo = gametest::RequireComponent(Dump("escape-again"), "RateManager");
    EXPECT_EQ(rateNo.value("seen", true), false);
    EXPECT_EQ(rateNo.value("shownThisLevel", false), true);
    EXPECT_EQ(PromptsShown(Dump("escape-again")), 0);
}

}  // namespace
