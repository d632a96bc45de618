#pragma once

// The saved player profile ("ProfileFile.dat"): settings, balances, rank and
// experience, level history, the online player record, daily-gift and
// challenge progress, offers, x2-mode state and counters.
//
//   Profile p(4);                                  // a new profile, data version 4
//   p.Currency = initialBalances;                  // the game flow seeds balances
//   p = p.Load();                                  // the saved one, when readable
//   p.CurrentExp(150);                             // rank rule, online record
//   p.Save();
//
// Later subsystems (time service, experience tables, online push, avatars,
// challenges, the store) are reached through ProfileServices. The social access
// token never lives in the file: it is kept in the CredentialStore.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/GEvent.h"
#include "framework/SerializableDictionary.h"
#include "framework/config/RemoteConfigModels.h"
#include "framework/time/TimeRecords.h"
#include "player/profile/CurrencyManager.h"
#include "player/profile/LevelSession.h"
#include "player/profile/ProfileRecords.h"
#include "player/profile/RewardData.h"
#include "player/quests/QuestProfile.h"
#include "framework/save/Data.h"
#include "player/user/VelmorUser.h"

class GameBehaviour;
class Profile;
class CredentialStore;

// Fired when a finished session is merged into the profile.
struct GEvent_MergeSessionResults : GEvent<GEvent_MergeSessionResults> {
    LevelSession* levelSession = nullptr;
    Profile* profile = nullptr;
};

class StringDateTime_OnlineSerializedDictionary
    : public SerializableDictionary<std::string, DateTime_Online> {};
void to_json(nlohmann::ordered_json& j, const StringDateTime_OnlineSerializedDictionary& d);
void from_json(const nlohmann::ordered_json& j, StringDateTime_OnlineSerializedDictionary& d);

// Gives each object its own token, never copied, so that continuations of
// online-time requests can tell whether their profile still exists.
class ProfileLifeToken {
  public:
    ProfileLifeToken() : _token(std::make_shared<char>()) {}
    ProfileLifeToken(const ProfileLifeToken&) : ProfileLifeToken() {}
    ProfileLifeToken& operator=(const ProfileLifeToken&) { return *this; }
    std::weak_ptr<char> Watch() const { return _token; }

  private:
    std::shared_ptr<char> _token;
};

class Profile_Template : public Data<Profile> {
  public:
    bool UpdateBD = false;
    int VersionCode = 0;
    bool NewProfile = true;
    std::string ProfileName = "DefualtProfile";
    PlayerConfig Settings;
    std::vector<LevelProfile> _LevelHistory;
    bool CookiesSeen = false;
    // Absent until the game flow seeds it with the initial balances.
    std::optional<SerializedCurrencyDictionary> Currency;
    bool NoAds = false;
    GDPRAnswerEnum GDPRAnswer = GDPRAnswerEnum::NoAnswer;
    bool RatePopUpSeen = false;
    int _UnlockTileAnimation = -1;
    bool _GameBeated = false;
    std::optional<std::vector<std::string>> _TutorialsCompleted;
    std::optional<SerializedAmountOfAnalyticDictionary> _AnalyticsCount;

    Profile_Template() = default;
    explicit Profile_Template(int version) : VersionCode(version) {}

    std::string SAVE_FILE() const override { return "ProfileFile.dat"; }
    void ToJson(nlohmann::ordered_json& j) const override;
    void FromJson(const nlohmann::ordered_json& j) override;

    virtual std::vector<LevelProfile>& LevelHistory() { return _LevelHistory; }
    virtual void LevelHistory(std::vector<LevelProfile> history) {
        _LevelHistory = std::move(history);
    }
    virtual int UnlockTileAnimation() const { return _UnlockTileAnimation; }
    virtual void UnlockTileAnimation(int tile) { _UnlockTileAnimation = tile; }
    // False with infinite levels or without a level table; else whether the
    // highest level ever beaten reaches the table's number of levels.
    virtual bool GameBeated() const;
    virtual void MergeSessionResults(LevelSession& sessionResults);

