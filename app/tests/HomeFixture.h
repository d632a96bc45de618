#pragma once

// The home screen in the real game, headless: the fixture its tests share. `Home` runs the game
// in process with a data folder and a state dump of its own (`Returning` makes the player a
// returning one of a rank), `HomeScripted` runs a routine on the home controller once the home
// screen exists; a scripted accounts service and look-ups in the dump and on the screen.

#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/App.h"
#include "app/tests/GameRun.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/MainThread.h"
#include "engine/Routine.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/gfx/Graphic.h"
#include "engine/gfx/RectTransform.h"
#include "engine/tests/TempDir.h"
#include "framework/GEvents.h"
#include "framework/remote/RemoteConfigManager.h"
#include "framework/save/CipherSettings.h"
#include "gameflow/flow/GameFlow.h"
#include "menus/MenuController.h"
#include "menus/VelmorCommands.h"
#include "online/multiplayer/ISignInService.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/ProfileServices.h"

namespace hometest {

using gametest::Components;
using gametest::Pixel;

inline int Frame() { return static_cast<int>(engine::Time::FrameCount()); }

inline nlohmann::json One(const nlohmann::json& dump, const std::string& type) {
    auto all = Components(dump, type);
    EXPECT_EQ(all.size(), 1u) << type;
    return all.empty() ? nlohmann::json::object() : all.front().second;
}

using gametest::ShowsText;

inline bool Greyish(Pixel p) { return std::abs(p.r - p.b) < 40 && std::abs(p.r - p.g) < 40; }

// A scripted accounts service: every sign-in is answered with `answer` (none: refused) on the
// main thread's next drain, as a real service answers later. With a `token` (issued by the
// social network the account service hosts), an interactive sign-in that is answered saves it
// as the profile's, as the real sign-in does before it answers.
class ScriptedSignIn : public ISignInService {
  public:
    std::optional<SignedInAccount> answer;
    std::string token;
    int requests = 0;
    void SignInSilently(const std::string&, Done done) override { Answer(std::move(done), false); }
    void SignIn(Done done) override { Answer(std::move(done), true); }
    void SignOut() override {}
    std::optional<SignedInAccount> CurrentAccount() const override { return answer; }

  private:
    void Answer(Done done, bool interactive) {
        ++requests;
        const std::string saved = interactive && answer ? token : std::string();
        engine::MainThreadQueue::Get().Post([done = std::move(done), a = answer, saved] {
            if (!saved.empty())
                if (Profile* p = ProfileServices::Get().Profile_()) p->AccessTokenFB(saved);
            done(a);
        });
    }
};

class Home : public ::testing::Test {
  protected:
    void TearDown() override {
        for (auto& t : tokens) t();
        MenuServices::Reset();
        SignInServices::Install(nullptr);
        engine::Screen::Reset();
        engine::Application::SetReachabilityOverride(-1);
    }
    int Run(std::vector<std::string> args, const std::string& input = "") {
        // The saves' key pair is the data folder's: looked up again for this test's folder (an
        // earlier test's pair would write files the game binary cannot read).
        CipherSettings::Forget();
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
    // the splash ended (before the game flow picks the first screen). The player has seen the
    // home screen's tip unless `tipSeen` is cleared.
    void Returning(int rank, int games, std::function<void(Profile&)> also = {}) {
        Listen<GEvent_GF_AfterSplash>([=, this](GEvent_GF_AfterSplash&) {
            Profile& p = *GameFlow_Template::i()->Profile;
            p.CurrentRank(rank);
            if (tipSeen) p.CompleteTutorial("AvatarTip");
            CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, 4);
            CurrencyManager::i()->SetCurrency(CurrencyManager::GAMES, games);
            if (also) also(p);
        });
        // The home controller announces itself when it is created.
        Listen<GEvent_InitializeBackground>([this](GEvent_InitializeBackground&) {
            if (menuFrame < 0) menuFrame = Frame();
        });
    }
    // The listeners of a run before gone and its data folder with them: the next run starts anew.
    void Afresh() {
        for (auto& t : tokens) t();
        tokens.clear();
        std::filesystem::remove_all(dir.Path() / "data");
    }
    TempDir dir;
    std::vector<std::function<void()>> tokens;
    int menuFrame = -1;
    bool tipSeen = true;
};

// Runs `script` (a routine of the home controller) once the home screen exists.
using HomeScript = std::function<engine::Routine(MenuController*)>;

class HomeScripted : public Home {
  protected:
    void OnHome(HomeScript script) {
        Listen<GEvent_InitializeBackground>([script](GEvent_InitializeBackground&) {
            if (MenuController* m = MenuController::i()) m->StartCoroutine(script(m));
        });
    }
};

// Makes `data` the folder of a player past the tutorial at `rank`: the game's own first run
// (which makes the guest account), the rank and the tutorial step set once the splash ended;
// saved as the run quits at the home screen. The player has seen the home screen's tip unless
// `tipSeen` is false; `atRankFloor` also gives the experience at which the rank begins (the
// remote rank table's entry rank - 1), else it stays 0.
inline void MakeReturningPlayer(const std::filesystem::path& data, int rank, bool tipSeen = true,
                                bool atRankFloor = false) {
    int token = 0;
    CipherSettings::Forget();  // the folder's own key pair, as the game binary reads it
    GEvent_GF_AfterSplash::RegisterListener(
        [rank, tipSeen, atRankFloor](GEvent_GF_AfterSplash&) {
            GameFlow_Template::i()->Profile->CurrentRank(rank);
            if (atRankFloor) {
                const auto& table = RemoteConfigManager::ExperienceSettings().EXP_TO_NEXT_LEVEL;
                ASSERT_GE(table.size(), static_cast<std::size_t>(rank));
                GameFlow_Template::i()->Profile->Cheat_SetRankAndExp(table[static_cast<std::size_t>(rank - 1)], rank);
            }
            if (tipSeen) GameFlow_Template::i()->Profile->CompleteTutorial("AvatarTip");
            CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, 4);
        },
        &token);
    EXPECT_EQ(gametest::RunAndReset({"--headless", "--frames", "1200", "--stop-at-menu", "--data-dir", data.string()}), 0);
    GEvent_GF_AfterSplash::UnregisterListener(&token);
}

