#pragma once

// The booster pop-up on a portrait screen of its own: the engine, the remote settings, a player
// with its boosters and currencies (a live CurrencyManager over them), and the pop-up built
// under a canvas. A test's SetUp composes the steps it needs, in this order:
//
//   StartEngine();
//   UseRemoteSettings(BoosterPrices(3), TutorialLevels(2, 3));
//   UsePlayer({"Lata de Comida", "Aspirador"}, 1, {{"Money", 0}, {"Tutorial", 2}});
//   BuildPopUp(false);         // or BuildPopUpTree() for a stand-in of its tree
//
// TearDown takes the engine down and clears every hook and setting the steps filled.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Engine.h"
#include "engine/Screen.h"
#include "engine/gfx/Canvas.h"
#include "engine/gfx/UISystem.h"
#include "framework/remote/RemoteConfigManager.h"
#include "framework/remote/RemoteConfig_Profile.h"
#include "framework/time/TimeSystem.h"
#include "matchscreen/BoostersPopUp.h"
#include "matchscreen/MatchServices.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "ui/widgets/Builders.h"

class BoostersPopUpFixture : public ::testing::Test {
  protected:
    using Currencies = std::vector<std::pair<std::string, int>>;

    void TearDown() override {
        engine::UISystem::Get().Uninstall();
        eng.reset();
        ProfileServices::Reset();
        RemoteConfigManager_Template::Profile_RCSettings = nullptr;
        BoosterSelectionServices::Reset();
        TimeSystem::OnTimerOnlineUpdate.Clear();
        MatchServices::Reset();
    }

    // A 1080 x 1920 screen with its engine; the match screen's and the pop-up's hooks cleared.
    void StartEngine() {
        engine::Screen::Configure(1080, 1920, 0);
        engine::UIScreen::Set(1080, 1920, 0);
        eng = std::make_unique<engine::Engine>();
        engine::UISystem::Get().Install(*eng);
        MatchServices::Reset();
        BoosterSelectionServices::Reset();
    }

    // The four gold boosters' prices; `amount` units for a purchase.
    static std::shared_ptr<InternalAds_RCSettings> BoosterPrices(int amount = 0) {
        auto ads = std::make_shared<InternalAds_RCSettings>();
        ads->BOOSTERS_PRICE._keys = {"King Dog", "Frisbee", "Ovni", "Agujero Negro"};
        ads->BOOSTERS_PRICE._values = {200, 150, 250, 300};
        ads->BOOSTERS_AMOUNT = amount;
        return ads;
    }
    // The tutorial steps of the booster pop-up's lesson and of the booster match.
    static std::shared_ptr<Tutorials_RCSettings> TutorialLevels(int menu, int gameplay) {
        auto tut = std::make_shared<Tutorials_RCSettings>();
        tut->BOOSTERS_MENU_TUTORIAL_LEVEL = menu;
        tut->BOOSTERS_GAMEPLAY_TUTORIAL_LEVEL = gameplay;
        return tut;
    }
    // The profile's remote settings: these two records (null leaves a record out).
    void UseRemoteSettings(std::shared_ptr<InternalAds_RCSettings> ads,
                           std::shared_ptr<Tutorials_RCSettings> tutorials) {
        auto rc = std::make_shared<RemoteConfig_Profile>();
        if (ads) rc->RC_InternalAdsSettings = std::move(ads);
        if (tutorials) rc->RC_TutorialsSettings = std::move(tutorials);
        RemoteConfigManager_Template::Profile_RCSettings = rc;
    }

    // The player "me" at `rank` with these boosters unlocked and these currencies to start
    // with; the profile hooks answer with it and with `now` as the online time.
    void UsePlayer(std::vector<std::string> unlocked, int rank, const Currencies& currencies) {
        profile.User = VelmorUser("me", "Me");
        profile.User->UnlockedBoosters() = std::move(unlocked);
        profile.CurrentRank(rank);
        auto settings = std::make_shared<CurrencySettings>();
        for (const auto& [k, v] : currencies) settings->InitialCurrencies.Set(k, v);
        profile.Currency = SerializedCurrencyDictionary();
        for (const auto& [k, v] : settings->InitialCurrencies) profile.Currency->Set(k, v);
        ProfileServices::Get().CurrentProfile = [this] { return &profile; };
        ProfileServices::Get().PushUserRecord = [] {};
        ProfileServices::Get().OnlineTime = [this](std::function<void(const DateTime_Online&)> fn) { fn(now); };
        manager = engine::GameObject::Create("Currency")->AddComponent<CurrencyManager>();
        manager->Initialize(settings);
        now = DateTime_Online(DateTime(2026, 1, 1, 12, 0, 0), DateTime(2026, 1, 1, 12, 0, 0),
                              DateTime(2026, 1, 1, 12, 0, 0));
    }

    // The pop-up on a new root "PopUpCanvas": a plain canvas, or with `screenCanvas` a screen
    // canvas at the pop-ups' sorting order, as the game shows it.
    void BuildPopUp(bool screenCanvas) {
        auto* root = engine::GameObject::Create("PopUpCanvas");
        if (screenCanvas) widgets::AddScreenCanvas(root, 500);
        else root->AddComponent<engine::Canvas>();
        root->SetActive(false);
        popup = root->AddComponent<BoostersPopUp>();
        root->SetActive(true);
    }

    // A stand-in for the pop-up's tree, for what is built inside it: the root "BoostersPopUp" on a
    // screen canvas at the pop-ups' sorting order, with its full-screen "MainPanel" (`panel`).
    engine::GameObject* BuildPopUpTree() {
        engine::GameObject* root = engine::GameObject::Create("BoostersPopUp");
        widgets::AddScreenCanvas(root, 500);
        panel = widgets::Stretch("MainPanel", root);
        return root;
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) eng->RunFrame();
    }

    std::unique_ptr<engine::Engine> eng;
    Profile profile{4};
    CurrencyManager* manager = nullptr;
    BoostersPopUp* popup = nullptr;
    engine::GameObject* panel = nullptr;
    DateTime_Online now;
};
