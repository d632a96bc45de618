// The own offers in the window (not headless): a returning player of rank 3 arrives home while
// the remote settings let both offers come at once; the mouse closes the special offer, then
// the booster pack, and the home badge counts down. The run ends once the badge shows, so the
// final screenshot is the home screen with it. Registered to run under xvfb-run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/tests/GameRun.h"
#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/Routine.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/gfx/RectTransform.h"
#include "engine/tests/TempDir.h"
#include "framework/GEvents.h"
#include "framework/save/CipherSettings.h"
#include "gameflow/flow/GameFlow.h"
#include "menus/MenuController.h"
#include "monetization/offers/InternalAdsPopUp.h"
#include "monetization/offers/SpecialOfferPopUp.h"
#include "platform/remoteconfig/tests/LoopbackHttpServer.h"
#include "player/profile/CurrencyManager.h"
#include "ui/widgets/TButton.h"

namespace {

int Frame() { return static_cast<int>(engine::Time::FrameCount()); }

template <class T>
T* Shown() {
    for (T* p : engine::FindObjectsOfType<T>())
        if (p->gameObject()->ActiveInHierarchy()) return p;
    return nullptr;
}

template <class F>
engine::Routine Until(F done) {
    while (!done()) co_await engine::NextFrame();
}

// A mouse click on the object's centre two frames from now.
void ClickOn(engine::GameObject* go) {
    auto* rt = engine::RectTransform::Of(go);
    const engine::Rect r = rt->rect();
    const auto c = rt->TransformPoint({r.x + r.width / 2, r.y + r.height / 2, 0});
    std::vector<engine::ScriptedEvent> events;
    std::string error;
    ASSERT_TRUE(engine::ScriptedInput::Parse(std::to_string(Frame() + 2) + " tap " + std::to_string(int(c.x)) + " " +
                                                 std::to_string(int(c.y)) + "\n",
                                             events, error))
        << error;
    engine::ScriptedInput::Set(std::move(events));
}

std::string ImmediateOffers() {
    const auto shipped = nlohmann::json::parse(
        std::ifstream(std::string(GAME_RESOURCES_DIR) + "/RemoteConfig/RemoteConfigSettings.json"));
    const auto& defaults = shipped["DefaultsDictionary"];
    for (std::size_t i = 0; i < defaults["_keys"].size(); ++i)
        if (defaults["_keys"][i] == "INTERNAL_ADS") {
            nlohmann::json ads = defaults["_values"][i]["StringValue"];
            ads["SPECIAL_OFFER_INIT_TIME"] = 0;
            ads["BOOSTER_INTERNAL_AD_TIME"] = 0;
            return nlohmann::json{{"INTERNAL_ADS", ads}}.dump();
        }
    return {};
}

TEST(GameWindowOffers, TheMouseClosesBothOffersAndTheBadgeCountsDown) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "needs an X display (run under xvfb-run)";
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string doc = ImmediateOffers();
    ASSERT_FALSE(doc.empty());
    LoopbackHttpServer remote({200, {{"Content-Type", "application/json"}}, doc});
    setenv("GAME_REMOTE_CONFIG_URL", remote.Url("/remote.json").c_str(), 1);
    int token = 0;
    GEvent_GF_AfterSplash::RegisterListener(
        [](GEvent_GF_AfterSplash&) {
            GameFlow_Template::i()->Profile->CurrentRank(3);
            CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, 4);
            CurrencyManager::i()->SetCurrency(CurrencyManager::GAMES, 4);
            GameFlow_Template::i()->Profile->CompleteTutorial("AvatarTip");
        },
        &token);
    std::string specialOrigin, boosterKind;
    bool reached = false;
    std::function<engine::Routine()> script = [&]() -> engine::Routine {
        co_await Until([] { return Shown<SpecialOfferPopUp>() && Shown<SpecialOfferPopUp>()->Interactable(); });
        SpecialOfferPopUp* special = Shown<SpecialOfferPopUp>();
        specialOrigin = OriginName(SpecialOfferPopUp::ORIGIN);
        ClickOn(special->closeBtn->gameObject());
        co_await Until([] { return Shown<InternalAdsPopUp>() && Shown<InternalAdsPopUp>()->Interactable(); });
        InternalAdsPopUp* pack = Shown<InternalAdsPopUp>();
        boosterKind = pack->Offer().purchaseType == InternalAdPurchaseType::IN_APP_PURCHASE ? "store" : "coins";
        ClickOn(pack->closeBtn->gameObject());
        co_await Until([] {
            SpecialOfferUI* b = Shown<SpecialOfferUI>();
            return b && b->Ticking() && !Shown<InternalAdsPopUp>();
        });
        const int settled = Frame() + 30;
        co_await Until([settled] { return Frame() >= settled; });
        reached = true;
        engine::Application::Quit();
    };
    int homeToken = 0;
    GEvent_InitializeBackground::RegisterListener(
        [&script](GEvent_InitializeBackground&) {
            if (MenuController* m = MenuController::i()) m->StartCoroutine(script());
        },
        &homeToken);
    TempDir dir;
    CipherSettings::Forget();
    const std::string data = (dir.Path() / "data").string();
    const std::string state = (dir.Path() / "state.json").string();
    const std::string shot = (dir.Path() / "shot.png").string();
    std::vector<const char*> argv = {"game", "--frames", "100000", "--data-dir", data.c_str(),
                                     "--dump-state", state.c_str(), "--screenshot", shot.c_str()};
    EXPECT_EQ(RunGame(static_cast<int>(argv.size()), argv.data()), 0);
    GEvent_GF_AfterSplash::UnregisterListener(&token);
    GEvent_InitializeBackground::UnregisterListener(&homeToken);
    unsetenv("GAME_REMOTE_CONFIG_URL");
    engine::Screen::Reset();

    ASSERT_TRUE(reached);
    EXPECT_EQ(specialOrigin, "MENU");
    EXPECT_EQ(boosterKind, "store");
    const nlohmann::json end = nlohmann::json::parse(std::ifstream(state));
    EXPECT_EQ(end["activeScene"], "Menu");
    const nlohmann::json badge = gametest::RequireComponent(end, "SpecialOfferUI");
    EXPECT_TRUE(badge["shown"]);
    EXPECT_EQ(badge["time"].get<std::string>().substr(0, 6), "00h 59") << badge;
    EXPECT_EQ(gametest::RequireComponent(end, "SpecialOfferPopUp")["state"], "closed");
    EXPECT_EQ(gametest::RequireComponent(end, "InternalAdsPopUp")["state"], "closed");
    // The badge's purple tag at the top left of the 1080×1920 window.
    const gametest::Shot png(shot);
    ASSERT_TRUE(png.Loaded());
    const gametest::Pixel p = png.AtUp(75, 1920 - 775);
    EXPECT_TRUE(p.b > p.g + 40 && p.r > p.g) << p.r << "," << p.g << "," << p.b;
    if (const char* keep = std::getenv("GAME_TEST_SHOTS"))
        std::filesystem::copy_file(shot, std::filesystem::path(keep) / "offers-window-badge.png",
                                   std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
