#include "app/App.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tutorial/InstallTutorial.h"
#include "tutorial/screen/AvatarTip.h"
#include "tutorial/screen/Tutorial.h"
#include "app/AnalyticsWiring.h"
#include "app/ExperienceWiring.h"
#include "app/Modules.h"
#include "app/OffersWiring.h"
#include "app/RanksWiring.h"
#include "app/ChallengesWiring.h"
#include "app/ChestWiring.h"
#include "app/ShareWiring.h"
#include "app/RateWiring.h"
#include "app/MemoryWiring.h"
#include "app/DevTestersWiring.h"
#include "app/DevToolsWiring.h"
#include "app/DebugPanelWiring.h"
#include "app/HacksWiring.h"
#include "app/QuestsWiring.h"
#include "app/NotificationsWiring.h"
#include "app/DailyGiftWiring.h"
#include "app/RouletteWiring.h"
#include "app/ChallengeScreensWiring.h"
#include "app/QuestScreensWiring.h"
#include "app/LevelsMenuWiring.h"
#include "app/SplashScene.h"
#include "gameflow/screens/StartScreens.h"
#include "framework/images/DownloadImageManager.h"
#include "menus/Match3Manager.h"
#include "menus/MenuController.h"
#include "menus/VelmorCommands.h"
#include "monetization/ads/AdManager.h"
#include "online/multiplayer/VelmorMultiplayer.h"
#include "online/login/LoginPopUp.h"
#include "online/login/RestoreDataPanel.h"
#include "online/searching/SearchingPopUp.h"
#include "gameflow/currency/CurrencyUI.h"
#include "engine/gfx/MemoryReport.h"
#include "engine/Application.h"
#include "engine/CommandLine.h"
#include "engine/DumpState.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/Screen.h"
#include "engine/WebRequest.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/Random.h"
#include "engine/gfx/Renderer2D.h"
#include "engine/gfx/UISystem.h"
#include "engine/sdl/SdlBackend.h"
#include "gameflow/flow/GameFlow.h"
#include "framework/time/DateTime.h"
#include "framework/save/CipherSettings.h"
#include "matchscreen/MatchScene.h"
#include "matchscreen/MatchServices.h"
#include "matchscreen/BoostersPopUp.h"
#include "matchscreen/GameEndScreen.h"
#include "matchscreen/InGameUIController.h"
#include "matchscreen/SinglePlayerScreen.h"
#include "platform/remoteconfig/RemoteConfigClient.h"
#include "platform/store/PurchaseStore.h"
#include "ui/screen/SafeAreaHelper.h"
#include "monetization/purchases/MarketPopUp.h"

namespace {

// A headless run told to stop (SIGTERM) ends as a quit does, after the frame: saves, the
// dump and the screenshot are written. A window's SDL already turns it into a close.
void OnStopSignal(int) {
    engine::Application::Quit();
}

// A headless run is a simulation at 1/60 s a frame: its clock (dates, the time
// service's ticks, heartbeat moments) counts frames from the whole second the run
// started at, so two runs with the same input give the same frames whatever the
// machine's speed. Read from any thread; moved on at the start of each frame.
class FrameClock {
  public:
    FrameClock(engine::Engine& engine, std::optional<long> start) : engine_(engine) {
        using namespace std::chrono;
        const auto secs =
            start ? static_cast<int64_t>(*start) : duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
        anchor_ = DateTime::UnixEpochTicks + static_cast<int64_t>(secs) * TimeSpan::TicksPerSecond;
        now_ = anchor_;
        hook_ = engine.AddPhaseHook(engine::FramePhase::Input, [this] { Advance(); }, -1000);
        DateTime::SetUtcClock([this] { return now_.load(std::memory_order_relaxed); });
    }
    ~FrameClock() {
        DateTime::SetUtcClock({});
        engine_.RemovePhaseHook(hook_);
    }
    FrameClock(const FrameClock&) = delete;
    FrameClock& operator=(const FrameClock&) = delete;

  private:
    void Advance() {
        const auto frames = static_cast<int64_t>(engine::Time::FrameCount());
        now_.store(anchor_ + frames * TimeSpan::TicksPerSecond / 60, std::memory_order_relaxed);
    }
    engine::Engine& engine_;
    int64_t anchor_ = 0;
    std::atomic<int64_t> now_{0};
    int hook_ = 0;
};

// The engine's shared generator's seed in a headless run (the device's clock seeds it
// elsewhere; a match seeds it again with the match's own seed).
constexpr std::uint32_t kHeadlessSharedSeed = 0x5EED1E55u;

// Draws the UI canvases on whatever renderer the frame or a screenshot set up. The window's
// renderer keeps one drawing context (and its uploaded textures); any other renderer (a
// screenshot's) gets a fresh one for the one draw.
class CanvasPainter {
  public:
    explicit CanvasPainter(engine::Engine& engine) : engine_(engine) {
        engine::UISystem::Get().Install(engine);
        hook_ = engine.AddPhaseHook(
            engine::FramePhase::Render, [this] { Paint(); }, -100);
    }
    ~CanvasPainter() {
        engine_.RemovePhaseHook(hook_);
        engine::UISystem::Get().Uninstall();
    }

