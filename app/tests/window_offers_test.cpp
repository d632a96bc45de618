// The own offers in the window (not headless): a returning player of rank 3 arrives home while
// the remote settings let both offers come at once; the mouse closes the special offer, then
// the booster pack, and the home badge counts down. The run ends once the badge shows, so the
// final screenshot is the home screen with it. Registered to run under xvfb-run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/tests/WindowRun.h"
#include "engine/Application.h"
#include "gameflow/flow/GameFlow.h"
#include "monetization/offers/InternalAdsPopUp.h"
#include "monetization/offers/SpecialOfferPopUp.h"
#include "platform/remoteconfig/tests/LoopbackHttpServer.h"
#include "player/profile/CurrencyManager.h"
#include "ui/widgets/TButton.h"

namespace {

using namespace windowtest;

using gametest::ImmediateOffers;

TEST(GameWindowOffers, TheMouseClosesBothOffersAndTheBadgeCountsDown) {
    ASSERT_TRUE(HasDisplay()) << "needs an X display (run under xvfb-run)";
    const std::string doc = ImmediateOffers();
    ASSERT_FALSE(doc.empty());
    LoopbackHttpServer remote({200, {{"Content-Type", "application/json"}}, doc});
    setenv("GAME_REMOTE_CONFIG_URL", remote.Url("/remote.json").c_str(), 1);
    HomeRun run;
    run.seed = [] {
        GameFlow_Template::i()->Profile->CurrentRank(3);
        CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, 4);
        CurrencyManager::i()->SetCurrency(CurrencyManager::GAMES, 4);
        GameFlow_Template::i()->Profile->CompleteTutorial("AvatarTip");
    };
    std::string specialOrigin, boosterKind;
    bool reached = false;
    run.script = [&](MenuController*) -> engine::Routine {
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
        co_await Wait(30);
        reached = true;
        engine::Application::Quit();
    };
    WindowGame game;
    EXPECT_EQ(game.Run(run), 0);
    unsetenv("GAME_REMOTE_CONFIG_URL");

    ASSERT_TRUE(reached);
    EXPECT_EQ(specialOrigin, "MENU");
    EXPECT_EQ(boosterKind, "store");
    const nlohmann::json end = game.Dump();
    EXPECT_EQ(end["activeScene"], "Menu");
    const nlohmann::json badge = gametest::RequireComponent(end, "SpecialOfferUI");
    EXPECT_TRUE(badge["shown"]);
    EXPECT_EQ(badge["time"].get<std::string>().substr(0, 6), "00h 59") << badge;
    EXPECT_EQ(gametest::RequireComponent(end, "SpecialOfferPopUp")["state"], "closed");
    EXPECT_EQ(gametest::RequireComponent(end, "InternalAdsPopUp")["state"], "closed");
    // The badge's purple tag at the top left of the 1080×1920 window.
    const gametest::Shot png(game.shot);
    ASSERT_TRUE(png.Loaded());
    const gametest::Pixel p = png.AtUp(75, 1920 - 775);
    EXPECT_TRUE(p.b > p.g + 40 && p.r > p.g) << p.r << "," << p.g << "," << p.b;
    KeepShot(game.shot, "offers-window-badge.png");
}

}  // namespace
