/*
 * Builds ready-made rewards from a normal and a video amount, with the key, artwork, colour, flags
 * and sound of each kind fixed here. The keys are identifiers even where they read like names:
 * RewardTitle looks up "Agujero Negro" to find its translation, so a changed key loses its title.
 */
#include "gameflow/profile/RewardData.h"

namespace {
// Arguments are matched by position, and the two bools stand side by side: plus comes first, then
// shine.
RewardData Make(const char* key, const char* sprite, const char* videoSprite, int normal, int video,
                const char* color, bool plus, bool shine, const char* sound) {
    return RewardData(key, sprite, videoSprite, normal, video, color, plus, shine, sound);
}
}  // namespace

RewardData RewardData::GetCoinsRewards(int n, int v) {
    // Coins are the one kind here that sets plus, which makes the slate show 5 as "+5".
    return Make("Money", "Coins_Reward", "Rou_Coins_Button_Reward", n, v, "Coins", true, false,
                "defaultReward");
}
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
RewardData RewardData::GetFoodCan(int n, int v) {
    // The food can and the vacuum look like the gold boosters but play the normal booster's sound.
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
