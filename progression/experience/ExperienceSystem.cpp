/*
 * Turns each merged session into progression in a fixed sequence: experience, challenge points,
 * booster, rank-up flag, counters, push and, last, the announcement. The rules work on the session
 * and profile passed to them and fetch their tables through ProfileServices when called. Between
 * merges only static state remains: the flag, the listener tokens and a profile pointer that is
 * not owned and serves FireUpdateExp alone, so that profile must live until Shutdown or the next
 * Initialize.
 */
#include "progression/experience/ExperienceSystem.h"

#include <cmath>
#include <memory>

#include "framework/DebugEvent.h"
#include "framework/GEvents.h"
#include "framework/Trace.h"
#include "framework/VelmorInitializer.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/LevelSession.h"
#include "player/profile/Profile.h"
#include "player/profile/ProfileServices.h"

namespace {

const Experience_RCSettings& ExperienceModel() { return ProfileServices::Get().ExperienceModel(); }

const GamePlay_RCSettings& GamePlayModel() { return ProfileServices::Get().GamePlayModel(); }

void FireStatistic(DBAnalyticsTypes type, bool sendToDB) {
    GEvent_OnLaunchAnalytic e;
    e.type = type;
    e.sendToDB = sendToDB;
    e.FireEvent();
}

bool TechnicalWin(const LevelSession& s) {
    return s.IsTechnicalResult && s.TechnicalResult == ConnectionIssuesResult::TECHNICAL_WIN;
}

// A technical win, or a match the player won on the board.
bool Won(const LevelSession& s) {
    // The board is not read for a technical result: a 50 to 0 lead under a technical loss is not
    // won.
    return s.IsTechnicalResult ? TechnicalWin(s) : s.PlayerWon();
}

class ExpSystemInitializer : public VelmorInitializerT<ExpSystemInitializer> {
  public:
    static constexpr const char* Name = "Experience System";
    static constexpr bool isRequiredVelmor = false;
    static constexpr const char* ScriptingSymbol = "VM_EXP";
    // The data load has to come first because Initialize keeps the profile pointer it is given at
    // that moment.
    static std::vector<std::string> Dependencies() { return {"GameFlow: Data Load", "Remote Config"}; }

    void Initialize(VelmorInitParameters p) override {
        ExperienceSystem::Initialize(ProfileServices::Get().Profile_());
        if (p.Callback) p.Callback();
    }
};

}  // namespace

void ExperienceServices::Reset() {
    AddChallengePoints = nullptr;
    UpdateAllCurrencies = nullptr;
}

void ExperienceSystem::Initialize(Profile* profile) {
    // Without removing the old listener, a second Initialize would have every session merged twice
    // and its experience counted double.
    if (token_) GEvent_MergeSessionResults::UnregisterListener(token_);
    token_ = GEvent_MergeSessionResults::RegisterListener(
        [](GEvent_MergeSessionResults& e) { MergeResults(e); });
    if (debugToken_) DebugEvent::UnregisterListener(debugToken_);
    debugToken_ = DebugEvent::RegisterListener([](DebugEvent& e) { OnDebugEvent(e.newLevel); });
    profile_ = profile;
}

void ExperienceSystem::Shutdown() {
    if (token_) GEvent_MergeSessionResults::UnregisterListener(token_);
    if (debugToken_) DebugEvent::UnregisterListener(debugToken_);
    token_ = {};
    debugToken_ = {};
    profile_ = nullptr;
    newLevel_ = false;
}

void ExperienceSystem::MergeResults(GEvent_MergeSessionResults& info) {
    // Cleared before the check, so an event without a profile or session leaves no earlier rank-up
    // standing.
    newLevel_ = false;
    if (!info.profile || !info.levelSession) {
        Trace::LogError("EXP: a session merge without a profile or a session; nothing merged");
        return;
    }
    Profile& profile = *info.profile;
    const LevelSession& session = *info.levelSession;

    // Taken before the experience is written, since that moves the rank. Both the booster rule and
    // the rank-up flag need the old rank.
    const int rankBefore = profile.CurrentRank();
    profile.CurrentExp(profile.CurrentExp() + CalculateExp(session, profile));
    // Index 1 exists here because IsBelowLevel2 is false for a table of fewer than two entries.
    // With a floor of 100, a tutorial graduate at 0 goes to 100.
    if (IsBelowLevel2(profile.CurrentExp())) profile.CurrentExp(ExperienceModel().EXP_TO_NEXT_LEVEL[1]);

    const int points = CalculateBones(session);
    // Zero points are passed on too; only a gain animates the bar.
    if (ExperienceServices::AddChallengePoints) ExperienceServices::AddChallengePoints(points, points > 0);

    CalculateBoosters(session, profile, profile.User ? profile.User->BoosterID() : std::string(),
                      rankBefore);
    if (rankBefore < profile.CurrentRank()) newLevel_ = true;

    // Counters and push follow the booster step, so they already see a unit taken there.
    if (ExperienceServices::UpdateAllCurrencies) ExperienceServices::UpdateAllCurrencies();
    ProfileServices::Get().Push();
    FireStatistic(DBAnalyticsTypes::NONE, true);
    // The experience bar and the online record hear the new figures; the flag stays for the
    // home screen's next start.
    FireExp(profile);
}

