// The home screen in the real game, headless: a returning player's arrival, the start-up
// presentations (later owners played by fakes), the free-spin badges, the search and the
// back key.
#include "app/tests/HomeFixture.h"

#include <algorithm>

#include "framework/remote/RemoteConfigManager.h"
#include "player/profile/RewardData.h"
#include "framework/time/TimeSystem.h"
#include "online/database/FirebaseDBManager.h"
#include "online/multiplayer/VelmorMultiplayer.h"
#include "online/searching/SearchingPopUp.h"
#include "matchscreen/BoostersPopUp.h"
#include "ui/popups/PopUps.h"
#include "ui/widgets/TButton.h"

namespace {

using namespace hometest;

// The run is one scripted arrival at rank 3 with 4 games behind the player. The listeners and the
// run's frame counter give the timing, and the state dump and the screenshot, both taken from the
// same run, give what the screen ended up with.
TEST_F(Home, APlayerPastTheTutorialArrivesAndThePlayButtonsLightUp) {
    int sugarFrame = -1;
    Returning(3, 4);
    Listen<GEvent_AnimateSugarTime>([&](GEvent_AnimateSugarTime& e) {
        sugarFrame = Frame();
        // The test stands in for the animation: it notes the frame and runs the event's callback
        // at once, so the presentation takes no time of its own and the frame limit below measures
        // the queue alone.
        e.callback();
    });
    ASSERT_EQ(Run({"--frames", "400", "--screenshot", Shot()}), 0);
    Keep("home");
    const nlohmann::json dump = Dump();
    EXPECT_EQ(dump["activeScene"], "Menu");
    ASSERT_GT(menuFrame, 0);
    // The presentations ran within a few frames of the arrival.
    ASSERT_GT(sugarFrame, 0);
    // Both frames must be asserted positive first: with sugarFrame still at -1 the difference
    // would be negative and would pass this limit.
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
    // This is the point that later scripts tap to press the play button (540 440), so the colour
    // check and the taps rely on the same layout.
    Pixel play = gametest::PixelAtUp(Shot(), 540, 440);
    // Green has to lead both other channels by more than 40, which leaves room for shading: (60,
    // 180, 70) passes, a grey (120, 130, 120) does not.
    EXPECT_GT(play.g, play.r + 40);
    EXPECT_GT(play.g, play.b + 40);
}

// Raises the search event directly, so a test can start a search without tapping through the
// booster cards that the play button opens.
void FireSearch() {
    GEvent_OnSearchGameInitialized e;
    e.FireEvent();
}

// Each case is a whole run of its own. A refused search must show its toast and leave no trace. An
// accepted one must be queued, ignore a second request while it runs, and accept another after its
// pop-up's close action.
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
        // The lambdas registered below capture this pass's locals by reference, so what the
        // previous pass registered is released before the next run starts.
        for (auto& t : tokens) t();
        tokens.clear();
        menuFrame = -1;
        int checks = 0;
        bool stored = false, openAfterSecond = false, searchingAfterClose = false, toastShown = false;
        // Counting these calls shows how many searches got past the checks: a refused search or a
        // repeated one must not add to the count.
        MenuServices::Get().FireBoosterAnalitycs = [&](int, const std::string&) { ++checks; };
        Returning(3, 4, [&](Profile& p) {
            if (c.noBooster) {
                // The chosen booster and the list of unlocked ones are both emptied, so neither
                // can supply a booster to the search.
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
                    // Many labels are looked at, so a match is kept once found; a later label with
                    // another text must not reset it.
                    toastShown = toastShown || t == c.toast;
                }
                // A refused case ends here. The flags for the queue, the pop-up and the later
                // search keep their false start values, which is what the checks after the run
                // expect of it.
                co_return;
            }
            FireSearch();  // a second search while the first runs does nothing
            co_await Frames(20);
            openAfterSecond = PopUp_Template::IsAdvancedPopUpActive(PopUp::SEARCHING_POPUP);
            // The player waits in the queue of the rank, in the embedded database.
            const std::string uid = GameFlow_Template::i()->Profile->User->UserId();
            FirebaseDBManager_Template::i()->ReadDataAsync(
                "queue/3/" + uid, [&](platform::DbStatus, platform::DataSnapshot snap) { stored = snap.Exists(); });
            // The database answers through the callback, so some frames are left for it. The read
            // has to come before the close action below, while the first search is still waiting
            // in the queue.
            co_await Frames(10);
            // The searching pop-up's close action frees the search; another one works.
            EXPECT_TRUE(SearchingPopUp::DoOnClose);
            // The condition is tested again because EXPECT_TRUE does not stop the routine, and the
            // ASSERT macros leave by a plain return, which a coroutine may not contain. An empty
            // action must not be called.
            if (SearchingPopUp::DoOnClose) SearchingPopUp::DoOnClose();
            // Read before the next FireSearch, which would start a search again and hide whether
            // the close action had freed the first one.
            searchingAfterClose = m->searching;
            FireSearch();
        });
        ASSERT_EQ(Run({"--frames", "600"}), 0);
        if (!c.toast.empty()) {
            EXPECT_TRUE(toastShown);
        }
        EXPECT_EQ(stored, c.queued);
        EXPECT_EQ(openAfterSecond, c.queued);
        // Three searches are fired in the queued case, but the middle one comes while the first
        // still runs. The first and the third count, which makes 2; a refused case fires one
        // search and counts 0.
        EXPECT_EQ(checks, c.queued ? 2 : 0);
        EXPECT_EQ(searchingAfterClose, false);
        // The override belongs to the process, not to the run. Left at 0 after the offline case,
        // it would make the next case fail for lack of a network instead of a booster.
        engine::Application::SetReachabilityOverride(-1);
    }
}

