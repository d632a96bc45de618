#pragma once

// Module "Challenges": the time-limited challenges of the remote "CHALLENGES" list, the
// running one found against the online clock, and the player's challenge points ("bones"),
// which live in the profile with the challenge they belong to.
//
//   if (auto c = ChallengesManager::i()->CurrentChallenge()) {   // none: no challenge runs
//       int reached = c->GetNumRewards(profile.ChallengePoints());
//       std::string bone = c->BoneImage();
//   }
//   ChallengesManager::i()->AddChallengePoints(2, true);          // after a finished match
//   ChallengesManager::i()->ResetChallenge();                     // the running one has ended
//
// A challenge runs from its start (included) to its end (excluded), GMT; the first record of
// the list that runs is the current one. The list is taken once, at initialisation; a record
// that cannot be used (no id, a date not of the form "dd/MM/yyyy HH:mm:ss", a broken reward
// track) is left out with an error line. GetActiveChallenge never waits: while the online clock
// is still being fetched it answers the challenge found last and looks again when the clock
// arrives. Without a settings asset the module still starts, with the built-in default images
// and no known challenge ids.

#include <optional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Task.h"
#include "framework/SettingsResources.h"
#include "framework/VelmorInitializer.h"
#include "framework/config/RemoteConfigModels.h"
#include "framework/time/TimeRecords.h"
#include "progression/challenges/ChallengesSettings.h"

struct DebugEvent;

class ChallengesManager : public engine::ComponentT<ChallengesManager> {
  public:
    ~ChallengesManager() override;

    static constexpr const char* prefsPathFromResources = "ChallengesSettings";

    // The stored manager; when none is stored, the first one among the loaded objects.
    static ChallengesManager* i();

    // Takes the remote list and the settings asset (null or not a settings object: the
    // built-in defaults, with an error line). Makes this the singleton when none is set.
    void Initialize(SettingsAsset settings);

    // The challenge found by the last lookup, else a lookup now. None: no challenge runs.
    std::optional<ChallengeData> CurrentChallenge();
    // Looks again (without waiting for the clock), keeps and answers the result with its
    // images and tint filled in.
    std::optional<ChallengeData> GetActiveChallenge();
    // The lookup on the online clock (waits for it when it must be fetched).
    engine::Task<std::optional<ChallengeData>> FindActiveChallengeAsync();
    // The first record, in list order, with start <= now.GMT < end.
    std::optional<ChallengeData> GetChallengeData(const DateTime_Online& now) const;

    // Adds to the profile's points (negative too). With a challenge found and a track of at
    // least one step the points stop at the last step's UnlockPoints and `animate` is kept
    // for the home screen's button; otherwise they are added as they are.
    void AddChallengePoints(int points, bool animate);
    // Looks again, then clears the profile's points and claimed steps for the new challenge.
    void ResetChallenge();

    std::vector<std::string> GetAllChallengesIDs() const;
    std::string GetTrophyImage(const std::string& key) const;
    std::string GetTitleImage(const std::string& key) const;
    std::string GetBoneImage(const std::string& key) const;
    ChallengeColor GetLightbackColor(const std::string& key) const;

    bool AnimateChallenge() const { return animateChallenge; }
    int LastChallengePoints() const { return lastChallengePoints; }

    // The usable records of the remote list, as taken at initialisation.
    const std::vector<ChallengeData>& Challenges() const { return challenges; }
    // Whether a settings asset was read (else the built-in defaults stand).
    bool HasSettings() const { return hasSettings_; }
    const ChallengesSettings& Settings() const { return settings; }

    // The challenge id of a developer theme ("Halloween" is "HALLOWEEN_RUN"); any other text is
    // its own id.
    static std::string ThemeChallengeId(const std::string& theme);
    // A developer theme (DebugEvent, heard from initialisation on): the running challenge takes
    // the theme's id and that id's title, token and trophy images and tint; its dates and track
    // stay. Nothing without a theme or without a running challenge.
    void OnDebugEvent(const DebugEvent& e);

    // Forgets the singleton (a fresh run).
    static void ResetStaticState();

    void OnDestroy() override;
    void DumpState(nlohmann::json& out) const override;

  private:
    ChallengeData WithImages(ChallengeData challenge) const;
    void Store(std::optional<ChallengeData> found);
    void LookAgainWhenTheClockArrives();

    std::optional<ChallengeData> currentChallenge;
    bool animateChallenge = false;
    int lastChallengePoints = 0;
    std::vector<ChallengeData> challenges;
    ChallengesSettings settings;
    bool hasSettings_ = false;
    bool initialized_ = false;
    bool lookingUp_ = false;

    static inline engine::Weak<ChallengesManager> _instance;
};

class ChallengesInitializer : public VelmorInitializerT<ChallengesInitializer> {
  public:
    static constexpr const char* Name = "Challenges";
    static constexpr bool isRequiredVelmor = false;
    static constexpr const char* ScriptingSymbol = "VM_CHA";
    static std::vector<std::string> Dependencies() { return {"Remote Config", "TimeSystem"}; }
    void Initialize(VelmorInitParameters parameters) override;
};

// Registers the module (and forgets an earlier run's manager).
void RegisterChallengesModules();
