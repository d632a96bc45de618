/*
 * Turns short reward strings into RewardData records and pays such records out to the player. A
 * string is first classified by _rewardContained, then one of three parsers builds the records
 * through the factories at the top, which fix currency key, sprites, colour and sound. Crediting
 * branches on the currency key alone, so the literals in the factories, in IsBoosterName and in
 * the header constants have to agree. Generic kinds such as "NormalBooster" stay unresolved until
 * GiveRewardsToPlayer draws a booster and writes its picture back into the record. Crediting needs
 * a live CurrencyManager; without one it logs an error and credits nothing.
 */
#include "player/profile/RewardData.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "framework/GEvents.h"
#include "framework/Trace.h"
#include "framework/config/RemoteConfigModels.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"
#include "player/boosters/BoosterBase.h"

namespace {
// Uses the constructor with two sprites: sprite lands in Sprite_Key, videoSprite in
// RewardSprite_Key. UnlockPoints and UseParticles keep their defaults, so particles are switched
// on only later, when crediting draws a premium booster.
RewardData Make(const char* key, const char* sprite, const char* videoSprite, int normal, int video,
                const char* color, bool plus, bool shine, const char* sound) {
    return RewardData(key, sprite, videoSprite, normal, video, color, plus, shine, sound);
}
}  // namespace

RewardData RewardData::GetCoinsRewards(int n, int v) {
    return Make("Money", "Coins_Reward", "Rou_Coins_Button_Reward", n, v, "Coins", true, false,
                "defaultReward");
}
// The key names a kind, not a booster. GiveRewardsToPlayer picks the booster and replaces
// RewardSprite_Key, so the sprite given here is what shows until then.
RewardData RewardData::GetNormalBooster(int n, int v) {
    return Make("NormalBooster", "normalBooster", "NormalBooster", n, v, "Bullseye", false, false,
                "normalBoosterReward");
}
RewardData RewardData::GetGoldBooster(int n, int v) {
    return Make("GoldBooster", "goldBooster", "GoldBooster", n, v, "Bees", false, true,
                "goldBoosterReward");
}
RewardData RewardData::GetBlackHole(int n, int v) {
    return Make("Agujero Negro", "boosterBlackHole", "boosterBlackHole", n, v, "Bees", false, true,
                "goldBoosterReward");
}
RewardData RewardData::GetFresbee(int n, int v) {
    return Make("Frisbee", "boosterFresbee", "boosterFresbee", n, v, "Bees", false, true,
                "goldBoosterReward");
}
RewardData RewardData::GetKingDog(int n, int v) {
    return Make("King Dog", "boosterDog", "boosterDog", n, v, "Bees", false, true,
                "goldBoosterReward");
}
RewardData RewardData::GetOvni(int n, int v) {
    return Make("Ovni", "boosterOvni", "boosterOvni", n, v, "Bees", false, true,
                "goldBoosterReward");
}
// Neither the key table nor the positional list below holds this factory or GetVacuum, so parsing
// a reward string does not produce them. Their keys are in IsBoosterName, so such rewards are
// still credited as named boosters.
RewardData RewardData::GetFoodCan(int n, int v) {
    return Make("Lata de Comida", "boosterCan", "boosterCan", n, v, "Bees", false, true,
                "normalBoosterReward");
}
RewardData RewardData::GetVacuum(int n, int v) {
    return Make("Aspirador", "boosterVacuum", "boosterVacuum", n, v, "Bees", false, true,
                "normalBoosterReward");
}
RewardData RewardData::GetRoulette(int n, int v) {
    return Make("Roulette", "spinIcon", "spinIcon", n, v, "Bees", false, true, "defaultReward");
}

// ---- Reward strings ----

