#pragma once

// The experience system: every finished match (duel or single-player level) becomes
// progression in one step, the merge heard on GEvent_MergeSessionResults. It adds or takes
// experience (which moves the rank), keeps a newcomer who finished the tutorial at the floor of
// rank 2, awards or takes challenge points, may take one unit of the booster the player brought,
// raises `NewLevel` when the rank went up, refreshes the counters, pushes the online record and
// the per-player statistics, and announces the new experience (GEvent_Data_Exp).
//
//   ExperienceServices::AddChallengePoints = [](int points, bool animate) { ... };
//   ExperienceSystem::Initialize();            // module "Experience System" does this
//   profile.MergeSessionResults(session);      // or the duel's merge at game end
//   if (ExperienceSystem::NewLevel()) ...      // the home screen's rank-up presentation
//
// The two challenge-point rules are also the match result panel's.

#include <functional>
#include <string>

#include "framework/GEvent.h"

class LevelSession;
class Profile;
struct GEvent_MergeSessionResults;

// What the merge needs of higher floors; each default does nothing.
struct ExperienceServices {
    // The challenges manager (ChallengesManager::AddChallengePoints): adds the points to the
    // player's challenge points (a negative value subtracts) and whether the bar animates.
    static inline std::function<void(int points, bool animate)> AddChallengePoints;
    // Refreshes every registered currency counter from the balances.
    static inline std::function<void()> UpdateAllCurrencies;
    // Back to the defaults (tests).
    static void Reset();
};

class ExperienceSystem {
  public:
    // Listens to GEvent_MergeSessionResults and the developer panel's DebugEvent for the rest of
    // the run (a second call replaces the listeners) and keeps the game flow's profile for
    // FireUpdateExp.
    static void Initialize(Profile* profile);
    // Stops listening and forgets the profile and the flag (tests, a new run in one process).
    static void Shutdown();

    // The merge of one finished session into the event's profile.
    static void MergeResults(GEvent_MergeSessionResults& info);

    // The signed experience change of the session at the profile's current rank; fires the
    // win or loss statistic (not written to the database).
    static int CalculateExp(const LevelSession& session, const Profile& profile);
    // A player who finished the tutorial (step counter "Tutorial" at 4 or more) whose
    // experience is below the floor of rank 2. False for a rank table without that floor.
    static bool IsBelowLevel2(int currentExp);
    // Challenge points of a session.
    static int CalculateBones(const LevelSession& session);
    // Single player: the share leftMoves / maxMoves; below 0 gives -1, below 0.3 gives 1,
    // below 0.6 gives 2, else (also a share that is not a number, as 0 / 0) 3.
    static int CalculateBonesSinglePlayer(int leftMoves, int maxMoves);
    // Duel: the score margin below 20 gives 1, below 30 gives 2, else 3 (its sign is not read).
    static int CalculateBonesMultiplayer(float margin);
    // A match not won costs one unit of the booster from `rank` (BOOSTER_LOSE_LEVEL) on.
    static void CalculateBoosters(const LevelSession& session, Profile& profile,
                                  const std::string& boosterID, int rank);

    // True when the last merged result raised the rank; cleared by the next merge and by
    // FireUpdateExp, never by reading it.
    static bool NewLevel() { return newLevel_; }
    // Fires GEvent_Data_Exp with the kept profile's experience, rank and the flag, then clears
    // the flag.
    static void FireUpdateExp();
    // A change the developer panel announces (DebugEvent) sets the flag to its `newLevel`: a rank
    // it moved plays the rank-up at the next home arrival; its other changes clear the flag.
    static void OnDebugEvent(bool newLevel) { newLevel_ = newLevel; }

  private:
    static void FireExp(const Profile& profile);

    static inline bool newLevel_ = false;
    static inline Profile* profile_ = nullptr;
    static inline GEventListenerToken token_{};
    static inline GEventListenerToken debugToken_{};
};

// Registers the module "Experience System" with the module loader.
void RegisterExperienceModules();
