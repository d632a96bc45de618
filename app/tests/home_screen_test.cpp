// The home screen in the real game, headless: a returning player's arrival, the start-up
// presentations (later owners played by fakes), the search, the back key and the menus opened
// with the mouse.
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/tests/GameRun.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/tests/TempDir.h"
#include "framework/GEvents.h"
#include "framework/remote/RemoteConfigManager.h"
#include "gameflow/flow/GameFlow.h"
#include "player/profile/CurrencyManager.h"
#include "menus/MenuController.h"
#include "menus/VelmorCommands.h"
#include "menus/AvatarPopUp.h"
#include "menus/SettingsPopUp.h"
#include "menus/SettingsMenuPanel.h"
#include "ui/localization/LocalizedComponents.h"
#include "ui/localization/Localization.h"
#include "engine/gfx/RectTransform.h"
#include "framework/time/TimeSystem.h"
#include "player/profile/RewardData.h"
#include "online/database/FirebaseDBManager.h"
#include "online/multiplayer/ISignInService.h"
#include "online/multiplayer/VelmorMultiplayer.h"
#include "online/multiplayer/VelmorUsersManager.h"
#include "engine/MainThread.h"
#include "online/searching/SearchingPopUp.h"
#include "engine/Routine.h"
#include "ui/widgets/TButton.h"
#include "ui/popups/PopUps.h"

namespace {

using gametest::Components;
using gametest::Pixel;

int Frame() { return static_cast<int>(engine::Time::FrameCount()); }

nlohmann::json One(const nlohmann::json& dump, const std::string& type) {
    auto all = Components(dump, type);
    EXPECT_EQ(all.size(), 1u) << type;
    return all.empty() ? nlohmann::json::object() : all.front().second;
}

using gametest::ShowsText;

bool Greyish(Pixel p) { return std::abs(p.r - p.b) < 40 && std::abs(p.r - p.g) < 40; }

// A scripted accounts service: every sign-in is answered with `answer` (none: refused) on the
// main thread's next drain, as a real service answers later.
class ScriptedSignIn : public ISignInService {
  public:
    std::optional<SignedInAccount> answer;
    int requests = 0;
    void SignInSilently(const std::string&, Done done) override { Answer(std::move(done)); }
    void SignIn(Done done) override { Answer(std::move(done)); }
    void SignOut() override {}
    std::optional<SignedInAccount> CurrentAccount() const override { return answer; }

