/*
 * Boots the currency module through VelmorController, as a running game would, and checks the
 * settings and default services it ends up with. The fixture links one module and registers it;
 * the first test runs engine frames until that module reports ready.
 */
#include <thread>

#include "engine/Engine.h"
#include "framework/VelmorController.h"
#include "framework/remote/RemoteConfigManager.h"
#include "player/profile/CurrencyModule.h"
#include "player/profile/tests/TestSupport.h"
#include "player/boosters/BoosterBase.h"

using profile_test::Env;

namespace {

class CurrencyModule : public Env {
  protected:
    void SetUp() override {
        Env::SetUp();
        VelmorController::ResetStaticState();
        auto s = std::make_shared<VelmorControllerSettings>();
        // The name has to equal the one the first test looks for in VelmorsReady.
        std::vector<VelmorLinker> links{VelmorLinker(
            "CurrencySystem", true, true, std::string("VM_CUR"), {"Remote Config"}, true)};
        s->Links.emplace(links.begin(), links.end());
        VelmorController::SetSettings(s);
        RegisterCurrencyModules();
    }
    void TearDown() override {
        VelmorController::ResetStaticState();
        Boosters::SetSettingsSource(nullptr);
        Env::TearDown();
    }
};

TEST_F(CurrencyModule, StartsTheManagerWithTheShippedSettings) {
    engine::Engine eng;
    engine::GameObject* host = engine::GameObject::Create("VelmorHost");
    host->AddComponent<VelmorController>();
    const auto ready = [] {
        const auto& r = VelmorController::VelmorsReady;
        return std::find(r.begin(), r.end(), "CurrencySystem") != r.end();
    };
    // Startup needs frames to advance, and the short sleep gives other threads time to work. The
    // cap of 500 turns a stuck start into a failed assertion instead of a hang.
    for (int n = 0; n < 500 && !ready(); ++n) {
        eng.RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(ready());
    CurrencyManager* manager = CurrencyManager::i();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->gameObject(), host);
    EXPECT_EQ(manager->GetCurrency_initial(CurrencyManager::MONEY), 300);
    EXPECT_EQ(manager->GetCost(CurrencyManager::COST_HINT), 50);

    Profile p(4);
    EXPECT_EQ(manager->GetCurrency("Money"), -12345);  // no profile held yet
    ProfileServices::Get().CurrentProfile = [&p] { return &p; };
    p.Currency = SerializedCurrencyDictionary();
    // Nothing was stored in the new dictionary, so the 5 comes from the manager's settings.
    EXPECT_EQ(manager->GetCurrency("Lata de Comida"), 5);
}

TEST_F(CurrencyModule, DefaultsReadTheRemoteModels) {
    ASSERT_TRUE(ProfileServices::Get().Experience);
    // Compares addresses, so a copy with equal values would fail.
    EXPECT_EQ(ProfileServices::Get().Experience(), &RemoteConfigManager::ExperienceSettings());
    EXPECT_EQ(ProfileServices::Get().GamePlay(), &RemoteConfigManager::GamePlaySettings());
    EXPECT_EQ(&Boosters::Settings(), &RemoteConfigManager::BoosterSettings());
    EXPECT_TRUE(ProfileServices::Get().OnlineTime);
}

}  // namespace
