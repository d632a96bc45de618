/*
 * Lets the profile, the menus and the experience system reach the challenges manager through hooks
 * that look it up on each call, so they can be set before it exists. It also registers the
 * trophies pop-up and adds the trophy counter to the home screen's decoration.
 */
#include "app/ChallengesWiring.h"

#include "menus/VelmorCommands.h"
#include "player/profile/ProfileServices.h"
#include "progression/challenges/ChallengesManager.h"
#include "progression/experience/ExperienceSystem.h"
#include "progression/trophies/TrophiesPopUp.h"
#include "progression/trophies/TrophyUIButton.h"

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
    // Each merged match's challenge points (after WireExperience, which starts its hooks anew).
    ExperienceServices::AddChallengePoints = [](int points, bool animate) {
        // Points that arrive while there is no manager are dropped.
        if (ChallengesManager* m = ChallengesManager::i()) m->AddChallengePoints(points, animate);
    };
    // The trophies: the pop-up the home screen's trophy button opens, and its counter.
    RegisterTrophiesPopUp();
    // The previous decorator is captured by value and run after the counter is attached, so
    // earlier decorations are kept. Each call wraps another layer, so the hook has to be set
    // afresh before a new run wires it.
    MenuServices::Get().DecorateHome = [earlier = MenuServices::Get().DecorateHome](engine::GameObject* home) {
        trophy_counter::Attach(home);
        if (earlier) earlier(home);
    };
}
