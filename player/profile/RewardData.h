#pragma once

// One reward the game hands out: a currency key, the amount without and with a
// rewarded video, and how it looks and sounds when shown. The record (fields
// and JSON form) is header-only so remote-settings models can hold rewards;
// parsing and crediting live in the player_profile library (RewardData.cpp).
//
//   auto rewards = RewardData::Deserialize_Rewards("100c200", "");
//   RewardData::GiveRewardsToPlayer(rewards);   // credits, pushes the user record

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "framework/JsonField.h"

class RewardData {
  public:
    // Stored and exchanged format: these names, in this order.
    std::string Sprite_Key;
    std::string RewardSprite_Key;
    int Amount = 0;
    int VideoRewarded_Amount = 0;
    std::string AmountColor_Key;
    bool HasPlus = false;
    bool HasShineAnim = false;
    std::string Currency_Key;
    int UnlockPoints = 0;
    bool UseParticles = false;
    std::string RewardSound;

    static constexpr bool ZERO_VALUES = true;
    static constexpr const char* SINGLE_DEFAULT_REWARD = "c";
    static constexpr const char* MUTIPLE_REWARD_SEPARATOR = ";";
    static constexpr const char* COINS_GOLD_SEPARATOR = "c";
    static constexpr const char* BOOTER_NORMAL_SEPARATOR = "b";
    static constexpr const char* BOOSTER_GOLD_SEPARATOR = "o";
    static constexpr const char* NORMAL_BOOSTER = "NormalBooster";
    static constexpr const char* GOLD_BOOSTER = "GoldBooster";
    static constexpr const char* RANDOM_BOOSTER = "RandomBooster";
    static constexpr const char* AVATAR = "Avatar";
    static constexpr const char* TROPHY = "Trophy";

    enum class TypeOfReward { OnlyCoins = 0, Multiple = 1, OneReward_Gold = 2 };

    struct RewardData_Parameters {
        int Normal_Amount = 0;
        int Reward_Amount = 0;
        RewardData_Parameters() = default;
        RewardData_Parameters(int normal, int reward)
            : Normal_Amount(normal), Reward_Amount(reward) {}
        explicit RewardData_Parameters(int amount) : Normal_Amount(amount), Reward_Amount(amount) {}
    };

    using RewardDataGetter_Delegate = std::function<RewardData(int normalAmount, int videoAmount)>;

    RewardData() = default;
    RewardData(std::string key, std::string sprite, int amount, std::string color, bool plus,
               bool shine, std::string sound)
        : Sprite_Key(sprite),
          RewardSprite_Key(sprite),
          Amount(amount),
          VideoRewarded_Amount(amount),
          AmountColor_Key(std::move(color)),
          HasPlus(plus),
          HasShineAnim(shine),
          Currency_Key(std::move(key)),
          RewardSound(std::move(sound)) {}
    RewardData(std::string key, std::string sprite, std::string videoSprite, int amount,
               int videoAmount, std::string color, bool plus, bool shine, std::string sound)
        : Sprite_Key(std::move(sprite)),
          RewardSprite_Key(std::move(videoSprite)),
          Amount(amount),
          VideoRewarded_Amount(videoAmount),
          AmountColor_Key(std::move(color)),
          HasPlus(plus),
          HasShineAnim(shine),
          Currency_Key(std::move(key)),
          RewardSound(std::move(sound)) {}
    // The game's copy of a reward: every field except UnlockPoints and
    // UseParticles, which start at 0 and false. (C++ copies are full copies, so
    // lists of rewards keep every field when copied.)
    static RewardData Copy(const RewardData& o) {
        RewardData r = o;
        r.UnlockPoints = 0;
        r.UseParticles = false;
        return r;
    }

    bool HasRewarded() const { return Amount < VideoRewarded_Amount; }

    // Every field equal (rewards are otherwise compared by identity).
    bool SameFields(const RewardData& o) const {
        return Sprite_Key == o.Sprite_Key && RewardSprite_Key == o.RewardSprite_Key &&
               Amount == o.Amount && VideoRewarded_Amount == o.VideoRewarded_Amount &&
               AmountColor_Key == o.AmountColor_Key && HasPlus == o.HasPlus &&
               HasShineAnim == o.HasShineAnim && Currency_Key == o.Currency_Key &&
               UnlockPoints == o.UnlockPoints && UseParticles == o.UseParticles &&
               RewardSound == o.RewardSound;
    }

    // Factories (defined in RewardData.cpp).
    static RewardData GetCoinsRewards(int normal, int video);
    static RewardData GetNormalBooster(int normal, int video);
    static RewardData GetGoldBooster(int normal, int video);
    static RewardData GetBlackHole(int normal, int video);
    static RewardData GetFresbee(int normal, int video);
    static RewardData GetKingDog(int normal, int video);
    static RewardData GetOvni(int normal, int video);
    static RewardData GetFoodCan(int normal, int video);
    static RewardData GetVacuum(int normal, int video);
    static RewardData GetRoulette(int normal, int video);

    // Reward strings: "100c200", "1;0;2;;5", a plain amount whose kind comes from storeID.
    static std::vector<RewardData> Deserialize_Rewards(const std::string& reward_string,
                                                       const std::string& storeID = "");
    // Credits every reward in order, resolving generic kinds in place; pushes the
    // online user record after each reward that was not skipped.
    static void GiveRewardsToPlayer(std::vector<RewardData>& data);
    // Credits one reward (video amount when Rewarded); no resolution, no push.
    static void GiveRewardToPlayer(const RewardData& data, bool Rewarded);
};

// JSON form: every field under its own name, in declaration order; missing keys
// keep their defaults.
inline void to_json(nlohmann::ordered_json& j, const RewardData& r) {
    j = nlohmann::ordered_json::object();
    j["Sprite_Key"] = r.Sprite_Key;
    j["RewardSprite_Key"] = r.RewardSprite_Key;
    j["Amount"] = r.Amount;
    j["VideoRewarded_Amount"] = r.VideoRewarded_Amount;
    j["AmountColor_Key"] = r.AmountColor_Key;
    j["HasPlus"] = r.HasPlus;
    j["HasShineAnim"] = r.HasShineAnim;
    j["Currency_Key"] = r.Currency_Key;
    j["UnlockPoints"] = r.UnlockPoints;
    j["UseParticles"] = r.UseParticles;
    j["RewardSound"] = r.RewardSound;
}

inline void from_json(const nlohmann::ordered_json& j, RewardData& r) {
    if (!j.is_object()) return;
    auto str = [&](const char* k, std::string& v) {
        if (auto it = j.find(k); it != j.end() && it->is_string()) v = it->get<std::string>();
    };
    auto num = [&](const char* k, int& v) { JsonField(j, k, v); };
    auto flag = [&](const char* k, bool& v) {
        if (auto it = j.find(k); it != j.end() && it->is_boolean()) v = it->get<bool>();
    };
    str("Sprite_Key", r.Sprite_Key);
    str("RewardSprite_Key", r.RewardSprite_Key);
    num("Amount", r.Amount);
    num("VideoRewarded_Amount", r.VideoRewarded_Amount);
    str("AmountColor_Key", r.AmountColor_Key);
    flag("HasPlus", r.HasPlus);
    flag("HasShineAnim", r.HasShineAnim);
    str("Currency_Key", r.Currency_Key);
    num("UnlockPoints", r.UnlockPoints);
    flag("UseParticles", r.UseParticles);
    str("RewardSound", r.RewardSound);
}
