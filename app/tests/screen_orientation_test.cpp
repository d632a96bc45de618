// Every screen the game shows outside the home screen, headless on the 1080x1920 reference
// screen and on a 1920x1080 landscape one: reached by scripted input, then checked in the state
// dump (every drawn picture and text on the screen, no text cut off by its box, a backdrop under
// everything) and at known pixels of the screenshot. Screens scale the reference layout to fit
// and centre it, so one table of reference points serves both sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/GameRun.h"
#include "engine/Application.h"
#include "engine/Screen.h"
#include "engine/tests/TempDir.h"
#include "framework/save/CipherSettings.h"
#include "player/profile/Profile.h"
#include "match3/records/OnlineEvents.h"
#include "ui/localization/Localization.h"

namespace {

struct ScreenSize {
    int w, h;
    const char* name;
};
constexpr ScreenSize kPortrait{1080, 1920, "Portrait"};
constexpr ScreenSize kLandscape{1920, 1080, "Landscape"};

// A point of the reference layout (pixels from the bottom left) on a screen of another size.
struct Point {
    int x, y;
};
Point OnScreen(const ScreenSize& s, float x, float y) {
    const float k = std::min(s.w / 1080.f, s.h / 1920.f);
    return {static_cast<int>(std::lround(s.w / 2.f + (x - 540) * k)),
            static_cast<int>(std::lround(s.h / 2.f + (y - 960) * k))};
}

// Input lines whose taps are given in reference pixels, moved onto the screen.
std::string Script(const std::string& lines, const ScreenSize& s) {
    std::istringstream in(lines);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string frame, kind;
        words >> frame >> kind;
        if (kind == "tap") {
            float x = 0, y = 0;
            words >> x >> y;
            const Point p = OnScreen(s, x, y);
            line = frame + " tap " + std::to_string(p.x) + " " + std::to_string(p.y);
        }
        out += line + "\n";
    }
    return out;
}

using gametest::Pixel;
using gametest::Shot;

// The colours the probes look for, in the project's art.
enum class Look { Red, Green, Gold, Orange, Cream, Purple, Grey, Dim, White, Violet, Bright };
const char* Name(Look l) {
    switch (l) {
        case Look::Red: return "red";
        case Look::Green: return "green";
        case Look::Gold: return "gold";
        case Look::Orange: return "orange";
        case Look::Cream: return "cream";
        case Look::Purple: return "purple";
        case Look::Grey: return "grey";
        case Look::Dim: return "dim";
        case Look::White: return "white";
        case Look::Violet: return "violet";
        case Look::Bright: return "bright";
    }
    return "";
}
bool Is(Look l, Pixel p) {
    switch (l) {
        case Look::Red: return p.r > 170 && p.r > p.g + 80 && p.r > p.b + 60;
        case Look::Green: return p.g > 130 && p.g > p.r + 40 && p.g > p.b + 40;
        case Look::Gold: return p.r > 200 && p.g > 150 && p.r - p.b > 80;
        case Look::Orange: return p.r > 200 && p.g > 100 && p.g < 190 && p.b < 100;
        case Look::Cream: return p.r > 225 && p.g > 210 && p.b > 180 && p.r >= p.b;
        case Look::Purple: return p.b > 130 && p.r > p.g + 20 && p.b > p.g + 40;
        case Look::Grey: return p.r > 140 && std::abs(p.r - p.b) < 30 && std::abs(p.r - p.g) < 30;
        case Look::Dim: return p.r + p.g + p.b < 200;
        case Look::White: return p.r > 230 && p.g > 230 && p.b > 230;
        case Look::Violet: return p.b > p.r + 40 && p.b > p.g + 60 && p.r + p.g + p.b < 420;
        case Look::Bright: return p.r + p.g + p.b > 450;
    }
    return false;
}

// A reference point that shows a colour, or (with a half size) a box in which at least a
// twentieth of the pixels show it (texts).
struct Probe {
    const char* what;
    float x, y;
    Look look;
    float halfW = 0, halfH = 0;
};

// Who plays: a fresh data folder, a saved player of rank 3 (with boosters to choose, or who has
// not seen the home screen's tip), or a folder whose credential store is damaged, so nothing
// of the run is saved.
enum class Player { Fresh, Returning, WithBoosters, TipNew, DamagedCredentials };

