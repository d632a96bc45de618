/*
 * Follows one play of a level from its start to its stored result. StartSession stamps the time,
 * chooses the level parameters, announces level and tile and fires the start hook; ResolveBeated
 * later turns the points into a score that PlayerWon compares with the threshold. LevelProfile
 * condenses a session into a lasting record. Dates are stored as binary numbers: a session's
 * ToJson writes those numbers as they stand, so OnBeforeSerialize must have filled them, and
 * OnAfterDeserialize turns them back into dates after reading.
 */
#include "player/profile/LevelSession.h"

#include <cstdint>

#include "framework/Trace.h"
#include "framework/tables/DBReader.h"
#include "player/profile/ProfileServices.h"

using Json = nlohmann::ordered_json;

LevelSessionServices& LevelSessionServices::Get() {
    static LevelSessionServices services;
    return services;
}

namespace {
// Answers nullopt for an id without a row; each caller picks its own fallback.
std::optional<LevelParameters> TableRow(int level_id) {
    return DBReader::GetLevelParameters(level_id);
}
}  // namespace

// ---- LevelSession_Template ----

void LevelSession_Template::ToJson(Json& j) const {
    Data<LevelSession>::ToJson(j);
    j["NewSession"] = NewSession;
    j["RatePopUpOnThisLevel"] = RatePopUpOnThisLevel;
    j["FinishedSession"] = FinishedSession;
    j["_Parameters"] = _Parameters;
    j["LastLevelOnTile"] = LastLevelOnTile;
    j["_playerCannotWin"] = _playerCannotWin;
    j["_coinsGained"] = _coinsGained;
    j["_powerGained"] = _powerGained;
    j["_level"] = _level;
    j["_tile"] = _tile;
    j["_sessionStarted_binary"] = _sessionStarted_binary;
    j["_sessionFinished_binary"] = _sessionFinished_binary;
    j["HintsTaken"] = HintsTaken;
}

void LevelSession_Template::FromJson(const Json& j) {
    Data<LevelSession>::FromJson(j);
    ProfileField(j, "NewSession", NewSession);
    ProfileField(j, "RatePopUpOnThisLevel", RatePopUpOnThisLevel);
    ProfileField(j, "FinishedSession", FinishedSession);
    // A missing key leaves the current parameters alone, whereas a stored value that isn't an
    // object resets them.
    if (auto it = j.find("_Parameters"); it != j.end()) {
        _Parameters = LevelParameters();  // a stored null reads as the default row
        if (it->is_object()) _Parameters = it->get<LevelParameters>();
    }
    ProfileField(j, "LastLevelOnTile", LastLevelOnTile);
    ProfileField(j, "_playerCannotWin", _playerCannotWin);
    ProfileField(j, "_coinsGained", _coinsGained);
    ProfileField(j, "_powerGained", _powerGained);
    ProfileField(j, "_level", _level);
    ProfileField(j, "_tile", _tile);
    ProfileField(j, "_sessionStarted_binary", _sessionStarted_binary);
    ProfileField(j, "_sessionFinished_binary", _sessionFinished_binary);
    ProfileField(j, "HintsTaken", HintsTaken);
}

// The dates are the working values and the binary fields only their stored form, so a date changed
// after this call is not in the JSON until it runs again.
void LevelSession_Template::OnBeforeSerialize() {
    _sessionStarted_binary = LevelStarted.ToBinary();
    _sessionFinished_binary = LevelFinished.ToBinary();
}

void LevelSession_Template::OnAfterDeserialize() {
    LevelStarted = DateTime::FromBinary(_sessionStarted_binary);
    LevelFinished = DateTime::FromBinary(_sessionFinished_binary);
}

