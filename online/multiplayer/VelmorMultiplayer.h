#pragma once

// The multiplayer facade (module "Multiplayer"): the guest account, the online queue, the
// match-record exchange and the computer opponents, reached through VelmorMultiplayer::i().
//
//   VelmorMultiplayer::i()->CreateNewGuestUser([] { ... }, [] { ... });  // one of the two runs
//   VelmorMultiplayer::i()->AddPlayerToQueue();   // rank 1: the coach after "COACH_WAIT_TIME"
//   // ... GEvent_OnMatchGameFoundSuccess, then VelmorMultiplayer::CurrentMatch()
//
// The facade is the duel's record sink: every local action of an online match is merged
// into "games/{id}/data". Start-up (Initialize): the user directory, matchmaking (which
// removes a stale assignment), the silent sign-in when an access token is saved, the
// match-record exchange, then the opponent generator. Everything runs on the main thread.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "framework/GEvent.h"
#include "online/opponents/BotGenerator.h"
#include "match3/duel/DuelHost.h"
#include "online/exchange/MatchDataManager.h"
#include "online/exchange/MatchmakingManager.h"
#include "match3/records/GameData.h"
#include "player/user/VelmorUser.h"
#include "online/multiplayer/VelmorUsersManager.h"
#include "online/multiplayer/ISignInService.h"
#include "platform/social/SocialSdk.h"

class Profile;

class VelmorMultiplayer : public engine::ComponentT<VelmorMultiplayer>, public IMatchRecordSink {
  public:
    static VelmorMultiplayer* i() { return _instance; }
    static constexpr const char* COUNT_PATH = "users/count";


    // The start-up order; a second call reuses the components (only the opponent
    // generator is made anew).
    void Initialize();

    // Asks the directory's counter for a guest name; on success the record becomes the
    // profile's (AssignUser) and `completed` runs, otherwise `failed`.
    void CreateNewGuestUser(std::function<void()> completed, std::function<void()> failed);
    void AssignUser(const VelmorUser& user);

    // --- Account flows (VelmorMultiplayer_Accounts.cpp) ---------------------------------
    // The saved social access token (the credential store's); empty when none.
    static std::string AccessTokenFB();
    // Interactive social sign-in through the installed ISignInService. An account the
    // directory already knows: `completed` gets its record and nothing changes (the caller
    // offers the restore). A new one: the profile's record is linked to it (name, link id,
    // photo), registered, and `completed` gets none. Any failure (the sign-in, the look-up,
    // the write) runs `failed`.
    void SignIn(std::function<void(std::optional<VelmorUser>)> completed, std::function<void()> failed);
    // Makes the record the profile's (AssignUser).
    void LoginUser(const VelmorUser& record);
    // Silent resolution of the account signed in at start-up (no actions).
    void LoginUser(const SignedInAccount& account);
    void LoginUserWithFacebookID(const std::string& facebookID,
                                 std::function<void(std::optional<VelmorUser>)> completed,
                                 std::function<void()> failed);
    // The profile's own record: kept (with its fresh "lastConnection"). Another account's
    // record is never taken silently: it waits as PendingRestore() for the home screen's
    // restore offer. None: the profile's record is linked to the signed-in account and written.
    void OnLoginCompleted(std::optional<VelmorUser> record,
                          std::function<void(std::optional<VelmorUser>)> completed,
                          std::function<void()> failed);
    void OnFacebookAuthCompleted(const SignedInAccount& account,
                                 std::function<void(std::optional<VelmorUser>)> completed,
                                 std::function<void()> failed);
    // The restore panel's "continue with my progress": the old account takes the current
    // experience, rank, unlock lists and booster choice, becomes the profile's record and is
    // written. An old record without an id: nothing runs.
    void CreateNewUserFromOldUser(const VelmorUser& old, std::function<void()> completed,
                                  std::function<void()> failed);
    void RegisterUser(const VelmorUser& user, std::function<void()> completed, std::function<void()> failed);
    // Links the profile's record: display name, link id and photo address.
    void UpdateUserWhitFacebookData(const SignedInAccount& account);
    void SignOut();
    // Writes the profile's record when it is linked to a social account; a guest's: nothing.
    void UpdateUserProfileData();
    using CurrenciesDone = std::function<void(bool ok, std::optional<std::map<std::string, long long>>)>;
    // The stored "currencies" of the profile record's id (or of `userID`).
    void GetCurrenciesFromDB(CurrenciesDone done);
    void GetCurrenciesFromDB(const std::string& userID, CurrenciesDone done);
    // With USE_FLAGS: the country from the social graph (home town first, then location).
    void SetUserCountryCodeFromFB();
    void OnGetLocation(const platform::social::GraphResult& result);
    void GetFBFriendList();
    // Logs how many friends came (never their names).
    void OnGetFriendList(const platform::social::GraphResult& result);
    // A record the start-up sign-in found under the account that is not the profile's own.
    std::optional<VelmorUser> PendingRestore() const { return pendingRestore_; }
    void ClearPendingRestore() { pendingRestore_.reset(); }
    // The remote setting USE_FLAGS (default: the remote gameplay settings); tests may set it.
    static inline std::function<bool()> UseFlags;

