// The restore panel: taking over a found account's stored data, all or nothing, and keeping
// this device's progress under it instead.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/gfx/Graphic.h"
#include "online/login/tests/LoginFixture.h"
#include "ui/widgets/TButton.h"

namespace {

using logintest::LoginTest;

// Spawns the panel on its own, without the login pop-up around it. The counters and the device's
// balances run on through a whole test, so a test that loops over cases sets them again or
// compares with the value from before.
class RestorePanel : public LoginTest {
  protected:
    void SetUp() override {
        LoginTest::SetUp();
        // Counted because a restore has to refresh the shown balances exactly once, and a failed
        // one not at all.
        RestoreDataServices::Get().UpdateAllCurrencies = [this] { ++refreshes; };
        engine::GameObject* root = Spawn(RestoreDataPanel::TEMPLATE);
        ASSERT_NE(root, nullptr);
        panel = root->GetComponentInChildren<RestoreDataPanel>(true);
        ASSERT_NE(panel, nullptr);
    }
    // Hands the panel the found record and waits out its entry, since presses count only once it
    // is interactable. A failed ASSERT in here is recorded but leaves only this helper, not the
    // test that called it.
    void Show(const VelmorUser& found) {
        panel->Initialize(found, [this] { ++closes; });
        ASSERT_TRUE(Frames([&] { return panel->Interactable(); }));
    }
    bool Shown() const { return panel->gameObject()->ActiveInHierarchy(); }
    // Asks the profile's current record on each call, because a restore swaps in the found
    // account's record and its booster list.
    bool Unlocked(const std::string& booster) {
        auto& list = profile.User->UnlockedBoosters();
        return std::find(list.begin(), list.end(), booster) != list.end();
    }
    RestoreDataPanel* panel = nullptr;
    int closes = 0, refreshes = 0;
};

// Traces one restore in full: Money goes from 40 to 250 and Games from 3 to 12, while the
// roulette, absent from the map, keeps its 2. The two stored zeros differ: the standard booster is
// lifted to 1, the premium one stays 0, and both become listed as unlocked.
TEST_F(RestorePanel, RestoreTakesTheStoredBalancesAndTheFoundRecord) {
    OpenDb();
    const VelmorUser found = StoreAccount(
        "old-account", "fb-1", 320,
        R"({"Money":250,"Games":12,"Tutorial":5,"Aspirador":0,"King Dog":0})");
    Show(found);
    EXPECT_EQ(panel->usernameText->text(), "Ana Sol");
    EXPECT_EQ(panel->scoreText->text(), "320");
    EXPECT_TRUE(BackKey::PopUpShowing()) << "the screen below leaves the back key alone";

    panel->RestoreUserData();
    panel->RestoreUserData();  // a second press while the read runs does nothing more
    ASSERT_TRUE(Frames([&] { return closes > 0; }));
    // A few frames more, so that a second close or refresh caused by the second press would show
    // in the counts below.
    Frames(5);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(Shown());
    EXPECT_FALSE(BackKey::PopUpShowing());

    EXPECT_EQ(profile.User->UserId(), "old-account");
    EXPECT_EQ(profile.User->FacebookID(), "fb-1");
    EXPECT_EQ(Balance(CurrencyManager::MONEY), 250);
    EXPECT_EQ(Balance(CurrencyManager::GAMES), 12);
    EXPECT_EQ(Balance(CurrencyManager::TUTORIAL), 5);
    EXPECT_EQ(Balance(CurrencyManager::BOOSTER_VACUUM), 1);    // standard: never below one
    EXPECT_EQ(Balance(CurrencyManager::BOOSTER_KING_DOG), 0);  // premium: as stored
    EXPECT_EQ(Balance(CurrencyManager::ROULETTE), 2);          // not stored: the device's
    EXPECT_TRUE(Unlocked(CurrencyManager::BOOSTER_VACUUM));
    EXPECT_TRUE(Unlocked(CurrencyManager::BOOSTER_KING_DOG));
    // The experience and the rank come from the found record.
    EXPECT_EQ(profile.CurrentExp(), 320);
    EXPECT_EQ(profile.CurrentRank(), 3);
    EXPECT_EQ(profile.User->Exp(), 320);
    EXPECT_EQ(profile.User->Level(), 3);
    EXPECT_EQ(panel->scoreText->text(), std::to_string(profile.CurrentExp()));
}

// Each case starts from the same four local balances (40, 0, 6, 2) and states what a restore
// leaves of them. The experience and the record are taken over in every case, however little of
// the map is usable.
TEST_F(RestorePanel, StoredValuesTheDeviceCannotUseKeepTheLocalBalances) {
    struct Case {
        const char* name;
        std::string currencies;  // empty: no map stored
        // The balances expected afterwards. The can starts at 0, so a 1 here means it was raised
        // to the least a standard booster has, and the 3 is the stored value.
        int money, canStock, vacuumStock, kingStock;
        // Whether a booster is listed follows from its key being in the map, not from its value:
        // -12345 still unlocks it.
        bool vacuumUnlocked, kingUnlocked;
    } cases[] = {
        // No map: only experience and rank change; the default booster stays playable.
        {"no map", "", 40, 1, 6, 2, false, false},
        // An unknown balance is no balance: the device's stays, a standard one at least one.
        {"unknown values", R"({"Money":-12345,"Aspirador":-12345,"King Dog":-12345,"Lata de Comida":3})", 40, 3, 6,
         2, true, true},
        // A booster this device holds but the account never had keeps its stock, unlisted.
        {"booster missing from the map", R"({"Money":90,"King Dog":4})", 90, 1, 6, 4, false, true},
        // Values beyond 32 bits are read as the largest balance.
        {"huge value", R"({"Money":99999999999})", 2147483647, 1, 6, 2, false, false},
    };
    OpenDb();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before has changed the balances, so the starting values are set again.
        profile.Currency->Set(CurrencyManager::MONEY, 40);
        profile.Currency->Set(CurrencyManager::BOOSTER_CAN, 0);
        profile.Currency->Set(CurrencyManager::BOOSTER_VACUUM, 6);
        profile.Currency->Set(CurrencyManager::BOOSTER_KING_DOG, 2);
        // A fresh id for each case ("old-0", "old-1" and so on), so no case reads the balances
        // another one stored.
        const std::string id = "old-" + std::to_string(n++);
        const VelmorUser found = StoreAccount(id, "fb-" + id, 120, c.currencies);
        // The closes add up over the cases, so the wait below looks for one more than before.
        const int before = closes;
        Show(found);
        panel->RestoreUserData();
        ASSERT_TRUE(Frames([&] { return closes > before; }));
        EXPECT_EQ(profile.User->UserId(), id);
        EXPECT_EQ(profile.CurrentExp(), 120);
        EXPECT_EQ(Balance(CurrencyManager::MONEY), c.money);
        // No case stores Games, so the device's 3 has to survive each restore.
        EXPECT_EQ(Balance(CurrencyManager::GAMES), 3);
        EXPECT_EQ(Balance(CurrencyManager::BOOSTER_CAN), c.canStock);
        EXPECT_EQ(Balance(CurrencyManager::BOOSTER_VACUUM), c.vacuumStock);
        EXPECT_EQ(Balance(CurrencyManager::BOOSTER_KING_DOG), c.kingStock);
        // The can is the default booster: it is listed even in the cases whose map lacks it.
        EXPECT_TRUE(Unlocked(CurrencyManager::BOOSTER_CAN));
        EXPECT_EQ(Unlocked(CurrencyManager::BOOSTER_VACUUM), c.vacuumUnlocked);
        EXPECT_EQ(Unlocked(CurrencyManager::BOOSTER_KING_DOG), c.kingUnlocked);
        // The searches find a booster to play with.
        profile.User->SetBoosterID("");
        profile.SelectNextBooster();
        EXPECT_FALSE(profile.User->BoosterID().empty());
    }
}