// Stores before notifying, so a listener that reads the session sees the new value. Setting the
// same value again notifies nobody. Tile, CoinsGained and PowerGained follow the same pattern.
void LevelSession_Template::Level(int v) {
    const int old = _level;
    _level = v;
    if (v != old) OnLevelChanged.Invoke(v);
}
void LevelSession_Template::Tile(int v) {
    const int old = _tile;
    _tile = v;
    if (v != old) OnTileChanged.Invoke(v);
}
void LevelSession_Template::CoinsGained(int v) {
    const int old = _coinsGained;
    _coinsGained = v;
    if (v != old) OnCoinsGainedChanged.Invoke(v);
}
void LevelSession_Template::PowerGained(int v) {
    const int old = _powerGained;
    _powerGained = v;
    if (v != old) OnPowerGainedChanged.Invoke(v);
}

void LevelSession_Template::SetParameters(const LevelParameters& parameters) {
    _Parameters = parameters;
}

// An unknown id replaces the earlier parameters with the default row, so a session never keeps
// those of a previous level by accident.
void LevelSession_Template::SetParameters(int level_id) {
    if (auto row = TableRow(level_id)) {
        _Parameters = *row;
        return;
    }
    _Parameters = LevelParameters();
    Trace::LogError("GF: SetParameters: level " + std::to_string(level_id) +
                    " is not in the level table; the session keeps the default level");
}

// Shared tail of both StartSession forms. They set the time and the parameters beforehand, so
// level and tile listeners already find the new ones, and the start hook comes last, when these
// fields are all in place.
void LevelSession_Template::StartCommon(int level, int tile, bool lastLevel) {
    Level(level);
    Tile(tile);
    LastLevelOnTile = lastLevel;
    FireOnStartSession();
}

// A level_id of 0 asks for a random level; other ids are looked up in the table. Either way a
// failed lookup still starts the session, on the default parameters.
void LevelSession_Template::StartSession(int level_id, int level, int tile, bool lastLevel) {
    Trace::Log(std::string("GF: StartSession! LastLevel==") + (lastLevel ? "True" : "False"));
    LevelStarted = DateTime::Now();
    NewSession = false;
    if (level_id == 0) {
        const int count = DBReader_Template::GetMaxLevel();
        std::optional<LevelParameters> row;
        // With an empty table no number is drawn, and the empty row leads to the default
        // parameters below.
        if (count >= 1) {
            // Adding 1 moves a zero-based draw onto ids that start at 1: with 20 levels, a draw of
            // 0 picks level 1 and a draw of 19 picks level 20.
            const int drawn = 1 + ProfileServices::Get().Random(count);
            row = TableRow(drawn);
        }
        if (row) {
            row->ID = 0;  // marks a random level; the table keeps its ids
            _Parameters = *row;
        } else {
            _Parameters = LevelParameters();
            Trace::LogError(
                "GF: StartSession: no level to draw at random; the session keeps the default "
                "level");
        }
    } else {
        SetParameters(level_id);
    }
    StartCommon(level, tile, lastLevel);
}

// Takes the caller's parameters as they are, without the level table, so an ID of 0 has no special
// meaning here.
void LevelSession_Template::StartSession(const LevelParameters& parameters, int level, int tile,
                                         bool lastLevel) {
    Trace::Log(std::string("GF: StartSession! LastLevel==") + (lastLevel ? "True" : "False"));
    LevelStarted = DateTime::Now();
    NewSession = false;
    _Parameters = parameters;
    StartCommon(level, tile, lastLevel);
}

void LevelSession_Template::FireOnStartSession() {
    // The hook is optional; without one the session starts silently.
    if (const auto& fire = LevelSessionServices::Get().FireOnStartSession) fire();
}

// Reaching the threshold exactly counts as a win.
bool LevelSession_Template::PlayerWon() const {
    return ResolveBeated() >= LevelSessionServices::Get().Threshold();
}

// Assigns the fields directly, so listeners on the target are not notified. LastLevelOnTile is
// cleared, not copied, so a copy never counts as the last level of its tile.
void LevelSession_Template::CopySessionFields(const LevelSession_Template& o) {
    Saveable = o.Saveable;
    FirstSave = o.FirstSave;
    _Parameters = o._Parameters;
    NewSession = o.NewSession;
    FinishedSession = o.FinishedSession;
    _coinsGained = o._coinsGained;
    _powerGained = o._powerGained;
    LevelStarted = o.LevelStarted;
    LevelFinished = o.LevelFinished;
    _level = o._level;
    _tile = o._tile;
    _playerCannotWin = o._playerCannotWin;
    LastLevelOnTile = false;
}

