#pragma once

// The per-player statistics: games won and lost, boosters used, bought and shown, special
// offers shown and bought, running out of boosters, and a snapshot of coins, games, avatars,
// trophies and premium-booster stock. The record lives in the profile (UserDBAnalytics) and is
// copied whole to "analytics/" + the player's user id whenever a statistics event asks for it.
//
//   GEvent_OnLaunchAnalytic e;                 // from the analytics facade, the duel, ...
//   e.type = DBAnalyticsTypes::BOOSTER_USED;
//   e.sendToDB = false;                        // counted now, written with the next event
//   e.FireEvent();
//
// Module "DatabaseAnalytics" (registered by RegisterAnalyticsModules).

#include <string>
#include <vector>

#include "framework/GEvent.h"
#include "framework/GEvents.h"
#include "framework/Singleton.h"
#include "framework/VelmorInitializer.h"

class Profile;
struct UserDBAnalytics;

class DatabaseAnalyticsManager
    : public engine::ComponentT<DatabaseAnalyticsManager, Singleton<DatabaseAnalyticsManager>> {
  public:
    static constexpr const char* ANALYTICS_PATH = "analytics/";

    DatabaseAnalyticsManager() = default;
    DatabaseAnalyticsManager(const DatabaseAnalyticsManager& other) : ComponentT(other) {}
    ~DatabaseAnalyticsManager() override;

    // Hears GEvent_OnLaunchAnalytic for the rest of the run, then InitializeDictionaries.
    void Initialize();
    // Gives the booster and offer maps their keys at 0 where they are missing or empty.
    void InitializeDictionaries();
    void OnLaunchAnalyticListener(const GEvent_OnLaunchAnalytic& e);
    void AddAnalytic(DBAnalyticsTypes type, const std::string& eventID);
    // Coins, games, avatars, trophies and premium-booster stock from the profile.
    void RefreshSnapshot();
    // "analytics/" + user id, the whole record; nothing without a user id.
    void WriteInFirebaseDB();

    // The premium boosters' names without blanks, in registry order.
    static std::vector<std::string> PremiumBoosterKeys();

    int Writes() const { return writes_; }
    void DumpState(nlohmann::json& out) const override;

  private:
    UserDBAnalytics* Record() const;
    GEventListenerToken token_{};
    int writes_ = 0;
};

class DatabaseAnalyticsInitializer : public VelmorInitializerT<DatabaseAnalyticsInitializer> {
  public:
    static constexpr const char* Name = "DatabaseAnalytics";
    static constexpr bool isRequiredVelmor = false;
    static constexpr const char* ScriptingSymbol = "VM_DBA";
    static std::vector<std::string> Dependencies() {
        return {"GameFlow: Data Load", "Remote Config"};
    }
    void Initialize(VelmorInitParameters parameters) override;
};
