// The coach's overlays as a player sees them: rendered off screen in portrait and landscape,
// read at known pixels, saved as PNGs in the test's temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Screen.h"
#include "engine/gfx/Animator.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/UISystem.h"
#include "matchscreen/BoostersPopUp.h"
#include "matchscreen/MatchServices.h"
#include "matchscreen/tests/Snapshot.h"
#include "tutorial/coach/tests/CoachFixture.h"
#include "ui/localization/Localization.h"
#include "ui/localization/tests/InstallTable.h"
#include "ui/widgets/Builders.h"
#include "ui/widgets/Panels.h"

namespace {

// Renders the tutorial's overlays off screen at a parameterised size and judges them by layout
// rectangles and by the colour of single pixels. Lesson texts come from the game's localization
// table, get sample numbers for their placeholders, and are measured in the real labels. The
// darkening is checked by comparing a picture taken without it to one taken with it. Each picture
// is taken only once the overlay's animator has reached its resting state. Sizes must be set
// before the screens are built, and world units are read as screen pixels throughout.
struct ScreenSize {
    int width, height;
};

// The angle brackets are part of the key. The last three belong to the booster pop-up's dialog,
// yet the match bubble is measured with them too, so a lesson added here has to fit that bubble as
// well.
const char* kKeys[] = {"<TUTORIAL_BIENVENIDA>",       "<TUTORIAL_BIENVENIDA_2>",      "<TUTORIAL_CONTINUA_COACH>",
                       "<TUTORIAL_MOVIMIENTO_EXTRA>", "<TUTORIAL_ROMPE_VERDE>",       "<TUTORIAL_BOOSTER_LLENO>",
                       "<TUTORIAL_BOOSTERS_SCREEN_1>", "<TUTORIAL_BOOSTERS_SCREEN_2>", "<TUTORIAL_BOOSTERS_SCREEN_3>"};
// A language left out of this list is not measured by either bubble test.
const Language kLanguages[] = {Language::English, Language::Spanish,    Language::French,
                               Language::German,  Language::Portuguese, Language::Russian};

// Lesson text as a player would read it, with the placeholders filled by plausible values so that
// the measured width is realistic: "{X}" becomes "2" and "{Y}" becomes "1500". Only the first
// occurrence of each is replaced, and a page without placeholders comes back unchanged.
std::string Page(const char* key, Language language) {
    std::string s = Localization::Translate(key, language, {});
    for (auto [from, to] : {std::pair<std::string, std::string>{"{X}", "2"}, {"{Y}", "1500"}})
        if (auto at = s.find(from); at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

// Whether the label shows all of its text inside its rect: no character dropped, no line wider
// or lower than the rect.
testing::AssertionResult Fits(engine::Label* label) {
    // The layout is asked from the label itself, so this works right after SetText, with no frame
    // run in between.
    const engine::TextLayout& layout = label->GetLayout();
    const engine::Rect r = label->rectTransform()->rect();
    // Spaces and line breaks may be invisible without any text being lost, so only other
    // characters count as cut off.
    for (const engine::CharInfo& c : layout.characters)
        if (!c.visible && c.character != U' ' && c.character != U'\n')
            return testing::AssertionFailure() << "a character is cut off: " << label->text();
    for (const engine::LineInfo& l : layout.lines) {
        // Half a unit of slack absorbs rounding in the measured widths and heights. In a rect 600
        // wide, a line of 600.4 passes and one of 600.6 fails.
        if (l.width > r.width + 0.5f)
            return testing::AssertionFailure() << "a line is " << l.width << " wide in " << r.width;
        // Line tops are measured downwards from the top of the text, so top plus height is how far
        // down the line reaches.
        if (l.top + l.height > r.height + 0.5f)
            return testing::AssertionFailure() << "the text is " << l.top + l.height << " tall in " << r.height;
    }
    // Text that fits only because its font became tiny is still a failure: 22 is the smallest size
    // accepted.
    if (layout.fontSizeUsed < 22) return testing::AssertionFailure() << "too small: " << layout.fontSizeUsed;
    return testing::AssertionSuccess();
}

// Plain mean of the three channels, rounded down: (245, 201, 160) gives 606 / 3 = 202.
int Brightness(const std::array<int, 3>& p) {
    return (p[0] + p[1] + p[2]) / 3;
}

// The pixel in column x, row y counted from the bottom (Snapshot::At reads the pixel whose top
// edge is at the world height it is given).
std::array<int, 3> Pixel(Snapshot& shot, int x, int y) {
    // Half a pixel to the right is the middle of the column, and one up is the row's top edge:
    // pixel (0, 0) is read at (0.5, 1).
    return shot.At(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 1.f);
}

// A match screen at the size given by the parameter, with the real English table installed. The
// tests call StartMatch themselves, after SetUp has fixed the size.
class CoachScreens : public CoachFixture, public testing::WithParamInterface<ScreenSize> {
  protected:
    void SetUp() override {
        CoachFixture::SetUp();
        // The size is set after the base fixture's SetUp and before StartMatch, so the match and
        // its overlays are built for this orientation.
        engine::Screen::Configure(GetParam().width, GetParam().height, 0);
        engine::UIScreen::Set(GetParam().width, GetParam().height, 0);
        std::ifstream in(std::string(GAME_RESOURCES_DIR) + "/Localization/Localization_Child.csv");
        std::stringstream csv;
        csv << in.rdbuf();
        InstallTable(csv.str(), Language::English, false);
    }
    std::string Name(const std::string& what) const {
        // The size in the name keeps the two orientations from overwriting each other's picture,
        // as in "highlight_1080x1920.png".
        return what + "_" + std::to_string(GetParam().width) + "x" + std::to_string(GetParam().height) + ".png";
    }
    bool OnScreen(const engine::Rect& r) const {
        // Half a pixel of overhang is allowed on each side, so a rect that ends exactly on the
        // screen's edge is not failed by rounding.
        return r.x >= -0.5f && r.y >= -0.5f && r.x + r.width <= GetParam().width + 0.5f &&
               r.y + r.height <= GetParam().height + 0.5f;
    }
};

// Works in two passes: all 54 pages (nine keys in six languages) are only measured, which needs no
// animation, then one page each for German and Russian is really shown and its pixels read.
TEST_P(CoachScreens, TheBubbleShowsTheCoachAndEveryLessonTextWhole) {
    StartMatch();
    // Every page in every language fits the bubble.
    for (Language language : kLanguages)
        for (const char* key : kKeys) {
            const std::string page = Page(key, language);
            ASSERT_FALSE(page.empty()) << key;
            // The text goes straight into the label instead of through Show, so no page timer or
            // animation is involved.
            dialog->text->SetText(page);
            EXPECT_TRUE(Fits(dialog->text)) << key << " in language " << static_cast<int>(language);
        }
    // The longest German and Russian pages, on the screen.
    Snapshot shot(GetParam().width, GetParam().height);
    for (Language language : {Language::German, Language::Russian}) {
        SCOPED_TRACE(static_cast<int>(language));
        std::string longest;
        // Length is counted in bytes, not letters, which is enough because pages are compared only
        // within one language. Among equals the first wins.
        for (const char* key : kKeys)
            if (Page(key, language).size() > longest.size()) longest = Page(key, language);
        CoachDialog::Show(nullptr, {longest});
        // The picture has to be taken in the resting state: during the opening the bubble is still
        // moving, and one second after it the single page would close.
        ASSERT_TRUE(RunUntil([&] { return State(dialog->animator) == "DialogShown"; }, 120));
        Frame();
        shot.Render();
        shot.Save(Name(language == Language::German ? "coach_bubble_de" : "coach_bubble_ru"));
        EXPECT_TRUE(Fits(dialog->text));
        engine::GameObject* bubble = dialog->gameObject()->Find("Bubble");
        engine::GameObject* coach = dialog->gameObject()->Find("Coach/Picture");
        const engine::Rect b = WorldRect(bubble), c = WorldRect(coach), t = WorldRect(dialog->text->gameObject());
        EXPECT_TRUE(OnScreen(b));
        EXPECT_TRUE(OnScreen(c));
        EXPECT_LE(c.x + c.width, b.x + 1);  // the coach beside the bubble, not under it
        // The bubble's light fill inside its border, clear of the text.
        const auto fill = shot.At(b.x + b.width - 30, b.y + 24);
        // The sample lies 30 in from the bubble's right edge and 24 above its bottom.
        EXPECT_GE(Brightness(fill), 225) << fill[0] << "," << fill[1] << "," << fill[2];
        // The coach's face: the skin tone of the picture's upper middle.
        const auto face = shot.At(c.x + c.width * 0.5f, c.y + c.height * 0.5f);
        EXPECT_NEAR(face[0], 245, 30);
        EXPECT_NEAR(face[1], 201, 30);
        EXPECT_NEAR(face[2], 160, 30);
        // Dark ink on the light fill: the text is drawn.
        int ink = 0;
        // Every third pixel in both directions is sampled, about one in nine, so the 150 hits
        // required below stand for roughly 1350 dark pixels.
        for (float x = t.x; x < t.x + t.width; x += 3)
            for (float y = t.y; y < t.y + t.height; y += 3)
                ink += Brightness(shot.At(x, y)) < 110;
        EXPECT_GT(ink, 150);
        // The bubble is closed and gone before the next language, so each picture starts from a
        // fresh opening.
        CoachDialog::Hide();
        ASSERT_TRUE(RunUntil([&] { return !dialog->gameObject()->ActiveSelf(); }, 120));
    }
}

// Takes a picture before the highlight and one after it, then compares three sample points and
// several whole rows and columns. The tile at (2, 5) lies within the highlighted cells (1, 5) to
// (3, 6), and the one at (5, 2) lies outside them.
TEST_P(CoachScreens, TheHighlightLeavesItsOpeningsBrightAndDarkensTheRest) {
    StartMatch();
    Snapshot shot(GetParam().width, GetParam().height);
    const engine::Vector2 inside = TileCentre(2, 5), outside = TileCentre(5, 2);
    const engine::Vector3 button = engine::RectTransform::Of(ui->boostersData.leftTile)->position();
    Frame();
    shot.Render();
    // The screen without the darkening, pixel by pixel.
    const int w = GetParam().width, h = GetParam().height;
    // Stored row by row from the bottom, pixel (x, y) at y * w + x: at a width of 1080, pixel (5,
    // 2) is entry 2165.
    std::vector<int> before(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            before[static_cast<std::size_t>(y * w + x)] = Brightness(Pixel(shot, x, y));
    const auto insideBefore = shot.At(inside.x, inside.y), outsideBefore = shot.At(outside.x, outside.y);
    const auto boosterBefore = shot.At(button.x, button.y);
    // Permanent, so the timed end cannot hide the highlight while the pixels are read.
    HighlightMove::Show(nullptr, {1, 5}, {3, 6}, Page("<TUTORIAL_ROMPE_VERDE>", Language::German), true, false,
                        true);
    ASSERT_TRUE(RunUntil([&] { return State(highlight->animator) == "HighlightMoveShown"; }, 120));
    Frame();
    shot.Render();
    shot.Save(Name("highlight"));
    const auto insideNow = shot.At(inside.x, inside.y), outsideNow = shot.At(outside.x, outside.y);
    const auto boosterNow = shot.At(button.x, button.y);
    // The openings are compared channel by channel, so a tint would be noticed even where the
    // overall brightness stayed the same.
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_NEAR(insideNow[ch], insideBefore[ch], 12);
        EXPECT_NEAR(boosterNow[ch], boosterBefore[ch], 12);
    }
    // Black at 0.72 opacity leaves 0.28 of the light: 200 becomes 56, well under the limit of 82.
    // The added 2 keeps nearly black pixels from failing on rounding.
    EXPECT_LE(Brightness(outsideNow), Brightness(outsideBefore) * 0.4 + 2);
    // No seam of light between the dark pieces: every pixel of a row and of a column through
    // the darkening is darkened (they cross the edges of both openings).
    const engine::Rect open = WorldRect(highlight->mask.center->gameObject());
    const engine::Rect top = WorldRect(highlight->mask.centerTop->gameObject());
    const engine::Rect text = WorldRect(highlight->textMesh->gameObject());  // drawn over the dark
    // Pixel (x, y) counted from the bottom left covers world [x, x + 1] x [y, y + 1].
    auto darkened = [&](int x, int y) {
        // Pixels in an opening or in the text's rect are passed over by counting them as darkened,
        // since the rule applies only to the dark area.
        const engine::Vector2 centre{x + 0.5f, y + 0.5f};
        if (open.Contains(centre) || top.Contains(centre) || text.Contains(centre)) return true;
        // Looser than the check at the single tile: 200 may be at most 93, while an uncovered
        // pixel would still be 200.
        return Brightness(Pixel(shot, x, y)) <= before[static_cast<std::size_t>(y * w + x)] * 0.45 + 3;
    };
    int seams = 0;
    auto check = [&](int x, int y) {
        // All light pixels are counted, but only the first seven are reported, so a long seam does
        // not flood the log.
        if (!darkened(x, y) && ++seams < 8) ADD_FAILURE() << "light at " << x << "," << y;
    };
    // Three rows: just above and just below the main opening, and one through the middle of the
    // booster bar's opening.
    for (int x = 0; x < w; ++x)
        for (float y : {open.y + open.height + 10, open.y - 10, top.y + top.height / 2}) check(x, static_cast<int>(y));
    // Four columns: just left and just right of the main opening, just right of the booster bar's
    // opening, and one through the middle of the main opening.
    for (int y = 0; y < h; ++y)
        for (float x : {open.x - 5, open.x + open.width + 5, top.x + top.width + 5, open.x + open.width / 2})
            check(static_cast<int>(x), y);
    EXPECT_EQ(seams, 0);
    EXPECT_GT(Brightness(insideNow), Brightness(outsideNow) + 40);
    // The screen's corners are dark in both orientations.
    EXPECT_LT(Brightness(shot.At(2, 2)), 60);
    EXPECT_LT(Brightness(shot.At(GetParam().width - 3.f, GetParam().height - 3.f)), 60);
    // The lesson's text, whole and on the screen.
    EXPECT_TRUE(Fits(highlight->textMesh));
    EXPECT_TRUE(OnScreen(WorldRect(highlight->textMesh->gameObject())));
}

// The dark pieces meet on whole pixels at the openings the tutorial's lessons use: every pixel
// outside the openings is darkened exactly once (a pixel under two pieces would draw a darker
// line across the screen, one under none a light seam).
TEST_P(CoachScreens, TheDarkPiecesNeitherOverlapNorLeaveAGapAtTheLessonsOpenings) {
    // The cases vary the opening's shape and place, from a single corner cell to a column four
    // cells high, because rounding to whole pixels can go wrong at one position and not at
    // another.
    struct Case {
        Board::Cell from, to;
        bool boosterBar;
    };
    const Case cases[] = {{{1, 5}, {3, 6}, false}, {{0, 0}, {3, 1}, false}, {{1, 3}, {2, 6}, true},
                          {{5, 0}, {6, 2}, true},  {{1, 3}, {1, 6}, true},  {{0, 0}, {0, 0}, false}};
    StartMatch();
    Snapshot shot(GetParam().width, GetParam().height);
    const int w = GetParam().width, h = GetParam().height;
    std::vector<int> before(static_cast<std::size_t>(w * h));
    // The share of light one dark layer lets through, 0.28 with the default colour. From 200, one
    // layer gives 56, two give about 16 and none leaves 200, so the three are easily told apart.
    // This holds only while the mask's colour is black.
    const float keep = 1 - highlight->maskColor.a;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.from.x << "," << c.from.y << ")-(" << c.to.x << "," << c.to.y
                                        << ")" << (c.boosterBar ? " with the booster bar" : ""));
        HighlightMove::Show(nullptr, c.from, c.to, "", true, false, c.boosterBar);
        ASSERT_TRUE(RunUntil([&] { return State(highlight->animator) == "HighlightMoveShown"; }, 120));
        Frame();
        // The same frame without the darkening, then with it.
        highlight->mask.gameObject->SetActive(false);
        // No frame runs between the two renders, so the board cannot move and the dark pieces are
        // the only difference between the pictures.
        shot.Render();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                before[static_cast<std::size_t>(y * w + x)] = Brightness(Pixel(shot, x, y));
        highlight->mask.gameObject->SetActive(true);
        shot.Render();
        if (c.from == Board::Cell{1, 5}) shot.Save(Name("highlight_first_match"));
        // Two cases start at (0, 0), so the end cell is needed to pick the right one.
        if (c.from == Board::Cell{0, 0} && c.to == Board::Cell{3, 1}) shot.Save(Name("highlight_second_match"));
        const engine::Rect open = WorldRect(highlight->mask.center->gameObject());
        const engine::Rect top = WorldRect(highlight->mask.centerTop->gameObject());
        // Pixels on an opening's edge may be partly covered; the openings themselves stay bright.
        auto nearOpening = [&](const engine::Rect& r, engine::Vector2 p) {
            // One pixel is added around the opening, leaving out edge pixels that are neither
            // fully bright nor fully dark.
            return p.x > r.x - 1 && p.x < r.x + r.width + 1 && p.y > r.y - 1 && p.y < r.y + r.height + 1;
        };
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const engine::Vector2 centre{x + 0.5f, y + 0.5f};
                // The upper rect counts as an opening only in cases that ask for the booster bar.
                // In the others its surroundings must be dark like the rest.
                if (nearOpening(open, centre) || (c.boosterBar && nearOpening(top, centre))) continue;
                const int was = before[static_cast<std::size_t>(y * w + x)];
                // At 15, one layer gives about 4 and two give about 1, a difference lost in the
                // tolerance of 4 used below.
                if (was < 30) continue;  // too dark to tell one layer from two
                const int now = Brightness(Pixel(shot, x, y));
                // The first six wrong pixels are reported, with the row turned round to count from
                // the top as image viewers do: in a height of 1920, row 0 becomes 1919.
                if (std::abs(now - was * keep) > 4 && ++wrong <= 6)
                    ADD_FAILURE() << "pixel " << x << "," << (h - 1 - y) << " (row from the top) is " << now
                                  << ", " << was << " undarkened: not darkened exactly once";
            }
        EXPECT_EQ(wrong, 0);
        // The highlight must be gone before the next case: a Show while one is shown is dropped,
        // and the loop would then measure the previous opening again.
        HighlightMove::Hide();
        ASSERT_TRUE(RunUntil([&] { return !highlight->gameObject()->ActiveSelf(); }, 120));
    }
}