  private:
    void Answer(Done done) {
        ++requests;
        engine::MainThreadQueue::Get().Post([done = std::move(done), a = answer] { done(a); });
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
    Pixel play = gametest::PixelAtUp(Shot(), 540, 440);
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
    const std::string script = "300 tap 980 1650\n360 tap 350 1545\n460 tap 990 1425\n540 tap 540 1080\n";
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
            Pixel drawer = gametest::PixelAtUp(Shot(), 60, 700);
            EXPECT_GT(drawer.b, drawer.r);
            EXPECT_GT(drawer.r, drawer.g);
        } else if (what == "settings") {
            EXPECT_FALSE(side["shown"]);
            EXPECT_TRUE(settings["active"]);
            // 0.5 shows ON and 0.49 OFF; both stored as 1 and 0 at the opening.
            EXPECT_TRUE(settings["tempSound"]);
            EXPECT_FALSE(settings["tempMusic"]);
            Pixel sound = gametest::PixelAtUp(Shot(), 820, 1195),
                  music = gametest::PixelAtUp(Shot(), 820, 1045);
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

engine::Routine Frames(int n) {
    for (int i = 0; i < n; ++i) co_await engine::NextFrame();
}

void FireSearch() {
    GEvent_OnSearchGameInitialized e;
    e.FireEvent();
}

TEST_F(HomeScripted, TheSearchChecksNetworkAndBoosterThenQueuesOnce) {
    struct Case {
        const char* name;
        bool offline, noBooster;
        std::string toast;
        bool queued;
    } cases[] = {
        {"queued", false, false, "", true},
        {"offline", true, false, "No internet connection", false},
        {"no booster", false, true, "SELECCIONA UN BOOSTER PARA CONTINUAR", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto& t : tokens) t();
        tokens.clear();
        menuFrame = -1;
        int checks = 0;
        bool stored = false, openAfterSecond = false, searchingAfterClose = false, toastShown = false;
        MenuServices::Get().FireBoosterAnalitycs = [&](int, const std::string&) { ++checks; };
        Returning(3, 4, [&](Profile& p) {
            if (c.noBooster) {
                p.User->SetBoosterID("");
                p.User->UnlockedBoosters().clear();
            }
        });
        OnHome([&](MenuController* m) -> engine::Routine {
            co_await Frames(30);
            if (c.offline) engine::Application::SetReachabilityOverride(0);
            FireSearch();
            co_await Frames(5);
            if (!c.toast.empty()) {
                // The toast breaks long texts into lines.
                for (engine::Label* l : engine::FindObjectsOfType<engine::Label>()) {
                    std::string t = l->text();
                    std::replace(t.begin(), t.end(), '\n', ' ');
                    toastShown = toastShown || t == c.toast;
                }
                co_return;
            }
            FireSearch();  // a second search while the first runs does nothing
            co_await Frames(20);
            openAfterSecond = PopUp_Template::IsAdvancedPopUpActive(PopUp::SEARCHING_POPUP);
            // The player waits in the queue of the rank, in the embedded database.
            const std::string uid = GameFlow_Template::i()->Profile->User->UserId();
            FirebaseDBManager_Template::i()->ReadDataAsync(
                "queue/3/" + uid, [&](platform::DbStatus, platform::DataSnapshot snap) { stored = snap.Exists(); });
            co_await Frames(10);
            // The searching pop-up's close action frees the search; another one works.
            EXPECT_TRUE(SearchingPopUp::DoOnClose);
            if (SearchingPopUp::DoOnClose) SearchingPopUp::DoOnClose();
            searchingAfterClose = m->searching;
            FireSearch();
        });
        ASSERT_EQ(Run({"--frames", "600"}), 0);
        if (!c.toast.empty()) {
            EXPECT_TRUE(toastShown);
        }
        EXPECT_EQ(stored, c.queued);
        EXPECT_EQ(openAfterSecond, c.queued);
        EXPECT_EQ(checks, c.queued ? 2 : 0);
        EXPECT_EQ(searchingAfterClose, false);
        engine::Application::SetReachabilityOverride(-1);
    }
}

TEST_F(HomeScripted, SinglePlayerLoadsALevelWithoutQueueing) {
    bool stored = true;
    std::vector<std::string> changes;
    Returning(3, 4);
    Listen<GEvent_GF_SceneChange>([&](GEvent_GF_SceneChange& e) { changes.push_back(e.sceneName); });
    OnHome([&](MenuController*) -> engine::Routine {
        co_await Frames(30);
        GameFlow_Template::i()->Profile->GameMode = GameTypes::Singleplayer;
        FireSearch();
        co_await Frames(5);
        stored = VelmorMultiplayer::i() && VelmorMultiplayer::i()->Searching();
    });
    ASSERT_EQ(Run({"--frames", "300"}), 0);
    EXPECT_FALSE(stored);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), "Game");
}

TEST_F(Home, TheBackKeyQuitsOnASecondPressWithinThreeSeconds) {
    struct Case {
        const char* name;
        std::string script;
        bool quits;
    } cases[] = {
        {"twice within 3 s", "300 key Escape\n400 key Escape\n", true},
        {"again after 3.5 s", "300 key Escape\n510 key Escape\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto& t : tokens) t();
        tokens.clear();
        Returning(3, 4);
        ASSERT_EQ(Run({"--frames", "560"}, c.script), 0);
        const nlohmann::json dump = Dump();
        const int last = dump["frame"];
        if (c.quits) {
            EXPECT_LE(last, 402);
        } else {
            EXPECT_GE(last, 559);
            // The second press armed the toast again.
            EXPECT_TRUE(One(dump, "MenuController")["backArmed"]);
            EXPECT_TRUE(ShowsText(dump, "Press back again to exit"));
        }
    }
    // With a pop-up open the first press only closes it.
    for (auto& t : tokens) t();
    tokens.clear();
    Returning(3, 4);
    ASSERT_EQ(Run({"--frames", "470"}, "300 tap 540 1080\n420 key Escape\n"), 0);
    const nlohmann::json dump = Dump();
    EXPECT_GE(dump["frame"].get<int>(), 469);
    EXPECT_FALSE(One(dump, "MenuController")["backArmed"]);
    bool chooserOpen = false;
    for (const auto& s : dump["scenes"])
        for (const auto& o : s["objects"])
            if (o["path"] == "PopUpPool/AvatarPopUp(Clone)") chooserOpen = o["activeSelf"];
    EXPECT_FALSE(chooserOpen);
}

TEST_F(Home, TheGameExitsWithCodeZeroOnASecondBackPress) {
    // A returning player's profile in the data folder (saved when the run ends).
    Returning(3, 4);
    ASSERT_EQ(Run({"--frames", "300"}), 0);
    ASSERT_GT(menuFrame, 0);
    struct Case {
        const char* name;
        std::string script;
        bool quits;
    } cases[] = {
        {"twice within 3 s", "300 key Escape\n470 key Escape\n", true},
        {"again after 3.5 s", "300 key Escape\n510 key Escape\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("input.txt", c.script);
        const int code = gametest::ExecGame(
            GAME_EXECUTABLE,
            {"--headless", "--frames", "600", "--data-dir", (dir.Path() / "data").string(), "--input",
             (dir.Path() / "input.txt").string(), "--dump-state", (dir.Path() / "state.json").string()},
            {.log = dir.Path() / "game.log"});
        EXPECT_EQ(code, 0);
        const nlohmann::json dump = Dump();
        EXPECT_EQ(dump["activeScene"], "Menu");
        if (c.quits) {
            EXPECT_LE(dump["frame"].get<int>(), 472);
        } else {
            EXPECT_GE(dump["frame"].get<int>(), 599);
            EXPECT_TRUE(One(dump, "MenuController")["backArmed"]);
        }
    }
}

// What a stand-in pop-up saw (kept by the test: the pop-up goes with the run).
struct FakeRecord {
    int opened = 0, openFrame = -1;
    bool playWhileOpen = true, blockerWhileOpen = true;
};

// A one-instance pop-up standing in for one not built yet: it closes itself after a
// while and runs its owner's close action.
class FakePopUp : public engine::ComponentT<FakePopUp, AdvancedPopUp> {
  public:
    std::function<void()>* doOnClose = nullptr;
    FakeRecord* record = nullptr;
    int closeAfter = 30, left = -1;
    void InitializePopUp() override {
        left = closeAfter;
        if (!record) return;
        ++record->opened;
        record->openFrame = Frame();
        MenuController* m = MenuController::i();
        record->playWhileOpen = m && m->playButton && m->playButton->Interactable();
        record->blockerWhileOpen = m && m->blockerGO && m->blockerGO->ActiveSelf();
    }
    void ClosePopUp() override {
        gameObject()->SetActive(false);
        if (doOnClose && *doOnClose) (*doOnClose)();
    }
    void Update() override {
        if (left > 0 && --left == 0) ClosePopUp();
    }
};

void AddFakePopUp(const std::string& alias, std::function<void()>* doOnClose, FakeRecord* record) {
    PopUp* m = PopUp_Template::i();
    if (!m) return;
    auto* go = engine::GameObject::Create("Fake" + alias, PopUp_Template::PoolGameObject.Get());
    auto* f = go->AddComponent<FakePopUp>();
    f->doOnClose = doOnClose;
    f->record = record;
    go->SetActive(false);
    m->AdvancedPopUps.emplace_back(alias, f);
}

TEST_F(Home, ArrivalsRunThePresentationsOfTheirCase) {
    struct Case {
        const char* name;
        int rank, games, tutorial;
        bool socialId, newLevel, signIn, loginAlias, throwing;
        int claimed;  // challenge rewards claimed (-1: no challenge)
        bool loginOpens, unlockOpens, challengeOpens, buttons;
    } cases[] = {
        {"login at 3 games", 3, 3, 4, false, false, true, true, false, -1, true, false, false, true},
        {"4 games", 3, 4, 4, false, false, true, true, false, -1, false, false, false, true},
        {"social id", 3, 3, 4, true, false, true, true, false, -1, false, false, false, true},
        {"login pop-up missing", 3, 3, 4, false, false, true, false, false, -1, false, false, false, true},
        {"no sign-in service", 3, 3, 4, false, false, false, true, false, -1, false, false, false, true},
        {"a throwing command", 3, 4, 4, false, false, false, false, true, -1, false, false, false, true},
        {"rank-up with an unlock", 3, 4, 4, false, true, false, false, false, -1, false, true, false, true},
        {"rank-up without an unlock", 4, 4, 4, false, true, false, false, false, -1, false, false, false, true},
        {"2 of 2 rewards claimed", 3, 4, 4, false, false, false, false, false, 2, false, false, false, true},
        {"1 of 2 rewards claimed", 3, 4, 4, false, false, false, false, false, 1, false, false, true, true},
        {"booster tutorial", 1, 4, 2, false, false, false, false, false, -1, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto& t : tokens) t();
        tokens.clear();
        menuFrame = -1;
        FakeRecord login, unlock;
        int challengePopUps = 0, sugar = 0, arenasDone = -1;
        bool blockerDuringArenas = false;
        Listen<GEvent_ShowChallengePopUp>([&](GEvent_ShowChallengePopUp& e) {
            ++challengePopUps;
            e.callback();
        });
        Listen<GEvent_AnimateChallengeUI>([&](GEvent_AnimateChallengeUI& e) { e.callback(); });
        Listen<GEvent_AnimateSugarTime>([&](GEvent_AnimateSugarTime& e) {
            ++sugar;
            e.callback();
        });
        Returning(c.rank, c.games, [&](Profile& p) {
            CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, c.tutorial);
            if (c.socialId) p.User->SetFacebookID("fb-123");
            RemoteConfigManager_Template::Profile_RCSettings->RC_GamePlaySettings->FB_LOGIN_LEVELS = {3};
            p.ChallengePoints(25);
            for (int n = 0; n < std::max(0, c.claimed); ++n) p.AddRewardClaimed(RewardData());
            auto& s = MenuServices::Get();
            if (c.signIn) SignInServices::Install(std::make_shared<ScriptedSignIn>());
            if (c.loginAlias) AddFakePopUp(PopUp::LOGIN_POPUP, &LoginPopUp::DoOnClose, &login);
            AddFakePopUp(PopUp::NEW_LEVEL_POPUP, &NewLevelPopUp::DoOnClose, &unlock);
            s.NewLevel = [&] { return c.newLevel; };
            s.InitializeArenasUI = [&](bool newLevel) -> engine::Task<void> {
                engine::TaskCompletionSource<> done;
                MenuController* m = MenuController::i();
                blockerDuringArenas = m && m->blockerGO && m->blockerGO->ActiveSelf();
                if (!newLevel) co_return;
                TimeSystem::i()->WaitFor(1.5f, [done, &arenasDone] {
                    arenasDone = Frame();
                    done.SetResult();
                });
                co_await done.GetTask();
            };
            if (c.throwing)
                s.CheckRate = [](bool) -> engine::Task<void> {
                    throw std::runtime_error("rate table broken");
                    co_return;
                };
            if (c.claimed >= 0) s.CurrentChallenge = [] { return std::optional<MenuChallenge>(MenuChallenge{{10, 20}}); };
        });
        ASSERT_EQ(Run({"--frames", "420"}), 0);
        SignInServices::Install(nullptr);
        const nlohmann::json dump = Dump();
        nlohmann::json m = One(dump, "MenuController");
        EXPECT_EQ(m["play"], c.buttons);
        EXPECT_EQ(m["multiPlayer"], c.buttons);
        EXPECT_EQ(login.opened > 0, c.loginOpens);
        if (c.loginOpens) {
            EXPECT_FALSE(login.playWhileOpen) << "the login pop-up holds the buttons";
        }
        EXPECT_EQ(unlock.opened > 0, c.unlockOpens);
        if (c.newLevel) {
            EXPECT_TRUE(blockerDuringArenas);
            ASSERT_GT(arenasDone, 0);
            EXPECT_GE(arenasDone - menuFrame, 88);
        }
        if (c.unlockOpens) {
            EXPECT_GE(unlock.openFrame, arenasDone);
            EXPECT_FALSE(unlock.blockerWhileOpen);
        }
        EXPECT_EQ(challengePopUps > 0, c.challengeOpens);
        if (!c.buttons) {
            EXPECT_FALSE(m["queueBuilt"]);
            EXPECT_EQ(sugar, 0);
            bool boosters = false;
            for (const auto& sc : dump["scenes"])
                for (const auto& o : sc["objects"])
                    if (o["path"] == "PopUpPool/BoostersPopUp(Clone)") boosters = o["activeSelf"];
            EXPECT_TRUE(boosters) << "the booster cards open with their tutorial";
        }
    }
}


bool ActiveAt(const nlohmann::json& dump, const std::string& path) {
    for (const auto& s : dump["scenes"])
        for (const auto& o : s["objects"])
            if (o["path"] == path) return o.value("activeInHierarchy", false);
    return false;
}

TEST_F(HomeScripted, TheConnectButtonsSignInThroughTheAccountsService) {
    // The side menu's button, then its connect button; or the home screen's connect button.
    const std::string sideMenu = "300 tap 980 1650\n360 tap 350 1545\n", home = "300 tap 230 90\n";
    struct Case {
        const char* name;
        bool service, refused, known;
        std::string script;
        bool linked, paid, restored, failedToast;
    } cases[] = {
        {"no service", false, false, false, "300 tap 980 1650\n", false, false, false, false},
        {"a new account, home button", true, false, false, home, true, true, false, false},
        {"a new account, side menu", true, false, false, sideMenu, true, true, false, false},
        {"a known account", true, false, true, sideMenu, false, false, true, false},
        {"refused", true, true, false, home, false, false, false, true},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The embedded database lives as long as the process: a social id of this run only.
        const std::string link = "fb-77" + std::to_string(run++);
        for (auto& t : tokens) t();
        tokens.clear();
        menuFrame = -1;
        std::filesystem::remove_all(dir.Path() / "data");  // a guest again
        auto service = std::make_shared<ScriptedSignIn>();
        if (!c.refused) service->answer = SignedInAccount{link, "Ana Sol", ""};
        struct Seen {
            bool homeConnect = false, sideConnect = false, stored = false, toast = false;
            int moneyBefore = -1, moneyAfter = -1, fbCoins = -1;
            std::string restoredId, link, name;
        } seen;
        Returning(3, 4, [&](Profile&) {
            if (c.service) SignInServices::Install(service);
            MenuServices::Get().ShowRestoreData = [&](const VelmorUser& found, std::function<void()> doOnClose) {
                seen.restoredId = found.UserId();
                doOnClose();
            };
        });
        OnHome([&](MenuController* m) -> engine::Routine {
            if (c.known) {
                // Another device's account already linked to this social id.
                VelmorUser old("old-user-1", "Old Name");
                old.SetFacebookID(link);
                FirebaseDBManager_Template::i()->WriteData(VelmorUsersManager::USERS_PATH + "old-user-1",
                                                           VelmorUsersManager::GetNewUserData(old), nullptr);
            }
            while (Frame() < 290) co_await engine::NextFrame();
            seen.homeConnect = m->connectButton && m->connectButton->gameObject()->ActiveInHierarchy();
            seen.moneyBefore = CurrencyManager::i()->GetCurrency(CurrencyManager::MONEY);
            seen.fbCoins = RemoteConfigManager::GamePlaySettings().FB_COINS;
            while (Frame() < 340) co_await engine::NextFrame();
            if (SettingsMenuPanel* side = m->settingsMenuPanel.Get())
                seen.sideConnect = side->fbButton && side->fbButton->gameObject()->ActiveInHierarchy();
            while (Frame() < 368) co_await engine::NextFrame();
            for (engine::Label* l : engine::FindObjectsOfType<engine::Label>()) {
                std::string t = l->text();
                std::replace(t.begin(), t.end(), '\n', ' ');
                seen.toast = seen.toast || t == "Your account could not be created. Please try again.";
            }
            while (Frame() < 440) co_await engine::NextFrame();
            Profile& p = *GameFlow_Template::i()->Profile;
            seen.moneyAfter = CurrencyManager::i()->GetCurrency(CurrencyManager::MONEY);
            seen.link = p.User->FacebookID();
            seen.name = p.User->Username();
            FirebaseDBManager_Template::i()->ReadDataAsync(
                VelmorUsersManager::USERS_PATH + p.User->UserId() + "/facebookID",
                [&](platform::DbStatus, platform::DataSnapshot snap) {
                    seen.stored = snap.Exists() && snap.GetRawJsonValue().value_or("") == "\"" + link + "\"";
                });
        });
        ASSERT_EQ(Run({"--frames", "470", "--screenshot", Shot()}, c.script), 0);
        const nlohmann::json dump = Dump();
        // Shown only with a service (the player is a guest).
        EXPECT_EQ(seen.homeConnect, c.service);
        if (c.script == sideMenu || !c.service) {
            EXPECT_EQ(seen.sideConnect, c.service);
        }
        EXPECT_EQ(service->requests, c.service ? 1 : 0);
        EXPECT_EQ(seen.link, c.linked ? link : "");
        EXPECT_EQ(seen.name.rfind("Guest ", 0) == 0, !c.linked) << seen.name;
        EXPECT_EQ(seen.stored, c.linked);
        EXPECT_EQ(seen.moneyAfter - seen.moneyBefore, c.paid ? seen.fbCoins : 0);
        EXPECT_GT(seen.fbCoins, 0);
        EXPECT_EQ(seen.restoredId, c.restored ? "old-user-1" : "");
        EXPECT_EQ(seen.toast, c.failedToast);
        // A linked player is offered the connection no more.
        EXPECT_EQ(ActiveAt(dump, "MenuCanvas/ConnectButton"), c.service && !c.linked);
        if (c.linked) {
            EXPECT_TRUE(ShowsText(dump, "Ana Sol"));
        }
        SignInServices::Install(nullptr);
    }
}

TEST_F(Home, TheFreeSpinBadgesShowOnlyWhereTheRouletteOpens) {
    struct Case {
        const char* name;
        bool roulette;
        int spins;
        bool shown;
    } cases[] = {
        {"two spins, no roulette", false, 2, false},
        {"two spins", true, 2, true},
        {"none", true, 0, false},
        {"no balance", true, CurrencyManager::UNKNOWN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto& t : tokens) t();
        tokens.clear();
        std::filesystem::remove_all(dir.Path() / "data");
        Returning(3, 4, [&](Profile&) {
            CurrencyManager::i()->SetCurrency(CurrencyManager::ROULETTE, c.spins);
            if (c.roulette) AddFakePopUp(PopUp::ROULETTE_ADV_POPUP, nullptr, nullptr);
        });
        ASSERT_EQ(Run({"--frames", "340"}, "300 tap 980 1650\n"), 0);
        const nlohmann::json dump = Dump();
        EXPECT_EQ(ActiveAt(dump, "MenuCanvas/SettingsButton/Badge"), c.shown);
        const nlohmann::json side = One(dump, "SettingsMenuPanel");
        EXPECT_TRUE(side["shown"]);
        // The side menu's badge sits on its roulette button, hidden with it.
        EXPECT_EQ(side["spinBadge"], c.spins > 0);
        EXPECT_EQ(ActiveAt(dump, "MenuCanvas/SideMenu/Drawer/Buttons/RouletteButton/Badge"), c.shown);
        EXPECT_EQ(ActiveAt(dump, "MenuCanvas/SideMenu/Drawer/Buttons/RouletteButton"), c.roulette);
        if (c.shown) {
            EXPECT_TRUE(ShowsText(dump, "2"));
        }
    }
}

TEST_F(HomeScripted, ALanguageChangeRetranslatesAndDiscardsTheSessionOnce) {
    struct Seen {
        float sound = -1, music = -1;
        bool opened = false, spanishTitle = false;
        int discards = -1, discardsAfterToggle = -1;
        Language chosen = Language::English;
    } seen;
    Returning(3, 4, [](Profile& p) {
        p.Settings.MasterSoundVolume(0.5f);
        p.Settings.MasterMusicVolume(0.49f);
    });
    OnHome([&](MenuController*) -> engine::Routine {
        co_await Frames(30);
        PopUp_Template::ShowAdvancedPopUp(PopUp::SETTINGS_ADV_POPUP);
        auto* c = engine::FindObjectOfType<SettingsPanelController>();
        if (!c) co_return;
        seen.opened = true;
        // Stored as 1 and 0 at the opening, before anything is touched.
        Profile& p = *GameFlow_Template::i()->Profile;
        seen.sound = p.Settings.MasterSoundVolume();
        seen.music = p.Settings.MasterMusicVolume();
        co_await Frames(30);
        for (auto& [lang, slate] : c->lang_Dict)
            if (lang == Language::Spanish) c->Button_ChangeLanguage(slate.Get());
        co_await Frames(2);
        nlohmann::json j;
        c->DumpState(j);
        seen.discards = j["discards"];
        for (LocalizationText* t : engine::FindObjectsOfType<LocalizationText>())
            if (t->Key == "<SETTINGS>" && t->text() == "Ajustes") seen.spanishTitle = true;
        c->Button_Sound();  // a later toggle does not discard the session again
        co_await Frames(2);
        nlohmann::json k;
        c->DumpState(k);
        seen.discardsAfterToggle = k["discards"];
        seen.chosen = p.Settings.ChosenLanguage;
    });
    ASSERT_EQ(Run({"--frames", "420"}), 0);
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.sound, 1.0f);
    EXPECT_EQ(seen.music, 0.0f);
    EXPECT_TRUE(seen.spanishTitle);
    EXPECT_EQ(seen.discards, 1);
    EXPECT_EQ(seen.discardsAfterToggle, 1);
    EXPECT_EQ(seen.chosen, Language::Spanish);
}

TEST_F(HomeScripted, TheChooserIgnoresLockedCellsAndKeepsItsCells) {
    struct Seen {
        bool opened = false;
        int cells = -1, cellsAgain = -1, objects = -1, objectsAgain = -1;
        std::string afterLocked, afterChoice;
        float chosenScale = 0, otherScale = 0;
    } seen;
    Returning(3, 4, [](Profile& p) { p.User->UnlockedAvatars() = {"Dog001", "Dog002", "Dog003"}; });
    OnHome([&](MenuController* m) -> engine::Routine {
        co_await Frames(30);
        m->ShowAvatarPopUp();
        auto* a = engine::FindObjectOfType<AvatarPopUp>();
        if (!a || !a->avatarsUIPool) co_return;
        seen.opened = true;
        seen.cells = a->Cells();
        seen.objects = static_cast<int>(engine::FindObjectsOfType<AvatarUI>(true).size());
        co_await Frames(30);
        auto& cells = a->avatarsUIPool->pool;
        AvatarUI* locked = cells[5].Get();
        AvatarUI* second = cells[1].Get();
        // A locked cell chooses nothing, even when its click handler runs.
        if (locked && locked->button) locked->button->OnClick.Invoke();
        seen.afterLocked = GameFlow_Template::i()->Profile->User->AvatarName();
        if (second) second->SelectAvatar();
        co_await Frames(20);
        seen.afterChoice = GameFlow_Template::i()->Profile->User->AvatarName();
        seen.chosenScale = engine::RectTransform::Of(second->background->gameObject())->localScale.x;
        seen.otherScale = engine::RectTransform::Of(cells[0]->background->gameObject())->localScale.x;
        a->ClosePopUp();
        co_await Frames(40);
        m->ShowAvatarPopUp();
        seen.cellsAgain = a->Cells();
        seen.objectsAgain = static_cast<int>(engine::FindObjectsOfType<AvatarUI>(true).size());
    });
    ASSERT_EQ(Run({"--frames", "480"}), 0);
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.cells, 20);
    EXPECT_EQ(seen.afterLocked, "Dog001");
    EXPECT_EQ(seen.afterChoice, "Dog002");
    EXPECT_NEAR(seen.chosenScale, 1.1f, 1e-4);
    EXPECT_NEAR(seen.otherScale, 1.0f, 1e-4);
    EXPECT_EQ(seen.cellsAgain, 20);
    EXPECT_EQ(seen.objectsAgain, seen.objects);
}


