/*
 * Plays single-player levels built from a level text and checks the goal slots, the tile copies
 * that fly to them and the offer of ten more moves for a rewarded video. Start loads the text,
 * builds the match and runs frames until a move is possible. The tests then drive the controller
 * gc directly and compare its counts with what the screen ui shows, which may lag behind.
 * ExtraMoves adds a scripted video service whose two answers each test gives by hand. The last
 * test renders the screen and samples pixels.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/Engine.h"
#include "engine/Screen.h"
#include "engine/gfx/Audio.h"
#include "engine/gfx/RectTransform.h"
#include "engine/gfx/UISystem.h"
#include "match3/duel/tests/DuelFixture.h"
#include "match3/levels/SinglePlayerController.h"
#include "matchscreen/GameEndScreen.h"
#include "matchscreen/InGameUIController.h"
#include "matchscreen/MatchServices.h"
#include "matchscreen/MatchView.h"
#include "matchscreen/SinglePlayerScreen.h"
#include "matchscreen/tests/MatchFixture.h"
#include "ui/widgets/TButton.h"

namespace {

class SinglePlayerScreen : public MatchFixture {
  protected:
    void SetUp() override {
        RewardedServices::Reset();
        MatchFixture::SetUp();
        // Set after the base SetUp and before Start builds the match. The 7 is the number the
        // offer panel later shows as its level.
        host.singleplayer = true;
        host.currentLevel = {1, 7};
    }
    void TearDown() override {
        MatchFixture::TearDown();
        // The scripted callbacks capture the fixture, so they are dropped before it is destroyed.
        RewardedServices::Reset();
        Levels("");
    }
    static void Levels(const std::string& text) { SinglePlayerController::InitializeAllLevels(text); }
    // Returns void because ASSERT_TRUE needs that; the tests pick up the result through gc and ui.
    void Start(const std::string& level) {
        Levels(level);
        BuildMatch(MakeGame("single", "me", "cpu", "me", true));
        // Waits for both sides: the controller must be in Play and the screen must accept moves.
        ASSERT_TRUE(RunUntil([&] { return gc->GameState() == GS::Play && ui->canCrush; }));
    }
    engine::GameObject* Slot(int i) { return ui->fichasNecesariasComponents.at(static_cast<std::size_t>(i)).slot; }
    // A path that isn't found counts as inactive. ActiveSelf looks at the object's own switch, so
    // a parent that is off doesn't show here.
    static bool Active(engine::GameObject* root, const std::string& path) {
        engine::GameObject* go = root->Find(path);
        return go && go->ActiveSelf();
    }
};

TEST_F(SinglePlayerScreen, EachGoalCountShowsItsLayoutAndPicture) {
    // Three goals: any-colour T32, any-colour ice, red plain.
    Start("1i;7p;1g;7w;7h;6c;20a;(4N_7C_4;3N_7S_2;5N_2)fn;()fc");
    ASSERT_EQ(gc->FichasNecesarias().size(), 3u);
    // Layouts are indexed by goal count minus one, so three goals light index 2 and leave the
    // others off.
    for (std::size_t n = 0; n < ui->fichasNecesariasUI.size(); ++n)
        EXPECT_EQ(ui->fichasNecesariasUI[n].parent->ActiveSelf(), n == 2) << n;
    ASSERT_EQ(ui->fichasNecesariasComponents.size(), 3u);
    // The special of any colour: the blue special, greyed.
    auto* base0 = Slot(0)->Find("Tile/Icon/BaseIcon");
    EXPECT_EQ(base0->GetComponent<engine::Image>()->sprite, ui->GetTransformSpriteFor(1, Board::Transforms::T32));
    EXPECT_FLOAT_EQ(base0->GetComponent<Shaders::UIDefault>()->_saturacion, 0);
    // Ice of any colour: only the ice layer shows.
    auto* base1 = Slot(1)->Find("Tile/Icon/BaseIcon");
    EXPECT_TRUE(Active(Slot(1), "Tile/Icon/Ice"));
    // The base picture is hidden through its alpha, while the ice layer is a separate object that
    // is switched on.
    EXPECT_FLOAT_EQ(base1->GetComponent<engine::Image>()->color.a, 0);
    EXPECT_EQ(Slot(2)->Find("Tile/Icon/BaseIcon")->GetComponent<engine::Image>()->sprite, ui->GetSpriteFor(0));
    EXPECT_EQ(ui->fichasNecesariasComponents[2].label->text(), "5");
    EXPECT_EQ(ui->singlePlayerData.movesLeft->text(), "20");
}

TEST_F(SinglePlayerScreen, ObstacleGoalsSwitchTheirLayers) {
    // The first and third goals share the Sun group and differ in the child that is lit, so both
    // children are checked for each.
    Start("1i;7p;1g;7w;7h;6c;20a;(2N_7S_3;2N_7S_6;2N_7S_1;2N_7S_5)fn;()fc");
    ASSERT_EQ(ui->fichasNecesariasComponents.size(), 4u);
    EXPECT_TRUE(Active(Slot(0), "Tile/Icon/Sun/Box"));
    EXPECT_FALSE(Active(Slot(0), "Tile/Icon/Sun/Aspas"));
    EXPECT_FALSE(Active(Slot(0), "Tile/Icon/BaseIcon"));
    EXPECT_TRUE(Active(Slot(1), "Tile/Icon/Jail/Pineapple"));
    EXPECT_FALSE(Active(Slot(1), "Tile/Icon/Jail/Key"));
    EXPECT_TRUE(Active(Slot(2), "Tile/Icon/Sun/Aspas"));
    EXPECT_FALSE(Active(Slot(2), "Tile/Icon/Sun/Box"));
    EXPECT_TRUE(Active(Slot(3), "Tile/Icon/Sausages"));
}

TEST_F(SinglePlayerScreen, ATileMeetingTwoGoalsFliesTwiceAndTheCountersLandOnce) {
    Start("1i;7p;1g;7w;7h;6c;20a;(1N_2;2N_7)fn;()fc");
    ASSERT_TRUE(ui->goalFlights);
    gc->TileRemoved(0, Board::Transforms::None, Board::Espciales::None, 3, 3);
    // One removed tile of colour 0 pays into both goals, so two copies take off. The controller's
    // counts drop at once, from 1 to 0 and from 2 to 1, before any frame has run.
    EXPECT_EQ(ui->goalFlights->flying, 2);
    EXPECT_EQ(gc->FichasNecesarias()[0].cantidadNecesaria, 0);
    EXPECT_EQ(gc->FichasNecesarias()[1].cantidadNecesaria, 1);
    // Shown counts lag until the copies land.
    EXPECT_EQ(ui->fichasNecesariasComponents[0].label->text(), "1");
    ASSERT_TRUE(RunUntil([&] { return ui->goalFlights->flying == 0; }, 600));
    EXPECT_EQ(ui->fichasNecesariasComponents[0].label->text(), "0");
    EXPECT_EQ(ui->fichasNecesariasComponents[1].label->text(), "1");
    EXPECT_EQ(Logged("goal-done 0"), 1);
    // A finished goal counts no more; the refresh animates it no second time.
    gc->TileRemoved(0, Board::Transforms::None, Board::Espciales::None, 3, 3);
    ASSERT_TRUE(RunUntil([&] { return ui->goalFlights->flying == 0; }, 600));
    ui->UpdateFichasNecesarias();
    ui->UpdateFichasNecesarias();
    EXPECT_EQ(Logged("goal-done 0"), 1);
    // The second goal went from 2 to 1 to 0 over the two removals, so it too is logged as done
    // exactly once.
    EXPECT_EQ(Logged("goal-done 1"), 1);
    EXPECT_EQ(ui->fichasNecesariasComponents[1].label->text(), "0");
}

TEST_F(SinglePlayerScreen, AFlightOfNoLengthLandsAtOnce) {
    Start("1i;7p;1g;7w;7h;6c;20a;(3N_2)fn;()fc");
    engine::GameObject* target = ui->GetFichaNecesariaTile(0);
    auto* copy = engine::GameObject::Create("Copy", ui->goalFlights->parent);
    // The copy starts exactly on its target, which makes the distance of the flight zero.
    engine::RectTransform::Of(copy)->SetPosition(engine::RectTransform::Of(target)->position());
    // The test starts the coroutine itself, so it also counts the flight that the landing will
    // take off again.
    ++ui->goalFlights->flying;
    ui->goalFlights->StartCoroutine(ui->goalFlights->AnimateTile(copy, 0, target));
    // No frame has run since StartCoroutine, so the whole flight ended inside that call.
    EXPECT_EQ(ui->goalFlights->flying, 0);
    // The landing lowers the shown count from 3 to 2 by itself; TileRemoved wasn't called.
    EXPECT_EQ(ui->fichasNecesariasComponents[0].shown, 2);
}

// Brings a level to the point where the moves run out and the offer opens. A test that wants a
// video service calls ScriptVideo first; without it the services stay as the reset left them.
class ExtraMoves : public SinglePlayerScreen {
  protected:
    // Plays the level's one move, so the offer opens.
    void OutOfMoves() {
        // One move against a goal of 40 leaves the goal open when the moves are used up, which is
        // the state the offer needs.
        Start("1i;7p;1g;7w;7h;6c;1a;(40N_2)fn;()fc");
        int x = 0, y = 0;
        Board::Directions d{};
        ASSERT_TRUE(FirstValidSwap(gc->GetBoard(), &x, &y, &d));
        ASSERT_EQ(ui->Move(x, y, d), Board::VALID);
        ASSERT_TRUE(RunUntil([&] { return ui->rewardedPanel->panel->ActiveSelf(); }));
        // Set once the offer is open; until then panel is null, so tests use it after OutOfMoves.
        panel = ui->rewardedPanel;
    }
    RewardedPanel* panel = nullptr;
    std::function<void()> closed, completed;
    bool loaded = false;
    void ScriptVideo() {
        // Launching just stores the callbacks, closed first and completed second. Both have the
        // same type, so swapping them would still compile.
        RewardedServices::launchRewarded = [this](std::function<void()> c, std::function<void()> d) {
            closed = std::move(c);
            completed = std::move(d);
        };
        // Reads the flag on each call, so a test can flip loaded while the panel is waiting.
        RewardedServices::isLoaded = [this] { return loaded; };
    }
};

TEST_F(ExtraMoves, ACompletedVideoAddsExactlyTenMoves) {
    // The placeholder appears twice to check that each occurrence is replaced. Other keys come
    // back unchanged, which is why the button text ends in the raw key <MOVES>.
    MatchServices::translator = [](const std::string& key) {
        return key == "<REWARDED_INFO>" ? std::string("Get {X} for a video, {X}!") : key;
    };
    ScriptVideo();
    OutOfMoves();
    EXPECT_EQ(gc->ActionsLeft(), 0);
    EXPECT_EQ(panel->level->text(), MatchServices::Translate("<LEVEL>") + " 7");
    EXPECT_EQ(panel->text->text(), "Get 10 for a video, 10!");
    EXPECT_EQ(panel->buttonText->text(), "+10 <MOVES>");
    panel->Accept();
    EXPECT_TRUE(panel->overlay->ActiveSelf());
    ASSERT_TRUE(completed);
    completed();
    completed();  // a second answer is ignored
    EXPECT_EQ(gc->ActionsLeft(), 10);
    EXPECT_EQ(ui->singlePlayerData.movesLeft->text(), "10");
    ASSERT_TRUE(RunUntil([&] { return !panel->panel->ActiveSelf(); }, 120));
    // Running out of moves ended nothing: with the ten moves granted the match still has no
    // result.
    EXPECT_FALSE(gc->ResultData().has_value());
}

TEST_F(ExtraMoves, AClosedVideoGreysTheButtonUntilAnotherLoads) {
    ScriptVideo();
    OutOfMoves();
    panel->Accept();
    closed();
    completed();  // the other answer after the first: nothing
    EXPECT_EQ(gc->ActionsLeft(), 0);
    EXPECT_TRUE(panel->Loading());
    EXPECT_FALSE(panel->button->Interactable());
    EXPECT_FLOAT_EQ(panel->buttonImage->_saturacion, 0);
    EXPECT_FLOAT_EQ(panel->adIcon->_saturacion, 0);
    EXPECT_TRUE(panel->adLoading->ActiveSelf());
    EXPECT_FALSE(panel->overlay->ActiveSelf());
    // The predicate is never true, so this just lets 20 frames pass; with loaded still false the
    // panel must go on waiting.
    RunUntil([] { return false; }, 20);
    EXPECT_TRUE(panel->panel->ActiveSelf());
    EXPECT_TRUE(panel->Loading());
    loaded = true;
    // A single frame is enough for the panel to notice the loaded video.
    eng->RunFrame();
    EXPECT_FALSE(panel->Loading());
    EXPECT_TRUE(panel->button->Interactable());
    EXPECT_FLOAT_EQ(panel->buttonImage->_saturacion, 100);
    EXPECT_FALSE(panel->adLoading->ActiveSelf());
    // Try again, and this time watch it to the end.
    panel->Accept();
    // The second Accept stored new callbacks, so this answer belongs to a launch that is still
    // open, unlike the late one above.
    completed();
    EXPECT_EQ(gc->ActionsLeft(), 10);
}

TEST_F(ExtraMoves, CancelLosesTheLevel) {
    ScriptVideo();
    OutOfMoves();
    panel->Cancel();
    // The result is there as soon as Cancel returns; the result panel appears only after more
    // frames.
    ASSERT_TRUE(gc->ResultData().has_value());
    EXPECT_FALSE(gc->ResultData()->isTechnicalResult);
    ASSERT_TRUE(RunUntil([&] { return ui->resultPanel->panel->ActiveSelf(); }, 1500));
    EXPECT_EQ(ui->resultPanel->verdictKey, "<LOSE>");
}

TEST_F(ExtraMoves, WithoutAVideoServiceNothingIsGranted) {
    OutOfMoves();
    panel->Accept();
    // With no service scripted, accepting ends in the same loading state as a closed video.
    EXPECT_TRUE(panel->Loading());
    EXPECT_EQ(gc->ActionsLeft(), 0);
    panel->Accept();  // the greyed button does nothing
    EXPECT_EQ(gc->ActionsLeft(), 0);
}

}  // namespace

#include "matchscreen/tests/Snapshot.h"

namespace {

TEST_F(ExtraMoves, TheGoalsAndTheOfferOnScreen) {
    ScriptVideo();
    OutOfMoves();
    RunUntil([] { return false; }, 10);
    Snapshot shot;
    shot.Render();
    shot.Save("extra_moves.png");
    const auto accept = shot.At(panel->button->gameObject(), 200, 0);
    // Index 0 is red and index 1 is green, so the accept button must be clearly greener than it is
    // red.
    EXPECT_GT(accept[1], accept[0] + 30);
    panel->Accept();
    closed();
    shot.Render();
    shot.Save("extra_moves_loading.png");
    const auto grey = shot.At(panel->button->gameObject(), 200, 40);
    // With the saturation at 0, red and green should nearly match at the sampled point.
    EXPECT_LT(std::abs(grey[0] - grey[1]), 25);
    panel->Cancel();
    // The offer has to be gone before the last picture, which samples the goal slot.
    ASSERT_TRUE(RunUntil([&] { return !panel->panel->ActiveSelf(); }, 120));
    shot.Render();
    shot.Save("goals.png");
    // The red goal's picture in its slot.
    const auto red = shot.At(ui->GetFichaNecesariaTile(0));
    EXPECT_GT(red[0], red[1] + 60);
}

}  // namespace
