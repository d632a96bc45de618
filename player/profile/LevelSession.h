#pragma once

// A level session (the match or level being played) and the history entry it
// becomes when it ends.
//
//   LevelSession s(true);                    // saveable, new
//   s.StartSession(3, 1, 1, false);          // level id 3 from the level table
//   s.points = {120, 90};
//   s.Beated();                              // 30
//   s.Save();                                // "SessionFile.dat"
//   LevelProfile entry(s);                   // for the profile's history

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/time/DateTime.h"
#include "framework/tables/LevelParameters.h"
#include "player/profile/ProfileRecords.h"
#include "framework/save/Data.h"

class Profile;
class LevelSession;

enum class GameTypes : int { Multiplayer = 0, Singleplayer = 1 };
enum class ConnectionIssuesResult : int { TECHNICAL_WIN = 0, TECHNICAL_LOSS = 1 };

// Multicast event with one int argument (the new value).
class IntChangedEventHandler {
  public:
    using Handler = std::function<void(int)>;
    int Add(Handler h) {
        _handlers.emplace_back(++_next, std::move(h));
        return _next;
    }
    void Remove(int id) {
        std::erase_if(_handlers, [id](const auto& e) { return e.first == id; });
    }
    void Invoke(int value) const {
        auto copy = _handlers;
        for (auto& [id, h] : copy) h(value);
    }
    std::size_t Count() const { return _handlers.size(); }

  private:
    std::vector<std::pair<int, Handler>> _handlers;
    int _next = 0;
};

// What sessions need of the game flow; defaults answer as with no game flow.
struct LevelSessionServices {
    // The game flow's LevelWonThreshold (1.0 by default).
    std::function<float()> LevelWonThreshold;
    // Raises the game flow's session-started event, when a game flow exists.
    std::function<void()> FireOnStartSession;
    static LevelSessionServices& Get();
    float Threshold() const { return LevelWonThreshold ? LevelWonThreshold() : 1.0f; }
};

class LevelSession_Template : public Data<LevelSession> {
  public:
    bool NewSession = true;
    bool RatePopUpOnThisLevel = false;
    bool FinishedSession = false;
    // Never absent: an unknown level id or an empty level table leaves the
    // default row (id 0, scene "Game") and an error log.
    LevelParameters _Parameters;
    DateTime LevelStarted = DateTime::Now();   // saved through _sessionStarted_binary
    DateTime LevelFinished = DateTime::Now();  // saved through _sessionFinished_binary
    bool LastLevelOnTile = false;
    bool _playerCannotWin = false;
    int _coinsGained = 0;
    int _powerGained = 0;
    int _level = 0;
    int _tile = 0;
    std::int64_t _sessionStarted_binary = 0;
    std::int64_t _sessionFinished_binary = 0;
    int HintsTaken = 0;

    IntChangedEventHandler OnCoinsGainedChanged;
    IntChangedEventHandler OnPowerGainedChanged;
    IntChangedEventHandler OnLevelChanged;
    IntChangedEventHandler OnTileChanged;

    LevelSession_Template() = default;
    explicit LevelSession_Template(bool saveable) : Data<LevelSession>(saveable) {}

    std::string SAVE_FILE() const override { return "SessionFile.dat"; }
    void ToJson(nlohmann::ordered_json& j) const override;
    void FromJson(const nlohmann::ordered_json& j) override;
    void OnBeforeSerialize() override;
    void OnAfterDeserialize() override;

    const LevelParameters& Parameters() const { return _Parameters; }
    int Level() const { return _level; }
    void Level(int v);
    int Tile() const { return _tile; }
    void Tile(int v);
    bool PlayerCannotWin() const { return _playerCannotWin; }
    void PlayerCannotWin(bool v) { _playerCannotWin = v; }
    int CoinsGained() const { return _coinsGained; }
    void CoinsGained(int v);
    int PowerGained() const { return _powerGained; }
    void PowerGained(int v);

    virtual void SetParameters(const LevelParameters& parameters);
    // The level table's row; for an unknown id the default row (logged).
    virtual void SetParameters(int level_id);
    virtual void StartSession(int level_id, int level, int tile, bool lastLevel);
    virtual void StartSession(const LevelParameters& parameters, int level, int tile,
                              bool lastLevel);
    virtual void FireOnStartSession();
    virtual float ResolveBeated() const = 0;
    virtual bool PlayerWon() const;

    // 0 when PlayerCannotWin, else ResolveBeated().
    float Beated() const { return _playerCannotWin ? 0.0f : ResolveBeated(); }

  protected:
    void StartCommon(int level, int tile, bool lastLevel);
    void CopySessionFields(const LevelSession_Template& o);
};

class LevelSession : public LevelSession_Template {
  public:
    GameTypes gameMode = GameTypes::Multiplayer;
    std::array<int, 2> points{0, 0};
    int maxMoves = 1;
    int leftMoves = -1;
    bool IsTechnicalResult = false;
    ConnectionIssuesResult TechnicalResult = ConnectionIssuesResult::TECHNICAL_WIN;
    bool SugarTimeModeActive = false;

    LevelSession() = default;
    explicit LevelSession(bool saveable) : LevelSession_Template(saveable) {}
    LevelSession(bool saveable, int level_id);
    LevelSession(bool saveable, bool newSession, bool finishedSession, int level_id, int level,
                 int tile, int coinsGained, int powerGained);
    LevelSession(bool saveable, bool newSession, bool finishedSession,
                 const LevelParameters& parameters, int level, int tile, int coinsGained,
                 int powerGained);
    LevelSession(bool saveable, bool newSession, bool finishedSession, int level_id,
                 DateTime startTime, int level, int tile, int coinsGained, int powerGained);
    LevelSession(bool saveable, bool newSession, bool finishedSession,
                 const LevelParameters& parameters, DateTime startTime, int level, int tile,
                 int coinsGained, int powerGained);
    // The game's copy of a session: container flags, parameters, flags, gains,
    // dates, level, tile and PlayerCannotWin; the rest at defaults.
    static LevelSession CopyOf(const LevelSession& o);

    std::string SAVE_FILE() const override { return "SessionFile.dat"; }
    void ToJson(nlohmann::ordered_json& j) const override;
    void FromJson(const nlohmann::ordered_json& j) override;

    void StartSession(int level_id, int level, int tile, bool lastLevel) override;
    void StartSession(const LevelParameters& parameters, int level, int tile,
                      bool lastLevel) override;
    float ResolveBeated() const override;
};

class LevelProfile_Template {
  public:
    float Beated = 0.0f;
    DateTime LevelStarted = DateTime::Now();
    DateTime LevelFinished = DateTime::Now();
    bool LevelAborted = false;
    LevelParameters Parameters;
    int Level = 0;
    int Tile = 0;
    std::int64_t _sessionStarted_binary = 0;
    std::int64_t _sessionFinished_binary = 0;

    void OnBeforeSerialize();
    void OnAfterDeserialize();
};

class LevelProfile : public LevelProfile_Template {
  public:
    LevelProfile() = default;
    // From a session that ends.
    explicit LevelProfile(const LevelSession& session);
    LevelProfile(float beated, const LevelParameters& parameters, int level, int tile);
};

void to_json(nlohmann::ordered_json& j, const LevelProfile& p);
void from_json(const nlohmann::ordered_json& j, LevelProfile& p);
