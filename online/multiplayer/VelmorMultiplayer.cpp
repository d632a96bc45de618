/*
 * Ties the player's profile, the database client and the managers for users, matchmaking, match
 * data and bots together behind one component. Each manager is created on first need and receives
 * its surroundings as hooks, small functions that read the live profile or remote settings when
 * called. Initialize, run by the module initializer at the bottom, sets up the managers and tries
 * a silent sign-in; queue and match calls then go through to the matching manager. Static members
 * hold the current instance and replaceable sources for the profile and the client, which
 * ResetStaticState clears.
 */
#include "online/multiplayer/VelmorMultiplayer.h"

#include "engine/Routine.h"
#include "engine/gfx/Random.h"
#include "framework/GEvents.h"
#include "framework/Trace.h"
#include "framework/VelmorInitializer.h"
#include "framework/remote/RemoteConfigManager.h"
#include "framework/time/DateTime.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "online/database/FirebaseDBManager.h"
#include "online/multiplayer/ISignInService.h"

// Held by the first component to reach Awake or Initialize; OnDestroy clears it for that component
// alone.
VelmorMultiplayer* VelmorMultiplayer::_instance = nullptr;

namespace {
// An installed LiveProfile function wins over the profile service. The result may be null, so
// callers check it.
Profile* Live() {
    if (VelmorMultiplayer::LiveProfile) return VelmorMultiplayer::LiveProfile();
    return ProfileServices::Get().Profile_();
}
// Null when no Client function is installed and there is no database manager.
platform::DatabaseClient* DbClient() {
    if (VelmorMultiplayer::Client) return VelmorMultiplayer::Client();
    FirebaseDBManager_Template* db = FirebaseDBManager_Template::i();
    return db ? db->Client() : nullptr;
}
// Returns a copy, so changing it leaves the profile alone. Without a profile or a user it is a
// default VelmorUser.
VelmorUser LocalUser() {
    Profile* p = Live();
    return p && p->User ? *p->User : VelmorUser();
}
// Falls back to rank 1 while there is no profile.
int LocalRank() {
    Profile* p = Live();
    return p ? p->CurrentRank() : 1;
}
}  // namespace

std::optional<GameData> VelmorMultiplayer::CurrentMatch() {
    if (_instance && _instance->matchData_) return _instance->matchData_->CurrentMatch();
    return std::nullopt;
}

void VelmorMultiplayer::ResetStaticState() {
    _instance = nullptr;
    LiveProfile = nullptr;
    Client = nullptr;
    UseFlags = nullptr;
}

void VelmorMultiplayer::Awake() {
    if (!_instance) _instance = this;
    // A second component leaves its generator unset here, since it does not own the instance; its
    // own Initialize would still create one.
    if (_instance == this && !botGenerator_) InitializeBotGenerator();
}

void VelmorMultiplayer::OnDestroy() {
    // The listener captures this component by raw pointer, so it must be gone before the component
    // is.
    GEvent_OnMatchGameFound::UnregisterListener(foundToken_);
    matchmaking_.reset();
    matchData_.reset();
    users_.reset();
    // Destroying a second component must not clear the instance the first one holds.
    if (_instance == this) _instance = nullptr;
}

// Gives the managers delayed calls without their knowing about coroutines; the wait runs as a
// coroutine of this component.
void VelmorMultiplayer::After(float seconds, std::function<void()> fn) {
    StartCoroutine([seconds, fn = std::move(fn)]() -> engine::Routine {
        co_await engine::WaitForSeconds(seconds);
        fn();
    });
}

// May run again: the users and match data managers are kept, while matchmaking is initialized
// anew, the bot generator is replaced and a saved token is tried once more.
void VelmorMultiplayer::Initialize() {
    if (!_instance) _instance = this;
    InitializeVelmorUsersManager();
    InitializeMatchmakingManager();
    if (Profile* p = Live(); p && !p->AccessTokenFB().empty()) {
        // Counts attempts, whether or not they succeed.
        ++silentSignIns_;
        // The answer can arrive after this component is destroyed, so it is held weakly and
        // checked before the login.
        engine::Weak<VelmorMultiplayer> self(this);
        SignInServices::Get().SignInSilently(p->AccessTokenFB(), [self](std::optional<SignedInAccount> a) {
            if (!a) return Trace::Log("Multiplayer: the saved account did not sign in");
            if (VelmorMultiplayer* m = self.Get()) m->LoginUser(*a);
        });
    }
    InitializeMatchDataManager();
    InitializeBotGenerator();
}

