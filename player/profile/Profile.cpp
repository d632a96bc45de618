/*
 * Keeps a player's saved progress and works out from it which levels are won, which comes next,
 * what level the experience gives, and when boosters, daily rewards and challenges change. Saving
 * and loading run the base template's part before the derived one, and both sides must use the
 * same keys. Winning a level is judged from _LevelHistory against a threshold in the game
 * settings. Work that depends on the date asks the OnlineTime hook and finishes inside its
 * callback, so results may arrive after the calling method has returned. Settings, tables and
 * hooks are reached through ProfileServices, and an unset hook falls back to a default or skips
 * the step.
 */
#include "player/profile/Profile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "framework/Extensions.h"
#include "framework/Trace.h"
#include "framework/tables/DBReader.h"
#include "player/profile/ProfileServices.h"
#include "player/settings/GameBehaviour.h"
#include "player/boosters/BoosterBase.h"
#include "platform/credentials/CredentialStore.h"

using Json = nlohmann::ordered_json;

namespace {

// Writes an absent value as null instead of leaving the key out, which lets ReadOptional clear the
// member when the same data is loaded again.
template <class T>
Json Optional(const std::optional<T>& v) {
    return v ? Json(*v) : Json(nullptr);
}

// Remote-settings records (challenge, special offer) keep their own JSON form.
template <rcjson::Record T>
Json OptionalRecord(const std::optional<T>& v) {
    return v ? rcjson::Write(*v) : Json(nullptr);
}

// A missing key, or a value that is neither an object nor null, leaves the member as it was, while
// null clears it. The record is read into a fresh T, so fields missing from the JSON get T's
// defaults and not the values the member held before.
template <rcjson::Record T>
void ReadOptionalRecord(const Json& j, const char* key, std::optional<T>& out) {
    auto it = j.find(key);
    if (it == j.end()) return;
    if (!it->is_object()) {
        if (it->is_null()) out.reset();
        return;
    }
    T value{};
    rcjson::Read(*it, value);
    out = std::move(value);
}

// A key present with null clears an optional member; an object fills it.
template <class T>
void ReadOptional(const Json& j, const char* key, std::optional<T>& out) {
    auto it = j.find(key);
    if (it == j.end()) return;
    if (it->is_null()) {
        out.reset();
        return;
    }
    if (!it->is_object() && !it->is_array() && !it->is_string()) return;  // never a valid form
    try {
        // Reading starts from a copy of the current value and replaces the member only on success.
        // If the conversion throws halfway or a number does not fit, the old value survives whole
        // instead of being half overwritten.
        T value = out ? *out : T{};
        if (JsonReadChecked(*it, value)) out = std::move(value);  // numbers only where they fit
    } catch (const std::exception&) {
    }
}

const Experience_RCSettings& ExperienceModel() { return ProfileServices::Get().ExperienceModel(); }

const GamePlay_RCSettings& GamePlayModel() { return ProfileServices::Get().GamePlayModel(); }

// A store set in ProfileServices takes precedence over the default one, so the token code below
// works the same with either.
CredentialStore& Credentials() {
    CredentialStore* store = ProfileServices::Get().Credentials;
    return store ? *store : CredentialStore::Default();
}

// Entry of a table by rank: the last entry beyond the end, 0 for an empty table.
int ByRank(const std::vector<int>& table, int rank) {
    if (table.empty()) return 0;
    // A negative rank reads the first entry. With the table {10, 20, 30}, rank -1 gives 10, rank 1
    // gives 20 and rank 9 gives 30.
    if (rank < 0) rank = 0;
    if (static_cast<std::size_t>(rank) >= table.size()) return table.back();
    return table[static_cast<std::size_t>(rank)];
}

// id + 1, staying at the largest int.
int SaturatedNext(int id) {
    return id == std::numeric_limits<int>::max() ? id : id + 1;
}

// An aborted entry does not count as a win however high its score. A score equal to the threshold
// is enough.
bool Beaten(const LevelProfile& e, float threshold) {
    return e.Beated >= threshold && !e.LevelAborted;
}


}  // namespace

// The cast to the base type picks the dictionary's own conversion. Without it the call would
// resolve to this same overload and recurse without end. The from_json below needs its cast for
// the same reason.
void to_json(Json& j, const StringDateTime_OnlineSerializedDictionary& d) {
    to_json(j, static_cast<const SerializableDictionary<std::string, DateTime_Online>&>(d));
}

void from_json(const Json& j, StringDateTime_OnlineSerializedDictionary& d) {
    from_json(j, static_cast<SerializableDictionary<std::string, DateTime_Online>&>(d));
}

// ---- Profile_Template ----

