/*
 * Checks coin bursts by stepping frames of 1/60 s and watching the pool, the recorded sound plays
 * and the callbacks. The Coins fixture makes a manager from the registered template and the loaded
 * settings, with a single "coin" sound; the ParticlesModule test runs the module itself with
 * hand-made loaders. Tests that measure exact landings call NoTrail before their first burst,
 * because the pool is filled on demand from the original coin.
 */
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "engine/Resources.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "ui/coins/CoinsPresentation.h"
#include "ui/coins/ParticleManager.h"
#include "ui/coins/ParticleTemplate.h"
#include "ui/sound/tests/SoundTestSupport.h"

namespace {

using Mode = ParticleManager::AnimateCoinsSoundMode;

class Coins : public sound_test::Env {
  protected:
    void SetUp() override {
        Env::SetUp();
        engine::Screen::Configure(1080, 1920, 0);
        ParticleManager::ResetStaticState();
        SoundStoreSettings store;
        store.Sounds = {sound_test::Entry("coin", sound_test::Clip("coin", 0.05f))};
        MakeSystem(store);
        // The template is registered for the current engine, so each test repeats this, and does
        // so before StartParticles looks the name up.
        RegisterParticleTemplate();
        manager = ParticleSystemInitializer::StartParticles(
            SettingsResources::Load(ParticleManager::prefsPathFromResources));
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override {
        ParticleManager::ResetStaticState();
        Env::TearDown();
        engine::Screen::Reset();
    }
    // Coins without their trail: they report their landing on arrival.
    void NoTrail() {
        // Changes the template coin only: coins made from it later have no trail, while any
        // already in the pool keep theirs.
        if (MoneyParticle* c = manager->originalCoin.Get()) c->myParticles = nullptr;
    }
    // A landed coin is deactivated but stays in the pool, so the active ones are those still in
    // the air.
    int Flying() const {
        int n = 0;
        for (MoneyParticle* c : manager->coinPool) n += c->gameObject()->ActiveSelf() ? 1 : 0;
        return n;
    }
    int CoinPlays() const {
        int n = 0;
        for (const auto& p : Plays()) n += p.alias == "coin" ? 1 : 0;
        return n;
    }
    // Coins one after the other (a long stagger): which coins sounded, counted from 1.
    std::vector<int> SoundedCoins(int count, Mode mode, float advance = 0.8f) {
        NoTrail();
        // Spreads the coins 0.6 s apart: 12 coins have 11 gaps, 6.6 s in all. A flight takes far
        // less, so each coin is down before the next one can sound. The max keeps the wait above
        // zero for a count of 1.
        manager->forceWait = 0.6f * static_cast<float>(std::max(1, count - 1));
        bool done = false;
        manager->AnimateCoins({100, 100, 0}, {900, 1700, 0}, count, "coin", nullptr,
                              [&] { done = true; }, mode, advance);
        // A burst flies at least two coins, so a count of 1 is measured against 2.
        const int flying = std::max(2, count);
        std::vector<int> sounded;
        int plays = 0;
        // Gives up after 3600 frames, one minute of game time, so a burst that never completes
        // fails the check below instead of hanging.
        for (int f = 0; f < 60 * 60 && !done; ++f) {
            // Read before the frame, because a coin sounds shortly before it lands: with 3 of 12
            // coins down, a new play belongs to coin 4.
            const int landedBefore = flying - Flying();
            Frames(1);
            for (int now = CoinPlays(); plays < now; ++plays) sounded.push_back(landedBefore + 1);
        }
        EXPECT_TRUE(done);
        return sounded;
    }
    ParticleManager* manager = nullptr;
};

TEST(CoinCount, GrowsWithTheAmountInSinglePrecisionSteps) {
    // Zero and negative amounts share the floor of two coins. Above it the count grows far slower
    // than the amount: 100 gives 16 coins, 1000 only 34.
    struct Case {
        int amount, coins;
    } cases[] = {{-5, 2}, {0, 2}, {1, 3}, {3, 4}, {10, 6}, {55, 12}, {100, 16}, {1000, 34}};
    for (const Case& c : cases) EXPECT_EQ(ParticleManager::AmountOfCoins(c.amount), c.coins) << c.amount;
    EXPECT_GT(ParticleManager::AmountOfCoins(INT_MAX), 34);  // no overflow on the way
}

TEST_F(Coins, SoundModesPickTheCoinsThatSound) {
    // With 12 coins Auto sounds every third one; after 10 the next would be 13, past the end.
    EXPECT_EQ(SoundedCoins(12, Mode::Auto), (std::vector<int>{1, 4, 7, 10}));
}

TEST_F(Coins, SkipThreeSoundsEveryFourthCoin) {
    // Three silent coins between sounds make a step of four: 1, 5, 9, and 13 is beyond the burst.
    EXPECT_EQ(SoundedCoins(10, Mode::Skip3), (std::vector<int>{1, 5, 9}));
}

TEST_F(Coins, AutoBelowSixCoinsSoundsEveryCoin) {
    EXPECT_EQ(SoundedCoins(5, Mode::Auto), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(Coins, ABurstOfOneFliesTwoAndOnlyTheFirstHalfSounds) {
    // The count of 1 is raised to two coins, and half of two leaves only coin 1 to sound.
    EXPECT_EQ(SoundedCoins(1, Mode::FirstHalfCoins), (std::vector<int>{1}));
    EXPECT_EQ(manager->coinPool.size(), 2u);
}

TEST_F(Coins, AnAdvanceAboveTheCurveSilencesButStillLands) {
    // The move curve ends at 1, so an advance of 1.0 is not passed on the way and no coin sounds.
    // SoundedCoins itself checks that the final callback still ran.
    EXPECT_TRUE(SoundedCoins(4, Mode::All, 1.0f).empty());
}

TEST_F(Coins, CoinsLandAfterPopOutBrakingStaggerAndFlight) {
    NoTrail();
    long first = -1, last = -1;
    int finals = 0;
    manager->AnimateCoins({100, 100, 0}, {900, 1700, 0}, 2, "", [&] { first = static_cast<long>(engine::Time::FrameCount()); },
                          [&] {
                              ++finals;
                              last = static_cast<long>(engine::Time::FrameCount());
                          },
                          Mode::Auto, 0.8f);
    EXPECT_TRUE(manager->isPlaying());
    Frames(120);
    // Frame 0 is the call: 0.3 + 0.25 + 0.2 s for the first coin, plus the 0.2 s stagger
    // for the last, one frame of 1/60 s at a time.
    EXPECT_NEAR(first, 0.75 * 60, 2);
    // In frames that is 45 for the first coin and 57 for the last, with two frames of slack for
    // phases that end between frames.
    EXPECT_NEAR(last, 0.95 * 60, 2);
    EXPECT_EQ(finals, 1);
    EXPECT_FALSE(manager->isPlaying());
    for (MoneyParticle* c : manager->coinPool) {
        EXPECT_FALSE(c->gameObject()->ActiveSelf());
        EXPECT_EQ(engine::RectTransform::Of(c->gameObject())->position(),
                  engine::Vector3(900, 1700, 0));
    }
    // The pool is reused.
    manager->AnimateCoins({0, 0, 0}, {10, 10, 0}, 2, "", nullptr, nullptr, Mode::All, 0.8f);
    // Both coins had landed, so the second burst takes them again instead of adding to the pool.
    EXPECT_EQ(manager->coinPool.size(), 2u);
}

TEST_F(Coins, TheTrailDelaysTheLandingReport) {
    long last = -1;
    manager->AnimateCoins({100, 100, 0}, {900, 1700, 0}, 2, "", nullptr,
                          [&] { last = static_cast<long>(engine::Time::FrameCount()); }, Mode::All,
                          0.8f);
    Frames(120);
    const float trail = manager->originalCoin->myParticles->startLifetime;
    // The template's trail lives 0.25 s, which moves the last landing from frame 57 to about 72.
    EXPECT_NEAR(last, (0.95 + trail) * 60, 2);
}

TEST_F(Coins, OverlappingBurstsBothCompleteAtTheFirst) {
    NoTrail();
    std::vector<std::string> log;
    manager->AnimateCoins({0, 0, 0}, {500, 500, 0}, 3, "", nullptr, [&] { log.push_back("A " + std::to_string(engine::Time::FrameCount())); },
                          Mode::All, 0.8f);
    Frames(10);
    manager->AnimateCoins({0, 0, 0}, {500, 500, 0}, 3, "", nullptr, [&] { log.push_back("B " + std::to_string(engine::Time::FrameCount())); },
                          Mode::All, 0.8f);
    // Long enough for the second burst to land as well, which is what ends isPlaying.
    Frames(120);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0][0], 'A');
    // Entries look like "A 57"; dropping two characters leaves the frame number to compare.
    EXPECT_EQ(log[0].substr(2), log[1].substr(2));  // the same frame
    EXPECT_FALSE(manager->isPlaying());
}

TEST_F(Coins, ADestroyedCoinStillCompletesItsBurst) {
    NoTrail();
    int done = 0;
    manager->AnimateCoins({0, 0, 0}, {500, 500, 0}, 3, "coin", nullptr, [&] { ++done; }, Mode::All,
                          0.8f);
    // Five frames are about 0.08 s, still within the pop-out, so no coin has sounded yet.
    Frames(5);
    manager->DestroyThisCoin(manager->coinPool[1]);
    EXPECT_FALSE(manager->coinPool[1]->gameObject()->ActiveSelf());
    Frames(120);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(CoinPlays(), 2);  // the destroyed coin never sounded
    manager->DestroyThisCoin(manager->coinPool[0]);  // idle: changes nothing
    EXPECT_EQ(done, 1);
}

TEST_F(Coins, ThePresentationFliesTheCurrencyManagersBursts) {
    auto p = CoinsPresentation::Install();
    EXPECT_TRUE(p->ParticlesAvailable());
    EXPECT_FLOAT_EQ(p->CoinsArrivalSeconds(), 0.7f);
    EXPECT_FLOAT_EQ(p->CoinsForceWait(), 0.2f);
    EXPECT_EQ(p->AmountOfCoins(100), 16);
    bool landed = false;
    p->AnimateCoins(4, {0, 0, 0}, {300, 300, 0}, "coin", [&] { landed = true; });
    EXPECT_TRUE(manager->isPlaying());
    Frames(120);
    EXPECT_TRUE(landed);
    // No counters installed: the counter half answers none.
    EXPECT_FALSE(p->CounterAnimationTarget("Money").has_value());
    // The installed presentation is shared static state; cleared so that later tests do not find
    // it.
    CurrencyManager_Template::SetPresentation(nullptr);
}

TEST(ParticlesModule, MissingSettingsAreLoggedAndTheModuleStillReports) {
    engine::Engine eng;
    ParticleManager::ResetStaticState();
    int ready = 0;
    ParticleSystemInitializer init;
    // This loader answers at once with null, so the ready count can be checked as soon as
    // Initialize returns.
    init.Initialize(VelmorInitParameters(
        nullptr, [&] { ++ready; },
        [](const std::string&, SettingsCallback done) { done(nullptr); }));
    EXPECT_EQ(ready, 1);
    ASSERT_NE(CoinsPresentation::Installed(), nullptr);
    EXPECT_FALSE(CoinsPresentation::Installed()->ParticlesAvailable());
    // Settings that are not particle settings: the same.
    init.Initialize(VelmorInitParameters(
        nullptr, [&] { ++ready; },
        [](const std::string&, SettingsCallback done) {
            // Not null, so it gets past the first check in StartParticles and is turned down by
            // FromAsset instead.
            done(std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json{{"x", 1}}));
        }));
    EXPECT_EQ(ready, 2);
    EXPECT_FALSE(CoinsPresentation::Installed()->ParticlesAvailable());
    CurrencyManager_Template::SetPresentation(nullptr);
}

}  // namespace