  private:
    void Paint() {
        SDL_Renderer* sdl = engine::sdl::CurrentRenderer();
        if (!sdl) return;
        auto* window = dynamic_cast<engine::sdl::WindowBackend*>(&engine_.GetBackend());
        if (window && sdl == window->Renderer()) {
            if (!windowRenderer_) windowRenderer_ = std::make_unique<engine::Renderer2D>(sdl);
            engine::UISystem::Get().Render(*windowRenderer_);
            return;
        }
        engine::Renderer2D once(sdl);
        // A screenshot's surface: the engine's own loops may draw on it.
        if (SDL_Surface* surface = engine::sdl::CurrentSurface()) once.SetTargetSurface(surface);
        engine::UISystem::Get().Render(once);
    }
    engine::Engine& engine_;
    int hook_ = 0;
    std::unique_ptr<engine::Renderer2D> windowRenderer_;
};

// The match screen's photos and arenas, and the home screen's single-player match, from their
// owners: the photo service, the match module's arenas and the multiplayer facade.
void WireScreensToOwners() {
    // Tutorial matches get their script and overlays; the booster pop-up its lesson.
    InstallTutorial();
    MatchServices::photoFor = [](const std::string& userId,
                                 const std::string& url) -> engine::Task<engine::SpritePtr> {
        if (DownloadImageManager* photos = DownloadImageManager::i())
            return photos->GetImageAsync(userId, url);
        return engine::Task<engine::SpritePtr>::FromResult(engine::SpritePtr());
    };
    MatchServices::arenaBackground = [](int rankIndex) {
        if (Match3Manager* m = Match3Manager::i())
            if (engine::SpritePtr arena = m->GetArenaBackground(rankIndex); arena && !arena->name.empty())
                return arena->name;
        return std::string("Background_Arena");
    };
    // A single-player level plays on a match record of its own, never the last duel's.
    MenuServices::Get().CreateSinglePlayerMatchData = [] {
        if (VelmorMultiplayer* m = VelmorMultiplayer::i()) m->CreateSinglePlayerMatchData();
    };
    // The home screen's tip: built with the screen, started once its start-up queue is done.
    Tutorial::ResetStaticState();
    MenuServices::Get().DecorateHome = [](engine::GameObject* home) { avatar_tip::Build(home); };
    MenuServices::Get().HomeStarted = [] { avatar_tip::StartIfNew(); };
}

// Every road that loads a found match sends the match screen's loading-level analytics just
// before the load: the game flow's newcomer queue and the searching pop-up (the booster
// pop-up's tutorial match calls it itself).
void WireLoadingLevel() {
    GameFlowServices::Get().LoadingLevel = [] { InGameUIController::LoadingLevel(); };
    SearchingPopUp::LoadingLevel = [] { InGameUIController::LoadingLevel(); };
}

// The login pop-up and the restore panel: the balance displays, the home screen's panel and
// the screen analytics the home screen sends too.
void WireLoginScreens() {
    LoginPopUpServices::Reset();
    RestoreDataServices::Reset();
    RestoreDataServices::Get().UpdateAllCurrencies = [] { CurrencyUI::UpdateAllCurrencies(); };
    // Keeping this device's progress under the found account is the facade's.
    RestoreDataServices::Get().CreateNewUserFromOldUser =
        [](const VelmorUser& old, std::function<void()> completed, std::function<void()> failed) {
            if (VelmorMultiplayer* m = VelmorMultiplayer::i())
                m->CreateNewUserFromOldUser(old, std::move(completed), std::move(failed));
            else if (failed)
                failed();
        };
    LoginPopUpServices::Get().FireScreenAnalitycs = [](int games, const std::string& tag) {
        if (auto& f = MenuServices::Get().FireScreenAnalitycs) f(games, tag);
    };
    MenuServices::Get().ShowRestoreData = [](const VelmorUser& found, std::function<void()> doOnClose) {
        if (!RestoreDataPanel::ShowOnScreen(found, doOnClose) && doOnClose) doOnClose();
    };
}

int Fail(const std::string& message, int code) {
    std::fprintf(stderr, "game: %s\n", message.c_str());
    return code;
}

// Engine::Run's loop, with the dump and the screenshot also written between two frames
// at each of options.snapshotAt ("state.json" -> "state-N.json", "shot.png" -> "shot-N.png").
void RunWithSnapshot(engine::Engine& engine, engine::Backend* pacing,
                     const engine::LaunchOptions& options) {
    auto named = [](const std::string& file, long n) {
        std::filesystem::path p(file);
        return (p.parent_path() / (p.stem().string() + "-" + std::to_string(n) + p.extension().string()))
            .string();
    };
    const std::set<long> at(options.snapshotAt.begin(), options.snapshotAt.end());
    for (long frames = 0;
         !engine::Application::QuitRequested() && (options.frames < 0 || frames < options.frames);) {
        engine.RunFrame();
        if (at.count(++frames)) {
            std::string why;
            if (!options.dumpStateFile.empty() &&
                !engine::WriteDumpState(named(options.dumpStateFile, frames)))
                engine::LogError("game: the snapshot's state could not be written");
            if (!options.screenshotFile.empty() &&
                !engine::sdl::SaveScreenshot(engine, named(options.screenshotFile, frames), why))
                engine::LogError("game: the snapshot's screenshot failed: " + why);
        }
        if (pacing) pacing->WaitForNextFrame(engine::Application::TargetFrameRate());
    }
    engine.SendApplicationQuit();
}

}  // namespace

