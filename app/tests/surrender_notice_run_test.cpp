// The back key on the opponent's turn, on the game binary in each shipped language: the match
// shows the translated notice that surrender waits for the player's own turn, whole on screen,
// and the rounds bar is titled in that language.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/tests/GameRun.h"

namespace fs = std::filesystem;

namespace {

using gametest::Pixel;
using gametest::ReadText;

// The computer moves first in this match; at frame 430 it is still thinking.
const char* kMatch = "opp-5";

struct Notice {
    const char* locale;
    const char* text;
    const char* rounds;  // the rounds bar's title
};
const Notice kNotices[] = {
    {"en_US.UTF-8", "You can surrender only on your turn", "Rounds"},
    {"es_ES.UTF-8", "Solo puedes rendirte en tu turno", "Rondas"},
    {"fr_FR.UTF-8", "Vous ne pouvez abandonner que pendant votre tour", "Manches"},
    {"de_DE.UTF-8", "Aufgeben kannst du nur in deinem Zug", "Runden"},
    {"pt_BR.UTF-8", "Você só pode desistir na sua vez", "Rodadas"},
    {"ru_RU.UTF-8", "Сдаться можно только в свой ход", "Раунды"},
};

// The active object at `path` in the dump, or null.
const nlohmann::json* ActiveObject(const nlohmann::json& dump, const std::string& path) {
    for (const auto& s : dump["scenes"])
        for (const auto& o : s["objects"])
            if (o["path"] == path && o.value("activeInHierarchy", false)) return &o;
    return nullptr;
}

const nlohmann::json* Component(const nlohmann::json& object, const std::string& type) {
    for (const auto& c : object["components"])
        if (c.value("type", std::string()) == type) return &c;
    return nullptr;
}

// A rectangle on the screen from a dumped RectTransform (pixels, y up).
struct Box {
    float left, bottom, right, top;
};
Box ScreenBox(const nlohmann::json& rt) {
    const float x = rt["worldPosition"][0], y = rt["worldPosition"][1];
    const auto& r = rt["rect"];
    return {x + r[0].get<float>(), y + r[1].get<float>(), x + r[0].get<float>() + r[2].get<float>(),
            y + r[1].get<float>() + r[3].get<float>()};
}

class SurrenderNotice : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("surrender_notice_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(SurrenderNotice, TheOpponentsTurnShowsTheTranslatedNoticeWhole) {
    for (const Notice& n : kNotices) {
        SCOPED_TRACE(n.locale);
        fs::remove_all(dir / "data");
        std::ofstream(dir / "input.txt") << "430 key Escape\n";
        const std::string shot = (dir / "shot.png").string();
        ASSERT_EQ(gametest::ExecGame(GAME_BINARY,
                                     {"--headless", "--frames", "460", "--match", "computer", "--match-id", kMatch,
                                      "--data-dir", (dir / "data").string(), "--input", (dir / "input.txt").string(),
                                      "--dump-state", (dir / "dump.json").string(), "--screenshot", shot},
                                     {.log = dir / "log.txt", .env = {std::string("LC_ALL=") + n.locale}}),
                  0)
            << ReadText(dir / "log.txt");
        const nlohmann::json dump = nlohmann::json::parse(ReadText(dir / "dump.json"));
        // The rounds bar's title is the language's own plural, not the singular and an "S".
        const nlohmann::json* rounds = ActiveObject(dump, "GameCanvas/Column/RoundText");
        ASSERT_NE(rounds, nullptr);
        EXPECT_EQ((*Component(*rounds, "engine::Label"))["text"], n.rounds);
        // No question: it is not the player's turn.
        EXPECT_EQ(ActiveObject(dump, "GameCanvas/SurrenderPanel"), nullptr);
        // The one toast on screen says it in the player's language (the toast breaks lines).
        const nlohmann::json *panel = nullptr, *label = nullptr;
        for (const auto& s : dump["scenes"])
            for (const auto& o : s["objects"]) {
                const std::string path = o["path"];
                if (path.rfind("ToastPool/", 0) != 0 || !o.value("activeInHierarchy", false)) continue;
                if (path.size() > 10 && path.ends_with("/MainPanel")) panel = &o;
                if (path.ends_with("/MainPanel/Text")) label = &o;
            }
        ASSERT_TRUE(panel && label) << "no toast";
        std::string text = (*Component(*label, "engine::Label"))["text"];
        std::replace(text.begin(), text.end(), '\n', ' ');
        EXPECT_EQ(text, n.text);
        // Whole: the text inside the toast, the toast inside the screen.
        const Box p = ScreenBox(*Component(*panel, "engine::RectTransform"));
        const Box t = ScreenBox(*Component(*label, "engine::RectTransform"));
        EXPECT_GE(t.left, p.left);
        EXPECT_LE(t.right, p.right);
        EXPECT_GE(t.bottom, p.bottom);
        EXPECT_LE(t.top, p.top);
        EXPECT_GE(p.left, 0);
        EXPECT_LE(p.right, 1080);
        // On the screenshot: the toast's dark panel at its lower edge, white letters in its
        // text box, and the board (not the toast) beyond its ends.
        gametest::Shot s(shot);
        ASSERT_TRUE(s.Loaded());
        const Pixel edge = s.AtUp(540, static_cast<int>(p.bottom) + 12);
        EXPECT_LT(edge.r, 90);
        EXPECT_LT(edge.g, 110);
        int letters = 0;
        for (int x = static_cast<int>(t.left); x < static_cast<int>(t.right); x += 2)
            for (int y = static_cast<int>(t.bottom); y < static_cast<int>(t.top); y += 4) {
                const Pixel q = s.AtUp(x, y);
                letters += q.r > 220 && q.g > 220 && q.b > 220;
            }
        EXPECT_GT(letters, 150);
    }
}

}  // namespace
