#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/tests/GameRun.h"
#include "engine/Screen.h"
#include "engine/tests/TempDir.h"

namespace {

using gametest::FindObject;
using gametest::Pixel;
using gametest::RunWith;
using gametest::Shot;

std::string LabelText(const nlohmann::json& dump, const std::string& path) {
    const nlohmann::json* o = FindObject(dump, path);
    if (!o) return "<missing " + path + ">";
    for (const auto& c : (*o)["components"])
        if (c.contains("text")) return c["text"];
    return "";
}

// The ask button sits at (300, 1140) of a 1080x1920 screen (origin bottom left). The scene
// starts once the modules have loaded, which takes wall-clock time: the taps come late.
class DemoWidgets : public ::testing::Test {
  protected:
    nlohmann::json Run(const std::string& input, const std::string& shot = "") {
        dir.Write("input.txt", input);
        // A fresh data folder each run: the first start does not wait on cached settings.
        const std::string data = (dir.Path() / ("data" + std::to_string(++runs))).string();
        std::string state = (dir.Path() / "state.json").string();
        std::vector<std::string> args = {"--headless", "--frames", "900", "--scene", "DemoWidgets",
                                         "--data-dir", data, "--input",
                                         (dir.Path() / "input.txt").string(), "--dump-state", state};
        if (!shot.empty()) {
            args.push_back("--screenshot");
            args.push_back(shot);
        }
        EXPECT_EQ(RunWith(args), 0);
        engine::Screen::Reset();
        return nlohmann::json::parse(std::ifstream(state));
    }
    TempDir dir;
    int runs = 0;
};

TEST_F(DemoWidgets, TapOpensTheQuestionAndEscapeAnswersNo) {
    const std::string shot = (dir.Path() / "shot.png").string();
    nlohmann::json open = Run("700 tap 300 1140\n", shot);
    EXPECT_EQ(open["activeScene"], "DemoWidgets");
    EXPECT_EQ(open["timeScale"], 0.0);
    const std::string popup = "PopUpPool/Default_PopUp_3/MainPanel";
    ASSERT_TRUE(FindObject(open, popup));
    EXPECT_EQ((*FindObject(open, popup))["activeInHierarchy"], true);
    EXPECT_EQ((*FindObject(open, "PopUpPool/Default_PopUp_2/MainPanel"))["activeSelf"], false);
    EXPECT_EQ(LabelText(open, popup + "/Window/TitlePanel/TitleText"), "Keep playing?");
    EXPECT_EQ(LabelText(open, popup + "/Window/YesNoPanel/ButtonNo/Text"), "No");
    EXPECT_EQ(LabelText(open, popup + "/Window/YesNoPanel/ButtonYes/Text"), "Yes");

    const Shot png(shot);
    ASSERT_TRUE(png.Loaded());
    // The panel's cream face at the centre, the dim over a corner of the background.
    Pixel centre = png.At(540, 1100);
    EXPECT_GT(centre.r, 220);
    EXPECT_GT(centre.g, 200);
    Pixel corner = png.At(30, 30);  // the bright sky of the background, dimmed
    EXPECT_LT(corner.r + corner.g + corner.b, 250);

    nlohmann::json answered = Run("700 tap 300 1140\n780 key Escape\n");
    ASSERT_TRUE(FindObject(answered, popup)) << answered["activeScene"];
    EXPECT_EQ((*FindObject(answered, popup))["activeSelf"], false);
    EXPECT_EQ(answered["timeScale"], 1.0);
    EXPECT_EQ(LabelText(answered, "GameCanvas/Content/Buttons/AnswerBox/Answer"), "Answer: No");
}

TEST_F(DemoWidgets, EffectsShowGreyAndAGradient) {
    const std::string shot = (dir.Path() / "shot.png").string();
    Run("", shot);
    const Shot png(shot);
    ASSERT_TRUE(png.Loaded());
    // The effects panel: centre y 430 from the top; the grey tile at x 540 - 320.
    Pixel grey = png.At(220, 430);
    EXPECT_EQ(grey.r, grey.g);
    EXPECT_EQ(grey.g, grey.b);
    EXPECT_GT(grey.r, 20);
    // The gradient bar (x 700, 300 high): red at its top, blue at its bottom.
    Pixel sky = png.At(30, 30);
    EXPECT_GT(sky.r + sky.g + sky.b, 300);  // undimmed without a pop-up
    Pixel top = png.At(700, 430 - 140);
    Pixel bottom = png.At(700, 430 + 140);
    EXPECT_GT(top.r, 180);
    EXPECT_LT(top.b, 80);
    EXPECT_GT(bottom.b, 180);
    EXPECT_LT(bottom.r, 80);
}

}  // namespace
