// The house store as the game installs it, on the real home screen, headless: its catalogue and
// folder, the window's purchase sheet above the home screen, Escape cancelling the purchase
// without reaching the screen below, and Buy through the sheet handing back a signed receipt.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/tests/HomeFixture.h"
#include "engine/gfx/Text.h"
#include "ui/localization/Localization.h"
#include "monetization/purchases/PurchaseSheetView.h"
#include "platform/store/HouseStore.h"
#include "platform/store/tests/StoreTestKit.h"

namespace {

using namespace hometest;
using platform::store::HouseStore;
using platform::store::ProductType;
using platform::store::PurchaseFailureReason;
using platform::store::PurchaseStore;

class StoreInstalled : public HomeScripted {
  protected:
    void SetUp() override {
        storeDir = dir.Path() / "store";
        ::setenv(HouseStore::kFolderEnv, storeDir.c_str(), 1);
    }
    void TearDown() override {
        PurchaseStore::Install(nullptr);  // before the listener goes
        ::unsetenv(HouseStore::kFolderEnv);
        HomeScripted::TearDown();
    }
    std::filesystem::path storeDir;
};

// Frames counted from the start of the run: the script presses Escape at kEscapeFrame, and
// taps Buy at kBuyFrame.
constexpr int kOpenFrame = 520, kEscapeFrame = 540, kBuyFrame = 600, kLastFrame = 720;

TEST_F(StoreInstalled, TheGamesStoreSellsThroughTheWindowsSheet) {
    storetest::RecordingListener listener;
    std::shared_ptr<HouseStore> store;
    std::string cancelledTitle, cancelledPrice;
    bool homeAfterEscape = false, sheetAfterEscape = true, backToExitShown = false;
    std::size_t failedAfterEscape = 0, processedAfterBuy = 0;
    Returning(3, 4);
    OnHome([&](MenuController*) -> engine::Routine {
        store = std::dynamic_pointer_cast<HouseStore>(PurchaseStore::Get());
        if (!store) co_return;
        store->Initialize(&listener, {{"coins_small", ProductType::Consumable}, {"noads", ProductType::NonConsumable}});
        while (Frame() < kOpenFrame) co_await engine::NextFrame();
        if (!listener.controller) co_return;
        listener.controller->InitiatePurchase("coins_small");
        if (PurchaseSheet* s = PurchaseSheet::Current()) {
            cancelledTitle = s->Request().title;
            cancelledPrice = s->Request().priceText;
        }
        while (Frame() < kEscapeFrame + 40) co_await engine::NextFrame();
        homeAfterEscape = MenuController::i() != nullptr;
        sheetAfterEscape = PurchaseSheet::Current() != nullptr;
        const std::string backToExit = Localization::TranslateNoError("<BACKTOEXIT>");
        for (engine::Label* l : engine::FindObjectsOfType<engine::Label>())
            if (l->gameObject()->ActiveInHierarchy() && l->text() == backToExit) backToExitShown = true;
        failedAfterEscape = listener.failed.size();
        listener.controller->InitiatePurchase("noads");
        while (Frame() < kBuyFrame + 60) co_await engine::NextFrame();
        processedAfterBuy = listener.processed.size();
        listener.controller->InitiatePurchase("coins_small");  // left open for the screenshot
    });
    // The sheet's Buy button on the portrait screen (scripted input counts from the bottom left).
    const std::string input = std::to_string(kEscapeFrame) + " key Escape\n" + std::to_string(kBuyFrame) +
                              " tap 780 625\n";
    ASSERT_EQ(Run({"--frames", std::to_string(kLastFrame), "--screenshot", Shot()}, input), 0);
    Keep("store_installed_sheet");

    ASSERT_TRUE(store) << "the game installs the house store";
    EXPECT_EQ(store->CatalogueError(), "");
    EXPECT_EQ(store->Folder(), storeDir);
    ASSERT_NE(listener.controller, nullptr);
    EXPECT_EQ(cancelledTitle, "Pouch of coins");
    EXPECT_EQ(cancelledPrice, "0.99 EUR");
    // Escape cancelled the purchase, and only that: the home screen stayed.
    EXPECT_TRUE(homeAfterEscape);
    EXPECT_FALSE(sheetAfterEscape);
    EXPECT_FALSE(backToExitShown) << "the home screen took the sheet's Escape as its own";
    ASSERT_EQ(failedAfterEscape, 1u);
    EXPECT_EQ(listener.failed[0], std::make_pair(std::string("coins_small"),
                                                 static_cast<int>(PurchaseFailureReason::UserCancelled)));
    // Buy on the sheet: the store's signed receipt for the product.
    ASSERT_EQ(processedAfterBuy, 1u);
    EXPECT_EQ(listener.processed[0].definition.id, "noads");
    EXPECT_TRUE(storetest::ReadReceipt(listener.processed[0].receipt, store->PublicKeyPem()));
    EXPECT_TRUE(std::filesystem::exists(storeDir / "signing_key.pem"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "data" / "signing_key.pem"));
    EXPECT_EQ(listener.offMainThread, 0);

    // The last sheet, open above the home screen at the end of the run.
    const nlohmann::json dump = Dump();
    const nlohmann::json sheet = One(dump, "PurchaseSheet");
    EXPECT_EQ(sheet.value("productId", ""), "coins_small");
    const gametest::Shot shot(Shot());
    const Pixel veil = shot.At(30, 200), buy = shot.At(620, 1295), header = shot.At(540, 690),
                sheetWhite = shot.At(100, 1150);
    EXPECT_LT(veil.r + veil.g + veil.b, 3 * 60);
    EXPECT_GT(buy.g, buy.r + 60);
    EXPECT_GT(header.g, header.r + 80);
    EXPECT_GE(sheetWhite.r + sheetWhite.g + sheetWhite.b, 3 * 235);
}

}  // namespace
