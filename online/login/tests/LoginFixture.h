#pragma once

// The login pop-up and the restore panel on a headless engine with the presentation layer:
// the embedded database, the multiplayer facade over it, a profile with balances and a
// currency manager, the English texts the screens show, and a scripted sign-in whose tokens
// the account service beside the database issues.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/MainThread.h"
#include "engine/Resources.h"
#include "engine/gfx/UISystem.h"
#include "framework/BackKey.h"
#include "framework/GEvents.h"
#include "framework/remote/RemoteConfigManager.h"
#include "framework/remote/RemoteConfig_Profile.h"
#include "online/database/tests/DbManagerFixture.h"
#include "online/login/LoginPopUp.h"
#include "online/login/RestoreDataPanel.h"
#include "online/login/tests/SocialSignIn.h"
#include "online/multiplayer/ISignInService.h"
#include "online/multiplayer/VelmorMultiplayer.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "ui/localization/tests/InstallTable.h"

namespace logintest {

// Sign-ins answered with a token of the social network the account service hosts.
using ScriptedSignIn = socialtest::TokenSignIn;

inline const char* kTexts =
    "KEY,EN\n"
    "<GET>,Get #1#\n"
    "<NO_INTERNET>,No internet connection\n"
    "<REGISTER_USER_FAILED>,Your account could not be created. Please try again.\n"
    "<RESTORE_FAILED>,Your saved data could not be read. Please try again.\n";

class LoginTest : public DbManagerFixture {
  protected:
    void SetUp() override {
        VelmorMultiplayer::ResetStaticState();
        DbManagerFixture::SetUp();
        engine::UISystem::Get().Install(engine_);
        InstallTable(kTexts, Language::English, false);
        ProfileServices::Reset();
        experience.EXP_TO_NEXT_LEVEL = {50, 100, 300, 700, 1500};
        ProfileServices::Get().Experience = [this] { return &experience; };
        ProfileServices::Get().CurrentProfile = [this] { return &profile; };
        RemoteConfigManager_Template::Profile_RCSettings = std::make_shared<RemoteConfig_Profile>();
        gamePlay = std::make_shared<GamePlay_RCSettings>();
        gamePlay->FB_COINS = 150;
        RemoteConfigManager_Template::Profile_RCSettings->RC_GamePlaySettings = gamePlay;
        profile.Currency = SerializedCurrencyDictionary();
        profile.Currency->Set(CurrencyManager::MONEY, 40);
        profile.Currency->Set(CurrencyManager::GAMES, 3);
        profile.Currency->Set(CurrencyManager::TUTORIAL, 4);
        profile.Currency->Set(CurrencyManager::ROULETTE, 2);
        profile.Currency->Set(CurrencyManager::BOOSTER_CAN, 0);
        profile.Currency->Set(CurrencyManager::BOOSTER_VACUUM, 6);
        profile.Currency->Set(CurrencyManager::BOOSTER_KING_DOG, 2);
        profile.CurrentRank(2);
        profile.CurrentExp(160);
        VelmorUser me("guest-own-id", "Guest 0007");
        me.SetExp(160);
        me.UnlockedBoosters() = {CurrencyManager::BOOSTER_CAN, CurrencyManager::BOOSTER_VACUUM};
        profile.User = me;
        host_ = engine::GameObject::Create("Host");
        host_->AddComponent<CurrencyManager>();
        mp = host_->AddComponent<VelmorMultiplayer>();
        BackKey::OnPress.Clear();
        LoginPopUp::DoOnClose = nullptr;
    }
    void TearDown() override {
        SignInServices::Install(nullptr);
        LoginPopUpServices::Reset();
        RestoreDataServices::Reset();
        LoginPopUp::DoOnClose = nullptr;
        engine::Application::SetReachabilityOverride(-1);
        if (popUpRoot_) engine::Destroy(popUpRoot_);
        DbManagerFixture::TearDown();
        BackKey::OnPress.Clear();
        engine::UISystem::Get().Uninstall();
        RemoteConfigManager_Template::Profile_RCSettings.reset();
        ProfileServices::Reset();
        VelmorMultiplayer::ResetStaticState();
    }
    // The database and the facade's directory over it; the database is reached as the
    // guest's own login, as the account service made it with the guest.
    FirebaseDBManager* OpenDb() {
        FirebaseDBManager* db = AddDb(host_);
        EXPECT_TRUE(ActAs(db, profile.User->UserId()));
        mp->Initialize();
        return db;
    }
    // Another device's data, written there under its own login.
    void Write(const std::string& path, const std::string& json) {
        ASSERT_TRUE(dbtest::Seed(*FirebaseDBManager_Template::i(), path, *platform::DbValue::Parse(json)));
    }
    // Another device's account in the directory: its record, and its balances when given; its
    // login is kept here, as the account service's look-up that finds the account leaves it.
    VelmorUser StoreAccount(const std::string& id, const std::string& link, int exp,
                            const std::string& currencies = "") {
        VelmorUser old(id, "Ana Sol");
        old.SetFacebookID(link);
        old.SetExp(exp);
        old.SetPhotoURL("");
        nlohmann::ordered_json record = VelmorUsersManager::GetNewUserData(old);
        record.erase("currencies");
        Write(VelmorUsersManager::USERS_PATH + id, record.dump());
        if (!currencies.empty()) Write(VelmorUsersManager::USERS_PATH + id + "/currencies", currencies);
        EXPECT_TRUE(dbtest::KeepLogin(*FirebaseDBManager_Template::i(), id));
        return old;
    }
    // Another device's account that signed in with the social account `accountId`: its record
    // (and balances) as StoreAccount writes them, linked to the account by the account service.
    VelmorUser StoreLinkedAccount(const std::string& id, const std::string& accountId, int exp,
                                  const std::string& currencies = "") {
        VelmorUser old(id, "Ana Sol");
        old.SetFacebookID(accountId);
        old.SetExp(exp);
        old.SetPhotoURL("");
        nlohmann::ordered_json record = VelmorUsersManager::GetNewUserData(old);
        record.erase("currencies");
        if (!currencies.empty()) record["currencies"] = nlohmann::ordered_json::parse(currencies);
        std::optional<bool> linked;
        socialtest::StoreLinkedAccount(id, record, accountId, [&](bool ok) { linked = ok; });
        EXPECT_TRUE(RunUntil([&] { return linked.has_value(); }));
        EXPECT_TRUE(linked.value_or(false)) << "the account service did not link " << id;
        return old;
    }
    // A new account of the social network the account service hosts (its id).
    std::string NewSocialAccount() {
        auto account = socialtest::NewAccount();
        EXPECT_TRUE(account) << "the social network made no account";
        return account ? account->id : std::string();
    }
    // Runs frames until the condition holds (false after many frames).
    template <class F>
    bool Frames(F done, int most = 600) {
        for (int i = 0; i < most && !done(); ++i) {
            engine_.RunFrame();
            engine::MainThreadQueue::Get().Drain();
        }
        return done();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine_.RunFrame();
            engine::MainThreadQueue::Get().Drain();
        }
    }
    int Balance(const std::string& key) { return CurrencyManager::i()->GetCurrency(key); }
    // An instance of a registered template, active (as the pop-up manager shows pop-ups).
    engine::GameObject* Spawn(const char* templ) {
        RegisterLoginPopUp();
        engine::GameObject* prefab = engine::Resources::LoadTemplate(templ);
        EXPECT_NE(prefab, nullptr) << templ;
        if (!prefab) return nullptr;
        prefab->SetActive(false);
        popUpRoot_ = engine::Instantiate(prefab);
        popUpRoot_->SetActive(true);
        return popUpRoot_;
    }

    Profile profile{1};
    Experience_RCSettings experience;
    std::shared_ptr<GamePlay_RCSettings> gamePlay;
    VelmorMultiplayer* mp = nullptr;
    engine::GameObject* popUpRoot_ = nullptr;
};

}  // namespace logintest
