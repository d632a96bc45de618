/*
 * Checks the text and sprite that quest gates show for each state of the profile's current levels
 * quest. A test fills the table, sets the quest or leaves it out, and calls Gates357, which
 * creates the manager and three gates, runs frames and returns what they show. With the quest at
 * place 5, gates 3, 5 and 7 stand before, at and behind it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menus/levelsmap/QuestGate.h"
#include "menus/levelsmap/tests/MapFixture.h"

namespace {

class QuestGatesTest : public MapFixture {
  protected:
    MenuLevelQuestSlate* Gate(int number) {
        engine::GameObject* go = engine::GameObject::Create("Gate_" + std::to_string(number));
        auto* gate = go->AddComponent<MenuLevelQuestSlate>();
        gate->TileNumber = number;
        gate->TileImage = go->AddComponent<engine::Image>();
        engine::GameObject* text = engine::GameObject::Create("Text", go);
        gate->LevelText = text->AddComponent<engine::Label>();
        // A text no state produces, so an empty result proves the gate cleared it.
        gate->LevelText->SetText("scene text");
        // The pairs hold pointers to the gate's own sprite fields, so assigning through them fills
        // the gate; the names tell the looks apart.
        for (auto [look, sprite] : {std::pair{"completed", &gate->TileCompletedImg},
                                    std::pair{"uncompleted", &gate->TileUncompletedImg},
                                    std::pair{"hidden", &gate->TileHiddenImg}}) {
            *sprite = std::make_shared<engine::Sprite>();
            (*sprite)->name = look;
        }
        return gate;
    }
    struct Shown {
        std::string text, look;
        bool operator==(const Shown&) const = default;
    };
    static Shown Of(MenuLevelQuestSlate* g) { return {g->LevelText->text(), g->TileImage->sprite->name}; }
    // Gates 3, 5 and 7 on a started map.
    std::vector<Shown> Gates357(int stars = 0) {
        LevelsMenuManager* m = Manager();
        // The stars are set before the frames in which the gates start and draw.
        m->currentStars = stars;
        std::vector<MenuLevelQuestSlate*> gates{Gate(3), Gate(5), Gate(7)};
        Frames(2);
        std::vector<Shown> out;
        for (auto* g : gates) out.push_back(Of(g));
        return out;
    }
};


TEST_F(QuestGatesTest, AnOpenQuestShowsItsStarsAtItsPlaceAndLockedBehindIt) {
    Table({1});
    LevelsQuest(5, 10);
    const auto shown = Gates357(3);
    EXPECT_EQ(shown[0], (Shown{"", "completed"}));
    EXPECT_EQ(shown[1], (Shown{"Stars: \n3/10", "uncompleted"}));
    EXPECT_EQ(shown[2], (Shown{"Locked", "uncompleted"}));
}

TEST_F(QuestGatesTest, ACompletedQuestOpensItsGate) {
    Table({1});
    LevelsQuest(5, 10, /*completed=*/true);
    const auto shown = Gates357();
    EXPECT_EQ(shown[0], (Shown{"", "completed"}));
    EXPECT_EQ(shown[1], (Shown{"", "completed"}));
    // Text follows the gate's place, but the look follows the quest: gate 7 stays locked yet takes
    // the completed sprite.
    EXPECT_EQ(shown[2], (Shown{"Locked", "completed"}));
}

TEST_F(QuestGatesTest, AQuestWithoutConditionsShowsTheStarsOnEveryGate) {
    Table({1});
    LevelsQuest(5, std::nullopt);
    const auto shown = Gates357();
    // With no target there is no "/10" part, just the star count.
    for (const Shown& s : shown) EXPECT_EQ(s.text, "Stars: \n0");
    EXPECT_EQ(shown[0].look, "completed");
    EXPECT_EQ(shown[1].look, "uncompleted");
}

TEST_F(QuestGatesTest, WithoutACurrentQuestTheGatesShowTheirHiddenLookAndNoText) {
    Table({1});
    const auto shown = Gates357();
    for (const Shown& s : shown) EXPECT_EQ(s, (Shown{"", "hidden"}));
}

}  // namespace
