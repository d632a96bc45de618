// The home screen in the real game, headless: a returning player's arrival, the start-up
// presentations (later owners played by fakes), the search, the back key and the menus opened
// with the mouse.
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/App.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/tests/TempDir.h"
#include "framework/GEvents.h"
#include "framework/remote/RemoteConfigManager.h"
#include "gameflow/flow/GameFlow.h"
#include "gameflow/profile/CurrencyManager.h"
#include "menus/MenuController.h"
#include "menus/VelmorCommands.h"
#include "online/database/FirebaseDBManager.h"
#include "ui/popups/PopUps.h"

namespace {

int Frame() { return static_cast<int>(engine::Time::FrameCount()); }

std::vector<std::pair<std::string, nlohmann::json>> Components(const nlohmann::json& dump, const std::string& type) {
    std::vector<std::pair<std::string, nlohmann::json>> out;
    for (const auto& s : dump["scenes"])
        for (const auto& o : s["objects"])
            for (const auto& c : o["components"])
                if (c["type"] == type) out.emplace_back(o["path"].get<std::string>(), c);
    return out;
}

nlohmann::json One(const nlohmann::json& dump, const std::string& type) {
    auto all = Components(dump, type);
    EXPECT_EQ(all.size(), 1u) << type;
    return all.empty() ? nlohmann::json::object() : all.front().second;
}

// Whether an active object shows the text (a label's dump carries its text).
bool ShowsText(const nlohmann::json& dump, const std::string& text) {
    for (const auto& s : dump["scenes"])
        for (const auto& o : s["objects"]) {
            if (!o.value("activeInHierarchy", true)) continue;
            for (const auto& c : o["components"])
                if (c.value("text", std::string()) == text) return true;
        }
    return false;
}

struct Pixel {
    int r, g, b;
};
Pixel At(const std::string& file, int x, int yUp) {
    SDL_Surface* loaded = IMG_Load(file.c_str());
    if (!loaded) return {-1, -1, -1};
    SDL_Surface* img = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    const int y = img->h - 1 - yUp;
    Uint8 r, g, b, a;
    SDL_GetRGBA(static_cast<Uint32*>(img->pixels)[y * (img->pitch / 4) + x], img->format, &r, &g, &b, &a);
    SDL_FreeSurface(img);
    return {r, g, b};
}
bool Greyish(Pixel p) { return std::abs(p.r - p.b) < 40 && std::abs(p.r - p.g) < 40; }

class Home : public ::testing::Test {
  protected:
    void TearDown() override {
        for (auto& t : tokens) t();
        MenuServices::Reset();
        engine::Screen::Reset();
        engine::Application::SetReachabilityOverride(-1);
    }
    int Run(std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), {"game", "--headless", "--data-dir", (dir.Path() / "data").string(), "--dump-state",
                                   (dir.Path() / "state.json").string()});
        if (!input.empty()) {
            dir.Write("input.txt", input);
            args.push_back("--input");
            args.push_back((dir.Path() / "input.txt").string());
        }
        std::vector<const char*> argv;
        for (auto& a : args) argv.push_back(a.c_str());
        return RunGame(static_cast<int>(argv.size()), argv.data());
    }
    // GAME_TEST_SHOTS names a folder that keeps a copy of each screenshot (for a look by eye).
    void Keep(const std::string& name) const {
        if (const char* keep = std::getenv("GAME_TEST_SHOTS"))
            std::filesystem::copy_file(Shot(), std::filesystem::path(keep) / (name + ".png"),
                                       std::filesystem::copy_options::overwrite_existing);
    }
    nlohmann::json Dump() const { return nlohmann::json::parse(std::ifstream(dir.Path() / "state.json")); }
    std::string Shot() const { return (dir.Path() / "shot.png").string(); }
    template <class E, class F>
    void Listen(F fn) {
        E::RegisterListener(fn, this);
        tokens.push_back([this] {
            while (E::UnregisterListener(this)) {
            }
        });
    }
    // A player of `rank` past the tutorial; `also` adjusts the profile and installs fakes once
    // the splash ended (before the game flow picks the first screen).
    void Returning(int rank, int games, std::function<void(Profile&)> also = {}) {
        Listen<GEvent_GF_AfterSplash>([=](GEvent_GF_AfterSplash&) {
            Profile& p = *GameFlow_Template::i()->Profile;
            p.CurrentRank(rank);
            CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, 4);
            CurrencyManager::i()->SetCurrency(CurrencyManager::GAMES, games);
            if (also) also(p);
        });
        // The home controller announces itself when it is created.
        Listen<GEvent_InitializeBackground>([this](GEvent_InitializeBackground&) {
            if (menuFrame < 0) menuFrame = Frame();
        });
    }
    TempDir dir;
    std::vector<std::function<void()>> tokens;
    int menuFrame = -1;
};