const GameBehaviour& Profile_Template::Behaviour() {
    // One shared default object outlives the call, so the returned reference stays valid when
    // there is no hook or the hook answers null. The hook is asked again on each call, so a change
    // of settings is picked up without any reset here.
    static const GameBehaviour defaults{};
    const auto& hook = ProfileServices::Get().Behaviour;
    const GameBehaviour* gb = hook ? hook() : nullptr;
    return gb ? *gb : defaults;
}

// The base container's fields go first, then this class's. Enums are stored as plain ints, so
// renumbering an enumerator changes the meaning of existing saves. A renamed key must be changed
// in FromJson as well, or the old data is no longer found.
void Profile_Template::ToJson(Json& j) const {
    Data<Profile>::ToJson(j);
    j["UpdateBD"] = UpdateBD;
    j["VersionCode"] = VersionCode;
    j["NewProfile"] = NewProfile;
    j["ProfileName"] = ProfileName;
    j["Settings"] = Settings;
    j["_LevelHistory"] = _LevelHistory;
    j["CookiesSeen"] = CookiesSeen;
    j["Currency"] = Optional(Currency);
    j["NoAds"] = NoAds;
    j["GDPRAnswer"] = static_cast<int>(GDPRAnswer);
    j["RatePopUpSeen"] = RatePopUpSeen;
    j["_UnlockTileAnimation"] = _UnlockTileAnimation;
    j["_GameBeated"] = _GameBeated;
    j["_TutorialsCompleted"] = Optional(_TutorialsCompleted);
    j["_AnalyticsCount"] = Optional(_AnalyticsCount);
}

void Profile_Template::FromJson(const Json& j) {
    Data<Profile>::FromJson(j);
    ProfileField(j, "UpdateBD", UpdateBD);
    ProfileField(j, "VersionCode", VersionCode);
    ProfileField(j, "NewProfile", NewProfile);
    ProfileField(j, "ProfileName", ProfileName);
    ProfileField(j, "Settings", Settings);
    ProfileField(j, "_LevelHistory", _LevelHistory);
    ProfileField(j, "CookiesSeen", CookiesSeen);
    ReadOptional(j, "Currency", Currency);
    ProfileField(j, "NoAds", NoAds);
    // The int starts from the current answer and is assigned back only when ProfileField reports
    // that it read the key, so a save without it keeps the present value.
    int answer = static_cast<int>(GDPRAnswer);
    if (ProfileField(j, "GDPRAnswer", answer)) GDPRAnswer = static_cast<GDPRAnswerEnum>(answer);
    ProfileField(j, "RatePopUpSeen", RatePopUpSeen);
    ProfileField(j, "_UnlockTileAnimation", _UnlockTileAnimation);
    ProfileField(j, "_GameBeated", _GameBeated);
    ReadOptional(j, "_TutorialsCompleted", _TutorialsCompleted);
    ReadOptional(j, "_AnalyticsCount", _AnalyticsCount);
}

// The game counts as beaten when the highest won level id reaches the table's maximum; gaps below
// it do not matter. With a maximum of 30, a single win on level 30 is enough, even if level 12 was
// never won. With infinite levels the answer is always false.
bool Profile_Template::GameBeated() const {
    if (Behaviour().Infinite_Levels()) return false;
    const int levels = DBReader_Template::GetMaxLevel();
    if (levels < 0) return false;  // no level table: nothing can be beaten
    int highest = 0;
    for (const auto& e : _LevelHistory)
        if (Beaten(e, Behaviour().LevelWonThreshold)) highest = std::max(highest, e.Parameters.ID);
    return highest >= levels;
}

// Nothing is merged here directly: the session and the profile are handed by pointer to whoever
// handles the event. The downcast is valid only because the object is really a Profile, so
// Profile_Template must not be used as the base of some other class. The session still belongs to
// the caller.
void Profile_Template::MergeSessionResults(LevelSession& sessionResults) {
    GEvent_MergeSessionResults e;
    e.levelSession = &sessionResults;
    e.profile = static_cast<Profile*>(this);
    e.Description = "GE: Merging SessionResults";
    e.FireEvent();
}

std::vector<LevelProfile> Profile_Template::GetHistory_LevelsAboveBeated(float threshold) const {
    std::vector<LevelProfile> out;
    for (const auto& e : _LevelHistory)
        if (Beaten(e, threshold)) out.push_back(e);
    return out;
}

int Profile_Template::GetHistory_DistinctLevelsCompleted(float threshold) const {
    return static_cast<int>(GetHistory_LevelsAboveBeated(threshold).size());
}

// Recency goes by LevelFinished and not by position in the history. The comparison is strict, so
// of two wins with the same finish time the one stored earlier is returned. The result is a copy
// and stays usable after the history changes.
std::optional<LevelProfile> Profile_Template::GetHistory_MostRecentBeated(float threshold) const {
    const LevelProfile* best = nullptr;
    for (const auto& e : _LevelHistory)
        if (Beaten(e, threshold) && (!best || e.LevelFinished > best->LevelFinished)) best = &e;
    return best ? std::optional(*best) : std::nullopt;
}