namespace {

using Getter = RewardData::RewardDataGetter_Delegate;

// Key -> factory, in the order the keys are tried.
std::vector<std::pair<std::string, Getter>> RewardDataGetterDic() {
    // Order matters: the search stops at the first key found anywhere in the string, so a string
    // holding both "c" and "b" counts as coins.
    return {
        {"c", RewardData::GetCoinsRewards},
        {"b", RewardData::GetNormalBooster},
        {"o", RewardData::GetGoldBooster},
        {"Ovni", RewardData::GetOvni},
        {"Frisbee", RewardData::GetFresbee},
        {"King Dog", RewardData::GetKingDog},
        {"Agujero Negro", RewardData::GetBlackHole},
        {"Roulette", RewardData::GetRoulette},
        {"booster_ovni", RewardData::GetOvni},
        {"booster_fresbee", RewardData::GetFresbee},
        {"booster_king_dog", RewardData::GetKingDog},
        {"booster_black_hole", RewardData::GetBlackHole},
        {"roulette", RewardData::GetRoulette},
    };
}

// Positional factories of the ";" form.
std::vector<Getter> MultipleRewardsGetter() {
    // The index is the meaning here: field 0 is Ovni, field 1 Frisbee, and so on. Reordering the
    // list changes what existing ";" strings pay out.
    return {RewardData::GetOvni, RewardData::GetFresbee, RewardData::GetKingDog,
            RewardData::GetBlackHole};
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// An optionally signed decimal 32-bit integer with optional surrounding blanks.
bool TryParseInt(const std::string& s, int& out) {
    // The window from i to n shrinks from both ends past blanks, so " 42 " parses as 42 while "4
    // 2" fails on the inner blank.
    std::size_t i = 0, n = s.size();
    while (i < n && IsSpace(s[i])) ++i;
    while (n > i && IsSpace(s[n - 1])) --n;
    if (i == n) return false;
    bool negative = false;
    if (s[i] == '+' || s[i] == '-') {
        negative = s[i] == '-';
        ++i;
    }
    // A lone sign such as "-" has no digits and is rejected.
    if (i == n) return false;
    long long value = 0;
    for (; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        value = value * 10 + (s[i] - '0');
        // Stopping here keeps the accumulator far from long long overflow however many digits
        // follow. The limit is one above INT_MAX so that "-2147483648" still gets through; the
        // range check after the sign is applied rejects the positive form.
        if (value > 2147483648LL) return false;
    }
    if (negative) value = -value;
    if (value > INT_MAX || value < INT_MIN) return false;
    // out is written only on success, so callers keep their own value after a failure.
    out = static_cast<int>(value);
    return true;
}

// Keeps empty parts and returns at least one part, even for an empty string: "1;0;2;;5" gives "1",
// "0", "2", "" and "5". DeserializeOneReward relies on this when it reads parts[0] unchecked.
std::vector<std::string> Split(const std::string& s, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = s.find(separator, start);
        if (at == std::string::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, at - start));
        start = at + 1;
    }
}

// The ";" test comes first, so a string with a semicolon is positional whatever letters it holds.
// separator is set only for OneReward_Gold; the other two results leave it untouched.
RewardData::TypeOfReward _rewardContained(const std::string& s, std::string& separator) {
    if (s.find(RewardData::MUTIPLE_REWARD_SEPARATOR) != std::string::npos)
        return RewardData::TypeOfReward::Multiple;
    for (const auto& [key, getter] : RewardDataGetterDic()) {
        if (s.find(key) != std::string::npos) {
            separator = key;
            return RewardData::TypeOfReward::OneReward_Gold;
        }
    }
    return RewardData::TypeOfReward::OnlyCoins;
}

// Each field is judged alone, so a bad one is logged and the rest still count. "1;0;2;;5" yields
// Ovni 1 and King Dog 2: the zero and the empty field are skipped, and the 5 sits past the four
// factories and is dropped without a log.
void DeserializeMultiple(const std::string& s, std::vector<RewardData>& out) {
    const auto getters = MultipleRewardsGetter();
    const auto fields = Split(s, ';');
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].empty()) continue;
        int n = 0;
        if (!TryParseInt(fields[i], n)) {
            Trace::LogError("UIRewardData: Deserialization Failed on rewad: " + s +
                            " TryParse Failed! (1)");
            continue;
        }
        if (n == 0) continue;
        // The same number serves as normal and video amount, so HasRewarded() is false for these
        // rewards.
        if (i < getters.size()) out.push_back(getters[i](n, n));
    }
}

void DeserializeOneReward(const std::string& s, const std::string& separator,
                          std::vector<RewardData>& out) {
    if (separator.empty()) {
        Trace::LogError("UIRewardData: Deserialization Failed on rewad: " + s +
                        " Invalid Separator");
        return;
    }
    // The factory is copied out because the table is a temporary that is gone after the loop.
    Getter getter;
    for (const auto& [key, g] : RewardDataGetterDic())
        if (key == separator) getter = g;
    if (!getter) {
        Trace::LogWarning("UIRewardData: Deserialization WARNING on reward: " + s +
                          " Separator: " + separator + " is not recognized");
        return;
    }
    const auto parts = Split(s, separator[0]);
    if (parts.size() > 2)
        Trace::LogWarning("UIRewardData: Deserialization WARNING on reward: " + s +
                          " too many parameters, will only use the 2 first ones!");
    // An unreadable normal amount becomes 0 rather than ending the parse, so "c200" still yields
    // coins with amounts 0 and 200.
    int normal = 0;
    if (!TryParseInt(parts[0], normal)) {
        Trace::LogWarning("UIRewardData: Deserialization Failed on reward: " + s +
                          " TryParse Failed! (2)");
        normal = 0;
    }
    // The video amount falls back to the normal one when absent or empty: "100c" gives 100 and
    // 100, "100c200" gives 100 and 200. When it is present but unreadable it becomes 0, not the
    // normal amount.
    int video = normal;
    if (parts.size() > 1 && !parts[1].empty()) {
        if (!TryParseInt(parts[1], video)) {
            Trace::LogWarning("UIRewardData: Deserialization Failed on reward: " + s +
                              " TryParse Failed! (3)");
            video = 0;
        }
    }
    out.push_back(getter(normal, video));
}