// The order of the cases matters: once opened, the database stays open for the rest of the test,
// so the case without one runs first.
TEST_F(RestorePanel, AFailedReadChangesNothingAndTheRestoreCanBePressedAgain) {
    struct Case {
        const char* name;
        bool database;
    } cases[] = {{"no database", false}, {"damaged balances", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.database) {
            OpenDb();
            StoreAccount("old-account", "fb-1", 320);
            // Only the balances are damaged: the account is stored whole, then a string takes the
            // place of its map.
            Write("users/old-account/currencies", "\"not a map\"");
        }
        // Built by hand, since the first case has no database to store an account in.
        VelmorUser found("old-account", "Ana Sol");
        found.SetExp(320);
        // A copy, so the comparison below is with the record as it was before the press.
        const VelmorUser own = *profile.User;
        Show(found);
        panel->RestoreUserData();
        ASSERT_TRUE(Frames([&] { return !panel->LastToast().empty(); }));
        Frames(3);
        EXPECT_EQ(panel->LastToast(), "Your saved data could not be read. Please try again.");
        EXPECT_EQ(profile.User->UserId(), own.UserId());
        EXPECT_EQ(profile.CurrentExp(), 160);
        EXPECT_EQ(Balance(CurrencyManager::MONEY), 40);
        EXPECT_EQ(Balance(CurrencyManager::BOOSTER_VACUUM), 6);
        EXPECT_TRUE(Unlocked(CurrencyManager::BOOSTER_VACUUM));
        EXPECT_TRUE(Shown());
        EXPECT_TRUE(panel->Interactable());
        // These totals cover both cases: nothing may close or refresh until the restore at the end
        // of the second one.
        EXPECT_EQ(closes, 0);
        EXPECT_EQ(refreshes, 0);
        if (!c.database) continue;
        // Once the balances read, the same press restores.
        Write("users/old-account/currencies", R"({"Money":250})");
        // The panel is still open after the failure, so it is pressed again without a new Show.
        panel->RestoreUserData();
        ASSERT_TRUE(Frames([&] { return closes == 1; }));
        EXPECT_EQ(profile.User->UserId(), "old-account");
        EXPECT_EQ(Balance(CurrencyManager::MONEY), 250);
    }
}

