#include "online/multiplayer/VelmorMultiplayer.h"

#include <chrono>
#include <cstdio>

#include "engine/Routine.h"
#include "engine/gfx/Random.h"
#include "framework/GEvents.h"
#include "framework/Trace.h"
#include "framework/VelmorInitializer.h"
#include "framework/remote/RemoteConfigManager.h"
#include "gameflow/flow/GameFlow.h"
#include "gameflow/profile/ProfileServices.h"
#include "online/database/FirebaseDBManager.h"

VelmorMultiplayer* VelmorMultiplayer::_instance = nullptr;


std::optional<GameData>& VelmorMultiplayer::CurrentMatch() {
    static std::optional<GameData> match;
    return match;
}

void VelmorMultiplayer::ResetStaticState() {
    _instance = nullptr;
    CurrentMatch().reset();
    LiveProfile = nullptr;
}

void VelmorMultiplayer::Awake() {
    if (!_instance) _instance = this;
    if (_instance == this && !botGenerator_) {
        botGenerator_ = std::make_shared<BotGenerator>();
        botGenerator_->Initialize();
    }
}

void VelmorMultiplayer::OnDestroy() {
    if (_instance == this) _instance = nullptr;
}

namespace {
Profile* Live() {
    if (VelmorMultiplayer::LiveProfile) return VelmorMultiplayer::LiveProfile();
    return ProfileServices::Get().Profile_();
}
}  // namespace

void VelmorMultiplayer::CreateNewGuestUser(std::function<void()> completed,
                                           std::function<void()> failed) {
    FirebaseDBManager_Template* db = FirebaseDBManager_Template::i();
    if (!db) {
        Trace::LogWarning("Multiplayer: no online database; the guest account cannot be made");
        if (failed) failed();
        return;
    }
    const std::string id = VelmorUser::GenerateUserID();
    engine::Weak<VelmorMultiplayer> self(this);
    db->RunTransaction(COUNT_PATH, &FirebaseDBManager_Template::IncrementCounter,
                       [self, id, completed, failed](platform::DbStatus, bool committed,
                                                     platform::DataSnapshot snap) {
                           VelmorMultiplayer* m = self.Get();
                           if (!m || !committed || !snap.Value().IsInt()) {
                               if (failed) failed();
                               return;
                           }
                           m->AssignUser(VelmorUser(id, VelmorUser::GetGuestUsername(snap.Value().AsInt())));
                           if (completed) completed();
                       });
}

void VelmorMultiplayer::AssignUser(const VelmorUser& user) {
    if (Profile* p = Live()) p->User = user;
}

void VelmorMultiplayer::AddPlayerToQueue() {
    Profile* p = Live();
    const int rank = p ? p->CurrentRank() : 1;
    const auto& gp = RemoteConfigManager::GamePlaySettings();
    const float wait = rank <= 1 ? gp.COACH_WAIT_TIME : gp.BOT_WAIT_TIME;
    if (rank > 1)
        Trace::Log("Multiplayer: no online queue in this build; the computer plays after " +
                   std::to_string(wait) + " s");
    searching_ = true;
    const int search = ++searchId_;
    StartCoroutine([this, wait, search]() -> engine::Routine {
        co_await engine::WaitForSeconds(wait);
        if (searching_ && search == searchId_) PlayAgainstBot();
    });
}

void VelmorMultiplayer::CancelSearch() {
    searching_ = false;
    ++searchId_;
}

void VelmorMultiplayer::PlayAgainstBot() {
    searching_ = false;
    GameData game = CreateGameAgaintsBot();
    GEvent_OnMatchGameFoundSuccess e;
    e.gameID = game.id;
    e.FireEvent();
}

VelmorUser VelmorMultiplayer::CreateBot() {
    if (!botGenerator_) {
        BotGenerator none;
        return none.CreateBot();
    }
    return botGenerator_->CreateBot();
}

std::vector<VelmorUser> VelmorMultiplayer::GetRandomUsers() {
    return botGenerator_ ? botGenerator_->GetRandomUsers() : std::vector<VelmorUser>{};
}

GameData VelmorMultiplayer::CreateGameAgaintsBot() {
    Profile* p = Live();
    GameData game;
    VelmorUser me = p && p->User ? *p->User : VelmorUser("player", "Player");
    VelmorUser rival = GetCoachBot();
    if (p && p->CurrentRank() > 1) {
        rival = CreateBot();
        // Paired as matchmaking pairs players: at the player's own rank.
        rival.SetLevel(p->CurrentRank());
    }
    game.players = {me, rival};
    const auto ticks = std::chrono::system_clock::now().time_since_epoch().count();
    char hex[32];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(ticks));
    game.id = hex;
    game.data.player = engine::Random::Range(0, 2) == 0 ? me.UserId() : rival.UserId();
    game.data.isAgainstBot = true;
    game.data.turnTime = static_cast<float>(RemoteConfigManager::InGameSettings().TURN_MAX_TIME);
    CurrentMatch() = game;
    return game;
}

void VelmorMultiplayer::DumpState(nlohmann::json& out) const {
    out["searching"] = searching_;
    if (botGenerator_) {
        out["botsLoaded"] = botGenerator_->Loaded();
        nlohmann::json bots = nlohmann::json::array();
        for (const VelmorUser& b : botGenerator_->Bots())
            bots.push_back({{"id", b.UserId()}, {"name", b.Username()}, {"country", b.CountryCode()},
                            {"photo", b.Photo() != nullptr}});
        out["bots"] = bots;
    }
    if (const auto& m = CurrentMatch()) {
        out["currentMatch"] = m->id;
        out["opponent"] = m->players[1].Username();
    }
}

namespace {

class MultiplayerInitializer : public VelmorInitializerT<MultiplayerInitializer> {
  public:
    static constexpr const char* Name = "Multiplayer";
    static constexpr bool isRequiredVelmor = false;
    static constexpr const char* ScriptingSymbol = "VM_MP";
    static std::vector<std::string> Dependencies() {
        return {"Firebase", "Authentication", "FirebaseDB", "Remote Config", "GameFlow: Data Load",
                "TimeSystem", "AddressableAssets"};
    }
    void Initialize(VelmorInitParameters p) override {
        if (p.gameObject && !p.gameObject->GetComponent<VelmorMultiplayer>())
            p.gameObject->AddComponent<VelmorMultiplayer>();
        if (p.Callback) p.Callback();
    }
};

}  // namespace

void RegisterMultiplayerModules() {
    VelmorMultiplayer::ResetStaticState();
    auto& s = GameFlowServices::Get();
    s.CreateNewGuestUser = [](std::function<void()> ok, std::function<void()> failed) {
        if (VelmorMultiplayer* m = VelmorMultiplayer::i())
            m->CreateNewGuestUser(std::move(ok), std::move(failed));
        else if (failed)
            failed();
    };
    s.AddPlayerToQueue = [] {
        if (VelmorMultiplayer* m = VelmorMultiplayer::i()) m->AddPlayerToQueue();
    };
    MultiplayerInitializer::AttachToInitialization();
}