void DeserializeOnlyCoins(const std::string& s, const std::string& storeID,
                          std::vector<RewardData>& out) {
    // A bare number says nothing about its kind, so storeID decides: "3" with "booster_ovni" is
    // three Ovni, and with an unlisted ID it is three coins.
    Getter getter = RewardData::GetCoinsRewards;
    if (storeID == "booster_black_hole")
        getter = RewardData::GetBlackHole;
    else if (storeID == "booster_king_dog")
        getter = RewardData::GetKingDog;
    else if (storeID == "booster_fresbee")
        getter = RewardData::GetFresbee;
    else if (storeID == "booster_ovni")
        getter = RewardData::GetOvni;
    else if (storeID == "roulette")
        getter = RewardData::GetRoulette;
    int n = 0;
    // Unlike the separator form, a failed parse here adds no reward at all, so the caller gets an
    // empty list.
    if (!TryParseInt(s, n)) {
        Trace::LogError("UIRewardData: Deserialization Failed on rewad: " + s +
                        " TryParse Failed! (4)");
        return;
    }
    out.push_back(getter(n, n));
}

}  // namespace

std::vector<RewardData> RewardData::Deserialize_Rewards(const std::string& reward_string,
                                                        const std::string& storeID) {
    std::vector<RewardData> out;
    // An empty string is a normal "no reward" and returns before the parsers, which would log it
    // as an error.
    if (reward_string.empty()) return out;
    std::string separator;
    switch (_rewardContained(reward_string, separator)) {
        case TypeOfReward::Multiple:
            DeserializeMultiple(reward_string, out);
            break;
        case TypeOfReward::OneReward_Gold:
            DeserializeOneReward(reward_string, separator, out);
            break;
        case TypeOfReward::OnlyCoins:
            DeserializeOnlyCoins(reward_string, storeID, out);
            break;
    }
    return out;
}

// ---- Crediting ----

namespace {

// Null when there is no profile or the profile has no user. The pointer refers into the profile,
// so fetch it again for each use instead of keeping it.
VelmorUser* User() {
    Profile* profile = ProfileServices::Get().Profile_();
    return profile && profile->User ? &*profile->User : nullptr;
}

// Without a user this answers false, the same as for a booster that is still locked.
bool IsUnlocked(const std::string& name) {
    VelmorUser* user = User();
    if (!user) return false;
    const auto& list = user->UnlockedBoosters();
    return std::find(list.begin(), list.end(), name) != list.end();
}

void UnlockBooster(const std::string& name) {
    if (VelmorUser* user = User()) {
        auto& list = user->UnlockedBoosters();
        // The search before the insert keeps each name in the list once, so repeated rewards do
        // not grow it.
        if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
    }
}

void RemoveGiveBack(const std::string& name) {
    if (Profile* profile = ProfileServices::Get().Profile_())
        profile->RemoveBoosterTimeUnlock(name);
}

// Relies on Random(n) giving an index from 0 to n - 1. An empty pool yields null, which callers
// have to check.
BoosterBase* Draw(const std::vector<BoosterBase*>& pool) {
    if (pool.empty()) return nullptr;
    return pool[static_cast<std::size_t>(
        ProfileServices::Get().Random(static_cast<int>(pool.size())))];
}

std::vector<BoosterBase*> OfType(std::optional<Boosters::Types> type) {
    std::vector<BoosterBase*> pool;
    for (BoosterBase* b : Boosters::All())
        if (!type || b->Type() == *type) pool.push_back(b);
    return pool;
}

// These strings have to match the Currency_Key values set by the named factories. A key missing
// here falls through to the plain currency branch, which credits the amount but unlocks nothing.
bool IsBoosterName(const std::string& key) {
    return key == "Ovni" || key == "Frisbee" || key == "King Dog" || key == "Agujero Negro" ||
           key == "Lata de Comida" || key == "Aspirador";
}

}  // namespace

