// The challenge track open on a 25-step challenge with the reward chest over it, at 1080x1920,
// drawn by the software renderer: every measured frame has the chest opening or sweeping its
// shines, against the same board standing still, both measured in this run. The ratio is
// printed at the end (target: at most 1.25).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/gfx/bench/BoardScene.h"
#include "engine/tests/MedianTimes.h"
#include "framework/remote/RemoteConfigManager.h"
#include "framework/remote/RemoteConfig_Profile.h"
#include "framework/time/TimeSystem.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "progression/challenges/ChallengesManager.h"
#include "progression/challengescreens/ChallengesPopUp.h"
#include "progression/chest/ChestPopUp.h"
#include "ui/localization/tests/InstallTable.h"
#include "ui/popups/PopUps.h"

using namespace engine;

namespace {

// A 25-step challenge running on a fixed clock, its points past the first eight steps.
std::vector<nlohmann::ordered_json> TwentyFiveSteps() {
    std::vector<nlohmann::ordered_json> steps;
    for (int i = 1; i <= 25; ++i)
        steps.push_back({{"Currency_Key", i % 4 == 0 ? "Ovni" : "Money"},
                         {"Amount", 100},
                         {"VideoRewarded_Amount", 100},
                         {"UnlockPoints", i * 20}});
    return steps;
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "track_chest_bench: %s\n", what);
    std::exit(1);
}

struct Scene : bench::BoardScene {
    bool track = false;
    Profile profile;
    std::shared_ptr<RemoteConfig_Profile> rc;
    GameObject* host = nullptr;
    ChestPopUp* chest = nullptr;
    ChallengesPopUp* trackPopUp = nullptr;
    std::vector<RewardData> rewards{RewardData::GetCoinsRewards(150, 150), RewardData::GetOvni(2, 2),
                                    RewardData::GetRoulette(1, 1)};

    // The presentation layer's board frame (engine/gfx/bench), with the track and the chest
    // over it when asked.
    explicit Scene(bool withTrack) : track(withTrack) {
        AddBoard(0.4f, {"<size=50>12</size>", "Round 3/5", "0:17", "<color=#FFC83D>1250</color>",
                        "980", "You", "Rival", "x2"});
        if (track) OpenTrackAndChest();
        engine.RunFrame();
    }
    ~Scene() {
        if (!track) return;
        RewardChestServices::Get() = RewardChestServices{};
        ChestPopUp::ResetStaticState();
        PopUp_Template::ResetStaticState();
        ChallengesManager::ResetStaticState();
        RemoteConfigManager_Template::Profile_RCSettings.reset();
        Application::SetReachabilityOverride(-1);
        ProfileServices::Reset();
        TimeSystem::ResetStaticState();
        DateTime::SetUtcClock(nullptr);
        Localization::ResetStaticState();
    }

