#pragma once

// The multiplayer facade (module "Multiplayer"): the guest account and the road into a match
// against the computer. The online queue and the match exchange are not part of it yet.
//
//   VelmorMultiplayer::i()->CreateNewGuestUser([] { ... }, [] { ... });  // one of the two runs
//   VelmorMultiplayer::i()->AddPlayerToQueue();   // rank 1: the coach after "COACH_WAIT_TIME"
//   // ... GEvent_OnMatchGameFoundSuccess, then VelmorMultiplayer::CurrentMatch()
//
// The guest's name comes from the counter "users/count" (one transaction, nothing else is
// written); the record is held in the profile and first reaches "users/<id>" with the
// player's first experience change.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "online/records/GameData.h"
#include "online/user/VelmorUser.h"
#include "match3/bot/BotGenerator.h"

class Profile;


class VelmorMultiplayer : public engine::ComponentT<VelmorMultiplayer> {
  public:
    static VelmorMultiplayer* i() { return _instance; }
    static constexpr const char* COUNT_PATH = "users/count";

    // Asks the directory's counter for a guest name; on success the record becomes the
    // profile's (AssignUser) and `completed` runs, otherwise `failed`.
    void CreateNewGuestUser(std::function<void()> completed, std::function<void()> failed);
    void AssignUser(const VelmorUser& user);
    // Rank 1: the coach after "COACH_WAIT_TIME" seconds. Other ranks play the computer after
    // "BOT_WAIT_TIME" seconds until the online queue exists.
    void AddPlayerToQueue();
    void CancelSearch();
    bool Searching() const { return searching_; }
    // The match against the computer for the profile's rank, made the current match.
    GameData CreateGameAgaintsBot();
    static VelmorUser GetCoachBot() { return BotGenerator::GetCoachBot(); }
    // A generated opponent (a listed bot, or a guest-named one); a guest before the module started.
    VelmorUser CreateBot();
    // The matchmaking screen's fake players; empty while no listed bot is loaded.
    std::vector<VelmorUser> GetRandomUsers();
    // The opponents' records, made when the module starts; loads once the content is ready.
    BotGenerator* Bots() const { return botGenerator_.get(); }

    // The match the "Game" scene plays; none before the first match.
    static std::optional<GameData>& CurrentMatch();

    // The live profile (the game flow's); tests may set it.
    static inline std::function<Profile*()> LiveProfile;

    void Awake() override;
    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;
    static void ResetStaticState();

  private:
    void PlayAgainstBot();
    static VelmorMultiplayer* _instance;
    std::shared_ptr<BotGenerator> botGenerator_;
    bool searching_ = false;
    int searchId_ = 0;
};

// Registers the "Multiplayer" module and installs the game flow's guest and queue hooks.
void RegisterMultiplayerModules();