// Pays Amount only; VideoRewarded_Amount is not read here. Currency_Key keeps its generic kind
// after a draw, so passing the same list again draws and credits again.
void RewardData::GiveRewardsToPlayer(std::vector<RewardData>& data) {
    if (data.empty()) return;
    CurrencyManager* manager = CurrencyManager::i();
    if (!manager) {
        Trace::LogError(
            "UIRewardData: Give Rewards Failed, couldn't find CurrencyManager Instance");
        return;
    }
    for (RewardData& reward : data) {
        const std::string key = reward.Currency_Key;
        if (key.empty()) continue;
        if (key == CurrencyManager::ROULETTE) {
            manager->AddCurrency_UpdateUIInstant(CurrencyManager::ROULETTE, reward.Amount);
            // Fired after the amount is added, so listeners that read the balance see the new
            // value.
            GEvent_OnRouletteAmountUpdated e;
            e.FireEvent();
        } else if (IsBoosterName(key)) {
            // An unknown name only skips the unlock; the amount is still credited under the key.
            if (BoosterBase* b = Boosters::ByName(key, false)) UnlockBooster(b->Name());
            manager->AddCurrency_UpdateUIInstant(key, reward.Amount);
            RemoveGiveBack(key);
        } else if (key == NORMAL_BOOSTER || key == RANDOM_BOOSTER) {
            const bool random = key == RANDOM_BOOSTER;
            BoosterBase* b =
                Draw(OfType(random ? std::nullopt : std::optional(Boosters::Types::Standard)));
            // Until the vacuum is unlocked it replaces whatever was drawn. UnlockBooster then
            // records it, so with a user present the next such reward in the same list can already
            // be a real draw.
            if (!IsUnlocked(CurrencyManager::BOOSTER_VACUUM))
                b = Boosters::ByName(CurrencyManager::BOOSTER_VACUUM, false);
            if (b) {
                UnlockBooster(b->Name());
                manager->AddCurrency_UpdateUIInstant(b->Name(), reward.Amount);
                RemoveGiveBack(b->Name());
                reward.RewardSprite_Key = b->ImageName();
                // A random draw can be of either type, so sound and particles follow the booster
                // drawn. A "NormalBooster" reward keeps the look its factory gave it.
                if (random) {
                    const bool premium = b->Type() == Boosters::Types::Premium;
                    reward.UseParticles = premium;
                    reward.RewardSound = premium ? "goldBoosterReward" : "normalBoosterReward";
                }
            }
        } else if (key == GOLD_BOOSTER) {
            if (BoosterBase* b = Draw(OfType(Boosters::Types::Premium))) {
                UnlockBooster(b->Name());
                manager->AddCurrency_UpdateUIInstant(b->Name(), reward.Amount);
                reward.RewardSprite_Key = b->ImageName();
                reward.UseParticles = true;
            }
        } else if (key == AVATAR) {
            if (Profile* profile = ProfileServices::Get().Profile_())
                reward.RewardSprite_Key = profile->UnlockRandomAvatar();
        } else if (key == TROPHY) {
            // CurrentChallenge may be unset, and calling an empty std::function throws, hence the
            // test before the call.
            auto challenge = ProfileServices::Get().CurrentChallenge
                                 ? ProfileServices::Get().CurrentChallenge()
                                 : std::nullopt;
            if (challenge) {
                if (Profile* profile = ProfileServices::Get().Profile_())
                    profile->UnlockTrophy(challenge->id);
                reward.Sprite_Key = challenge->id;
                reward.RewardSprite_Key = challenge->id;
            }
        } else {
            manager->AddCurrency_UpdateUIAnimate(key, reward.Amount, false, std::nullopt,
                                                 std::nullopt, "", true, 0.5f);
        }
        // Also reached when a branch credited nothing, such as a trophy without a current
        // challenge. Only an empty key jumps past it.
        ProfileServices::Get().Push();
    }
}

void RewardData::GiveRewardToPlayer(const RewardData& data, bool Rewarded) {
    if (data.Currency_Key.empty()) return;
    CurrencyManager* manager = CurrencyManager::i();
    if (!manager) {
        Trace::LogError(
            "UIRewardData: Give Rewards Failed, couldn't find CurrencyManager Instance");
        return;
    }
    // The key goes to the manager as it is, so a kind like "GoldBooster" would be credited under
    // that very name. With amounts 100 and 200, Rewarded true pays 200.
    manager->AddCurrency_UpdateUIAnimate(data.Currency_Key,
                                         Rewarded ? data.VideoRewarded_Amount : data.Amount, false,
                                         std::nullopt, std::nullopt, "", false, 0.5f);
}