TEST_F(Home, TheOlderSettingsPanelCyclesLanguagesAndSwitchesTheSound) {
    // Open, the language button twice, the sound switch, then a press on the blocker beside
    // the panel closes it.
    const std::string script =
        "200 tap 540 260\n260 tap 540 960\n300 tap 540 960\n340 tap 770 1270\n400 tap 540 200\n";
    struct Step {
        int frames;
        bool open;
        int languageIndex;
        float sound;
    } steps[] = {{250, true, 0, 1.0f}, {320, true, 2, 1.0f}, {380, true, 2, 0.0f}, {440, false, 2, 0.0f}};
    for (const Step& st : steps) {
        SCOPED_TRACE(st.frames);
        std::filesystem::remove_all(dir.Path() / "data");  // each run starts from the same profile
        ASSERT_EQ(Run({"--frames", std::to_string(st.frames), "--scene", "SettingsManagerTest"}, script), 0);
        nlohmann::json m = One(Dump(), "SettingsManager");
        EXPECT_EQ(m["open"], st.open);
        EXPECT_EQ(m["languageIndex"], st.languageIndex);
        EXPECT_EQ(m["sound"], st.sound);
        if (st.languageIndex == 2) {
            EXPECT_EQ(m["language"], "French");
        }
    }
}


