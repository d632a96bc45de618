// The login pop-up in the window (not headless): a guest's home visit opens it; the mouse on
// its connect button finds a known account and opens the restore panel, whose restore button
// takes the account over. Each run ends once the screen to check is showing, so its final
// screenshot is that screen. Registered to run under xvfb-run.
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/tests/GameRun.h"
#include "app/tests/WindowRun.h"
#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/MainThread.h"
#include "engine/Routine.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/gfx/RectTransform.h"
#include "engine/tests/TempDir.h"
#include "framework/GEvents.h"
#include "framework/remote/RemoteConfigManager.h"
#include "framework/remote/RemoteConfig_Profile.h"
#include "framework/save/CipherSettings.h"
#include "gameflow/flow/GameFlow.h"
#include "menus/MenuController.h"
#include "online/database/FirebaseDBManager.h"
#include "online/login/LoginPopUp.h"
#include "online/login/RestoreDataPanel.h"
#include "online/login/tests/SocialSignIn.h"
#include "online/multiplayer/ISignInService.h"
#include "online/multiplayer/VelmorUsersManager.h"
#include "player/profile/CurrencyManager.h"
#include "ui/widgets/TButton.h"

namespace {

using namespace windowtest;

LoginPopUp* PopUpShown() { return Shown<LoginPopUp>(); }

engine::GameObject* Button(engine::GameObject* root, const std::string& name) {
    for (TButton* b : root->GetComponentsInChildren<TButton>(true))
        if (b->gameObject()->Name() == name) return b->gameObject();
    return nullptr;
}

enum class Until_ { PopUp, Panel, Restored };

struct Outcome {
    bool reached = false;
    std::optional<bool> linked;
    std::string user;
    int money = -1;
};

// One windowed run of a guest at three games, ended at `stop`.
Outcome RunTo(Until_ stop, WindowGame& game) {
    Outcome out;
    auto service = std::make_shared<socialtest::TokenSignIn>();
    service->answer = SignedInAccount{"", "Ana Sol", ""};
    HomeRun run;
    run.seed = [service] {
        GameFlow_Template::i()->Profile->CurrentRank(3);
        CurrencyManager::i()->SetCurrency(CurrencyManager::TUTORIAL, 4);
        CurrencyManager::i()->SetCurrency(CurrencyManager::GAMES, 3);
        RemoteConfigManager_Template::Profile_RCSettings->RC_GamePlaySettings->FB_LOGIN_LEVELS = {3};
        SignInServices::Install(service);
    };
    run.script = [&out, stop, service](MenuController*) -> engine::Routine {
        // Another device's account, linked to a social account by the account service; the
        // player signs in as that account.
        auto account = socialtest::NewAccount();
        if (!account) {
            out.linked = false;
            engine::Application::Quit();
            co_return;
        }
        service->answer->userId = account->id;
        VelmorUser old("old-window-user", "Ana Sol");
        old.SetFacebookID(account->id);
        old.SetExp(320);
        nlohmann::ordered_json record = VelmorUsersManager::GetNewUserData(old);
        record["currencies"] = {{"Money", 250}, {"Games", 12}};
        socialtest::StoreLinkedAccount("old-window-user", record, account->id,
                                       [&out](bool ok) { out.linked = ok; });
        co_await Until([&out] { return out.linked.has_value(); });
        co_await Until([] { return PopUpShown() && PopUpShown()->Interactable(); });
        LoginPopUp* p = PopUpShown();
        if (stop == Until_::PopUp) {
            out.reached = true;
            engine::Application::Quit();
            co_return;
        }
        ClickOn(p->fbBtn->gameObject());
        co_await Until([p] { return p->restoreDataPanel && p->restoreDataPanel->Interactable(); });
        RestoreDataPanel* panel = p->restoreDataPanel.Get();
        // The pop-up's window out, the panel in.
        co_await Wait(90);
        if (stop == Until_::Panel) {
            out.reached = true;
            engine::Application::Quit();
            co_return;
        }
        ClickOn(Button(panel->gameObject(), "RestoreBtn"));
        co_await Until([] { return PopUpShown() == nullptr; });
        out.reached = true;
        out.user = GameFlow_Template::i()->Profile->User->UserId();
        out.money = CurrencyManager::i()->GetCurrency(CurrencyManager::MONEY);
        engine::Application::Quit();
    };
    EXPECT_EQ(game.Run(run), 0);
    SignInServices::Install(nullptr);
    return out;
}

bool Bluish(gametest::Pixel p) { return p.b > p.r + 60 && p.b > 150; }
bool Greenish(gametest::Pixel p) { return p.g > p.r + 40 && p.g > p.b + 30; }
bool Orangeish(gametest::Pixel p) { return p.r > 200 && p.g > 80 && p.g < 200 && p.b < 90; }
bool LightGrey(gametest::Pixel p) { return std::abs(p.r - p.b) < 40 && std::abs(p.r - p.g) < 40 && p.r > 100; }

TEST(GameWindowLogin, TheMouseConnectsAKnownAccountAndRestoresItThroughThePanel) {
    ASSERT_TRUE(HasDisplay()) << "needs an X display (run under xvfb-run)";
    // The button centres as laid out on the 1080×1920 window (x right of the captions).
    const float kRight = 335;
    {
        SCOPED_TRACE("the pop-up");
        WindowGame popUp;
        const Outcome o = RunTo(Until_::PopUp, popUp);
        ASSERT_TRUE(o.linked.value_or(false)) << "the known account was not linked";
        ASSERT_TRUE(o.reached);
        const nlohmann::json dump = popUp.Dump();
        const nlohmann::json p = gametest::RequireComponent(dump, "LoginPopUp");
        EXPECT_EQ(p["state"], "open");
        EXPECT_TRUE(p["interactable"].get<bool>());
        const gametest::Shot s(popUp.shot);
        ASSERT_TRUE(s.Loaded());
        EXPECT_EQ(s.Width(), 1080);
        // Connect at 330 below the window's centre, the guest button at 530 (origin bottom left).
        EXPECT_TRUE(Bluish(s.AtUp(540 + kRight, 960 - 330)));
        EXPECT_TRUE(LightGrey(s.AtUp(540 + kRight, 960 - 530)));
    }
    {
        SCOPED_TRACE("the restore panel");
        WindowGame panelRun;
        const Outcome o = RunTo(Until_::Panel, panelRun);
        ASSERT_TRUE(o.linked.value_or(false)) << "the known account was not linked";
        ASSERT_TRUE(o.reached);
        const nlohmann::json dump = panelRun.Dump();
        const nlohmann::json panel = gametest::RequireComponent(dump, "RestoreDataPanel");
        EXPECT_EQ(panel["state"], "shown");
        EXPECT_EQ(panel["name"], "Ana Sol");
        EXPECT_EQ(panel["score"], "320");
        EXPECT_EQ(gametest::RequireComponent(dump, "LoginPopUp")["state"], "restoring");
        const gametest::Shot s(panelRun.shot);
        ASSERT_TRUE(s.Loaded());
        // The panel's window sits 20 above the centre; restore 290 below that, keep 470.
        EXPECT_TRUE(Greenish(s.AtUp(540 + kRight, 980 - 290)));
        EXPECT_TRUE(Orangeish(s.AtUp(540 + kRight, 980 - 470)));
    }
    {
        SCOPED_TRACE("restored");
        WindowGame restored;
        const Outcome o = RunTo(Until_::Restored, restored);
        ASSERT_TRUE(o.linked.value_or(false)) << "the known account was not linked";
        ASSERT_TRUE(o.reached);
        EXPECT_EQ(o.user, "old-window-user");
        EXPECT_EQ(o.money, 250);
        const nlohmann::json dump = restored.Dump();
        EXPECT_EQ(gametest::RequireComponent(dump, "LoginPopUp")["state"], "closed");
        EXPECT_TRUE(gametest::ShowsText(dump, "Ana Sol"));
    }
}

}  // namespace
