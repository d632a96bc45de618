/*
 * Connects the duel to the live profile, level session, currencies and remote settings, mostly by
 * forwarding. Results go straight into the referenced objects, which must outlive the host. The
 * sugar time calls also hand on the online time request, whose answer may update the profile
 * later.
 */
#include "match3/duel/ProfileDuelHost.h"

#include "framework/remote/RemoteConfigManager.h"
#include "framework/time/DateTime.h"

ProfileDuelHost::ProfileDuelHost(Profile& profile, LevelSession& session,
                                 CurrencyManager_Template& currencies, OnlineDateRequest onlineTime)
    : profile_(profile),
      session_(session),
      currencies_(currencies),
      onlineTime_(std::move(onlineTime)) {}

std::string ProfileDuelHost::LocalUserId() const {
    // A profile without a user yields an empty id instead of a null dereference.
    return profile_.User ? profile_.User->UserId() : std::string();
}

std::string ProfileDuelHost::LocalBoosterId() const {
    return profile_.User ? profile_.User->BoosterID() : std::string();
}

void ProfileDuelHost::SetGameMode(bool singleplayer) {
    // The mode is kept in both the profile and the session; setting them together keeps the two in
    // agreement.
    profile_.GameMode = singleplayer ? GameTypes::Singleplayer : GameTypes::Multiplayer;
    session_.gameMode = profile_.GameMode;
}

void ProfileDuelHost::AddSugarTimeVictory() {
    ProfileSugarTime::AddSugarTimeVictory(profile_, RemoteConfigManager::GamePlaySettings(),
                                          onlineTime_);
}

void ProfileDuelHost::AddSugarTimeDefeat() {
    ProfileSugarTime::AddSugarTimeDefeat(profile_, RemoteConfigManager::GamePlaySettings(),
                                         onlineTime_);
}

// The aliasing constructor with an empty owner gives a pointer that counts no references and never
// deletes, so it is valid only while the session lives.
std::shared_ptr<std::array<int, 2>> ProfileDuelHost::SessionPoints() {
    // The session's own array (not owned here).
    return std::shared_ptr<std::array<int, 2>>(std::shared_ptr<void>(), &session_.points);
}

void ProfileDuelHost::SetSessionTechnical(bool isTechnical,
                                          MatchConnection::ConnectionIssuesResult result) {
    session_.IsTechnicalResult = isTechnical;
    // Converted by number, so the two enums must keep matching values.
    session_.TechnicalResult = static_cast<ConnectionIssuesResult>(static_cast<int>(result));
}

void ProfileDuelHost::MergeSessionResults() {
    GEvent_MergeSessionResults merge;
    merge.Description = "GE: Merging SessionResults";
    // The event carries pointers to the host's own session and profile, not copies.
    merge.levelSession = &session_;
    merge.profile = &profile_;
    merge.FireEvent();
}

const InGame_RCSettings& ProfileDuelHost::InGameSettings() const {
    return RemoteConfigManager::InGameSettings();
}
const Experience_RCSettings& ProfileDuelHost::ExperienceSettings() const {
    return RemoteConfigManager::ExperienceSettings();
}
const Bot_RCSettings& ProfileDuelHost::BotSettings() const {
    return RemoteConfigManager::BotSettings();
}
const Tutorials_RCSettings& ProfileDuelHost::TutorialSettings() const {
    return RemoteConfigManager::TutorialSettings();
}

int ProfileDuelHost::PlatformRandom(int min, int max) {
    return FrameworkRandom::Range(min, max);
}

int ProfileDuelHost::ClockSeed() const {
    // Keeps the low 32 bits of the tick count; with the top bit set the seed is negative, so
    // 0x80000000 becomes -2147483648.
    return static_cast<int>(static_cast<std::uint32_t>(DateTime::Now().Ticks() & 0xFFFFFFFF));
}
