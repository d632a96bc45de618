#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Time.h"
#include "engine/gfx/EventSystem.h"
#include "engine/gfx/Graphic.h"
#include "matchscreen/MatchAnimatorEvents.h"
#include "tutorial/coach/tests/CoachFixture.h"

namespace {

class Highlight : public CoachFixture {
  protected:
    // Frames until the highlight's object has gone (its closing has played out).
    bool RunUntilHidden() {
        return RunUntil([&] { return !highlight->gameObject()->ActiveSelf(); }, 120);
    }
    engine::Rect Piece(engine::Image* img) { return WorldRect(img->gameObject()); }
};

struct SizeCase {
    Board::Cell from, to;
    float width, height;
    bool booster;
};

TEST_F(Highlight, TheOpeningFramesTheCellsOrTheBoosterButton) {
    StartMatch();
    const std::vector<SizeCase> cases{
        {{1, 5}, {3, 6}, 408.5f, 272.75f, false}, {{3, 6}, {1, 5}, 408.5f, 272.75f, false},
        {{2, 2}, {2, 4}, 137.f, 408.5f, false},    {{4, 1}, {5, 1}, 272.75f, 137.f, false},
        {{0, 0}, {0, 0}, 400.f, 150.f, true},      {{6, 6}, {6, 6}, 400.f, 150.f, true},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.x << "," << c.from.y << " - " << c.to.x << "," << c.to.y);
        HighlightMove::Show(nullptr, c.from, c.to, "", true, false, false);
        ASSERT_TRUE(HighlightMove::Shown);
        EXPECT_FLOAT_EQ(highlight->maskSize.x, c.width);
        EXPECT_FLOAT_EQ(highlight->maskSize.y, c.height);
        for (int i = 0; i < 3; ++i) Frame();  // the pieces settle on the new opening
        const engine::Rect open = Piece(highlight->mask.center);
        EXPECT_NEAR(open.width, c.width, 0.01f);
        EXPECT_NEAR(open.height, c.height, 0.01f);
        const engine::Vector2 centre{open.x + open.width / 2, open.y + open.height / 2};
        if (c.booster) {
            const engine::Vector3 button = engine::RectTransform::Of(ui->boostersData.leftButton)->position();
            EXPECT_NEAR(centre.x, button.x, 0.01f);
            EXPECT_NEAR(centre.y, button.y, 0.01f);
        } else {
            // Over the cells: the middle of the two tiles (the hand's offset lifts it 3.6 units).
            const engine::Vector2 a = TileCentre(c.from.x, c.from.y), b = TileCentre(c.to.x, c.to.y);
            EXPECT_NEAR(centre.x, (a.x + b.x) / 2, 0.5f);
            EXPECT_NEAR(centre.y, (a.y + b.y) / 2, 4.f);
            for (Board::Cell cell : {c.from, c.to}) {
                const engine::Rect t = WorldRect(ui->GetTile(cell)->rectTransform->gameObject());
                EXPECT_LE(open.x, t.x + 0.5f);
                EXPECT_GE(open.x + open.width, t.x + t.width - 0.5f);
                EXPECT_LE(open.y, t.y + 4.f);
                EXPECT_GE(open.y + open.height, t.y + t.height - 0.5f);
            }
        }
        HighlightMove::Hide();
        ASSERT_TRUE(RunUntilHidden());
    }
}

TEST_F(Highlight, ATimedOneHidesAfterItsWaitAndRunsItsEndActionThen) {
    StartMatch();
    int ended = 0;
    long endedAt = -1;
    bool activeAtEnd = false;
    std::string stateAtEnd;
    HighlightMove::Show(
        [&] {
            ++ended;
            endedAt = static_cast<long>(engine::Time::FrameCount());
            activeAtEnd = highlight->gameObject()->ActiveSelf();
            stateAtEnd = State(highlight->animator);
        },
        {1, 5}, {3, 6}, "Line up three", false, false, false);
    const long shownAt = static_cast<long>(engine::Time::FrameCount());
    ASSERT_TRUE(RunUntil([&] { return ended > 0; }, 400));
    EXPECT_EQ(ended, 1);
    // Five seconds of game time, to a frame.
    EXPECT_NEAR((endedAt - shownAt) * kFrame, 5.f, 1.5f * kFrame);
    EXPECT_FALSE(HighlightMove::Shown);
    // The end action ran when the closing started, not at its end.
    EXPECT_TRUE(activeAtEnd);
    EXPECT_EQ(stateAtEnd, "HighlightMoveClose");
    ASSERT_TRUE(RunUntilHidden());
    for (int i = 0; i < 400; ++i) Frame();
    EXPECT_EQ(ended, 1);
}