// The panel only asks the installed continuation and reports its outcome. Success closes it once.
// A failure, or no continuation at all, shows the toast and leaves it open and usable.
TEST_F(RestorePanel, KeepingTheDeviceProgressGoesThroughTheFacadeAndKeepsTheBalances) {
    struct Case {
        const char* name;
        bool installed, succeeds, byBackKey;
    } cases[] = {
        {"continued", true, true, false},
        {"continued by the back key", true, true, true},
        {"the continuation fails", true, false, false},
        {"no continuation installed", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set back for each case, which also forgets the close made by hand at the end of a failed
        // one.
        closes = 0;
        std::vector<std::string> asked;
        // Cleared first, because the function of the case before refers to that case's own list,
        // which is gone by now. The last case also needs it empty.
        RestoreDataServices::Get().CreateNewUserFromOldUser = nullptr;
        if (c.installed)
            RestoreDataServices::Get().CreateNewUserFromOldUser =
                [&](const VelmorUser& old, std::function<void()> completed, std::function<void()> failed) {
                    // Noted when asked, not when answered, so a second request would show as a
                    // second entry in the list.
                    asked.push_back(old.UserId());
                    // Answered later, as the directory write is.
                    engine::MainThreadQueue::Get().Post(c.succeeds ? completed : failed);
                };
        VelmorUser found("old-account", "Ana Sol");
        found.SetExp(900);
        Show(found);
        if (c.byBackKey)
            BackKey::OnPress.Invoke(BackKey::PopUpShowing());
        else
            panel->NonRestoreUserData();
        panel->NonRestoreUserData();  // pressed again while the first runs
        // Long enough for the posted answer and the exit animation. The failing cases have no
        // close to wait for, so a fixed number of frames serves all of them.
        Frames(90);
        EXPECT_EQ(asked, c.installed ? std::vector<std::string>{"old-account"} : std::vector<std::string>{});
        EXPECT_EQ(closes, c.succeeds ? 1 : 0);
        EXPECT_EQ(Shown(), !c.succeeds);
        EXPECT_EQ(panel->Interactable(), !c.succeeds);
        EXPECT_EQ(panel->LastToast(), c.succeeds ? "" : "Your account could not be created. Please try again.");
        // The panel itself changes none of the current progress.
        EXPECT_EQ(profile.User->UserId(), "guest-own-id");
        EXPECT_EQ(profile.CurrentExp(), 160);
        EXPECT_EQ(Balance(CurrencyManager::MONEY), 40);
        EXPECT_EQ(Balance(CurrencyManager::BOOSTER_VACUUM), 6);
        // After a failure the panel is still up; closing it here lets the next case start from a
        // hidden one.
        if (!c.succeeds) panel->ClosePopup();
        Frames([&] { return !Shown(); });
    }
}

}  // namespace