// The tile is matched against the ParentLevel of the entry's level parameters, not against the
// entry's own Tile field.
std::optional<LevelProfile> Profile_Template::GetHistory_MostRecentBeated_OnTile(
    int tile, float threshold) const {
    const LevelProfile* best = nullptr;
    for (const auto& e : _LevelHistory)
        if (e.Parameters.ParentLevel == tile && Beaten(e, threshold) &&
            (!best || e.LevelFinished > best->LevelFinished))
            best = &e;
    return best ? std::optional(*best) : std::nullopt;
}

std::optional<int> Profile_Template::GetHistory_GreaterLevelEverBeated(
    float BeatedThreshold) const {
    // Starting from no value instead of 0 lets callers tell "nothing won yet" apart from a real
    // id. The first win seeds the maximum with its own id.
    std::optional<int> highest;
    for (const auto& e : _LevelHistory)
        if (Beaten(e, BeatedThreshold))
            highest = std::max(highest.value_or(e.Parameters.ID), e.Parameters.ID);
    return highest;
}

// Picks the level to play next, and is not a pure query: once the levels run out it goes through
// EndGame, which may clear _LevelHistory. StraightNext ignores the configured choice and continues
// from the most recent win. With wins on level 7 yesterday and level 3 today, it gives 4, while
// GreaterLevelEverBeated gives 8.
int Profile_Template::GetNextLevel_ID(bool StraightNext) {
    const GameBehaviour& gb = Behaviour();
    const float T = gb.LevelWonThreshold;
    const int N = DBReader_Template::GetMaxLevel();
    const auto behaviour =
        StraightNext ? NextLevelBehaviourEnum::MostRecentSession : gb.NextLevelBehaviour;

    // This has to come before the search below, so that a finished game answers 0 directly without
    // running EndGame again on each call.
    if (gb.EndGame_Behaviour == EndGameBehaviourEnum::LoadLevel0 && GameBeated()) return 0;

    int id = 1;
    if (behaviour == NextLevelBehaviourEnum::GreaterLevelEverBeated) {
        const auto beaten = GetHistory_LevelsAboveBeated(T);
        if (beaten.empty()) return 1;
        id = 1;
        for (const auto& e : beaten) id = std::max(id, e.Parameters.ID);
    } else if (behaviour == NextLevelBehaviourEnum::MostRecentSession) {
        const auto recent = GetHistory_MostRecentBeated(T);
        if (!recent) return 1;
        id = recent->Parameters.ID;
    }
    // Ids come from saved history: the next one is computed without overflow.
    if (int64_t{id} + 1 <= N || gb.Infinite_Levels()) return SaturatedNext(id);
    // The highest level has no successor, but the player may have gone back to earlier ones. With
    // 10 levels, level 10 won before and level 4 won last, this continues with level 5 instead of
    // ending the game.
    if (gb.NextLevelBehaviour == NextLevelBehaviourEnum::GreaterLevelEverBeated) {
        const auto recent = GetHistory_MostRecentBeated(T);
        if (recent && int64_t{recent->Parameters.ID} + 1 <= N) return recent->Parameters.ID + 1;
    }
    Trace::Log("ENDGAME: No hay mas niveles");
    return GetNextLevel_AfterLastLevel(StraightNext);
}

// Runs the end-of-game step first and then chooses the destination. For a straight next, -3 means
// the map and -2 the home screen, so callers must test for these negative values before using the
// result as a level id. Otherwise the level from GetNextLevel_Endgame is returned.
int Profile_Template::GetNextLevel_AfterLastLevel(bool isStraightNext) {
    EndGame();
    const int E = GetNextLevel_Endgame();
    switch (Behaviour().EndGame_SceneToLoad) {
        case EndGameBehaviourSceneLoadEnum::GoToMap:
            Trace::Log("ENDGAME: AfterLastLevel: -3, al Mapa");
            return isStraightNext ? -3 : E;
        case EndGameBehaviourSceneLoadEnum::GoToHome:
            Trace::Log("ENDGAME: AfterLastLevel: -2, al Home");
            return isStraightNext ? -2 : E;
        case EndGameBehaviourSceneLoadEnum::NextLevel:
        default:
            Trace::Log("ENDGAME: AfterLastLevel: " + std::to_string(E));
            return E;
    }
}

// After a history reset play restarts at level 1; the other settings give level 0. The answer
// depends on the settings alone, so it is the same before and after EndGame.
int Profile_Template::GetNextLevel_Endgame() const {
    switch (Behaviour().EndGame_Behaviour) {
        case EndGameBehaviourEnum::LoadLevel0:
            Trace::Log("ENDGAME: endgame ya fue alcanzado, cargando nivel 0!");
            return 0;
        case EndGameBehaviourEnum::ResetProfileLevels:
            return 1;
        default:
            return 0;
    }
}

