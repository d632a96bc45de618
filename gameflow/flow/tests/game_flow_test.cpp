/*
 * Runs the game flow against a real engine object and real save files in a temporary folder, and
 * checks the log, the raised events, the active scene and the files on disk. The first tests
 * create their own engine and flow, or let a development build make one; the later ones share a
 * fixture with "Splash" active and a flow on a host that outlives scene changes. Lambdas in
 * GameFlowServices stand in for the loading screen and the guest account. Flow, hooks, services
 * and events are reached through statics, so the tests depend on the resets around them, and
 * listeners that capture local variables must be removed before those go out of scope.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/tests/TempDir.h"
#include "framework/Trace.h"
#include "framework/VelmorController.h"
#include "gameflow/flow/GameFlow.h"
#include "player/profile/GameFlowHooks.h"
#include "player/profile/ProfileServices.h"
#include "framework/GEvents.h"
#include "match3/duel/GameController_Template.h"

namespace {

// Base fixture with fresh statics, its own save folder and a captured log. It holds no engine: a
// test using it directly declares one locally, and that engine is gone before TearDown runs.
class GameFlow : public ::testing::Test {
  protected:
    // The reset comes first so that nothing an earlier test left in the statics reaches this one.
    // The data path must be set before any profile or session is loaded or saved, because the
    // tests look for those files under dir.
    void SetUp() override {
        GameFlow_Template::ResetStaticState();
        engine::Application::SetPersistentDataPath(dir.Path());
        Trace::SetEcho(true);
        // The sink receives a view, so each message is copied into a string that can still be
        // searched after the call.
        previous = engine::SetLogSink(
            [this](engine::LogLevel, std::string_view m) { logs.emplace_back(m); });
    }
    void TearDown() override {
        // The sink captures this fixture, so the earlier one goes back before the fixture is
        // destroyed; what the resets below log is no longer recorded.
        engine::SetLogSink(previous);
        GameFlow_Template::ResetStaticState();
        ProfileServices::Reset();
        GameFlowHooks::Reset();
        VelmorController::ResetStaticState();
    }
    // Matches a part of any message since SetUp, so a hit says that the text was logged, not when
    // or how often.
    bool Logged(const std::string& part) const {
        for (const auto& l : logs)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    TempDir dir;
    engine::LogSink previous;
    std::vector<std::string> logs;
};

// The two state queries come before i(), because that call creates the instance and changes both
// answers. The last check shows that a second i() returns the same object instead of making
// another.
TEST_F(GameFlow, DevelopmentBuildMakesAnUnsaveableTestInstance) {
    engine::Engine eng;
    GameFlow_Template::SetDevelopmentBuild(true);
    EXPECT_TRUE(GameFlow_Template::isInstaceNull());
    EXPECT_FALSE(GameFlow_Template::isThisInstanceTest());
    GameFlow_Template* flow = GameFlow_Template::i();
    ASSERT_NE(flow, nullptr);
    EXPECT_TRUE(GameFlow_Template::isThisInstanceTest());
    EXPECT_FALSE(GameFlow_Template::isInstaceNull());
    ASSERT_TRUE(flow->Profile);
    EXPECT_FALSE(flow->Profile->Save());
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "ProfileFile.dat"));
    EXPECT_EQ(GameFlow_Template::i(), flow);
}

// The reference to the hooks is taken once, yet their answers change after i(): they look the flow
// up at each call and do not remember the state at installation.
TEST_F(GameFlow, TheHooksBelowSeeTheTestInstanceOnlyOnceItIsMade) {
    engine::Engine eng;
    GameFlow_Template::SetDevelopmentBuild(true);
    InstallGameFlowHooks();
    const GameFlowHooks& hooks = GameFlowHooks::Get();
    EXPECT_FALSE(hooks.FlowExists());
    EXPECT_FALSE(hooks.TestInstance());
    EXPECT_EQ(ProfileServices::Get().Profile_(), nullptr);  // asking makes no test instance
    EXPECT_TRUE(GameFlow_Template::isInstaceNull());
    GameFlow_Template* flow = GameFlow_Template::i();
    ASSERT_NE(flow, nullptr);
    EXPECT_TRUE(hooks.FlowExists());
    EXPECT_TRUE(hooks.TestInstance());
    EXPECT_EQ(ProfileServices::Get().Profile_(), flow->Profile.get());
}

// With the development build off, i() returns null and creates nothing, so code that runs in a
// release build has to handle a missing flow.
TEST_F(GameFlow, ReleaseBuildAnswersNoneWithAnError) {
    engine::Engine eng;
    GameFlow_Template::SetDevelopmentBuild(false);
    EXPECT_EQ(GameFlow_Template::i(), nullptr);
    EXPECT_FALSE(GameFlow_Template::isThisInstanceTest());
    EXPECT_TRUE(Logged("GameFlow: no game flow exists")) << testing::PrintToString(logs);
    EXPECT_TRUE(GameFlow_Template::isInstaceNull());
}

// LoadData on an empty folder makes a profile and writes it straight away. The NewProfile mark
// survives saving and loading until CheckIfNewProfile clears it, and the third load shows that the
// cleared mark reached the disk without a separate Save here.
TEST_F(GameFlow, ANewProfileIsSavedAtOnceAndStaysNewUntilFirstSeen) {
    engine::Engine eng;
    auto* flow = engine::GameObject::Create("Flow")->AddComponent<GameFlow_Template>();
    EXPECT_EQ(GameFlow_Template::i(), flow);
    EXPECT_FALSE(GameFlow_Template::isThisInstanceTest());
    flow->LoadData();
    ASSERT_TRUE(flow->Profile);
    EXPECT_TRUE(flow->Profile->NewProfile);
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "ProfileFile.dat"));
    flow->Profile->Settings.ChosenLanguage = Language::German;
    ASSERT_TRUE(flow->Profile->Save());

    flow->LoadData();
    EXPECT_TRUE(flow->Profile->NewProfile);
    // A profile made afresh would be marked new as well; the language saved just before is what
    // shows that the file was read back.
    EXPECT_EQ(flow->Profile->Settings.ChosenLanguage, Language::German);
    flow->CheckIfNewProfile();
    flow->LoadData();
    EXPECT_FALSE(flow->Profile->NewProfile);
    EXPECT_EQ(flow->Profile->Settings.ChosenLanguage, Language::German);
}

TEST_F(GameFlow, EscapeRaisesTheBackEventOnceWithThePopUpFlag) {
    engine::Engine eng;
    auto* flow = engine::GameObject::Create("Flow")->AddComponent<GameFlow_Template>();
    std::vector<bool> calls;
    auto token = GameFlow_Template::OnAndroidBackButtonPress.Add(
        [&](bool popUp) { calls.push_back(popUp); });
    // Captured by reference, so the flow gets the value of the moment of each press: true for the
    // first and false for the second. A showing pop-up does not suppress the event; it is only
    // reported to the listener.
    bool popUpShowing = true;
    GameFlow_Template::IsAnyPopUpActive = [&] { return popUpShowing; };
    std::vector<engine::ScriptedEvent> script;
    std::string error;
    ASSERT_TRUE(engine::ScriptedInput::Parse("2 key Escape\n5 key Escape\n8 key Escape\n", script,
                                             error));
    engine::ScriptedInput::Set(script);
    // Each batch of frames holds one scripted press, whether frames count from 0 or 1: these four
    // cover the press at 2, the next three the one at 5, and the last three the one at 8, which
    // NoAndroidBack silences.
    for (int f = 0; f < 4; ++f) eng.RunFrame();
    EXPECT_EQ(calls, std::vector<bool>{true});
    popUpShowing = false;
    for (int f = 0; f < 3; ++f) eng.RunFrame();
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));
    flow->NoAndroidBack = true;
    for (int f = 0; f < 3; ++f) eng.RunFrame();
    EXPECT_EQ(calls.size(), 2u);
    // The signal is static and the handler refers to a local vector, so it must be removed before
    // the test returns.
    GameFlow_Template::OnAndroidBackButtonPress.Remove(token);
    engine::ScriptedInput::Clear();
}

// Two conditions hold the developer scene back: the data must be loaded and the loader must be
// gone. LoadData is called directly, so in the loop below only the loader still delays it and the
// build count has to stay 0.
TEST_F(GameFlow, TheDeveloperSceneStartsOnceTheLoaderIsGone) {
    engine::Engine eng;
    int built = 0;
    engine::SceneManager::RegisterScene("DevScene", [&](engine::Scene&) { ++built; });
    GameFlow_Template::SetDeveloperScene("DevScene");
    engine::GameObject* host = engine::GameObject::Create("Host");
    // The flow has to survive the change to DevScene; otherwise the closing frames could not show
    // that it does not ask for the scene a second time.
    engine::DontDestroyOnLoad(host);
    auto* flow = host->AddComponent<GameFlow_Template>();
    engine::GameObject::Create("Loader")->AddComponent<VelmorController>();
    flow->LoadData();
    // The loader starts the listed modules (none registered here) and then removes itself.
    int frames = 0;
    while (engine::FindObjectOfType<VelmorController>() && frames < 600) {
        EXPECT_EQ(built, 0);
        eng.RunFrame();
        ++frames;
    }
    // The limit of 600 frames turns a loader that never removes itself into a failure here instead
    // of an endless loop.
    ASSERT_LT(frames, 600);
    eng.RunFrame();
    eng.RunFrame();
    EXPECT_EQ(built, 1);
    ASSERT_NE(engine::SceneManager::GetActiveScene(), nullptr);
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->Name(), "DevScene");
    for (int f = 0; f < 3; ++f) eng.RunFrame();
    EXPECT_EQ(built, 1);
}

}  // namespace

namespace {

// The flow on a host that outlives the scenes, with the start scene loaded and the scene
// changes recorded.
class Flow : public GameFlow {
  protected:
    // Only three scenes are registered. LevelsMenu is left out, and the test for unknown scenes
    // relies on that.
    void SetUp() override {
        GameFlow::SetUp();
        for (const char* name : {"Splash", "Menu", "Game"})
            engine::SceneManager::RegisterScene(name, [this, name](engine::Scene&) { built.push_back(name); });
        // Splash has to be the active scene before Initialize is called, since the data is loaded
        // only there; the frame lets the scene change take effect.
        engine::SceneManager::LoadScene("Splash");
        eng.RunFrame();
        host = engine::GameObject::Create("Host");
        engine::DontDestroyOnLoad(host);
        flow = host->AddComponent<GameFlow_Template>();
        // The two records differ: changes holds the announced scene changes, built the scenes
        // really constructed. With a loading-screen lambda that only returns true, a name can
        // appear in changes and never in built.
        GEvent_GF_SceneChange::RegisterListener(
            [this](GEvent_GF_SceneChange& e) { changes.push_back(e.sceneName); }, this);
    }
    void TearDown() override {
        GEvent_GF_SceneChange::UnregisterListener(this);
        // Repeated here for a test that stops at a failed ASSERT before its own clean-up.
        engine::Application::SetReachabilityOverride(-1);
        GameFlow::TearDown();
    }
    // Reads the file through a separate Profile, so a check sees what was saved and not what the
    // flow holds in memory. It needs a live flow for the version code, so it cannot be used once
    // the host is destroyed.
    Profile OnDisk() {
        Profile p(flow->Behaviour.VersionCode);
        return p.Load();
    }
    // As a member, the engine outlives TearDown but is destroyed before the base fixture's
    // temporary folder.
    engine::Engine eng;
    std::vector<std::string> built, changes;
    engine::GameObject* host = nullptr;
    GameFlow_Template* flow = nullptr;
};

// There is one callback slot for changes without the loading screen, so the second request in the
// same frame replaces the first callback, which never runs. Both changes are still announced.
TEST_F(Flow, OnlyTheSecondOfTwoCallbacksRunsOnce) {
    flow->Initialize(nullptr);
    int first = 0, second = 0;
    EXPECT_TRUE(flow->ChangeScene("Menu", LoadingMode::ASync, [&] { ++first; }));
    EXPECT_TRUE(flow->ChangeScene("Game", LoadingMode::ASync, [&] { ++second; }));
    for (int f = 0; f < 5; ++f) eng.RunFrame();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(changes, (std::vector<std::string>{"Menu", "Game"}));
}

TEST_F(Flow, TheHooksBelowAnswerForTheLiveFlowAndAsNoFlowOnceItIsGone) {
    const GameFlowHooks& hooks = GameFlowHooks::Get();
    EXPECT_FALSE(hooks.ChangeToGame(LoadingMode::ASync));  // not installed: no flow to ask
    EXPECT_TRUE(changes.empty());
    InstallGameFlowHooks();
    flow->Initialize(nullptr);
    // Set after the hooks were installed, to show that they read the flow's current settings.
    flow->Behaviour.default_Orientation = Orientation::Landscape;
    EXPECT_TRUE(hooks.FlowExists());
    EXPECT_FALSE(hooks.TestInstance());
    EXPECT_EQ(hooks.StartOrientation(), Orientation::Landscape);
    ASSERT_NE(flow->CurrentSession, nullptr);
    EXPECT_EQ(hooks.Session(), flow->CurrentSession.get());
    EXPECT_EQ(ProfileServices::Get().Profile_(), flow->Profile.get());
    EXPECT_EQ(ProfileServices::Get().Behaviour(), &flow->Behaviour);
    EXPECT_TRUE(hooks.ChangeToGame(LoadingMode::ASync));
    for (int f = 0; f < 3; ++f) eng.RunFrame();
    EXPECT_EQ(changes, std::vector<std::string>{"Game"});
    EXPECT_EQ(built.back(), "Game");

    // Destroys the host within this call, without running a frame. The hooks must then answer null
    // or false instead of handing out pointers into the destroyed flow; the fixture's own pointers
    // are cleared for the same reason.
    engine::DestroyImmediate(host);
    host = nullptr;
    flow = nullptr;
    EXPECT_FALSE(hooks.FlowExists());
    EXPECT_EQ(hooks.Session(), nullptr);
    EXPECT_EQ(ProfileServices::Get().Profile_(), nullptr);
    EXPECT_EQ(ProfileServices::Get().Behaviour(), nullptr);
}

// An answer that lands in the frame a quit request ends (a new account's user, say) still
// reaches the flow's profile, and the quit saves it.
TEST_F(Flow, WhatTheLastFrameGivesTheProfileIsSavedByTheQuit) {
    InstallGameFlowHooks();
    flow->Initialize(nullptr);
    flow->Profile->NewProfile = false;
    engine::Application::Quit();
    // Clears the quit state in a destructor, so it also happens when an ASSERT leaves the test
    // early; otherwise i() would go on answering null in later tests.
    struct Resume {
        ~Resume() { engine::Application::ResetQuit(); }
    } resume;
    EXPECT_EQ(GameFlow_Template::i(), nullptr);  // nothing new is started while quitting
    Profile* live = ProfileServices::Get().Profile_();
    ASSERT_EQ(live, flow->Profile.get());
    EXPECT_EQ(ProfileServices::Get().Behaviour(), &flow->Behaviour);
    // Changes the rank in memory only. No Save is called here, so the 6 read from disk below must
    // have been written by the quit handling.
    live->CurrentRank(6);
    eng.SendApplicationQuit();
    EXPECT_EQ(OnDisk().CurrentRank(), 6);
}

TEST_F(Flow, RefusedAndUnknownChangesFireNoEvent) {
    flow->Initialize(nullptr);
    bool ran = false;
    GameFlowServices::Get().LoadingScreen = [](const std::string&, std::function<void()>) { return false; };
    EXPECT_FALSE(flow->ChangeScene("Menu", LoadingMode::LoadingScreen, [&] { ran = true; }));
    EXPECT_TRUE(Logged("the loading screen is missing or busy"));
    EXPECT_FALSE(flow->ChangeScene("LevelsMenu", LoadingMode::Sync, nullptr));
    EXPECT_TRUE(Logged("'LevelsMenu' is not part of this build"));
    // Runs some frames so that a change or callback that was merely delayed would show up before
    // the checks.
    for (int f = 0; f < 3; ++f) eng.RunFrame();
    EXPECT_TRUE(changes.empty());
    EXPECT_FALSE(ran);
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->Name(), "Splash");
}

TEST_F(Flow, AnInterruptedMatchIsBookedAndSavedBeforeItsFileGoes) {
    {
        // Puts a started, unfinished session and its profile on disk, as a kill in mid-match would
        // leave them. This must happen before Initialize, which reads both files.
        LevelSession running(true);
        running.StartSession(LevelParameters(0, "Game", 0), 0, 0, false);
        running.NewSession = false;
        ASSERT_TRUE(running.Save());
        Profile p(flow->Behaviour.VersionCode);
        p.currentSugarTimeState = SugarTimeState{false, 2, 0};
        p.NewProfile = false;
        ASSERT_TRUE(p.Save());
    }
    flow->Initialize(nullptr);
    ASSERT_TRUE(flow->CurrentSession);
    EXPECT_FALSE(flow->CurrentSession->NewSession);
    bool merged = false;
    GEvent_MergeSessionResults::RegisterListener(
        [&](GEvent_MergeSessionResults& e) {
            merged = e.levelSession->IsTechnicalResult &&
                     e.levelSession->TechnicalResult == ConnectionIssuesResult::TECHNICAL_LOSS;
        },
        this);
    // A kill right after the session file went must find the defeat on disk.
    int counterOnDiskWhenDeleted = -1;
    // Reads the profile from disk inside the event, so a save made only after it would not count.
    // The starting value of -1 makes the test fail if the event never comes.
    GEvent_GF_AfterSplash::RegisterListener(
        [&](GEvent_GF_AfterSplash&) { counterOnDiskWhenDeleted = OnDisk().currentSugarTimeState.gamesCounter; },
        this);
    flow->FinishSplash();
    GEvent_MergeSessionResults::UnregisterListener(this);
    GEvent_GF_AfterSplash::UnregisterListener(this);
    EXPECT_TRUE(merged);
    EXPECT_EQ(counterOnDiskWhenDeleted, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "SessionFile.dat"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "temp_SessionFile.dat"));
    // The interrupted match counts as a technical loss but gets no history entry, unlike the
    // finished session in the next test.
    EXPECT_TRUE(flow->Profile->LevelHistory().empty());
    EXPECT_TRUE(flow->CurrentSession->NewSession);
}

TEST_F(Flow, AStoredSessionIsSavedInTheHistoryBeforeItsFileGoes) {
    flow->Initialize(nullptr);
    flow->CurrentSession->StartSession(LevelParameters(0, "Game", 0), 0, 0, false);
    flow->CurrentSession->NewSession = false;
    flow->CurrentSession->FinishedSession = true;
    ASSERT_TRUE(flow->CurrentSession->Save());
    // False means that the old session is kept: it becomes the single history entry on disk, and
    // the flow gets a new session in its place.
    flow->FinishSession(false);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "SessionFile.dat"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "temp_SessionFile.dat"));
    EXPECT_EQ(OnDisk().LevelHistory().size(), 1u);
    EXPECT_TRUE(flow->CurrentSession->NewSession);
}

TEST_F(Flow, AnUnknownLevelGoesBackToTheMenuWithAFreshSession) {
    flow->Initialize(nullptr);
    // Accepts the request without loading anything, which is enough for the change to be
    // announced; a refusal would raise no event.
    GameFlowServices::Get().LoadingScreen = [](const std::string&, std::function<void()>) { return true; };
    flow->GoToGame_Internal(999, false, 0, 0, false);
    EXPECT_TRUE(Logged("the level 999 is not in the level table"));
    EXPECT_TRUE(flow->CurrentSession->NewSession);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), "Menu");
}

// The stored version 1 and the current version 4 give three steps, 1 to 2, 2 to 3 and 3 to 4, each
// with its own log line. The old unlocked avatars are replaced, not extended, and Dog1 becomes
// Dog001.
TEST_F(Flow, AnOldProfileIsAdaptedStepByStepAndSaved) {
    {
        Profile p(1);
        p.User = VelmorUser("u", "Guest 0007");
        p.User->UnlockedAvatars() = {"a", "b"};
        p.User->SetAvatar("Dog1");
        ASSERT_TRUE(p.Save());
    }
    flow->Behaviour.VersionCode = 4;
    flow->LoadSession();
    // LoadData would reload the shipped settings: drive the profile load as Initialize does.
    flow->Profile = std::make_shared<Profile>(1);
    *flow->Profile = flow->Profile->Load();
    flow->CheckVersion();
    for (int v : {2, 3, 4})
        EXPECT_TRUE(Logged("GF: Adaptando Perfil: " + std::to_string(v - 1) + " -> " + std::to_string(v)));
    // Read from disk without a Save in this test, so CheckVersion itself must have stored the
    // adapted profile.
    Profile saved = OnDisk();
    EXPECT_EQ(saved.VersionCode, 4);
    ASSERT_TRUE(saved.User);
    EXPECT_EQ(saved.User->UnlockedAvatars(), (std::vector<std::string>{"Dog001", "Dog002"}));
    EXPECT_EQ(saved.User->AvatarName(), "Dog001");
    EXPECT_TRUE(saved.UpdateBD);
}

TEST_F(Flow, TheFirstPauseRaisesNothingYetSaves) {
    flow->Initialize(nullptr);
    std::vector<bool> pauses;
    GEvent_GF_AppPause::RegisterListener([&](GEvent_GF_AppPause& e) { pauses.push_back(e.pause); }, this);
    // Initialize has already saved the profile. Removing both files means that one found after the
    // pause was written by the pause.
    std::filesystem::remove(dir.Path() / "ProfileFile.dat");
    std::filesystem::remove(dir.Path() / "temp_ProfileFile.dat");
    eng.SendApplicationPause(true);
    EXPECT_TRUE(pauses.empty());
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "ProfileFile.dat"));
    // Only the first notification is swallowed: of pause, resume, pause, the listener gets the
    // last two, false and then true.
    eng.SendApplicationPause(false);
    eng.SendApplicationPause(true);
    GEvent_GF_AppPause::UnregisterListener(this);
    EXPECT_EQ(pauses, (std::vector<bool>{false, true}));
}

TEST_F(Flow, OfflineAtTheEndOfTheSplashShowsTheAdviceThatRetries) {
    flow->Initialize(nullptr);
    flow->Profile->NewProfile = false;
    engine::Application::SetReachabilityOverride(0);
    int advices = 0;
    std::function<void()> retry;
    GEvent_ShowNoConnectionAdvice::RegisterListener(
        [&](GEvent_ShowNoConnectionAdvice& e) {
            ++advices;
            retry = e.callback;
        },
        this);
    flow->FinishSplash();
    EXPECT_EQ(advices, 1);
    EXPECT_TRUE(changes.empty());
    // The connection is back before the retry runs, so the retry gets past the check and the
    // advice count stays at 1.
    engine::Application::SetReachabilityOverride(-1);
    ASSERT_TRUE(retry);
    GameFlowServices::Get().LoadingScreen = [](const std::string&, std::function<void()>) { return true; };
    retry();
    GEvent_ShowNoConnectionAdvice::UnregisterListener(this);
    EXPECT_EQ(advices, 1);
    // A rank-1 player before the booster tutorial takes the newcomer road; others the menu.
    EXPECT_TRUE(changes.empty() || changes.back() == "Menu");
}

TEST_F(Flow, AGuestFailureOnlineOffersARetryOfTheGuestAccount) {
    int attempts = 0;
    std::function<void()> ok, failed;
    // Keeps both callbacks and calls neither, so the test decides when the attempt fails.
    GameFlowServices::Get().CreateNewGuestUser = [&](std::function<void()> o, std::function<void()> f) {
        ++attempts;
        ok = o;
        failed = f;
    };
    flow->Initialize(nullptr);
    // Set after Initialize, because loading the data replaces the settings. Without a wait after
    // the animation, the few frames below are enough to reach the guest account.
    flow->Behaviour.WaitAfterAnimation = 0;
    ASSERT_TRUE(flow->Profile->NewProfile);
    std::string text;
    bool button = false;
    std::function<void()> retry;
    GEvent_ShowNoConnectionAdvice::RegisterListener(
        [&](GEvent_ShowNoConnectionAdvice& e) {
            text = e.descriptionText;
            button = e.showButton;
            retry = e.callback;
        },
        this);
    flow->StartGame();
    for (int f = 0; f < 3; ++f) eng.RunFrame();
    ASSERT_EQ(attempts, 1);
    failed();
    EXPECT_EQ(text, "<SERVER_CONNECTION_ISSUE_DES>");
    EXPECT_TRUE(button);
    ASSERT_TRUE(retry);
    // The retry offered after this failure asks for the guest account again, which raises the
    // attempts from 1 to 2.
    retry();
    EXPECT_EQ(attempts, 2);
    GEvent_ShowNoConnectionAdvice::UnregisterListener(this);
}

TEST_F(Flow, TheShippedSettingsEndADuelInTheMenu) {
    auto gb = GameBehaviour::Load();
    ASSERT_TRUE(gb);
    EXPECT_EQ(gb->SplashToMenu_LoadingScreen, LoadingMode::LoadingScreen);
    flow->Initialize(nullptr);
    flow->Behaviour = *gb;
    // Rank 3 keeps the player off the newcomer road, which is for rank 1.
    flow->Profile->CurrentRank(3);
    GameFlowServices::Get().LoadingScreen = [](const std::string&, std::function<void()>) { return true; };
    // Plays one win, 8 to 1, and one defeat, 1 to 8. Each must announce exactly one change, to the
    // menu, and leave no session file; each adds one history entry, which gives the 2 checked at
    // the end.
    for (bool won : {true, false}) {
        changes.clear();
        GameController_Template gc;  // the duel's session is the fresh one (level 0)
        flow->CurrentSession->points = won ? std::array<int, 2>{8, 1} : std::array<int, 2>{1, 8};
        gc.LevelFinished();
        gc.Post_LevelFinished();
        EXPECT_EQ(changes, std::vector<std::string>{"Menu"}) << won;
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / "SessionFile.dat")) << won;
    }
    EXPECT_EQ(flow->Profile->LevelHistory().size(), 2u);
}

}  // namespace
