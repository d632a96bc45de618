// The login pop-up: inert while it animates, one sign-in however often connect is pressed,
// the coins for a new linked account once, the restore panel for a known one, and a failure
// that leaves the pop-up usable.

#include <gtest/gtest.h>

#include "online/login/tests/LoginFixture.h"
#include "ui/widgets/TButton.h"

namespace {

using logintest::LoginTest;
using logintest::ScriptedSignIn;

class LoginPopUpTest : public LoginTest {
  protected:
    void SetUp() override {
        LoginTest::SetUp();
        service = std::make_shared<ScriptedSignIn>();
        SignInServices::Install(service);
        LoginPopUpServices::Get().FireScreenAnalitycs = [this](int games, const std::string& tag) {
            screens.emplace_back(games, tag);
        };
        LoginPopUpServices::Get().FireConnectedWithFacebookAnalitycs = [this] { ++connected; };
        RestoreDataServices::Get().UpdateAllCurrencies = [this] { ++refreshes; };
        updates = GEvent_OnUserDataUpdated::RegisterListener([this](GEvent_OnUserDataUpdated&) { ++userUpdates; });
        engine::GameObject* root = Spawn(LoginPopUp::TEMPLATE);
        ASSERT_NE(root, nullptr);
        popup = root->GetComponent<LoginPopUp>();
        ASSERT_NE(popup, nullptr);
        root->SetActive(false);
    }
    void TearDown() override {
        GEvent_OnUserDataUpdated::UnregisterListener(updates);
        LoginTest::TearDown();
    }
    void Open() {
        LoginPopUp::DoOnClose = [this] { ++closes; };
        popup->gameObject()->SetActive(true);
        popup->InitializePopUp();
    }
    void OpenAndWait() {
        Open();
        ASSERT_TRUE(Frames([&] { return popup->Interactable(); }));
    }
    bool Shown() const { return popup->gameObject()->ActiveInHierarchy(); }
    RestoreDataPanel* Panel() const { return popup->restoreDataPanel.Get(); }

    std::shared_ptr<ScriptedSignIn> service;
    LoginPopUp* popup = nullptr;
    std::vector<std::pair<int, std::string>> screens;
    int connected = 0, refreshes = 0, userUpdates = 0, closes = 0;
    GEventListenerToken updates{};
};

TEST_F(LoginPopUpTest, OpeningShowsTheRewardAndIgnoresPressesUntilTheEntryEnds) {
    ASSERT_TRUE(popup->guestBtn && popup->fbBtn);
    EXPECT_EQ(popup->guestBtn->gameObject()->Name(), "GuestButton");
    EXPECT_EQ(popup->fbBtn->gameObject()->Name(), "FacebookButton");
    Open();
    EXPECT_EQ(popup->getCoinsText->text(), "Get 150");
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0], std::make_pair(3, std::string("Login")));
    EXPECT_TRUE(popup->AndroidBackClosable);
    // During the entry: neither guest nor connect does anything.
    popup->ClosePopUp();
    popup->LoginFacebookUser();
    Frames(2);
    EXPECT_TRUE(Shown());
    EXPECT_EQ(service->requests, 0);
    ASSERT_TRUE(Frames([&] { return popup->Interactable(); }));
    // Guest closes it after the exit, running the opener's action once.
    popup->ClosePopUp();
    popup->ClosePopUp();
    ASSERT_TRUE(Frames([&] { return !Shown(); }));
    Frames(5);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(service->requests, 0);
    EXPECT_FALSE(LoginPopUp::DoOnClose);
    // The next opening shows the reward of that moment.
    gamePlay->FB_COINS = 300;
    Open();
    EXPECT_EQ(popup->getCoinsText->text(), "Get 300");
    EXPECT_EQ(screens.size(), 2u);
}

TEST_F(LoginPopUpTest, OfflineConnectSaysSoEvenDuringTheEntry) {
    engine::Application::SetReachabilityOverride(0);
    Open();
    popup->LoginFacebookUser();
    EXPECT_EQ(popup->LastToast(), "No internet connection");
    ASSERT_TRUE(Frames([&] { return popup->Interactable(); }));
    popup->LoginFacebookUser();
    Frames(5);
    EXPECT_EQ(service->requests, 0);
    EXPECT_TRUE(popup->Interactable());
    EXPECT_TRUE(Shown());
}