// The history is cleared before EndGameHappened is called, so an override of that method already
// sees the emptied list.
void Profile_Template::EndGame() {
    Trace::Log("ENDGAME: Marco Perfil como pasado");
    if (Behaviour().EndGame_Behaviour == EndGameBehaviourEnum::ResetProfileLevels) {
        Trace::Log("ENDGAME: Limpiando Historico de niveles: El jugador vuelve a empezar!");
        _LevelHistory.clear();
    }
    EndGameHappened();
}

// Returns each won id once, plus the one after the highest win, in ascending order. Wins on 5, 1,
// 2 and 1 again give 1, 2, 5, 6; with no win the list is just 1.
std::vector<int> Profile_Template::GetLevelsAvalaible() const {
    const float T = Behaviour().LevelWonThreshold;
    std::vector<int> ids;
    int highest = 0;
    for (const auto& e : _LevelHistory) {
        if (!Beaten(e, T)) continue;
        if (std::find(ids.begin(), ids.end(), e.Parameters.ID) == ids.end())
            ids.push_back(e.Parameters.ID);
        highest = std::max(highest, e.Parameters.ID);
    }
    const int next = ids.empty() ? 1 : SaturatedNext(highest);
    // SaturatedNext returns the highest id itself when that is the largest int, so the check keeps
    // it from being listed twice.
    if (std::find(ids.begin(), ids.end(), next) == ids.end()) ids.push_back(next);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Takes the level ids to be 1 up to the number of rows, without reading the rows. A table with
// gaps in its ids would not match this list.
std::vector<int> Profile_Template::GetAllLevelsInLevelParameters() const {
    std::vector<int> ids;
    const int rows = DBReader::GetNumberOfLevelParameters();
    for (int i = 1; i <= rows; ++i) ids.push_back(i);
    return ids;
}

// Tile 1 and below are open from the start; any other tile depends on the levels of the tile
// before it. If tile 2 holds levels 4, 5 and 6 and the player has won 4 and 5, tile 3 opens in
// XStars mode with xStars at 2, but stays closed in the other modes, which need all three.
// Repeated wins on one level count once, because the loop runs over the tile's levels.
bool Profile_Template::GetHistory_IsTileUnlocked(int tile, const GameBehaviour& gb) const {
    if (tile <= 1) return true;
    if (_LevelHistory.empty()) return false;
    const auto levels = DBReader_Template::GetLevelsAtTile(tile - 1);
    int won = 0, total = 0;
    if (levels) {
        for (int id : *levels) {
            ++total;
            const bool isWon =
                std::any_of(_LevelHistory.begin(), _LevelHistory.end(), [&](const LevelProfile& e) {
                    return e.Parameters.ID == id && e.Beated >= gb.LevelWonThreshold;
                });
            if (isWon) ++won;
        }
    }
    if (gb.UnlockTileMode == UnlockTileModeEnum::XStars) return won >= gb.xStars;
    return won == total;
}

bool Profile_Template::GetHistory_IsLevelBeated(int levelID, const GameBehaviour& gb) const {
    return std::any_of(_LevelHistory.begin(), _LevelHistory.end(), [&](const LevelProfile& e) {
        return e.Parameters.ID == levelID && e.Beated > gb.LevelWonThreshold;
    });
}

// Creates the list on first use, so merely calling this changes what is saved from null to an
// empty list. IsTutorialCompleted reads the optional directly to avoid that.
std::vector<std::string>& Profile_Template::TutorialsCompleted() {
    if (!_TutorialsCompleted) _TutorialsCompleted.emplace();
    return *_TutorialsCompleted;
}

bool Profile_Template::IsTutorialCompleted(const std::string& tutorialAlias) const {
    return _TutorialsCompleted &&
           std::find(_TutorialsCompleted->begin(), _TutorialsCompleted->end(), tutorialAlias) !=
               _TutorialsCompleted->end();
}

// Returns true only when the tutorial is newly added, so a caller can tie a one-time action to the
// result.
bool Profile_Template::CompleteTutorial(const std::string& tutorialAlias) {
    if (IsTutorialCompleted(tutorialAlias)) {
        Trace::Log("This tutorial was already completed");
        return false;
    }
    TutorialsCompleted().push_back(tutorialAlias);
    return true;
}

SerializedAmountOfAnalyticDictionary& Profile_Template::AnalyticsCount() {
    if (!_AnalyticsCount) _AnalyticsCount.emplace();
    return *_AnalyticsCount;
}

// ---- Profile ----

Profile::Profile(int version) : Profile_Template(version) {}

Profile::Profile(std::string profileName, int /*coins*/, int /*power*/, PlayerConfig settings,
                 const std::vector<LevelProfile>& levels, int version)
    : Profile_Template(version) {
    ProfileName = std::move(profileName);
    Settings = settings;
    _LevelHistory = levels;
}

void Profile::ToJson(Json& j) const {
    Profile_Template::ToJson(j);
    j["_dailyGiftOnlineTime"] = _dailyGiftOnlineTime;
    j["_LastGivenGiftTime"] = Optional(_LastGivenGiftTime);
    j["_NextGiftIndex"] = _NextGiftIndex;
    j["UserDBAnalytics"] = UserDBAnalytics;
    j["_currentLevel"] = _currentLevel;
    j["_currentExp"] = _currentExp;
    j["lastSugarTimeState"] = lastSugarTimeState;
    j["currentSugarTimeState"] = currentSugarTimeState;
    j["isSugarTimeLocked"] = isSugarTimeLocked;
    j["sugarTimeLockedTimer"] = Optional(sugarTimeLockedTimer);
    j["lastPlayerConnectionBinary"] = lastPlayerConnectionBinary;
    j["GameMode"] = static_cast<int>(GameMode);
    j["_sale"] = Optional(_sale);
    j["boosterTimeUnlockDictionary"] = boosterTimeUnlockDictionary;
    j["challengePoints"] = challengePoints;
    j["rewardsClaimed"] = rewardsClaimed;
    j["currentChallenge"] = OptionalRecord(currentChallenge);
    j["SpecialOfferActive"] = SpecialOfferActive;
    j["SpecialOfferFinishTimeBinary"] = SpecialOfferFinishTimeBinary;
    j["currentSpecialOffer"] = OptionalRecord(currentSpecialOffer);
    j["User"] = Optional(User);
    j["DeviceToken"] = Optional(DeviceToken);
    j["TournamentsUnlocked"] = TournamentsUnlocked;
    j["CurrentMatchID"] = Optional(CurrentMatchID);
    // Unlike the other optional members, an absent token is written as an empty string and not as
    // null.
    j["AccessTokenFB"] = AccessTokenFB_.value_or("");
    j["ScheduledNotificationIDs"] = Optional(ScheduledNotificationIDs);
    j["NotificationScheduledTime"] = NotificationScheduledTime;
    j["QuestLightActive"] = QuestLightActive;
    j["Quests"] = Quests;
    j["_firstTimeShare"] = _firstTimeShare;
    j["LastSinglePlayerLevel"] = {{"page", LastSinglePlayerLevel.page},
                                  {"position", LastSinglePlayerLevel.position}};
    j["CurrentSinglePlayerLevel"] = {{"page", CurrentSinglePlayerLevel.page},
                                     {"position", CurrentSinglePlayerLevel.position}};
    j["ProcessedTransactionIDs"] = ProcessedTransactionIDs;
}

namespace {
// Each coordinate is read on its own: a save with only "page" updates the page and keeps the
// current position. A value that is not an object changes neither.
void ReadSinglePlayer(const Json& j, const char* key, Profile::SinglePlayerData& out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_object()) return;
    ProfileField(*it, "page", out.page);
    ProfileField(*it, "position", out.position);
}
}  // namespace

