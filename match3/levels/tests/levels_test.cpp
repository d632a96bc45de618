/*
 * Checks level parsing and the shared level list built from it. The parser tests feed short texts
 * in the current and older forms and compare fields, goals and error fragments. The controller
 * tests load whole lists and then look at order, failure handling and lookups. Those tests share
 * the static AllLevels, so they load the list they need before reading it.
 */
#include <gtest/gtest.h>

#include "match3/levels/SinglePlayerController.h"

namespace {

using B = Board;

// Field order matters: the cases fill this with plain brace lists of count, colour, form and
// special tile.
struct GoalExpect {
    int count;
    B::Colores color;
    B::Transforms form;
    B::Espciales special;
};

// The size assertion comes first so that the loop cannot index past a shorter list. A failed
// ASSERT returns from this helper only, and the calling test carries on.
void ExpectGoals(const SingleLevel& l, const std::vector<GoalExpect>& want) {
    ASSERT_EQ(l.fichasNecesarias.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(l.fichasNecesarias[i].cantidadNecesaria, want[i].count) << i;
        EXPECT_EQ(l.fichasNecesarias[i].color, want[i].color) << i;
        EXPECT_EQ(l.fichasNecesarias[i].fichaCombinada, want[i].form) << i;
        EXPECT_EQ(l.fichasNecesarias[i].fichaEspecial, want[i].special) << i;
    }
}

// The empty "()fc" group is valid and gives no special forms. The serialized text stays empty
// because InitializeAllLevels fills it in, not the parser.
TEST(SingleLevel, ReadsTheCurrentForm) {
    std::string error;
    auto l = SingleLevel::Deserialize("1i;1p;1g;7w;7h;6c;50a;0s;(5N_1)fn;()fc", &error);
    ASSERT_TRUE(l) << error;
    EXPECT_EQ(l->id, 1);
    EXPECT_EQ(l->position, 1);
    EXPECT_EQ(l->page, 1);
    EXPECT_EQ(l->boardWidth, 7);
    EXPECT_EQ(l->boardHeight, 7);
    EXPECT_EQ(l->numberOfColors, 6);
    EXPECT_EQ(l->maxActions, 50);
    EXPECT_EQ(l->porcentajeEspeciales, 0);
    EXPECT_TRUE(l->fichasCombinadas.empty());
    EXPECT_TRUE(l->serialized.empty());
    ExpectGoals(*l, {{5, B::Colores::Azul, B::Transforms::None, B::Espciales::None}});
}

// These are accepted texts with unusual layouts. Groups may stand before the numbers, a trailing
// ";" is harmless, empty entries inside a group are skipped, and a group with an unknown key such
// as "zz" adds no goals. A width of 7 in the table is mostly just the default showing through.
TEST(SingleLevel, CurrentFormCases) {
    const struct {
        const char* text;
        std::vector<GoalExpect> goals;
        int width;
    } cases[] = {
        // Goal text is upper-cased; the count may stand before or after the keys.
        {"1i;2p;3g;(n_1,5)fn", {{5, B::Colores::Azul, B::Transforms::None, B::Espciales::None}}, 7},
        {"1i;2p;3g;(5,N_1,C_1)fn",
         {{5, B::Colores::Azul, B::Transforms::Horizontal4, B::Espciales::None}},
         7},
        {"(3N_2,C_1;2S_2)fn;1i;2p;3g",
         {{3, B::Colores::Rojo, B::Transforms::Horizontal4, B::Espciales::None},
          {2, B::Colores::Cualquiera, B::Transforms::None, B::Espciales::Hielo}},
         7},
        // Plain keys are case-sensitive (7W ignored); a later component wins.
        {"1i;2p;3g;7W;8w", {}, 8},
        {"1i;2p;3g;7w;8w;", {}, 8},
        {"1i;2p;3g;(;;4N_5;)fn",
         {{4, B::Colores::Verde, B::Transforms::None, B::Espciales::None}},
         7},
        {"1i;2p;3g;(1S_6)fn;5w;5h",
         {{1, B::Colores::Cualquiera, B::Transforms::None, B::Espciales::Pina}},
         5},
        {"1i;2p;3g;(9N_3)zz", {}, 7},
    };
    for (const auto& c : cases) {
        std::string error;
        auto l = SingleLevel::Deserialize(c.text, &error);
        ASSERT_TRUE(l) << c.text << ": " << error;
        EXPECT_EQ(l->boardWidth, c.width) << c.text;
        ExpectGoals(*l, c.goals);
    }
}

// The entry "3X" names no known form and is dropped without an error, so three entries give two
// pairs. Each pair holds the form first and its count second. The closing "5c" shows that the
// plain colour key is told apart from the "fc" group key.
TEST(SingleLevel, SpecialFormsAndColourSets) {
    std::string error;
    auto l = SingleLevel::Deserialize("1i;1p;1g;(2C_1;1C_4;3X)fc;5c", &error);
    ASSERT_TRUE(l) << error;
    ASSERT_EQ(l->fichasCombinadas.size(), 2u);
    EXPECT_EQ(l->fichasCombinadas[0], std::make_pair(B::Transforms::Horizontal4, 2));
    EXPECT_EQ(l->fichasCombinadas[1], std::make_pair(B::Transforms::T32, 1));
    EXPECT_EQ(l->numberOfColors, 5);
}

// Only a fragment of each error is compared, so the rest of the wording is free to change. Sizes 2
// and 13 lie just outside the allowed 3 to 12. A 4 by 4 board passes that range but is refused
// with the S_7 goal, which needs at least 5. The last case is a number too large for an int.
TEST(SingleLevel, MalformedCurrentFormIsRejectedNamingTheComponent) {
    const struct {
        const char* text;
        const char* mentions;
    } cases[] = {
        {"1i;1p;1g;xa", "'a'"},
        {"1i;1p;1g;7w;7h;(5N_1fn", "not closed"},
        {"1i;1p;1g;)(5N_1)fn", "not closed"},
        {"1i;1p;1g;(N_1)fn", "'fn'"},
        {"1i;1p;1g;(2C_1C_2)fc", "'fc'"},
        {"1i;1p;1g;2w", "size"},
        {"1i;1p;1g;13h", "size"},
        {"1i;1p;1g;4w;4h;(1S_7)fn", "jail"},
        {"1i;1p;1g;99999999999a", "'a'"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(SingleLevel::Deserialize(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(SingleLevel, OlderForm) {
    std::string error;
    auto l = SingleLevel::DeserializeOld("7w;7h;5c;20a;10N_1;5N_1;3N_5", &error);
    ASSERT_TRUE(l) << error;
    EXPECT_EQ(l->id, -1);
    EXPECT_EQ(l->numberOfColors, 5);
    EXPECT_EQ(l->maxActions, 20);
    // Goals of the same kind are added up in this form: 10N_1 and 5N_1 become one goal of 15,
    // placed where the first of them stood.
    ExpectGoals(*l, {{15, B::Colores::Azul, B::Transforms::None, B::Espciales::None},
                     {3, B::Colores::Verde, B::Transforms::None, B::Espciales::None}});
    // Unlike the current form, a trailing ";" is refused here, and so is an unknown key such as
    // "q". In the last text the two N_1 goals would total 2147483648, one more than an int can
    // hold.
    for (const char* bad : {"7w;7h;5c;20a;10N_1;", "7w;7h;5q", "7w;xh", "2w;7h",
                            "7w;7h;20a;2147483647N_1;1N_1"}) {
        EXPECT_FALSE(SingleLevel::DeserializeOld(bad, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

TEST(SingleLevel, TutorialBoardByStep) {
    // Each text differs from the others in the field checked for its step (10 actions, width 6, 5
    // colours), so picking the wrong text would show.
    const std::string a = "7w;7h;6c;10a;5N_2", b = "6w;6h;6c;12a;4N_1", c = "7w;7h;5c;15a;3N_3";
    EXPECT_EQ(SingleLevel::Tutorial(0, a, b, c).maxActions, 10);
    EXPECT_EQ(SingleLevel::Tutorial(1, a, b, c).boardWidth, 6);
    EXPECT_EQ(SingleLevel::Tutorial(3, a, b, c).numberOfColors, 5);
    EXPECT_EQ(SingleLevel::Tutorial(2, a, b, c).maxActions, 99);
    std::string error;
    // The empty component in "7w;;" makes the text fail. The 99 actions come from the default
    // level, and the error names the step.
    EXPECT_EQ(SingleLevel::Tutorial(0, "7w;;", b, c, &error).maxActions, 99);
    EXPECT_NE(error.find("step 0"), std::string::npos);
}

// Page outranks position in the sort: level 4 has position 1 but page 2, so it ends up behind
// level 1 at page 1, position 3.
TEST(SinglePlayerController, EveryPieceIsOneLevelSorted) {
    const auto errors = SinglePlayerController::InitializeAllLevels(
        "3i;2p;1g;(5N_1)fn|1i;3p;1g|4i;1p;2g||5i;1p;1g;(3N_2)fn");
    // The streamed errors[0] is evaluated only when the assertion fails, which means the vector
    // has an element by then.
    ASSERT_TRUE(errors.empty()) << errors[0];
    const auto& all = SinglePlayerController::AllLevels;
    // The empty piece is the default level (page -1), sorted first.
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].id, -1);
    EXPECT_EQ(all[0].page, -1);
    EXPECT_EQ(all[0].serialized, "");
    EXPECT_EQ(all[1].id, 5);
    EXPECT_EQ(all[2].id, 3);
    EXPECT_EQ(all[3].id, 1);
    EXPECT_EQ(all[4].id, 4);
    // The source text moves with its level through the sort.
    EXPECT_EQ(all[2].serialized, "3i;2p;1g;(5N_1)fn");
}

TEST(SinglePlayerController, ListTextCases) {
    const struct {
        const char* text;
        std::vector<int> ids;  // AllLevels afterwards, in order; the list before is {7}
        bool error;
    } cases[] = {
        {"", {-1}, false},                       // exactly one default level
        {"|", {-1, -1}, false},                  // two empty pieces
        {"1p;1g", {-1}, false},                  // absent keys keep the defaults
        {"2i;1p;1g|3i;2p;1g;xa", {7}, true},     // a bad level leaves the list as it was
        {"2i;1p;1g;(5N_1fn|3i;2p;1g", {7}, true},
        {"2i;1p;1g;2w", {7}, true},              // a board that cannot be built
        {"9i;2p;1g|8i;1p;1g", {8, 9}, false},
    };
    for (const auto& c : cases) {
        // Reloading the one-level list {7} before each case gives a known starting point, so an
        // unchanged list can be told from a replaced one.
        ASSERT_TRUE(SinglePlayerController::InitializeAllLevels("7i;1p;1g").empty());
        const auto errors = SinglePlayerController::InitializeAllLevels(c.text);
        EXPECT_EQ(!errors.empty(), c.error) << c.text;
        std::vector<int> ids;
        for (const auto& l : SinglePlayerController::AllLevels) ids.push_back(l.id);
        EXPECT_EQ(ids, c.ids) << c.text;
    }
    const auto errors = SinglePlayerController::InitializeAllLevels("1i;1p;1g|2i;2p;1g;xa");
    ASSERT_EQ(errors.size(), 1u);
    // Levels are counted from 1 in messages, so the second piece is "level 2".
    EXPECT_NE(errors[0].find("level 2"), std::string::npos);
    EXPECT_NE(errors[0].find("'a'"), std::string::npos);
}

TEST(SinglePlayerController, NextLevelAndLookups) {
    SinglePlayerController::InitializeAllLevels("1i;1p;1g;(5N_1)fn|2i;2p;1g|3i;3p;1g");
    EXPECT_EQ(SinglePlayerController::GetNext(1, 2, nullptr).position, 3);
    // No level sits at (-1, -1), so the lookup gives the default level, whose page and position
    // are also -1. The first listed level lies beyond both.
    EXPECT_EQ(SinglePlayerController::GetNext(-1, -1, nullptr).position, 1);
    // Nothing follows position 3, so the function is called with a count of 3. Returning 2 picks
    // the last level, and returning 0 in the next check picks the first.
    EXPECT_EQ(SinglePlayerController::GetNext(1, 3, [](int n) { return n - 1; }).position, 3);
    EXPECT_EQ(SinglePlayerController::GetNext(1, 3, [](int) { return 0; }).position, 1);
    EXPECT_EQ(SinglePlayerController::GetLevel(7, 7).id, -1);

    // The goals handed out are the caller's own: counting down leaves the list intact.
    SingleLevel played = SinglePlayerController::GetLevel(1, 1);
    played.fichasNecesarias[0].cantidadNecesaria = 0;
    EXPECT_EQ(SinglePlayerController::GetLevel(1, 1).fichasNecesarias[0].cantidadNecesaria, 5);

    // Clearing the static list reaches the empty-list path, where the default level comes back
    // even without an index function.
    SinglePlayerController::AllLevels.clear();
    EXPECT_EQ(SinglePlayerController::GetNext(1, 1, nullptr).id, -1);
}

}  // namespace