// ---- LevelSession ----

LevelSession::LevelSession(bool saveable, int level_id) : LevelSession_Template(saveable) {
    // Falls back to the default row without logging, unlike SetParameters(int), so a session can
    // be built quietly for an id that has no row.
    _Parameters = TableRow(level_id).value_or(LevelParameters());
}

LevelSession::LevelSession(bool saveable, bool newSession, bool finishedSession, int level_id,
                           int level, int tile, int coinsGained, int powerGained)
    : LevelSession_Template(saveable) {
    NewSession = newSession;
    FinishedSession = finishedSession;
    SetParameters(level_id);
    // Written straight to the fields; going through the setters would raise change events during
    // construction.
    _level = level;
    _tile = tile;
    _coinsGained = coinsGained;
    _powerGained = powerGained;
}

LevelSession::LevelSession(bool saveable, bool newSession, bool finishedSession,
                           const LevelParameters& parameters, int level, int tile, int coinsGained,
                           int powerGained)
    : LevelSession_Template(saveable) {
    NewSession = newSession;
    FinishedSession = finishedSession;
    _Parameters = parameters;
    _level = level;
    _tile = tile;
    _coinsGained = coinsGained;
    _powerGained = powerGained;
}

LevelSession::LevelSession(bool saveable, bool newSession, bool finishedSession, int level_id,
                           DateTime startTime, int level, int tile, int coinsGained,
                           int powerGained)
    : LevelSession(saveable, newSession, finishedSession, level_id, level, tile, coinsGained,
                   powerGained) {
    // The delegated constructor takes no start time, so it is set once that has finished.
    LevelStarted = startTime;
}

LevelSession::LevelSession(bool saveable, bool newSession, bool finishedSession,
                           const LevelParameters& parameters, DateTime startTime, int level,
                           int tile, int coinsGained, int powerGained)
    : LevelSession(saveable, newSession, finishedSession, parameters, level, tile, coinsGained,
                   powerGained) {
    LevelStarted = startTime;
}

// Builds a fresh session, so listeners registered on the source don't carry over to the copy.
LevelSession LevelSession::CopyOf(const LevelSession& o) {
    LevelSession s;
    s.CopySessionFields(o);
    return s;
}

void LevelSession::ToJson(Json& j) const {
    LevelSession_Template::ToJson(j);
    // Enums are saved as plain integers, which makes their numeric values part of the save format:
    // renumbering GameTypes or ConnectionIssuesResult would change the meaning of existing saves.
    j["gameMode"] = static_cast<int>(gameMode);
    j["points"] = points;
    j["maxMoves"] = maxMoves;
    j["leftMoves"] = leftMoves;
    j["IsTechnicalResult"] = IsTechnicalResult;
    j["TechnicalResult"] = static_cast<int>(TechnicalResult);
    j["SugarTimeModeActive"] = SugarTimeModeActive;
}

void LevelSession::FromJson(const Json& j) {
    LevelSession_Template::FromJson(j);
    // Starts from the current value, and the cast back happens only when ProfileField reports a
    // value read, so a missing key changes nothing. TechnicalResult below works the same way.
    int mode = static_cast<int>(gameMode);
    if (ProfileField(j, "gameMode", mode)) gameMode = static_cast<GameTypes>(mode);
    std::vector<int> stored;
    // Points are reset first and accepted only as a pair: [3, 1] loads as 3 and 1, while [3] or a
    // missing key gives 0 and 0.
    points = {0, 0};
    if (ProfileField(j, "points", stored) && stored.size() == 2) points = {stored[0], stored[1]};
    ProfileField(j, "maxMoves", maxMoves);
    ProfileField(j, "leftMoves", leftMoves);
    ProfileField(j, "IsTechnicalResult", IsTechnicalResult);
    int technical = static_cast<int>(TechnicalResult);
    if (ProfileField(j, "TechnicalResult", technical))
        TechnicalResult = static_cast<ConnectionIssuesResult>(technical);
    ProfileField(j, "SugarTimeModeActive", SugarTimeModeActive);
}