void Profile::FromJson(const Json& j) {
    Profile_Template::FromJson(j);
    ProfileField(j, "_dailyGiftOnlineTime", _dailyGiftOnlineTime);
    ReadOptional(j, "_LastGivenGiftTime", _LastGivenGiftTime);
    ProfileField(j, "_NextGiftIndex", _NextGiftIndex);
    ProfileField(j, "UserDBAnalytics", UserDBAnalytics);
    ProfileField(j, "_currentLevel", _currentLevel);
    // Level and experience are restored straight into the fields. Going through CurrentExp would
    // recompute the level and fire the achieve-level event on every load.
    ProfileField(j, "_currentExp", _currentExp);
    ProfileField(j, "lastSugarTimeState", lastSugarTimeState);
    ProfileField(j, "currentSugarTimeState", currentSugarTimeState);
    ProfileField(j, "isSugarTimeLocked", isSugarTimeLocked);
    ReadOptional(j, "sugarTimeLockedTimer", sugarTimeLockedTimer);
    ProfileField(j, "lastPlayerConnectionBinary", lastPlayerConnectionBinary);
    int mode = static_cast<int>(GameMode);
    if (ProfileField(j, "GameMode", mode)) GameMode = static_cast<GameTypes>(mode);
    ReadOptional(j, "_sale", _sale);
    ProfileField(j, "boosterTimeUnlockDictionary", boosterTimeUnlockDictionary);
    ProfileField(j, "challengePoints", challengePoints);
    ProfileField(j, "rewardsClaimed", rewardsClaimed);
    ReadOptionalRecord(j, "currentChallenge", currentChallenge);
    ProfileField(j, "SpecialOfferActive", SpecialOfferActive);
    ProfileField(j, "SpecialOfferFinishTimeBinary", SpecialOfferFinishTimeBinary);
    ReadOptionalRecord(j, "currentSpecialOffer", currentSpecialOffer);
    ReadOptional(j, "User", User);
    ReadOptional(j, "DeviceToken", DeviceToken);
    ProfileField(j, "TournamentsUnlocked", TournamentsUnlocked);
    ReadOptional(j, "CurrentMatchID", CurrentMatchID);
    ReadOptional(j, "AccessTokenFB", AccessTokenFB_);
    ReadOptional(j, "ScheduledNotificationIDs", ScheduledNotificationIDs);
    ProfileField(j, "NotificationScheduledTime", NotificationScheduledTime);
    ProfileField(j, "QuestLightActive", QuestLightActive);
    ProfileField(j, "Quests", Quests);
    ProfileField(j, "_firstTimeShare", _firstTimeShare);
    ReadSinglePlayer(j, "LastSinglePlayerLevel", LastSinglePlayerLevel);
    ReadSinglePlayer(j, "CurrentSinglePlayerLevel", CurrentSinglePlayerLevel);
    ProfileField(j, "ProcessedTransactionIDs", ProcessedTransactionIDs);
}