// The booster pop-up's bubble over the pop-up's window.
class PopUpScreens : public testing::TestWithParam<ScreenSize> {
  protected:
    // Needs no match: it sets up its own engine and UI system, then a canvas holding just the
    // pop-up. The screen size comes first, so that everything is built for it.
    void SetUp() override {
        engine::Screen::Configure(GetParam().width, GetParam().height, 0);
        engine::UIScreen::Set(GetParam().width, GetParam().height, 0);
        eng = std::make_unique<engine::Engine>();
        engine::UISystem::Get().Install(*eng);
        MatchServices::Reset();
        std::ifstream in(std::string(GAME_RESOURCES_DIR) + "/Localization/Localization_Child.csv");
        std::stringstream csv;
        csv << in.rdbuf();
        InstallTable(csv.str(), Language::English, false);
        root = engine::GameObject::Create("BoostersPopUp");
        widgets::AddScreenCanvas(root, 500);
        // The pop-up component is added while the root is inactive, and the root is switched on
        // once it is in place.
        root->SetActive(false);
        popUp = root->AddComponent<BoostersPopUp>();
        root->SetActive(true);
        // This only sets the animator's condition. No frame runs in SetUp, so the opening plays
        // during the frames the test runs.
        popUp->animator->_anim->SetBool("active", true);  // the window opens
    }
    // The pop-up is destroyed while the engine and the UI system still exist. The UI system
    // outlives the test, so its renderer is cleared, and the services are reset so that nothing
    // carries over.
    void TearDown() override {
        engine::DestroyImmediate(root);
        engine::UISystem::Get().Uninstall();
        engine::UISystem::Get().SetRenderer(nullptr);
        eng.reset();
        MatchServices::Reset();
    }
    std::unique_ptr<engine::Engine> eng;
    engine::GameObject* root = nullptr;
    BoostersPopUp* popUp = nullptr;
};