void LevelSession::StartSession(int level_id, int level, int tile, bool lastLevel) {
    LevelSession_Template::StartSession(level_id, level, tile, lastLevel);
    // A session object can be started again, and without this the previous score would count
    // towards the new level.
    points = {0, 0};
}

void LevelSession::StartSession(const LevelParameters& parameters, int level, int tile,
                                bool lastLevel) {
    LevelSession_Template::StartSession(parameters, level, tile, lastLevel);
    points = {0, 0};
}

// The score is the lead of the first side: points 3 and 1 give 2, points 1 and 3 give -2. A
// session that hasn't started scores 0 whatever else it holds, so that test comes first. In single
// player, leftMoves below 0 gives -1 regardless of points; exactly 0 moves left is still decided
// by the points.
float LevelSession::ResolveBeated() const {
    if (NewSession) return 0.0f;
    if (gameMode == GameTypes::Singleplayer && leftMoves < 0) return -1.0f;
    // Points come from saved sessions: the difference is taken in 64 bits.
    return static_cast<float>(int64_t{points[0]} - int64_t{points[1]});
}

// ---- LevelProfile ----

void LevelProfile_Template::OnBeforeSerialize() {
    _sessionStarted_binary = LevelStarted.ToBinary();
    _sessionFinished_binary = LevelFinished.ToBinary();
}

void LevelProfile_Template::OnAfterDeserialize() {
    LevelStarted = DateTime::FromBinary(_sessionStarted_binary);
    LevelFinished = DateTime::FromBinary(_sessionFinished_binary);
}

// Takes a snapshot: later changes to the session don't reach the record.
LevelProfile::LevelProfile(const LevelSession& session) {
    // A session marked as unwinnable is recorded with 0, even when its points show a lead.
    Beated = session.PlayerCannotWin() ? 0.0f : session.ResolveBeated();
    LevelStarted = session.LevelStarted;
    LevelFinished = session.LevelFinished;
    Level = session.Level();
    Tile = session.Tile();
    Parameters = session.Parameters();
    // Aborted means started but not finished. A session still marked new was never played, so it
    // doesn't count as aborted.
    LevelAborted = session.NewSession ? false : !session.FinishedSession;
}

LevelProfile::LevelProfile(float beated, const LevelParameters& parameters, int level, int tile) {
    Beated = beated;
    Parameters = parameters;
    Level = level;
    Tile = tile;
}

// Needs no earlier OnBeforeSerialize call, and leaves the record's own binary fields untouched.
void to_json(Json& j, const LevelProfile& p) {
    // Dates go through their binary companions, taken from the dates themselves.
    j = Json::object();
    j["Beated"] = p.Beated;
    j["LevelAborted"] = p.LevelAborted;
    j["Parameters"] = p.Parameters;
    j["Level"] = p.Level;
    j["Tile"] = p.Tile;
    j["_sessionStarted_binary"] = p.LevelStarted.ToBinary();
    j["_sessionFinished_binary"] = p.LevelFinished.ToBinary();
}

void from_json(const Json& j, LevelProfile& p) {
    ProfileField(j, "Beated", p.Beated);
    ProfileField(j, "LevelAborted", p.LevelAborted);
    ProfileField(j, "Parameters", p.Parameters);
    ProfileField(j, "Level", p.Level);
    ProfileField(j, "Tile", p.Tile);
    ProfileField(j, "_sessionStarted_binary", p._sessionStarted_binary);
    ProfileField(j, "_sessionFinished_binary", p._sessionFinished_binary);
    // Has to come last: the dates are rebuilt from the two binary fields read just above.
    p.OnAfterDeserialize();
}