TEST_F(Highlight, APermanentOneStaysAndHideRunsItsEndActionOnce) {
    StartMatch();
    int ended = 0;
    HighlightMove::Hide();  // nothing shown: nothing runs, nothing breaks
    HighlightMove::Show([&] { ++ended; }, {2, 2}, {4, 2}, "", true, false, false);
    for (int i = 0; i < 600; ++i) Frame();
    EXPECT_TRUE(HighlightMove::Shown);
    EXPECT_EQ(State(highlight->animator), "HighlightMoveShown");
    EXPECT_EQ(ended, 0);
    HighlightMove::Hide();
    EXPECT_EQ(ended, 1);
    HighlightMove::Hide();  // already hiding
    ASSERT_TRUE(RunUntilHidden());
    HighlightMove::Hide();  // hidden
    EXPECT_EQ(ended, 1);
}

TEST_F(Highlight, AShowWhileShownIsDroppedWithItsEndAction) {
    StartMatch();
    std::vector<std::string> ran;
    HighlightMove::Show([&] { ran.push_back("first"); }, {1, 1}, {2, 1}, "first", true, false, false);
    HighlightMove::Show([&] { ran.push_back("second"); }, {0, 0}, {0, 0}, "second", false, true, true);
    EXPECT_FLOAT_EQ(highlight->maskSize.x, 272.75f);
    EXPECT_EQ(highlight->textMesh->text(), "first");
    EXPECT_FALSE(highlight->mask.center->raycastTarget);
    for (int i = 0; i < 400; ++i) Frame();  // the dropped one's timer never started
    EXPECT_TRUE(ran.empty());
    HighlightMove::Hide();
    for (int i = 0; i < 400; ++i) Frame();
    EXPECT_EQ(ran, std::vector<std::string>{"first"});
}

TEST_F(Highlight, AnEndActionMayShowTheNextHighlight) {
    StartMatch();
    int second = 0;
    HighlightMove::Show(
        [&] { HighlightMove::Show([&] { ++second; }, {0, 0}, {0, 0}, "next", true, false, false); },
        {1, 5}, {3, 6}, "", true, false, false);
    HighlightMove::Hide();
    EXPECT_TRUE(HighlightMove::Shown);
    EXPECT_FLOAT_EQ(highlight->maskSize.x, 400.f);
    // The closing's event must not hide the highlight that replaced it.
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_TRUE(highlight->gameObject()->ActiveSelf());
    EXPECT_EQ(State(highlight->animator), "HighlightMoveShown");
    EXPECT_EQ(highlight->textMesh->text(), "next");
    HighlightMove::Hide();
    EXPECT_EQ(second, 1);
}

// Container units (1080 x 1920 in portrait, one unit a pixel): the board's top-left corner is
// at (64, 1286), a cell is 136 units, the hand's offset is (68, -64.4), the booster button's
// centre is at (210, 1648). Cells (1, 5) and (3, 6) centre the opening at (404, 473.6),
// 408.5 x 272.75, so its edges fall at x 199.75 and 608.25, y 337.225 and 609.975; the dark
// pieces meet it on the nearest whole pixels (200, 608, 337, 610). The top opening of
// 400 x 150 sits on the booster button: x 10 to 410, y 1573 to 1723.
struct PieceCase {
    const char* name;
    float x, y, width, height;
};

TEST_F(Highlight, TheFifteenPiecesDarkenAllButTheTwoOpenings) {
    StartMatch();
    HighlightMove::Show(nullptr, {1, 5}, {3, 6}, "", true, false, true);
    for (int i = 0; i < 3; ++i) Frame();
    const std::vector<PieceCase> pieces{
        {"Center", 199.75f, 337.225f, 408.5f, 272.75f},
        {"L", 0, 337, 200, 273},
        {"R", 608, 337, 472, 273},
        {"BL", 0, 0, 200, 337},
        {"BC", 200, 0, 408, 337},
        {"BR", 608, 0, 472, 337},
        {"TL", 0, 610, 200, 963},
        {"TC", 200, 610, 408, 963},
        {"TR", 608, 610, 472, 963},
        {"CenterTop", 10, 1573, 400, 150},
        {"LTop", 0, 1573, 10, 150},
        {"RTop", 410, 1573, 670, 150},
        {"TLTop", 0, 1723, 10, 197},
        {"TCTop", 10, 1723, 400, 197},
        {"TRTop", 410, 1723, 670, 197},
    };
    ASSERT_EQ(highlight->mask.images.size(), pieces.size());
    float area = 0;
    for (const PieceCase& p : pieces) {
        SCOPED_TRACE(p.name);
        engine::GameObject* go = highlight->mask.gameObject->Find(p.name);
        ASSERT_NE(go, nullptr);
        const engine::Rect r = WorldRect(go);
        EXPECT_NEAR(r.x, p.x, 0.05f);
        EXPECT_NEAR(r.y, p.y, 0.05f);
        EXPECT_NEAR(r.width, p.width, 0.05f);
        EXPECT_NEAR(r.height, p.height, 0.05f);
        if (std::string(p.name) != "Center") area += r.width * r.height;
    }
    // Edge to edge, no gap and no overlap: with the openings as drawn (408 x 273 and
    // 400 x 150) they cover the screen once (give or take the 1/64-unit hair each piece
    // overlaps by; a row of pixels missing or doubled would be 400 units or more).
    EXPECT_NEAR(area + 408.f * 273.f, 1080.f * 1920.f, 300.f);
    // The darkening catches the pointer; the opening passes it to the tiles unless it blocks.
    auto& events = engine::EventSystem::Get();
    EXPECT_EQ(events.RaycastTopmost({30, 30}), highlight->mask.BL->gameObject());
    engine::GameObject* under = events.RaycastTopmost({404, 473.6f});
    ASSERT_NE(under, nullptr);
    EXPECT_FALSE(under->IsChildOf(highlight->gameObject()));
    HighlightMove::Hide();
    ASSERT_TRUE(RunUntilHidden());
    HighlightMove::Show(nullptr, {1, 5}, {3, 6}, "", true, true, false);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(events.RaycastTopmost({404, 473.6f}), highlight->mask.center->gameObject());
    // Without the booster bar the top opening is out of view: the pieces above the cells reach
    // the screen's top edge and stop there (a piece starting above the screen would be drawn a
    // row too long, over the row of the pieces beside the opening); those beside and above
    // the hidden opening are not drawn.
    for (engine::Image* img : {highlight->mask.TL, highlight->mask.TC, highlight->mask.TR}) {
        const engine::Rect r = Piece(img);
        EXPECT_NEAR(r.y + r.height, 1920.f, 0.05f);
        EXPECT_NEAR(r.y, 610.f, 0.05f);
    }
    for (engine::Image* img : {highlight->mask.LTop, highlight->mask.RTop, highlight->mask.TLTop,
                               highlight->mask.TCTop, highlight->mask.TRTop}) {
        const engine::Rect r = Piece(img);
        EXPECT_EQ(r.width * r.height, 0.f);
    }
}

