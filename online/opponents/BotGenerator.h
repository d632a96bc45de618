#pragma once

// Player records for opponents who are not real players: the computer opponent, the coach and
// the fake players of the matchmaking screen. The listed bots come from the downloadable
// content: the text "botsData" and one photo per bot (label "BotImages", named like the bot's
// image id). Draws use the engine's shared generator.
//
//   BotGenerator bots;
//   bots.Initialize();                  // loads once the content is ready
//   VelmorUser opponent = bots.CreateBot();

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "player/user/VelmorUser.h"

class Profile;

class BotGenerator {
  public:
    static constexpr const char* TRAINER = "trainer";
    static constexpr int NUM_BOTS = 13;

    BotGenerator();
    ~BotGenerator();
    BotGenerator(const BotGenerator&) = delete;
    BotGenerator& operator=(const BotGenerator&) = delete;

    // Starts loading the listed bots (at once when the content is ready, else when it becomes so).
    void Initialize();
    // The opponent of a match against the computer. A listed bot is returned and changed in place.
    VelmorUser CreateBot();
    static VelmorUser GetCoachBot();
    std::vector<VelmorUser> GetRandomUsers();
    static int GetRandomExp(int base);

    // Listed bots that have a photo.
    const std::vector<VelmorUser>& Bots() const { return bots; }
    bool Loaded() const { return loaded_; }
    // Reads "botsData" JSON into records (tests; Initialize uses it).
    void SetBotsFromJson(const std::string& text);
    // Gives each bot the photo named like its id and random experience; drops bots without one.
    void AssignPhotos(const std::vector<std::pair<std::string, VelmorUser::SpriteRef>>& photos);

    // The player the opponents are made for; defaults to the game flow's profile.
    static inline std::function<Profile*()> PlayerProfile;

  private:
    void LoadList();
    void LoadPhotos();
    VelmorUser GuestBot();
    std::string GuestName();

    std::vector<VelmorUser> bots;
    bool loaded_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