    // History queries (a result counts at threshold t when >= t and not aborted).
    virtual std::vector<LevelProfile> GetHistory_LevelsAboveBeated(float threshold) const;
    virtual int GetHistory_DistinctLevelsCompleted(float threshold) const;
    virtual std::optional<LevelProfile> GetHistory_MostRecentBeated(float threshold) const;
    virtual std::optional<LevelProfile> GetHistory_MostRecentBeated_OnTile(int tile,
                                                                           float threshold) const;
    std::optional<int> GetHistory_GreaterLevelEverBeated(float BeatedThreshold) const;

    // Next-level and end-of-game rules (the game flow's settings).
    virtual int GetNextLevel_ID(bool StraightNext);
    virtual int GetNextLevel_AfterLastLevel(bool isStraightNext);
    virtual int GetNextLevel_Endgame() const;
    virtual void EndGame();
    virtual void EndGameHappened() = 0;
    virtual std::vector<int> GetLevelsAvalaible() const;
    virtual std::vector<int> GetAllLevelsInLevelParameters() const;
    virtual bool GetHistory_IsTileUnlocked(int tile, const GameBehaviour& gb) const;
    virtual bool GetHistory_IsLevelBeated(int levelID, const GameBehaviour& gb) const;

    // Screen tutorials.
    std::vector<std::string>& TutorialsCompleted();
    void TutorialsCompleted(std::vector<std::string> list) {
        _TutorialsCompleted = std::move(list);
    }
    bool IsTutorialCompleted(const std::string& tutorialAlias) const;
    bool CompleteTutorial(const std::string& tutorialAlias);

    SerializedAmountOfAnalyticDictionary& AnalyticsCount();

  protected:
    // The game flow's settings, or the defaults when there is none.
    static const GameBehaviour& Behaviour();
};

class Profile : public Profile_Template {
  public:
    using GameTypes = ::GameTypes;
    struct SinglePlayerData {
        int page = 0;
        int position = 0;
        bool operator==(const SinglePlayerData&) const = default;
    };

    bool _dailyGiftOnlineTime = false;
    std::optional<TimeState> _LastGivenGiftTime;
    int _NextGiftIndex = 0;
    ::UserDBAnalytics UserDBAnalytics;
    int _currentLevel = 1;
    int _currentExp = 0;
    SugarTimeState lastSugarTimeState;
    SugarTimeState currentSugarTimeState;
    bool isSugarTimeLocked = false;
    std::optional<DateTime_Online> sugarTimeLockedTimer;
    std::int64_t lastPlayerConnectionBinary = 0;
    GameTypes GameMode = GameTypes::Multiplayer;
    std::optional<IAP_Sale> _sale;
    StringDateTime_OnlineSerializedDictionary boosterTimeUnlockDictionary;
    int challengePoints = 0;
    std::vector<RewardData> rewardsClaimed;
    std::optional<ChallengeData> currentChallenge;
    bool SpecialOfferActive = false;
    std::int64_t SpecialOfferFinishTimeBinary = 0;
    std::optional<SpecialOfferData> currentSpecialOffer;
    std::optional<VelmorUser> User;
    std::optional<std::string> DeviceToken;
    bool TournamentsUnlocked = false;
    std::optional<std::string> CurrentMatchID;
    // Written empty: the token lives in the credential store. Holds a token
    // only when one read from an old file could not be moved there.
    std::optional<std::string> AccessTokenFB_;
    std::optional<std::vector<int>> ScheduledNotificationIDs;
    std::int64_t NotificationScheduledTime = 0;
    bool QuestLightActive = false;
    QuestProfile Quests;
    bool _firstTimeShare = false;
    SinglePlayerData LastSinglePlayerLevel;
    SinglePlayerData CurrentSinglePlayerLevel;
    // Store transactions already credited (saved last; an older file has none).
    std::vector<std::string> ProcessedTransactionIDs;

    // Not saved.
    bool Animate = false;

    static constexpr const char* ACCESS_TOKEN_KEY = "AccessTokenFB";