    // Rank 1: the coach after "COACH_WAIT_TIME". Above: the rank's queue, the assignment
    // listener and the computer after "BOT_WAIT_TIME".
    void AddPlayerToQueue();
    // The searching pop-up's cancel; not awaited.
    void RemovePlayerFromQueue();
    void CancelSearch() { RemovePlayerFromQueue(); }
    bool Searching() const { return searching_; }
    // The match against the computer for the profile's rank, made the current match.
    GameData CreateGameAgaintsBot();
    void CreateSinglePlayerMatchData();
    void SendMatchDataToDB(const GameData& game) override;
    // The record's turn ("player", "turnTime") written as it stands, its events merged.
    void SendMatchTurnToDB(const GameData& game);
    static VelmorUser GetCoachBot() { return BotGenerator::GetCoachBot(); }
    // A generated opponent (a listed bot, or a guest-named one); a guest before the module started.
    VelmorUser CreateBot();
    // The matchmaking screen's fake players; empty while no listed bot is loaded.
    std::vector<VelmorUser> GetRandomUsers();
    // The opponents' records, made when the module starts; loads once the content is ready.
    BotGenerator* Bots() const { return botGenerator_.get(); }

    // The match the "Game" scene plays; none before the first match.
    static std::optional<GameData> CurrentMatch();

    VelmorUsersManager* Users() { return users_.get(); }
    MatchmakingManager* Matchmaking() { return matchmaking_.get(); }
    MatchDataManager* MatchData() { return matchData_.get(); }

    // The live profile (the game flow's); tests may set it.
    static inline std::function<Profile*()> LiveProfile;
    // The database client the components use (default: the "FirebaseDB" module's); tests may set it.
    static inline std::function<platform::DatabaseClient*()> Client;

    void Awake() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationFocus(bool focused) override;
    void DumpState(nlohmann::json& out) const override;
    static void ResetStaticState();

  private:
    void InitializeVelmorUsersManager();
    void InitializeMatchmakingManager();
    void InitializeMatchDataManager();
    void InitializeBotGenerator();
    void After(float seconds, std::function<void()> fn);

    static VelmorMultiplayer* _instance;
    std::shared_ptr<BotGenerator> botGenerator_;
    std::shared_ptr<VelmorUsersManager> users_;
    std::shared_ptr<MatchmakingManager> matchmaking_;
    std::shared_ptr<MatchDataManager> matchData_;
    GEventListenerToken foundToken_{};
    bool searching_ = false;
    int silentSignIns_ = 0;
    std::optional<VelmorUser> pendingRestore_;
};

// Registers the "Multiplayer" module. The game flow's guest and queue hooks are the facade's
// (app/Modules.cpp wires them).
void RegisterMultiplayerModules();