TEST_F(HomeScripted, SinglePlayerLoadsALevelWithoutQueueing) {
    // Starts as true so that only the reading inside the routine can turn it false; a routine that
    // never ran would fail the test. It holds whether a multiplayer search is running, not a
    // database result.
    bool stored = true;
    std::vector<std::string> changes;
    Returning(3, 4);
    Listen<GEvent_GF_SceneChange>([&](GEvent_GF_SceneChange& e) { changes.push_back(e.sceneName); });
    OnHome([&](MenuController*) -> engine::Routine {
        co_await Frames(30);
        GameFlow_Template::i()->Profile->GameMode = GameTypes::Singleplayer;
        FireSearch();
        co_await Frames(5);
        // Having no multiplayer object at all also counts as not searching.
        stored = VelmorMultiplayer::i() && VelmorMultiplayer::i()->Searching();
    });
    ASSERT_EQ(Run({"--frames", "300"}), 0);
    EXPECT_FALSE(stored);
    // Stops the test before back() is called on an empty list, which would be undefined behaviour.
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), "Game");
}

TEST_F(Home, TheBackKeyQuitsOnASecondPressWithinThreeSeconds) {
    struct Case {
        const char* name;
        // Each script line is a frame number followed by an action. The game runs 60 frames a
        // second here: from 300 to 400 is about 1.7 s, inside the three seconds, and from 300 to
        // 510 is 3.5 s, outside them.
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
            // A quit shows as a dump taken early: the second press comes at frame 400, and the
            // game may run at most two frames past it.
            EXPECT_LE(last, 402);
        } else {
            // Frames count from 0, so a run of 560 that nobody cut short ends at 559.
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
    // The tap at 300 opens the avatar chooser and Escape comes at 420. The run goes on for 50 more
    // frames, enough to show that the press neither quit the game nor armed the exit toast.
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
        // Unlike the runs inside the test process, this starts the game as a process of its own,
        // so its real exit code can be checked. It reads the profile that the first run left in
        // the same data folder.
        const int code = gametest::ExecGame(
            GAME_EXECUTABLE,
            {"--headless", "--frames", "600", "--data-dir", (dir.Path() / "data").string(), "--input",
             (dir.Path() / "input.txt").string(), "--dump-state", (dir.Path() / "state.json").string()},
            {.log = dir.Path() / "game.log"});
        // Both cases must end with 0, whether the player quit or the frames ran out, so the code
        // cannot tell them apart; the last frame number below does.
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
    // The start values are the opposite of what the tests expect of an opened pop-up (frame -1,
    // both flags true), so a record that nothing filled in cannot pass for a good one.
    int opened = 0, openFrame = -1;
    bool playWhileOpen = true, blockerWhileOpen = true;
};

// A one-instance pop-up standing in for one not built yet: it closes itself after a
// while and runs its owner's close action.
class FakePopUp : public engine::ComponentT<FakePopUp, AdvancedPopUp> {
  public:
    // Points at the owner's own variable instead of holding a copy: the action is looked up at
    // closing time, so one that the owner sets after this object is created is still run.
    std::function<void()>* doOnClose = nullptr;
    FakeRecord* record = nullptr;
    // The countdown is in frames, so 30 is half a second. A value of -1 means it has not been
    // started; InitializePopUp starts it at each opening.
    int closeAfter = 30, left = -1;
    void InitializePopUp() override {
        left = closeAfter;
        if (!record) return;
        ++record->opened;
        record->openFrame = Frame();
        MenuController* m = MenuController::i();
        // Taken at the moment of opening, because by the end of the run the buttons are expected
        // to be enabled again and the final dump could not show that they were held.
        record->playWhileOpen = m && m->playButton && m->playButton->Interactable();
        record->blockerWhileOpen = m && m->blockerGO && m->blockerGO->ActiveSelf();
    }
    void ClosePopUp() override {
        // Hidden before the action runs, so an owner that goes on to its next step from there
        // finds this pop-up already closed.
        gameObject()->SetActive(false);
        if (doOnClose && *doOnClose) (*doOnClose)();
    }
    void Update() override {
        // Closes on the 30th update after opening. At 0 or -1 the first condition fails, so the
        // countdown cannot close it twice.
        if (left > 0 && --left == 0) ClosePopUp();
    }
};

// Takes the alias out of the pop-up manager (the game's own pop-up of that alias included).
void RemovePopUp(const std::string& alias) {
    PopUp* m = PopUp_Template::i();
    if (!m) return;
    std::erase_if(m->AdvancedPopUps, [&](const auto& entry) { return entry.first == alias; });
}

// The stand-in takes the alias's place.
void AddFakePopUp(const std::string& alias, std::function<void()>* doOnClose, FakeRecord* record) {
    PopUp* m = PopUp_Template::i();
    if (!m) return;
    // The new entry goes to the end of the list, so an older one with the same alias has to go
    // first, or a search from the front would still find the game's own pop-up.
    RemovePopUp(alias);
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
        // The fields from here down to claimed describe the arriving player and the installed
        // services; the four booleans of the last line are the results expected from them.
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
        // Cleared for each case, so that the arrival frame of the previous run cannot enter this
        // case's timing.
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
            // With only 3 in the list, the login pop-up is due at 3 games and not at 4: the first
            // two cases differ in nothing else. The three cases after them keep or miss one other
            // condition each.
            RemoteConfigManager_Template::Profile_RCSettings->RC_GamePlaySettings->FB_LOGIN_LEVELS = {3};
            // 25 points reach both steps of the challenge installed below (10 and 20). With 2
            // rewards claimed nothing is left to show; with 1 claimed the second step is still
            // open and the pop-up must come.
            p.ChallengePoints(25);
            // The data folder is the same for every case: claimed steps kept from the last one
            // (they belong to the running challenge) are dropped first.
            p.ResetRewardsClaimed();
            for (int n = 0; n < std::max(0, c.claimed); ++n) p.AddRewardClaimed(RewardData());
            auto& s = MenuServices::Get();
            if (c.signIn) SignInServices::Install(std::make_shared<ScriptedSignIn>());
            if (c.loginAlias)
                AddFakePopUp(PopUp::LOGIN_POPUP, &LoginPopUp::DoOnClose, &login);
            else
                RemovePopUp(PopUp::LOGIN_POPUP);
            AddFakePopUp(PopUp::NEW_LEVEL_POPUP, &NewLevelPopUp::DoOnClose, &unlock);
            s.NewLevel = [&] { return c.newLevel; };
            // Replaces the arenas' presentation by one of known length: it notes whether the
            // blocker is up, ends at once without a new level, and otherwise finishes after 1.5 s.
            // The presentations after it have to wait for that.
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
                    // Never reached, but it makes the lambda a coroutine: the exception is then
                    // raised inside the task's body, not as an ordinary throw from the call. The
                    // case expects the play buttons to come on all the same.
                    co_return;
                };
            // -1: between challenges (the shipped list has one running at any date).
            if (c.claimed >= 0)
                s.CurrentChallenge = [] { return std::optional<MenuChallenge>(MenuChallenge{{10, 20}}); };
            else
                s.CurrentChallenge = [] { return std::optional<MenuChallenge>(); };
        });
        ASSERT_EQ(Run({"--frames", "420"}), 0);
        // The service is installed for the whole process, so it is taken out after the run;
        // otherwise the "no sign-in service" case would inherit it.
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
            // 1.5 s at 60 frames a second is 90 frames; 88 allows for two frames of rounding at
            // the ends.
            EXPECT_GE(arenasDone - menuFrame, 88);
        }
        if (c.unlockOpens) {
            // The unlock pop-up may open only after the arenas have finished, and by then the
            // blocker must be down, or the player could not press anything on it.
            EXPECT_GE(unlock.openFrame, arenasDone);
            EXPECT_FALSE(unlock.blockerWhileOpen);
        }
        EXPECT_EQ(challengePopUps > 0, c.challengeOpens);
        if (!c.buttons) {
            // In the booster tutorial the presentations are not even queued, so the sugar event
            // must not fire and the play buttons stay off.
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
        Afresh();
        Returning(3, 4, [&](Profile&) {
            CurrencyManager::i()->SetCurrency(CurrencyManager::ROULETTE, c.spins);
            if (c.roulette)
                AddFakePopUp(PopUp::ROULETTE_ADV_POPUP, nullptr, nullptr);
            else
                RemovePopUp(PopUp::ROULETTE_ADV_POPUP);
        });
        // The tap opens the side menu and the remaining 40 frames let it appear, so one dump shows
        // both the badge on the settings button and the one in the menu.
        ASSERT_EQ(Run({"--frames", "340"}, "300 tap 980 1650\n"), 0);
        const nlohmann::json dump = Dump();
        EXPECT_EQ(ActiveAt(dump, "MenuCanvas/SettingsButton/Badge"), c.shown);
        const nlohmann::json side = One(dump, "SettingsMenuPanel");
        // This flag follows the balance alone, while the object's visibility also needs its
        // button. With two spins and no roulette the flag is true, yet the badge is not active,
        // because its parent is hidden.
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

}  // namespace

