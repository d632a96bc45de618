/*
 * Checks the pop-up that offers a tile's levels: which one it pre-selects, which may be chosen,
 * what Play starts, and how its buttons and the shaking play button behave. SetUp builds the panel
 * by hand, and each test passes ActivatePopUp a tile number, the level ids and their states.
 * Selected_Index, Selectable and Levels_Buttons all follow the order of the id list and count from
 * 0, while the session's Level() counts from 1.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Time.h"
#include "menus/levelsmap/LevelPopUp.h"
#include "menus/levelsmap/tests/MapFixture.h"
#include "ui/widgets/TButton.h"

namespace {

using L = LevelStateEnum;

class LevelPopUpTest : public MapFixture {
  protected:
    void SetUp() override {
        MapFixture::SetUp();
        engine::GameObject* host = engine::GameObject::Create("LevelPopUp");
        popup = host->AddComponent<PopUpPanel_MenuLevel>();
        engine::GameObject* main = engine::GameObject::Create("MainPopUpPanel", host);
        popup->MainPopUpPanel = main;
        engine::GameObject* number = engine::GameObject::Create("Number", main);
        popup->LevelNumberText = number->AddComponent<engine::Label>();
        engine::GameObject* row = engine::GameObject::Create("Levels", main);
        popup->LevelsParent = row;
        engine::GameObject* star = engine::GameObject::Create("LevelButton", main);
        engine::GameObject* glow = engine::GameObject::Create("Selected", star);
        glow->SetActive(false);
        auto* slate = star->AddComponent<LevelPopUpSlate>();
        slate->SelectedEffect = glow;
        slate->ButtonImage = star->AddComponent<engine::Image>();
        slate->Button = star->AddComponent<TButton>();
        // Each pair points at one of the slate's sprite fields, which gets a sprite named after
        // its state, so Looks() can report what a button shows as a word.
        for (auto [look, sprite] : {std::pair{"locked", &slate->StarLockedImg}, std::pair{"open", &slate->StarUnlockedImg},
                                    std::pair{"beated", &slate->StarBeatedImg}}) {
            *sprite = std::make_shared<engine::Sprite>();
            (*sprite)->name = look;
        }
        // The template stays hidden and sits under the main panel, not in the Levels row, so the
        // row's children are just the buttons made from it.
        star->SetActive(false);
        popup->LevelButtonTemplate = star;
        engine::GameObject* play = engine::GameObject::Create("Play", main);
        auto* anim = play->AddComponent<engine::Animator>();
        anim->runtimeAnimatorController = engine::AnimatorController::Load("Button");
        popup->PlayButtonAnimator = anim;
        main->SetActive(false);
    }
    // The two lists run in parallel: `states` needs at least as many entries as `ids`, or the loop
    // reads past its end.
    static LevelStates States(const std::vector<int>& ids, const std::vector<L>& states) {
        LevelStates out;
        for (std::size_t i = 0; i < ids.size(); ++i) out.Set(ids[i], LevelState(ids[i], states[i], 0));
        return out;
    }
    // Which buttons show their selection, and each shown button's look.
    std::vector<bool> Glowing() const {
        std::vector<bool> out;
        // Buttons left over from a larger tile stay in the list but hidden, so they are skipped
        // here.
        for (auto& b : popup->Levels_Buttons)
            if (b->gameObject()->ActiveSelf()) out.push_back(b->SelectedEffect->ActiveSelf());
        return out;
    }
    std::vector<std::string> Looks() const {
        std::vector<std::string> out;
        for (auto& b : popup->Levels_Buttons)
            if (b->gameObject()->ActiveSelf()) out.push_back(b->ButtonImage->sprite->name);
        return out;
    }
    PopUpPanel_MenuLevel* popup = nullptr;
};

TEST_F(LevelPopUpTest, TheFirstOpenLevelIsPreSelectedAndOnlyOpenOnesCanBeChosen) {
    // The selection falls on index 2, the first Unlocked level, and not on index 0, which is
    // beaten but could also be chosen.
    popup->ActivatePopUp(3, {11, 12, 13, 14}, States({11, 12, 13, 14}, {L::Beated, L::Beated, L::Unlocked, L::Locked}),
                         UnlockLevelModeEnum::NextLevel);
    EXPECT_TRUE(popup->isActive());
    // The label shows the tile's number, not the id of a level.
    EXPECT_EQ(popup->LevelNumberText->text(), "3");
    EXPECT_EQ(popup->Selected_Index, 2);
    EXPECT_EQ(popup->Selectable, (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(Glowing(), (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(Looks(), (std::vector<std::string>{"beated", "beated", "open", "locked"}));
    EXPECT_FALSE(popup->Levels_Buttons[3]->Button->Interactable());

    // Called directly, past the disabled button: the listener itself must refuse a locked level
    // and keep the old selection.
    popup->SelectButtonListener(3);
    EXPECT_EQ(popup->Selected_Index, 2);
    popup->Levels_Buttons[0]->Clicked();  // the button's own click
    EXPECT_EQ(popup->Selected_Index, 0);
    EXPECT_EQ(Glowing(), (std::vector<bool>{true, false, false, false}));
}

TEST_F(LevelPopUpTest, AFullyBeatenTilePreSelectsTheLevelAfterItsLatestWin) {
    Table({4, 4});
    struct Case {
        std::vector<int> wins;  // in the order they were played
        int selected;
    };
    // The latest win decides, not the highest id. Wins ending in 2 select level 3, at index 2.
    // Wins ending in 4 have no level after them in the tile, so the choice returns to index 0. In
    // the third case the latest win, 5, belongs to tile 2 and is passed over; level 2 is the
    // latest win of this tile, which gives index 2 again.
    for (const Case& c : {Case{{1, 2, 3, 4, 2}, 2}, Case{{2, 1, 3, 4}, 0}, Case{{4, 3, 1, 2, 5}, 2}}) {
        flow->Profile->LevelHistory().clear();
        for (int id : c.wins) Played(id, 1.0f);
        Played(3, 0.1f);  // a later loss does not count
        popup->ActivatePopUp(1, {1, 2, 3, 4}, States({1, 2, 3, 4}, {L::Beated, L::Beated, L::Beated, L::Beated}),
                             UnlockLevelModeEnum::NextLevel);
        EXPECT_EQ(popup->Selected_Index, c.selected) << testing::PrintToString(c.wins);
    }
    flow->Profile->LevelHistory().clear();
    popup->ActivatePopUp(1, {1, 2, 3, 4}, States({1, 2, 3, 4}, {L::Beated, L::Beated, L::Beated, L::Beated}),
                         UnlockLevelModeEnum::NextLevel);
    EXPECT_EQ(popup->Selected_Index, 0);  // no win on record
}

TEST_F(LevelPopUpTest, TheForcedModeLeavesNoChoice) {
    popup->ActivatePopUp(2, {5, 6, 7}, States({5, 6, 7}, {L::Beated, L::Unlocked, L::Locked}),
                         UnlockLevelModeEnum::NextLevelForced);
    EXPECT_EQ(popup->Selected_Index, 1);
    // Selectable is false even for the level that is selected. It tells what a click may choose,
    // not what is chosen now.
    EXPECT_EQ(popup->Selectable, (std::vector<bool>{false, false, false}));
    popup->SelectButtonListener(0);
    EXPECT_EQ(popup->Selected_Index, 1);
}

TEST_F(LevelPopUpTest, PlayStartsTheSelectedLevelOfTheTile) {
    Table({4, 4, 4});
    struct Case {
        int choose;
        int id;
        bool last;
    };
    // Tile 2 holds ids 5 to 8. Index 3 is id 8, the last of the tile, so the flag is set although
    // the table runs on to 12; index 1 is id 6, and the flag stays off.
    for (const Case& c : {Case{3, 8, true}, Case{1, 6, false}}) {  // 8 is not the last level of the table
        // Without the reset, the session of the first case could satisfy the check for a session
        // in the second.
        flow->CurrentSession.reset();
        popup->ActivatePopUp(2, {5, 6, 7, 8}, States({5, 6, 7, 8}, {L::Beated, L::Beated, L::Beated, L::Unlocked}),
                             UnlockLevelModeEnum::NextLevel);
        popup->SelectButtonListener(c.choose);
        popup->Play();
        ASSERT_TRUE(flow->CurrentSession);
        EXPECT_EQ(flow->CurrentSession->Parameters().ID, c.id);
        // The level is counted from 1 within its tile, unlike the id: index 3 is level 4 with id
        // 8.
        EXPECT_EQ(flow->CurrentSession->Level(), c.choose + 1);
        EXPECT_EQ(flow->CurrentSession->Tile(), 2);
        EXPECT_EQ(flow->CurrentSession->LastLevelOnTile, c.last) << c.id;
    }
}

TEST_F(LevelPopUpTest, PlayWithoutAnyLevelWarnsAndStaysOpen) {
    popup->ActivatePopUp(4, {}, LevelStates{}, UnlockLevelModeEnum::NextLevel);
    // An index of -1 means that nothing is selected, so Play must test for it before it looks up
    // an id.
    EXPECT_EQ(popup->Selected_Index, -1);
    popup->Play();
    EXPECT_TRUE(Logged("PopUpPanel: Error al darle al Play!"));
    EXPECT_TRUE(popup->isActive());
    // Having no session and having one with id 0 both pass; what counts is that no level was
    // started.
    EXPECT_FALSE(flow->CurrentSession && flow->CurrentSession->Parameters().ID != 0);
}

TEST_F(LevelPopUpTest, ALevelWithoutAStateCountsAsLocked) {
    // Id 99 is listed but has no state. It still gets a button and an entry in Selectable, so that
    // all indexes keep matching the id list.
    popup->ActivatePopUp(1, {1, 2, 99}, States({1, 2}, {L::Beated, L::Unlocked}), UnlockLevelModeEnum::NextLevel);
    EXPECT_EQ(popup->Selectable, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(Looks().back(), "locked");
}

TEST_F(LevelPopUpTest, ReopeningReusesTheButtonsAndShowsOnlyThoseNeeded) {
    popup->ActivatePopUp(1, {1, 2, 3, 4, 5}, States({1, 2, 3, 4, 5}, std::vector<L>(5, L::Unlocked)),
                         UnlockLevelModeEnum::AllLevels);
    ASSERT_EQ(popup->Levels_Buttons.size(), 5u);
    std::vector<LevelPopUpSlate*> first;
    // The addresses are kept to prove below that the very same buttons are used again, not equal
    // new ones.
    for (auto& b : popup->Levels_Buttons) first.push_back(b.Get());
    popup->DeactivatePopUp();
    EXPECT_FALSE(popup->isActive());
    popup->ActivatePopUp(2, {6, 7}, States({6, 7}, {L::Unlocked, L::Locked}), UnlockLevelModeEnum::AllLevels);
    // The smaller tile needs two buttons; the other three are hidden, not destroyed, and stay
    // ready for a larger tile.
    ASSERT_EQ(popup->Levels_Buttons.size(), 5u);
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(popup->Levels_Buttons[i].Get(), first[i]);
    EXPECT_EQ(Looks(), (std::vector<std::string>{"open", "locked"}));
    EXPECT_EQ(popup->LevelsParent->Children().size(), 5u);
}

TEST_F(LevelPopUpTest, ThePlayButtonShakesAfterTwoSecondsThenEveryThreeToFive) {
    popup->ActivatePopUp(1, {1}, States({1}, {L::Unlocked}), UnlockLevelModeEnum::NextLevel);
    engine::Animator* anim = popup->PlayButtonAnimator.Get();
    EXPECT_FLOAT_EQ(anim->speed, 2.0f);
    // Read before any frame runs, so that the first difference measures the whole opening wait.
    const double opened = engine::Time::SinceStart();
    std::vector<double> shakes;
    bool shaking = false;
    // The limit is 20 seconds at 60 frames a second. Four shakes within the bounds below take at
    // most 2.2 + 3 x 5.05 = 17.35 seconds, so a correct run does not reach it.
    for (int f = 0; f < 60 * 20 && shakes.size() < 4; ++f) {
        Frames(1);
        const bool now = anim->GetCurrentAnimatorStateInfo(0).name == "shake";
        // Only the change into the shake state is recorded; a shake seen over several frames would
        // otherwise count several times.
        if (now && !shaking) shakes.push_back(engine::Time::SinceStart());
        shaking = now;
    }
    ASSERT_EQ(shakes.size(), 4u);
    EXPECT_GE(shakes[0] - opened, 2.0 - 1e-3);
    EXPECT_LT(shakes[0] - opened, 2.2);
    // Times are sampled once a frame, so a measured gap can differ slightly from the real wait;
    // the 0.05 allows for that.
    for (std::size_t i = 1; i < shakes.size(); ++i) {
        EXPECT_GE(shakes[i] - shakes[i - 1], 3.0 - 0.05) << i;
        EXPECT_LE(shakes[i] - shakes[i - 1], 5.0 + 0.05) << i;
    }

    // Closed, the shaker is over: with the panel shown again by hand nothing shakes any more.
    popup->DeactivatePopUp();
    EXPECT_FALSE(popup->isActive());
    popup->MainPopUpPanel->SetActive(true);
    // A shake still playing from before the close would fail the loop at once, so the animator is
    // put to rest first.
    anim->Play("Idle");
    // Six seconds is longer than the longest wait of five, so a shaker that was still running
    // would show itself.
    for (int f = 0; f < 60 * 6; ++f) {
        Frames(1);
        ASSERT_NE(anim->GetCurrentAnimatorStateInfo(0).name, "shake") << "after closing, frame " << f;
    }
}

}  // namespace