int RunGame(int argc, const char* const* argv) {
    engine::LaunchOptions options;
    std::string error;
    if (!engine::ParseCommandLine(argc, argv, options, error))
        return Fail(error + "\n" + engine::CommandLineUsage(), 2);
    if (options.help) {
        std::fputs(engine::CommandLineUsage().c_str(), stdout);
        return 0;
    }
    if (std::string why = MatchLaunchError(options.match, options.matchId); !why.empty())
        return Fail(why, 2);
    if (!options.match.empty() && !options.scene.empty())
        return Fail("--match and --scene cannot be used together", 2);

    engine::Screen::Configure(options.width.value_or(1080), options.height.value_or(1920),
                              options.dpi.value_or(0), options.safeArea);
    engine::UIScreen::Set(engine::Screen::Width(), engine::Screen::Height(), engine::Screen::Dpi());
    engine::Screen::SetDeviceType(options.device.value_or(engine::DeviceType::Desktop));
    SafeAreaHelper::Sim = options.simDevice == "iPhoneX" ? SafeAreaHelper::SimDevice::iPhoneX
                                                         : SafeAreaHelper::SimDevice::None;
    if (!options.dataDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.dataDir, ec);
        if (ec || !std::filesystem::is_directory(options.dataDir))
            return Fail("cannot use data folder '" + options.dataDir + "': " + ec.message(), 1);
        engine::Application::SetPersistentDataPath(std::filesystem::absolute(options.dataDir));
    }
    // A cipher pair given for the saves that cannot be used stops the game
    // before anything is written.
    if (const std::string problem = CipherSettings::StartupProblem(); !problem.empty())
        return Fail("cannot start: " + problem, 2);
    // A data folder that cannot be written: the game runs without saving.
    if (!engine::Application::FolderWritable(engine::Application::PersistentDataPath())) {
        const std::string why = "the data folder " +
                                engine::Application::PersistentDataPath().string() +
                                " cannot be written";
        engine::LogWarning("game: " + why + "; nothing of this run is saved");
        CipherSettings::SetUnavailable(why);
    }
    std::vector<engine::ScriptedEvent> script;
    if (!options.inputFile.empty() &&
        !engine::ScriptedInput::LoadFile(options.inputFile, script, error))
        return Fail("bad input script: " + error, 2);

    std::unique_ptr<engine::Backend> backend;
    if (!options.headless) {
        backend = engine::sdl::WindowBackend::Create("Match Duel", error);
        if (!backend) return Fail(error, 1);
    } else {
        if (options.realtime) backend = std::make_unique<engine::HeadlessBackend>(true);
        // A headless run never starts a browser.
        engine::Application::SetUrlOpener([](const std::string& url) {
            engine::LogInfo("Application: (headless) would open " + url);
            return true;
        });
    }

    int code = 0;
    struct sigaction stop {}, before {};
    stop.sa_handler = OnStopSignal;
    sigemptyset(&stop.sa_mask);
    {
        engine::Backend* pacing = backend.get();  // null: a headless engine that does not wait
        engine::Engine engine(std::move(backend));
        if (options.headless) sigaction(SIGTERM, &stop, &before);
        std::unique_ptr<FrameClock> frameClock;
        if (options.headless && !options.realtime) {
            frameClock = std::make_unique<FrameClock>(engine, options.clockStart);
            // Draws outside a match's own seed (tips, the computer opponent's profile,
            // particles) start from one seed, not from the machine's clock.
            engine::Random::InitState(kHeadlessSharedSeed);
        }
        engine::ScriptedInput::Set(std::move(script));
        CanvasPainter painter(engine);
        RegisterGameModules();
        RegisterSplashScene();
        RegisterMatchScene();
        RegisterStartScreens();
        MatchSceneCurrentMatch() = [] { return VelmorMultiplayer::CurrentMatch(); };
        MatchSceneRecordSink() = []() -> IMatchRecordSink* { return VelmorMultiplayer::i(); };
        BoosterSelectionServices::Reset();
        // The booster cards' store link opens the store pop-up.
        BoosterSelectionServices::openMarket = [] { PopUp_Template::ShowAdvancedPopUp(NewMarket::ALIAS); };
        BoosterSelectionServices::addPlayerToQueue = [] {
            if (VelmorMultiplayer* m = VelmorMultiplayer::i()) m->AddPlayerToQueue();
        };
        WireScreensToOwners();
        WireLoadingLevel();
        WireLoginScreens();
        WireAnalytics();
        WireOwnOffers();
        WireExperience();
        WireRankScreens();
        WireChallenges();
        WireRewardChest();
        WireRoulette();
        WireChallengeScreens();
        WireShare();
        WireRate();
        WireDevTools();
        WireDebugPanel();
        WireDevTesters();
        WireHacks();
        WireQuests();
        WireNotifications();
        WireDailyGift();
        WireQuestScreens();
        WireLevelsMenu();
        WireMemory();
        MenuServices::Get().LaunchInterstitialBeforeGame = [](std::function<void()> callback) {
            AdManager::LaunchInterstitial(AdManager::InterstitialPoints::BeforeGame, std::move(callback));
        };
        MenuServices::Get().UpdateGDPR_PopUp = [](std::function<void(bool)> answer) {
            AdManager::UpdateGDPR_PopUp(std::move(answer));
        };
        BoosterSelectionServices::offerCommands = [](const std::string&) {
            // The queue runs on by itself once made.
            CommandQueue({std::make_shared<VelmorCommands::SpecialOfferCommand>(OriginEnums::BOOSTERS),
                          std::make_shared<VelmorCommands::BoostersOfferCommand>(OriginEnums::BOOSTERS)});
        };
        // The match screen's ads: the interstitial after the result panel, the offer's video.
        ResultServices::launchAfterGameInterstitial = [](std::function<void()> done) {
            AdManager::LaunchInterstitial(AdManager::InterstitialPoints::AfterGame, std::move(done));
        };
        RewardedServices::launchRewarded = [](std::function<void()> closed, std::function<void()> completed) {
            if (!AdManager_Template::i()) {
                closed();  // no ads service: nothing to watch
                return;
            }
            AdManager::LaunchRewarded(std::move(closed), std::move(completed));
        };
        RewardedServices::isLoaded = [] { return AdManager_Template::Rewarded_isLoaded(); };
        if (options.offline) engine::Application::SetReachabilityOverride(0);
        MenuController_Template::QuitWhenReady = options.stopAtMenu;
        const bool sceneKnown =
            options.scene.empty() || engine::SceneManager::IsRegistered(options.scene);
        if (sceneKnown) {
            if (!options.match.empty()) {
                // The developer match starts like a developer scene, after the data load.
                // A pinned id plays at once; otherwise the booster choice comes first.
                SetNextMatchId(options.matchId);
                GameFlow_Template::SetDeveloperScene(options.matchId.empty() ? BOOSTER_SELECTION_SCENE : "Game");
            } else {
                GameFlow_Template::SetDeveloperScene(options.scene);
            }
            engine::SceneManager::LoadScene("Splash");
            if (!options.snapshotAt.empty())
                RunWithSnapshot(engine, pacing, options);
            else
                engine.Run(options.frames);
        } else {
            engine::ScriptedInput::Clear();
            code = Fail(IsDeveloperScene(options.scene)
                            ? "scene '" + options.scene +
                                  "' is a developer scene and this is not a development build"
                            : "unknown scene '" + options.scene + "'",
                        2);
        }

        if (code == 0 && !options.dumpStateFile.empty() && !engine::WriteDumpState(options.dumpStateFile))
            code = 1;
        if (code == 0 && !options.memoryReportFile.empty() && !engine::WriteMemoryReport(options.memoryReportFile))
            code = 1;
        if (code == 0 && !options.screenshotFile.empty() &&
            !engine::sdl::SaveScreenshot(engine, options.screenshotFile, error)) {
            Fail("screenshot failed: " + error, 1);
            code = 1;
        }
    }
    if (options.headless) {
        sigaction(SIGTERM, &before, nullptr);
        engine::Application::SetUrlOpener(nullptr);
    }
    // Quitting ends the requests still in flight (a stalled server never answers)
    // and joins the threads that made them.
    engine::WebRequest::AbortAll();
    platform::RemoteConfigClient::Shutdown();
    StopAnalytics();
    // The store's thread ends here, while the libraries it used are still up.
    platform::store::PurchaseStore::Install(nullptr);
    return code;
}