namespace {

using namespace hometest;

// The object named `name` under a path containing `under`, or null.
const nlohmann::json* Named(const nlohmann::json& dump, const std::string& under, const std::string& name) {
    // The first match in scene order wins. The result points into `dump`, so the caller has to
    // keep that dump alive, in a variable, for as long as the pointer is used.
    for (const auto& s : dump["scenes"])
        for (const auto& o : s["objects"])
            if (o["name"] == name && o["path"].get<std::string>().find(under) != std::string::npos) return &o;
    return nullptr;
}

// Two runs are needed: the first opens the cards and ends, so that the store button's position can
// be read from its dump; the second repeats the same steps and taps that position.
TEST_F(Home, TheBoosterCardsStayWhenTheirStoreButtonFindsNoStore) {
    // A game without the store pop-up (the manager holds no such alias and the cards have no
    // store of their own): the button must leave the cards as they were (the manager logs the
    // unknown alias).
    const auto withoutStore = [](Profile&) {
        BoosterSelectionServices::openMarket = nullptr;
        if (PopUp* m = PopUp::i())
            std::erase_if(m->AdvancedPopUps, [](const auto& e) { return e.first == PopUp::MARKET_ADV_POPUP; });
    };
    Returning(3, 4, withoutStore);
    ASSERT_EQ(Run({"--frames", "400"}, "300 tap 540 440\n"), 0);
    const nlohmann::json cards = Dump();
    ASSERT_TRUE(ActiveAt(cards, "PopUpPool/BoostersPopUp(Clone)"));
    const nlohmann::json* market = Named(cards, "BoostersPopUp", "Market");
    ASSERT_TRUE(market);
    // FirstComponent takes a whole dump, so the single object found is wrapped in one with a
    // single scene.
    const auto at = gametest::FirstComponent(nlohmann::json{{"scenes", {{{"objects", {*market}}}}}}, "engine::RectTransform");
    const int x = static_cast<int>(at["worldPosition"][0].get<double>());
    const int y = static_cast<int>(at["worldPosition"][1].get<double>());
    // Confirms the premise: if the manager still knew a store, the tap below would test something
    // else.
    ASSERT_FALSE(PopUp_Template::HasAdvancedPopUp(PopUp::MARKET_ADV_POPUP));

    for (auto& t : tokens) t();
    tokens.clear();
    Returning(3, 4, withoutStore);
    // The cards are opened at the same frame as in the first run, and the store button is tapped
    // at 400, where that run ended, so the measured position still holds.
    const std::string taps = "300 tap 540 440\n400 tap " + std::to_string(x) + " " + std::to_string(y) + "\n";
    ASSERT_EQ(Run({"--frames", "520", "--screenshot", Shot()}, taps), 0);
    Keep("booster-cards-no-store");
    const nlohmann::json after = Dump();
    EXPECT_TRUE(ActiveAt(after, "PopUpPool/BoostersPopUp(Clone)"));
    const nlohmann::json popUp = One(after, "BoostersPopUp");
    EXPECT_TRUE(popUp["interactable"]);
    EXPECT_EQ(after["activeScene"], "Menu");
    // On screen the orange store button is still there, over the cards' window.
    const Pixel button = gametest::PixelAtUp(Shot(), x + 205, y);
    // Orange means red well above blue, and the next check also asks for brightness: a dark brown
    // (120, 70, 20) passes this line but fails that one.
    EXPECT_GT(button.r, button.b + 80);
    EXPECT_GT(button.r, 180);
}

}  // namespace