// Active labels whose text does not fit their rect (after best fit), as "path: text".
std::vector<std::string> Overflowing() {
    std::vector<std::string> out;
    for (engine::Label* l : engine::FindObjectsOfType<engine::Label>()) {
        if (!l->gameObject()->ActiveInHierarchy() || l->text().empty()) continue;
        auto* rt = engine::RectTransform::Of(l->gameObject());
        const engine::TextLayout& layout = l->GetLayout();
        if (layout.preferredWidth > rt->GetWidth() + 1 || layout.preferredHeight > rt->GetHeight() + 1)
            out.push_back(l->gameObject()->Name() + ": " + l->text());
    }
    return out;
}

TEST_F(HomeScripted, EveryShippedLanguageFitsTheHomeScreensAndOpensTheCarouselOnIt) {
    // German first: the pop-ups' first openings are in another language than English.
    const Language languages[] = {Language::German,     Language::Spanish, Language::French,
                                  Language::Portuguese, Language::Russian, Language::English};
    std::vector<std::string> overflow, uncentred;
    Returning(3, 4, [](Profile& p) {
        p.User->UnlockedAvatars() = {"Dog001", "Dog002", "Dog003"};
        // The connect button and its coins text are shown too.
        SignInServices::Install(std::make_shared<ScriptedSignIn>());
    });
    OnHome([&](MenuController* m) -> engine::Routine {
        co_await Frames(30);
        for (Language lang : languages) {
            Localization::ChangeLanguage(lang);
            const std::string tag = std::to_string(static_cast<int>(lang)) + " ";
            co_await Frames(2);
            for (const auto& o : Overflowing()) overflow.push_back(tag + "home " + o);
            m->ShowSettings();
            co_await Frames(30);
            for (const auto& o : Overflowing()) overflow.push_back(tag + "side menu " + o);
            m->settingsMenuPanel->CloseSettings();
            co_await Frames(20);
            PopUp_Template::ShowAdvancedPopUp(PopUp::SETTINGS_ADV_POPUP);
            co_await Frames(40);
            for (const auto& o : Overflowing()) overflow.push_back(tag + "settings " + o);
            // The carousel opens on the current language, drawn selected.
            if (auto* c = engine::FindObjectOfType<SettingsPanelController>()) {
                auto* view = engine::RectTransform::Of(c->lang_scrollRect->gameObject());
                std::optional<Language> nearest;
                float best = 1e9f;
                for (auto& [l, slate] : c->lang_Dict) {
                    const float dx = std::fabs(engine::RectTransform::Of(slate->gameObject())->position().x - view->position().x);
                    if (dx < best) best = dx, nearest = l;
                    if ((l == lang) != slate->ActiveGO->ActiveSelf()) uncentred.push_back(tag + "drawn");
                }
                if (nearest != lang || best > 30) uncentred.push_back(tag + "centred " + std::to_string(best));
            }
            if (auto* c = engine::FindObjectOfType<SettingsPanelController>()) c->ClosePopUp();
            co_await Frames(40);
            m->ShowAvatarPopUp();
            co_await Frames(40);
            for (const auto& o : Overflowing()) overflow.push_back(tag + "chooser " + o);
            if (auto* a = engine::FindObjectOfType<AvatarPopUp>()) a->ClosePopUp();
            co_await Frames(40);
        }
        Localization::ChangeLanguage(Language::English);
    });
    ASSERT_EQ(Run({"--frames", "1400"}), 0);
    EXPECT_TRUE(overflow.empty()) << ::testing::PrintToString(overflow);
    EXPECT_TRUE(uncentred.empty()) << ::testing::PrintToString(uncentred);
}

