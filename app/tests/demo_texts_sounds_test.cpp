// The developer scene "DemoTextsSounds" run headless through the game's command line.
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/tests/GameRun.h"
#include "engine/Screen.h"
#include "engine/gfx/Utf8.h"
#include "engine/tests/TempDir.h"
#include "ui/localization/LocalizationTables.h"

namespace {

using gametest::Components;

using gametest::LoadDump;
// Each run in a child process of its own: a run starts from a fresh process, as the game does.
using gametest::RunInChild;

// The desktop language for one run.
class Locale {
  public:
    explicit Locale(const char* lang) {
        for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* old = std::getenv(v);
            saved_.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
            unsetenv(v);
        }
        setenv("LANG", lang, 1);
    }
    ~Locale() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

nlohmann::json One(const nlohmann::json& dump, const std::string& type, const std::string& path = "") {
    for (auto& [p, c] : Components(dump, type))
        if (path.empty() || p == path) return c;
    ADD_FAILURE() << "no " << type << " " << path;
    return {};
}

ParsedTable ShippedTables() {
    auto read = [](const char* name) {
        std::ifstream in(std::string(GAME_RESOURCES_DIR) + "/Localization/" + name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    return LoadCSVLoader::ParseAndMerge(read("Localization_Template.csv"), read("Localization_Child.csv"));
}

// Every translated label on screen shows its key's text in that language (a hidden one, such as
// a pooled pop-up's, translates itself when it is shown).
void ExpectLabelsIn(const nlohmann::json& dump, Language language) {
    ParsedTable tables = ShippedTables();
    std::vector<std::pair<std::string, nlohmann::json>> labels;
    for (const auto& scene : dump["scenes"])
        for (const auto& o : scene["objects"])
            if (o.value("activeInHierarchy", true))
                for (const auto& c : o["components"])
                    if (c["type"] == "LocalizationText") labels.emplace_back(o["path"], c);
    ASSERT_GE(labels.size(), 12u);
    for (const auto& [path, c] : labels) {
        const LocalizationRow* row = tables.dict.Find(c["key"].get<std::string>());
        ASSERT_NE(row, nullptr) << path;
        std::string expected = *row->Get(language);
        if (c.contains("arguments") && !c["arguments"].empty()) {
            std::string arg = c["arguments"][0];
            auto at = expected.find("#1#");
            if (at != std::string::npos) expected.replace(at, 3, arg);
        }
        const std::string shown = c["text"];
        EXPECT_TRUE(shown == expected || shown == engine::ToUpperUtf8(expected))
            << path << " shows \"" << shown << "\", expected \"" << expected << "\"";
    }
}

TEST(DemoTextsSounds, FirstStartTakesTheDesktopLanguageAndKeepsIt) {
    TempDir dir;
    const std::string data = (dir.Path() / "data").string();
    const std::string state = (dir.Path() / "state.json").string();
    {
        Locale es("es_ES.UTF-8");
        ASSERT_EQ(RunInChild({"--headless", "--frames", "1200", "--data-dir", data, "--scene",
                              "DemoTextsSounds", "--dump-state", state}),
                  0);
    }
    nlohmann::json first = LoadDump(state);
    EXPECT_EQ(first["activeScene"], "DemoTextsSounds");
    ExpectLabelsIn(first, Language::Spanish);
    EXPECT_EQ(One(first, "GameFlow_Template")["ChosenLanguage"], 34);
    // The developer scene counts as the first arrival: the profile is no longer new.
    EXPECT_EQ(One(first, "GameFlow_Template")["newProfile"], false);
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "data" / "ProfileFile.dat"));
    {
        Locale de("de_DE.UTF-8");
        ASSERT_EQ(RunInChild({"--headless", "--frames", "1200", "--data-dir", data, "--scene",
                              "DemoTextsSounds", "--dump-state", state}),
                  0);
    }
    nlohmann::json second = LoadDump(state);
    ExpectLabelsIn(second, Language::Spanish);
    EXPECT_EQ(One(second, "GameFlow_Template")["ChosenLanguage"], 34);
    EXPECT_EQ(One(second, "GameFlow_Template")["newProfile"], false);
    engine::Screen::Reset();
}

TEST(DemoTextsSounds, TheLanguageButtonRetranslatesSavesAndClicks) {
    TempDir dir;
    const std::string data = (dir.Path() / "data").string();
    const std::string state = (dir.Path() / "state.json").string();
    const std::string shot = (dir.Path() / "shot.png").string();
    // The language button's centre is 840 units below the top of the 1080x1920 column. The
    // scene starts once the modules are loaded (a few dozen frames; far more on a busy machine).
    dir.Write("input.txt", "900 tap 540 1080\n");
    {
        Locale en("en_GB.UTF-8");
        ASSERT_EQ(RunInChild({"--headless", "--frames", "2400", "--data-dir", data, "--scene",
                              "DemoTextsSounds", "--input", (dir.Path() / "input.txt").string(),
                              "--dump-state", state, "--screenshot", shot}),
                  0);
    }
    nlohmann::json dump = LoadDump(state);
    ExpectLabelsIn(dump, Language::Spanish);
    nlohmann::json demo = One(dump, "DemoTextsSounds");
    EXPECT_EQ(demo["language"], "Spanish");
    EXPECT_EQ(demo["languageChanges"], 1);
    EXPECT_EQ(demo["saves"], 1);
    EXPECT_EQ(One(dump, "GameFlow_Template")["ChosenLanguage"], 34);

    // The button's click went to the first sound channel.
    EXPECT_EQ(One(dump, "SoundSource", "_SoundSystem/SoundChannel-1")["lastAlias"], "click");
    // The home music loops on past its 18.5 s end.
    nlohmann::json music = One(dump, "MusicSource", "_SoundSystem/MusicChannel");
    EXPECT_EQ(music["lastAlias"], "musicHome");
    EXPECT_EQ(music["playing"], true);
    int musicPlays = 0, clicks = 0;
    const nlohmann::json system = One(dump, "SoundSystem");
    for (const auto& p : system["recordedPlays"]) {
        if (p["kind"] != "play") continue;
        musicPlays += p["clip"] == "musicHome" && p["channel"] == 5;
        clicks += p["clip"] == "click" && p["channel"] == 0;
    }
    EXPECT_GE(musicPlays, 2);
    EXPECT_EQ(clicks, 1);

    // The underline under "Texto subrayado": its colour on the line, the panel just below.
    nlohmann::json line;
    for (const auto& [path, c] : Components(dump, "engine::RectTransform"))
        if (path == "DemoCanvas/Column/Underlined/Underline0") line = c;
    ASSERT_FALSE(line.is_null());
    const int x = static_cast<int>(line["worldPosition"][0].get<float>());
    const int y = 1920 - static_cast<int>(line["worldPosition"][1].get<float>());
    const gametest::Shot png(shot);
    ASSERT_TRUE(png.Loaded()) << IMG_GetError();
    for (int dx : {-100, 0, 100}) {
        const gametest::Pixel on = png.At(x + dx, y);
        EXPECT_GT(on.r, 200) << dx;
        EXPECT_GT(on.b, 230) << dx;
        const gametest::Pixel below = png.At(x + dx, y + 14);
        EXPECT_LT(below.r, 90) << dx;
    }
    engine::Screen::Reset();
}

TEST(DemoTextsSounds, EscapeQuits) {
    TempDir dir;
    const std::string state = (dir.Path() / "state.json").string();
    // Escape before the scene is up does nothing; one of these arrives once it is.
    dir.Write("input.txt", "120 key Escape\n600 key Escape\n1200 key Escape\n2400 key Escape\n");
    ASSERT_EQ(RunInChild({"--headless", "--frames", "5000", "--data-dir",
                          (dir.Path() / "data").string(), "--scene", "DemoTextsSounds", "--input",
                          (dir.Path() / "input.txt").string(), "--dump-state", state}),
              0);
    EXPECT_LT(LoadDump(state)["frame"].get<int>(), 2500);
    engine::Screen::Reset();
}

}  // namespace