struct ScreenCase {
    const char* name;
    std::string args;
    int frames;
    std::string input;  // taps in reference pixels
    const char* shown;  // an object path active at the end
    std::vector<Probe> probes;
    Player player = Player::Fresh;
    bool eu = false;
    bool networkGoes = false;  // the device loses its network when the match starts
    std::vector<const char*> apart = {};  // centred texts that must not overlap
    const char* openingOver = nullptr;      // an object the dark layer's opening must lie on
};

const std::vector<ScreenCase>& Cases() {
    static const std::vector<ScreenCase> cases = {
        {"Splash", "", 60, "", "SplashCanvas/Title",
         {{"the title", 540, 1018, Look::Gold, 250, 50}}},
        {"SaveNotice", "", 160, "", "SplashCanvas/SaveNotice", {{"the notice", 540, 115, Look::Gold, 300, 50}},
         Player::DamagedCredentials, false, false, {"SplashCanvas/SaveNotice", "SplashCanvas/Loading"}},
        {"LoadingScreen", "", 200, "", "LoadingScreen",
         {{"the tip card", 130, 1470, Look::Cream}, {"the loading label", 460, 255, Look::Gold, 180, 35}},
         Player::Returning},
        {"ConnectionAdvice", "--offline", 400, "", "NoConnectionCanvas/Advice/Box",
         {{"the box", 150, 920, Look::Cream}, {"the retry button", 400, 750, Look::Green},
          {"above the box", 540, 1620, Look::Dim}}},
        {"Match", "--match computer --match-id orientation", 400, "", "GameCanvas/Column/Board",
         {{"the local panel", 300, 1620, Look::Purple}, {"the avatar frame", 100, 1700, Look::Gold},
          {"the turn line", 540, 1445, Look::Grey, 200, 25}}},
        // A newcomer's first match: the coach's welcome on its page of numbers, then the hand
        // over the one swap with the highlighted opening around it (the rest of the board dark).
        {"CoachWelcome", "", 600, "", "CoachDialogCanvas/CoachDialog",
         {{"the bubble", 1000, 58, Look::White}, {"the coach's frame", 30, 168, Look::Cream},
          {"the page's text", 687, 168, Look::Violet, 300, 60}}},
        {"TutorialHand", "", 800, "", "HighlightMoveCanvas/HighlightMove",
         {{"a tile in the opening", 540, 542, Look::Bright}, {"a tile under the mask", 812, 1290, Look::Dim},
          {"the hand", 560, 440, Look::Cream}}},
        {"TurnBanner", "--match computer --match-id rival-first", 200, "", "GameCanvas/Column/BoardInfo",
         {{"the banner", 110, 810, Look::Cream}, {"the turn", 540, 740, Look::Red, 400, 40},
          {"the round", 540, 880, Look::Purple, 150, 40}}},
        {"SurrenderQuestion", "--match computer --match-id orientation", 470, "450 key Escape\n",
         "GameCanvas/SurrenderPanel",
         {{"Yes", 300, 790, Look::Red}, {"No", 780, 790, Look::Green}, {"the question", 200, 1100, Look::Cream}}},
        {"ResultPanel", "--match computer --match-id orientation", 1100, "450 key Escape\n480 tap 350 790\n",
         "GameCanvas/GameResultPanel/Box",
         {{"Continue", 440, 440, Look::Green}, {"the panel", 120, 1000, Look::Cream},
          {"the headline", 540, 1580, Look::Gold, 400, 60}}},
        {"ConnectionLost", "--match computer --match-id orientation", 900, "",
         "GameCanvas/ConnectionIssuesHost/ConnectionIssues",
         {{"the panel", 100, 900, Look::Cream}, {"the notice", 540, 900, Look::Purple, 400, 60},
          {"the countdown", 540, 680, Look::Gold, 350, 30}},
         Player::Fresh, false, true},
        {"BoosterCards", "--match computer", 420, "", "PopUpPool/BoostersPopUp(Clone)/MainPanel/Window",
         {{"the chosen card's play button", 680, 761, Look::Green}, {"the store button", 440, 187, Look::Orange},
          {"the window", 300, 1800, Look::Cream}},
         Player::WithBoosters},
        {"RewardSlates", "--scene RewardSlates", 150, "", "SlatesCanvas/Ovni",
         {{"the free-coins button", 300, 480, Look::Gold}, {"the title", 540, 1800, Look::Gold, 200, 40}}},
        {"CoinsForAVideo", "--scene RewardSlates", 200, "150 tap 540 480\n", "PopUpPool/CurrencyAdsPopUp(Clone)/Box",
         {{"Watch video", 300, 760, Look::Green}, {"No thanks", 400, 540, Look::Grey},
          {"the box", 120, 1200, Look::Cream}}},
        {"HouseAdCard", "--scene RewardSlates", 300, "150 tap 540 480\n220 tap 540 760\n", "HouseAdCanvas/Card",
         {{"the card", 150, 1320, Look::Purple}, {"Close", 400, 470, Look::Grey},
          {"the countdown", 540, 690, Look::Gold, 200, 30}}},
        // The reward chest: five tiles under the open chest, and a chest that waits for its tap.
        {"RewardChestOpen", "--scene RewardChest", 330, "150 tap 290 1000\n", "PopUpPool/ChestPopUp(Clone)/Slates/Q5",
         {{"the ribbon", 200, 1660, Look::Red}, {"the coins tile", 150, 750, Look::Gold},
          {"the shade", 60, 120, Look::Dim}}},
        {"RewardChestWaits", "--scene RewardChest", 300, "150 tap 290 770\n", "PopUpPool/ChestPopUp(Clone)/Hint",
         {{"the hint", 540, 790, Look::Gold, 200, 30}, {"the closed chest's lock", 520, 1175, Look::Gold},
          {"the title", 540, 1660, Look::White, 150, 40}}},
        // The home screen's tip: dark around the avatar button, the arrow, the card, the button.
        {"AvatarTip", "", 480, "", "AvatarTipCanvas/Panel/Message",
         {{"the avatar in the opening", 540, 980, Look::Bright}, {"the dark player card", 200, 1770, Look::Dim},
          {"the finish button", 400, 490, Look::Green}, {"the card's text", 540, 695, Look::White, 380, 40}},
         Player::TipNew, false, false, {}, "MenuCanvas/Arena/AvatarButton"},
        {"CookiesBanner", "--stop-at-menu", 1500, "", "MenuCanvas/Cookies/CookiesBanner",
         {{"the strip", 540, 69, Look::Dim}}, Player::Returning, true},
        {"Question", "--scene DemoWidgets", 760, "700 tap 300 1140\n", "PopUpPool",
         {{"No", 300, 700, Look::Red}, {"Yes", 780, 700, Look::Green}, {"the box", 300, 640, Look::Cream}}},
        {"Toast", "--scene DemoWidgets", 740, "700 tap 300 980\n", "ToastPool",
         {{"the message", 540, 415, Look::Grey, 380, 100}}},
        {"TextsAndSounds", "--scene DemoTextsSounds", 300, "", "DemoCanvas", {}},
        {"ScreenDemo", "--scene DemoScreen", 300, "", "DemoCanvas", {}},
    };
    return cases;
}

