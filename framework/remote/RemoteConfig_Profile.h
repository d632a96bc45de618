#pragma once

// The cached remote settings ("cloud_data"): one slot per model key. A slot
// that was never filled is written as null and read back empty.

#include <memory>
#include <string>

#include "framework/config/RemoteConfigModels.h"
#include "framework/save/Data.h"

class RemoteConfig_Profile;

class RemoteConfig_Profile_Template : public Data<RemoteConfig_Profile> {
  public:
    bool UpdatedFirstTime = false;

    std::string SAVE_FILE() const override { return "cloud_data"; }
    // Stores the model in the slot of its key; false for a key without a slot.
    virtual bool SetSetting(const std::shared_ptr<RemoteConfigModel>& model) = 0;

    void ToJson(nlohmann::ordered_json& j) const override;
    void FromJson(const nlohmann::ordered_json& j) override;
};

class RemoteConfig_Profile : public RemoteConfig_Profile_Template {
  public:
    std::shared_ptr<GamePlay_RCSettings> RC_GamePlaySettings;
    std::shared_ptr<Experience_RCSettings> RC_ExperienceSettings;
    std::shared_ptr<Challenges_RCSettings> RC_ChallengesSettings;
    std::shared_ptr<Roulette_RCSettings> RC_RouletteSettings;
    std::shared_ptr<InternalAds_RCSettings> RC_InternalAdsSettings;
    std::shared_ptr<IAPS_RCSettings> RC_IAPS;
    std::shared_ptr<InGame_RCSettings> RC_INGAME;
    std::shared_ptr<Booster_RCSettings> RC_BOOSTER;
    std::shared_ptr<Bot_RCSettings> RC_BOT;
    std::shared_ptr<Tutorials_RCSettings> RC_TutorialsSettings;
    std::shared_ptr<SinglePlayer_RCSettings> RC_SinglePlayerSettings;
    std::shared_ptr<ADS_RCSettings> RC_ADSSettings;

    bool SetSetting(const std::shared_ptr<RemoteConfigModel>& model) override;

    void ToJson(nlohmann::ordered_json& j) const override;
    void FromJson(const nlohmann::ordered_json& j) override;

    // Calls f(jsonName, slot) for the twelve slots in order.
    template <class F>
    void VisitSlots(F&& f) {
        f("RC_GamePlaySettings", RC_GamePlaySettings);
        f("RC_ExperienceSettings", RC_ExperienceSettings);
        f("RC_ChallengesSettings", RC_ChallengesSettings);
        f("RC_RouletteSettings", RC_RouletteSettings);
        f("RC_InternalAdsSettings", RC_InternalAdsSettings);
        f("RC_IAPS", RC_IAPS);
        f("RC_INGAME", RC_INGAME);
        f("RC_BOOSTER", RC_BOOSTER);
        f("RC_BOT", RC_BOT);
        f("RC_TutorialsSettings", RC_TutorialsSettings);
        f("RC_SinglePlayerSettings", RC_SinglePlayerSettings);
        f("RC_ADSSettings", RC_ADSSettings);
    }
};