TEST_F(Home, APlayerPastTheTutorialArrivesAndThePlayButtonsLightUp) {
    int sugarFrame = -1;
    Returning(3, 4);
    Listen<GEvent_AnimateSugarTime>([&](GEvent_AnimateSugarTime& e) {
        sugarFrame = Frame();
        e.callback();
    });
    ASSERT_EQ(Run({"--frames", "400", "--screenshot", Shot()}), 0);
    Keep("home");
    const nlohmann::json dump = Dump();
    EXPECT_EQ(dump["activeScene"], "Menu");
    ASSERT_GT(menuFrame, 0);
    // The presentations ran within a few frames of the arrival.
    ASSERT_GT(sugarFrame, 0);
    EXPECT_LE(sugarFrame - menuFrame, 8);
    nlohmann::json c = One(dump, "MenuController");
    EXPECT_TRUE(c["queueDone"]);
    EXPECT_TRUE(c["play"]);
    EXPECT_TRUE(c["multiPlayer"]);
    EXPECT_TRUE(c["searchListening"]);
    EXPECT_TRUE(ShowsText(dump, "Guest 0001"));
    // The card, the arena of rank 3 and the green play button, in our art.
    nlohmann::json arena = One(dump, "HomeArenaCard");
    EXPECT_EQ(arena["arena"], "Arena_03");
    EXPECT_EQ(arena["arenaName"], "Green Meadow");
    Pixel play = At(Shot(), 540, 440);
    EXPECT_GT(play.g, play.r + 40);
    EXPECT_GT(play.g, play.b + 40);
}

TEST_F(Home, SideMenuSettingsAndChooserOpenWithTheMouse) {
    Returning(3, 4, [](Profile& p) {
        p.User->UnlockedAvatars() = {"Dog001", "Dog002", "Dog003"};
        p.Settings.MasterSoundVolume(0.5f);
        p.Settings.MasterMusicVolume(0.49f);
    });
    // Side menu, its settings button, close settings, the avatar.
    const std::string script = "300 tap 980 1650\n360 tap 350 1545\n460 tap 990 1530\n540 tap 540 1080\n";
    struct Step {
        int frames;
        const char* what;
    } steps[] = {{340, "side menu"}, {440, "settings"}, {620, "chooser"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        ASSERT_EQ(Run({"--frames", std::to_string(s.frames), "--screenshot", Shot()}, script), 0);
        Keep(std::string("home_") + s.what);
        const nlohmann::json dump = Dump();
        nlohmann::json side = One(dump, "SettingsMenuPanel");
        nlohmann::json settings = One(dump, "SettingsPanelController");
        nlohmann::json chooser = One(dump, "AvatarPopUp");
        const std::string what = s.what;
        if (what == "side menu") {
            EXPECT_TRUE(side["shown"]);
            EXPECT_FALSE(side["connect"]);  // no sign-in service
            Pixel drawer = At(Shot(), 60, 700);
            EXPECT_GT(drawer.b, drawer.r);
            EXPECT_GT(drawer.r, drawer.g);
        } else if (what == "settings") {
            EXPECT_FALSE(side["shown"]);
            EXPECT_TRUE(settings["active"]);
            // 0.5 shows ON and 0.49 OFF; both stored as 1 and 0 at the opening.
            EXPECT_TRUE(settings["tempSound"]);
            EXPECT_FALSE(settings["tempMusic"]);
            Pixel sound = At(Shot(), 820, 1300), music = At(Shot(), 820, 1150);
            EXPECT_GT(sound.g, sound.r + 40);
            EXPECT_TRUE(Greyish(music));
            // English is first in the carousel: only the right arrow.
            EXPECT_EQ(settings["arrows"], (nlohmann::json{false, true}));
        } else {
            EXPECT_EQ(chooser["cells"], 20);
            EXPECT_EQ(chooser["title"], "Choose your dog\n3/20");
        }
    }
}

}  // namespace