TEST_F(Highlight, TheLessonTextStaysClearOfTheOpenings) {
    StartMatch();
    struct TextCase {
        Board::Cell from, to;
        bool boosterBar;
    };
    for (const TextCase& c : std::vector<TextCase>{{{1, 5}, {3, 6}, true},
                                                    {{0, 0}, {6, 1}, true},
                                                    {{0, 0}, {0, 0}, false},
                                                    {{2, 6}, {4, 6}, false}}) {
        SCOPED_TRACE(testing::Message() << c.from.x << "," << c.from.y << " - " << c.to.x << "," << c.to.y);
        HighlightMove::Show(nullptr, c.from, c.to, "Break the green tiles to charge your booster", true, false,
                            c.boosterBar);
        for (int i = 0; i < 30; ++i) Frame();
        const engine::Rect text = WorldRect(highlight->textMesh->gameObject());
        EXPECT_GE(text.height, 100.f);
        EXPECT_GE(text.x, 0.f);
        EXPECT_LE(text.x + text.width, 1080.f);
        EXPECT_GE(text.y, 0.f);
        EXPECT_LE(text.y + text.height, 1920.f);
        for (engine::Image* opening : {highlight->mask.center, highlight->mask.centerTop}) {
            const engine::Rect o = Piece(opening);
            const bool apart = text.x + text.width <= o.x || o.x + o.width <= text.x ||
                               text.y + text.height <= o.y || o.y + o.height <= text.y;
            EXPECT_TRUE(apart) << opening->gameObject()->Name();
        }
        HighlightMove::Hide();
        ASSERT_TRUE(RunUntilHidden());
    }
}

}  // namespace

namespace {

TEST_F(Highlight, ANewMatchSceneStartsWithNothingShownAndDumpsWhatIsShown) {
    StartMatch();
    HighlightMove::Show(nullptr, {1, 5}, {3, 6}, "Line up three", true, true, false);
    for (int i = 0; i < 30; ++i) Frame();
    nlohmann::json dump;
    highlight->DumpState(dump);
    EXPECT_EQ(dump["shown"], true);
    EXPECT_EQ(dump["animation"], "HighlightMoveShown");
    EXPECT_EQ(dump["maskSize"], (nlohmann::json{408.5f, 272.75f}));
    EXPECT_NEAR(dump["opening"]["centre"][0].get<float>(), 404.f, 0.5f);
    EXPECT_NEAR(dump["opening"]["size"][1].get<float>(), 272.75f, 0.01f);
    EXPECT_EQ(dump["blockInput"], true);
    EXPECT_EQ(dump["text"], "Line up three");
    EXPECT_EQ(dump["textRect"].size(), 4u);
    // The scene goes while the highlight is shown; the next scene's highlight shows at once.
    engine::DestroyImmediate(highlight->gameObject()->Root());
    EXPECT_EQ(HighlightMove::instance, nullptr);
    EXPECT_FALSE(HighlightMove::Shown);
    HighlightMove::Show(nullptr, {1, 5}, {3, 6}, "", true, false, false);  // no instance: nothing
    highlight = HighlightMove::Build(*ui);
    int ended = 0;
    HighlightMove::Show([&] { ++ended; }, {0, 0}, {0, 0}, "", true, false, false);
    EXPECT_TRUE(HighlightMove::Shown);
    EXPECT_FLOAT_EQ(highlight->maskSize.x, 400.f);
    HighlightMove::Hide();
    EXPECT_EQ(ended, 1);
}

}  // namespace
