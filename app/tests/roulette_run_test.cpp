// The roulette in the real game, headless: the home screen's roulette button opens the wheel of
// the player's rank; a spin takes a free spin, rests on a slice, credits its prize as the reward
// chest is prepared and opens the chest a second later; after the chest the wheel is back, or a
// booster won on the last free spin leads on to the boosters pop-up. A slice without a prize
// gives the spin back; the back key leaves the pop-up open.
#include <gtest/gtest.h>

#include "app/tests/HomeFixture.h"
#include "engine/Input.h"
#include "engine/gfx/RectTransform.h"
#include "gameflow/rewards/RewardPanel.h"
#include "monetization/purchases/PurchaseSheetView.h"
#include "progression/roulette/screens/Roulette.h"
#include "progression/roulette/screens/RoulettePopUp.h"
#include "ui/popups/PopUps.h"
#include "ui/widgets/TButton.h"

namespace {

using namespace hometest;

// The reward chest's stand-in: counts its openings and closes on the next frame, announcing it.
class FakeChest : public engine::ComponentT<FakeChest, AdvancedPopUp> {
  public:
    int* opened = nullptr;
    void InitializePopUp() override {
        if (opened) ++*opened;
        StartCoroutine([this]() -> engine::Routine {
            co_await engine::NextFrame();
            GEvent_ChestPopUp_Closed e;
            e.Description = "ChestPopUp: Closed";
            e.FireEvent();
            gameObject()->SetActive(false);
        });
    }
    void ClosePopUp() override {}
};

void PlaceChest(int* opened) {
    PopUp* m = PopUp_Template::i();
    ASSERT_NE(m, nullptr);
    std::erase_if(m->AdvancedPopUps, [](const auto& e) { return e.first == PopUp::CHEST_ADV_POPUP; });
    auto* go = engine::GameObject::Create("FakeChest", PopUp_Template::PoolGameObject.Get());
    auto* chest = go->AddComponent<FakeChest>();
    chest->opened = opened;
    go->SetActive(false);
    m->AdvancedPopUps.emplace_back(PopUp::CHEST_ADV_POPUP, chest);
}

// One table of the given prizes, equal chances, for every language and rank.
Roulette_Data OneTable(const std::vector<std::string>& prizes) {
    Roulette_Data d;
    d.chance_base = 100;
    ::Roulette_Loot_Table t;
    t.id = 9;
    for (std::size_t i = 0; i < prizes.size(); ++i) t.loots.push_back({{9, static_cast<int>(i)}, 1, prizes[i], 1});
    d.tables = {t};
    ::Roulette_Progression_Set s;
    s.language = "UN";
    s.progression = {{{"UN", 0}, 0, 9}};
    d.progression_sets = {s};
    return d;
}

RoulettePopUp* Open() {
    for (RoulettePopUp* p : engine::FindObjectsOfType<RoulettePopUp>())
        if (p->gameObject()->ActiveInHierarchy()) return p;
    return nullptr;
}

// Until the object has stood still for ten frames (the window's opening animation is over).
engine::Routine Settled(engine::GameObject* go) {
    std::pair<int, int> last{-1, -1};
    for (int still = 0, i = 0; still < 10 && i < 600; ++i, co_await engine::NextFrame()) {
        const auto now = CentreUp(go);
        still = now == last ? still + 1 : 0;
        last = now;
    }
}

int Balance(const char* key) { return CurrencyManager::i()->GetCurrency(key); }

int AllBoosters() {
    int n = 0;
    for (const char* b : {CurrencyManager::BOOSTER_CAN, CurrencyManager::BOOSTER_VACUUM, CurrencyManager::BOOSTER_OVNI,
                          CurrencyManager::BOOSTER_FRESBEE, CurrencyManager::BOOSTER_KING_DOG,
                          CurrencyManager::BOOSTER_BLACK_HOLE})
        n += std::max(0, Balance(b));
    return n;
}

class RouletteRun : public HomeScripted {
  protected:
    void TearDown() override {
        Roulette::RandomValue = nullptr;
        RewardChestServices::Get().SetChest_Normal = nullptr;
        HomeScripted::TearDown();
    }
};

TEST_F(RouletteRun, ASpinCreditsItsPrizeThroughTheChestAndGoesOnByWhatWasWon) {
    struct Case {
        const char* name;
        std::vector<std::string> prizes;
        int spins;
        bool chest;  // a chest pop-up in the game
        // expected
        int spinsAfter, coins, boosters, chestOpenings;
        bool boostersPopUp, labelShown;
        const char* spinText;
    } cases[] = {
        {"the last spin wins a booster", {"1b2"}, 1, true, 0, 0, 1, 1, true, false, ""},
        {"a booster with spins left", {"1b2"}, 3, true, 2, 0, 1, 1, false, true, "Spin"},
        {"the last spin wins coins", {"50c100"}, 1, true, 0, 50, 0, 1, false, false, "1 Spins \n "},
        {"no chest in the game", {"50c100", "50c100"}, 2, false, 1, 50, 0, 0, false, true, "Spin"},
        {"a slice without a prize", {""}, 1, true, 1, 0, 0, 0, false, true, "Spin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Afresh();
        int openings = 0, setUps = 0, coinsBefore = -1, boostersBefore = -1;
        int spinsNow = -1, coinsNow = -1, boostersNow = -1;
        int creditedAtSetUp = -1;  // coins when the chest was prepared, before it showed
        bool backKeyKeptItOpen = false, backLockedWhileSpinning = false;
        nlohmann::json popup, wheel;
        bool boostersOpen = false;
        Roulette::RandomValue = [] { return 0.3f; };
        Returning(3, 4, [&](Profile&) {
            // A stand-in for the chest's set-up, over the one the game installed.
            RewardChestServices::Get().SetChest_Normal = [&](std::vector<RewardData>& rewards, const std::string& title,
                                                             const std::string& image) {
                ++setUps;
                EXPECT_EQ(title, "<COLLECT>");
                EXPECT_EQ(image, "Normal_Chest");
                ASSERT_EQ(rewards.size(), 1u);
                // Without a video the chest shows one amount.
                EXPECT_EQ(rewards[0].Amount, rewards[0].VideoRewarded_Amount);
                RewardData::GiveRewardsToPlayer(rewards);
                creditedAtSetUp = Balance(CurrencyManager::MONEY);
                EXPECT_EQ(openings, 0) << "credited before the chest shows";
            };
            CurrencyManager::i()->SetCurrency(CurrencyManager::ROULETTE, c.spins);
            roulette::RouletteLootManager::Use(OneTable(c.prizes));
            if (c.chest)
                PlaceChest(&openings);
            else
                std::erase_if(PopUp_Template::i()->AdvancedPopUps,
                              [](const auto& e) { return e.first == PopUp::CHEST_ADV_POPUP; });
        });
        OnHome([&](MenuController* m) -> engine::Routine {
            co_await Until([m] { return m->QueueDone(); });
            co_await Frames(30);
            coinsBefore = Balance(CurrencyManager::MONEY);
            boostersBefore = AllBoosters();
            TapOn(m->rouletteButton->gameObject());
            co_await Until([] { return Open() && Open()->Clickable(); });
            RoulettePopUp* p = Open();
            EXPECT_NE(p, nullptr);
            if (!p) co_return;
            // The phone's back key does nothing while the pop-up shows.
            Soon("key Escape");
            co_await Frames(10);
            backKeyKeptItOpen = Open() == p;
            co_await Settled(p->_roulette->_spinButton->gameObject());
            TapOn(p->_roulette->_spinButton->gameObject());
            co_await Until([p] { return p->_roulette->Rotating() != roulette::RotationState::Stopped; }, 30);
            backLockedWhileSpinning = !p->backButton->Interactable();
            co_await Until([p] { return !p->gameObject()->ActiveInHierarchy() ||
                                        (p->_roulette->Rotating() == roulette::RotationState::Stopped && !p->chestData &&
                                         p->backButton->Interactable()); });
            co_await Frames(40);
            p->DumpState(popup);
            p->_roulette->DumpState(wheel);
            boostersOpen = PopUp_Template::IsAdvancedPopUpActive(PopUp::BOOSTERS_POPUP);
            spinsNow = Balance(CurrencyManager::ROULETTE);
            coinsNow = Balance(CurrencyManager::MONEY);
            boostersNow = AllBoosters();
        });
        ASSERT_EQ(Run({"--frames", "1500"}), 0);
        EXPECT_TRUE(backKeyKeptItOpen);
        EXPECT_TRUE(backLockedWhileSpinning);
        EXPECT_EQ(openings, c.chestOpenings);
        EXPECT_EQ(setUps, c.prizes[0].empty() ? 0 : 1);
        if (setUps) {
            EXPECT_EQ(creditedAtSetUp, coinsBefore + c.coins);
        }
        EXPECT_EQ(boostersOpen, c.boostersPopUp);
        EXPECT_EQ(popup["open"], !c.boostersPopUp) << popup;
        EXPECT_EQ(Dump()["activeScene"], "Menu");
        EXPECT_EQ(spinsNow, c.spinsAfter);
        EXPECT_EQ(coinsNow - coinsBefore, c.coins);
        EXPECT_EQ(boostersNow - boostersBefore, c.boosters);
        EXPECT_EQ(popup["spinsShown"], c.labelShown) << popup;
        if (c.labelShown) {
            EXPECT_EQ(popup["spinsText"], std::to_string(c.spinsAfter) + " spins left");
        }
        if (!c.boostersPopUp) {
            const std::string text = wheel["spinText"];
            EXPECT_EQ(text.substr(0, std::string(c.spinText).size()), c.spinText) << text;
            EXPECT_TRUE(wheel["spinInteractable"]) << wheel;
            EXPECT_TRUE(popup["backInteractable"]);
            EXPECT_TRUE(popup["chest"].is_null());
        }
        EXPECT_EQ(wheel["rotating"], "stopped");
        // The wheel rests with the slice it paid for under the pointer.
        const float result = wheel["last"]["result"];
        const float angle = wheel["angle"];
        EXPECT_NEAR(std::fmod(180.f - 360.f * result + 720.f, 360.f), angle, 0.01f);
    }
}

// Without free spins the spin button sells the catalogue's spins through the store's sheet: a
// purchase gives the spin and the wheel its spin label back, a cancelled one buys nothing; the
// back button is locked only while the store is asked.
TEST_F(RouletteRun, WithoutFreeSpinsTheSpinButtonBuysThemThroughTheStore) {
    for (bool buy : {true, false}) {
        SCOPED_TRACE(buy ? "bought" : "cancelled");
        Afresh();
        std::string label, labelAfter, outcome;
        bool lockedWhileAsked = false, sheetShown = false, unlocked = false;
        int spins = -1;
        Returning(3, 4, [](Profile&) { CurrencyManager::i()->SetCurrency(CurrencyManager::ROULETTE, 0); });
        OnHome([&](MenuController* m) -> engine::Routine {
            co_await Until([m] { return m->QueueDone(); });
            co_await Frames(30);
            TapOn(m->rouletteButton->gameObject());
            co_await Until([] { return Open() && Open()->Clickable(); });
            RoulettePopUp* p = Open();
            if (!p) co_return;
            label = p->_roulette->textBtn->text();
            co_await Settled(p->_roulette->_spinButton->gameObject());
            TapOn(p->_roulette->_spinButton->gameObject());
            co_await Until([] { return PurchaseSheet::Current() != nullptr; }, 300);
            sheetShown = PurchaseSheet::Current() != nullptr;
            lockedWhileAsked = !p->backButton->Interactable();
            if (PurchaseSheet* sheet = PurchaseSheet::Current()) {
                if (buy)
                    sheet->Buy();
                else
                    sheet->Cancel();
            }
            co_await Until([p] { return p->backButton->Interactable(); }, 600);
            co_await Frames(5);
            unlocked = p->backButton->Interactable();
            labelAfter = p->_roulette->textBtn->text();
            nlohmann::json d;
            p->DumpState(d);
            outcome = d["outcome"];
            spins = Balance(CurrencyManager::ROULETTE);
        });
        ASSERT_EQ(Run({"--frames", "1500"}), 0);
        EXPECT_EQ(label.substr(0, 10), "1 Spins \n ") << label;
        EXPECT_TRUE(sheetShown);
        EXPECT_TRUE(lockedWhileAsked);
        EXPECT_TRUE(unlocked);
        EXPECT_EQ(outcome, buy ? "bought" : "purchase failed");
        EXPECT_EQ(spins, buy ? 1 : 0);
        EXPECT_EQ(labelAfter.substr(0, buy ? 4 : 10), buy ? "Spin" : "1 Spins \n ") << labelAfter;
    }
}

}  // namespace