    Profile() = default;
    explicit Profile(int version);
    Profile(std::string profileName, int coins, int power, PlayerConfig settings,
            const std::vector<LevelProfile>& levels, int version);

    std::string SAVE_FILE() const override { return "ProfileFile.dat"; }
    void ToJson(nlohmann::ordered_json& j) const override;
    void FromJson(const nlohmann::ordered_json& j) override;
    void OnAfterDeserialize() override;

    // Rank and experience.
    int CurrentRank() const { return _currentLevel; }
    void CurrentRank(int rank) { _currentLevel = rank; }
    int CurrentExp() const { return _currentExp; }
    void CurrentExp(int value);
    int GetWinExp(int playerLevel) const;
    int GetLoseExp(int playerLevel) const;
    int GetDrawExp() const;
    void Cheat_SetRankAndExp(int exp, int rank) {
        _currentExp = exp;
        _currentLevel = rank;
    }

    // Daily gift.
    bool DailyGiftOnlineTime() const { return _dailyGiftOnlineTime; }
    void DailyGiftOnlineTime(bool v) { _dailyGiftOnlineTime = v; }
    TimeState& LastGivenGiftTime();
    void LastGivenGiftTime(const TimeState& t) { _LastGivenGiftTime = t; }
    int NextGiftIndex() const { return _NextGiftIndex; }
    void NextGiftIndex(int v) { _NextGiftIndex = v; }

    // Start-up checks against the online time.
    void CheckLastConnection();
    void CheckLastChallengeData();

    void MergeSessionResults(LevelSession& sessionResults) override;
    void EndGameHappened() override;

    // Avatars and trophies.
    void UnlockAvatar(const std::string& avatar);
    std::string UnlockRandomAvatar();
    void UnlockTrophy(const std::string& trophyID);

    // Boosters.
    StringDateTime_OnlineSerializedDictionary& BoosterTimeUnlockDictionary() {
        return boosterTimeUnlockDictionary;
    }
    void RemoveBoosterCurrency(const std::string& boosterID);
    void CheckBoosterTimeUnlock(const DateTime_Online& now);
    void RemoveBoosterTimeUnlock(const std::string& boosterID);
    void SelectNextBooster();

    // Challenge.
    int ChallengePoints() const { return challengePoints; }
    void ChallengePoints(int v) { challengePoints = v; }
    const std::vector<RewardData>& RewardsClaimed() const { return rewardsClaimed; }
    void AddRewardClaimed(const RewardData& reward) { rewardsClaimed.push_back(reward); }
    void ResetRewardsClaimed() { rewardsClaimed.clear(); }
    void ResetChallenge();

    // Offers, sale and sharing.
    DateTime SpecialOfferFinishTime() const {
        return DateTime::FromBinary(SpecialOfferFinishTimeBinary);
    }
    const std::optional<SpecialOfferData>& CurrentSpecialOffer() const {
        return currentSpecialOffer;
    }
    void CurrentSpecialOffer(std::optional<SpecialOfferData> offer) {
        currentSpecialOffer = std::move(offer);
    }
    IAP_Sale& Sale();
    bool FirstTimeShare() const { return _firstTimeShare; }
    void FirstTimeShare(bool v) { _firstTimeShare = v; }
    virtual void Shared(bool DoAnimate, std::optional<CurrencyVector3> ClickPosition);

    // x2 mode (its rules belong to the duel's bookkeeping).
    SugarTimeState& LastSugarTimeState() { return lastSugarTimeState; }
    SugarTimeState& CurrentSugarTimeState() { return currentSugarTimeState; }
    bool IsSugarTimeLocked() const { return isSugarTimeLocked; }
    const std::optional<DateTime_Online>& SugarTimeLockedTimer() const {
        return sugarTimeLockedTimer;
    }

    // The social network's access token, kept in the credential store.
    std::string AccessTokenFB() const;
    bool AccessTokenFB(const std::string& token);

  private:
    void AddBoosterTimeUnlock(const std::string& boosterID);
    void DailyCheck(const DateTime_Online& now);
    ProfileLifeToken _life;
};