// Centre of chooser cell `n` (five to a row) on the portrait screen, counted from the bottom.
std::pair<int, int> ChooserCell(int n) { return {168 + 186 * (n % 5), 1164 - 186 * (n / 5)}; }

TEST_F(Home, TheChooserGreysTheLockedAvatarsAndIgnoresTapsOnThem) {
    // 3 of the 20 avatars unlocked: the avatar opens the chooser, then every locked cell is
    // tapped; in the second run the third avatar is tapped afterwards.
    std::string taps = "300 tap 540 1080\n";
    for (int n = 3; n < 20; ++n)
        taps += std::to_string(360 + 5 * n) + " tap " + std::to_string(ChooserCell(n).first) + " " +
                std::to_string(ChooserCell(n).second) + "\n";
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> chosen;
    } cases[] = {
        {"locked taps", taps, {"Dog001"}},
        {"then an unlocked one", taps + "480 tap " + std::to_string(ChooserCell(2).first) + " " +
                                     std::to_string(ChooserCell(2).second) + "\n",
         {"Dog001", "Dog003"}},
    };
    for (const Case& r : cases) {
        SCOPED_TRACE(r.name);
        for (auto& t : tokens) t();
        tokens.clear();
        std::filesystem::remove_all(dir.Path() / "data");
        std::vector<std::string> chosen;
        Returning(3, 4, [](Profile& p) { p.User->UnlockedAvatars() = {"Dog001", "Dog002", "Dog003"}; });
        // The opening announces the current avatar; every choice announces itself.
        Listen<GEvent_OnAvatarSelected>([&](GEvent_OnAvatarSelected& e) { chosen.push_back(e.avatarName); });
        ASSERT_EQ(Run({"--frames", "520", "--screenshot", Shot()}, r.script), 0);
        Keep(std::string("chooser_") + r.name);
        const nlohmann::json dump = Dump();
        EXPECT_EQ(chosen, r.chosen);
        EXPECT_EQ(One(dump, "AvatarPopUp")["title"], "Choose your dog\n3/20");
        EXPECT_EQ(One(dump, "HomeArenaCard")["avatar"], r.chosen.back());
        // The player card (no photo) shows the chosen avatar too.
        int cardPhotos = 0;
        for (const auto& sc : dump["scenes"])
            for (const auto& o : sc["objects"])
                if (o["path"] == "MenuCanvas/PlayerCard/PhotoFrame/Photo")
                    for (const auto& c : o["components"])
                        if (c["type"] == "engine::Image") {
                            ++cardPhotos;
                            EXPECT_EQ(c["sprite"], r.chosen.back());
                        }
        EXPECT_EQ(cardPhotos, 1);
        int lockedCells = 0;
        for (const auto& [path, cell] : Components(dump, "AvatarUI"))
            if (cell["inUse"] && cell["locked"]) ++lockedCells;
        EXPECT_EQ(lockedCells, 17);
        // A locked cell's background is grey, an unlocked one keeps its purple; the chosen one
        // carries the gold tag.
        const gametest::Shot shot(Shot());
        const int selected = r.chosen.back() == "Dog003" ? 2 : 0;
        for (int n = 0; n < 20; ++n) {
            const auto [x, y] = ChooserCell(n);
            const Pixel p = shot.AtUp(x - 60, y - 65);
            SCOPED_TRACE(n);
            if (n == selected) {
                const Pixel tag = shot.AtUp(x - 40, y - 71);
                EXPECT_GT(tag.r, 200);
                EXPECT_GT(tag.g, 150);
                EXPECT_LT(tag.b, 120);
            } else if (n < 3) {
                EXPECT_GT(p.b, p.g + 40);
            } else {
                EXPECT_TRUE(Greyish(p)) << p.r << "," << p.g << "," << p.b;
            }
        }
    }
}

