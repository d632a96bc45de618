#include "app/ChallengesWiring.h"

#include "menus/VelmorCommands.h"
#include "player/profile/ProfileServices.h"
#include "progression/challenges/ChallengesManager.h"

void WireChallenges() {
    ProfileServices::Get().CurrentChallenge = []() -> std::optional<ChallengeData> {
        ChallengesManager* m = ChallengesManager::i();
        return m ? m->CurrentChallenge() : std::nullopt;
    };
    MenuServices::Get().CurrentChallenge = []() -> std::optional<MenuChallenge> {
        ChallengesManager* m = ChallengesManager::i();
        const auto c = m ? m->CurrentChallenge() : std::nullopt;
        if (!c) return std::nullopt;
        return MenuChallenge{c->StepPoints()};
    };
}
