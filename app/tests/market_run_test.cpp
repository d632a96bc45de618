// The store pop-up in the real game, headless: the home screen's store button opens it over
// the house store's products (portrait and landscape, checked at known pixels), each listed
// product is reported to the social network once per listing, Escape closes it and the home
// screen stays; a booster card's store link opens it too.
#include "app/tests/HomeFixture.h"

#include <algorithm>
#include <cstdlib>

#include "engine/Input.h"
#include "engine/gfx/Audio.h"
#include "monetization/purchases/PurchaseSheetView.h"
#include "engine/gfx/RectTransform.h"
#include "matchscreen/BoostersPopUp.h"
#include "monetization/purchases/IAPSale.h"
#include "monetization/purchases/MarketPopUp.h"
#include "platform/social/SocialSdk.h"
#include "ui/localization/Localization.h"
#include "ui/widgets/TButton.h"

namespace {

using namespace hometest;

// One screen size a test runs at. The name labels failures and kept pictures, while w and h become
// the --screen argument, such as "1080x1920".
struct Screen {
    const char* name;
    int w, h;
};
const Screen kScreens[] = {{"portrait", 1080, 1920}, {"landscape", 1920, 1080}};
// The frame whose picture the first test examines. The sale test uses the number just as the frame
// it waits for before quitting, and checks the final picture instead.
constexpr int kStoreShot = 900;

// The first store pop-up active in the hierarchy, or null when there is none. Active comes before
// usable, so callers that want to tap or read it also wait for Open(). The closing check relies on
// the null result.
NewMarket* Store() {
    for (NewMarket* m : engine::FindObjectsOfType<NewMarket>())
        if (m->gameObject()->ActiveInHierarchy()) return m;
    return nullptr;
}

class MarketRun : public HomeScripted {
  protected:
    void SetUp() override {
        // The house store keeps its key and open purchases in a folder of this test's own.
        setenv("GAME_STORE_DIR", (dir.Path() / "store").c_str(), 1);
    }
    void TearDown() override {
        // The variable belongs to the whole process, so it is removed here to keep this test's
        // folder from reaching a later one.
        unsetenv("GAME_STORE_DIR");
        HomeScripted::TearDown();
    }
    // The products each view-content line of the social network's events names, in order.
    std::vector<std::string> Viewed() const {
        std::vector<std::string> out;
        // A line with no event name reads as "" and is passed over. A view event with no content
        // id still adds an empty string, so it shows up as a mismatch in the comparison instead of
        // vanishing.
        for (const auto& e : platform::social::SocialSdk::ReadEvents(dir.Path() / "data" / "social_events.jsonl"))
            if (e.value("event", "") == "fb_mobile_content_view") out.push_back(e["params"].value("fb_content_id", ""));
        return out;
    }
};

TEST_F(MarketRun, TheHomeButtonOpensTheStoreAndEscapeClosesIt) {
    for (const Screen& s : kScreens) {
        SCOPED_TRACE(s.name);
        // Both screen sizes run inside one test and each pass expects exactly four view events, so
        // the second pass must not see the first one's lines.
        Afresh();
        Returning(3, 4, [](Profile& p) {
            // The currency dictionary can be absent from the profile, so it is created before the
            // roulette count is set through it. That count of 3 is what the store's spin alert
            // must show as "3".
            if (!p.Currency) p.Currency = SerializedCurrencyDictionary();
            p.Currency->Set(CurrencyManager::ROULETTE, 3);
        });
        // Filled by the scripted routine while the game runs and checked after Run returns. The
        // defaults stand for "not seen", so a routine that leaves early fails the assertions
        // below.
        struct Seen {
            bool buttonShown = false, opened = false, closed = false, stillHome = false;
            std::vector<std::string> listed;
            std::string price, spins, countdown;
            std::pair<int, int> slate, price0, close;
            int readyAt = -1;
        } seen;
        // The routine holds seen by reference and is registered before Run starts the game, so
        // seen has to outlive that call. An early co_return skips Quit; the run then goes on to
        // its --frames limit before the assertions report what was missing.
        OnHome([&](MenuController* m) -> engine::Routine {
            co_await Until([m] { return m->QueueDone() && m->marketButton &&
                                        m->marketButton->gameObject()->ActiveInHierarchy() && m->playButton &&
                                        m->playButton->Interactable(); });
            // Read again after the wait instead of assumed, so a wait that ends without the button
            // is reported by the assertion on buttonShown.
            seen.buttonShown = m->marketButton && m->marketButton->gameObject()->ActiveInHierarchy();
            if (!seen.buttonShown) co_return;
            co_await Frames(2);  // the button strip laid out with the button shown
            TapOn(m->marketButton->gameObject());
            co_await Until([] { return Store() && Store()->Open(); });
            NewMarket* store = Store();
            seen.opened = store != nullptr;
            if (!store) co_return;
            co_await Frames(60);  // the window in
            // Display order, with special_offer first. The view events come in another order, with
            // special_offer last, which is why the two lists are compared separately.
            seen.listed = store->Listed();
            seen.spins = store->spinAlertsText ? store->spinAlertsText->text() : "";
            // With an empty pool, or an empty first entry, price stays "" and the price check
            // fails without a null being followed.
            if (NewMarketSlate* first = store->Pool_Coins.empty() ? nullptr : store->Pool_Coins.front().Get()) {
                seen.price = first->PriceText->text();
                seen.slate = CentreUp(first->MainImage->gameObject());
                seen.price0 = CentreUp(first->PriceText->gameObject());
            }
            // The centres are measured now but used on the picture of frame 900, so the window
            // must already be at rest here and stay put until then.
            seen.close = CentreUp(store->closeBtn->gameObject());
            seen.readyAt = Frame();
            // Escape has to wait until the snapshot frame has passed, otherwise the picture would
            // show the store closing or gone.
            co_await Until([] { return Frame() > kStoreShot; }, 100000);
            Soon("key Escape");
            co_await Until([] { return Store() == nullptr; });
            seen.closed = Store() == nullptr;
            // Gives the same key press time to affect the home screen as well, so stillHome would
            // catch an Escape that closed more than the store.
            co_await Frames(20);
            seen.stillHome = MenuController::i() != nullptr;
            engine::Application::Quit();
        });
        ASSERT_EQ(Run({"--frames", "3000", "--screen", std::to_string(s.w) + "x" + std::to_string(s.h), "--screenshot",
                       Shot(), "--snapshot-at", std::to_string(kStoreShot)}),
                  0);
        ASSERT_TRUE(seen.buttonShown) << "the home screen shows no store button";
        ASSERT_TRUE(seen.opened);
        // Had the store settled after frame 900, the pixel checks would be looking at a window
        // still on its way in.
        EXPECT_LT(seen.readyAt, kStoreShot);
        // The house store's coin packs and the bundle it sells; never the manual products or
        // the "Bees" section, no variant without a sale.
        EXPECT_EQ(seen.listed, (std::vector<std::string>{"special_offer", "coins_small", "coins_medium", "coins_large"}));
        EXPECT_EQ(seen.price, "0.99€");
        EXPECT_EQ(seen.spins, "3");
        // One view-content line per listed product, in catalogue order.
        EXPECT_EQ(Viewed(), (std::vector<std::string>{"coins_small", "coins_medium", "coins_large", "special_offer"}));
        EXPECT_TRUE(seen.closed) << "Escape leaves the store open";
        EXPECT_TRUE(seen.stillHome);
        // The dump gives a second view of the outcome, taken from the object tree and not from the
        // routine's own flags.
        const nlohmann::json dump = Dump();
        EXPECT_EQ(dump["activeScene"], "Menu");
        EXPECT_FALSE(ActiveAt(dump, "PopUpPool/MarketPopUp(Clone)"));

        // The store as the player saw it.
        const std::string file = (dir.Path() / ("shot-" + std::to_string(kStoreShot) + ".png")).string();
        // Pictures are kept when this variable names a folder, which must exist because copy_file
        // does not create it. Overwriting lets a repeated run replace its older pictures instead
        // of throwing.
        if (const char* keep = std::getenv("GAME_TEST_SHOTS"))
            std::filesystem::copy_file(file, std::filesystem::path(keep) / (std::string("market-") + s.name + ".png"),
                                       std::filesystem::copy_options::overwrite_existing);
        const gametest::Shot shot(file);
        ASSERT_TRUE(shot.Loaded());
        EXPECT_EQ(shot.Width(), s.w);
        // Pixel offsets below are written for a 1080x1920 layout and scaled to fit the screen.
        // Portrait gives 1; landscape gives min(1.78, 0.5625) = 0.5625, so an offset of 100
        // becomes 56 pixels.
        const float k = std::min(s.w / 1080.0f, s.h / 1920.0f);
        // The green price face, left of the price's digits.
        const Pixel price = shot.AtUp(seen.price0.first - static_cast<int>(100 * k), seen.price0.second);
        // The colour checks compare channels by a margin instead of an exact value, so shading and
        // smoothing do not break them.
        EXPECT_TRUE(price.g > price.r + 40 && price.g > price.b + 30) << price.r << "," << price.g << "," << price.b;
        // The pouch's front coin (gold), left of its mark.
        const Pixel coin = shot.AtUp(seen.slate.first + static_cast<int>(8 * k), seen.slate.second - static_cast<int>(18 * k));
        EXPECT_TRUE(coin.r > 180 && coin.g > 120 && coin.b < coin.g - 30) << coin.r << "," << coin.g << "," << coin.b;
        // The red close button, and the purple window beside the title.
        const Pixel close = shot.AtUp(seen.close.first - static_cast<int>(48 * k), seen.close.second);
        EXPECT_TRUE(close.r > close.g + 60 && close.r > close.b + 40) << close.r << "," << close.g << "," << close.b;
        // Near the window's left edge at mid height: x is 540 - 475 = 65 in portrait and 960 - 267
        // = 693 in landscape.
        const Pixel window = shot.AtUp(s.w / 2 - static_cast<int>(475 * k), s.h / 2);
        EXPECT_TRUE(window.b > window.g + 40 && window.r > window.g) << window.r << "," << window.g << "," << window.b;
        // Outside the window, the shaded home screen.
        const Pixel shade = shot.At(2, s.h / 2);
        // The three channels together stay under 240, an average below 80, which means a dark
        // pixel whatever its hue.
        EXPECT_LT(shade.r + shade.g + shade.b, 240);
    }
}

TEST_F(MarketRun, ASavedSaleListsTheDiscountedPacksUnderItsCountdown) {
    for (const Screen& s : kScreens) {
        SCOPED_TRACE(s.name);
        Afresh();
        // The profile holds a half-price sale for another hour.
        Returning(3, 4, [](Profile& p) { IAPSale::SetSale(p.Sale(), IAP_SaleType::Sale50percent, TimeSpan::FromHours(1)); });
        struct Seen {
            bool opened = false;
            std::vector<std::string> listed;
            std::string countdown, price, before;
            std::pair<int, int> ribbon, struck;
        } seen;
        OnHome([&](MenuController* m) -> engine::Routine {
            co_await Until([m] { return m->QueueDone() && m->marketButton &&
                                        m->marketButton->gameObject()->ActiveInHierarchy(); });
            co_await Frames(2);
            TapOn(m->marketButton->gameObject());
            co_await Until([] { return Store() && Store()->Open(); });
            NewMarket* store = Store();
            if (!store) co_return;
            seen.opened = true;
            co_await Frames(60);
            seen.listed = store->Listed();
            // A hidden countdown is recorded as "", so stale text in an inactive object cannot
            // satisfy the prefix check.
            seen.countdown = store->DTO_GO->ActiveSelf() ? store->DTO_Text->text() : "";
            seen.ribbon = CentreUp(store->DTO_GO.Get());
            // The pack is found by product id, not by position, and empty pool entries are
            // skipped. If it is not listed, price and before stay empty and their checks fail.
            for (auto& slate : store->Pool_Coins)
                if (slate && slate->myProduct == "coins_small_discount") {
                    seen.price = slate->PriceText->text();
                    seen.before = slate->PriceText_Discount->gameObject()->ActiveSelf() ? slate->PriceText_Discount->text() : "";
                    seen.struck = CentreUp(slate->PriceText_Discount->gameObject());
                }
            // Nothing closes the store in this routine, so it is still open in the final picture,
            // which is the one examined here.
            co_await Until([] { return Frame() > kStoreShot; }, 100000);
            engine::Application::Quit();
        });
        ASSERT_EQ(Run({"--frames", "3000", "--screen", std::to_string(s.w) + "x" + std::to_string(s.h), "--screenshot",
                       Shot()}),
                  0);
        ASSERT_TRUE(seen.opened);
        EXPECT_EQ(seen.listed,
                  (std::vector<std::string>{"coins_small_discount", "coins_medium_discount", "coins_large_discount"}));
        // The headless clock runs from the run's start: within the hour, in the digital form.
        EXPECT_EQ(seen.countdown.rfind("00:59:", 0), 0u) << seen.countdown;
        EXPECT_EQ(seen.price, "0.49€");
        EXPECT_EQ(seen.before, "0.99€");
        Keep(std::string("market-sale-") + s.name);
        const gametest::Shot shot(Shot());
        ASSERT_TRUE(shot.Loaded());
        const float k = std::min(s.w / 1080.0f, s.h / 1920.0f);
        // The red ribbon left of its clock, and the struck price's red stroke near its middle.
        const Pixel ribbon = shot.AtUp(seen.ribbon.first - static_cast<int>(385 * k), seen.ribbon.second);
        EXPECT_TRUE(ribbon.r > ribbon.g + 60 && ribbon.r > ribbon.b + 30) << ribbon.r << "," << ribbon.g << "," << ribbon.b;
        bool stroke = false;
        // Looks down the centre column of the struck price, from 14 layout units below to 14
        // above, and stops at the first clearly red pixel. In landscape the range shrinks to 7
        // pixels either way, so some steps read the same row twice.
        for (int dy = -14; dy <= 14 && !stroke; ++dy) {
            const Pixel p = shot.AtUp(seen.struck.first, seen.struck.second + static_cast<int>(dy * k));
            stroke = p.r > p.g + 80 && p.r > p.b + 60;
        }
        EXPECT_TRUE(stroke) << "no red stroke over the before price";
    }
}

TEST_F(MarketRun, ABoosterCardsStoreLinkOpensTheStore) {
    Returning(3, 4);
    struct Seen {
        bool cards = false, opened = false, cardsClosed = false;
        std::vector<std::string> listed;
    } seen;
    OnHome([&](MenuController* m) -> engine::Routine {
        co_await Until([m] { return m->QueueDone() && m->playButton && m->playButton->Interactable(); });
        co_await Frames(2);
        TapOn(m->playButton->gameObject());
        BoostersPopUp* cards = nullptr;
        // Showing is not enough: the cards must also be interactable before their link is tapped.
        co_await Until([&cards] {
            for (BoostersPopUp* b : engine::FindObjectsOfType<BoostersPopUp>())
                if (b->gameObject()->ActiveInHierarchy() && b->Interactable()) cards = b;
            return cards != nullptr;
        });
        seen.cards = cards != nullptr;
        if (!cards) co_return;
        co_await Frames(2);
        engine::GameObject* link = nullptr;
        // The link is recognised by its object name. If several buttons carry it, the last one
        // found is tapped; if none does, the routine leaves and opened stays false.
        for (TButton* b : cards->gameObject()->GetComponentsInChildren<TButton>(false))
            if (b->gameObject()->Name() == "Market") link = b->gameObject();
        if (!link) co_return;
        TapOn(link);
        co_await Until([] { return Store() && Store()->Open(); });
        seen.opened = Store() != nullptr;
        if (seen.opened) seen.listed = Store()->Listed();
        co_await Frames(60);
        // Read through the pointer taken before the store opened, so this relies on the cards
        // being deactivated and not destroyed. The 60 frames leave time for them to go.
        seen.cardsClosed = !cards->gameObject()->ActiveInHierarchy();
        engine::Application::Quit();
    });
    ASSERT_EQ(Run({"--frames", "3000"}), 0);
    ASSERT_TRUE(seen.cards) << "the booster cards did not show";
    EXPECT_TRUE(seen.opened) << "the cards' store link did not open the store";
    // The same four products as in the first test, since this profile has no sale set.
    EXPECT_EQ(seen.listed.size(), 4u);
    EXPECT_TRUE(seen.cardsClosed);
}

TEST_F(MarketRun, EveryShippedLanguageFitsTheStoreWithAndWithoutASale) {
    const Language languages[] = {Language::German,     Language::Spanish, Language::French,
                                  Language::Portuguese, Language::Russian, Language::English};
    Returning(3, 4);
    std::vector<std::string> overflow;
    int checked = 0;
    OnHome([&](MenuController* m) -> engine::Routine {
        co_await Until([m] { return m->QueueDone(); });
        PopUp_Template::ShowAdvancedPopUp(NewMarket::ALIAS);
        co_await Until([] { return Store() && Store()->Open(); });
        NewMarket* store = Store();
        if (!store) co_return;
        // The order matters: the sale is written to the live profile and not taken back, so the
        // pass without a sale has to come first.
        for (bool sale : {false, true}) {
            if (sale) IAPSale::SetSale(GameFlow_Template::i()->Profile->Sale(), IAP_SaleType::Sale50percent,
                                       TimeSpan::FromHours(30));
            // Rebuilds the open store after the sale is set, so its slates match the profile. The
            // languages then change on that built pop-up, with no further rebuild.
            store->RegeneratePopUp();
            for (Language lang : languages) {
                Localization::ChangeLanguage(lang);
                // Texts are measured two frames after the change, once the new strings have had
                // time to be laid out.
                co_await Frames(2);
                // Marks an overflow with the language's enum number and whether the sale was on,
                // since one list gathers the results of both passes.
                const std::string tag = std::to_string(static_cast<int>(lang)) + (sale ? " sale " : " ");
                for (const auto& o : Overflowing(store->gameObject())) overflow.push_back(tag + o);
                ++checked;
            }
        }
        Localization::ChangeLanguage(Language::English);
        engine::Application::Quit();
    });
    ASSERT_EQ(Run({"--frames", "2000"}), 0);
    // Two passes over six languages make 12. Without this count, a routine that left early would
    // report an empty overflow list and pass.
    EXPECT_EQ(checked, 12);
    EXPECT_TRUE(overflow.empty()) << ::testing::PrintToString(overflow);
}

TEST_F(MarketRun, ACompletedPurchasePlaysBuyAndTheStoreStaysOpenRebuilt) {
    Returning(3, 4);
    // The -1 defaults make an unfinished purchase fail: after would be -1 against an expected -1 +
    // 1000 = 999, and rebuiltTo would be -1 against 0.
    struct Seen {
        bool bought = false, open = false;
        int before = -1, after = -1, rebuiltFrom = -1, rebuiltTo = -1, buys = 0;
    } seen;
    OnHome([&](MenuController* m) -> engine::Routine {
        co_await Until([m] { return m->QueueDone(); });
        PopUp_Template::ShowAdvancedPopUp(NewMarket::ALIAS);
        co_await Until([] { return Store() && Store()->Open(); });
        NewMarket* store = Store();
        if (!store) co_return;
        co_await Frames(30);
        NewMarketSlate* pouch = nullptr;
        for (auto& sl : store->Pool_Coins)
            if (sl && sl->myProduct == "coins_small") pouch = sl.Get();
        if (!pouch) co_return;
        seen.before = CurrencyManager::i()->GetCurrency(CurrencyManager::MONEY);
        seen.rebuiltFrom = store->Rebuilds();
        // Drops sounds recorded so far, so the later count covers this purchase alone. With no
        // recorder, buys stays 0 and the final check fails.
        if (auto* rec = engine::Audio::Get().recorder()) rec->Clear();
        TapOn(pouch->MainImage->gameObject());
        co_await Until([] { return PurchaseSheet::Current() != nullptr; });
        if (!PurchaseSheet::Current()) co_return;
        co_await Frames(20);
        for (TButton* b : PurchaseSheet::Current()->gameObject()->GetComponentsInChildren<TButton>(false))
            if (b->gameObject()->Name() == "BuyButton") TapOn(b->gameObject());
        const int before = seen.before;
        // Waits for any rise in money; the exact amount is asserted after the run, so a wrong
        // reward is reported as a number and not as a wait that never ended.
        co_await Until([before] { return CurrencyManager::i()->GetCurrency(CurrencyManager::MONEY) > before; });
        // The credit is seen first; these frames let the sound and the rebuild follow before they
        // are read.
        co_await Frames(5);
        seen.after = CurrencyManager::i()->GetCurrency(CurrencyManager::MONEY);
        // Comparing with the earlier pointer requires the very same pop-up to be still open, not a
        // second one opened in its place.
        seen.open = Store() == store && store->Open();
        seen.rebuiltTo = store->Rebuilds();
        if (auto* rec = engine::Audio::Get().recorder())
            for (const auto& e : rec->entries())
                if (e.kind == engine::RecordingAudioBackend::Entry::Play && e.alias == "buy") ++seen.buys;
        engine::Application::Quit();
    });
    ASSERT_EQ(Run({"--frames", "3000"}), 0);
    EXPECT_EQ(seen.after, seen.before + 1000);
    EXPECT_TRUE(seen.open);
    // Exactly one more rebuild: none would leave old slates on show, and two would mean the
    // purchase was handled twice by the store.
    EXPECT_EQ(seen.rebuiltTo, seen.rebuiltFrom + 1);
    EXPECT_EQ(seen.buys, 1);
}

}  // namespace