// ---- the dump ----------------------------------------------------------------------------

struct Box {
    float x0, y0, x1, y1;
};

struct Drawn {
    std::string path, what;
    Box box;
};

const nlohmann::json* Component(const nlohmann::json& o, const std::string& type) {
    for (const auto& c : o["components"])
        if (c["type"] == type) return &c;
    return nullptr;
}

// Pictures and texts drawn at the end of a run, with their boxes on the screen (y up); what
// lies inside a clipping mask is left out.
std::vector<Drawn> DrawnThings(const nlohmann::json& dump) {
    std::vector<Drawn> out;
    for (const auto& s : dump["scenes"]) {
        std::map<std::string, const nlohmann::json*> byPath;
        for (const auto& o : s["objects"]) byPath[o["path"].get<std::string>()] = &o;
        for (const auto& o : s["objects"]) {
            // Particles fly where they like.
            if (!o.value("activeInHierarchy", false) || o["path"].get<std::string>().find("Particle") != std::string::npos)
                continue;
            const nlohmann::json* rt = Component(o, "engine::RectTransform");
            if (!rt) continue;
            std::string what;
            for (const auto& c : o["components"]) {
                if (!c.value("enabled", true) || c.value("alpha", 1.0) <= 0) continue;
                if (c["type"] == "engine::Image") what = "picture";
                if (c.contains("textSize")) what = "text \"" + c["text"].get<std::string>() + "\"";
            }
            if (what.empty()) continue;
            // The world scale is the product of the local scales up to the canvas; a mask
            // above clips what it holds.
            float sx = 1, sy = 1;
            bool masked = false;
            for (std::string p = o["path"]; !p.empty();) {
                if (auto it = byPath.find(p); it != byPath.end()) {
                    if (const nlohmann::json* r = Component(*it->second, "engine::RectTransform")) {
                        sx *= (*r)["localScale"][0].get<float>();
                        sy *= (*r)["localScale"][1].get<float>();
                    }
                    masked |= p != o["path"] && Component(*it->second, "engine::RectMask2D") != nullptr;
                }
                const auto slash = p.rfind('/');
                p = slash == std::string::npos ? "" : p.substr(0, slash);
            }
            if (masked) continue;
            const auto& r = (*rt)["rect"];
            const float px = (*rt)["worldPosition"][0], py = (*rt)["worldPosition"][1];
            Box b{px + r[0].get<float>() * sx, py + r[1].get<float>() * sy, 0, 0};
            b.x1 = b.x0 + r[2].get<float>() * sx;
            b.y1 = b.y0 + r[3].get<float>() * sy;
            if (b.x1 - b.x0 < 1 || b.y1 - b.y0 < 1) continue;
            out.push_back({o["path"], what, b});
        }
    }
    return out;
}