void Profile::OnAfterDeserialize() {
    Profile_Template::OnAfterDeserialize();
    // A token written by an earlier build moves to the credential store; the
    // key is written empty from then on. It stays only if the store refuses it.
    if (AccessTokenFB_ && !AccessTokenFB_->empty()) {
        if (Credentials().Set(ACCESS_TOKEN_KEY, *AccessTokenFB_))
            AccessTokenFB_ = std::string();
        else
            Trace::LogError(
                "Profile: the stored social access token could not be moved to the credential "
                "store");
    }
}

// A token still held in the field wins over the credential store. The field is normally empty, so
// this matters only while a loaded token could not be moved there.
std::string Profile::AccessTokenFB() const {
    if (AccessTokenFB_ && !AccessTokenFB_->empty()) return *AccessTokenFB_;
    return Credentials().Get(ACCESS_TOKEN_KEY).value_or("");
}

// An empty token means removal. On success the field is emptied too, otherwise the getter would
// keep returning the old token from it. On failure the field is left alone and the caller gets
// false.
bool Profile::AccessTokenFB(const std::string& token) {
    const bool ok = token.empty() ? Credentials().Remove(ACCESS_TOKEN_KEY)
                                  : Credentials().Set(ACCESS_TOKEN_KEY, token);
    if (ok)
        AccessTokenFB_ = std::string();
    else
        Trace::LogError("Profile: the social access token could not be stored");
    return ok;
}

// Stores the experience, with negatives raised to 0, and derives the level as the index of the
// first table entry above it. With {100, 250, 500}, 120 gives level 1 and exactly 250 gives level
// 2. At 500 or more no entry matches and the level stays as it was. The search relies on the table
// being in ascending order.
void Profile::CurrentExp(int value) {
    _currentExp = value > 0 ? value : 0;
    const std::vector<int>& table = ExperienceModel().EXP_TO_NEXT_LEVEL;
    if (table.empty()) {
        Trace::LogWarning("EXP: RC VARIABLE: EXP_TO_NEXT_LEVEL IS 0");
        return;
    }
    // Clamps the level to a valid index for the zero check: with three entries, level 7 looks at
    // index 2 and level -1 at index 0. A zero entry stops the update here, after _currentExp has
    // already changed but before the level or User is touched.
    const std::size_t i0 =
        _currentLevel >= 0 && static_cast<std::size_t>(_currentLevel) < table.size()
            ? static_cast<std::size_t>(_currentLevel)
            : (_currentLevel < 0 ? 0 : table.size() - 1);
    if (table[i0] == 0) {
        Trace::LogWarning("EXP: RC VARIABLE: EXP_TO_NEXT_LEVEL IS 0");
        return;
    }
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i] > _currentExp) {
            _currentLevel = static_cast<int>(i);
            if (const auto& log = ProfileServices::Get().LogAchieveLevelEvent)
                log(static_cast<float>(_currentExp));
            break;
        }
    }
    if (User) {
        User->SetExp(_currentExp);
        User->SetLevel(_currentLevel);
    }
}

// A playerLevel below 1 stands for the player's current level, so 0 can be passed when no
// particular level is meant. GetLoseExp follows the same rule.
int Profile::GetWinExp(int playerLevel) const {
    return ByRank(ExperienceModel().EXP_WIN, playerLevel < 1 ? _currentLevel : playerLevel);
}