TEST_F(LoginPopUpTest, ANewAccountPaysTheCoinsOnceAndClosesOnce) {
    OpenDb();
    const std::string link = NewSocialAccount();
    service->answer = SignedInAccount{link, "Ana Sol", "https://photos.example/ana.png"};
    OpenAndWait();
    // A double press starts one sign-in.
    popup->LoginFacebookUser();
    popup->LoginFacebookUser();
    ASSERT_TRUE(Frames([&] { return !Shown(); }));
    Frames(30);
    EXPECT_EQ(service->requests, 1);
    EXPECT_EQ(popup->SignIns(), 1);
    EXPECT_EQ(Balance(CurrencyManager::MONEY), 40 + 150);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(connected, 1);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(userUpdates, 1);
    // The guest record is the linked one now.
    EXPECT_EQ(profile.User->UserId(), "guest-own-id");
    EXPECT_EQ(profile.User->FacebookID(), link);
    EXPECT_EQ(profile.User->Username(), "Ana Sol");
    // Signed in with the social network's token, and the record is linked to the account:
    // a later sign-in with it finds this record.
    EXPECT_EQ(profile.AccessTokenFB(), service->lastToken);
    std::optional<std::pair<bool, std::optional<VelmorUser>>> found;
    mp->Users()->CheckUserByFacebookToken(service->lastToken, [&](bool ok, auto u) { found.emplace(ok, u); });
    ASSERT_TRUE(RunUntil([&] { return found.has_value(); }));
    EXPECT_TRUE(found->first);
    ASSERT_TRUE(found->second);
    EXPECT_EQ(found->second->UserId(), "guest-own-id");
}

TEST_F(LoginPopUpTest, AFailedSignInSaysSoAndTheButtonsActAgain) {
    OpenDb();
    OpenAndWait();  // the service answers none: the player cancelled
    popup->LoginFacebookUser();
    EXPECT_FALSE(popup->Interactable());
    ASSERT_TRUE(Frames([&] { return popup->Interactable(); }));
    EXPECT_EQ(popup->LastToast(), "Your account could not be created. Please try again.");
    EXPECT_TRUE(Shown());
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(Balance(CurrencyManager::MONEY), 40);
    EXPECT_TRUE(profile.User->FacebookID().empty());
    // Connect works again.
    popup->LoginFacebookUser();
    ASSERT_TRUE(Frames([&] { return popup->Interactable(); }));
    EXPECT_EQ(service->requests, 2);
}

TEST_F(LoginPopUpTest, AKnownAccountOpensTheRestorePanelAndThePopUpWaitsForIt) {
    OpenDb();
    const std::string link = NewSocialAccount();
    StoreLinkedAccount("old-account", link, 700, R"({"Money":999})");
    service->answer = SignedInAccount{link, "Ana Sol", ""};
    std::vector<std::string> continued;
    RestoreDataServices::Get().CreateNewUserFromOldUser =
        [&](const VelmorUser& old, std::function<void()> completed, std::function<void()>) {
            continued.push_back(old.UserId());
            completed();
        };
    OpenAndWait();
    popup->LoginFacebookUser();
    ASSERT_TRUE(Frames([&] { return Panel() && Panel()->Interactable(); }));
    EXPECT_EQ(Panel()->usernameText->text(), "Ana Sol");
    EXPECT_EQ(Panel()->userID, "old-account");
    EXPECT_EQ(connected, 1);
    // No coins, nothing changed, and the pop-up is still there (inert) behind the panel.
    Frames(120);
    EXPECT_EQ(Balance(CurrencyManager::MONEY), 40);
    EXPECT_EQ(profile.User->UserId(), "guest-own-id");
    EXPECT_TRUE(Shown());
    EXPECT_FALSE(popup->Interactable());
    EXPECT_EQ(closes, 0);
    popup->ClosePopUp();  // the back key through the pop-up manager: ignored meanwhile
    EXPECT_TRUE(Shown());
    Panel()->NonRestoreUserData();
    ASSERT_TRUE(Frames([&] { return !Shown(); }));
    Frames(5);
    EXPECT_EQ(continued, std::vector<std::string>{"old-account"});
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(userUpdates, 1);
    EXPECT_EQ(Balance(CurrencyManager::MONEY), 40);
    // A later opening starts clean, without the panel.
    OpenAndWait();
    EXPECT_FALSE(Panel()->gameObject()->ActiveSelf());
}

}  // namespace