void VelmorMultiplayer::InitializeVelmorUsersManager() {
    if (users_) return;
    // Both sources are functions, so a database manager or profile that appears later is still
    // found. The second hands out the address of the profile's own optional, which tells "no
    // profile" (null) from "no user yet" (empty).
    users_ = std::make_shared<VelmorUsersManager>(
        [] { return FirebaseDBManager_Template::i(); },
        []() -> std::optional<VelmorUser>* {
            Profile* p = Live();
            return p ? &p->User : nullptr;
        });
}

void VelmorMultiplayer::InitializeMatchmakingManager() {
    // The guard keeps the manager and its event listener from being created twice; Initialize
    // below it runs on every call.
    if (!matchmaking_) {
        MatchmakingHooks h;
        h.localUser = LocalUser;
        h.currentRank = LocalRank;
        h.botWaitTime = [] { return RemoteConfigManager::GamePlaySettings().BOT_WAIT_TIME; };
        h.coachWaitTime = [] { return RemoteConfigManager::GamePlaySettings().COACH_WAIT_TIME; };
        h.after = [this](float s, std::function<void()> fn) { After(s, std::move(fn)); };
        h.beforeQueue = [] {
            if (FirebaseDBManager_Template* db = FirebaseDBManager_Template::i()) db->StartEmbeddedMatcher();
        };
        // The client is looked up once, at construction, whereas the hooks look up their values on
        // each call.
        matchmaking_ = std::make_shared<MatchmakingManager>(DbClient(), std::move(h),
                                                            FirebaseDBManager_Template::ENVIRONMENT);
        foundToken_ = GEvent_OnMatchGameFound::RegisterListener(
            [this](GEvent_OnMatchGameFound&) { searching_ = false; });
    }
    matchmaking_->Initialize();
}

void VelmorMultiplayer::InitializeMatchDataManager() {
    if (matchData_) return;
    MatchDataManagerHooks h;
    h.localUser = LocalUser;
    h.currentRank = LocalRank;
    h.coachBot = [] { return BotGenerator::GetCoachBot(); };
    h.createBot = [this] {
        // Paired as matchmaking pairs players: at the player's own rank.
        VelmorUser rival = CreateBot();
        rival.SetLevel(LocalRank());
        return rival;
    };
    h.turnMaxTime = [] { return static_cast<float>(RemoteConfigManager::InGameSettings().TURN_MAX_TIME); };
    h.botWaitTime = [] { return RemoteConfigManager::GamePlaySettings().BOT_WAIT_TIME; };
    // The hook counts hi as a possible result, while the integer Range leaves out its upper bound:
    // lo 0 and hi 3 become Range(0, 4), giving 0 to 3.
    h.randomRange = [](int lo, int hi) { return engine::Random::Range(lo, hi + 1); };
    h.localTicks = [] { return DateTime::Now().Ticks(); };
    h.after = [this](float s, std::function<void()> fn) { After(s, std::move(fn)); };
    matchData_ = std::make_shared<MatchDataManager>(DbClient(), std::move(h),
                                                    FirebaseDBManager_Template::ENVIRONMENT);
    matchData_->Initialize();
}

void VelmorMultiplayer::InitializeBotGenerator() {
    botGenerator_ = std::make_shared<BotGenerator>();
    botGenerator_->Initialize();
}

// The user is assigned before completed runs, so the callback can read it from the profile. A
// component destroyed meanwhile reports failed, even if the directory made the guest.
void VelmorMultiplayer::CreateNewGuestUser(std::function<void()> completed,
                                           std::function<void()> failed) {
    InitializeVelmorUsersManager();
    engine::Weak<VelmorMultiplayer> self(this);
    users_->CreateNewGuestUser([self, completed, failed](bool ok, std::optional<VelmorUser> u) {
        VelmorMultiplayer* m = self.Get();
        if (!m || !ok || !u) {
            if (failed) failed();
            return;
        }
        m->AssignUser(*u);
        if (completed) completed();
    });
}

void VelmorMultiplayer::AssignUser(const VelmorUser& user) {
    Profile* p = Live();
    if (!p) return;
    // Must be worked out before the next line overwrites the stored user, or the ids would always
    // match. With "a" stored, a new record of "a" only refreshes the profile, while "b" also
    // switches the database login.
    const bool other = !p->User || p->User->UserId() != user.UserId();
    p->User = user;
    // Another record: the database is reached as its login from now on (the directory is
    // started for it when it was not yet, so the switch is never skipped).
    if (!other) return;
    InitializeVelmorUsersManager();
    users_->UseLoginOf(user.UserId());
}

void VelmorMultiplayer::AddPlayerToQueue() {
    if (!matchmaking_) InitializeMatchmakingManager();
    if (!matchData_) InitializeMatchDataManager();
    // Set before queueing: if a match were found during the call, the listener's false would
    // otherwise be overwritten with true.
    searching_ = true;
    matchmaking_->AddPlayerToQueue();
}

