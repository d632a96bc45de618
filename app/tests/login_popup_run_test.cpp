// The login pop-up and the restore panel in the real game, headless: a guest's home visit
// opens the pop-up, taps on its buttons (portrait and landscape) connect a new account, take
// over a known one or leave as a guest, the home screen's connect button shows the panel on
// its own canvas, and every shipped language fits both screens. Screenshots are checked at
// the buttons' pixels.
#include "app/tests/HomeFixture.h"

#include <algorithm>

#include "engine/Input.h"
#include "engine/gfx/RectTransform.h"
#include "engine/sdl/SdlBackend.h"
#include "framework/remote/RemoteConfigManager.h"
#include "framework/remote/RemoteConfig_Profile.h"
#include "online/database/FirebaseDBManager.h"
#include "online/login/LoginPopUp.h"
#include "online/login/RestoreDataPanel.h"
#include "online/login/tests/SocialSignIn.h"
#include "online/multiplayer/VelmorUsersManager.h"
#include "ui/localization/Localization.h"
#include "ui/widgets/TButton.h"

namespace {

using namespace hometest;
using socialtest::TokenSignIn;

struct Screen {
    const char* name;
    int w, h;
};
const Screen kScreens[] = {{"portrait", 1080, 1920}, {"landscape", 1920, 1080}};
// The frames of the screenshots (the routines hold the screen still until then).
constexpr int kPopUpShot = 700, kPanelShot = 1000, kHomePanelShot = 1300;

engine::GameObject* Child(engine::GameObject* root, const std::string& name) {
    for (TButton* b : root->GetComponentsInChildren<TButton>(true))
        if (b->gameObject()->Name() == name) return b->gameObject();
    return nullptr;
}

LoginPopUp* PopUpShown() {
    for (LoginPopUp* p : engine::FindObjectsOfType<LoginPopUp>())
        if (p->gameObject()->ActiveInHierarchy()) return p;
    return nullptr;
}

// Whether a pixel is the colour of a button face (a blue, green, orange or grey one).
bool Bluish(Pixel p) { return p.b > p.r + 60 && p.b > 150; }
bool Greenish(Pixel p) { return p.g > p.r + 40 && p.g > p.b + 30; }
bool Orangeish(Pixel p) { return p.r > 200 && p.g > 80 && p.g < 200 && p.b < 90; }

class LoginRun : public HomeScripted {
  protected:
    // A guest at three games, with the login prompt due and `service` answering.
    void Guest(std::shared_ptr<TokenSignIn> service) {
        Returning(3, 3, [service](Profile&) {
            RemoteConfigManager_Template::Profile_RCSettings->RC_GamePlaySettings->FB_LOGIN_LEVELS = {3};
            SignInServices::Install(service);
        });
    }
    // The screenshot of frame `frame` (taken between two frames): the routine holds the screen
    // still until then, and the test checks it was ready before.
    engine::Routine HoldForShot(int frame, int& readyAt) {
        readyAt = Frame();
        co_await Until([frame] { return Frame() > frame; }, 100000);
    }
    std::vector<std::string> ShotArgs(const Screen& s, std::vector<int> frames) {
        std::vector<std::string> args{"--frames", "3000", "--screen", std::to_string(s.w) + "x" + std::to_string(s.h),
                                      "--screenshot", (dir.Path() / "shot.png").string()};
        for (int f : frames) args.insert(args.end(), {"--snapshot-at", std::to_string(f)});
        return args;
    }
    std::string ShotFile(int frame, const std::string& keepAs) const {
        const std::string file = (dir.Path() / ("shot-" + std::to_string(frame) + ".png")).string();
        if (const char* keep = std::getenv("GAME_TEST_SHOTS"))
            std::filesystem::copy_file(file, std::filesystem::path(keep) / ("login-" + keepAs + ".png"),
                                       std::filesystem::copy_options::overwrite_existing);
        return file;
    }
    // A new account of the social network, and "old-user-9" of another device linked to it
    // by the account service (`linked` once it answered); the sign-in answers as that account.
    void StoreKnownAccount(TokenSignIn& service, const std::string& currencies, std::optional<bool>& linked) {
        auto account = socialtest::NewAccount();
        if (!account) {
            linked = false;
            return;
        }
        service.answer->userId = account->id;
        VelmorUser old("old-user-9", "Ana Sol");
        old.SetFacebookID(account->id);
        old.SetExp(320);
        nlohmann::ordered_json record = VelmorUsersManager::GetNewUserData(old);
        record["currencies"] = nlohmann::ordered_json::parse(currencies);
        socialtest::StoreLinkedAccount("old-user-9", record, account->id, [&linked](bool ok) { linked = ok; });
    }
};

TEST_F(LoginRun, AGuestsHomeVisitOpensThePopUpAndConnectPaysTheCoins) {
    for (const Screen& s : kScreens) {
        SCOPED_TRACE(s.name);
        Afresh();
        auto service = std::make_shared<TokenSignIn>();
        service->answer = SignedInAccount{"", "Ana Sol", ""};
        Guest(service);
        struct Seen {
            bool opened = false, playWhileOpen = true, closed = false;
            int moneyBefore = -1, moneyAfter = -1, coins = -1, readyAt = -1;
            std::string reward, link, linkedAs;
            std::pair<int, int> fb, guest;
        } seen;
        OnHome([&](MenuController* m) -> engine::Routine {
            co_await Until([] { return PopUpShown() && PopUpShown()->Interactable(); });
            LoginPopUp* p = PopUpShown();
            seen.opened = p != nullptr;
            if (!p) co_return;
            // The account the player signs in with, new to the social network.
            if (auto account = socialtest::NewAccount()) seen.link = service->answer->userId = account->id;
            seen.playWhileOpen = m->playButton && m->playButton->Interactable();
            seen.reward = p->getCoinsText->text();
            seen.coins = RemoteConfigManager::GamePlaySettings().FB_COINS;
            seen.moneyBefore = CurrencyManager::i()->GetCurrency(CurrencyManager::MONEY);
            seen.fb = CentreUp(p->fbBtn->gameObject());
            seen.guest = CentreUp(p->guestBtn->gameObject());
            co_await HoldForShot(kPopUpShot, seen.readyAt);
            TapOn(p->fbBtn->gameObject());
            co_await Until([] { return PopUpShown() == nullptr; });
            co_await Frames(10);
            seen.closed = PopUpShown() == nullptr;
            seen.moneyAfter = CurrencyManager::i()->GetCurrency(CurrencyManager::MONEY);
            seen.linkedAs = GameFlow_Template::i()->Profile->User->FacebookID();
            engine::Application::Quit();
        });
        ASSERT_EQ(Run(ShotArgs(s, {kPopUpShot})), 0);
        ASSERT_FALSE(seen.link.empty()) << "the social network made no account";
        EXPECT_EQ(seen.linkedAs, seen.link);
        EXPECT_LT(seen.readyAt, kPopUpShot) << "ready at " << seen.readyAt;
        ASSERT_TRUE(seen.opened);
        EXPECT_FALSE(seen.playWhileOpen) << "the start-up waits for the pop-up";
        EXPECT_EQ(seen.reward, "Get " + std::to_string(seen.coins));
        EXPECT_EQ(service->requests, 1);
        EXPECT_TRUE(seen.closed);
        EXPECT_EQ(seen.moneyAfter - seen.moneyBefore, seen.coins);
        const nlohmann::json dump = Dump();
        EXPECT_TRUE(One(dump, "MenuController")["play"]) << "the start-up went on";
        // The pop-up as the player saw it: the connect button blue, the guest button grey,
        // the gold coin of the reward between the text and the buttons.
        const gametest::Shot shot(ShotFile(kPopUpShot, std::string("popup-") + s.name));
        ASSERT_TRUE(shot.Loaded());
        EXPECT_EQ(shot.Width(), s.w);
        const float k = std::min(s.w / 1080.0f, s.h / 1920.0f);
        // Right of the captions (the connect button's icon sits at its left).
        const int right = s.w / 2 + static_cast<int>(335 * k);
        EXPECT_TRUE(Bluish(shot.AtUp(right, seen.fb.second)));
        const Pixel guest = shot.AtUp(right, seen.guest.second);
        EXPECT_TRUE(Greyish(guest) && guest.r > 100) << guest.r << " " << guest.g << " " << guest.b;
        // Inside the coin's rim, left of its mark.
        const Pixel coin = shot.AtUp(s.w / 2 - static_cast<int>(246 * k), s.h / 2 - static_cast<int>(130 * k));
        EXPECT_GT(coin.r, 200);
        EXPECT_GT(coin.g, 140);
        EXPECT_LT(coin.b, coin.g - 20);
        // Outside the window, the shaded home screen.
        const Pixel shade = shot.At(4, s.h / 2);
        EXPECT_LT(shade.r + shade.g + shade.b, 200);
    }
}

TEST_F(LoginRun, AKnownAccountIsRestoredFromThePopUpsPanel) {
    for (const Screen& s : kScreens) {
        SCOPED_TRACE(s.name);
        Afresh();
        auto service = std::make_shared<TokenSignIn>();
        service->answer = SignedInAccount{"", "Ana Sol", ""};
        Guest(service);
        struct Seen {
            bool panel = false, closed = false;
            std::optional<bool> linked;
            std::string name, score, user;
            int money = -1, games = -1, can = -1, readyAt = -1;
            std::pair<int, int> restore, keep;
        } seen;
        OnHome([&](MenuController*) -> engine::Routine {
            StoreKnownAccount(*service, R"({"Money":250,"Games":12,"Tutorial":5,"Lata de Comida":0})", seen.linked);
            co_await Until([&] { return seen.linked.has_value(); });
            co_await Until([] { return PopUpShown() && PopUpShown()->Interactable(); });
            LoginPopUp* p = PopUpShown();
            if (!p) co_return;
            TapOn(p->fbBtn->gameObject());
            co_await Until([p] { return p->restoreDataPanel && p->restoreDataPanel->Interactable(); });
            RestoreDataPanel* panel = p->restoreDataPanel.Get();
            seen.panel = panel && panel->Interactable();
            if (!seen.panel) co_return;
            co_await Frames(60);  // the pop-up's window has gone, the panel is in
            seen.name = panel->usernameText->text();
            seen.score = panel->scoreText->text();
            seen.restore = CentreUp(Child(panel->gameObject(), "RestoreBtn"));
            seen.keep = CentreUp(Child(panel->gameObject(), "NoRestoreBtn"));
            co_await HoldForShot(kPanelShot, seen.readyAt);
            TapOn(Child(panel->gameObject(), "RestoreBtn"));
            co_await Until([] { return PopUpShown() == nullptr; });
            seen.closed = PopUpShown() == nullptr;
            Profile& profile = *GameFlow_Template::i()->Profile;
            seen.user = profile.User->UserId();
            seen.money = CurrencyManager::i()->GetCurrency(CurrencyManager::MONEY);
            seen.games = CurrencyManager::i()->GetCurrency(CurrencyManager::GAMES);
            seen.can = CurrencyManager::i()->GetCurrency(CurrencyManager::BOOSTER_CAN);
            co_await Frames(10);
            engine::Application::Quit();
        });
        ASSERT_EQ(Run(ShotArgs(s, {kPanelShot})), 0);
        ASSERT_TRUE(seen.linked.value_or(false)) << "the known account was not linked";
        EXPECT_LT(seen.readyAt, kPanelShot) << "ready at " << seen.readyAt;
        ASSERT_TRUE(seen.panel);
        EXPECT_EQ(seen.name, "Ana Sol");
        EXPECT_EQ(seen.score, "320");
        EXPECT_TRUE(seen.closed);
        EXPECT_EQ(seen.user, "old-user-9");
        EXPECT_EQ(seen.money, 250);
        EXPECT_EQ(seen.games, 12);
        EXPECT_EQ(seen.can, 1);
        const nlohmann::json dump = Dump();
        EXPECT_TRUE(One(dump, "MenuController")["play"]);
        EXPECT_TRUE(ShowsText(dump, "Ana Sol")) << "the home card shows the restored account";
        const gametest::Shot shot(ShotFile(kPanelShot, std::string("panel-") + s.name));
        ASSERT_TRUE(shot.Loaded());
        const float k = std::min(s.w / 1080.0f, s.h / 1920.0f);
        const int right = s.w / 2 + static_cast<int>(335 * k);
        EXPECT_TRUE(Greenish(shot.AtUp(right, seen.restore.second)));
        EXPECT_TRUE(Orangeish(shot.AtUp(right, seen.keep.second)));
    }
}

TEST_F(LoginRun, TheBackKeyLeavesAsAGuestAndTheHomeConnectShowsThePanelOnItsOwnCanvas) {
    auto service = std::make_shared<TokenSignIn>();
    service->answer = SignedInAccount{"", "Ana Sol", ""};
    Guest(service);
    struct Seen {
        bool leftAsGuest = false, panel = false, backKeyToast = false;
        std::optional<bool> linked;
        int requestsAfterBack = -1, readyAt = -1, moneyBefore = -1, moneyAfter = -1;
        std::pair<int, int> restore, keep;
        std::string uid;
    } seen;
    OnHome([&](MenuController* m) -> engine::Routine {
        StoreKnownAccount(*service, R"({"Money":250})", seen.linked);
        co_await Until([&] { return seen.linked.has_value(); });
        co_await Until([] { return PopUpShown() && PopUpShown()->Interactable(); });
        Soon("key Escape");
        co_await Until([] { return PopUpShown() == nullptr; });
        seen.leftAsGuest = PopUpShown() == nullptr;
        seen.requestsAfterBack = service->requests;
        co_await Until([m] { return m->playButton && m->playButton->Interactable(); });
        // The home screen's connect button: the known account's panel, over the home screen.
        TapOn(m->connectButton->gameObject());
        RestoreDataPanel* panel = nullptr;
        co_await Until([&] {
            for (RestoreDataPanel* p : engine::FindObjectsOfType<RestoreDataPanel>())
                if (p->Interactable() && p->gameObject()->Root()->Name() == RestoreDataPanel::SCREEN_CANVAS) panel = p;
            return panel != nullptr;
        });
        seen.panel = panel != nullptr;
        if (!panel) co_return;
        co_await Frames(60);
        seen.restore = CentreUp(Child(panel->gameObject(), "RestoreBtn"));
        seen.keep = CentreUp(Child(panel->gameObject(), "NoRestoreBtn"));
        co_await HoldForShot(kHomePanelShot, seen.readyAt);
        // The back key is "keep this device's progress": the found account goes on with the
        // coins of this device, and the panel closes.
        seen.moneyBefore = CurrencyManager::i()->GetCurrency(CurrencyManager::MONEY);
        Soon("key Escape");
        co_await Until([panel] { return !panel->gameObject()->ActiveInHierarchy(); });
        co_await Frames(10);
        seen.backKeyToast = m->BackToExit_firstClick;
        {
            Profile& profile = *GameFlow_Template::i()->Profile;
            seen.uid = profile.User ? profile.User->UserId() : "";
        }
        seen.moneyAfter = CurrencyManager::i()->GetCurrency(CurrencyManager::MONEY);
        engine::Application::Quit();
    });
    ASSERT_EQ(Run(ShotArgs(kScreens[0], {kHomePanelShot})), 0);
    ASSERT_TRUE(seen.linked.value_or(false)) << "the known account was not linked";
    EXPECT_LT(seen.readyAt, kHomePanelShot) << "ready at " << seen.readyAt;
    EXPECT_TRUE(seen.leftAsGuest);
    EXPECT_EQ(seen.requestsAfterBack, 0);
    ASSERT_TRUE(seen.panel);
    EXPECT_FALSE(seen.backKeyToast) << "the home screen did not take the back key";
    EXPECT_EQ(seen.uid, "old-user-9") << "the device's progress goes on under the found account";
    EXPECT_EQ(seen.moneyAfter, seen.moneyBefore) << "this device's coins are kept";
    EXPECT_NE(seen.moneyAfter, 250);
    const nlohmann::json dump = Dump();
    EXPECT_TRUE(ShowsText(dump, "Ana Sol")) << "the found account's name on the home screen";
    const gametest::Shot shot(ShotFile(kHomePanelShot, "home-panel"));
    ASSERT_TRUE(shot.Loaded());
    EXPECT_TRUE(Greenish(shot.AtUp(540 + 335, seen.restore.second)));
    EXPECT_TRUE(Orangeish(shot.AtUp(540 + 335, seen.keep.second)));
}

TEST_F(LoginRun, EveryShippedLanguageFitsThePopUpAndThePanel) {
    const Language languages[] = {Language::German,     Language::Spanish, Language::French,
                                  Language::Portuguese, Language::Russian, Language::English};
    auto service = std::make_shared<TokenSignIn>();
    Guest(service);
    std::vector<std::string> overflow;
    int checked = 0;
    OnHome([&](MenuController*) -> engine::Routine {
        co_await Until([] { return PopUpShown() && PopUpShown()->Interactable(); });
        LoginPopUp* p = PopUpShown();
        if (!p) co_return;
        VelmorUser found("old-user-9", "Guillermina Fernández");
        found.SetExp(123456);
        for (Language lang : languages) {
            Localization::ChangeLanguage(lang);
            co_await Frames(2);
            const std::string tag = std::to_string(static_cast<int>(lang)) + " ";
            for (const auto& o : Overflowing(p->gameObject())) overflow.push_back(tag + "pop-up " + o);
            p->restoreDataPanel->Initialize(found, nullptr);
            co_await Frames(40);
            for (const auto& o : Overflowing(p->restoreDataPanel->gameObject())) overflow.push_back(tag + "panel " + o);
            p->restoreDataPanel->ClosePopup();
            co_await Until([p] { return !p->restoreDataPanel->gameObject()->ActiveSelf(); });
            ++checked;
        }
        Localization::ChangeLanguage(Language::English);
        // The home screen's start-up waits for the pop-up: it is closed before the run ends,
        // as a player would, so no start-up command is left waiting at the quit.
        TapOn(p->guestBtn->gameObject());
        co_await Until([] { return PopUpShown() == nullptr; });
        engine::Application::Quit();
    });
    ASSERT_EQ(Run({"--frames", "2000"}), 0);
    EXPECT_EQ(checked, 6);
    EXPECT_TRUE(overflow.empty()) << ::testing::PrintToString(overflow);
}

}  // namespace