// Runs routines of a test across scene changes.
class RoutineHost : public engine::ComponentT<RoutineHost> {};

struct ScreenRect {
    std::string name;
    float x0, y0, x1, y1;
};
ScreenRect OnScreen(engine::GameObject* go) {
    auto* rt = engine::RectTransform::Of(go);
    const engine::Rect r = rt->rect();
    const auto a = rt->TransformPoint({r.x, r.y, 0});
    const auto b = rt->TransformPoint({r.x + r.width, r.y + r.height, 0});
    return {go->Name(), std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Active buttons and texts that reach beyond a w×h screen, and home-screen buttons that overlap.
std::vector<std::string> LayoutFaults(float w, float h) {
    std::vector<std::string> out;
    std::vector<engine::GameObject*> shown;
    for (TButton* b : engine::FindObjectsOfType<TButton>()) shown.push_back(b->gameObject());
    for (engine::Label* l : engine::FindObjectsOfType<engine::Label>())
        if (!l->text().empty()) shown.push_back(l->gameObject());
    std::vector<ScreenRect> homeButtons;
    for (engine::GameObject* go : shown) {
        if (!go->ActiveInHierarchy()) continue;
        // Full-screen shades are buttons too; they cover the screen exactly.
        const ScreenRect r = OnScreen(go);
        if (r.x0 < -1 || r.y0 < -1 || r.x1 > w + 1 || r.y1 > h + 1) out.push_back("off screen: " + r.name);
        if (go->GetComponent<TButton>() && go->Root()->Name() == "MenuCanvas" && r.x1 - r.x0 < w * 0.9f &&
            !go->Parent()->GetComponent<TButton>())
            homeButtons.push_back(r);
    }
    for (std::size_t i = 0; i < homeButtons.size(); ++i)
        for (std::size_t j = i + 1; j < homeButtons.size(); ++j) {
            const ScreenRect &a = homeButtons[i], &b = homeButtons[j];
            if (a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1) out.push_back("overlap: " + a.name + " " + b.name);
        }
    return out;
}

// Chooser cell `n` on the landscape screen (the portrait layout scaled by 1080/1920 about the
// centre), counted from the bottom.
std::pair<int, int> LandscapeCell(int n, int dx, int dy) {
    const auto [x, y] = ChooserCell(n);
    const float k = 1080.0f / 1920.0f;
    return {static_cast<int>(960 + (x + dx - 540) * k), static_cast<int>(540 + (y + dy - 960) * k)};
}

TEST_F(HomeScripted, EveryHomeScreenFitsALandscapeScreen) {
    // Landscape taps: the side menu button, its settings button, the settings' close button,
    // then the avatar; the older panel's open button in its own scene.
    const std::string script = "300 tap 1864 928\n360 tap 197 869\n460 tap 1213 802\n540 tap 960 607\n";
    struct Step {
        const char* name;
        int frames;
        const char* scene;
    } steps[] = {{"home", 290, ""}, {"side menu", 340, ""}, {"settings", 440, ""}, {"chooser", 620, ""},
                 {"older settings", 250, "SettingsManagerTest"}};
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        std::filesystem::remove_all(dir.Path() / "data");
        for (auto& t : tokens) t();
        tokens.clear();
        std::vector<std::string> faults;
        bool checked = false;
        Returning(3, 4, [](Profile& p) {
            p.User->UnlockedAvatars() = {"Dog001", "Dog002", "Dog003"};
            p.Settings.MasterSoundVolume(0.5f);
            p.Settings.MasterMusicVolume(0.49f);
        });
        // Checked two frames before the run ends (the older panel's scene has no home screen).
        const int at = st.frames - 2;
        auto check = [&faults, &checked, at]() -> engine::Routine {
            while (Frame() < at) co_await engine::NextFrame();
            faults = LayoutFaults(1920, 1080);
            checked = true;
        };
        if (*st.scene)
            Listen<GEvent_GF_SceneChange>([&](GEvent_GF_SceneChange&) {
                if (checked) return;
                auto* host = engine::GameObject::Create("LayoutCheck");
                engine::DontDestroyOnLoad(host);
                host->AddComponent<RoutineHost>()->StartCoroutine(check());
            });
        else
            OnHome([&](MenuController*) { return check(); });
        std::vector<std::string> args{"--frames", std::to_string(st.frames), "--screen", "1920x1080", "--screenshot", Shot()};
        if (*st.scene) {
            args.push_back("--scene");
            args.push_back(st.scene);
        }
        ASSERT_EQ(Run(args, *st.scene ? "200 tap 960 146\n" : script), 0);
        Keep(std::string("landscape_") + st.name);
        EXPECT_TRUE(checked);
        EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
        const nlohmann::json dump = Dump();
        const gametest::Shot shot(Shot());
        ASSERT_EQ(shot.Width(), 1920);
        ASSERT_EQ(shot.Height(), 1080);
        const std::string what = st.name;
        if (what == "home") {
            EXPECT_TRUE(One(dump, "MenuController")["queueDone"]);
            const Pixel play = shot.AtUp(960, 247);
            EXPECT_GT(play.g, play.r + 40);
            EXPECT_GT(play.g, play.b + 40);
        } else if (what == "side menu") {
            EXPECT_TRUE(One(dump, "SettingsMenuPanel")["shown"]);
            const Pixel drawer = shot.AtUp(60, 400);
            EXPECT_GT(drawer.b, drawer.r);
            EXPECT_GT(drawer.r, drawer.g);
        } else if (what == "settings") {
            EXPECT_TRUE(One(dump, "SettingsPanelController")["active"]);
            const Pixel sound = shot.AtUp(1117, 672), music = shot.AtUp(1117, 588);
            EXPECT_GT(sound.g, sound.r + 40);
            EXPECT_TRUE(Greyish(music));
        } else if (what == "chooser") {
            EXPECT_EQ(One(dump, "AvatarPopUp")["title"], "Choose your dog\n3/20");
            for (int n = 1; n < 20; ++n) {
                SCOPED_TRACE(n);
                const auto [x, y] = LandscapeCell(n, -60, -65);
                const Pixel p = shot.AtUp(x, y);
                if (n < 3) {
                    EXPECT_GT(p.b, p.g + 40);
                } else {
                    EXPECT_TRUE(Greyish(p)) << p.r << "," << p.g << "," << p.b;
                }
            }
        } else {
            EXPECT_TRUE(One(dump, "SettingsManager")["open"]);
            const Pixel track = shot.AtUp(1125, 714);  // the sound switch, on
            EXPECT_GT(track.g, track.r + 40);
        }
    }
}

}  // namespace
