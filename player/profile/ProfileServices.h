#pragma once

// What the profile, currencies and rewards need of later subsystems, as narrow
// hooks. Each has a safe default (nothing happens, or nothing is found); the
// owning subsystems install the real ones, and tests install fakes.
//
//   ProfileServices::Get().PushUserRecord = [] { VelmorMultiplayer::i()->UpdateUserProfileData();
//   };

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/config/RemoteConfigModels.h"

class CredentialStore;
class DateTime_Online;
class GameBehaviour;
class Profile;

struct ProfileServices {
    // The live profile the game flow holds; nullptr before it exists.
    std::function<Profile*()> CurrentProfile;
    // Writes the online user record (VelmorMultiplayer.UpdateUserProfileData).
    std::function<void()> PushUserRecord;
    // Names of the match module's avatar images (Match3Manager.GetAvatarImages).
    std::function<std::vector<std::string>()> AvatarNames;
    // The challenges manager's current challenge (ChallengesManager.CurrentChallenge).
    std::function<std::optional<ChallengeData>()> CurrentChallenge;
    // Coins the store product grants (IAPManager.AmountOfCurrencyGained).
    std::function<int(const std::string& product)> AmountOfCurrencyGained;
    // The social network's "level achieved" app event (FB_Controller.LogAchieveLevelEvent).
    std::function<void(float level)> LogAchieveLevelEvent;
    // The online time (TimeSystem.GetOnlineTime); the continuation runs on the
    // main thread when it arrives, or never.
    std::function<void(std::function<void(const DateTime_Online& now)>)> OnlineTime;
    // Remote settings "EXPERIENCE" and "GAME_PLAY"; nullptr reads as the zero model.
    std::function<const Experience_RCSettings*()> Experience;
    std::function<const GamePlay_RCSettings*()> GamePlay;
    // The game flow's settings; nullptr reads as the defaults.
    std::function<const GameBehaviour*()> Behaviour;
    // Where the social access token is kept; nullptr means CredentialStore::Default().
    CredentialStore* Credentials = nullptr;

    static ProfileServices& Get();
    // Back to the defaults (tests).
    static void Reset();

    Profile* Profile_() const { return CurrentProfile ? CurrentProfile() : nullptr; }
    // The models the Experience and GamePlay hooks give, or the zero models without them.
    const Experience_RCSettings& ExperienceModel() const;
    const GamePlay_RCSettings& GamePlayModel() const;
    void Push() const {
        if (PushUserRecord) PushUserRecord();
    }
    // Uniform integer in [0, count) from the general-purpose generator.
    static int Random(int count);
};