int Profile::GetLoseExp(int playerLevel) const {
    return ByRank(ExperienceModel().EXP_LOSE, playerLevel < 1 ? _currentLevel : playerLevel);
}

int Profile::GetDrawExp() const {
    // A draw earns half of a win, rounded down by integer division: a win worth 25 gives 12.
    return ByRank(ExperienceModel().EXP_WIN, _currentLevel) / 2;
}

TimeState& Profile::LastGivenGiftTime() {
    if (!_LastGivenGiftTime) {
        // A profile that has had no gift is given a last gift time two days back. The value is
        // kept in the member, so it is saved from then on and does not move forward with later
        // calls.
        const DateTime t = DateTime::Now() - TimeSpan::FromDays(2);
        _LastGivenGiftTime = TimeState(t, t, t);
    }
    return *_LastGivenGiftTime;
}

void Profile::CheckLastConnection() {
    const auto& online = ProfileServices::Get().OnlineTime;
    if (!online) return;
    auto alive = _life.Watch();
    online([this, alive](const DateTime_Online& now) {
        // The reply can arrive after the profile has been destroyed, and the captured this would
        // then dangle. The test must therefore stay ahead of any use of a member.
        if (alive.expired()) return;
        DailyCheck(now);
    });
}

void Profile::DailyCheck(const DateTime_Online& now) {
    const DateTime N = now.GMT;
    // A new profile has no earlier connection to compare with, so it only records the time and
    // gets neither the daily reward nor the booster check.
    if (NewProfile) {
        lastPlayerConnectionBinary = N.ToBinary();
        return;
    }
    const DateTime L = DateTime::FromBinary(lastPlayerConnectionBinary);
    // The year test covers the turn of the year: from 31 December to 1 January the day of the year
    // falls from 365 to 1, and only the year shows that a day has passed. The stored time must be
    // read before it is overwritten below, or no new day would ever be seen.
    if (L.DayOfYear() < N.DayOfYear() || L.Year() < N.Year()) {
        currentSugarTimeState = SugarTimeState{};
        lastSugarTimeState = currentSugarTimeState;
        if (CurrencyManager* m = CurrencyManager::i())
            m->AddCurrency_UpdateUIInstant(CurrencyManager::ROULETTE, 1);
    }
    lastPlayerConnectionBinary = N.ToBinary();
    // Runs on each check and not just on a new day, since a booster's wait is counted in minutes.
    CheckBoosterTimeUnlock(now);
}

// A profile without a usable challenge takes the running one at once, with no need for the time.
// Otherwise the stored challenge is kept until the online time is past its end; at the exact end
// moment it still holds.
void Profile::CheckLastChallengeData() {
    if (!currentChallenge || currentChallenge->id.empty()) {
        ResetChallenge();
        return;
    }
    const auto& online = ProfileServices::Get().OnlineTime;
    if (!online) return;
    auto alive = _life.Watch();
    online([this, alive](const DateTime_Online& now) {
        // The challenge is tested again because it may have been cleared between the request and
        // the reply.
        if (alive.expired() || !currentChallenge) return;
        const auto end = currentChallenge->EndDate();
        if (!end) {
            // A stored challenge whose end cannot be read can never be checked: its progress
            // is dropped for the running challenge, as for a profile without one.
            Trace::LogError("Profile: challenge " + currentChallenge->id +
                            " has an unreadable end date: " + currentChallenge->endDate +
                            "; its progress is reset");
            ResetChallenge();
            return;
        }
        if (now.GMT > *end) ResetChallenge();
    });
}

// Points and claimed rewards belong to one challenge, so they are dropped together with it.
// Without a hook the profile is left with no challenge, and the next CheckLastChallengeData comes
// back here.
void Profile::ResetChallenge() {
    challengePoints = 0;
    rewardsClaimed.clear();
    const auto& hook = ProfileServices::Get().CurrentChallenge;
    currentChallenge = hook ? hook() : std::nullopt;
}

void Profile::MergeSessionResults(LevelSession& sessionResults) {
    Profile_Template::MergeSessionResults(sessionResults);
    Trace::Log("GF: Sesión Mergeada con Exito...");
}

void Profile::EndGameHappened() {
    Trace::Log("El jugador se ha pasado el juego!");
}

void Profile::UnlockAvatar(const std::string& avatar) {
    if (User) User->UnlockedAvatars().push_back(avatar);
}

std::string Profile::UnlockRandomAvatar() {
    const auto& hook = ProfileServices::Get().AvatarNames;
    const std::vector<std::string> names = hook ? hook() : std::vector<std::string>{};
    const std::vector<std::string> unlocked =
        User ? User->UnlockedAvatars() : std::vector<std::string>{};
    // When there are no names left to unlock, a random name is still returned but nothing is
    // added. An empty string means that no name could be picked.
    if (unlocked.size() >= names.size()) return Extensions::RandomItem(names, {}).value_or("");
    const auto chosen = Extensions::RandomItem(names, Extensions::ListOfIndexes(names, unlocked));
    if (!chosen) return "";
    UnlockAvatar(*chosen);
    return *chosen;
}