void VelmorMultiplayer::RemovePlayerFromQueue() {
    searching_ = false;
    if (matchmaking_) matchmaking_->RemovePlayerFromQueue();
}

VelmorUser VelmorMultiplayer::CreateBot() {
    if (!botGenerator_) {
        // Without a generator a temporary one that was never initialized makes the bot, so callers
        // still get a user.
        BotGenerator none;
        return none.CreateBot();
    }
    return botGenerator_->CreateBot();
}

std::vector<VelmorUser> VelmorMultiplayer::GetRandomUsers() {
    return botGenerator_ ? botGenerator_->GetRandomUsers() : std::vector<VelmorUser>{};
}

// Like the other match calls below, works before Initialize by creating the match data manager on
// demand.
GameData VelmorMultiplayer::CreateGameAgaintsBot() {
    if (!matchData_) InitializeMatchDataManager();
    return matchData_->CreateGameAgaintsBot();
}

void VelmorMultiplayer::CreateSinglePlayerMatchData() {
    if (!matchData_) InitializeMatchDataManager();
    matchData_->CreateSinglePlayerMatchData();
}

void VelmorMultiplayer::SendMatchDataToDB(const GameData& game) {
    if (!matchData_) InitializeMatchDataManager();
    matchData_->SendMatchData(game);
}

void VelmorMultiplayer::SendMatchTurnToDB(const GameData& game) {
    if (!matchData_) InitializeMatchDataManager();
    matchData_->SendMatchTurn(game);
}

void VelmorMultiplayer::OnApplicationPause(bool paused) {
    if (matchmaking_) matchmaking_->OnApplicationPause(paused);
}

void VelmorMultiplayer::OnApplicationFocus(bool focused) {
    if (matchData_) matchData_->OnApplicationFocus(focused);
}

// Keys of a manager that does not exist are left out, so a reader must treat them as optional.
void VelmorMultiplayer::DumpState(nlohmann::json& out) const {
    out["searching"] = searching_;
    out["silentSignIns"] = silentSignIns_;
    if (pendingRestore_) out["pendingRestore"] = pendingRestore_->UserId();
    if (matchmaking_) {
        out["queuedAs"] = matchmaking_->UserID();
        out["listening"] = matchmaking_->Listening();
    }
    if (botGenerator_) {
        out["botsLoaded"] = botGenerator_->Loaded();
        nlohmann::json bots = nlohmann::json::array();
        for (const VelmorUser& b : botGenerator_->Bots())
            bots.push_back({{"id", b.UserId()}, {"name", b.Username()}, {"country", b.CountryCode()},
                            {"photo", b.Photo() != nullptr}});
        out["bots"] = bots;
    }
    if (matchData_) {
        if (const auto& m = matchData_->CurrentMatch()) {
            out["currentMatch"] = m->id;
            const std::string own = LocalUser().UserId();
            // Picks the player whose id is not the local one: with own id "a" and players "a" and
            // "b" it is "b". If neither id matches, the first player is reported.
            const VelmorUser& rival = m->players[0].UserId() == own ? m->players[1] : m->players[0];
            out["opponent"] = rival.Username();
            out["againstBot"] = m->data.isAgainstBot;
            out["events"] = m->data.events.size();
        }
        out["matchWrites"] = matchData_->WritesSent();
    }
}

namespace {

class MultiplayerInitializer : public VelmorInitializerT<MultiplayerInitializer> {
  public:
    static constexpr const char* Name = "Multiplayer";
    static constexpr bool isRequiredVelmor = false;
    static constexpr const char* ScriptingSymbol = "VM_MUL";
    static std::vector<std::string> Dependencies() {
        return {"Firebase", "Authentication", "FirebaseDB", "Remote Config", "GameFlow: Data Load",
                "TimeSystem", "AddressableAssets"};
    }
    void Initialize(VelmorInitParameters p) override {
        if (p.gameObject) {
            VelmorMultiplayer* m = p.gameObject->GetComponent<VelmorMultiplayer>();
            // An existing component is reused, so running the module again does not add a second
            // one.
            if (!m) m = p.gameObject->AddComponent<VelmorMultiplayer>();
            m->Initialize();
        }
        // Called even without a game object, so whoever waits for this module still hears from it.
        if (p.Callback) p.Callback();
    }
};

}  // namespace

// The reset comes first, so the module starts without an instance or replacement functions from an
// earlier run.
void RegisterMultiplayerModules() {
    VelmorMultiplayer::ResetStaticState();
    MultiplayerInitializer::AttachToInitialization();
}