// Texts whose laid-out size passes their box (beyond a line's gap), with both sizes.
std::vector<std::string> CutTexts(const nlohmann::json& dump) {
    std::vector<std::string> out;
    for (const auto& s : dump["scenes"])
        for (const auto& o : s["objects"]) {
            if (!o.value("activeInHierarchy", false)) continue;
            const nlohmann::json* rt = Component(o, "engine::RectTransform");
            for (const auto& c : o["components"]) {
                if (!rt || !c.contains("textSize") || !c.value("enabled", true) || c.value("alpha", 1.0) <= 0)
                    continue;
                const float w = (*rt)["rect"][2], h = (*rt)["rect"][3];
                const float tw = c["textSize"][0], th = c["textSize"][1];
                const float slack = 1 + 0.1f * c.value("fontSize", 0);
                if (tw > w + slack || th > h + slack)
                    out.push_back(o["path"].get<std::string>() + " \"" + c["text"].get<std::string>() + "\" needs " +
                                  std::to_string(int(tw)) + "x" + std::to_string(int(th)) + " in " +
                                  std::to_string(int(w)) + "x" + std::to_string(int(h)));
            }
        }
    return out;
}

// The box a centred text covers on the screen (its laid-out size about its rect's centre).
std::optional<Box> TextBox(const nlohmann::json& dump, const std::string& path) {
    for (const auto& s : dump["scenes"])
        for (const auto& o : s["objects"]) {
            if (o["path"] != path || !o.value("activeInHierarchy", false)) continue;
            const nlohmann::json* rt = Component(o, "engine::RectTransform");
            for (const auto& c : o["components"])
                if (rt && c.contains("textSize")) {
                    const auto& r = (*rt)["rect"];
                    const float cx = (*rt)["worldPosition"][0].get<float>() + r[0].get<float>() + r[2].get<float>() / 2;
                    const float cy = (*rt)["worldPosition"][1].get<float>() + r[1].get<float>() + r[3].get<float>() / 2;
                    const float w = c["textSize"][0], h = c["textSize"][1];
                    return Box{cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
                }
        }
    return std::nullopt;
}

// The box of the dark layer's opening, and the centre of an object's rect, on the screen.
std::optional<Box> OpeningBox(const nlohmann::json& dump) {
    for (const auto& s : dump["scenes"])
        for (const auto& o : s["objects"])
            if (const nlohmann::json* shade = Component(o, "engine::HoleShade")) {
                const auto& h = (*shade)["hole"];
                const float x = h[0], y = h[1], w = h[2], hh = h[3];
                return Box{x, y, x + w, y + hh};
            }
    return std::nullopt;
}
std::optional<std::pair<float, float>> CentreOf(const nlohmann::json& dump, const std::string& path) {
    for (const auto& s : dump["scenes"])
        for (const auto& o : s["objects"])
            if (o["path"] == path)
                if (const nlohmann::json* rt = Component(o, "engine::RectTransform")) {
                    const auto& r = (*rt)["rect"];
                    return std::pair<float, float>{
                        (*rt)["worldPosition"][0].get<float>() + r[0].get<float>() + r[2].get<float>() / 2,
                        (*rt)["worldPosition"][1].get<float>() + r[1].get<float>() + r[3].get<float>() / 2};
                }
    return std::nullopt;
}

bool ActiveAt(const nlohmann::json& dump, const std::string& path) {
    for (const auto& s : dump["scenes"])
        for (const auto& o : s["objects"])
            if (o["path"] == path) return o.value("activeInHierarchy", false);
    return false;
}

// ---- the test ----------------------------------------------------------------------------

struct Param {
    std::size_t index;
    ScreenSize size;
    const char* language;  // a desktop locale, or empty for English
};

class ScreenOrientation : public ::testing::TestWithParam<Param> {
  protected:
    void SetUp() override {
        if (const char* v = std::getenv("LC_ALL")) locale = v;
    }
    void TearDown() override {
        ::unsetenv("GAME_EU_USER");
        if (locale.empty())
            ::unsetenv("LC_ALL");
        else
            ::setenv("LC_ALL", locale.c_str(), 1);
        GEvent_OnGameInitialized::UnregisterListener(this);
        engine::Application::SetReachabilityOverride(-1);
    }
    void SaveReturningPlayer(bool boosters, bool tipSeen, const std::string& language) {
        engine::Application::SetPersistentDataPath(Data());
        std::filesystem::create_directories(Data());
        Profile p(1);
        p.NewProfile = false;
        p.User = VelmorUser("me", "Guest 0042");
        p.CurrentRank(3);
        p.GDPRAnswer = GDPRAnswerEnum::AnswerYes;
        if (tipSeen) p.CompleteTutorial("AvatarTip");
        if (!language.empty()) p.Settings.ChosenLanguage = LanguageFromLocale(language);
        p.Currency.emplace();
        p.Currency->Add("Money", 1234);
        if (boosters) {
            p.User->UnlockedBoosters() = {"Lata de Comida", "Frisbee"};
            p.User->SetBoosterID("Frisbee");
            p.Currency->Add("Frisbee", 2);
        }
        ASSERT_TRUE(p.Save());
    }
    // Runs the case on the screen: its dump, the screenshot in `shot`.
    nlohmann::json Run(const ScreenCase& c, const ScreenSize& size, const std::string& language = "") {
        // The saves' key pair is the data folder's: looked up again for this case's folder (a
        // damaged credential store must be read, not an earlier case's pair kept).
        CipherSettings::Forget();
        ::setenv("GAME_EU_USER", c.eu ? "1" : "0", 1);
        if (!language.empty()) ::setenv("LC_ALL", language.c_str(), 1);
        if (c.player == Player::DamagedCredentials) {
            std::filesystem::create_directories(Data());
            std::ofstream(Data() / "credentials") << "not a pair";
        } else if (c.player != Player::Fresh) {
            SaveReturningPlayer(c.player == Player::WithBoosters, c.player != Player::TipNew, language);
        }
        if (c.networkGoes)
            GEvent_OnGameInitialized::RegisterListener(
                [](GEvent_OnGameInitialized&) { engine::Application::SetReachabilityOverride(0); }, this);
        std::vector<std::string> args{"--headless", "--screen", std::to_string(size.w) + "x" + std::to_string(size.h),
                                      "--frames", std::to_string(c.frames), "--data-dir", Data().string(),
                                      "--dump-state", State(), "--screenshot", shot};
        std::istringstream words(c.args);
        for (std::string w; words >> w;) args.push_back(w);
        if (!c.input.empty()) {
            dir.Write("input.txt", Script(c.input, size));
            args.insert(args.end(), {"--input", (dir.Path() / "input.txt").string()});
        }
        EXPECT_EQ(gametest::RunAndReset(args), 0);
        if (const char* keep = std::getenv("GAME_TEST_SHOTS"))
            std::filesystem::copy_file(shot,
                                       std::filesystem::path(keep) / (std::string(c.name) + "_" + size.name +
                                                                      (language.empty() ? "" : "_" + language) + ".png"),
                                       std::filesystem::copy_options::overwrite_existing);
        return nlohmann::json::parse(std::ifstream(State()));
    }
    std::filesystem::path Data() const { return dir.Path() / "data"; }
    std::string State() const { return (dir.Path() / "state.json").string(); }
    // Everything drawn lies on the screen, unless it covers all of it (a backdrop or a shade);
    // something covers it all; no text is cut off.
    void ExpectLaidOut(const nlohmann::json& dump, const ScreenSize& size) {
        bool backdrop = false;
        for (const Drawn& d : DrawnThings(dump)) {
            const Box& b = d.box;
            const bool covers = b.x0 <= 1 && b.y0 <= 1 && b.x1 >= size.w - 1 && b.y1 >= size.h - 1;
            backdrop |= covers && d.what == "picture";
            const bool inside = b.x0 >= -1 && b.y0 >= -1 && b.x1 <= size.w + 1 && b.y1 <= size.h + 1;
            EXPECT_TRUE(inside || covers) << d.path << " (" << d.what << ") at " << b.x0 << "," << b.y0 << " - "
                                          << b.x1 << "," << b.y1;
        }
        EXPECT_TRUE(backdrop) << "nothing covers the whole screen";
        for (const std::string& cut : CutTexts(dump)) ADD_FAILURE() << "cut off: " << cut;
    }
    void ExpectProbes(const ScreenCase& c, const ScreenSize& size) {
        const Shot png(shot);
        ASSERT_TRUE(png.Loaded());
        const float k = std::min(size.w / 1080.f, size.h / 1920.f);
        for (const Probe& p : c.probes) {
            const Point at = OnScreen(size, p.x, p.y);
            if (p.halfW == 0) {
                const Pixel px = png.AtUp(at.x, at.y);
                EXPECT_TRUE(Is(p.look, px)) << p.what << " is not " << Name(p.look) << " at " << at.x << "," << at.y
                                            << ": " << px.r << "," << px.g << "," << px.b;
                continue;
            }
            int seen = 0, hits = 0;
            const int hw = static_cast<int>(p.halfW * k), hh = static_cast<int>(p.halfH * k);
            for (int y = at.y - hh; y <= at.y + hh; y += 2)
                for (int x = at.x - hw; x <= at.x + hw; x += 2) {
                    ++seen;
                    hits += Is(p.look, png.AtUp(x, y));
                }
            EXPECT_GE(hits * 20, seen) << p.what << ": " << hits << " of " << seen << " pixels " << Name(p.look)
                                       << " around " << at.x << "," << at.y;
        }
    }
    TempDir dir;
    std::string shot = (dir.Path() / "shot.png").string();
    std::string locale;  // the desktop's, restored after the run
};

TEST_P(ScreenOrientation, FitsTheScreen) {
    const ScreenCase& c = Cases()[GetParam().index];
    const ScreenSize& size = GetParam().size;
    const nlohmann::json dump = Run(c, size, GetParam().language);
    EXPECT_TRUE(ActiveAt(dump, c.shown)) << c.shown;
    ExpectLaidOut(dump, size);
    for (std::size_t i = 0; i + 1 < c.apart.size(); i += 2) {
        const auto a = TextBox(dump, c.apart[i]), b = TextBox(dump, c.apart[i + 1]);
        ASSERT_TRUE(a && b) << c.apart[i] << ", " << c.apart[i + 1];
        EXPECT_TRUE(a->y1 <= b->y0 || b->y1 <= a->y0 || a->x1 <= b->x0 || b->x1 <= a->x0)
            << c.apart[i] << " overlaps " << c.apart[i + 1];
    }
    if (c.openingOver) {
        const auto hole = OpeningBox(dump);
        const auto centre = CentreOf(dump, c.openingOver);
        ASSERT_TRUE(hole && centre) << c.openingOver;
        EXPECT_NEAR((hole->x0 + hole->x1) / 2, centre->first, 2) << "the opening is off " << c.openingOver;
        EXPECT_NEAR((hole->y0 + hole->y1) / 2, centre->second, 2) << "the opening is off " << c.openingOver;
        EXPECT_GT(hole->x1 - hole->x0, 1);
    }
    // The probes are placed for the English texts.
    if (*GetParam().language == 0) ExpectProbes(c, size);
}

std::vector<Param> AllParams() {
    std::vector<Param> out;
    for (std::size_t i = 0; i < Cases().size(); ++i)
        for (const ScreenSize& s : {kPortrait, kLandscape}) out.push_back({i, s, ""});
    // The longest translations, on the smaller screen.
    for (const char* language : {"fr_FR.UTF-8", "de_DE.UTF-8", "ru_RU.UTF-8"})
        for (std::size_t i = 0; i < Cases().size(); ++i) out.push_back({i, kLandscape, language});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenOrientation, ::testing::ValuesIn(AllParams()),
                         [](const ::testing::TestParamInfo<Param>& info) {
                             std::string name = std::string(Cases()[info.param.index].name) + info.param.size.name;
                             if (*info.param.language) name += std::string(info.param.language).substr(0, 2);
                             return name;
                         });

}  // namespace
