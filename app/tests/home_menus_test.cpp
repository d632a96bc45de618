// The home screen's menus in the real game, headless: the side menu, the settings (the
// older panel too), the connect buttons and the accounts service, a language change and the
// avatar chooser, opened with the mouse or from a routine.
#include "app/tests/HomeFixture.h"

#include <algorithm>

#include "framework/remote/RemoteConfigManager.h"
#include "menus/AvatarPopUp.h"
#include "menus/SettingsPopUp.h"
#include "menus/SettingsMenuPanel.h"
#include "ui/localization/LocalizedComponents.h"
#include "ui/localization/Localization.h"
#include "engine/gfx/RectTransform.h"
#include "online/database/FirebaseDBManager.h"
#include "online/multiplayer/VelmorUsersManager.h"
#include "online/multiplayer/tests/LinkedAccounts.h"
#include "platform/social/SocialSdk.h"
#include "ui/widgets/TButton.h"
#include "ui/popups/PopUps.h"

namespace {

using namespace hometest;

TEST_F(Home, SideMenuSettingsAndChooserOpenWithTheMouse) {
    Returning(3, 4, [](Profile& p) {
        p.User->UnlockedAvatars() = {"Dog001", "Dog002", "Dog003"};
        p.Settings.MasterSoundVolume(0.5f);
        p.Settings.MasterMusicVolume(0.49f);
        // The side menu laid out without a sign-in service (no connect button above settings).
        SignInServices::Install(nullptr);
    });
    // Side menu, its settings button (below the roulette button), close settings, the avatar.
    const std::string script = "300 tap 980 1650\n360 tap 350 1345\n460 tap 990 1425\n540 tap 540 1080\n";
    struct Step {
        int frames;
        const char* what;
    } steps[] = {{340, "side menu"}, {440, "settings"}, {620, "chooser"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        ASSERT_EQ(Run({"--frames", std::to_string(s.frames), "--screenshot", Shot()}, script), 0);
        Keep(std::string("home_") + s.what);
        const nlohmann::json dump = Dump();
        nlohmann::json side = One(dump, "SettingsMenuPanel");
        nlohmann::json settings = One(dump, "SettingsPanelController");
        nlohmann::json chooser = One(dump, "AvatarPopUp");
        const std::string what = s.what;
        if (what == "side menu") {
            EXPECT_TRUE(side["shown"]);
            EXPECT_FALSE(side["connect"]);  // no sign-in service
            Pixel drawer = gametest::PixelAtUp(Shot(), 60, 700);
            EXPECT_GT(drawer.b, drawer.r);
            EXPECT_GT(drawer.r, drawer.g);
        } else if (what == "settings") {
            EXPECT_FALSE(side["shown"]);
            EXPECT_TRUE(settings["active"]);
            // 0.5 shows ON and 0.49 OFF; both stored as 1 and 0 at the opening.
            EXPECT_TRUE(settings["tempSound"]);
            EXPECT_FALSE(settings["tempMusic"]);
            Pixel sound = gametest::PixelAtUp(Shot(), 820, 1195),
                  music = gametest::PixelAtUp(Shot(), 820, 1045);
            EXPECT_GT(sound.g, sound.r + 40);
            EXPECT_TRUE(Greyish(music));
            // English is first in the carousel: only the right arrow.
            EXPECT_EQ(settings["arrows"], (nlohmann::json{false, true}));
        } else {
            EXPECT_EQ(chooser["cells"], 20);
            EXPECT_EQ(chooser["title"], "Choose your dog\n3/20");
        }
    }
}

TEST_F(HomeScripted, TheConnectButtonsSignInThroughTheAccountsService) {
    // The side menu's button, then its connect button; or the home screen's connect button.
    const std::string sideMenu = "300 tap 980 1650\n360 tap 350 1545\n", home = "300 tap 230 90\n";
    struct Case {
        const char* name;
        bool service, refused, known;
        std::string script;
        bool linked, paid, restored, failedToast;
    } cases[] = {
        {"no service", false, false, false, "300 tap 980 1650\n", false, false, false, false},
        {"a new account, home button", true, false, false, home, true, true, false, false},
        {"a new account, side menu", true, false, false, sideMenu, true, true, false, false},
        {"a known account", true, false, true, sideMenu, false, false, true, false},
        {"refused", true, true, false, home, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The embedded database lives as long as the process: each case signs in to a new
        // account of the game's social network (made once the game reaches it, below).
        std::string link;
        for (auto& t : tokens) t();
        tokens.clear();
        menuFrame = -1;
        std::filesystem::remove_all(dir.Path() / "data");  // a guest again
        auto service = std::make_shared<ScriptedSignIn>();
        if (!c.refused) service->answer = SignedInAccount{link, "Ana Sol", ""};
        struct Seen {
            bool homeConnect = false, sideConnect = false, stored = false, toast = false, knownLinked = false;
            int moneyBefore = -1, moneyAfter = -1, fbCoins = -1;
            std::string restoredId, link, name;
        } seen;
        Returning(3, 4, [&](Profile&) {
            // The game's own service is replaced by the scripted one, or removed.
            SignInServices::Install(c.service ? service : nullptr);
            MenuServices::Get().ShowRestoreData = [&](const VelmorUser& found, std::function<void()> doOnClose) {
                seen.restoredId = found.UserId();
                doOnClose();
            };
        });
        OnHome([&](MenuController* m) -> engine::Routine {
            if (c.service && !c.refused) {
                // The social network the account service hosts issues the sign-in's token.
                auto social = platform::social::SocialSdk::Get().Server();
                if (social) service->token = accountstest::IssueToken(*social, "", &link);
                service->answer = SignedInAccount{link, "Ana Sol", ""};
            }
            if (c.known) {
                // Another device's record, linked to this account by the account service.
                VelmorUser old("old-user-1", "Old Name");
                old.SetFacebookID(link);
                accountstest::WriteLinkedRecord(
                    FirebaseDBManager_Template::i(), "old-user-1",
                    *platform::DbValue::Parse(VelmorUsersManager::GetNewUserData(old).dump()), service->token,
                    [&](bool ok) { seen.knownLinked = ok; });
            }
            while (Frame() < 290) co_await engine::NextFrame();
            seen.homeConnect = m->connectButton && m->connectButton->gameObject()->ActiveInHierarchy();
            seen.moneyBefore = CurrencyManager::i()->GetCurrency(CurrencyManager::MONEY);
            seen.fbCoins = RemoteConfigManager::GamePlaySettings().FB_COINS;
            while (Frame() < 340) co_await engine::NextFrame();
            if (SettingsMenuPanel* side = m->settingsMenuPanel.Get())
                seen.sideConnect = side->fbButton && side->fbButton->gameObject()->ActiveInHierarchy();
            while (Frame() < 368) co_await engine::NextFrame();
            for (engine::Label* l : engine::FindObjectsOfType<engine::Label>()) {
                std::string t = l->text();
                std::replace(t.begin(), t.end(), '\n', ' ');
                seen.toast = seen.toast || t == "Your account could not be created. Please try again.";
            }
            while (Frame() < 440) co_await engine::NextFrame();
            Profile& p = *GameFlow_Template::i()->Profile;
            seen.moneyAfter = CurrencyManager::i()->GetCurrency(CurrencyManager::MONEY);
            seen.link = p.User->FacebookID();
            seen.name = p.User->Username();
            FirebaseDBManager_Template::i()->ReadDataAsync(
                VelmorUsersManager::USERS_PATH + p.User->UserId() + "/facebookID",
                [&](platform::DbStatus, platform::DataSnapshot snap) {
                    seen.stored = snap.Exists() && snap.GetRawJsonValue().value_or("") == "\"" + link + "\"";
                });
        });
        ASSERT_EQ(Run({"--frames", "470", "--screenshot", Shot()}, c.script), 0);
        const nlohmann::json dump = Dump();
        // Shown only with a service (the player is a guest).
        EXPECT_EQ(seen.homeConnect, c.service);
        if (c.script == sideMenu || !c.service) {
            EXPECT_EQ(seen.sideConnect, c.service);
        }
        EXPECT_EQ(service->requests, c.service ? 1 : 0);
        EXPECT_EQ(link.empty(), !c.service || c.refused);
        EXPECT_EQ(seen.knownLinked, c.known);
        EXPECT_EQ(seen.link, c.linked ? link : "");
        EXPECT_EQ(seen.name.rfind("Guest ", 0) == 0, !c.linked) << seen.name;
        EXPECT_EQ(seen.stored, c.linked);
        EXPECT_EQ(seen.moneyAfter - seen.moneyBefore, c.paid ? seen.fbCoins : 0);
        EXPECT_GT(seen.fbCoins, 0);
        EXPECT_EQ(seen.restoredId, c.restored ? "old-user-1" : "");
        EXPECT_EQ(seen.toast, c.failedToast);
        // A linked player is offered the connection no more.
        EXPECT_EQ(ActiveAt(dump, "MenuCanvas/ConnectButton"), c.service && !c.linked);
        if (c.linked) {
            EXPECT_TRUE(ShowsText(dump, "Ana Sol"));
        }
        SignInServices::Install(nullptr);
    }
}

TEST_F(HomeScripted, ALanguageChangeRetranslatesAndDiscardsTheSessionOnce) {
    struct Seen {
        float sound = -1, music = -1;
        bool opened = false, spanishTitle = false;
        int discards = -1, discardsAfterToggle = -1;
        Language chosen = Language::English;
    } seen;
    Returning(3, 4, [](Profile& p) {
        p.Settings.MasterSoundVolume(0.5f);
        p.Settings.MasterMusicVolume(0.49f);
    });
    OnHome([&](MenuController*) -> engine::Routine {
        co_await Frames(30);
        PopUp_Template::ShowAdvancedPopUp(PopUp::SETTINGS_ADV_POPUP);
        auto* c = engine::FindObjectOfType<SettingsPanelController>();
        if (!c) co_return;
        seen.opened = true;
        // Stored as 1 and 0 at the opening, before anything is touched.
        Profile& p = *GameFlow_Template::i()->Profile;
        seen.sound = p.Settings.MasterSoundVolume();
        seen.music = p.Settings.MasterMusicVolume();
        co_await Frames(30);
        for (auto& [lang, slate] : c->lang_Dict)
            if (lang == Language::Spanish) c->Button_ChangeLanguage(slate.Get());
        co_await Frames(2);
        nlohmann::json j;
        c->DumpState(j);
        seen.discards = j["discards"];
        for (LocalizationText* t : engine::FindObjectsOfType<LocalizationText>())
            if (t->Key == "<SETTINGS>" && t->text() == "Ajustes") seen.spanishTitle = true;
        c->Button_Sound();  // a later toggle does not discard the session again
        co_await Frames(2);
        nlohmann::json k;
        c->DumpState(k);
        seen.discardsAfterToggle = k["discards"];
        seen.chosen = p.Settings.ChosenLanguage;
    });
    ASSERT_EQ(Run({"--frames", "420"}), 0);
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.sound, 1.0f);
    EXPECT_EQ(seen.music, 0.0f);
    EXPECT_TRUE(seen.spanishTitle);
    EXPECT_EQ(seen.discards, 1);
    EXPECT_EQ(seen.discardsAfterToggle, 1);
    EXPECT_EQ(seen.chosen, Language::Spanish);
}

TEST_F(HomeScripted, TheChooserIgnoresLockedCellsAndKeepsItsCells) {
    struct Seen {
        bool opened = false;
        int cells = -1, cellsAgain = -1, objects = -1, objectsAgain = -1;
        std::string afterLocked, afterChoice;
        float chosenScale = 0, otherScale = 0;
    } seen;
    Returning(3, 4, [](Profile& p) { p.User->UnlockedAvatars() = {"Dog001", "Dog002", "Dog003"}; });
    OnHome([&](MenuController* m) -> engine::Routine {
        co_await Frames(30);
        m->ShowAvatarPopUp();
        auto* a = engine::FindObjectOfType<AvatarPopUp>();
        if (!a || !a->avatarsUIPool) co_return;
        seen.opened = true;
        seen.cells = a->Cells();
        seen.objects = static_cast<int>(engine::FindObjectsOfType<AvatarUI>(true).size());
        co_await Frames(30);
        auto& cells = a->avatarsUIPool->pool;
        AvatarUI* locked = cells[5].Get();
        AvatarUI* second = cells[1].Get();
        // A locked cell chooses nothing, even when its click handler runs.
        if (locked && locked->button) locked->button->OnClick.Invoke();
        seen.afterLocked = GameFlow_Template::i()->Profile->User->AvatarName();
        if (second) second->SelectAvatar();
        co_await Frames(20);
        seen.afterChoice = GameFlow_Template::i()->Profile->User->AvatarName();
        seen.chosenScale = engine::RectTransform::Of(second->background->gameObject())->localScale.x;
        seen.otherScale = engine::RectTransform::Of(cells[0]->background->gameObject())->localScale.x;
        a->ClosePopUp();
        co_await Frames(40);
        m->ShowAvatarPopUp();
        seen.cellsAgain = a->Cells();
        seen.objectsAgain = static_cast<int>(engine::FindObjectsOfType<AvatarUI>(true).size());
    });
    ASSERT_EQ(Run({"--frames", "480"}), 0);
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.cells, 20);
    EXPECT_EQ(seen.afterLocked, "Dog001");
    EXPECT_EQ(seen.afterChoice, "Dog002");
    EXPECT_NEAR(seen.chosenScale, 1.1f, 1e-4);
    EXPECT_NEAR(seen.otherScale, 1.0f, 1e-4);
    EXPECT_EQ(seen.cellsAgain, 20);
    EXPECT_EQ(seen.objectsAgain, seen.objects);
}


TEST_F(Home, TheOlderSettingsPanelCyclesLanguagesAndSwitchesTheSound) {
    // Open, the language button twice, the sound switch, then a press on the blocker beside
    // the panel closes it.
    const std::string script =
        "200 tap 540 260\n260 tap 540 960\n300 tap 540 960\n340 tap 770 1270\n400 tap 540 200\n";
    struct Step {
        int frames;
        bool open;
        int languageIndex;
        float sound;
    } steps[] = {{250, true, 0, 1.0f}, {320, true, 2, 1.0f}, {380, true, 2, 0.0f}, {440, false, 2, 0.0f}};
    for (const Step& st : steps) {
        SCOPED_TRACE(st.frames);
        std::filesystem::remove_all(dir.Path() / "data");  // each run starts from the same profile
        ASSERT_EQ(Run({"--frames", std::to_string(st.frames), "--scene", "SettingsManagerTest"}, script), 0);
        nlohmann::json m = One(Dump(), "SettingsManager");
        EXPECT_EQ(m["open"], st.open);
        EXPECT_EQ(m["languageIndex"], st.languageIndex);
        EXPECT_EQ(m["sound"], st.sound);
        if (st.languageIndex == 2) {
            EXPECT_EQ(m["language"], "French");
        }
    }
}

TEST_F(Home, TheChooserGreysTheLockedAvatarsAndIgnoresTapsOnThem) {
    // 3 of the 20 avatars unlocked: the avatar opens the chooser, then every locked cell is
    // tapped; in the second run the third avatar is tapped afterwards.
    std::string taps = "300 tap 540 1080\n";
    for (int n = 3; n < 20; ++n)
        taps += std::to_string(360 + 5 * n) + " tap " + std::to_string(ChooserCell(n).first) + " " +
                std::to_string(ChooserCell(n).second) + "\n";
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> chosen;
    } cases[] = {
        {"locked taps", taps, {"Dog001"}},
        {"then an unlocked one", taps + "480 tap " + std::to_string(ChooserCell(2).first) + " " +
                                     std::to_string(ChooserCell(2).second) + "\n",
         {"Dog001", "Dog003"}},
    };
    for (const Case& r : cases) {
        SCOPED_TRACE(r.name);
        Afresh();
        std::vector<std::string> chosen;
        Returning(3, 4, [](Profile& p) { p.User->UnlockedAvatars() = {"Dog001", "Dog002", "Dog003"}; });
        // The opening announces the current avatar; every choice announces itself.
        Listen<GEvent_OnAvatarSelected>([&](GEvent_OnAvatarSelected& e) { chosen.push_back(e.avatarName); });
        ASSERT_EQ(Run({"--frames", "520", "--screenshot", Shot()}, r.script), 0);
        Keep(std::string("chooser_") + r.name);
        const nlohmann::json dump = Dump();
        EXPECT_EQ(chosen, r.chosen);
        EXPECT_EQ(One(dump, "AvatarPopUp")["title"], "Choose your dog\n3/20");
        EXPECT_EQ(One(dump, "HomeArenaCard")["avatar"], r.chosen.back());
        // The player card (no photo) shows the chosen avatar too.
        int cardPhotos = 0;
        for (const auto& sc : dump["scenes"])
            for (const auto& o : sc["objects"])
                if (o["path"] == "MenuCanvas/PlayerCard/PhotoFrame/Photo")
                    for (const auto& c : o["components"])
                        if (c["type"] == "engine::Image") {
                            ++cardPhotos;
                            EXPECT_EQ(c["sprite"], r.chosen.back());
                        }
        EXPECT_EQ(cardPhotos, 1);
        int lockedCells = 0;
        for (const auto& [path, cell] : Components(dump, "AvatarUI"))
            if (cell["inUse"] && cell["locked"]) ++lockedCells;
        EXPECT_EQ(lockedCells, 17);
        // A locked cell's background is grey, an unlocked one keeps its purple; the chosen one
        // carries the gold tag.
        const gametest::Shot shot(Shot());
        const int selected = r.chosen.back() == "Dog003" ? 2 : 0;
        for (int n = 0; n < 20; ++n) {
            const auto [x, y] = ChooserCell(n);
            const Pixel p = shot.AtUp(x - 60, y - 65);
            SCOPED_TRACE(n);
            if (n == selected) {
                const Pixel tag = shot.AtUp(x - 40, y - 71);
                EXPECT_GT(tag.r, 200);
                EXPECT_GT(tag.g, 150);
                EXPECT_LT(tag.b, 120);
            } else if (n < 3) {
                EXPECT_GT(p.b, p.g + 40);
            } else {
                EXPECT_TRUE(Greyish(p)) << p.r << "," << p.g << "," << p.b;
            }
        }
    }
}

}  // namespace
