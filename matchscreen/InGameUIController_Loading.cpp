// The tutorial's loading-level analytics: sent by every road that loads a found match, just
// before the match scene loads (the game flow's newcomer queue, the booster pop-up's tutorial
// match, the searching pop-up).
#include <map>
#include <string>

#include "matchscreen/InGameUIController.h"
#include "matchscreen/MatchServices.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"

namespace {

// The id of the tutorial match about to load, by the "Tutorial" step it loads at (step 2 is
// the booster pop-up's lesson and loads no scripted match).
const std::map<int, std::string> TUTORIAL_LOADING_LEVEL_ANALYTICS{
    {0, "GAMEANAL3_1_1"}, {1, "GAMEANAL3_2_1"}, {3, "GAMEANAL3_3_1"}};

}  // namespace

void InGameUIController::LoadingLevel() {
    const Profile* profile = ProfileServices::Get().Profile_();
    CurrencyManager* currencies = CurrencyManager::i();
    if (!profile || !currencies) return;
    const int step = currencies->GetCurrency(CurrencyManager::TUTORIAL);
    // The duel's own test of a tutorial match (GameController::IsTutorialMatch).
    if (step > 3 || profile->CurrentRank() >= 2) return;
    const auto id = TUTORIAL_LOADING_LEVEL_ANALYTICS.find(step);
    if (id != TUTORIAL_LOADING_LEVEL_ANALYTICS.end())
        MatchAnalytics::Get().FireJustExtraAnalityc(id->second);
}