    void OpenTrackAndChest() {
        setenv("TZ", "UTC", 1);
        tzset();
        const int64_t now = DateTime(2021, 3, 10).Ticks();
        DateTime::SetUtcClock([now] { return now; });
        TimeSystem::ResetStaticState();
        Application::SetReachabilityOverride(0);  // offline: the device clock stands for GMT
        InstallTable("KEY,EN\n<EARN_BONES>,Earn #1# bones\n<CLAIM>,Claim\n<COLLECT>,Collect\n"
                     "<TAP_TO_OPEN>,Tap to open!\n",
                     Language::English, false);
        rc = std::make_shared<RemoteConfig_Profile>();
        rc->RC_ChallengesSettings = std::make_shared<Challenges_RCSettings>();
        rc->RC_ChallengesSettings->UNLOCK_LEVEL = 3;
        ChallengeData c;
        c.id = "CHEESE_RUN";
        c.initDate = "01/03/2021 00:00:00";
        c.endDate = "01/04/2021 00:00:00";
        c.rewards = TwentyFiveSteps();
        rc->RC_ChallengesSettings->CHALLENGES = {c};
        RemoteConfigManager_Template::Profile_RCSettings = rc;
        ProfileServices::Reset();
        ProfileServices::Get().CurrentProfile = [this] { return &profile; };
        profile.CurrentRank(5);
        profile.ChallengePoints(170);
        ChallengesManager::ResetStaticState();
        ChallengeScreensServices::Reset();
        host = GameObject::Create("VelmorHost");
        auto* manager = host->AddComponent<ChallengesManager>();
        manager->Initialize(nullptr);
        manager->GetActiveChallenge();

        ChestPopUp::ResetStaticState();
        PopUp_Template::ResetStaticState();
        RegisterPopUpTemplates();
        RegisterChallengesPopUp();
        RegisterChestPopUp();
        bool ready = false;
        PopUp_Template::Initialize([&] { ready = true; });
        // The templates load on a worker thread; then the pool shows every pop-up for a frame
        // and hides them again (the game's start-up waits for that too). Frames until both are
        // done: a pop-up shown before is hidden by it halfway through its opening.
        auto loaded = [&] {
            return ready && PopUp_Template::initializated &&
                   PopUp_Template::HasAdvancedPopUp(ChestPopUp::CHEST_ADV_POPUP) &&
                   PopUp_Template::HasAdvancedPopUp(ChallengesPopUp::ALIAS);
        };
        for (long f = 0; f < 2000000 && !loaded(); ++f) engine.RunFrame();
        if (!PopUp_Template::HasAdvancedPopUp(ChallengesPopUp::ALIAS) ||
            !PopUp_Template::HasAdvancedPopUp(ChestPopUp::CHEST_ADV_POPUP))
            Fail("the pop-ups did not load");
        if (!PopUp_Template::ShowAdvancedPopUp(ChallengesPopUp::ALIAS)) Fail("the track did not open");
        ChallengesPopUp* popup = nullptr;
        for (ChallengesPopUp* p : FindObjectsOfType<ChallengesPopUp>(true))
            if (p->gameObject()->ActiveInHierarchy()) popup = p;
        if (!popup) Fail("the track is not shown");
        // Its opening runs on the engine's clock: a second of drawn frames.
        for (int f = 0; f < 60; ++f) {
            engine.RunFrame();
            engine.RenderNow();
        }
        // The player's screen: the track settled and taking taps, its 25 steps shown.
        if (!popup->Interactable() || !popup->gameObject()->ActiveInHierarchy())
            Fail("the track did not finish opening");
        int steps = 0;
        for (auto& w : popup->rewardsUI)
            if (ChallengeRewardUI* s = w.Get(); s && s->InUse && s->gameObject()->ActiveInHierarchy()) ++steps;
        if (steps != 25) Fail("the track does not show its 25 steps");
        trackPopUp = popup;
        LaunchChest();
        auto all = FindObjectsOfType<ChestPopUp>(true);
        if (all.empty()) Fail("no chest");
        chest = all.front();
    }
    // The chest over the track, opening at once with its show.
    void LaunchChest() {
        std::vector<RewardData> r = rewards;
        ChestPopUp::SetChest_Normal(r, "<COLLECT>", ChestPopUp::REWARD_IMAGE_KEY_NORMAL, false, true, true, false,
                                    false, false);
    }
    void Frame() {
        if (chest) {
            // Once the chest has closed itself it opens again; between its own sweeps a new one
            // keeps it moving.
            if (!chest->gameObject()->ActiveSelf()) LaunchChest();
            else if (chest->ShinesPlaying() == 0) chest->PlayShineAnim(chest->ChestShineAnim);
        }
        engine.RunFrame();
        engine.RenderNow();
    }
};

void Run(benchmark::State& state, bool track) {
    Scene scene(track);
    for (int k = 0; k < 100; ++k) scene.Frame();  // the chest is open and sweeping
    if (track && !(scene.trackPopUp->Interactable() && scene.trackPopUp->gameObject()->ActiveInHierarchy() &&
                   scene.chest->gameObject()->ActiveInHierarchy()))
        Fail("the track and the chest are not both on the screen");
    for (auto _ : state) {
        scene.Frame();
        benchmark::DoNotOptimize(scene.target.surface()->pixels);
    }
}

void BM_StaticBoardFrame(benchmark::State& state) {
    Run(state, false);
}
void BM_TrackUnderAnimatingChest(benchmark::State& state) {
    Run(state, true);
}
BENCHMARK(BM_StaticBoardFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrackUnderAnimatingChest)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianTimes reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_TrackUnderAnimatingChest", "BM_StaticBoardFrame", "track under chest frame / static board frame", " (target <= 1.25)");
    benchmark::Shutdown();
    return 0;
}