int ExperienceSystem::CalculateExp(const LevelSession& session, const Profile& profile) {
    const int factor = session.SugarTimeModeActive ? 2 : 1;
    if (Won(session)) {
        FireStatistic(DBAnalyticsTypes::WIN_GAME, false);
        return profile.GetWinExp(0) * factor;
    }
    // A result that is neither won nor behind is a draw. Technical results are kept out, so one
    // that is not a win falls through to the loss.
    if (!session.IsTechnicalResult && session.Beated() >= 0) return profile.GetDrawExp() * factor;
    FireStatistic(DBAnalyticsTypes::LOSE_GAME, false);
    // The double mode does not touch a loss: 20 stays -20.
    return -profile.GetLoseExp(0);
}

bool ExperienceSystem::IsBelowLevel2(int currentExp) {
    const std::vector<int>& table = ExperienceModel().EXP_TO_NEXT_LEVEL;
    if (table.size() < 2) return false;
    CurrencyManager* currencies = CurrencyManager::i();
    // A missing currency manager counts as step 0, so the floor does not apply.
    const int tutorial = currencies ? currencies->GetCurrency("Tutorial") : 0;
    return tutorial >= 4 && currentExp < table[1];
}

int ExperienceSystem::CalculateBones(const LevelSession& session) {
    // Decided before anything else, so levels are scored by their moves alone.
    if (session.gameMode == GameTypes::Singleplayer)
        return CalculateBonesSinglePlayer(session.leftMoves, session.maxMoves);
    if (session.Beated() < 0) return 0;
    if (!session.IsTechnicalResult) return CalculateBonesMultiplayer(session.Beated());
    return TechnicalWin(session) ? 1 : 0;
}

int ExperienceSystem::CalculateBonesSinglePlayer(int leftMoves, int maxMoves) {
    // The quotient of the two as floats, without dividing by zero: n / 0 is +inf, -inf or
    // (for 0 / 0) not a number, which counts as the top share.
    if (maxMoves == 0) return leftMoves < 0 ? -1 : 3;
    // Integer division would make 3 / 10 zero. As floats it equals 0.3f, is not below it, and so
    // gives 2.
    const float share = static_cast<float>(leftMoves) / static_cast<float>(maxMoves);
    if (share < 0) return -1;
    if (share < 0.3f) return 1;
    if (share < 0.6f) return 2;
    return 3;
}

int ExperienceSystem::CalculateBonesMultiplayer(float margin) {
    if (margin < 20) return 1;
    if (margin < 30) return 2;
    return 3;
}

void ExperienceSystem::CalculateBoosters(const LevelSession& session, Profile& profile,
                                         const std::string& boosterID, int rank) {
    // A draw is not a win, so it goes on to the booster rule as well.
    if (Won(session)) return;
    if (rank >= GamePlayModel().BOOSTER_LOSE_LEVEL) profile.RemoveBoosterCurrency(boosterID);
}

void ExperienceSystem::FireUpdateExp() {
    Profile* profile = profile_ ? profile_ : ProfileServices::Get().Profile_();
    if (profile) FireExp(*profile);
    // Cleared after the event, which still has to carry the flag, and also when there was no
    // profile to announce.
    newLevel_ = false;
}

void ExperienceSystem::FireExp(const Profile& profile) {
    GEvent_Data_Exp e;
    e.exp = profile.CurrentExp();
    e.level = profile.CurrentRank();
    e.newLevel = newLevel_;
    e.FireEvent();
}

void RegisterExperienceModules() {
    ExpSystemInitializer::AttachToInitialization();
}