// Measures 18 pages (three keys in six languages) directly in the label, then shows a Russian page
// and checks where the bubble and the coach lie within the pop-up's window.
TEST_P(PopUpScreens, TheBubbleSitsInTheWindowWithEveryPageWhole) {
    auto* d = TutorialBoostersCoachDialog::Build(root);
    ASSERT_NE(d, nullptr);
    std::vector<std::string> pages;
    for (Language language : kLanguages)
        for (const char* key : {"<TUTORIAL_BOOSTERS_SCREEN_1>", "<TUTORIAL_BOOSTERS_SCREEN_2>",
                                "<TUTORIAL_BOOSTERS_SCREEN_3>"}) {
            d->text->SetText(Page(key, language));
            EXPECT_TRUE(Fits(d->text)) << key << " in language " << static_cast<int>(language);
        }
    TutorialBoostersCoachDialog::Show(nullptr, {Page("<TUTORIAL_BOOSTERS_SCREEN_1>", Language::Russian)});
    // Forty frames are about two thirds of a second, enough for the window and the bubble to open.
    // The state check that follows confirms that the bubble is at rest and has not begun to close.
    for (int i = 0; i < 40; ++i) eng->RunFrame();
    ASSERT_EQ(d->animator->GetCurrentAnimatorStateInfo(0).name, "DialogShown");
    Snapshot shot(GetParam().width, GetParam().height);
    shot.Render();
    shot.Save("boosters_coach_" + std::to_string(GetParam().width) + "x" + std::to_string(GetParam().height) + ".png");
    engine::Vector3 c[4];
    auto rect = [&](engine::GameObject* go) {
        // Corner 0 is the bottom left and corner 2 the top right, so their difference is the size.
        // The corner array is shared and overwritten by each call, but the rect is returned by
        // value.
        engine::RectTransform::Of(go)->GetWorldCorners(c);
        return engine::Rect{c[0].x, c[0].y, c[2].x - c[0].x, c[2].y - c[0].y};
    };
    const engine::Rect window = rect(root->Find("MainPanel/Window"));
    const engine::Rect bubble = rect(d->gameObject()->Find("Bubble"));
    const engine::Rect coach = rect(d->gameObject()->Find("Coach/Picture"));
    const engine::Rect store = rect(root->Find("MainPanel/Window/Market"));
    // Heights grow upwards, so the bubble's bottom edge must not be lower than the top of the
    // store button.
    EXPECT_GE(bubble.y, store.y + store.height);  // the store button stays in view
    for (const engine::Rect& r : {bubble, coach}) {
        EXPECT_GE(r.x, window.x);
        EXPECT_LE(r.x + r.width, window.x + window.width);
        EXPECT_GE(r.y, window.y);
        EXPECT_LE(r.y + r.height, window.y + window.height);
    }
    EXPECT_GE(Brightness(shot.At(bubble.x + bubble.width - 30, bubble.y + 24)), 225);
    const auto face = shot.At(coach.x + coach.width * 0.5f, coach.y + coach.height * 0.5f);
    EXPECT_NEAR(face[0], 245, 30);
    EXPECT_NEAR(face[1], 201, 30);
    EXPECT_TRUE(Fits(d->text));
}

// The same tests run in both orientations. Test names must be unique within a suite, so a second
// portrait or landscape size would need a name that tells more than the orientation.
INSTANTIATE_TEST_SUITE_P(Orientations, PopUpScreens, testing::Values(ScreenSize{1080, 1920}, ScreenSize{1920, 1080}),
                         [](const testing::TestParamInfo<ScreenSize>& i) {
                             return i.param.width < i.param.height ? std::string("Portrait") : std::string("Landscape");
                         });

// The sizes are repeated here because each parameterised fixture needs its own instantiation. A
// size added to one list is not tested by the other.
INSTANTIATE_TEST_SUITE_P(Orientations, CoachScreens,
                         testing::Values(ScreenSize{1080, 1920}, ScreenSize{1920, 1080}),
                         [](const testing::TestParamInfo<ScreenSize>& i) {
                             return i.param.width < i.param.height ? std::string("Portrait") : std::string("Landscape");
                         });

}  // namespace