void Profile::UnlockTrophy(const std::string& trophyID) {
    if (!User) return;
    auto& list = User->UnlockedChallengeTrophies();
    // Earning the same trophy again leaves the list unchanged, so each id is added here at most
    // once.
    if (std::find(list.begin(), list.end(), trophyID) == list.end()) list.push_back(trophyID);
}

void Profile::RemoveBoosterCurrency(const std::string& boosterID) {
    if (boosterID.empty()) return;
    CurrencyManager* m = CurrencyManager::i();
    if (!m) return;
    m->RemoveCurrency_UpdateUIInstant(boosterID, 1);
    // The balance is read after the removal, so using the last one gives 0 and triggers both
    // follow-up steps. Only Standard boosters get a timed refill, but running out of any booster
    // moves the selection on.
    const int balance = m->GetCurrency(boosterID);
    const BoosterBase* booster = Boosters::ByName(boosterID, false);
    if (booster && booster->Type() == Boosters::Types::Standard && balance <= 0)
        AddBoosterTimeUnlock(boosterID);
    if (balance <= 0) SelectNextBooster();
}

void Profile::AddBoosterTimeUnlock(const std::string& boosterID) {
    if (boosterTimeUnlockDictionary.ContainsKey(boosterID)) return;
    const auto& online = ProfileServices::Get().OnlineTime;
    if (!online) return;
    auto alive = _life.Watch();
    online([this, alive, boosterID](const DateTime_Online& now) {
        // Checked a second time because another request for the same booster may have been
        // answered meanwhile. The first due time stands, so repeated calls cannot push the refill
        // back.
        if (alive.expired() || boosterTimeUnlockDictionary.ContainsKey(boosterID)) return;
        // BOOSTER_LOCKED_TIME is in minutes: with 30, a booster used up at 10:00 is due at 10:30.
        const DateTime due = now.GMT + TimeSpan::FromMinutes(GamePlayModel().BOOSTER_LOCKED_TIME);
        boosterTimeUnlockDictionary.Set(boosterID, DateTime_Online(due, due, due));
    });
}

void Profile::CheckBoosterTimeUnlock(const DateTime_Online& now) {
    // Due names are gathered first and removed in a second loop, because removing entries while
    // iterating over the dictionary could invalidate the iteration. An entry due exactly now waits
    // for the next check.
    std::vector<std::string> due;
    for (const auto& [name, when] : boosterTimeUnlockDictionary)
        if (when.GMT < now.GMT) due.push_back(name);
    CurrencyManager* m = CurrencyManager::i();
    for (const auto& name : due) {
        if (m) m->AddCurrency_UpdateUIInstant(name, 1);
        boosterTimeUnlockDictionary.Remove(name);
    }
}

void Profile::RemoveBoosterTimeUnlock(const std::string& boosterID) {
    boosterTimeUnlockDictionary.Remove(boosterID);
}

// Takes the first booster, in the order of Boosters::All, that is both unlocked and in stock. If
// there is none, or no CurrencyManager to ask, the selection is cleared to an empty id.
void Profile::SelectNextBooster() {
    if (!User) return;
    CurrencyManager* m = CurrencyManager::i();
    const auto& unlocked = User->UnlockedBoosters();
    for (const BoosterBase* b : Boosters::All()) {
        const std::string name = b->Name();
        if (std::find(unlocked.begin(), unlocked.end(), name) == unlocked.end()) continue;
        if (m && m->GetCurrency(name) > 0) {
            User->SetBoosterID(name);
            return;
        }
    }
    User->SetBoosterID("");
}

// The sale is created on first access and then kept and saved, so later calls and later sessions
// see the same one.
IAP_Sale& Profile::Sale() {
    if (!_sale) _sale = IAP_Sale::New();
    return *_sale;
}

void Profile::Shared(bool DoAnimate, std::optional<CurrencyVector3> ClickPosition) {
    // The flag is part of the saved data, so the sharing reward is limited to once per profile and
    // not once per run.
    if (_firstTimeShare) return;
    _firstTimeShare = true;
    const auto& amount = ProfileServices::Get().AmountOfCurrencyGained;
    CurrencyManager* m = CurrencyManager::i();
    if (!m) return;
    // With no AmountOfCurrencyGained hook the amount is 0, and the call is still made.
    m->AddCurrency_UpdateUIAnimate(CurrencyManager::MONEY, amount ? amount("noads") : 0, DoAnimate,
                                   ClickPosition, std::nullopt, "singlecoin", true, 0.5f);
}