// The home screen's play button, then the booster card's Play (origin bottom left).
inline const std::string kSearchRoad = "330 tap 540 440\n420 tap 360 1234\n";

inline engine::Routine Frames(int n) {
    for (int i = 0; i < n; ++i) co_await engine::NextFrame();
}

// Until `done`, for `most` frames at the most.
template <class F>
engine::Routine Until(F done, int most = 900) {
    for (int i = 0; i < most && !done(); ++i) co_await engine::NextFrame();
}

// The centre of an object on the screen, origin bottom left (as the input script counts).
inline std::pair<int, int> CentreUp(engine::GameObject* go) {
    auto* rt = engine::RectTransform::Of(go);
    const engine::Rect r = rt->rect();
    const auto c = rt->TransformPoint({r.x + r.width / 2, r.y + r.height / 2, 0});
    return {static_cast<int>(c.x), static_cast<int>(c.y)};
}

// A tap (or a key) two frames from now, through the game's input.
inline void Soon(const std::string& what) {
    std::vector<engine::ScriptedEvent> events;
    std::string error;
    EXPECT_TRUE(engine::ScriptedInput::Parse(std::to_string(Frame() + 2) + " " + what + "\n", events, error)) << error;
    engine::ScriptedInput::Set(std::move(events));
}

// The active labels (of `root`, or of all the scenes) whose text does not fit their rect after
// best fit, as "name: text".
inline std::vector<std::string> Overflowing(const std::vector<engine::Label*>& labels) {
    std::vector<std::string> out;
    for (engine::Label* l : labels) {
        if (!l->gameObject()->ActiveInHierarchy() || l->text().empty()) continue;
        auto* rt = engine::RectTransform::Of(l->gameObject());
        const engine::TextLayout& layout = l->GetLayout();
        if (layout.preferredWidth > rt->GetWidth() + 1 || layout.preferredHeight > rt->GetHeight() + 1)
            out.push_back(l->gameObject()->Name() + ": " + l->text());
    }
    return out;
}
inline std::vector<std::string> Overflowing(engine::GameObject* root) {
    return Overflowing(root->GetComponentsInChildren<engine::Label>(false));
}
inline std::vector<std::string> Overflowing() { return Overflowing(engine::FindObjectsOfType<engine::Label>()); }

inline void TapOn(engine::GameObject* go) {
    const auto [x, y] = CentreUp(go);
    Soon("tap " + std::to_string(x) + " " + std::to_string(y));
}

inline bool ActiveAt(const nlohmann::json& dump, const std::string& path) {
    for (const auto& s : dump["scenes"])
        for (const auto& o : s["objects"])
            if (o["path"] == path) return o.value("activeInHierarchy", false);
    return false;
}

// Centre of chooser cell `n` (five to a row) on the portrait screen, counted from the bottom.
inline std::pair<int, int> ChooserCell(int n) { return {168 + 186 * (n % 5), 1164 - 186 * (n / 5)}; }

}  // namespace hometest
